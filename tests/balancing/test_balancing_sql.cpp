// The generated statements of the 941 and 945 reports: their members in order, and the rows each
// statement returns on the fixture databases.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dict/dict.h"
#include "platform/dict/globals.h"
#include "reports/balancing/balancing_sql.h"
#include "reports/balancing/result_rows.h"
#include "tests/balancing/balancing_fixture.h"
#include "tests/fixtures/fixtures.h"

namespace kel::reports::balancing {
namespace {

const QueryMember& member(const std::vector<QueryMember>& members, const std::string& routine) {
    for (const auto& m : members)
        if (m.routine == routine) return m;
    throw std::runtime_error("no member " + routine);
}

TEST(BalancingSql, MembersRunInTheirOrder) {
    std::vector<std::string> r941;
    for (const auto& m : Members941()) r941.push_back(m.routine);
    EXPECT_EQ(r941, (std::vector<std::string>{"Query941FederalOriginals", "Query941FederalCorrections",
                                              "Query941StateOriginals", "Query941StateCorrections"}));
    std::vector<std::string> r945;
    for (const auto& m : Members945(4)) r945.push_back(m.routine);
    EXPECT_EQ(r945, (std::vector<std::string>{
                        "Query1099RFederalOriginals", "Query1099RFederalCorrections", "Query1099IntFederalOriginals",
                        "Query1099IntFederalCorrections", "Query1099MiscFederalOriginals", "Query1099MiscFederalCorrections",
                        "QueryW2GFederalOriginals", "QueryW2GFederalCorrections", "Query1099RStateOriginals",
                        "Query1099RStateCorrections", "Query1099MiscStateOriginals", "Query1099MiscStateCorrections",
                        "QueryW2GStateOriginals", "QueryW2GStateCorrections"}));
    std::vector<std::string> r1042;
    for (const auto& m : Members945(6)) r1042.push_back(m.routine);
    EXPECT_EQ(r1042, (std::vector<std::string>{"Query1042SFederalOriginals", "Query1042SFederalCorrections",
                                               "Query1042SStateOriginals", "Query1042SStateCorrections"}));
    EXPECT_TRUE(Members945(5).empty());
    EXPECT_TRUE(Members945(0).empty());
}

// The statements run on the fixture databases (tests/balancing/balancing_fixture.h): each returns
// the rows its categories give the fixture's forms. A row is written "Level1|Level2|Level3[|Level4]|
// amounts", the amounts that are not 0 as "Cn=value"; rows whose amounts are all 0 (the state
// forms in a federal statement, d11) are left out, as the reports drop them.
class BalancingSqlRows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        w2_ = fixtures::freshDbPath("balancing-sql-w2");
        test::buildW2Fixture(w2_);
        f945_ = fixtures::freshDbPath("balancing-sql-945");
        test::build945Fixture(f945_);
        f1042_ = fixtures::freshDbPath("balancing-sql-1042s");
        test::build1042SFixture(f1042_);
    }
    void SetUp() override { dict::GLO::DisplayTaxYear = test::kTaxYear; }

    static std::vector<std::string> rows(const std::string& db, const std::string& sql, int levels, int columns) {
        dict::setConnectString(fixtures::connectTextOf(db));
        std::vector<std::string> out;
        RunStatement(sql, columns, [&](const ResultColumns& row) {
            std::string text;
            for (int l = 1; l <= levels; ++l) text += row.level(l) + "|";
            std::string amounts;
            for (int c = 1; c <= columns; ++c)
                if (!row.column(c).isZero()) amounts += (amounts.empty() ? "C" : " C") + std::to_string(c) + "=" + row.column(c).toString();
            if (!amounts.empty()) out.push_back(text + amounts);
        });
        std::sort(out.begin(), out.end());
        return out;
    }
    static QueryOptions options(int filedOriginals, std::string filers = "") {
        QueryOptions o;
        o.filerList = std::move(filers);
        o.cutoff = test::Cutoff();
        o.filedOriginals = static_cast<rt::BYTE>(filedOriginals);
        o.taxYear = test::kTaxYear;
        return o;
    }
    static std::string w2_, f945_, f1042_;
};
std::string BalancingSqlRows::w2_, BalancingSqlRows::f945_, BalancingSqlRows::f1042_;

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The federal W-2 amounts of a fixture form whose Box 2 is `box2`: Box 1 ten times as much.
std::string w2(const std::string& levels, const std::string& box1, const std::string& box2) {
    return levels + "C1=" + box1 + " C2=" + box2;
}

// Each routine with each FILEDORIGINALS: the categories (Level3 federal, Level4 state) its parts
// give the fixture's forms, each part's amount columns, the corrections' old values once per
// corrected original (d27 is corrected twice).
TEST_F(BalancingSqlRows, EachStatementReturnsTheRowsOfItsCategories) {
    const std::string E = "123456789|";
    const std::vector<std::string> corrected = {
        w2(E + "20|0|", "1000.00", "100.00"), w2(E + "21|0|", "1000.00", "100.00"), w2(E + "22|0|", "1000.00", "100.00"),
        w2(E + "23|0|", "1000.00", "100.00"), w2(E + "24|0|", "1000.00", "100.00"), w2(E + "25|0|", "1000.00", "100.00"),
        w2(E + "26|0|", "1000.00", "100.00"), w2(E + "27|0|", "1000.00", "100.00")};
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        ReportKind report;
        std::string routine;
        int filedOriginals;
        std::string db;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {ReportKind::R941, "Query941FederalOriginals", 0, w2_,
         with(corrected,
              {w2(E + "1|0|", "100.00", "10.00"), w2(E + "2|8|", "200.00", "20.00"),
               E + "3|0|C1=300.01 C2=30.00 C3=3.03 C4=4.04 C5=5.05 C6=6.06 C7=12.03 C8=12.04", w2(E + "4|8|", "400.00", "40.00"),
               w2(E + "5|0|", "500.00", "50.00"), w2(E + "5|8|", "500.00", "50.00"), w2(E + "9|0|", "90.00", "9.00"),
               E + "10|0|C1=7.00", w2("987654321|30|0|", "10000.00", "1000.00")})},
        // Filed originals only: d1, d2 and d9 were never filed.
        {ReportKind::R941, "Query941FederalOriginals", 1, w2_,
         with(corrected,
              {E + "3|0|C1=300.01 C2=30.00 C3=3.03 C4=4.04 C5=5.05 C6=6.06 C7=12.03 C8=12.04", w2(E + "4|8|", "400.00", "40.00"),
               w2(E + "5|0|", "500.00", "50.00"), w2(E + "5|8|", "500.00", "50.00"), E + "10|0|C1=7.00",
               w2("987654321|30|0|", "10000.00", "1000.00")})},
        // Old values (24) and new ones (32), filed before the cutoff or not filed; no type 2, no
        // web-filed or void correction.
        {ReportKind::R941, "Query941FederalCorrections", 0, w2_,
         {w2(E + "20|24|", "1000.00", "100.00"), w2(E + "20|32|", "800.00", "80.00"), w2(E + "21|24|", "1000.00", "100.00"),
          w2(E + "21|32|", "700.00", "70.00"), w2(E + "23|24|", "1000.00", "100.00"), w2(E + "23|32|", "900.00", "90.00"),
          w2(E + "24|32|", "300.00", "30.00"), w2(E + "27|24|", "1000.00", "100.00"), w2(E + "27|32|", "1850.00", "185.00")}},
        // Filed corrections only, those filed after the cutoff in codes of their own (40, 48).
        {ReportKind::R941, "Query941FederalCorrections", 1, w2_,
         {w2(E + "20|24|", "1000.00", "100.00"), w2(E + "20|32|", "800.00", "80.00"), w2(E + "21|40|", "1000.00", "100.00"),
          w2(E + "21|48|", "700.00", "70.00"), w2(E + "24|32|", "300.00", "30.00"), w2(E + "27|24|", "1000.00", "100.00"),
          w2(E + "27|32|", "1850.00", "185.00")}},
        {ReportKind::R941, "Query941StateOriginals", 0, w2_,
         {E + "NY|40|1|C1=11.00", E + "NY|41|1|C1=12.00", E + "NY|43|1|C1=14.00", E + "NY|44|9|C1=15.00",
          E + "NY|46|1|C1=16.00", E + "NY|47|9|C1=17.00", E + "NY|50|1|C1=50.00", E + "NY|51|1|C1=50.00",
          E + "NY|52|1|C1=50.00"}},
        {ReportKind::R941, "Query941StateOriginals", 1, w2_,
         {E + "NY|41|1|C1=12.00", E + "NY|43|1|C1=14.00", E + "NY|44|9|C1=15.00", E + "NY|50|1|C1=50.00",
          E + "NY|51|1|C1=50.00", E + "NY|52|1|C1=50.00"}},
        // Without the state filing logs: filed is filed with the federal or not at all.
        {ReportKind::R941, "Query941StateOriginals", 2, w2_,
         {E + "NY|40|1|C1=11.00", E + "NY|41|1|C1=12.00", E + "NY|42|1|C1=13.00", E + "NY|43|1|C1=14.00",
          E + "NY|44|1|C1=15.00", E + "NY|46|1|C1=16.00", E + "NY|47|9|C1=17.00", E + "NY|50|1|C1=50.00",
          E + "NY|51|1|C1=50.00", E + "NY|52|1|C1=50.00"}},
        {ReportKind::R941, "Query941StateCorrections", 0, w2_,
         {E + "NY|50|25|C1=50.00", E + "NY|50|33|C1=40.00", E + "NY|52|25|C1=50.00", E + "NY|52|33|C1=42.00"}},
        {ReportKind::R941, "Query941StateCorrections", 1, w2_, {E + "NY|52|41|C1=50.00", E + "NY|52|49|C1=42.00"}},
        // The 945: Box 4 of the 1099-R originals of tax year 2019 (the split form's original is 2018).
        {ReportKind::R945, "Query1099RFederalOriginals", 0, f945_, {E + "1|2|C1=100.00", E + "2|2|C1=100.00"}},
        {ReportKind::R945, "Query1042SStateOriginals", 0, f1042_, {E + "NY|1|4|C1=30.00"}},
    };
    for (const Case& c : cases) {
        const auto all = c.report == ReportKind::R941 ? Members941()
                         : c.routine.find("1042S") != std::string::npos ? Members945(6) : Members945(4);
        const QueryMember& m = member(all, c.routine);
        SCOPED_TRACE(c.routine + " with FILEDORIGINALS " + std::to_string(c.filedOriginals));
        const int levels = m.scope == Scope::Federal ? 3 : 4;
        EXPECT_EQ(rows(c.db, CategoryStatement(c.report, m, options(c.filedOriginals)), levels, c.report == ReportKind::R941 ? 8 : 6),
                  sorted(c.rows));
    }
}

// The filer list limits every part of a statement, and a list of any length is taken whole.
TEST_F(BalancingSqlRows, TheFilerListLimitsEveryPart) {
    const auto& m941 = Members941();
    std::string longList;
    for (int i = 1; i <= 1200; ++i) longList += (i > 1 ? "," : "") + std::to_string(i);
    struct Case {
        std::string routine;
        std::string filers;
        std::vector<std::string> rows;  // empty: as many rows as without a list
        bool none;
    };
    const Case cases[] = {
        // Filer 2 "Acme Payroll East" has d9's 5.00 only; filer 3 no corrections and no state forms.
        {"Query941FederalOriginals", "2", {"123456789|9|0|C1=50.00 C2=5.00"}, false},
        {"Query941FederalCorrections", "3", {}, true},
        {"Query941StateOriginals", "3", {}, true},
        {"Query941StateCorrections", "2", {}, true},
        // Every correction is filer 1's.
        {"Query941FederalCorrections", "1", {}, false},
        {"Query941StateCorrections", "1,3", {}, false},
        {"Query941FederalOriginals", longList, {}, false},
    };
    for (const Case& c : cases) {
        const QueryMember& m = member(m941, c.routine);
        SCOPED_TRACE(c.routine + " with filers " + c.filers.substr(0, 20));
        const int levels = m.scope == Scope::Federal ? 3 : 4;
        const auto limited = rows(w2_, CategoryStatement(ReportKind::R941, m, options(0, c.filers)), levels, 8);
        const auto all = rows(w2_, CategoryStatement(ReportKind::R941, m, options(0)), levels, 8);
        if (c.none) EXPECT_TRUE(limited.empty()) << limited.front();
        else if (!c.rows.empty()) EXPECT_EQ(limited, c.rows);
        else EXPECT_EQ(limited, all);
        EXPECT_FALSE(all.empty());
    }
}

// The split-form listing: the heading of each report, program kind and pass, no statement where
// none applies, and the rows of the split forms (type 6 corrections of any tax year) with the
// pass's amount column.
TEST_F(BalancingSqlRows, SplitFormsStatementByReportProgramAndPass) {
    struct Case {
        ReportKind report;
        int progId;
        bool federal, state;
        std::string filers;
        std::string heading;
        std::string db;                 // empty: no statement
        std::vector<std::string> rows;  // "Level1|Level2|Level3|Level4|C1=..." ("" amounts when 0)
    };
    const Case cases[] = {
        {ReportKind::R941, 5, true, false, "", "FIT", w2_,
         {"FormW2|P1|555000024|SPLIT-24|C1=30.00", "FormW2|P3|555000031|SPLIT-31|C1=3.00"}},
        {ReportKind::R941, 5, true, false, "4,5", "FIT", w2_, {}},
        {ReportKind::R941, 5, false, true, "3", "SIT", w2_, {"FormW2|P3|555000031|SPLIT-31|"}},
        {ReportKind::R945, 4, true, false, "", "FIT", f945_, {"Form1099R|P1|555000004|SPLIT-4|C1=12.00"}},
        {ReportKind::R945, 4, false, true, "", "SIT", f945_, {"Form1099R|P1|555000004|SPLIT-4|"}},
        {ReportKind::R945, 6, true, false, "", "FIT", f1042_, {}},
        {ReportKind::R945, 5, true, false, "", "", "", {}},
        {ReportKind::R941, 5, false, false, "", "", "", {}},
    };
    for (const Case& c : cases) {
        SplitStatement s = SplitFormsStatement(c.report, c.progId, c.federal, c.state, c.filers);
        SCOPED_TRACE(std::to_string(c.progId) + (c.federal ? " federal" : "") + (c.state ? " state" : "") + " " + c.filers);
        EXPECT_EQ(s.heading, c.heading);
        if (c.db.empty()) {
            EXPECT_TRUE(s.sql.empty()) << s.sql;
            continue;
        }
        dict::setConnectString(fixtures::connectTextOf(c.db));
        std::vector<std::string> got;
        RunStatement(s.sql, 8, [&](const ResultColumns& row) {
            std::string text;
            for (int l = 1; l <= 4; ++l) text += row.level(l) + "|";
            got.push_back(text + (row.column(1).isZero() ? "" : "C1=" + row.column(1).toString()));
        });
        EXPECT_EQ(sorted(got), sorted(c.rows));
    }
}

}  // namespace
}  // namespace kel::reports::balancing
