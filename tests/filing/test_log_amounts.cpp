// The log amounts by form type: every row of the table, and the worked values.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "reports/filing/log_amounts.h"

namespace kel::reports::filing {
namespace {

using rt::Decimal;

// The table as the form types' columns are specified, "column<-amount", "*" for the amounts
// taken without the division by 100.
const std::map<int, std::string> kTable = {
    {1, "1<-1 2<-6 3<-3 4<-4 5<-2"},
    {2, "1<-2 2<-4"},
    {3, "1<-2 2<-3 3<-4 4<-5 5<-4 6<-9 7<-10 8<-11 9<-12 10<-7"},
    {4, "1<-2 2<-3 3<-7"},
    {5, "1<-1 2<-2 3<-3 4<-6 5<-7 6<-8 7<-9 8<-10 9<-11 10<-12 11<-13 12<-14 13<-15 14<-16 15<-17*"},
    {6, "1<-1"},
    {7, "1<-1 2<-2 3<-4 4<-5 5<-6 6<-7 7<-9 8<-17*"},
    {8, "1<-1 2<-2 3<-3 4<-4 5<-5 6<-6 7<-8 8<-9 9<-10 10<-11 11<-14 12<-13 15<-17*"},
    {9, "1<-1 2<-2"},
    {10, "1<-1 2<-2 3<-3 4<-4 5<-5 6<-6 7<-7 8<-8 9<-10 10<-11 11<-12 12<-13 13<-14 14<-17* 15<-18* 16<-19*"},
    {11, "1<-1 2<-2 3<-4"},
    {12, "1<-1 2<-2 3<-3 4<-4 5<-10 6<-11 7<-6 8<-7 9<-5 10<-12"},
    {13, "1<-1 2<-2 3<-3 4<-4 5<-5 6<-6 7<-7 8<-8 9<-9 10<-10"},
    {14, "1<-1 2<-2 3<-3 4<-4 5<-5 6<-6 7<-8 8<-9 9<-11 10<-17* 11<-18*"},
    {15, "1<-2 2<-5"},
    {16, "1<-1 2<-2 3<-3 4<-4 5<-5 6<-7"},
    {17, "1<-1 2<-2 3<-3 4<-4 5<-5 6<-6 7<-8 8<-9 9<-10 10<-11 11<-12 12<-13 13<-7"},
    {18, "1<-1 2<-2 3<-3 4<-4 5<-5"},
    {19, "1<-1 2<-2 3<-7 5<-17*"},
    {23, "1<-1 2<-2 3<-3 4<-4"},
    {24, "1<-2"},
    {25, "1<-1 2<-2 3<-3 4<-4 5<-5 6<-6 7<-7 8<-8 9<-9 10<-10 11<-11 12<-12 13<-13"},
    {26, "1<-1 2<-2"},
    {27, "1<-4 2<-6"},
    {28, ""},
    {29, "1<-3 2<-4"},
    {30, "1<-3 2<-4 3<-5 4<-8"},
    {31, "1<-1 2<-2 3<-3 4<-4 5<-5 6<-6 7<-7 8<-8 9<-9 10<-10 11<-11 12<-12 13<-13"},
    {32, "1<-1 2<-2 3<-4 4<-5 5<-6 6<-7 7<-8 8<-9 9<-10 10<-11 11<-12 12<-13 13<-14 14<-15 15<-16"},
};

// Amount k holds k thousand (cents for 1..16: k x 10.00 dollars; 17..19 as they are).
LogAmounts distinctAmounts(BYTE formType) {
    LogAmounts log;
    log.FormType = formType;
    log.PayeeCount = 7;
    // The amount is k x 100000 with two decimals, so amount 3 holds 3000.00. Each amount is
    // different, so a column filled from the wrong one gives a wrong total. Index 0 is left alone
    // because the amounts count from 1.
    for (int k = 1; k <= 19; ++k) log.Amount[static_cast<std::size_t>(k)] = Decimal::fromScaled(k * 100000, 2);
    return log;
}

// Works out the expected columns from the table text and compares all of them, so a column that is
// filled but not listed fails just like one that is listed but not filled.
TEST(LogAmounts, EveryFormTypeFillsItsColumnsFromItsAmounts) {
    for (const auto& [formType, cells] : kTable) {
        SCOPED_TRACE("form type " + std::to_string(formType));
        std::map<int, Decimal> expected;
        std::istringstream in(cells);
        std::string cell;
        while (in >> cell) {
            int column = std::stoi(cell.substr(0, cell.find('<')));
            // For "15<-17*" the column is the text before '<' and the amount the text after '-'.
            // stoi stops at the star, which is read separately from the last character.
            int amount = std::stoi(cell.substr(cell.find('-') + 1));
            bool whole = cell.back() == '*';
            // Amount 1 holds 1000.00 and must arrive as 10 after the division by 100; amount 17 is
            // taken whole and must arrive as 17000.
            expected[column] += whole ? Decimal(amount * 1000) : Decimal(amount * 10);
        }
        BoxTotals totals{};
        AddLogToBoxTotals(totals, distinctAmounts(static_cast<BYTE>(formType)));
        for (int c = 1; c <= 24; ++c)
            EXPECT_EQ(totals[static_cast<std::size_t>(c)].value(), expected.count(c) ? expected[c] : Decimal(0)) << "column " << c;
        // Column 25 holds the number of forms, here the PayeeCount of 7. Form type 28 lists no
        // amount columns and still has to add its count and report that it has log columns.
        EXPECT_EQ(totals[25].value(), Decimal(7));
        EXPECT_TRUE(HasLogColumns(static_cast<BYTE>(formType)));
    }
}

TEST(LogAmounts, FormTypesWithoutARowAddNothingNotEvenTheirCount) {
    for (int formType : {0, 20, 21, 22, 33, 38, 47, 255}) {
        BoxTotals totals{};
        // One column starts at 1.25, so the test can tell "nothing added" from "set to zero".
        totals[3] = Decimal::parse("1.25");
        AddLogToBoxTotals(totals, distinctAmounts(static_cast<BYTE>(formType)));
        EXPECT_EQ(totals[3].value(), Decimal::parse("1.25")) << formType;
        EXPECT_EQ(totals[25].value(), Decimal(0)) << formType;
        EXPECT_FALSE(HasLogColumns(static_cast<BYTE>(formType))) << formType;
    }
}

// One log with a single amount filled in, and the columns it must produce. The values are kept as
// text and parsed as decimals, so no binary rounding enters the comparison.
struct Worked {
    const char* what;
    BYTE formType;
    int amount;
    const char* value;
    LONG count;
    std::map<int, const char*> columns;  // every column not listed stays 0
};

// In cents, 990.00 becomes 9.90, and 0.50 becomes 0.005, which rounds to 0.01. Negative amounts
// keep their sign: -12345.00 lowers the column by 123.45. One amount may feed two columns, as
// amount 4 of form type 3 does.
TEST(LogAmounts, WorkedValues) {
    const Worked cases[] = {
        {"1098 amount 1 of 990.00 cents", 1, 1, "990.00", 3, {{1, "9.90"}, {25, "3"}}},
        {"1099-MISC amount 17 taken whole", 10, 17, "250.00", 1, {{14, "250.00"}, {25, "1"}}},
        {"1099-B amount 4 into two columns", 3, 4, "1000.00", 2, {{3, "10.00"}, {5, "10.00"}, {25, "2"}}},
        {"form 28: only the count", 28, 1, "5000.00", 4, {{25, "4"}}},
        {"a correction lowers the column", 6, 1, "-12345.00", 1, {{1, "-123.45"}, {25, "1"}}},
        {"1099-INT amount 14 into column 11", 8, 14, "77.00", 1, {{11, "0.77"}, {25, "1"}}},
        {"half a cent rounds away from zero", 6, 1, "0.50", 1, {{1, "0.01"}, {25, "1"}}},
    };
    for (const Worked& w : cases) {
        SCOPED_TRACE(w.what);
        LogAmounts log;
        log.FormType = w.formType;
        log.PayeeCount = w.count;
        log.Amount[static_cast<std::size_t>(w.amount)] = Decimal::parse(w.value);
        for (int set = 0; set < 3; ++set) {  // the operation is the same for each of the report's three sets
            BoxTotals totals{};
            AddLogToBoxTotals(totals, log);
            // Runs to 25, so the form count is compared through the same table as the amounts; a
            // case that forgot to list it would fail.
            for (int c = 1; c <= 25; ++c) {
                auto it = w.columns.find(c);
                EXPECT_EQ(totals[static_cast<std::size_t>(c)].value(), it == w.columns.end() ? Decimal(0) : Decimal::parse(it->second))
                    << "column " << c;
            }
        }
    }
}

TEST(LogAmounts, AColumnThatWouldOverflowLeavesTheSetAsItWas) {
    BoxTotals totals{};
    totals[1] = Decimal::parse("99999999999.00");  // DECIMAL(13,2) holds 11 whole digits
    totals[25] = Decimal(5);
    LogAmounts log;
    log.FormType = 6;
    log.PayeeCount = 1;
    // 100.00 cents add 1.00, which would make the column 100000000000.00, one whole digit more
    // than it can hold.
    log.Amount[1] = Decimal::parse("100.00");
    EXPECT_THROW(AddLogToBoxTotals(totals, log), rt::DecimalOverflow);
    EXPECT_EQ(totals[1].value(), Decimal::parse("99999999999.00"));
    // The count must stay at 5 and not become 6: a log that does not fit adds nothing at all, so a
    // caller that catches the overflow still has consistent totals.
    EXPECT_EQ(totals[25].value(), Decimal(5));
}

}  // namespace
}  // namespace kel::reports::filing
