/*
 * Log lines are written through Debuger into a file in a scratch folder and read back, while the
 * masking rules are also checked directly through the static masked(). The log file and the
 * registered secrets are set by static calls, not per object, so the fixture points the log at its
 * own folder before each test and lets go of it afterwards. Within a test, lines are expected only
 * between Init and Kill.
 */
#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/os/debuger.h"
#include "scratch_dir.h"

using kel::os::Debuger;
using kel::test::ScratchDir;

namespace {
std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class DebugerTest : public ::testing::Test {
protected:
    // The dir member is built before SetUp and destroyed after TearDown, so the folder outlasts
    // the log's use of it.
    void SetUp() override { Debuger::setLogFile(dir.file("debug.log")); }
    void TearDown() override { Debuger::setLogFile(""); }
    std::vector<std::string> lines() const { return linesOf(dir.file("debug.log")); }
    ScratchDir dir;
};
}  // namespace

TEST_F(DebugerTest, WritesATraceLineOnlyWhenShowDebugIsOnAndTheLogIsOpen) {
    Debuger log;
    // Six writes are made and three lines are expected: this one comes before Init, "hidden"
    // passes 0 as its last argument, and the last one follows Kill.
    log.Write("before init", "", 1, 0, 1);
    log.Init("KelRpt", 0, 50);
    log.Write("-- End of report, FilerCount = 3", "", 1, 0, 1);
    log.Write("hidden", "", 1, 0, 0);
    log.Write("with", "second text", 1, 0, 1);
    // The line break must become a blank, otherwise one call could produce a second line that
    // looks like an entry of its own.
    log.Write("a\nforged line", "", 1, 0, 1);
    log.Kill();
    log.Write("after kill", "", 1, 0, 1);

    auto got = lines();
    ASSERT_EQ(got.size(), 3u);
    std::regex form(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} KelRpt \[\d+\] (.*)$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(got[0], m, form)) << got[0];
    EXPECT_EQ(m[1], "-- End of report, FilerCount = 3");
    ASSERT_TRUE(std::regex_match(got[1], m, form)) << got[1];
    EXPECT_EQ(m[1], "with second text");
    ASSERT_TRUE(std::regex_match(got[2], m, form)) << got[2];
    EXPECT_EQ(m[1], "a forged line");
    EXPECT_EQ(log.level(), 0);
    EXPECT_EQ(log.limit(), 50);
}

TEST_F(DebugerTest, AShortSecretIsMaskedAsAWholeWordOnly) {
    // These digits also occur inside ordinary text such as 1098-E, so a plain substring
    // replacement would spoil form names. A neighbouring digit, letter, underscore or UTF-8 letter
    // byte prevents masking; a quote, blank, comma or the end of the text does not.
    Debuger::redact("098");
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"1098-E for 2023", "1098-E for 2023"},
        {"box 0981 and 20985", "box 0981 and 20985"},
        {"098", "********"},
        {"login 098, again", "login ********, again"},
        {"\"098\"", "\"********\""},
        {"x098_y", "x098_y"},
        {"\xC3\xA9" "098", "\xC3\xA9" "098"},  // run together with a letter, é
    };
    for (const auto& c : cases) EXPECT_EQ(Debuger::masked(c.text), c.expected) << c.text;
}

TEST_F(DebugerTest, NeverWritesARegisteredSecretOrAPasswordValue) {
    Debuger::redact("s3cr3t-Pdf!");
    Debuger::redact("");
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"owner pass s3cr3t-Pdf! set", "owner pass ******** set"},
        {"UserPassword=hunter2;Encrypt=1", "UserPassword=********;Encrypt=1"},
        {"login pwd: abc def", "login pwd: ******** def"},
        {"PASSWORD = \"two words\" next", "PASSWORD = \"********\" next"},
        {"no secret here", "no secret here"},
    };
    // The first case is masked because its secret was registered, the next three because of the
    // key before the value. An unquoted value ends at a semicolon or blank, so "abc def" loses
    // only "abc"; a quoted one is masked up to its closing quote.
    for (const auto& c : cases) EXPECT_EQ(Debuger::masked(c.text), c.expected) << c.text;

    Debuger log;
    log.Init("KelRpt", 0, 50);
    log.Write("upload", "Password=topsecret", 1, 0, 1);
    log.Write("pdf s3cr3t-Pdf!", "", 1, 0, 1);
    // Read without a Kill first, so each line must have reached the file by the time Write
    // returns.
    auto got = lines();
    ASSERT_EQ(got.size(), 2u);
    for (const auto& line : got) {
        EXPECT_EQ(line.find("topsecret"), std::string::npos) << line;
        EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
    }
}

TEST_F(DebugerTest, LinesFromManyThreadsStayWhole) {
    Debuger log;
    log.Init("KelRpt", 0, 50);
    constexpr int kThreads = 8, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing t; log can be a
        // reference since every thread is joined before it is destroyed.
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i) {
                log.Write("thread " + std::to_string(t) + " line " + std::to_string(i) + " " + std::string(300, 'x'),
                          "", 1, 0, 1);
            }
        });
    }
    for (auto& th : threads) th.join();
    auto got = lines();
    ASSERT_EQ(got.size(), static_cast<size_t>(kThreads * kLines));
    // Anchored at both ends with exactly 300 x's, so a line cut short or mixed with another
    // thread's text does not match. The count of 8 * 200 = 1600 lines covers lost ones.
    std::regex whole(R"(^.* KelRpt \[\d+\] thread \d line \d+ x{300}$)");
    for (const auto& line : got) ASSERT_TRUE(std::regex_match(line, whole)) << line.substr(0, 80);
}
