// Several kelrpt processes on one database at once, as workstations sharing a server do (and on a
// database file): every write of each is there afterwards, none half-done.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/dict/builder.h"
#include "platform/dict/dict.h"
#include "tests/fixtures/fixtures.h"
#include "tests/host/run_kelrpt.h"

namespace kel::test {
namespace {

std::int64_t scalar(const std::string& sql) {
    dict::StatementFile st;
    st.runOrThrow(sql);
    EXPECT_EQ(st.next(), dict::kNoError) << sql;
    return st.record().getLong(st.record().fields().front().name);
}

// Eight writers of one tag set that none of them finds there: eight `tags set` of five filers
// each, then eight `tags clear` of two of their five.
TEST(SharedDatabase, EightWritersOfOneTagSetLoseNothing) {
    constexpr int kWriters = 8, kEach = 5, kCleared = 2;
    fixtures::openFreshDatabase(fixtures::freshDbPath("writers"));
    std::vector<long> filers;
    {
        dict::DataBuilder b;
        b.begin();
        b.addSystemRecord();
        for (int i = 0; i < kWriters * kEach; ++i)
            filers.push_back(static_cast<long>(b.addFiler("Filer " + std::to_string(i + 1), std::to_string(100000001 + i))));
        b.commit();
    }
    const std::string db = fixtures::freshConnectText();
    struct Phase {
        const char* verb;
        int first, count;  // of each writer's five filers
        int held;          // tags of set 75 afterwards
    };
    for (const Phase& phase : {Phase{"set", 0, kEach, kWriters * kEach}, Phase{"clear", 0, kCleared, kWriters * (kEach - kCleared)}}) {
        std::vector<kel::test::Run> runs(kWriters);
        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w) {
            std::vector<std::string> args{"tags", phase.verb, "75", "Filers"};
            for (int k = phase.first; k < phase.first + phase.count; ++k)
                args.push_back(std::to_string(filers[static_cast<std::size_t>(w * kEach + k)]));
            args.insert(args.end(), {"--db", db});
            writers.emplace_back([&runs, w, args] { runs[static_cast<std::size_t>(w)] = runKelrpt(args); });
        }
        for (auto& t : writers) t.join();
        for (int w = 0; w < kWriters; ++w)
            EXPECT_EQ(runs[static_cast<std::size_t>(w)].status, 0) << phase.verb << " writer " << w << ": "
                                                                   << runs[static_cast<std::size_t>(w)].err;
        EXPECT_EQ(scalar("SELECT COUNT(*) AS N FROM TagSet_ WHERE SetNo = 75"), 1) << phase.verb;
        EXPECT_EQ(scalar("SELECT COUNT(*) AS N FROM TagFile_ F JOIN TagSet_ S ON S.TagSetID = F.TagSetID WHERE S.SetNo = 75"),
                  phase.held)
            << phase.verb;
        EXPECT_EQ(scalar("SELECT TagCount AS N FROM TagSet_ WHERE SetNo = 75"), phase.held) << phase.verb;
    }
    // The ones left are the last three of each writer's five.
    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < kEach; ++k)
            EXPECT_EQ(scalar("SELECT COUNT(*) AS N FROM TagFile_ WHERE RecID = " +
                             std::to_string(filers[static_cast<std::size_t>(w * kEach + k)])),
                      k < kCleared ? 0 : 1)
                << "filer " << filers[static_cast<std::size_t>(w * kEach + k)];
}

}  // namespace
}  // namespace kel::test
