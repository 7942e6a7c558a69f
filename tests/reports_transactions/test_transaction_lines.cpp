// The breaks, transaction lines and totals of the transaction summary reports over bound values:
// the bands in their order, the quarter and status texts, the slots and counts, the texts of
// the headers, and a total that does not fit its slot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/dates.h"
#include "reports/transactions/transaction_lines.h"

namespace {

using kel::rt::Decimal;
using kel::rt::dayNumber;
using namespace kel::reports::transactions;

// Records the bands the breaks ask for: "FH 1", "RH", "RF 10", "FF 1".
class Recorder : public BreakBands {
public:
    std::vector<std::string> bands;
    void FilerHeader(LONG filerID, bool totalsOnly) override {
        bands.push_back("FH " + std::to_string(filerID) + (totalsOnly ? " totals" : ""));
    }
    void RecipientHeader(bool printBand) override { bands.push_back(printBand ? "RH" : "rh (counted, not printed)"); }
    void RecipientFooter(LONG taxRecID) override { bands.push_back("RF " + std::to_string(taxRecID)); }
    void FilerFooter(LONG filerID) override { bands.push_back("FF " + std::to_string(filerID)); }
};

struct Row {
    LONG filer, form;
    BYTE status;
    LONG date;
    const char* amount;  // slot 1
};

TEST(TransactionLines, BreaksLinesAndTotalsOverTwoFilers) {
    const LONG jan = dayNumber(2024, 1, 15), may = dayNumber(2024, 5, 2), sep = dayNumber(2024, 9, 30), dec = dayNumber(2024, 12, 31);
    const std::vector<Row> rows = {
        {1, 10, 0, jan, "100.00"}, {1, 10, 3, may, "999.99"}, {1, 10, 0, 0, "20.50"},  // one form, one deleted row
        {1, 11, 0, sep, "5.00"},                                                          // a second form of filer 1
        {2, 20, 0, dec, "-1.25"},  {2, 20, 0, may, "0.75"},                               // filer 2
    };
    TransactionBreaks t;
    Recorder r;
    std::vector<TransactionBreaks::Line> lines;
    std::vector<std::string> filerTotals;
    for (const Row& row : rows) {
        if (row.filer != t.currentFiler() && t.recipientOpened())
            filerTotals.push_back(t.TotalForBox[1].toString() + "/" + t.TotalForBox[29].toString());
        t.CheckBreaks(row.filer, row.form, r);
        lines.push_back(t.AddTransaction(row.status, row.date, {{1, Decimal::parse(row.amount)}, {25, Decimal(1)}}));
    }
    t.EndOfReport();
    filerTotals.push_back(t.TotalForBox[1].toString() + "/" + t.TotalForBox[29].toString());
    t.PrintFilerFooter(r);
    t.CheckBreaks(3, 30, r);  // after the end no header prints

    EXPECT_EQ(r.bands, (std::vector<std::string>{"FH 1", "RH", "RF 10", "RH", "RF 11", "FF 1", "FH 2", "RH", "RF 20", "FF 2"}));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].AgDetailStat, "01/15/24");
    EXPECT_EQ(lines[1].AgDetailStat, "*DELETED*");
    EXPECT_EQ(lines[1].AgTransQtr, 2);  // a deleted row keeps its quarter, but counts nowhere
    EXPECT_FALSE(lines[1].counted);
    EXPECT_EQ(lines[2].AgDetailStat, "");  // no accounting date: blank, quarter 0
    EXPECT_EQ(lines[2].AgTransQtr, 0);
    EXPECT_EQ(lines[3].AgTransQtr, 3);
    EXPECT_EQ(lines[4].AgTransQtr, 4);
    // Filer 1: 100.00 + 20.50 + 5.00 in three transactions; filer 2: -1.25 + 0.75 in two.
    EXPECT_EQ(filerTotals, (std::vector<std::string>{"125.50/3.00", "-0.50/2.00"}));
    EXPECT_EQ(t.GrandTotals[1].value(), Decimal::parse("125.00"));
    EXPECT_EQ(t.GrandTotals[25].value(), Decimal(5));
    EXPECT_EQ(t.GrandTotals[29].value(), Decimal(5));  // transactions: the deleted row is not one
    EXPECT_EQ(t.GrandTotals[31].value(), Decimal(3));  // recipients
    EXPECT_EQ(t.GrandTotals[32].value(), Decimal(2));  // filers
    // Quarters of the counted rows: Jan, Sep, Dec, May (the dateless one in none).
    EXPECT_EQ(t.GrandTotals[21].value(), Decimal(1));
    EXPECT_EQ(t.GrandTotals[22].value(), Decimal(1));
    EXPECT_EQ(t.GrandTotals[23].value(), Decimal(1));
    EXPECT_EQ(t.GrandTotals[24].value(), Decimal(1));
    EXPECT_EQ(t.TotalForBox[31].value(), Decimal(0));
}

TEST(TransactionLines, TotalsOnlyCountsRecipientsWithoutTheirBands) {
    TransactionBreaks t;
    t.setTotalsOnly(true);
    Recorder r;
    for (LONG form : {10, 10, 11}) {
        t.CheckBreaks(1, form, r);
        t.AddTransaction(0, 0, {{2, Decimal(3)}});
    }
    t.EndOfReport();
    t.PrintFilerFooter(r);
    EXPECT_EQ(r.bands, (std::vector<std::string>{"FH 1 totals", "rh (counted, not printed)", "rh (counted, not printed)", "FF 1"}));
    EXPECT_EQ(t.GrandTotals[31].value(), Decimal(2));
    EXPECT_EQ(t.GrandTotals[2].value(), Decimal(9));
    Recorder none;
    TransactionBreaks empty;
    empty.EndOfReport();
    empty.PrintFilerFooter(none);
    EXPECT_TRUE(none.bands.empty());  // a run without a row closes no filer
}

TEST(TransactionLines, TotalThatDoesNotFitItsSlotChangesNothing) {
    TransactionBreaks t;
    Recorder r;
    t.CheckBreaks(1, 10, r);
    const Decimal nearMax = Decimal::parse("99999999999.99");  // DECIMAL(13,2) holds 11 whole digits
    t.AddTransaction(0, 0, {{1, nearMax}});
    EXPECT_THROW(t.AddTransaction(0, dayNumber(2024, 2, 1), {{2, Decimal(7)}, {1, Decimal::parse("0.01")}}), kel::reports::TotalsOverflow);
    EXPECT_EQ(t.TotalForBox[1].value(), nearMax);
    EXPECT_EQ(t.TotalForBox[2].value(), Decimal(0));
    EXPECT_EQ(t.TotalForBox[21].value(), Decimal(0));
    EXPECT_EQ(t.TotalForBox[29].value(), Decimal(1));
    // The run's slots hold 13 whole digits: ten such filers fit, the sum is exact.
    for (LONG f = 2; f <= 10; ++f) {
        t.CheckBreaks(f, f * 10, r);
        t.AddTransaction(0, 0, {{1, nearMax}});
    }
    t.EndOfReport();
    t.PrintFilerFooter(r);
    EXPECT_EQ(t.GrandTotals[1].value(), Decimal::parse("999999999999.90"));
}

TEST(TransactionLines, HeaderTexts) {
    struct TinCase {
        const char* tin;
        BYTE type;
        const char* want;
    };
    for (const TinCase& c : std::vector<TinCase>{{"123456789", 1, "12-3456789"},
                                                {"123456789", 2, "123-45-6789"},
                                                {"12345678", 1, "01-2345678"},
                                                {"123-45-6789", 1, "12-3456789"},
                                                {"123456789", 0, "123456789"},
                                                {"123456789", 7, "123456789"},
                                                {"APPLIED FOR", 2, "APPLIED FOR"},
                                                {"1234567890", 2, "1234567890"},
                                                {"", 2, ""}})
        EXPECT_EQ(FormattedTin(c.tin, c.type), c.want) << c.tin << " type " << int(c.type);
    EXPECT_EQ(FilerAddressLine("Albany", "NY", "12207", ""), "Albany, NY  12207");
    EXPECT_EQ(FilerAddressLine("Toronto", "ON", "M5V", "O"), "Toronto");
    EXPECT_EQ(FilerAddressLine(std::string(38, 'C'), "NY", "12207", ""), std::string(38, 'C') + ", ");
    EXPECT_EQ(RecipientFullName("Baker", "Pat"), "Baker, Pat");
    EXPECT_EQ(RecipientFullName("Acme Trust", ""), "Acme Trust");
    EXPECT_EQ(RecipientFullName(std::string(40, 'L'), std::string(40, 'F')).size(), 60u);
    EXPECT_EQ(TransactionQuarter(0), 0);
    EXPECT_EQ(TransactionQuarter(dayNumber(2024, 3, 31)), 1);
    EXPECT_EQ(TransactionQuarter(dayNumber(2024, 4, 1)), 2);
    EXPECT_EQ(DetailStatus(3, 0), "*DELETED*");
}

}  // namespace
