// BalanceReport941 and BalanceReport945 end to end on the fixtures: the preview question, the
// printed bands (band log), the export files, the split-form listing, and the declared mends: a
// refused statement, a filer list that is not numbers, an export folder that cannot be written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "reports/base/library.h"
#include "platform/dict/dict.h"
#include "platform/dict/globals.h"
#include "platform/dict/managers.h"
#include "platform/os/os.h"
#include "platform/preview/preview.h"
#include "platform/reportengine/bandlog.h"
#include "platform/runtime/picture.h"
#include "platform/ui/ui.h"
#include "reports/balancing/balance_report.h"
#include "tests/balancing/balancing_fixture.h"
#include "tests/reports/report_output.h"
#include "tests/fixtures/fixtures.h"

namespace kel::reports {
namespace {

namespace fs = std::filesystem;

using kel::test::Band;

// Runs whole reports against a private folder and a fresh database. A test calls database(), then
// answer() or answerPrint(), builds a record with parms(), runs the report, and reads back
// prompts(), bands() and exports(). The answers have to be in place before the report runs,
// because it asks its questions through the current ui. The band log belongs to the test and not
// to one run: a test that runs two reports sees the bands of both.
class BalanceReports : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name keep test programs running side by side out of each other's
        // folders; the removal below clears what an earlier process with the same id may have
        // left.
        dir_ = fs::temp_directory_path() / ("kel_balancing_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "export");
        fs::create_directories(dir_ / "pdf");
        base::ResetLibraryForTests();
        bandLog_ = kel::test::useOutputFolders(dir_);
    }
    void TearDown() override {
        // The band log, the current ui, the managers and the thread's files outlive a test, so
        // each is reset before the folder goes. remove_all takes an error code so that a folder
        // that cannot be removed does not throw out of TearDown.
        re::setProcessBandLog("");
        ui::setCurrent(nullptr);
        dict::ResetManagers();
        dict::resetThreadFiles();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // build opens the database and writes the system record that LoadSystemRecord then reads, so
    // the order is fixed. A test that wants another tax year has to set it after this call.
    void database(void (*build)(const std::string&), const std::string& name) {
        db_ = fixtures::freshDbPath(name);
        build(db_);
        dict::LoadSystemRecord();
        dict::GLO::DisplayTaxYear = balancing::test::kTaxYear;
    }
    // Each call starts a new transcript, so prompts() reports the questions since the last call
    // and not those of an earlier run.
    void answer(const std::string& answersJson) {
        transcript_ = ui::Transcript::inMemory();
        ui::setCurrent(ui::Scripted::fromJson(answersJson, "answers", ui::Scripted::Mode::Strict, transcript_));
    }
    // Printed, not previewed.
    void answerPrint(const std::string& more = "") {
        // more is spliced in behind the first answer, so it has to be empty or begin with a comma.
        answer(R"([{"id": "report.askpreview", "button": "No"})" + more + "]");
    }
    // Switches on either the federal or the state part, not both, and asks for an export file in
    // either case. The folder is handed over with its closing slash.
    BalRptJobParms parms(bool federal, int comprehensive = 1, int filed = 0) const {
        BalRptJobParms p;
        p.CUTOFFDATE = balancing::test::Cutoff();
        p.PROCFEDERAL = federal ? 1 : 0;
        p.PROCSTATE = federal ? 0 : 1;
        p.ISCOMPREHENSIVE = static_cast<rt::BYTE>(comprehensive);
        p.FILEDORIGINALS = static_cast<rt::BYTE>(filed);
        p.GENEXPORTFILE = 1;
        p.GENFILEPATH = (dir_ / "export").string() + "/";
        return p;
    }
    // The bands printed into the body (the page header and footer left out).
    std::vector<Band> bands() const { return kel::test::readBands(bandLog_, true); }
    static std::vector<Band> only(const std::vector<Band>& all, const std::string& label) { return kel::test::only(all, label); }
    std::vector<std::string> prompts() const { return kel::test::promptIds(*transcript_); }
    std::vector<fs::path> exports() const {
        std::vector<fs::path> out;
        for (auto& e : fs::directory_iterator(dir_ / "export")) out.push_back(e.path());
        return out;
    }
    // Binary mode keeps the CRLF pairs that lines() splits on.
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Splits CRLF lines into tab-separated fields and keeps the empty ones: a line of eleven tabs
    // gives twelve fields. Each line, the last included, has to end in CRLF, because the position
    // moves on from the found end by two.
    static std::vector<std::vector<std::string>> lines(const std::string& text) {
        std::vector<std::vector<std::string>> out;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find("\r\n", at);
            std::string line = text.substr(at, end - at);
            std::vector<std::string> fields;
            std::size_t f = 0;
            for (;;) {
                std::size_t t = line.find('\t', f);
                fields.push_back(line.substr(f, t - f));
                if (t == std::string::npos) break;
                f = t + 1;
            }
            out.push_back(fields);
            at = end + 2;
        }
        return out;
    }
    // Builds an expected export cell with the currency picture; the tests compare whole cells, so
    // padding counts.
    static std::string money(const char* a) { return rt::formatPicture("N$(19.2)", rt::Decimal::parse(a)); }

    fs::path dir_;
    std::string db_, bandLog_;
    std::shared_ptr<ui::Transcript> transcript_;
};

// The fixture's federal 941 rows with FILEDORIGINALS 0 (Box 2 by category code), the forms of
// tests/balancing/balancing_fixture.h: EIN 12-3456789 by department, EIN 98-7654321 department 30.
const std::map<std::string, std::map<int, double>> kFederal941 = {
    {"1", {{0, 10}}}, {"2", {{8, 20}}}, {"3", {{0, 30}}}, {"4", {{8, 40}}}, {"5", {{0, 50}, {8, 50}}},
    {"9", {{0, 9}}}, {"10", {{0, 0}}}, {"20", {{0, 100}, {24, 100}, {32, 80}}}, {"21", {{0, 100}, {24, 100}, {32, 70}}},
    {"22", {{0, 100}}}, {"23", {{0, 100}, {24, 100}, {32, 90}}}, {"24", {{0, 100}, {32, 30}}}, {"25", {{0, 100}}},
    {"26", {{0, 100}}}, {"27", {{0, 100}, {24, 100}, {32, 185}}},
};

// A negative amount comes out in parentheses: -20 gives "(20.00)", as the check for department 20
// confirms.
std::string shown(double v) {  // as the band log shows an N(19.2) amount: without its leading blanks
    std::string s = rt::formatPicture("N(19.2)", rt::Decimal::fromReal(v, 2));
    return s.substr(s.find_first_not_of(' '));
}

// Works out the expected figures from kFederal941 and holds the printed bands against them, then
// the export lines against the same figures. No filer list is set, so both EINs are reported.
TEST_F(BalanceReports, Federal941ComprehensivePrintsEveryBlockAndExportsIt) {
    database(balancing::test::buildW2Fixture, "bal-e2e-941");
    answerPrint();
    BalRptJobParms p = parms(true);
    p.PAGEBREAK = 1;
    BalanceReport941(p);
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);
    EXPECT_EQ(prompts(), std::vector<std::string>{"report.askpreview"});
    const auto all = bands();

    // EIN 12-3456789: its departments in text order, then EIN 98-7654321.
    double orig = 0, late = 0, oldV = 0, newV = 0;
    std::vector<std::string> depts;
    for (const auto& [d, codes] : kFederal941) {
        depts.push_back(d);
        // The sums come to 899.00 original, 110.00 late, 400.00 old value and 455.00 new value. A
        // code other than 0, 8 and 24 lands in newV, so the table may hold just one more, 32.
        for (const auto& [code, amount] : codes) {
            (code == 0 ? orig : code == 8 ? late : code == 24 ? oldV : newV) += amount;
        }
    }
    std::sort(depts.begin(), depts.end());
    // Added after the sort because department 30 belongs to the second EIN and has to stay last;
    // by text it would fall between 3 and 4.
    depts.push_back("30");
    const auto levels = only(all, "?REPORTTOTALS:4");
    ASSERT_EQ(levels.size(), depts.size());
    for (std::size_t i = 0; i < depts.size(); ++i) {
        SCOPED_TRACE("department " + depts[i]);
        EXPECT_EQ(levels[i].text.at("?LEVEL2SAVE"), depts[i]);
        // Department 30 has no entry in kFederal941, so at() would throw; its 1,000.00 is checked
        // in the net totals.
        if (depts[i] == "30") continue;
        const auto& codes = kFederal941.at(depts[i]);
        auto get = [&](int code) { auto it = codes.find(code); return it == codes.end() ? 0.0 : it->second; };
        // The control number is the category code plus the box number: for Box 2, code 0 gives 2,
        // code 8 gives 10, code 24 gives 26 and code 32 gives 34. Number 18 holds the new value
        // less the old one.
        EXPECT_EQ(levels[i].text.at("?BOXTOTAL1_2"), shown(get(0)));
        EXPECT_EQ(levels[i].text.at("?BOXTOTAL1_10"), shown(get(8)));
        EXPECT_EQ(levels[i].text.at("?BOXTOTAL1_26"), shown(get(24)));
        EXPECT_EQ(levels[i].text.at("?BOXTOTAL1_34"), shown(get(32)));
        EXPECT_EQ(levels[i].text.at("?BOXTOTAL1_18"), shown(get(32) - get(24)));
        // Box 1 is ten times Box 2 in the fixture except in department 3, one cent more, and
        // department 10, 7.00 against a Box 2 of 0.00.
        EXPECT_EQ(levels[i].text.at("?BOXTOTAL1_1"), shown(10 * get(0) + (depts[i] == "3" ? 0.01 : 0) + (depts[i] == "10" ? 7 : 0)));
        EXPECT_EQ(levels[i].text.count("?BOXTOTAL1_42"), 0u) << "the On or After rows are hidden";
    }
    EXPECT_EQ(levels[3].text.at("?BOXTOTAL1_18"), "(20.00)");  // department 20: 100.00 corrected to 80.00

    const auto headers = only(all, "?FILERHEADERBAND");
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].text.at("?HEADER_1"), "Acme Payroll 12-3456789");
    EXPECT_EQ(headers[0].text.at("?LISTOFPCODES"), "All PCodes for above EIN");
    EXPECT_EQ(headers[1].text.at("?HEADER_1"), "Birch Stores 98-7654321");

    const auto ein = only(all, "?REPORTTOTALS:2");
    ASSERT_EQ(ein.size(), 2u);
    EXPECT_EQ(ein[0].text.at("?STRING80"), "EIN Totals");
    EXPECT_EQ(ein[0].text.at("?BOXTOTALT_2"), shown(orig));
    EXPECT_EQ(ein[0].text.at("?BOXTOTALT_10"), shown(late));
    // 455.00 - 400.00 = 55.00. The split form of department 24 counts as a new value of 30.00 with
    // no old value against it.
    EXPECT_EQ(ein[0].text.at("?BOXTOTALT_18"), shown(newV - oldV));
    const auto net = only(all, "?NETTOTALSBAND");
    ASSERT_EQ(net.size(), 2u);
    // 899.00 + 110.00 + 55.00 = 1,064.00: the net line adds originals, late originals and
    // corrections.
    EXPECT_EQ(net[0].text.at("?BOXTOTAL2_2"), shown(orig + late + newV - oldV));
    EXPECT_EQ(net[1].text.at("?BOXTOTAL2_2"), "1,000.00");
    const auto grand = only(all, "?GRANDTOTALSBAND");
    ASSERT_EQ(grand.size(), 1u);
    EXPECT_EQ(grand[0].text.at("?BOXTOTALG_2"), shown(orig + 1000));

    // The split forms are department 24 of filer 1 and the 2018 form of filer 3, and they close
    // the printout, as the last check of this block demands.
    const auto split = only(all, "?SPLITFORMSDETAILBAND");
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(only(all, "?SPLITFORMSHEADERBAND").at(0).text.at("?SPLITAMOUNTHEADING"), "FIT");
    EXPECT_EQ(split[0].text.at("?RESS:LEVEL3"), "555000024");
    EXPECT_EQ(split[0].text.at("?RESS:COLUMN"), "30.00");
    EXPECT_EQ(split[1].text.at("?RESS:LEVEL2"), "P3");
    EXPECT_EQ(all.back().band, "?SPLITFORMSDETAILBAND");

    // The export file: its name, and its lines against the same figures.
    const auto files = exports();
    ASSERT_EQ(files.size(), 1u);
    // The run's date and time are part of the name, so they are matched by shape; the cutoff date
    // is fixed.
    EXPECT_TRUE(std::regex_match(files[0].filename().string(),
                                 std::regex(R"(941 Federal Balancing Report CD 01-31-2020 \d\d-\d\d-\d{4} \d\d-\d\d-\d\d\.XLS)")))
        << files[0];
    const auto x = lines(slurp(files[0]));
    for (const auto& l : x) EXPECT_EQ(l.size(), 12u);
    EXPECT_EQ(x[0][0], "Cutoff Date = 01-31-2020");
    EXPECT_EQ(x[1][0], "Acme Payroll 12-3456789");
    EXPECT_EQ(x[2], (std::vector<std::string>{"FEIN", "", "Department", "Type", "Amt 1", "Amt 2", "Amt 3", "Amt 4",
                                              "Amt 5", "Amt 6", "Amt 7", "Amt 8"}));
    // Five category lines per department, per EIN totals, a "Totals" line, a blank line between
    // the EINs, and the grand totals.
    EXPECT_EQ(x.size(), 1 + 2 * 2 + 5 * depts.size() + 2 * (5 + 1) + 1 + 5);
    const std::size_t d20 = 3 + 5 * 3;  // after departments 1, 10 and 2 (text order)
    EXPECT_EQ(x[d20], (std::vector<std::string>{"12-3456789", "", "20", "Original", money("1000.00"), money("100.00"),
                                                 money("0"), money("0"), money("0"), money("0"), money("0"), money("0")}));
    EXPECT_EQ(x[d20 + 4][3], "Corr Difference ");
    EXPECT_EQ(x[d20 + 4][5], money("-20.00"));
    const auto& last = x.back();
    EXPECT_EQ(last[0], "98-7654321");
    EXPECT_EQ(last[2], "Grand Totals ");
    EXPECT_EQ(last[3], "Corr Difference ");
    const auto& grandOriginal = x[x.size() - 5];
    EXPECT_EQ(grandOriginal[3], "Original");
    // std::to_string gives "1899.000000"; the picture brings that down to two decimals.
    EXPECT_EQ(grandOriginal[5], money(std::to_string(orig + 1000).c_str()));
    EXPECT_EQ(std::count(x.begin(), x.end(), std::vector<std::string>(12)), 1) << "one blank line, between the EINs";
}

TEST_F(BalanceReports, State941DefaultPrintsStateBlocks) {
    database(balancing::test::buildW2Fixture, "bal-e2e-941s");
    answerPrint();
    BalRptJobParms p = parms(false, 0, 0);
    BalanceReport941(p);
    const auto all = bands();
    const auto states = only(all, "?STATEHEADERBAND");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].text.at("?RESULTQUEUECORR:LEVEL2"), "NY");
    const auto ein = only(all, "?REPORTTOTALS:2");
    ASSERT_EQ(ein.size(), 1u);
    EXPECT_EQ(ein[0].text.at("?STRING80"), "NY State Total ");
    // Originals of the state forms with FILEDORIGINALS 0 (40, 41, 43, 46 and the three corrected
    // originals of 50.00): 11 + 12 + 14 + 16 + 150.
    EXPECT_EQ(ein[0].text.at("?BOXTOTALT_1"), "203.00");
    EXPECT_EQ(ein[0].text.count("?BOXTOTALT_9"), 0u) << "Default shows the Original row only";
    const auto levels = only(all, "?REPORTTOTALS:4");
    ASSERT_FALSE(levels.empty());
    // The state stands in the header band, so the level line leaves it out and shows the
    // department as level 3.
    EXPECT_EQ(levels[0].text.count("?LEVEL2SAVE"), 0u);
    EXPECT_EQ(levels[0].text.at("?LEVEL3SAVE"), "40");
    EXPECT_EQ(only(all, "?SPLITFORMSHEADERBAND").at(0).text.at("?SPLITAMOUNTHEADING"), "SIT");
    const auto x = lines(slurp(exports().at(0)));
    EXPECT_EQ(x[2][0], "NY");
    // The state line takes index 2 and pushes the headings to 3 and the first department to 4.
    // Just one amount column is used, and the others are empty text, not zero amounts.
    EXPECT_EQ(x[3], (std::vector<std::string>{"FEIN", "STATE", "Department", "Type", "W2", "", "", "", "", "", "", ""}));
    EXPECT_EQ(x[4], (std::vector<std::string>{"12-3456789", "NY", "40", "Original", money("11.00"), "", "", "", "", "", "", ""}));
    EXPECT_NE(exports().at(0).filename().string().find("941 State Balancing Report CD 01-31-2020 "), std::string::npos);
}

TEST_F(BalanceReports, Forms945TotalsOfTheFixtureAndTheirExport) {
    database(balancing::test::build945Fixture, "bal-e2e-945");
    answerPrint();
    BalRptJobParms p = parms(true, 1, 0);
    BalanceReport945(p);
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);
    const auto all = bands();
    const auto levels = only(all, "?REPORTTOTALS:4");
    ASSERT_EQ(levels.size(), 3u);
    const auto& d1 = levels[0].text;
    // Within the originals 1 is Int, 2 is R and 3 is Misc, and the late ones follow four higher,
    // Int at 5 and W-2G at 8. The export has another order: Int, Misc, R, W-2G.
    EXPECT_EQ(d1.at("?BOXTOTAL1_2"), "100.00");   // R Originals
    EXPECT_EQ(d1.at("?BOXTOTAL1_3"), "50.00");    // Misc Originals
    EXPECT_EQ(d1.at("?BOXTOTAL1_13"), "150.00");  // Orig.Total
    EXPECT_EQ(d1.at("?BOXTOTAL1_5"), "7.00");     // Int Late Add
    EXPECT_EQ(d1.at("?BOXTOTAL1_8"), "9.00");     // W2G Late Orig
    EXPECT_EQ(d1.at("?BOXTOTAL1_14"), "16.00");
    const auto& d2 = levels[1].text;
    EXPECT_EQ(d2.at("?BOXTOTAL1_28"), "100.00");  // R Corr Old Val.
    EXPECT_EQ(d2.at("?BOXTOTAL1_32"), "80.00");   // R Corr New Val.
    EXPECT_EQ(d2.at("?BOXTOTAL1_10"), "(20.00)"); // R Net Corr.
    EXPECT_EQ(levels[2].text.at("?BOXTOTAL1_1"), "3.00");
    const auto ein = only(all, "?REPORTTOTALS:2").at(0).text;
    // 100.00 + 50.00 from department 1, 100.00 from department 2 and 3.00 from department 3.
    EXPECT_EQ(ein.at("?BOXTOTALT_21"), "253.00");
    EXPECT_EQ(ein.at("?BOXTOTALT_23"), "(20.00)");
    const auto net = only(all, "?NETTOTALSBAND").at(0).text;
    EXPECT_EQ(net.at("?BOXTOTAL2_3"), "180.00");  // 1099-R: 200.00 originals, -20.00 net change
    // 253.00 originals + 16.00 late - 20.00 net change.
    EXPECT_EQ(net.at("?BOXTOTAL2_5"), "249.00");
    EXPECT_EQ(only(all, "?GRANDTOTALSBAND").at(0).text.at("?BOXTOTALG_21"), "253.00");
    const auto split = only(all, "?SPLITFORMSDETAILBAND");
    ASSERT_EQ(split.size(), 1u);
    EXPECT_EQ(split[0].text.at("?RESS:LEVEL1"), "Form1099R");

    const auto files = exports();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].filename().string().find("945 1099 Federal Balancing Report CD 01-31-2020 "), std::string::npos);
    const auto x = lines(slurp(files[0]));
    for (const auto& l : x) EXPECT_EQ(l.size(), 9u);
    EXPECT_EQ(x[2], (std::vector<std::string>{"FEIN", "", "Department", "Type", "1099 Int", "1099 Misc", "1099 R", "W-2G", "Totals"}));
    EXPECT_EQ(x[3], (std::vector<std::string>{"12-3456789", "", "1", "Original", money("0"), money("50.00"), money("100.00"),
                                              money("0"), money("150.00")}));
    // Each department takes five lines: 3 to 7, 8 to 12 and 13 to 17. The EIN totals fill 18 to
    // 22, and the Totals line is 23.
    EXPECT_EQ(x[12], (std::vector<std::string>{"12-3456789", "", "2", "Corr Difference ", money("0"), money("0"),
                                               money("-20.00"), money("0"), money("-20.00")}));
    EXPECT_EQ(x[18 + 4], (std::vector<std::string>{"12-3456789", "", "EIN Totals ", "Corr Difference", money("0"),
                                                   money("0"), money("-20.00"), money("0"), money("-20.00")}));
    // Comprehensive: originals, late originals and the net changes per form.
    EXPECT_EQ(x[18 + 5], (std::vector<std::string>{"12-3456789", "", "Totals ", "", money("10.00"), money("50.00"),
                                                   money("180.00"), money("9.00"), money("249.00")}));
}

TEST_F(BalanceReports, Forms1042SShowOnlyTheirColumn) {
    database(balancing::test::build1042SFixture, "bal-e2e-1042s");
    answerPrint();
    BalRptJobParms p = parms(true, 1, 0);
    BalanceReport945(p);
    const auto levels = only(bands(), "?REPORTTOTALS:4");
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].text.at("?BOXTOTAL1_4"), "300.00");
    EXPECT_EQ(levels[0].text.at("?BOXTOTAL1_8"), "25.00");
    EXPECT_EQ(levels[0].text.count("?BOXTOTAL1_2"), 0u);
    const auto x = lines(slurp(exports().at(0)));
    EXPECT_EQ(x[2], (std::vector<std::string>{"FEIN", "", "Department", "Type", "", "", "", "1042-S", "Totals"}));
    // Starts behind the cutoff, filer and heading lines; the three columns of the other forms have
    // to be empty text.
    for (std::size_t i = 3; i < x.size(); ++i)
        if (x[i].size() == 9) {
            EXPECT_TRUE(x[i][4].empty() && x[i][5].empty() && x[i][6].empty()) << i;
        }
}

// A NULL and an empty TIN, department or state are one level: each level line carries the whole
// of its group, as the group's totals do (1042-S amounts stand in slot 4).
TEST_F(BalanceReports, NullAndEmptyLevelsAreOneLevel) {
    struct Case {
        bool federal;
        std::vector<std::string> levels;  // ?BOXTOTAL1_4 of each level line, in order
        std::vector<std::string> groups;  // ?BOXTOTALT_4 of each EIN (state) totals line
    };
    // In the federal run filers 2 and 3 give 7.00 + 3.00 and filer 1 gives 100.00 + 50.00. The
    // state run has filer 1's 10.00 + 5.00 alone, as the other two have no state amount.
    const Case cases[] = {
        {true, {"10.00", "150.00"}, {"10.00", "150.00"}},  // TIN NULL and empty; EIN 12-3456789
        {false, {"15.00"}, {"15.00"}},
    };
    std::size_t seen = 0;  // the band log grows with every run
    for (const Case& c : cases) {
        database(balancing::test::buildBlankLevelsFixture, c.federal ? "bal-blank-fed" : "bal-blank-state");
        answerPrint();
        BalRptJobParms p = parms(c.federal, 0, 0);
        BalanceReport945(p);
        auto all = bands();
        // Drops the bands of the earlier run; seen then grows by what this run added, so it again
        // equals the length of the whole log.
        all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(seen));
        seen += all.size();
        std::vector<std::string> levels, groups;
        for (const auto& b : only(all, "?REPORTTOTALS:4")) levels.push_back(b.text.at("?BOXTOTAL1_4"));
        for (const auto& b : only(all, "?REPORTTOTALS:2")) groups.push_back(b.text.at("?BOXTOTALT_4"));
        EXPECT_EQ(levels, c.levels) << (c.federal ? "federal" : "state");
        EXPECT_EQ(groups, c.groups) << (c.federal ? "federal" : "state");
    }
}

TEST_F(BalanceReports, NoRowsPrintTheNoRecordsPageUnderTheFederalTitle) {
    database(balancing::test::buildW2Fixture, "bal-e2e-none");
    // Set after database(), which sets 2019. The fixture's forms are of 2019 and 2018, so 2001
    // finds none.
    dict::GLO::DisplayTaxYear = 2001;
    answerPrint();
    BalRptJobParms p = parms(false);
    BalanceReport941(p);
    const auto all = bands();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().band, "?REPORTCANCELLED");
    EXPECT_EQ(all.front().text.at("?SUBTITLESTR:2"), "Originals entered before Cutoff Date (Filed and Not Filed)");
    // No file appears although parms() asks for one.
    EXPECT_TRUE(exports().empty());
}

TEST_F(BalanceReports, RefusedStatementShowsTheDatabaseTextAndEndsWithoutReportOrExport) {
    database(balancing::test::buildW2Fixture, "bal-e2e-refused");
    // Dropped after the build, which writes its state logs to this table. The run is a federal
    // one, yet its statement needs the table too.
    dict::Database::current().exec("DROP TABLE Quorvel.MagLogSt");
    answerPrint(R"(, {"id": "balancing.sql", "button": "OK"})");
    BalRptJobParms p = parms(true);
    BalanceReport941(p);
    EXPECT_EQ(prompts(), (std::vector<std::string>{"report.askpreview", "balancing.sql"}));
    const std::string text = nlohmann::json::parse(transcript_->lines().back())["text"];
    std::string lowered = text;  // the database's own text names the table it lacks
    // Lower-cased because the database may spell the name in its own case; the cast keeps tolower
    // away from negative values, for which it is undefined.
    for (auto& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(lowered.find("maglogst"), std::string::npos) << text;
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCancelled);
    EXPECT_TRUE(bands().empty());
    EXPECT_TRUE(exports().empty());
    EXPECT_FALSE(fs::exists(dir_ / "spool") && !fs::is_empty(dir_ / "spool"));
}

TEST_F(BalanceReports, FilerListThatIsNotNumbersIsRefusedBeforeAnySql) {
    database(balancing::test::buildW2Fixture, "bal-e2e-filers");
    // The one answer is for the refusal; the missing preview question shows that the report stops
    // before it asks.
    answer(R"([{"id": "balancing.filerlist", "button": "OK"}])");
    BalRptJobParms p = parms(true);
    p.SQLSELECTFILERS = "1) OR (1=1";
    BalanceReport941(p);
    EXPECT_EQ(prompts(), std::vector<std::string>{"balancing.filerlist"});
    EXPECT_TRUE(bands().empty());
    EXPECT_TRUE(exports().empty());
    // A real list limits the filers and lists their PCodes.
    answerPrint();
    // The first run printed nothing, so the bands read below come from this run. Filers 1 and 2
    // share an EIN, hence one header, and Birch Stores is left out.
    p.SQLSELECTFILERS = "1,2";
    BalanceReport941(p);
    const auto headers = only(bands(), "?FILERHEADERBAND");
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].text.at("?LISTOFPCODES"), "P1,P2");
}

TEST_F(BalanceReports, UnwritableExportFolderIsAMessageAndTheReportStillPrints) {
    database(balancing::test::build945Fixture, "bal-e2e-folder");
    answerPrint(R"(, {"id": "balancing.export", "button": "OK"})");
    BalRptJobParms p = parms(true);
    p.GENFILEPATH = (dir_ / "no-such-folder").string() + "/";
    BalanceReport945(p);
    EXPECT_EQ(prompts(), (std::vector<std::string>{"report.askpreview", "balancing.export"}));
    // Three departments, as in the run with a good folder: the failed export costs the file and
    // not the report.
    EXPECT_EQ(only(bands(), "?REPORTTOTALS:4").size(), 3u);
    EXPECT_FALSE(fs::exists(dir_ / "no-such-folder"));
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);
}

TEST_F(BalanceReports, PreviewWritesThePdfAndTheExportFilesAreOpenedAtTheEnd) {
    database(balancing::test::build945Fixture, "bal-e2e-pdf");
    const fs::path pdf = dir_ / "pdf" / "balancing.pdf";
    // The PDF path goes into the JSON as it is, so it must hold no quote or backslash. The answers
    // stand in another order than the questions are expected in below.
    answer(R"([{"id": "report.askpreview", "button": "Yes"},
               {"id": "preview.action", "button": "Print to PDF format"},
               {"id": "report.pdfname", "path": ")" + pdf.string() + R"("},
               {"id": "glo.pdfoptions", "fields": {"Version": "1.7", "Encryption": "None", "OpenAfter": "0", "HardCopy": "0"}},
               {"id": "balancing.export.open", "button": "OK"}])");
    // Headless is a process-wide switch, so the old value is put back once the report has run.
    const bool wasHeadless = os::headless();
    os::setHeadless(true);  // nothing is started: the opening fails and says so
    BalRptJobParms p = parms(true);
    p.OPENEXCELFILES = 1;
    BalanceReport945(p);
    os::setHeadless(wasHeadless);
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(slurp(pdf).rfind("%PDF-", 0), 0u);
    // The files are opened when the report has printed, before the previewer shows it.
    EXPECT_EQ(prompts(), (std::vector<std::string>{"report.askpreview", "balancing.export.open", "preview.action",
                                                   "report.pdfname", "glo.pdfoptions"}));
    // Searched by id because other questions follow it; value() gives "" for a line that has no
    // id.
    std::string text;
    for (const auto& l : transcript_->lines())
        if (nlohmann::json::parse(l).value("id", "") == "balancing.export.open") text = nlohmann::json::parse(l)["text"];
    EXPECT_NE(text.find("was unable to automatically open the|file in Excel file - please open it manually.||File: " +
                        exports().at(0).string()),
              std::string::npos)
        << text;
}

// This fixture has rows to print, as the totals test shows, so the no-records page comes from the
// cancel. The progress answer cancels, the report asks report.cancel, and the yes ends it with
// RequestCancelled.
TEST_F(BalanceReports, CancelBeforeTheReportPrintsLeavesTheNoRecordsPageWhenPrinting) {
    database(balancing::test::build945Fixture, "bal-e2e-cancel");
    answer(R"([{"id": "report.askpreview", "button": "No"},
               {"kind": "progress", "cancelAfter": 1},
               {"id": "report.cancel", "button": "&Yes"}])");
    BalRptJobParms p = parms(true);
    BalanceReport945(p);
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCancelled);
    const auto all = bands();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].band, "?REPORTCANCELLED");
    EXPECT_TRUE(exports().empty());
}

}  // namespace
}  // namespace kel::reports
