// kelrpt balance as a user runs it: the option record from a JSON file, its usage errors, a
// refused record, and a headless run that writes its export file.
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/dict/dict.h"
#include "tests/balancing/balancing_fixture.h"
#include "tests/fixtures/fixtures.h"
#include "tests/host/run_kelrpt.h"

namespace kel::reports {
namespace {

namespace fs = std::filesystem;

// Gives each test its own working folder with an "export" subfolder and a freshly built W-2
// database, then runs kelrpt with command-line arguments as a user would. A test writes its option
// record with parms and checks the exit status, the output and the files left behind.
class KelrptBalance : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kel_kelrpt_balance_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "export");
        db_ = fixtures::freshDbPath("kelrpt-balance");
        balancing::test::buildW2Fixture(db_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The same file is rewritten on each call, so a path from an earlier call then leads to the
    // newer record. The temporary stream closes at the end of its statement, so the text is
    // complete on disk before the path is returned.
    std::string parms(const std::string& json) {
        const std::string p = (dir_ / "parms.json").string();
        std::ofstream(p) << json;
        return p;
    }
    fs::path dir_;
    std::string db_;
};

TEST_F(KelrptBalance, UsageAndRefusedRecords) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // a part of stderr
    };
    const std::string good = parms(R"({"PROCFEDERAL": 1})");
    // Status 2 means that the command line itself is wrong, status 1 that it was understood but
    // the record or the run failed. These cases pass no database.
    const std::vector<Case> cases = {
        {{"balance"}, 2, "usage: kelrpt balance 941|945"},
        {{"balance", "946", good}, 2, "usage: kelrpt balance 941|945"},
        {{"balance", "941"}, 2, "usage"},
        {{"balance", "941", good, "--colour"}, 2, "unknown option --colour"},
        {{"balance", "941", (dir_ / "missing.json").string()}, 1, "missing.json: cannot be read"},
    };
    for (const auto& c : cases) {
        auto r = test::runKelrpt(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    auto r = test::runKelrpt({"balance", "941", parms(R"({"CUTOFFDATE": "soon"})"), "--db", fixtures::connectTextOf(db_)});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("CUTOFFDATE must be a whole number"), std::string::npos) << r.err;
    // This record can be read, so the refusal comes from the report itself and its result line is
    // on standard output, unlike the messages above, which are on standard error.
    r = test::runKelrpt({"--headless", "balance", "941", parms(R"({"PROCFEDERAL": 1, "SQLSELECTFILERS": "1;2"})"), "--db", fixtures::connectTextOf(db_)});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("BalanceReport941: failed"), std::string::npos) << r.out;
}

// The 941 report names its export file "941" under every program kind of the system record.
TEST_F(KelrptBalance, HeadlessRunPrintsAndWritesTheExportFile) {
    const std::string p = parms(R"({"CUTOFFDATE": )" + std::to_string(balancing::test::Cutoff()) +
                                R"(, "PROCFEDERAL": 1, "GENEXPORTFILE": 1, "GENFILEPATH": ")" + (dir_ / "export").string() +
                                R"(/"})");
    const std::string answers = (dir_ / "answers.json").string();
    // Answers the preview question in advance with "No", as nobody is there to press a button in a
    // headless run.
    std::ofstream(answers) << R"({"answers": [{"id": "report.askpreview", "button": "No"}]})";
    // The fixture's forms are of tax year 2019: the settings say so.
    const std::string ini = (dir_ / "kelrpt.ini").string();
    std::ofstream(ini) << "[Preferences]\nDisplayTaxYear=2019\n";
    for (int progId : {5, 4}) {
        dict::Database& db = dict::Database::current();
        db.exec(db.rewrite("UPDATE Quorvel.SystemID SET ProgID = " + std::to_string(progId)));
        // Emptied for each program kind, so that the count of one file below refers to this run
        // alone.
        fs::remove_all(dir_ / "export");
        fs::create_directories(dir_ / "export");
        // The host's printer spools into the user's folder under TMPDIR: the test's own folder.
        const char* oldTmp = std::getenv("TMPDIR");
        // Copied because setenv may invalidate the text getenv points to. The old pointer is
        // afterwards only tested for null, to tell an unset variable from an empty one.
        const std::string savedTmp = oldTmp ? oldTmp : "";
        ::setenv("TMPDIR", dir_.c_str(), 1);
        auto r = test::runKelrpt({"--ini", ini, "--answers", answers, "balance", "941", p, "--db", fixtures::connectTextOf(db_),
                                  "--bandlog", (dir_ / "bands.jsonl").string()});
        // Put back right after the run, because temp_directory_path reads TMPDIR and later tests
        // would otherwise build their folders inside one that TearDown deletes.
        if (oldTmp) ::setenv("TMPDIR", savedTmp.c_str(), 1);
        else ::unsetenv("TMPDIR");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("BalanceReport941: completed"), std::string::npos) << r.out;
        int files = 0;
        for (auto& e : fs::directory_iterator(dir_ / "export")) {
            ++files;
            // Only the start of the name is compared, since the rest is the day and time of the
            // run. Under ProgID 4 it must still be 941, although ExportFileName gives a 945 name
            // for program 4.
            EXPECT_EQ(e.path().filename().string().rfind("941 Federal Balancing Report CD 01-31-2020 ", 0), 0u)
                << "ProgID " << progId << ": " << e.path();
        }
        EXPECT_EQ(files, 1) << "ProgID " << progId;
        EXPECT_GT(fs::file_size(dir_ / "bands.jsonl"), 0u);
    }
}

}  // namespace
}  // namespace kel::reports
