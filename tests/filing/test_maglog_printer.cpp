// The e-file log report's body printed into its layout from a fixture read through the view:
// form, EIN and PCode breaks with their continuation lines, transmission-type texts, skipped
// form types, the three totals sets and the report totals.
#include <gtest/gtest.h>

#include "filing_fixture.h"
#include "platform/reportengine/layout.h"
#include "platform/ui/ui.h"
#include "reports/filing/maglog_report.h"

namespace kel::reports::filing {
namespace {

using dict::DataBuilder;
using dict::Fields;

// These tests feed e-file log rows through the printer and compare the bands it leaves in the
// finished report. The fixture writes form fields, filers and logs to the test database; the run
// helper opens a sorted view over logs and filers, hands each printable row to the printer, then
// asks for the closing bands. The printer step takes no arguments, so it works on the record the
// view has just read, and heading breaks depend on the view's sort order. Stored amounts mostly
// print divided by 100, so 990.00 appears as 9.90.
class MagLogPrinterTest : public test::FilingDb {
protected:
    void SetUp() override {
        FilingDb::SetUp();
        DataBuilder b;
        b.begin();
        auto field = [&](std::int64_t form, const std::string& shortDesc, const std::string& desc, const char* status = "A",
                         std::int64_t thru = 9999) {
            b.add("SysFormFields", {{"FormID", form}, {"FieldName", "F" + shortDesc}, {"ShortDesc", shortDesc}, {"Description", desc},
                                    {"YearFrom", std::int64_t{2010}}, {"YearThru", thru}, {"FieldStatus", std::string(status)},
                                    {"AmountStatus", std::string("A")}});
        };
        // B is added before A, yet the page header shows "Mortgage interest" first: boxes follow
        // the short description, not the order of insertion.
        field(1, "B", "Points paid");
        field(1, "A", "Mortgage interest");
        // The status "X" on C and the last year 2020 on D keep both out of the layout, so form 1
        // prints two boxes and its third box description stays empty.
        field(1, "C", "Inactive field", "X");
        field(1, "D", "Retired field", "A", 2020);
        // The zero padding keeps text order equal to box order; without it "M10" would sort ahead
        // of "M2" and the descriptions would move to other boxes.
        for (int i = 1; i <= 14; ++i) field(10, (i < 10 ? "M0" : "M") + std::to_string(i), "Misc box " + std::to_string(i));
        b.add("Filers", {{"FilerID", std::int64_t{1}}, {"TIN", std::string("111111111")}, {"TinType", std::int64_t{1}},
                         {"PCode", std::string("A1")}, {"Name", std::string("Alpha")}});
        // Name2 wins over Name in the PCode heading when it is filled: this filer prints as "B2 -
        // Beta Payroll", while filer 1, without one, prints as "A1 - Alpha".
        b.add("Filers", {{"FilerID", std::int64_t{2}}, {"TIN", std::string("222222222")}, {"TinType", std::int64_t{1}},
                         {"PCode", std::string("B2")}, {"Name", std::string("Beta")}, {"Name2", std::string("Beta Payroll")}});
        // Filer 3 shares PCode B2 with filer 2, which sorts just before it, so its filer heading
        // is expected without a new PCode heading below it.
        b.add("Filers", {{"FilerID", std::int64_t{3}}, {"TIN", std::string("333333333")}, {"TinType", std::int64_t{1}},
                         {"PCode", std::string("B2")}, {"Name", std::string("Gamma")}});
        auto log = [&](std::int64_t form, std::int64_t filer, const char* type, const char* code, std::int64_t count, Fields amounts) {
            Fields f = {{"FormType", form}, {"FilerID", filer}, {"TransType", std::string(type)}, {"CorrCode", std::string(code)},
                        {"FormCount", count}, {"Status", std::string("O")}, {"XmitFormID", std::int64_t{1}}};
            if (filer == 3) f.push_back({"MagLogID", std::int64_t{8995}});  // four digits: printed without grouping
            f.insert(f.end(), amounts.begin(), amounts.end());
            b.add("MagLog", f);
        };
        log(1, 1, "O", "", 3, {{"Amount1", std::string("990.00")}});                                     // MagLog 1
        // For form 1 the second box takes its value from Amount6, not Amount2: 50.00 is expected
        // as 0.50 in box 2. The type "Q" is unknown and must still print.
        log(1, 2, "Q", "", 2, {{"Amount1", std::string("10000.00")}, {"Amount6", std::string("50.00")}});  // 2
        // For form 10, Amount17 lands in box 14 and prints as 250.00, undivided, whereas Amount1
        // of the next log goes from 5000.00 to 50.00. Filer 2 also has a log on form 1, which
        // gives the "(cont)" headings.
        log(10, 2, "C", "G", 1, {{"Amount17", std::string("250.00")}});                                  // 3
        log(10, 3, "O", "", 4, {{"Amount1", std::string("5000.00")}});                                   // 8995
        // The two skipped logs carry a count of 9 each, so a leak would show at once: the report
        // total would be 28 instead of 3 + 2 + 1 + 4 = 10.
        log(20, 1, "O", "", 9, {{"Amount1", std::string("100.00")}});                                    // W-2, skipped
        log(22, 2, "O", "", 9, {{"Amount1", std::string("100.00")}});                                    // 1042-S, skipped
        b.commit();
    }

    // Reads the view in the report's order and prints every printable log, then the closing bands.
    std::unique_ptr<re::Report> run(BYTE subtotals, BYTE reportType = 1) {
        auto report = re::Report::open("KelRpt$KelRpt033", "P1$REPORT");
        MagLogPrinter printer({reportType, subtotals, 0, 81000, 81365, "", ""});
        printer.Attach(*report);
        dict::file("MagLog").open();
        dict::file("Filers").open();
        dict::View view("MagLog", "Filers", dict::View::Join::Lookup, "FilerID");
        // The printer detects a new form, EIN or PCode by change from row to row, so equal values
        // must arrive together. PCode joins the sort only when its subtotals are wanted.
        view.setOrder(subtotals ? "MagLog:FormType,FLR:TIN,FLR:PCode" : "MagLog:FormType,FLR:TIN");
        EXPECT_EQ(view.open(), 0);
        while (view.next() == 0) {
            // Skipped form types must not reach the printer at all, or they would open headings
            // and add to the totals.
            if (!MagLogPrinter::Printable(static_cast<BYTE>(dict::file("MagLog").record().getLong("FormType")))) continue;
            EXPECT_EQ(printer.ProcessLogRecord(), MagLogPrinter::Step::Printed);
        }
        // No later row follows the last form to trigger its totals, so this call prints them, then
        // the page break and the report totals. It must come before the report is ended.
        printer.PrintClosingBands();
        report->endReport();
        dict::file("MagLog").close();
        dict::file("Filers").close();
        return report;
    }
};

// With subtotals on, each log gets its own line, and each form closes with two totals bands and a
// page break. Box 25 of a line holds the form count, which leaves 24 boxes for amounts.
TEST_F(MagLogPrinterTest, PCodeGroupsAndOneLinePerLog) {
    auto report = run(1);
    // Form 1 totals 3 + 2 = 5 forms and 9.90 + 100.00 = 109.90 in box 1. Filer 2 has headings on
    // pages 1 and 2 but counts once, so the report shows 3 filers. The report totals stand alone
    // on page 3.
    EXPECT_EQ(bands(*report, true), (std::vector<std::string>{
        "1 ?FILERHEADING ?HEADER1STR=Filer: 11-1111111",
        "1 ?PCODEHEADING ?HEADER2STR=PCode: A1 - Alpha",
        "1 ?LOGLINE ?MAGLOGID=1 ?SESSIONSTATUS=Original ?BOXTOTAL4_25=3 ?BOXTOTAL4_1=9.90 ?BOXTOTAL4_2=0.00",
        "1 ?FILERHEADING ?HEADER1STR=Filer: 22-2222222",
        "1 ?PCODEHEADING ?HEADER2STR=PCode: B2 - Beta Payroll",
        "1 ?LOGLINE ?MAGLOGID=2 ?SESSIONSTATUS=*Unknown: Q ?BOXTOTAL4_25=2 ?BOXTOTAL4_1=100.00 ?BOXTOTAL4_2=0.50",
        "1 ?REPORTTOTALS:4 ?BOXTOTAL3_25=5 ?BOXTOTAL3_1=109.90 ?BOXTOTAL3_2=0.50",
        "1 ?REPORTTOTALS:3 ?BOXTOTAL2_25=5 ?BOXTOTAL2_1=109.90 ?BOXTOTAL2_2=0.50",
        "1 ?PAGEBREAKBAND",
        "2 ?FILERHEADING ?HEADER1STR=Filer: 22-2222222 (cont)",
        "2 ?PCODEHEADING ?HEADER2STR=PCode: B2 (cont)",
        "2 ?LOGLINE ?MAGLOGID=3 ?SESSIONSTATUS=G Corrections ?BOXTOTAL4_25=1 ?BOXTOTAL4_1=0.00 ?BOXTOTAL4_2=0.00 "
        "?BOXTOTAL4_3=0.00 ?BOXTOTAL4_4=0.00 ?BOXTOTAL4_5=0.00 ?BOXTOTAL4_6=0.00 ?BOXTOTAL4_7=0.00 ?BOXTOTAL4_8=0.00 "
        "?BOXTOTAL4_9=0.00 ?BOXTOTAL4_10=0.00 ?BOXTOTAL4_11=0.00 ?BOXTOTAL4_12=0.00 ?BOXTOTAL4_13=0.00 ?BOXTOTAL4_14=250.00",
        "2 ?FILERHEADING ?HEADER1STR=Filer: 33-3333333",
        "2 ?LOGLINE ?MAGLOGID=8995 ?SESSIONSTATUS=Original ?BOXTOTAL4_25=4 ?BOXTOTAL4_1=50.00 ?BOXTOTAL4_2=0.00 "
        "?BOXTOTAL4_3=0.00 ?BOXTOTAL4_4=0.00 ?BOXTOTAL4_5=0.00 ?BOXTOTAL4_6=0.00 ?BOXTOTAL4_7=0.00 ?BOXTOTAL4_8=0.00 "
        "?BOXTOTAL4_9=0.00 ?BOXTOTAL4_10=0.00 ?BOXTOTAL4_11=0.00 ?BOXTOTAL4_12=0.00 ?BOXTOTAL4_13=0.00 ?BOXTOTAL4_14=0.00",
        "2 ?REPORTTOTALS:4 ?BOXTOTAL3_25=5 ?BOXTOTAL3_1=50.00 ?BOXTOTAL3_2=0.00 ?BOXTOTAL3_3=0.00 ?BOXTOTAL3_4=0.00 "
        "?BOXTOTAL3_5=0.00 ?BOXTOTAL3_6=0.00 ?BOXTOTAL3_7=0.00 ?BOXTOTAL3_8=0.00 ?BOXTOTAL3_9=0.00 ?BOXTOTAL3_10=0.00 "
        "?BOXTOTAL3_11=0.00 ?BOXTOTAL3_12=0.00 ?BOXTOTAL3_13=0.00 ?BOXTOTAL3_14=250.00",
        "2 ?REPORTTOTALS:3 ?BOXTOTAL2_25=5 ?BOXTOTAL2_1=50.00 ?BOXTOTAL2_2=0.00 ?BOXTOTAL2_3=0.00 ?BOXTOTAL2_4=0.00 "
        "?BOXTOTAL2_5=0.00 ?BOXTOTAL2_6=0.00 ?BOXTOTAL2_7=0.00 ?BOXTOTAL2_8=0.00 ?BOXTOTAL2_9=0.00 ?BOXTOTAL2_10=0.00 "
        "?BOXTOTAL2_11=0.00 ?BOXTOTAL2_12=0.00 ?BOXTOTAL2_13=0.00 ?BOXTOTAL2_14=250.00",
        "2 ?PAGEBREAKBAND",
        "3 ?REPORTTOTALS:2 ?GTOTALFORMS=10 ?GTOTALFILERS=3",
    }));
    // One text is expected per page. The last page belongs to no form, so its form name and box
    // descriptions are blank, while the selection and grouping texts stay on all three pages.
    EXPECT_EQ(headerTexts(*report, "?CURRENTFORMNAME"), (std::vector<std::string>{"1098", "1099-MISC", ""}));
    EXPECT_EQ(headerTexts(*report, "?BOXDESC1"), (std::vector<std::string>{"Mortgage interest", "Misc box 1", ""}));
    EXPECT_EQ(headerTexts(*report, "?BOXDESC2"), (std::vector<std::string>{"Points paid", "Misc box 2", ""}));
    EXPECT_EQ(headerTexts(*report, "?BOXDESC3"), (std::vector<std::string>{"", "Misc box 3", ""}));
    EXPECT_EQ(headerTexts(*report, "?SELECTRECORDSTRING"), (std::vector<std::string>(3, "Selected filers by PCode")));
    EXPECT_EQ(headerTexts(*report, "?LOCGROUPBY"), (std::vector<std::string>(3, "Form,EIN,PCode")));
}

// With subtotals off, neither PCode headings nor log lines print, yet the form totals and the
// report totals still count every printed log.
TEST_F(MagLogPrinterTest, WithoutSubtotalsOnlyFilerHeadingsAndTotals) {
    auto report = run(0, 0);
    std::vector<std::string> seen;
    // Cuts each band down to its name. "?PAGEBREAKBAND" has no texts and so no blank, and is taken
    // whole.
    for (const std::string& b : bands(*report)) seen.push_back(b.substr(0, b.find(' ', 2) == std::string::npos ? b.size() : b.find(' ')));
    EXPECT_EQ(seen, (std::vector<std::string>{"?FILERHEADING", "?FILERHEADING", "?REPORTTOTALS:4", "?REPORTTOTALS:3", "?PAGEBREAKBAND",
                                              "?FILERHEADING", "?FILERHEADING", "?REPORTTOTALS:4", "?REPORTTOTALS:3",
                                              "?PAGEBREAKBAND", "?REPORTTOTALS:2"}));
    EXPECT_EQ(bands(*report).back(), "?REPORTTOTALS:2 ?GTOTALFORMS=10 ?GTOTALFILERS=3");
    EXPECT_EQ(headerTexts(*report, "?SELECTRECORDSTRING"), (std::vector<std::string>(3, "")));
    EXPECT_EQ(headerTexts(*report, "?LOCGROUPBY"), (std::vector<std::string>(3, "Form,EIN")));
}

// Form 6 gets 25 active fields, one more than the amount boxes of a line, and the printer must
// give up before it prints a band.
TEST_F(MagLogPrinterTest, AFormTypeWithMoreThan24FieldsStopsTheReport) {
    DataBuilder b;
    b.begin();
    for (int i = 1; i <= 25; ++i)
        b.add("SysFormFields", {{"FormID", std::int64_t{6}}, {"FieldName", "E" + std::to_string(i)}, {"ShortDesc", "E" + std::to_string(100 + i)},
                                {"Description", std::string("Interest")}, {"YearFrom", std::int64_t{2010}}, {"YearThru", std::int64_t{9999}},
                                {"FieldStatus", std::string("A")}, {"AmountStatus", std::string("A")}});
    b.add("MagLog", {{"FormType", std::int64_t{6}}, {"FilerID", std::int64_t{1}}, {"FormCount", std::int64_t{1}}});
    b.commit();
    // The scripted user interface answers the message with OK and records it. The one it replaces
    // is kept for putting back.
    auto transcript = ui::Transcript::inMemory();
    auto previous = ui::setCurrent(ui::Scripted::fromJson(R"({"answers":[{"id":"maglog.toomanyfields","button":"OK"}]})", "answers",
                                                          ui::Scripted::Mode::Strict, transcript));
    auto report = re::Report::open("KelRpt$KelRpt033", "P1$REPORT");
    MagLogPrinter printer({3, 0, 0, 0, 0, "", ""});
    printer.Attach(*report);
    dict::file("MagLog").open();
    dict::file("Filers").open();
    dict::View view("MagLog", "Filers", dict::View::Join::Lookup, "FilerID");
    // The logs from the set-up are still in the database, so the filter makes the form 6 log the
    // first row read.
    view.setFilter("MagLog:FormType = 6");
    ASSERT_EQ(view.open(), 0);
    ASSERT_EQ(view.next(), 0);
    EXPECT_EQ(printer.ProcessLogRecord(), MagLogPrinter::Step::TooManyFields);
    // Put back ahead of the transcript checks, because a failing ASSERT_EQ leaves the test at once
    // and would skip a later restore.
    ui::setCurrent(std::move(previous));
    ASSERT_EQ(transcript->lines().size(), 1u);
    EXPECT_NE(transcript->lines()[0].find("Unable to process 1098-E - too many fields.||Report cancelled, please contact:"), std::string::npos)
        << transcript->lines()[0];
    // The field count is checked before any heading is printed, so a cancelled report holds no
    // partial page.
    EXPECT_TRUE(bands(*report).empty());
    dict::file("MagLog").close();
    dict::file("Filers").close();
}

TEST(MagLogTexts, TransmissionTypes) {
    // Each case pairs the transmission type and correction code with the expected text. The
    // correction code goes in front, as in "G Corrections", and an unknown type is shown by its
    // letter instead of being dropped.
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"O", ""}, "Original"}, {{"C", "G"}, "G Corrections"}, {{"X", "C"}, "C Repl/Corr"},
        {{"R", ""}, "Repl/Orig"}, {{"T", ""}, "Test"},          {{"Q", ""}, "*Unknown: Q"},
    };
    for (const auto& [in, text] : cases) EXPECT_EQ(TransTypeText(in.first, in.second), text);
}

}  // namespace
}  // namespace kel::reports::filing
