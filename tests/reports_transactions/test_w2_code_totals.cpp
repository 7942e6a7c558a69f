// The W-2 code totals: Box 12 amounts by code and SU wages by region code, their order, their
// cells four to a line, and the lines of an empty list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/run/totals.h"
#include "reports/transactions/w2_code_totals.h"

namespace {

using kel::rt::Decimal;
using namespace kel::reports::transactions;

std::vector<std::string> texts(const std::vector<CodeLine>& lines) {
    std::vector<std::string> out;
    for (const CodeLine& l : lines) {
        std::string s;
        for (const CodeCell& c : l) s += (s.empty() ? "" : " | ") + c.text + " " + c.amount.toString(2);
        out.push_back(s);
    }
    return out;
}

TEST(W2CodeTotals, Box12CodesInOrderFourToALine) {
    Box12CodeTotals t;
    // One W-2's four positions, then another's: "D" twice on one W-2 adds both amounts.
    t.Add("D", Decimal::parse("100.00"));
    t.Add("DD", Decimal::parse("50.25"));
    t.Add("D", Decimal::parse("1.00"));
    t.Add("  ", Decimal::parse("999.00"));  // blank code: skipped with its amount
    t.Add("W", Decimal(0));                 // zero still makes an entry
    t.Add("C", Decimal::parse("10.00"));
    t.Add("AA", Decimal::parse("-2.50"));
    t.Add("DDX", Decimal::parse("4.00"));   // a code is two characters
    EXPECT_EQ(texts(t.Lines()), (std::vector<std::string>{
                                    "Code AA: -2.50 | Code C: 10.00 | Code D: 101.00 | Code DD: 54.25",
                                    "Code W: 0.00",
                                }));
    Box12CodeTotals eight;
    for (const char* c : {"A", "B", "C", "D", "E", "F", "G", "H"}) eight.Add(c, Decimal(1));
    EXPECT_EQ(eight.Lines().size(), 2u);
    EXPECT_EQ(texts(Box12CodeTotals().Lines()), (std::vector<std::string>{"No Box 12 Codes 0.00"}));
}

TEST(W2CodeTotals, RegionCodesCountAndSumWithTheBlankMarkerFirst) {
    RegionCodeTotals t;
    t.Add("NORTHEAST-1", Decimal::parse("10.00"));  // the first eight characters: "NORTHEAS"
    t.Add("NORTHEAST-2", Decimal::parse("5.00"));
    t.Add("", Decimal::parse("7.00"));
    t.Add("   ", Decimal::parse("1.00"));
    for (int i = 0; i < 1204; ++i) t.Add("R1", Decimal::parse("0.01"));
    EXPECT_EQ(texts(t.Lines()), (std::vector<std::string>{"2 *BLANK!*: 8.00 | 2 in NORTHEAS: 15.00 | 1,204 in R1: 12.04"}));
    EXPECT_EQ(texts(RegionCodeTotals().Lines()), (std::vector<std::string>{"No Region Codes 0.00"}));
}

TEST(W2CodeTotals, TotalsBeyondSeventeenDigitsAreRefused) {
    Box12CodeTotals t;
    const Decimal big = Decimal::parse("999999999999999.99");
    t.Add("D", big);
    EXPECT_THROW(t.Add("D", Decimal::parse("0.01")), kel::reports::TotalsOverflow);
    EXPECT_EQ(texts(t.Lines()), (std::vector<std::string>{"Code D: 999999999999999.99"}));
    RegionCodeTotals r;
    r.Add("R1", big);
    EXPECT_THROW(r.Add("R1", Decimal::parse("0.01")), kel::reports::TotalsOverflow);
    EXPECT_EQ(texts(r.Lines()), (std::vector<std::string>{"1 in R1: 999999999999999.99"}));
}

}  // namespace
