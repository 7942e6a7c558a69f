// The category statements on a fixture: each 941 category code and each 945 slot receives the
// forms the rules give it (cutoff day, the day before, corrections up and down, void, status 100,
// MagGenAsCFS, the state filing log), and the result rows keep or drop what they should.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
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

using Codes = std::map<int, std::string>;        // category code -> amount ("80.00")
using ByDept = std::map<std::string, Codes>;      // department -> its rows

// Federal and state rows stay apart because they use the levels differently: a federal row has its
// category code in LEVEL3, a state row in LEVEL4 behind the state.
struct Queues {
    std::vector<Entry941> federal, state;
};

// Runs the four 941 statements one after another and collects their rows. It reads whatever
// database the global connect string names, so the fixture's SetUp must have run first. The value
// of filedOriginals (0, 1 or 2) decides which forms count as filed and which category codes they
// get.
Queues run941(int filedOriginals) {
    QueryOptions o;
    o.cutoff = test::Cutoff();
    o.filedOriginals = static_cast<rt::BYTE>(filedOriginals);
    o.taxYear = test::kTaxYear;
    Queues q;
    for (const auto& m : Members941())
        RunStatement(CategoryStatement(ReportKind::R941, m, o), 8, [&](const ResultColumns& row) {
            // The member's scope picks the adder, and the two adders drop rows by different rules:
            // the federal one looks at all the amounts, the state one at C1 alone.
            if (m.scope == Scope::Federal) AddFederalRow(q.federal, row);
            else AddStateRow(q.state, row);
        });
    return q;
}

// The database is built once for the suite and shared, which works because the tests only run
// SELECT statements against it. A test that wrote to it would change what the others see.
class BalancingCategories : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        path_ = fixtures::freshDbPath("balancing-w2");
        test::buildW2Fixture(path_);
    }
    // The connect string and the tax year are global settings that other suites also change, so
    // they are set again before each test and not once per suite.
    void SetUp() override {
        dict::setConnectString(fixtures::connectTextOf(path_));
        dict::GLO::DisplayTaxYear = test::kTaxYear;
    }
    static std::string path_;
};
std::string BalancingCategories::path_;

// Federal rows of EIN 12-3456789 by department: code -> Box 2 sum.
ByDept federalByDept(const std::vector<Entry941>& q) {
    ByDept out;
    for (const auto& e : q)
        if (e.LEVEL1 == "123456789") out[e.LEVEL2][std::stoi(e.LEVEL3)] = e.COLUMN[2].toString();
    return out;
}
// State rows carry the department in LEVEL3 and the code in LEVEL4, and their amount is in C1
// where the federal helper reads C2. There is no EIN filter, so a state row of any payer would
// appear in the comparison.
ByDept stateByDept(const std::vector<Entry941>& q) {
    ByDept out;
    for (const auto& e : q) out[e.LEVEL3][std::stoi(e.LEVEL4)] = e.COLUMN[1].toString();
    return out;
}

// Department 21 shows the cutoff at work: its correction gives codes 24 and 32 with option 0, but
// 40 and 48 with option 1, where corrections filed after the cutoff have codes of their own.
// Department 27 is corrected twice: the old 100.00 counts once under 24, while the new amounts add
// up to 185.00 under 32.
TEST_F(BalancingCategories, Federal941CategoriesByFilingOption) {
    // Department -> {code: Box 2} with FILEDORIGINALS 0 (2 gives the same federal rows) and 1.
    const std::map<std::string, std::pair<Codes, Codes>> expected = {
        {"1", {{{0, "10.00"}}, {}}},
        {"2", {{{8, "20.00"}}, {}}},
        {"3", {{{0, "30.00"}}, {{0, "30.00"}}}},
        {"4", {{{8, "40.00"}}, {{8, "40.00"}}}},
        {"5", {{{0, "50.00"}, {8, "50.00"}}, {{0, "50.00"}, {8, "50.00"}}}},
        {"9", {{{0, "9.00"}}, {}}},
        {"10", {{{0, "0.00"}}, {{0, "0.00"}}}},
        {"20", {{{0, "100.00"}, {24, "100.00"}, {32, "80.00"}}, {{0, "100.00"}, {24, "100.00"}, {32, "80.00"}}}},
        {"21", {{{0, "100.00"}, {24, "100.00"}, {32, "70.00"}}, {{0, "100.00"}, {40, "100.00"}, {48, "70.00"}}}},
        {"22", {{{0, "100.00"}}, {{0, "100.00"}}}},
        {"23", {{{0, "100.00"}, {24, "100.00"}, {32, "90.00"}}, {{0, "100.00"}}}},
        {"24", {{{0, "100.00"}, {32, "30.00"}}, {{0, "100.00"}, {32, "30.00"}}}},
        {"25", {{{0, "100.00"}}, {{0, "100.00"}}}},
        {"26", {{{0, "100.00"}}, {{0, "100.00"}}}},
        {"27", {{{0, "100.00"}, {24, "100.00"}, {32, "185.00"}}, {{0, "100.00"}, {24, "100.00"}, {32, "185.00"}}}},
    };
    for (int filed : {0, 1, 2}) {
        Queues q = run941(filed);
        ByDept got = federalByDept(q.federal);
        ByDept want;
        for (const auto& [dept, codes] : expected) {
            const Codes& c = filed == 1 ? codes.second : codes.first;
            // A department with no expected codes must be missing from the result altogether.
            // Storing an empty map for it would make the comparison fail, since federalByDept
            // creates a key only when it sees a row.
            if (!c.empty()) want[dept] = c;
        }
        EXPECT_EQ(got, want) << "FILEDORIGINALS " << filed;
        for (const auto& e : q.federal) {
            EXPECT_EQ(e.TCOUNT, 0);
            EXPECT_EQ(e.LEVEL4, "");
        }
    }
}

TEST_F(BalancingCategories, Federal941RowCarriesTheEightBoxesGroupedByEin) {
    Queues q = run941(0);
    const Entry941* d3 = nullptr;
    const Entry941* other = nullptr;
    // The pointers refer to elements of q.federal and stay valid only while that vector is not
    // changed.
    for (const auto& e : q.federal) {
        if (e.LEVEL1 == "123456789" && e.LEVEL2 == "3") d3 = &e;
        if (e.LEVEL1 == "987654321") other = &e;
    }
    ASSERT_NE(d3, nullptr);
    // The empty string at index 0 is a filler, so that boxes[c] lines up with COLUMN[c], which is
    // counted from 1.
    const char* boxes[] = {"", "300.01", "30.00", "3.03", "4.04", "5.05", "6.06", "12.03", "12.04"};
    for (int c = 1; c <= 8; ++c) EXPECT_EQ(d3->COLUMN[static_cast<std::size_t>(c)].toString(), boxes[c]) << "C" << c;
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->LEVEL2, "30");
    EXPECT_EQ(other->COLUMN[1].toString(), "10000.00");
    // d11 (every amount 0) is dropped; d9's two filers of one EIN are one row (checked above).
    for (const auto& e : q.federal) EXPECT_NE(e.LEVEL2, "11");
}

// The state codes are the federal ones plus one: 1 and 9 for originals, 25 and 33 for corrections,
// 41 and 49 for those filed after the cutoff. Option 2 ignores the state filing log, which is why
// department 42 appears only there and department 44 moves from 9 to 1.
TEST_F(BalancingCategories, State941CategoriesByFilingOption) {
    struct Want {
        Codes filed0, filed1, filed2;
    };
    const std::map<std::string, Want> expected = {
        {"40", {{{1, "11.00"}}, {}, {{1, "11.00"}}}},
        {"41", {{{1, "12.00"}}, {{1, "12.00"}}, {{1, "12.00"}}}},
        {"42", {{}, {}, {{1, "13.00"}}}},
        {"43", {{{1, "14.00"}}, {{1, "14.00"}}, {{1, "14.00"}}}},
        {"44", {{{9, "15.00"}}, {{9, "15.00"}}, {{1, "15.00"}}}},
        {"46", {{{1, "16.00"}}, {}, {{1, "16.00"}}}},
        {"47", {{{9, "17.00"}}, {}, {{9, "17.00"}}}},
        {"50", {{{1, "50.00"}, {25, "50.00"}, {33, "40.00"}}, {{1, "50.00"}}, {{1, "50.00"}, {25, "50.00"}, {33, "40.00"}}}},
        {"51", {{{1, "50.00"}}, {{1, "50.00"}}, {{1, "50.00"}}}},
        {"52", {{{1, "50.00"}, {25, "50.00"}, {33, "42.00"}}, {{1, "50.00"}, {41, "50.00"}, {49, "42.00"}},
                {{1, "50.00"}, {25, "50.00"}, {33, "42.00"}}}},
    };
    for (int filed : {0, 1, 2}) {
        Queues q = run941(filed);
        ByDept want;
        for (const auto& [dept, w] : expected) {
            const Codes& c = filed == 0 ? w.filed0 : filed == 1 ? w.filed1 : w.filed2;
            if (!c.empty()) want[dept] = c;
        }
        EXPECT_EQ(stateByDept(q.state), want) << "FILEDORIGINALS " << filed;
        for (const auto& e : q.state) {
            EXPECT_EQ(e.LEVEL2, "NY");
            // A state row fills C1 only, so the remaining seven amounts must stay zero.
            for (int c = 2; c <= 8; ++c) EXPECT_TRUE(e.COLUMN[static_cast<std::size_t>(c)].value().isZero());
        }
        // The state forms carry no federal amounts: their federal groups are dropped.
        for (const auto& e : q.federal) EXPECT_LT(std::stoi(e.LEVEL2), 40) << e.LEVEL2;
    }
}

TEST_F(BalancingCategories, SplitFormsOfEveryTaxYearAreListed) {
    std::vector<SplitEntry> q;
    RunStatement(SplitFormsStatement(ReportKind::R941, 5, true, false, "").sql, 8,
                 [&](const ResultColumns& row) { AddSplitRow(q, row); });
    // The rows are sorted before they are checked by index, so the test does not depend on the
    // order in which the database returns them.
    SortByLevels(q, 4);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].LEVEL1, "FormW2");
    EXPECT_EQ(q[0].LEVEL2, "P1");
    EXPECT_EQ(q[0].LEVEL3, "555000024");
    EXPECT_EQ(q[0].LEVEL4, "SPLIT-24");
    EXPECT_EQ(q[0].COLUMN.toString(), "30.00");
    EXPECT_EQ(q[1].LEVEL2, "P3");
    EXPECT_EQ(q[1].COLUMN.toString(), "3.00");
    // Filer list: only filer 3's split form.
    q.clear();
    // This is the state pass, with the federal flag off and the state flag on. The row arrives
    // although its amount is zero, because AddSplitRow, unlike the category adders, does not drop
    // such rows.
    RunStatement(SplitFormsStatement(ReportKind::R941, 5, false, true, "3").sql, 8,
                 [&](const ResultColumns& row) { AddSplitRow(q, row); });
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].LEVEL3, "555000031");
    EXPECT_EQ(q[0].COLUMN.toString(), "0.00");  // its state amount is empty
}

// Department 9 has two filers under one EIN, which together give 9.00 in Box 2. Limiting the list
// to filer 2 must leave 5.00, so the filter has to apply before the amounts are summed.
TEST_F(BalancingCategories, FilerListLimitsEveryPart) {
    QueryOptions o;
    o.cutoff = test::Cutoff();
    o.taxYear = test::kTaxYear;
    o.filerList = "2";
    std::vector<Entry941> q;
    RunStatement(CategoryStatement(ReportKind::R941, Members941()[0], o), 8,
                 [&](const ResultColumns& row) { AddFederalRow(q, row); });
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].LEVEL2, "9");
    EXPECT_EQ(q[0].COLUMN[2].toString(), "5.00");
}

TEST_F(BalancingCategories, RefusedStatementCarriesTheDatabaseText) {
    std::vector<Entry941> q;
    // A try block is used because the message is checked as well as the exception type. If nothing
    // is thrown, FAIL ends the test at once.
    try {
        RunStatement("SELECT Level1 FROM Quorvel.NoSuchTable", 8, [&](const ResultColumns& row) { AddFederalRow(q, row); });
        FAIL() << "a refused statement was taken as an empty result";
    } catch (const BalancingSqlError& e) {
        std::string lowered = e.what();  // the database's own text names the table it lacks
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values, which a plain char can hold.
        for (auto& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_NE(lowered.find("nosuchtable"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(q.empty());
}

TEST_F(BalancingCategories, ColumnsBindByNameIgnoringCaseAndUnknownOnesStayUnbound) {
    std::vector<Entry945> q;
    // The statement selects literals only, so the result depends on column binding and not on the
    // fixture's rows. Amounts arrive in cents: 250 in c1 becomes 2.50. The column filerid matches
    // no level or amount and must do no harm.
    RunStatement("SELECT 'x' AS LEVEL1, 7 AS filerid, 250 AS c1, 5 AS C7, 'y' AS level4", 6, [&](const ResultColumns& row) {
        EXPECT_TRUE(row.bound("Level1"));
        EXPECT_TRUE(row.bound("C1"));
        EXPECT_FALSE(row.bound("C7"));  // the 945 knows C1 to C6
        EXPECT_FALSE(row.bound("Level2"));
        // Reading an unbound level or amount gives an empty text or zero instead of an error.
        EXPECT_EQ(row.level(2), "");
        EXPECT_TRUE(row.column(2).isZero());
        AddStateRow(q, row);
    });
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].LEVEL1, "x");
    EXPECT_EQ(q[0].LEVEL4, "y");
    EXPECT_EQ(q[0].COLUMN[1].toString(), "2.50");
}

TEST(BalancingRows, KeepAndDropRules) {
    // A federal 941 row is kept when any amount is not 0; a 945 row, a state row, only by C1.
    dict::ColumnDef text{"Level1", "", dict::ColumnDef::Kind::Text};
    // Builds a result row without a database. Level1 takes index 0, so amount Cn sits at index n,
    // hence the i + 1 when the values are set.
    auto record = [&](std::vector<std::int64_t> cents) {
        std::vector<dict::ColumnDef> cols{text};
        for (std::size_t i = 0; i < cents.size(); ++i) cols.push_back({"C" + std::to_string(i + 1), "", dict::ColumnDef::Kind::Text});
        dict::Record r(cols);
        r.setValue(0, std::string("E"));
        for (std::size_t i = 0; i < cents.size(); ++i) r.setValue(i + 1, cents[i]);
        return r;
    };
    struct Case {
        std::vector<std::int64_t> cents;
        bool fed941, state941, fed945, state945;
    };
    // The amounts {0, 5, ...} separate the rules: C2 alone keeps the federal 941 row, while the
    // other three look at C1 and drop it. The -3 shows that the test is for not zero, not for
    // greater than zero. Lists shorter than eight leave the later columns unbound, and those count
    // as zero.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, false, false, false, false},
        {{0, 0, 0, 0, 0, 0, 0, 1}, true, false, false, false},
        {{0, 5, 0, 0, 0, 0}, true, false, false, false},
        {{-3, 0}, true, true, true, true},
        {{100}, true, true, true, true},
    };
    for (const auto& c : cases) {
        dict::Record r = record(c.cents);
        // The same record is read twice, once with the 941's eight amount columns and once with
        // the 945's six.
        ResultColumns row941(r, 8), row945(r, 6);
        std::vector<Entry941> f941, s941;
        std::vector<Entry945> f945, s945;
        AddFederalRow(f941, row941);
        AddStateRow(s941, row941);
        AddFederalRow(f945, row945);
        AddStateRow(s945, row945);
        EXPECT_EQ(f941.size(), c.fed941 ? 1u : 0u);
        EXPECT_EQ(s941.size(), c.state941 ? 1u : 0u);
        EXPECT_EQ(f945.size(), c.fed945 ? 1u : 0u);
        EXPECT_EQ(s945.size(), c.state945 ? 1u : 0u);
    }
    std::vector<SplitEntry> split;
    dict::Record zero = record({0});
    AddSplitRow(split, ResultColumns(zero, 8));
    EXPECT_EQ(split.size(), 1u);
}

// Levels compare as texts, character by character, with the shorter one padded with blanks. FormW2
// therefore comes before FormW2G, as a blank sorts before G, and 10 comes before 9, as 1 sorts
// before 9.
TEST(BalancingRows, SortsAsTextsWithBlankPadding) {
    std::vector<SplitEntry> q(4);
    q[0].LEVEL1 = "FormW2G";
    q[1].LEVEL1 = "Form1042S";
    q[2].LEVEL1 = "FormW2", q[2].LEVEL2 = "9";
    q[3].LEVEL1 = "FormW2", q[3].LEVEL2 = "10";
    SortByLevels(q, 4);
    EXPECT_EQ(q[0].LEVEL1, "Form1042S");
    EXPECT_EQ(q[1].LEVEL2, "10");  // a PCode of 10 comes before 9
    EXPECT_EQ(q[2].LEVEL2, "9");
    EXPECT_EQ(q[3].LEVEL1, "FormW2G");
}

}  // namespace
}  // namespace kel::reports::balancing
