// What single members and modes add: the W-2 Box 12 and region-code summaries and its state
// subset modes, the 1099-MISC extra column, the import and error modes, the print options'
// transaction and totals-only choices, bad modes and refused requests, and the PDF of the
// previewer's button.
#include <gtest/gtest.h>

#include <cstdlib>


#include "platform/runtime/outcome.h"
#include "reports/forms/form1099misc/form1099misc.h"
#include "tests/reports_transactions/transaction_fixture.h"

namespace {

using namespace kel::test::transactions;
using kel::rt::Decimal;
using kel::test::Band;
using kel::test::member_values::pic;

// Each pair is a total's position and the field that feeds it, so position 1 here shows up in the
// filer footer as ?TOTALFORBOX_1.
const std::vector<Column> kLtc = {{1, "Box1Amt"}, {2, "Box2Amt"}};

// The W-2 fixture's codes by form (a to d) and region codes by row; amounts by position.
const char* const kCodes[3][4] = {{"D", "", "DD", "D"}, {"E", "", " ", "C"}, {"AA", "", "", ""}};
// The lookup uses at(), so a form and sequence pair that is not listed throws instead of giving a
// blank region; a row added to the fixture needs an entry here. The two NORTHEAST values differ
// only after the eighth character, so both end up as NORTHEAS and must be booked as one region.
std::string regionOf(int form, int seq) {
    static const std::map<std::pair<int, int>, std::string> r = {{{0, 1}, "R1"}, {{0, 2}, "R1"}, {{0, 3}, ""},
                                                                {{1, 1}, "ignored"}, {{1, 2}, "NORTHEAST-9"},
                                                                {{2, 1}, "NORTHEAST-1"}, {{2, 2}, "R1"}};
    return r.at({form, seq});
}
// AuxAmt3 is the amount summed per region code, so it is the one regular column these tests need.
// The Box 12 amounts are added separately in SetUp.
const std::vector<Column> kW2Amounts = {{27, "AuxAmt3"}};
// The second filer's W-2 (code AA) has zero amounts: its total prints blank.
Decimal box12Amount(int position, int form, int seq) { return form == 2 ? Decimal(0) : Decimal(10 * (position + 1) + form) + Decimal(seq); }
// Gives 900 to 903, far from the row amounts, which stay below 50. A total that took the wrong
// source is therefore off by hundreds and easy to spot.
Decimal formBox12(int position) { return Decimal(900 + position); }

// Builds one W-2 data set for the tests that follow and keeps the fixture in fx, so that a test
// can compute its expected totals from the same rows the report reads.
class W2Report : public TransactionRunTest {
protected:
    Fixture fx;
    void SetUp() override {
        TransactionRunTest::SetUp();
        // The first callback adds fields to each form and the second to each transaction row. The
        // codes sit on the form while the amounts sit on the rows, so the report has to join the
        // two to total by code.
        fx = build("FormW2", "AgW2", kW2Amounts,
                   [](int f) {
                       // Only form 1 has a region, R2, that is expected in the output. RX on the
                       // other forms would appear as an extra region cell if the form's region
                       // were used where the row's belongs.
                       kel::dict::Fields fl = {{"Box12aStr", std::string(kCodes[f][0])}, {"Box12bStr", std::string(kCodes[f][1])},
                                               {"Box12cStr", std::string(kCodes[f][2])}, {"Box12dStr", std::string(kCodes[f][3])},
                                               {"AuxStr3", std::string(f == 1 ? "R2" : "RX")}};
                       // Only form 1 carries Box 12 amounts of its own. They replace the row's
                       // amounts for its first row, which is the case the expected totals below
                       // single out.
                       if (f == 1)
                           for (int p = 0; p < 4; ++p) fl.push_back({std::string("Box12") + "abcd"[p] + "Amt", formBox12(p).toString(2)});
                       return fl;
                   },
                   [](int f, int s) {
                       kel::dict::Fields fl = {{"AuxStr3", regionOf(f, s)}};
                       for (int p = 0; p < 4; ++p) fl.push_back({std::string("Box12") + "abcd"[p] + "Amt", box12Amount(p, f, s).toString(2)});
                       return fl;
                   });
    }
    // "text amount" of each cell of the code lines after the header with `title`.
    static std::vector<std::string> cells(const std::vector<Band>& all, const std::string& title) {
        std::vector<std::string> out;
        // Tracks whether the current code line belongs to the wanted summary. Every summary header
        // sets it again, so the header of the next summary ends the collection and the lines of
        // the two never mix.
        bool in = false;
        for (const Band& b : all) {
            if (b.band == "?CODETOTALSHDR") in = at(b, "?CODETOTALSHDRTEXT") == title;
            else if (in && b.band == "?CODETOTALSLINE") {
                std::string line;
                // Box 12 and region summaries share the same line band: the text of cell c is in
                // ?STRINGCODE1 to 4 and its amount in ?TOTALFORBOX_12 to 15. An unused cell yields
                // the single blank between two empty strings.
                for (int c = 1; c <= 4; ++c)
                    line += (c > 1 ? " | " : "") + at(b, "?STRINGCODE" + std::to_string(c)) + " " + at(b, "?TOTALFORBOX_" + std::to_string(11 + c));
                out.push_back(line);
            }
        }
        return out;
    }
};

TEST_F(W2Report, Box12CodesAndRegionCodesOverTheWholeRun) {
    answerPrintOptions();
    const std::vector<Band> all = dispatch("MAGQTRSES", "20," + std::to_string(kStateSession) + ",NY");
    // Expected from the fixture: each counted row books its four amounts under its W-2's codes
    // (the non-master W-2's first row with the W-2's own amounts) and its SU wages under its region.
    std::map<std::string, Decimal> box12;
    // Holds the row count and the wage total per region. Being a sorted map, it also gives the
    // expected print order, in which the asterisk of *BLANK!* comes before the letters.
    std::map<std::string, std::pair<int, Decimal>> region;
    for (const Row& r : fx.rows) {
        if (r.deleted) continue;
        // The first row of form 1 is the one row that takes both its Box 12 amounts and its region
        // from the form. That is why its own region entry, "ignored", must not appear.
        const bool own = r.form == 1 && r.seq == 1;
        for (int p = 0; p < 4; ++p) {
            const std::string code = kCodes[r.form][p];
            // Skips an empty code as well as one made only of blanks, such as form 1's third code;
            // their amounts belong to no total.
            if (code.find_first_not_of(' ') == std::string::npos) continue;
            // A code used in two boxes of one W-2 collects both. Row 1 of form 0 has D in boxes a
            // and d, so it adds 11 and 41, or 52 in all, to D.
            box12[code] += own ? formBox12(p) : box12Amount(p, r.form, r.seq);
        }
        std::string rc = own ? "R2" : regionOf(r.form, r.seq);
        // An empty region is booked under the marker *BLANK!*, and any other is cut to eight
        // characters before it becomes a key. Cutting after the grouping would leave NORTHEAST-9
        // and NORTHEAST-1 as two entries with the same text.
        rc = rc.empty() ? "*BLANK!*" : rc.substr(0, 8);
        region[rc].first += 1;
        region[rc].second += r.amounts.at("AuxAmt3");
    }
    std::vector<std::string> wantCodes, wantRegions;
    std::vector<std::string> c;
    // Turns the list of cells into lines of four, filling the last one with single blanks as
    // cells() reads unused cells. Five codes become eight cells and two lines. An empty list adds
    // no line, and the list is cleared so that it can be used again for the regions.
    auto flush = [](std::vector<std::string>& cellsOf, std::vector<std::string>& into) {
        while (cellsOf.size() % 4) cellsOf.push_back(" ");
        for (std::size_t i = 0; i < cellsOf.size(); i += 4)
            into.push_back(cellsOf[i] + " | " + cellsOf[i + 1] + " | " + cellsOf[i + 2] + " | " + cellsOf[i + 3]);
        cellsOf.clear();
    };
    for (const auto& [code, total] : box12) c.push_back("Code " + code + ": " + pic("@N18.2B", total));
    flush(c, wantCodes);
    // A region cell reads like "2 in R1: " and then the amount, but the *BLANK!* entry leaves out
    // the word "in". The test for the asterisk relies on no region in the fixture starting with
    // one.
    for (const auto& [code, e] : region)
        c.push_back(std::to_string(e.first) + (code[0] == '*' ? "" : " in") + " " + code + ": " + pic("@N18.2B", e.second));
    flush(c, wantRegions);
    EXPECT_EQ(box12.size(), 5u);  // AA, C, D, DD, E: four cells, then one
    // Stops the test here if the count is wrong, because the next check indexes the first line.
    ASSERT_EQ(wantCodes.size(), 2u);
    EXPECT_EQ(wantCodes[0].substr(0, 12), "Code AA:  | ");  // a zero total is blank
    EXPECT_EQ(cells(all, "Box 12 Totals by Code"), wantCodes);
    EXPECT_EQ(cells(all, "State Unemployment (SU) Wages - Transactions/Total Amounts per Region Code"), wantRegions);
    EXPECT_EQ(at(only(all, "?PAGEHEADER").at(0), "?REPORTMODEDESC"), "All Filers for Quarterly State Filing Session ID 50 (NY)");
}

TEST_F(W2Report, SubsetModesHideDatesAndQuartersAndPrintNoRegionCodes) {
    kel::dict::DataBuilder b;
    b.begin();
    // One log entry with sequence 0 stands for the whole W-2: the entry names no single row, yet
    // all three rows of the form are expected in the report.
    b.add("MagLogSt", {{"MagLogID", std::int64_t{6}}, {"SessionID", std::int64_t{60}}, {"TaxRecID", fx.forms[0]}, {"AgRecSeq", std::int64_t{0}},
                       {"FormType", std::int64_t{20}}});
    b.commit();
    answerPrintOptions();
    const std::vector<Band> all = dispatch("MAGSUBLOG", "20,6,NY");
    // The whole first W-2: its three rows.
    const std::vector<Band> details = only(all, "?DETAILBAND");
    ASSERT_EQ(details.size(), 3u);
    // Looks for the control's key instead of comparing its text, so a control that is printed but
    // blank still fails as not hidden.
    for (const Band& d : details)
        for (const char* hidden : {"?AGDETAILSTAT", "?PROMPTSEQID", "?AGW2:SEQID", "?PROMPTQTR", "?AGTRANSQTR"})
            EXPECT_EQ(d.text.count(hidden), 0u) << hidden;
    const Band g = only(all, "?GRANDTOTALS").at(0);
    for (const char* hidden : {"?PROMPTQTRCOUNTS", "?PROMPTQ1", "?GRANDTOTALS_21", "?GRANDTOTALS_24"}) EXPECT_EQ(g.text.count(hidden), 0u) << hidden;
    // Three detail lines print but this count is 2, so it is not simply the number of lines.
    EXPECT_EQ(at(g, "?GRANDTOTALS_29"), "2");
    // One header means that only one of the two summaries was printed; the next check shows that
    // it is the Box 12 one.
    EXPECT_EQ(only(all, "?CODETOTALSHDR").size(), 1u);
    // The first W-2 has the codes D, twice, and DD. That makes two cells, which fit on one line.
    EXPECT_EQ(cells(all, "Box 12 Totals by Code").size(), 1u);
    EXPECT_EQ(at(only(all, "?PAGEHEADER").at(0), "?REPORTMODEDESC"), "for Single State Subset Log ID 6 (NY)");
}

// Starts without report data of its own: each test builds the form and the rows its mode needs.
class MemberModes : public TransactionRunTest {};

TEST_F(MemberModes, MiscExtraColumnHiddenOrTitled) {
    const std::vector<Column> misc = {{1, "Box1Amt"}, {16, "XtraAmt1"}};
    build("Form1099Misc", "Ag1099Misc", misc);
    // The setting is global to the process, so the test sets it itself and does not rely on what
    // an earlier test left.
    kel::reports::Form1099MiscSettings::ShowXtraAmt1 = 0;
    answerPrintOptions();
    std::vector<Band> all = dispatch("MAGQTRLOG", "10,5");
    for (const char* hidden : {"?PROMPTXTRAAMT1", "?AG1099MISC:XTRAAMT1"}) EXPECT_EQ(only(all, "?DETAILBAND").at(0).text.count(hidden), 0u);
    for (const char* hidden : {"?SUBTOTALXTRAAMT1", "?TOTALFORBOX_16"}) EXPECT_EQ(only(all, "?FILERFTR").at(0).text.count(hidden), 0u);
    EXPECT_EQ(only(all, "?GRANDTOTALS").at(0).text.count("?GRANDTOTALXTRAAMT1"), 0u);
    EXPECT_NE(at(only(all, "?FILERFTR").at(0), "?TOTALFORBOX_15"), "<none>");  // the other columns stay

    kel::reports::Form1099MiscSettings::ShowXtraAmt1 = 1;
    kel::reports::Form1099MiscSettings::TitleXtraAmt1 = "";
    // Each run gets its own scripted answers, so they are supplied again before the second
    // dispatch.
    answerPrintOptions();
    all = dispatch("MAGQTRLOG", "10,5");
    // Switched off before the checks, because only(...).at(0) throws when a band is missing and
    // the setting would then stay on for later tests.
    kel::reports::Form1099MiscSettings::ShowXtraAmt1 = 0;
    EXPECT_EQ(at(only(all, "?GRANDTOTALS").at(0), "?GRANDTOTALXTRAAMT1"), "Aux 1 Box: ");  // the caption, one blank, the empty title
    EXPECT_EQ(at(only(all, "?DETAILBAND").at(0), "?PROMPTXTRAAMT1"), "A1:");
}

TEST_F(MemberModes, ImportLogSessionAndErrorModes) {
    const Fixture fx = build("Form1099Ltc", "Ag1099Ltc", kLtc, {}, [](int f, int s) {
        // Rows of form A come from import log 71, the others from log 72; log 73 holds none.
        return kel::dict::Fields{{"ImpSessionID", std::int64_t{f == 0 ? 71 : 72}}, {"AuxStr3", std::to_string(s)}};
    });
    kel::dict::DataBuilder b;
    b.begin();
    // The value add() returns is used as the session number, first in the log records and then in
    // the request. The second session gets no logs, which makes it the case with nothing to print.
    const auto withLogs = b.add("ImpMast", {{"FileName", std::string("a.csv")}});
    const auto withoutLogs = b.add("ImpMast", {{"FileName", std::string("b.csv")}});
    // Log 73 belongs to the session but has no rows. The session run must pass over it and still
    // print the rows of logs 71 and 72, which together are every row of the fixture.
    for (std::int64_t log : {71, 72, 73}) b.add("ImpLog", {{"ImpLogID", log}, {"SessionID", withLogs}});
    b.commit();
    answerPrintOptions();
    std::vector<Band> all = dispatch("TRANSIMPLOG", "9,71");
    EXPECT_EQ(only(all, "?DETAILBAND").size(), 3u);
    EXPECT_EQ(at(only(all, "?PAGEHEADER").at(0), "?REPORTMODEDESC"), "for Single Transactional Import Log 71 ()");
    answerPrintOptions();
    all = dispatch("TRANSIMPSES", "9," + std::to_string(withLogs));
    EXPECT_EQ(only(all, "?DETAILBAND").size(), fx.rows.size());
    // The third argument is appended to the scripted answers and so begins with a comma. It
    // answers the message that follows the print options when no row is found.
    answerPrintOptions(true, false, R"(,{"id":"report.nothing.print","button":"OK"})");
    all = dispatch("TRANSIMPSES", "9," + std::to_string(withoutLogs));
    EXPECT_TRUE(all.empty());
    // Checks the order too: the options are asked for before the report finds out that it has
    // nothing to print.
    EXPECT_EQ(prompts(), (std::vector<std::string>{"glo.printoptions", "report.nothing.print"}));
    EXPECT_EQ(kel::dict::GlobalResponse, kel::dict::RequestCancelled);
    // Mode 38: the rows without an accounting date, of every filer.
    answerPrintOptions();
    all = dispatch("TRANSERRORS", "9");
    const std::vector<Band> details = only(all, "?DETAILBAND");
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(at(details[0], "?AG1099LTC:SEQID"), "3");
    EXPECT_EQ(at(details[0], "?AGDETAILSTAT"), "");
    EXPECT_EQ(at(only(all, "?GRANDTOTALS").at(0), "?GRANDTOTALS_29"), "1");
}

TEST_F(MemberModes, PrintOptionsTransactionsAndTotalsOnly) {
    const Fixture fx = build("FormW2G", "AgW2G", {{1, "Box1Amt"}});
    // The first flag asks for the transaction lines and the second for totals only. Here both are
    // off, so the recipient headings still print but without detail lines beneath them.
    answerPrintOptions(false, false);
    std::vector<Band> all = dispatch("MAGQTRLOG", "19,5");
    EXPECT_TRUE(only(all, "?DETAILBAND").empty());
    Decimal first;
    for (const Row& r : fx.rows)
        if (!r.deleted && r.form != 2) first += r.amounts.at("Box1Amt");
    EXPECT_EQ(at(only(all, "?FILERFTR").at(0), "?TOTALFORBOX_1"), pic("@n(16.2)", first));
    EXPECT_EQ(only(all, "?TAXRECID:HDR").size(), 3u);

    answerPrintOptions(false, true);
    all = dispatch("MAGQTRLOG", "19,5");
    // With totals only, the recipient headings and the page break between filers disappear along
    // with the detail lines.
    EXPECT_EQ(labels(all), (std::vector<std::string>{"?FILERHDR", "?FILERFTR", "?FILERHDR", "?FILERFTR", "?GRANDTOTALS"}));
    EXPECT_EQ(at(only(all, "?GRANDTOTALS").at(0), "?GRANDTOTALS_31"), "3");  // recipients still counted
    EXPECT_EQ(at(only(all, "?PAGEHEADER").at(0), "?FLRPCODEHDR"), "");
}

TEST_F(MemberModes, BadModesAndRefusedRequestsPrintNothing) {
    build("Form1099R", "Ag1099R", {{1, "Box1Amt"}});
    // This request is well formed and gets past the print options, so the script needs two
    // answers: the options, then the message about the mode.
    answerPrintOptions(true, false, R"(,{"id":"report.badmode","button":"OK"})");
    std::vector<Band> all = dispatch("MAGSUBLOG", "14,5");
    EXPECT_TRUE(all.empty());
    // Must hold before the second transcript line is read below.
    ASSERT_EQ(transcript_->lines().size(), 2u);
    EXPECT_NE(transcript_->lines()[1].find("Ag1099R_Rpt: Bad mode = 34"), std::string::npos) << transcript_->lines()[1];
    EXPECT_EQ(kel::dict::GlobalResponse, kel::dict::RequestCancelled);

    // Covers a trailing letter, a missing, negative or ten-digit number, and a state that is not
    // exactly two letters, including one with a leading blank. Each is refused before the print
    // options are asked for, so the prompt about the session is the only one.
    for (const char* parms : {"14,5x", "14,", "14,-5", "14,1234567890", "14,5,N1", "14,5,NYC", "14,5, NY"}) {
        answer(R"([{"id":"session.invalid","button":"OK"}])");
        all = dispatch("MAGQTRLOG", parms);
        EXPECT_TRUE(all.empty()) << parms;
        EXPECT_EQ(prompts(), (std::vector<std::string>{"session.invalid"})) << parms;
    }
    // The parameters are valid in form here. The refusal comes from the form type, 6, for which
    // there is no transaction report.
    answer(R"([{"id":"router.notransaction","button":"OK"}])");
    dispatch("MAGQTRLOG", "6,5");
    ASSERT_EQ(transcript_->lines().size(), 1u);
    EXPECT_NE(transcript_->lines()[0].find("1098-E transaction report not available yet."), std::string::npos);
}

TEST_F(MemberModes, TotalsBeyondTheirSlotEndTheRunWithoutOutput) {
    // Two rows of 99,999,999,999.99 under one filer: more than the filer's DECIMAL(13,2) holds.
    build("Form1099Ltc", "Ag1099Ltc", kLtc, {}, [](int f, int) {
        // 99,999,999,999.99 is the largest value a DECIMAL(13,2) can hold, so one row fits and the
        // second brings the overflow. Form 2 stays small, which leaves the first filer as the
        // cause.
        return kel::dict::Fields{{"Box1Amt", std::string(f == 2 ? "1.00" : "99999999999.99")}};
    });
    answer(R"([{"id":"glo.printoptions","fields":{"Output":"Preview"}},{"id":"report.totals.overflow","button":"OK"}])");
    // Clears a failure noted earlier in the same process, which could otherwise satisfy the check
    // on the message below.
    kel::rt::clearNotedFailure();
    dispatch("MAGQTRLOG", "9,5");
    EXPECT_EQ(prompts(), (std::vector<std::string>{"glo.printoptions", "report.totals.overflow"}));
    EXPECT_EQ(kel::dict::GlobalResponse, kel::dict::RequestCancelled);
    // The request failed (its host exits 1), it did not merely find nothing.
    EXPECT_EQ(kel::rt::notedFailure().value_or("").rfind("The report's totals are too large to be printed.", 0), 0u);
    // Even though a preview was asked for, a run that ends on an overflow must not count as having
    // produced output.
    EXPECT_FALSE(kel::rt::producedOutput());
}

TEST_F(MemberModes, PreviewerButtonWritesThePdf) {
    build("Form5498", "Ag5498", {{1, "Box1Amt"}});
    const std::string pdf = (dir_ / "5498 log.pdf").string();
    // The answers follow the order of the dialogs: print options, the previewer's button, the file
    // name, then the PDF options.
    answer(R"([{"id":"glo.printoptions","fields":{"Output":"Preview"}},
               {"id":"preview.action","button":"Print to PDF now"},
               {"id":"report.pdfname","path":")" + pdf + R"("},
               {"id":"glo.pdfoptions","fields":{"Encryption":"None","OpenAfter":"0","HardCopy":"0"}}])");
    dispatch("MAGQTRLOG", "17,5");
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(kel::dict::GlobalResponse, kel::dict::RequestCompleted);
    // Needs qpdf and, further down, pdftotext on the machine. The file name contains a blank, so
    // the path is quoted for the shell.
    EXPECT_EQ(std::system(("qpdf --check '" + pdf + "' >/dev/null 2>&1").c_str()), 0);
    const std::string text = (dir_ / "p.txt").string();
    ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + text + "'").c_str()), 0);
    std::ifstream in(text);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("Form 5498 Transaction Summary"), std::string::npos);
    EXPECT_NE(all.find("for Single Quarterly State Filing Log ID 5 ()"), std::string::npos);
}

}  // namespace

namespace {

// A filer whose rows run over several pages: every page that continues them begins with the
// filer's heading and the recipient's, as they printed, before the next row.
TEST_F(MemberModes, ContinuationPagesBeginWithTheFilerAndRecipientHeadings) {
    struct Member {
        const char* formTable;
        const char* agTable;
        int formType;
    };
    const Member members[] = {{"Form5498", "Ag5498", 17},  {"Form1099R", "Ag1099R", 14}, {"Form1099Misc", "Ag1099Misc", 10},
                              {"Form1099Int", "Ag1099Int", 8}, {"FormW2G", "AgW2G", 19},   {"Form1099Ltc", "Ag1099Ltc", 9},
                              {"FormW2", "AgW2", 20}};
    // All members share one database within this test. Their log entries have the same log number,
    // so the form type in the request is what keeps one member's rows apart from another's.
    for (const Member& m : members) {
        kel::dict::DataBuilder b;
        b.begin();
        const std::int64_t filer = b.addFiler(std::string("Continental Holdings ") + m.agTable, "123456789", {{"TinType", std::int64_t{1}}});
        const std::int64_t form = b.addForm(m.formTable, filer,
                                            {{"RcpTIN", std::string("111223333")}, {"RcpTinType", std::int64_t{2}}, {"RcpLName", std::string("Baker")},
                                             {"RcpFName", std::string("Pat")}, {"TaxState", std::string("NY")}, {"AgMaster", std::int64_t{1}}});
        // Enough rows to run past one page for every member; the check on the page count fails if
        // a layout ever fits them all.
        constexpr int kRows = 60;
        for (int s = 1; s <= kRows; ++s) {
            b.addTransaction(m.agTable, form, s, {{"AcctgDate", std::int64_t{kel::rt::dayNumber(2024, 2, 10)}}, {"Status", std::int64_t{0}}});
            b.add("MagLogSt", {{"MagLogID", std::int64_t{kStateLog}}, {"SessionID", std::int64_t{kStateSession}}, {"TaxRecID", form},
                               {"AgRecSeq", std::int64_t{s}}, {"FormType", std::int64_t{m.formType}}});
        }
        b.commit();
        answerPrintOptions();
        const std::vector<Band> all = dispatch("MAGQTRLOG", std::to_string(m.formType) + "," + std::to_string(kStateLog));
        ASSERT_EQ(only(all, "?DETAILBAND").size(), static_cast<std::size_t>(kRows)) << m.agTable;
        // The body's bands of each page, in order.
        std::map<int, std::vector<const Band*>> pages;
        // Page headers and footers are left out so that index 0 is the first band of the body. The
        // map holds pointers into all, which must stay unchanged while they are used.
        for (const Band& band : all)
            if (band.band != "?PAGEHEADER" && band.band != "?PAGEFOOTER") pages[band.page].push_back(&band);
        ASSERT_GE(pages.size(), 2u) << m.agTable << ": the rows fit one page";
        int continued = 0;
        for (const auto& [page, bands] : pages) {
            if (page == pages.begin()->first) continue;
            auto holds = [&bands](const char* label) {
                return std::any_of(bands.begin(), bands.end(), [label](const Band* x) { return x->band == label; });
            };
            // Pages are visited in ascending order and the grand totals come last, so the loop can
            // stop at the first page with neither rows nor a filer footer.
            if (!holds("?DETAILBAND") && !holds("?FILERFTR")) break;  // the grand totals' pages
            // A page of the filer's rows, or of its totals alone, says whose they are.
            ASSERT_GE(bands.size(), 2u) << m.agTable << " page " << page;
            EXPECT_EQ(bands[0]->band, "?FILERHDR") << m.agTable << " page " << page;
            EXPECT_TRUE(bands[0]->repeated) << m.agTable << " page " << page;
            EXPECT_EQ(at(*bands[0], "?FLR:NAME"), std::string("Continental Holdings ") + m.agTable) << "page " << page;
            EXPECT_EQ(at(*bands[0], "?FLR:TIN"), "12-3456789") << m.agTable << " page " << page;
            // A page that holds only the filer's totals needs the filer's heading but no recipient
            // heading, so the remaining checks do not apply to it.
            if (!holds("?DETAILBAND")) continue;
            ++continued;
            ASSERT_GE(bands.size(), 3u) << m.agTable << " page " << page;
            EXPECT_EQ(bands[1]->band, "?TAXRECID:HDR") << m.agTable << " page " << page;
            EXPECT_TRUE(bands[1]->repeated) << m.agTable << " page " << page;
            EXPECT_EQ(at(*bands[1], "?RCPFULLNAME"), "Baker, Pat") << m.agTable << " page " << page;
            EXPECT_EQ(bands[2]->band, "?DETAILBAND") << m.agTable << " page " << page;
        }
        // Without this the loop could pass without having checked a single continued page of rows.
        EXPECT_GE(continued, 1) << m.agTable;
    }
}

}  // namespace
