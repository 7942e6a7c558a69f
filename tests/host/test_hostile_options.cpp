// Options from outside that no run can use, through the real kelrpt on the demo database: a
// balancing cutoff date outside the calendar, an export switched on without a folder (it would
// land in whatever the current folder is), a PDF name holding a control character.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/host/run_kelrpt.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

class HostileOptions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = fs::temp_directory_path() / ("kel_host_hostile_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        db_ = (dir_ / "demo.db").string();
        ASSERT_EQ(runKelrpt({"db", "demo", db_}).status, 0);
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }
    static std::string write(const std::string& name, const std::string& text) {
        const std::string p = (dir_ / name).string();
        std::ofstream(p) << text;
        return p;
    }
    static std::string folder(const std::string& name) {
        const fs::path p = dir_ / name;
        fs::remove_all(p);
        fs::create_directories(p);
        return p.string();
    }
    static inline fs::path dir_;
    static inline std::string db_;
};

// Runs kelrpt in `cwd`; answers its exit status and what it wrote on stderr.
Run runIn(const std::string& cwd, const std::vector<std::string>& args) {
    const std::string err = cwd + "/../stderr.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all{KELRPT_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    Run r;
    if (::posix_spawn(&pid, KELRPT_BINARY, &fa, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&fa);
    std::ifstream in(err);
    r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    fs::remove(err);
    return r;
}

TEST_F(HostileOptions, ABalancingCutoffOutsideTheCalendarIsRefusedAndZeroMeansNotSet) {
    struct Case {
        const char* cutoff;
        bool refused;
    };
    // Day 4 is 1 January 1801, the calendar's first day; 2994626 is 31 December 9999.
    for (const Case& c : {Case{"-1", true}, Case{"1", true}, Case{"3", true}, Case{"2147483647", true},
                          Case{"2994627", true}, Case{"0", false}, Case{"4", false}, Case{"81484", false},
                          Case{"2994626", false}}) {
        SCOPED_TRACE(c.cutoff);
        const std::string parms = write("cutoff.json", std::string(R"({"CUTOFFDATE": )") + c.cutoff +
                                                           R"(, "PROCFEDERAL": 1, "ISCOMPREHENSIVE": 1})");
        const kel::test::Run r = runKelrpt({"--headless", "balance", "945", parms, "--db", db_, "--pdf-dir", folder("pdf")});
        EXPECT_EQ(r.err.find("balancing.options") != std::string::npos, c.refused) << r.err;
        if (c.refused) {
            EXPECT_EQ(r.status, 1) << r.err;
        }
    }
}

TEST_F(HostileOptions, AnExportWithoutAFolderIsRefusedAndWritesNothingInTheCurrentFolder) {
    const std::string cwd = folder("current");
    const std::string parms = write("export.json", R"({"CUTOFFDATE": 81484, "PROCFEDERAL": 1, "ISCOMPREHENSIVE": 1,)"
                                                   R"( "GENEXPORTFILE": 1, "GENFILEPATH": ""})");
    const kel::test::Run r = runIn(cwd, {"--headless", "balance", "945", parms, "--db", db_, "--pdf-dir", folder("pdfx")});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("balancing.options"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(cwd));
}

TEST_F(HostileOptions, APdfNameWithAControlCharacterIsRefused) {
    for (const char* name : {"Upload\\nLog.pdf", "Upload\\tLog.pdf"}) {
        SCOPED_TRACE(name);
        const std::string pdf = folder("pdfname");
        const std::string job =
            write("job.json", std::string(R"({"ReportMode": 15, "SessionID": 22, "FormType": 6, "UseExtended": 1,)") +
                                  R"( "ReportOrder": 25, "PreviewMode": 0, "ValidationMode": 1, "OutputMode": 2,)" +
                                  R"( "PDFFileName": ")" + name + R"("})");
        const kel::test::Run r = runKelrpt({"--headless", "run", job, "--db", db_, "--pdf-dir", pdf});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("control character"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(pdf));
    }
}

}  // namespace
}  // namespace kel::test
