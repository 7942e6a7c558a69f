// Every request code of the dispatcher, run headless through kelrpt with no answers file, ends by
// itself after a bounded number of prompts; a page that refuses its default ends the run at once,
// naming the page and why, with status 1 and no output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "entry/dispatcher.h"
#include "tests/host/run_kelrpt.h"

namespace kel::test {
namespace {

// Each prompt answered by its default leaves one note on stderr.
constexpr const char* kDefaultNote = "no scripted answer for ";
// More prompts than any request asks on the demo database; a run past it asks without end.
constexpr std::size_t kMaxPrompts = 200;

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct BoundedRun {
    Run run;
    bool stopped = false;  // killed after kMaxPrompts prompts
};

// Runs kelrpt as runKelrpt does, but stops it once it has taken more than kMaxPrompts defaults.
BoundedRun runBounded(const std::vector<std::string>& args) {
    BoundedRun b;
    b.run = runProgram(KELRPT_BINARY, args, "", [&b](const Run& sofar) {
        return b.stopped = count(sofar.err, kDefaultNote) > kMaxPrompts;
    });
    return b;
}

class EveryRequest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::filesystem::temp_directory_path() / ("kel_every_request_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        db_ = (dir_ / "demo.db").string();
        kel::test::Run r = runKelrpt({"db", "demo", db_});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }
    // A fresh, empty PDF folder for one run.
    static std::string pdfDir(const std::string& code) {
        const std::filesystem::path p = dir_ / ("pdf-" + code);
        std::filesystem::remove_all(p);
        std::filesystem::create_directories(p);
        return p.string();
    }
    static bool empty(const std::string& dir) { return std::filesystem::is_empty(dir); }
    static inline std::filesystem::path dir_;
    static inline std::string db_;
};

TEST_F(EveryRequest, EachCodeEndsByItselfHeadless) {
    const std::vector<std::string_view> codes = kel::entry::RequestCodes();
    ASSERT_GE(codes.size(), 20u);
    for (std::string_view code : codes) {
        const std::string c(code);
        const BoundedRun b = runBounded({"--headless", "dispatch", c, "--db", db_, "--pdf-dir", pdfDir(c)});
        EXPECT_FALSE(b.stopped) << c << " still asking after " << kMaxPrompts << " prompts\n"
                                << b.run.err.substr(b.run.err.size() > 2000 ? b.run.err.size() - 2000 : 0);
        EXPECT_LT(b.run.status, 128) << c << " ended by a signal\n" << b.run.err;
        EXPECT_EQ(b.run.err.find("internal error"), std::string::npos) << c << "\n" << b.run.err;
        // The exit table: 0 produced, 1 failed, 3 nothing to produce (saying so).
        const int s = b.run.status;
        EXPECT_TRUE(s == 0 || s == 1 || s == 3) << c << " exits " << s << "\n" << b.run.err;
        if (s == 3) {
            EXPECT_NE(b.run.err.find("kelrpt: dispatch " + c + ": nothing produced"), std::string::npos) << b.run.err;
        }
    }
}

// The wizards whose defaults a page refuses: the run ends at that page with one line naming it and
// why, status 1, and nothing written.
TEST_F(EveryRequest, AWizardPageThatRefusesItsDefaultEndsTheRun) {
    struct Case {
        const char* code;
        const char* page;    // the page the run ends on
        const char* reason;  // part of the reason given
    } cases[] = {
        {"MAGLOGTOT", "maglog.wizard.TABSELECTCRITERIA", "Next needs a report option"},
        {"TOTALS", "balancing.wizard.options", "Next needs a Sort/Group Level 1"},
    };
    for (const Case& c : cases) {
        const std::string pdf = pdfDir(c.code);
        const BoundedRun b = runBounded({"--headless", "dispatch", c.code, "--db", db_, "--pdf-dir", pdf});
        ASSERT_FALSE(b.stopped) << c.code;
        EXPECT_EQ(b.run.status, 1) << c.code << "\n" << b.run.err;
        EXPECT_NE(b.run.err.find(std::string("kelrpt: ") + c.page + ": " + c.reason), std::string::npos)
            << c.code << "\n" << b.run.err;
        EXPECT_EQ(count(b.run.err, std::string(kDefaultNote) + "dialog " + c.page), 1u)
            << c.code << ": the page is asked once\n" << b.run.err;
        EXPECT_TRUE(empty(pdf)) << c.code;
    }
}

}  // namespace
}  // namespace kel::test
