// Every member of the transaction summary reports end to end: a quarterly state filing log
// request (MAGQTRLOG) through the dispatcher over the shared fixture, the band log's bands in
// order, the transaction lines, filer totals and grand totals against what the fixture says.
#include <gtest/gtest.h>

#include "reports/forms/form1099misc/form1099misc.h"
#include "tests/reports_transactions/transaction_fixture.h"

namespace {

using namespace kel::test::transactions;
using kel::test::Band;

// One parameter of the suite: the two tables, the form type sent in the request, and the columns
// whose totals are checked.
struct MemberCase {
    std::string formTable, agTable;
    int formType;
    std::vector<Column> columns;  // as the member's Part lists them
};

const std::vector<MemberCase>& members() {
    // The list is built on the first call, so it is ready whenever test registration asks for it.
    // Positions are given explicitly because they neither follow the box numbers nor run without
    // gaps: Box8Amt is position 7 in Form5498, and Form1099Int has no position 7.
    static const std::vector<MemberCase> m = {
        {"Form5498", "Ag5498", 17,
         {{1, "Box1Amt"}, {2, "Box2Amt"}, {3, "Box3Amt"}, {4, "Box4Amt"}, {5, "Box5Amt"}, {6, "Box6Amt"}, {7, "Box8Amt"},
          {8, "Box9Amt"}, {9, "Box10Amt"}}},
        {"Form1099R", "Ag1099R", 14,
         {{1, "Box1Amt"}, {2, "Box2aAmt"}, {3, "Box3Amt"}, {4, "Box4Amt"}, {5, "Box5Amt"}, {6, "Box6Amt"}, {7, "Box8Amt"},
          {8, "Box9bAmt"}, {9, "Box12Amt"}, {10, "SWIncomeAmt"}, {11, "Box15Amt"}, {12, "LWIncomeAmt"}}},
        {"Form1099Misc", "Ag1099Misc", 10,
         {{1, "Box1Amt"}, {2, "Box2Amt"}, {3, "Box3Amt"}, {4, "Box4Amt"}, {5, "Box5Amt"}, {6, "Box6Amt"}, {7, "Box7Amt"},
          {8, "Box8Amt"}, {9, "Box10Amt"}, {10, "Box13Amt"}, {11, "Box14Amt"}, {12, "Box15aAmt"}, {13, "Box15bAmt"},
          {14, "SWWithheldAmt"}, {15, "SWIncomeAmt"}, {16, "XtraAmt1"}}},
        {"Form1099Int", "Ag1099Int", 8,
         {{1, "Box1Amt"}, {2, "Box2Amt"}, {3, "Box3Amt"}, {4, "Box4Amt"}, {5, "Box5Amt"}, {6, "Box6Amt"}, {8, "Box8Amt"},
          {9, "Box9Amt"}}},
        {"FormW2G", "AgW2G", 19, {{1, "Box1Amt"}, {2, "Box4Amt"}, {3, "Box7Amt"}, {4, "SWWithheldAmt"}}},
        {"Form1099Ltc", "Ag1099Ltc", 9, {{1, "Box1Amt"}, {2, "Box2Amt"}}},
        {"FormW2", "AgW2", 20,
         {{1, "Box1Amt"}, {2, "Box2Amt"}, {3, "Box3Amt"}, {4, "Box4Amt"}, {5, "Box5Amt"}, {6, "Box6Amt"}, {7, "Box7Amt"},
          {8, "Box8Amt"}, {9, "Box9Amt"}, {10, "Box10Amt"}, {11, "Box11Amt"}, {16, "Box16Amt1"}, {17, "Box17Amt1"},
          {18, "Box18Amt1"}, {19, "Box19Amt1"}, {25, "AuxAmt1"}, {26, "AuxAmt2"}, {27, "AuxAmt3"}, {28, "AuxAmt4"}}},
    };
    return m;
}

// Joins the shared database and dispatcher setup with the parameter, so the test body runs once
// for each entry of members().
class TransactionMembers : public TransactionRunTest, public ::testing::WithParamInterface<MemberCase> {};

TEST_P(TransactionMembers, StateLogLinesFilerAndGrandTotals) {
    const MemberCase& m = GetParam();
    // Turned on so that column 16 of Form1099Misc is printed and can be checked. It is turned off
    // again right after the run, before any ASSERT could leave the test early.
    kel::reports::Form1099MiscSettings::ShowXtraAmt1 = 1;
    const Fixture fx = build(m.formTable, m.agTable, m.columns);
    answerPrintOptions();
    const std::vector<Band> all = dispatch("MAGQTRLOG", std::to_string(m.formType) + "," + std::to_string(kStateLog));
    kel::reports::Form1099MiscSettings::ShowXtraAmt1 = 0;
    // The fixture gives the first filer two recipients with three and two rows, and the second
    // filer one recipient with two rows. The page break stands only between the filers, not before
    // the grand totals.
    std::vector<std::string> want = {"?FILERHDR", "?TAXRECID:HDR", "?DETAILBAND", "?DETAILBAND", "?DETAILBAND", "?TAXRECID:FTR",
                                     "?TAXRECID:HDR", "?DETAILBAND", "?DETAILBAND", "?TAXRECID:FTR", "?FILERFTR",
                                     "?FILERPAGEBREAK", "?FILERHDR", "?TAXRECID:HDR", "?DETAILBAND", "?DETAILBAND",
                                     "?TAXRECID:FTR", "?FILERFTR", "?GRANDTOTALS"};
    // Only the W-2 adds these bands, after the grand totals: each of the two summaries has a
    // header and, with this data, a single line of cells.
    if (m.formType == 20)  // the Box 12 and region-code summaries
        for (const char* b : {"?CODETOTALSHDR", "?CODETOTALSLINE", "?CODETOTALSHDR", "?CODETOTALSLINE"}) want.push_back(b);
    EXPECT_EQ(labels(all), want);
    // Control names in the band log carry the table name in capitals, hence upper().
    expectLinesAndTotals(all, fx, m.columns, upper(m.agTable));

    const std::vector<Band> headers = only(all, "?PAGEHEADER");
    ASSERT_FALSE(headers.empty());
    // With no state in the request, the W-2 heading shows two blanks between the parentheses where
    // the other members show nothing.
    EXPECT_EQ(at(headers[0], "?REPORTMODEDESC"), "for Single Quarterly State Filing Log ID 5 (" + std::string(m.formType == 20 ? "  " : "") + ")");
    EXPECT_EQ(at(headers[0], "?FLRPCODEHDR"), "PCode: P100");
    const std::vector<Band> recipients = only(all, "?TAXRECID:HDR");
    ASSERT_EQ(recipients.size(), 3u);
    EXPECT_EQ(at(recipients[0], "?" + upper(m.formTable) + ":RCPTIN"), "111-22-3333");
    EXPECT_EQ(at(recipients[0], "?RCPFULLNAME"), "Baker, Pat");
    const std::vector<Band> filers = only(all, "?FILERHDR");
    EXPECT_EQ(at(filers[0], "?FLR:TIN"), "12-3456789");
    EXPECT_EQ(at(filers[1], "?FLR:NAME"), "Birchwood Credit Union");
    EXPECT_EQ(kel::dict::GlobalResponse, kel::dict::RequestCompleted);
    // A normal run asks for the print options and nothing else, so any extra message or error
    // prompt fails here.
    EXPECT_EQ(prompts(), (std::vector<std::string>{"glo.printoptions"}));
}

// Names each case after its transaction table. GoogleTest needs these names to be unique and made
// of letters, digits or underscores, so a new entry must not repeat a table.
INSTANTIATE_TEST_SUITE_P(AllSeven, TransactionMembers, ::testing::ValuesIn(members()),
                         [](const auto& info) { return info.param.agTable; });

}  // namespace
