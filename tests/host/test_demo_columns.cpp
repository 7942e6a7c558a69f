// The demo-column check itself, over a small band log, and over the control-totals reports the
// demo's upload loop merges (the check over the demo's e-file session runs with the session in
// tests/entry/host_commands.cpp).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/demo_columns.h"
#include "tests/host/run_kelrpt.h"

namespace kel::test {
namespace {

using namespace demo_columns;

TEST(DemoColumns, AnEmptyColumnIsNamedWithItsReport) {
    std::istringstream log(
        R"({"page":1,"band":"?PAGEHEADER","controls":[{"label":"?STRINGFORMTYPE","text":"1098-E for 2023"}]})" "\n"
        R"({"page":1,"band":"?DETAILBAND","controls":[{"label":"","text":"1:"},{"label":"?FORM1098E:BOX1AMT","text":"  "},{"label":"?FORM1098E:BOX2CHK","text":"[ ]"},{"label":"?FORM1098E:RCPTIN","text":"123-45-6789"}]})" "\n"
        R"({"page":1,"band":"?DETAILBAND","controls":[{"label":"?FORM1098E:BOX1AMT","text":"12.50"},{"label":"?FORM1098E:BOX2CHK","text":"[ ]"},{"label":"?FORM1098E:RCPTIN","text":""}]})" "\n"
        R"({"page":1,"band":"?REPORTTOTALS","controls":[{"label":"?TOTALFORBOX_20","text":"0"}]})" "\n"
        R"({"page":1,"band":"?PAGEHEADER","controls":[{"label":"?STRINGFORMTYPE","text":"Form W-2 for 2023"}]})" "\n"
        R"({"page":1,"band":"?CUSTOMNOTESBAND","controls":[{"label":"?GLO:CUSTOMNOTE","text":""}]})" "\n"
        R"({"page":1,"band":"?DETAILBAND","controls":[{"label":"?FORMW2:BOX14STR","text":" "}]})" "\n");
    const std::vector<ReportColumns> reports = readReports(log);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].report, "1098-E for 2023");
    EXPECT_EQ(emptyColumns(reports), (std::vector<std::string>{"1098-E for 2023: ?DETAILBAND ?FORM1098E:BOX2CHK",
                                                               "Form W-2 for 2023: ?DETAILBAND ?FORMW2:BOX14STR"}));
}

// scripts/demo's upload road: the summary sheet of upload session 2, then the loop that merges
// the control-totals report of each of its upload logs (1099-MISC, 1098-E, 1099-INT) behind it.
TEST(DemoColumns, EveryColumnOfTheUploadLoopReportsShowsAValue) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kel_demo_columns_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    struct Cleanup {
        fs::path dir;
        ~Cleanup() { fs::remove_all(dir); }
    } cleanup{dir};
    const std::string db = (dir / "demo.db").string(), log = (dir / "uploop.bandlog.jsonl").string();
    const kel::test::Run made = runKelrpt({"db", "demo", db});
    ASSERT_EQ(made.status, 0) << made.err;
    const kel::test::Run run = runKelrpt({"--headless", "upload", "summary", "2", "--then-dispatch", "UPLOOP",
                                          "000000000002 Upload Reports.pdf", "--db", db, "--bandlog", log, "--pdf-dir",
                                          (dir / "pdf").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream in(log);
    std::vector<ReportColumns> reports;
    for (ReportColumns& r : readReports(in))
        if (!r.report.empty()) reports.push_back(std::move(r));  // the sheets have no form-type text
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].report, "1098-E for 2023");
    EXPECT_EQ(reports[1].report, "1099-MISC for 2023");
    EXPECT_EQ(reports[2].report, "1099-INT for 2023");
    for (const std::string& column : emptyColumns(reports)) ADD_FAILURE() << "no value in any row: " << column;
}

}  // namespace
}  // namespace kel::test
