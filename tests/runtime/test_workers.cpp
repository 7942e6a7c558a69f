// Steps of a loop on several threads: each step once, and the failure a loop in order meets
// first is the one the caller sees.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/runtime/error.h"
#include "platform/runtime/workers.h"

namespace kel {
namespace {

TEST(Workers, EveryStepRunsOnceOnAnyNumberOfThreads) {
    struct Case {
        std::size_t count;
        unsigned threads;
    };
    for (const Case& c : {Case{0, 4}, Case{1, 8}, Case{3, 8}, Case{1000, 1}, Case{1000, 8}, Case{500, 0}}) {
        std::vector<std::atomic<int>> runs(c.count);
        forEachOnCores(c.count, [&](std::size_t i) { ++runs[i]; }, c.threads);
        for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(runs[i].load(), 1) << c.count << " " << c.threads << " " << i;
    }
    EXPECT_GE(coreWorkers(), 1u);
    EXPECT_LE(coreWorkers(), 8u);
}

TEST(Workers, TheFailureOfTheLowestStepIsThrownAndEveryStepBeforeItRan) {
    // Steps 37, 38 and 700 fail; whatever thread meets which first, 37 is the one reported.
    for (unsigned threads : {1u, 2u, 8u}) {
        std::vector<std::atomic<int>> runs(1000);
        try {
            forEachOnCores(1000, [&](std::size_t i) {
                ++runs[i];
                if (i == 37 || i == 38 || i == 700) throw Error("step " + std::to_string(i));
            }, threads);
            ADD_FAILURE() << "no failure on " << threads << " threads";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "step 37") << threads;
        }
        for (std::size_t i = 0; i <= 37; ++i) EXPECT_EQ(runs[i].load(), 1) << threads << " " << i;
        for (std::size_t i = 38; i < 1000; ++i) EXPECT_LE(runs[i].load(), 1) << threads << " " << i;
        if (threads == 1) {
            EXPECT_EQ(runs[38].load(), 0);  // in order, nothing after the failure
        }
    }
    // Not only kel::Error: whatever a step throws reaches the caller as it was.
    EXPECT_THROW(forEachOnCores(10, [](std::size_t i) { if (i == 3) throw std::bad_alloc(); }, 4), std::bad_alloc);
}

}  // namespace
}  // namespace kel
