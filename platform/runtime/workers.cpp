/*
 * Runs one function over a range of indices, on the calling thread and on helpers that share one
 * atomic counter. A thread keeps taking the next index until the counter passes the end or some
 * step has thrown. The helpers are joined before a kept failure is read and rethrown, so that last
 * read needs no lock.
 */
#include "platform/runtime/workers.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kel {

unsigned coreWorkers() {
    const unsigned hardware = std::thread::hardware_concurrency();
    return std::clamp(hardware, 1u, 8u);
}

void forEachOnCores(std::size_t count, const std::function<void(std::size_t)>& step, unsigned threads) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::size_t failedAt = count;
    std::exception_ptr failure;

    auto work = [&]() noexcept {
        while (!stop.load(std::memory_order_relaxed)) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count) return;
            try {
                step(i);
            } catch (...) {
                stop = true;
                std::lock_guard<std::mutex> lock(mutex);
                // Failures arrive in whatever order the threads run: when step 7 fails first and
                // step 4 after it, 4 takes its place.
                if (i < failedAt) {
                    failedAt = i;
                    failure = std::current_exception();
                }
            }
        }
    };

    // The calling thread works too, so 8 threads for 3 steps start min(7, 2) = 2 helpers.
    const std::size_t helpers = std::min<std::size_t>(std::max(threads, 1u) - 1, count > 0 ? count - 1 : 0);
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t) {
        // An exception leaving this loop would destroy joinable threads, which terminates the
        // process.
        try {
            pool.emplace_back(work);
        } catch (...) {
            break;  // no more threads: the ones there (and this one) take the rest
        }
    }
    work();
    for (std::thread& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace kel
