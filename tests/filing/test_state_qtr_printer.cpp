// The state quarterly detail report's queue: its check, its sort in place, and the body printed
// into the layout, page per state and group per filer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "filing_fixture.h"
#include "platform/runtime/bcd.h"
#include "reports/filing/state_qtr_report.h"

namespace kel::reports::filing {
namespace {

// These tests build queue rows in memory, then check, sort and print them as the state quarterly
// report. The row helper zeroes the whole record first, so the bounded copies stay terminated and
// unset fields are 0; the state is two bytes without a terminator, and the amounts are packed
// decimals with two places. The sort works on the caller's rows, and printing relies on it,
// because a page closes when the state changes and a group when the state or filer does.
TypeStateQTRQueue row(std::int32_t filer, const char* ein, const char* state, const char* tin, const char* wages,
                      const char* withheld, const char* last = "Smith") {
    TypeStateQTRQueue r;
    std::memset(&r, 0, sizeof r);
    r.FILERID = filer;
    std::strncpy(r.EINTINSUBKEY, ein, sizeof r.EINTINSUBKEY - 1);
    std::snprintf(r.FILERNAME, sizeof r.FILERNAME, "Filer %d", filer);
    r.FORMTYPE = 20;
    std::strncpy(r.LRCPNAME, last, sizeof r.LRCPNAME - 1);
    std::strncpy(r.FRCPNAME, "Ann", sizeof r.FRCPNAME - 1);
    std::strncpy(r.RCPTIN, tin, sizeof r.RCPTIN - 1);
    std::memcpy(r.STATE, state, 2);
    rt::encodeBcd(rt::Decimal::parse(wages), 13, 2, r.TAXABLEWAGES);
    rt::encodeBcd(rt::Decimal::parse(withheld), 13, 2, r.TAXWITHHELD);
    r.QNO = 2;
    r.RCPTINTYPE = 2;
    return r;
}

// The order is state, then filer key, then recipient TIN. The wages 1 to 5 serve as labels that
// show where each row went. Rows 4 and 5 tie on all three keys although their filer ids differ.
TEST(StateQtrQueue, RowsAreSortedInPlaceByStateKeyAndTin) {
    std::vector<TypeStateQTRQueue> rows = {row(2, "22-2222222", "NY", "555000002", "1", "0"), row(1, "11-1111111", "NY", "555000001", "2", "0"),
                                           row(1, "11-1111111", "CA", "555000009", "3", "0"), row(1, "11-1111111", "CA", "555000003", "4", "0"),
                                           row(3, "11-1111111", "CA", "555000003", "5", "0")};
    // The queue only points at the vector's storage, so sorting the queue reorders the vector
    // itself.
    KelRptStateQTRQueue q{rows.data(), static_cast<std::int32_t>(rows.size())};
    SortStateQtrQueue(q);
    std::vector<std::string> order;
    for (const auto& r : rows) order.push_back(std::string(r.STATE, 2) + " " + r.RCPTIN + " " + TaxableWages(r).toString());
    EXPECT_EQ(order, (std::vector<std::string>{"CA 555000003 4.00", "CA 555000003 5.00", "CA 555000009 3.00", "NY 555000001 2.00",
                                               "NY 555000002 1.00"}));
    EXPECT_STREQ(rows[3].FILERNAME, "Filer 1");  // whole rows move, nothing else changes
}

// The check returns a message for a bad queue and nothing for a good one. Rows are counted from 1
// in the messages, so rows[1] is "row 2". Each row is repaired before the next fault is planted,
// so that only one fault is present at a time.
TEST(StateQtrQueue, BadQueuesAreRefusedNamingTheRow) {
    std::vector<TypeStateQTRQueue> rows = {row(1, "11", "CA", "1", "1", "0"), row(1, "11", "C1", "1", "1", "0")};
    KelRptStateQTRQueue q{rows.data(), 2};
    EXPECT_EQ(CheckStateQtrQueue(&q).value_or(""), "StateQTRReport: row 2 has the state \"C1\", which is not two letters.");
    // A blank is no letter either, so a state of one letter with padding is refused like "C1".
    std::memcpy(rows[1].STATE, " N", 2);
    EXPECT_NE(CheckStateQtrQueue(&q).value_or("").find("row 2 has the state \" N\""), std::string::npos);
    rows[1] = row(1, "11", "NY", "1", "1", "0");
    EXPECT_FALSE(CheckStateQtrQueue(&q).has_value());
    // Fills the field to its last byte, leaving no room for the terminating zero that text reads
    // depend on.
    std::memset(rows[0].RCPTIN, '9', sizeof rows[0].RCPTIN);
    EXPECT_EQ(CheckStateQtrQueue(&q).value_or(""), "StateQTRReport: row 1 has an RCPTIN without its terminating zero.");
    rows[0] = row(1, "11", "NY", "1", "1", "0");
    // Damages the first byte of the packed amount; the check has to find this before anything
    // tries to add the amount up.
    rows[0].TAXWITHHELD[0] = 0x50;
    EXPECT_NE(CheckStateQtrQueue(&q).value_or("").find("row 1 has an amount that does not read"), std::string::npos);
    // A negative count, missing entries with a count of 3 and a missing queue are all refused.
    // Missing entries with a count of 0 are a valid empty queue.
    KelRptStateQTRQueue negative{rows.data(), -1};
    EXPECT_TRUE(CheckStateQtrQueue(&negative).has_value());
    KelRptStateQTRQueue noEntries{nullptr, 3};
    EXPECT_TRUE(CheckStateQtrQueue(&noEntries).has_value());
    EXPECT_TRUE(CheckStateQtrQueue(nullptr).has_value());
    KelRptStateQTRQueue empty{nullptr, 0};
    EXPECT_FALSE(CheckStateQtrQueue(&empty).has_value());
}

class StateQtrPrinterTest : public test::FilingDb {
protected:
    // Sorts, prints and ends the report in the order the printer needs. Rows are passed by
    // reference and stay sorted afterwards. The printer is given the record count up front, and
    // the end call closes the last group and prints the grand totals.
    std::unique_ptr<re::Report> print(std::vector<TypeStateQTRQueue>& rows, rt::BYTE detail) {
        KelRptStateQTRQueue q{rows.data(), static_cast<std::int32_t>(rows.size())};
        SortStateQtrQueue(q);
        auto report = re::Report::open("KelRpt$KelRpt034", "P1$REPORT");
        StateQtrPrinter printer(*report, detail, q.records);
        for (const auto& r : rows) printer.PrintEntry(r);
        printer.PrintEnd();
        report->endReport();
        return report;
    }
};

TEST_F(StateQtrPrinterTest, TwoStatesWithAFilerSpanningBoth) {
    // Filer 1 has rows in CA and NY; filer 2 in CA only; filer 3 in NY only.
    std::vector<TypeStateQTRQueue> rows = {row(3, "33-3333333", "NY", "300000001", "700.00", "-7.00", "Young"),
                                           row(1, "11-1111111", "NY", "100000003", "300.00", "30.00", "Nash"),
                                           row(2, "22-2222222", "CA", "200000001", "200.00", "20.00", "Diaz"),
                                           row(1, "11-1111111", "CA", "100000002", "150.50", "15.05", "Cole"),
                                           row(1, "11-1111111", "CA", "100000001", "100.00", "10.00", "Avery")};
    auto report = print(rows, 1);
    // Builds the expected detail line. Form type 20 shows as W-2, and the TIN is given as printed,
    // with its dashes.
    auto detail = [](const char* last, const char* tin, const char* wages, const char* withheld) {
        return std::string("?REPORTTOTALS:4 ?FORMNAME=W-2 ?REPORTQ:LRCPNAME=") + last + " ?REPORTQ:FRCPNAME=Ann ?RCPTIN=" + tin +
               " ?REPORTQ:TAXABLEWAGES=" + wages + " ?REPORTQ:TAXWITHHELD=" + withheld;
    };
    // Filer 1 gets a second header on page 2 because filer 2 came in between. The grand totals run
    // over both states: 100.00 + 150.50 + 200.00 + 300.00 + 700.00 = 1,450.50, and the withheld
    // -7.00, shown as (7.00), brings that total to 68.05.
    EXPECT_EQ(bands(*report, true), (std::vector<std::string>{
        "1 ?FILERHEADER ?REPORTQ:EINTINSUBKEY=11-1111111 ?REPORTQ:FILERNAME=Filer 1",
        "1 " + detail("Avery", "100-00-0001", "100.00", "10.00"),
        "1 " + detail("Cole", "100-00-0002", "150.50", "15.05"),
        "1 ?GROUPTOTALS ?SAVEHEADER=11-1111111 ?RECCOUNT=2 ?TAXABLEWAGEST=250.50 ?TAXWITHHELDT=25.05",
        "1 ?FILERHEADER ?REPORTQ:EINTINSUBKEY=22-2222222 ?REPORTQ:FILERNAME=Filer 2",
        "1 " + detail("Diaz", "200-00-0001", "200.00", "20.00"),
        "1 ?GROUPTOTALS ?SAVEHEADER=22-2222222 ?RECCOUNT=1 ?TAXABLEWAGEST=200.00 ?TAXWITHHELDT=20.00",
        "1 ?PAGEBREAKBAND",
        "2 ?FILERHEADER ?REPORTQ:EINTINSUBKEY=11-1111111 ?REPORTQ:FILERNAME=Filer 1",
        "2 " + detail("Nash", "100-00-0003", "300.00", "30.00"),
        "2 ?GROUPTOTALS ?SAVEHEADER=11-1111111 ?RECCOUNT=1 ?TAXABLEWAGEST=300.00 ?TAXWITHHELDT=30.00",
        "2 ?FILERHEADER ?REPORTQ:EINTINSUBKEY=33-3333333 ?REPORTQ:FILERNAME=Filer 3",
        "2 " + detail("Young", "300-00-0001", "700.00", "(7.00)"),
        "2 ?GROUPTOTALS ?SAVEHEADER=33-3333333 ?RECCOUNT=1 ?TAXABLEWAGEST=700.00 ?TAXWITHHELDT=(7.00)",
        "2 ?GRANDTOTALS ?RECORDSTOPROCESS=5 ?TAXABLEWAGESGT=1,450.50 ?TAXWITHHELDGT=68.05",
    }));
    EXPECT_EQ(headerTexts(*report, "?REPORTQ:STATE"), (std::vector<std::string>{"CA", "NY"}));
    EXPECT_EQ(headerTexts(*report, "?REPORTQ:QNO"), (std::vector<std::string>{"2", "2"}));
}

// Filer 1 is the last group of CA and the first of NY. The state change still closes its totals
// and starts a page, but the filer has not changed, so no header is printed on page 2.
TEST_F(StateQtrPrinterTest, AFilerContinuingIntoTheNextStateGetsNoSecondHeader) {
    std::vector<TypeStateQTRQueue> rows = {row(1, "11-1111111", "CA", "1", "10.00", "1.00"), row(1, "11-1111111", "NY", "2", "20.00", "2.00")};
    // Only flag 1 is seen to print detail lines; 0 and 2 both leave just headers and totals. The
    // second pass sorts rows that are already in order.
    for (rt::BYTE flag : {0, 2}) {
        auto report = print(rows, flag);
        EXPECT_EQ(bands(*report, true), (std::vector<std::string>{
            "1 ?FILERHEADER ?REPORTQ:EINTINSUBKEY=11-1111111 ?REPORTQ:FILERNAME=Filer 1",
            "1 ?GROUPTOTALS ?SAVEHEADER=11-1111111 ?RECCOUNT=1 ?TAXABLEWAGEST=10.00 ?TAXWITHHELDT=1.00",
            "1 ?PAGEBREAKBAND",
            "2 ?GROUPTOTALS ?SAVEHEADER=11-1111111 ?RECCOUNT=1 ?TAXABLEWAGEST=20.00 ?TAXWITHHELDT=2.00",
            "2 ?GRANDTOTALS ?RECORDSTOPROCESS=2 ?TAXABLEWAGESGT=30.00 ?TAXWITHHELDGT=3.00",
        })) << "detail flag " << int(flag);
    }
}

// The end call must also cope with no rows: it prints no grand totals, since that would produce a
// page.
TEST_F(StateQtrPrinterTest, AnEmptyQueuePrintsNoPage) {
    std::vector<TypeStateQTRQueue> rows;
    auto report = print(rows, 1);
    EXPECT_EQ(report->pageCount(), 0);
}

}  // namespace
}  // namespace kel::reports::filing
