// Form 1098-E through the router: band logs against the fixture, the selection of the report
// modes, the ticks of the timer loop, cancel, the no-records notes and the PDF paths.
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>

#include "entry/outcome.h"
#include "kelrpt.h"
#include "platform/os/os.h"
#include "platform/querywizard/querywizard.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/picture.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/form1098e/form1098e.h"
#include "reports/forms/selection.h"
#include "reports/run/report_run.h"
#include "tests/reports/report_fixture.h"

namespace kel::test {
namespace {

using dict::DataBuilder;
using dict::Fields;

// One form of the fixture, as the test expects to see it.
struct Form {
    std::int64_t filer;
    std::string tin;        // as stored
    std::string expectTin;  // as printed
    std::string last, first;
    // Kept as text so that the stored value and the expected sums both come from the same exact
    // decimal, without a detour through floating point.
    std::string box1;       // amount text
    // 0 prints an empty box. 1 and 2 both print a ticked one, but only 1 is counted in the totals.
    std::int64_t box2;
    // Filled in by buildTwoFilers with the key addForm returns; the record-id and state tests pick
    // forms by it.
    std::int64_t id = 0;
};

// Formats an amount with a picture and drops the leading blanks, as the band log's texts are
// compared unpadded. The picture must yield at least one non-blank character, since substr throws
// when the search finds none.
std::string money(const rt::Decimal& d, const char* pic) {
    std::string s = rt::Picture::parse(pic).format(d);
    return s.substr(s.find_first_not_of(' '));
}

// Tests call buildTwoFilers themselves, because several need other data. In those tests acme_ and
// birch_ stay 0 and forms_ stays empty.
class Form1098E : public ReportTest {
protected:
    // Two filers in e-file session 77: Acme with three forms, Birchwood with two. Beside them a
    // voided form of the session and a form of another session, which no session-77 run shows.
    void buildTwoFilers() {
        DataBuilder b;
        acme_ = b.addFiler("Acme Lending", "123456789");
        birch_ = b.addFiler("Birchwood Credit Union", "987654321");
        // Each row carries an edge case: an apostrophe in a name, a blank TIN with a negative
        // amount, quotes, a percent sign and a non-ASCII letter, a very large amount, and the
        // three box 2 values. Several tests use rows by index and have the sums written out, so a
        // changed or moved row changes their expectations too.
        forms_ = {
            {acme_, "111223333", "111-22-3333", "O'Brien", "Pat", "1234.56", 1},
            {acme_, "", "", "M\xC3\xBCller 100% \"Q\"", "Ann", "-20.00", 2},
            {acme_, "222334444", "222-33-4444", "Chen", "Li", "99999999.99", 1},
            {birch_, "333445555", "333-44-5555", "Evans", "Jo", "10.01", 0},
            {birch_, "444556666", "444-55-6666", "Dunn", "Al", "0.99", 1},
        };
        // Iterates by reference so that the new id stays in forms_. Acme's forms go to upload log
        // 31 and Birchwood's to 32, which lets job(15, 31) select Acme's three alone.
        for (Form& f : forms_)
            f.id = b.addForm("Form1098E", f.filer,
                             {{"RcpTIN", f.tin}, {"RcpTinType", std::int64_t{2}}, {"RcpLName", f.last},
                              {"RcpFName", f.first}, {"RcpAdd1", std::string("1 Main St")},
                              {"RcpCity", std::string("Austin")}, {"RcpState", std::string("TX")},
                              {"RcpZip", std::string("73301")}, {"Box1Amt", f.box1}, {"Box2Chk", f.box2},
                              {"XmitFormID", std::int64_t{77}}, {"UpLogID", std::int64_t{f.filer == acme_ ? 31 : 32}}});
        b.addForm("Form1098E", acme_, {{"RcpTIN", std::string("555667777")}, {"Box1Amt", std::string("5.00")},
                                       {"Void", std::int64_t{1}}, {"XmitFormID", std::int64_t{77}}});
        b.addForm("Form1098E", birch_, {{"RcpTIN", std::string("666778888")}, {"Box1Amt", std::string("7.00")},
                                        {"XmitFormID", std::int64_t{78}}});
    }
    std::int64_t acme_ = 0, birch_ = 0;
    std::vector<Form> forms_;
};

TEST_F(Form1098E, TwoFilersPrintEachFormTheirTotalsAndTheGrandTotals) {
    buildTwoFilers();
    // Mode 46 takes the e-file session number as its second argument; 77 covers both filers.
    auto all = run(job(46, 77));
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);

    // Expected order: by filer, then TIN (the blank TIN first).
    std::vector<Form> expect = forms_;
    // An empty string sorts before any other, so Acme's blank TIN moves from second to first:
    // blank, 111223333, 222334444, then Birchwood's 333445555 and 444556666. Comparing filers by
    // id puts Acme first because it was added first.
    std::stable_sort(expect.begin(), expect.end(),
                     [](const Form& a, const Form& b) { return a.filer != b.filer ? a.filer < b.filer : a.tin < b.tin; });
    auto details = only(all, "?DETAILBAND");
    // Five bands and no more also shows that the voided form and the session 78 form were left
    // out. It has to be an ASSERT, as the loop indexes details by the expected count.
    ASSERT_EQ(details.size(), expect.size());
    for (std::size_t i = 0; i < expect.size(); ++i) {
        SCOPED_TRACE(expect[i].last);
        EXPECT_EQ(details[i].text["?FORM1098E:RCPTIN"], expect[i].expectTin);
        EXPECT_EQ(details[i].text["?FORM1098E:BOX1AMT"], money(rt::Decimal::parse(expect[i].box1), "@N16.2"));
        // The second Acme form has 2 here and is still expected as ticked.
        EXPECT_EQ(details[i].text["?FORM1098E:BOX2CHK"], expect[i].box2 != 0 ? "[X]" : "[ ]");
        EXPECT_EQ(details[i].text["?CURRENTRCP:PRINTLINE1"], expect[i].first + " " + expect[i].last);
    }

    // Filer totals and grand totals, summed here from the fixture.
    struct Sums {
        rt::Decimal box1;
        int count = 0, box2 = 0, missing = 0;
    };
    std::map<std::int64_t, Sums> byFiler;
    Sums all5;
    for (const Form& f : forms_) {
        // Every form is added twice, to its filer's sums and to the grand sums. The map entry is
        // created with zero counts the first time a filer turns up.
        for (Sums* s : {&byFiler[f.filer], &all5}) {
            s->box1 += rt::Decimal::parse(f.box1);
            s->count += 1;
            // Counts the value 1 only: Acme's 1, 2, 1 give 2, Birchwood's 0, 1 give 1, and the
            // grand total is 3.
            s->box2 += f.box2 == 1 ? 1 : 0;
            s->missing += f.tin.empty() ? 1 : 0;
        }
    }
    auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 3u);
    const Sums* expected[3] = {&byFiler[acme_], &byFiler[birch_], &all5};
    // The form count runs on from filer to filer while the amounts and the other counts start
    // again. The three bands therefore show 3, 5 and 5 forms, but Birchwood's amount is only its
    // own 10.01 + 0.99 = 11.00.
    const int runningCount[3] = {byFiler[acme_].count, byFiler[acme_].count + byFiler[birch_].count, all5.count};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(totals[i].text["?TOTALFORMCOUNT"], std::to_string(runningCount[i]));
        EXPECT_EQ(totals[i].text["?TOTALFORBOX_1"], money(expected[i]->box1, "@N18.2"));
        EXPECT_EQ(totals[i].text["?TOTALFORBOX_16"], std::to_string(expected[i]->box2));
        EXPECT_EQ(totals[i].text["?TOTALFORBOX_20"], std::to_string(expected[i]->missing));
    }
    // Each filer and the grand totals start a page whose header names them.
    auto headers = only(all, "?PAGEHEADER");
    ASSERT_EQ(headers.size(), 3u);
    EXPECT_EQ(headers[0].text["?FLRLINE1"], "Acme Lending");
    EXPECT_EQ(headers[1].text["?FLRLINE1"], "Birchwood Credit Union");
    EXPECT_EQ(headers[2].text["?FLRLINE1"], "Grand Totals for Session");
    EXPECT_EQ(headers[2].text["?FLRLINE2"], "2 Total Logs/Filers");
    EXPECT_EQ(headers[0].text["?REPORTQUERY"], "All 1098-E forms in eFile Session 77");
    EXPECT_EQ(headers[0].text["?STRINGTITLE"], "eFile Session Summary");
    // The first page already shows the final page count, although the later pages are laid out
    // after it.
    EXPECT_EQ(headers[0].text["?PRVWPGOFPGSTR"], "3");
    // The e-file note of the router, in the notes band after the grand totals.
    EXPECT_EQ(all[all.size() - 2].band, "?CUSTOMNOTESBAND");
}

TEST_F(Form1098E, OneFilerPrintsNoGrandTotalsAndTotalsOnlyStillCounts) {
    buildTwoFilers();
    auto j = job(15, 31);
    // Leaves out the detail bands, yet the forms must still be read and added up, as the totals
    // below show.
    j.PrintTotalsOnly = 1;
    auto all = run(j);
    EXPECT_TRUE(only(all, "?DETAILBAND").empty());
    auto totals = only(all, "?REPORTTOTALS");
    // With a single filer the grand totals would repeat that filer's, so just one totals band is
    // expected.
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(totals[0].text["?TOTALFORMCOUNT"], "3");
    EXPECT_EQ(totals[0].text["?TOTALFORBOX_1"], "100,001,214.55");  // 1234.56 - 20.00 + 99999999.99
    EXPECT_EQ(totals[0].text["?TOTALFORBOX_16"], "2");               // Box2Chk 2 is shown, not counted
    EXPECT_EQ(totals[0].text["?TOTALFORBOX_20"], "1");
}

TEST_F(Form1098E, FindingsFollowTheirFormWithACapitalAndAClosingRule) {
    buildTwoFilers();
    auto j = job(15, 31);
    j.ValidationMode = 1;
    auto all = run(j);
    // The blank-TIN form (first by TIN) and the negative amount: one form, its findings, the rule.
    ASSERT_GE(all.size(), 4u);
    // Page header bands come before the first form, so the search skips to the first detail band
    // instead of assuming a position.
    std::size_t at = 0;
    while (at < all.size() && all[at].band != "?DETAILBAND") ++at;
    // Covers both a run without any form and a form that is the log's last band; the lines below
    // read at and at + 1.
    ASSERT_LT(at + 1, all.size());
    EXPECT_EQ(all[at].text["?FORM1098E:RCPTIN"], "");
    std::vector<std::string> messages;
    std::size_t k = at + 1;
    for (; k < all.size() && all[k].band == "?ERRORINFO"; ++k) {
        EXPECT_EQ(all[k].text["?SEVERITY"], "Error:");
        messages.push_back(all[k].text["?MESSAGE"]);
    }
    ASSERT_LT(k, all.size());
    // The loop stops at the first band that is not a finding, and that band has to be the closing
    // rule, with nothing in between.
    EXPECT_EQ(all[k].band, "?ERRORLINE");
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Recipient TIN is blank"), messages.end());
    // Only the start of the message is compared; whatever follows the prefix is left open.
    EXPECT_NE(std::find_if(messages.begin(), messages.end(),
                           [](const std::string& m) { return m.rfind("Amount is negative", 0) == 0; }),
              messages.end());
    // ValidationMode 3 keeps only forms with errors: the clean ones are gone.
    j.ValidationMode = 3;
    // run takes the job by value, so j can be reused with one field changed. Of Acme's three forms
    // only the blank-TIN one has errors.
    EXPECT_EQ(only(run(j), "?DETAILBAND").size(), 1u);
}

TEST_F(Form1098E, SixtyFormsRunInTicksOf25And25And10) {
    DataBuilder b;
    auto filer = b.addFiler("Acme Lending", "123456789");
    // One transaction around the sixty inserts, which must be committed before the report runs.
    b.begin();
    for (int i = 0; i < 60; ++i)
        b.addForm("Form1098E", filer, {{"RcpTIN", std::to_string(100000000 + i)}, {"Box1Amt", std::string("1.00")}});
    b.commit();
    // Mode 3 has no session or log number here; the filer to report on is handed over through this
    // global, which SetUp resets to 0 before each test.
    dict::GLO::FilterFilerID = static_cast<rt::LONG>(filer);
    std::vector<int> ticks;
    // The observer writes to the local vector through a reference, so it has to be removed again
    // before the test returns. Otherwise a later report would call into a vector that no longer
    // exists.
    reports::setTickObserver([&](const reports::RunTick& t) { ticks.push_back(t.processed); });
    auto all = run(job(3));
    reports::setTickObserver(nullptr);
    // 60 forms make two full ticks of 25 and a last one of 10; the observer must not see an extra
    // empty tick.
    EXPECT_EQ(ticks, (std::vector<int>{25, 25, 10}));
    EXPECT_EQ(only(all, "?DETAILBAND").size(), 60u);
    EXPECT_EQ(only(all, "?REPORTTOTALS").back().text["?TOTALFORBOX_1"], "60.00");
}

TEST_F(Form1098E, EachRunChecksStateCodesAgainstTheStatesTableAsItIsWhenItStarts) {
    DataBuilder b;
    auto filer = b.addFiler("Acme Lending", "123456789");
    b.begin();
    // TX is in the standard states. "QQ" and "qq " are the same unknown code once case and the
    // trailing blank are set aside, so both are reported as (QQ) and the expected count is 2.
    for (const char* state : {"TX", "QQ", "qq "})
        b.addForm("Form1098E", filer,
                  {{"RcpTIN", std::string("123456789")}, {"RcpLName", std::string("Chen")}, {"RcpAdd1", std::string("1 Main St")},
                   {"RcpCity", std::string("Austin")}, {"RcpState", std::string(state)}, {"Box1Amt", std::string("1.00")}});
    b.commit();
    dict::GLO::FilterFilerID = static_cast<rt::LONG>(filer);
    auto j = job(3);
    j.ValidationMode = 1;
    // Each call runs the whole report again with the same job, then counts the findings whose text
    // matches exactly; the comparison adds 1 or 0.
    const auto unknownStates = [&] {
        int n = 0;
        for (auto& band : only(run(j), "?ERRORINFO")) n += band.text["?MESSAGE"] == "Unknown state code  (QQ)";
        return n;
    };
    EXPECT_EQ(unknownStates(), 2);
    // Changes the table directly between two runs. A list of states kept from the first run would
    // still give 2 here instead of 0.
    dict::Database::current().exec("INSERT INTO Quorvel.States (StateAbbr, StateName) VALUES ('QQ', 'Quq')");
    EXPECT_EQ(unknownStates(), 0) << "a state added between two runs is known to the second";
    dict::Database::current().exec("DELETE FROM Quorvel.States WHERE StateAbbr = 'QQ'");
    EXPECT_EQ(unknownStates(), 2) << "and one taken away is unknown again";
}

TEST_F(Form1098E, CancelConfirmedWithPartialPreviewPrintsTheCancelledBandBeforeTheTotals) {
    DataBuilder b;
    auto filer = b.addFiler("Acme Lending", "123456789");
    b.begin();
    for (int i = 0; i < 60; ++i)
        b.addForm("Form1098E", filer, {{"RcpTIN", std::to_string(100000000 + i)}, {"Box1Amt", std::string("1.00")}});
    b.commit();
    dict::GLO::FilterFilerID = static_cast<rt::LONG>(filer);
    // The answers follow the course of the dialog: cancel from the progress window, confirm it,
    // ask for the partial preview, close the previewer. The script is strict, so a prompt without
    // an answer fails the test.
    answer(R"([{"id":"report.progress","cancelAt":40},
               {"id":"report.cancel","button":"&Yes"},
               {"id":"report.cancel.partial","button":"&Yes"},
               {"id":"preview.action","button":"&Close"}])");
    auto j = job(3);
    j.PreviewMode = 1;
    auto all = run(j);
    // The test requires some forms but not all sixty, and leaves open at which exact form the
    // cancel takes effect.
    const auto details = only(all, "?DETAILBAND").size();
    EXPECT_GT(details, 0u);
    EXPECT_LT(details, 60u);
    // Keeps just the two labels of interest, so the comparison checks their order and also that
    // each was printed exactly once.
    std::vector<std::string> order;
    for (const Band& band : all)
        if (band.band == "?REPORTCANCELLED" || band.band == "?REPORTTOTALS") order.push_back(band.band);
    EXPECT_EQ(order, (std::vector<std::string>{"?REPORTCANCELLED", "?REPORTTOTALS"}));
}

TEST_F(Form1098E, CancelAnsweredNoDiscardsThePreview) {
    DataBuilder b;
    auto filer = b.addFiler("Acme Lending", "123456789");
    b.begin();
    for (int i = 0; i < 60; ++i) b.addForm("Form1098E", filer, {{"RcpTIN", std::to_string(100000000 + i)}});
    b.commit();
    dict::GLO::FilterFilerID = static_cast<rt::LONG>(filer);
    // The same course as in the partial preview test, but the last question is answered with No,
    // so no answer for the previewer is needed.
    answer(R"([{"id":"report.progress","cancelAt":40},
               {"id":"report.cancel","button":"&Yes"},
               {"id":"report.cancel.partial","button":"&No"}])");
    auto j = job(3);
    j.PreviewMode = 1;
    run(j);
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCancelled);
    // After the refusal neither the previewer may open nor the note about nothing to preview
    // appear: a cancelled run is not an empty one.
    auto ids = prompts();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "preview.action"), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "report.nothing.preview"), 0);
}

TEST_F(Form1098E, NoFormShowsNothingToPreviewOrNothingToPrintUnlessSuppressed) {
    buildTwoFilers();
    // The patterns are anchored at both ends, so each note must have exactly this wording, and
    // each belongs to its own output mode.
    answer(R"([{"id":"report.nothing.print","textRegex":"^Nothing to Print\\.$","button":1},
               {"id":"report.nothing.preview","textRegex":"^Nothing to Preview\\.$","button":1}])");
    auto j = job(46, 999);  // a session that does not exist: never another session's forms
    EXPECT_TRUE(run(j).empty());
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCancelled);
    // The same empty selection, now headed for the previewer, must give the other note.
    j.PreviewMode = 1;
    EXPECT_TRUE(run(j).empty());
    j.SuppressNoRecsMsg = 1;
    EXPECT_TRUE(run(j).empty());
    // The transcript runs on over all three runs, because only answer starts a new one. Two
    // entries therefore mean that the third run, with the message suppressed, showed nothing.
    EXPECT_EQ(prompts(), (std::vector<std::string>{"report.nothing.print", "report.nothing.preview"}));
}

TEST_F(Form1098E, SessionModeWithoutSessionIsRefused) {
    buildTwoFilers();
    answer(R"([{"id":"report.invalidsession","textRegex":"SessionID cannot be omitted or zero","button":"OK"}])");
    // Session 0 must be refused with a message before any band is printed, although the database
    // holds forms that could be shown.
    EXPECT_TRUE(run(job(9, 0)).empty());
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCancelled);
}

TEST_F(Form1098E, ModeTwoAndFourSelectTheirStatusesInTheirOrders) {
    // These checks look at the generated texts alone and need no forms. The status condition is
    // put in parentheses when it is joined to the filer condition, so its own operators cannot
    // regroup with the AND.
    EXPECT_EQ(reports::FilerFilter("Form1098E", reports::StatusFilter(2, "Form1098E", 0, "")),
              "Form1098E:FilerID = GLO:FilterFilerID AND ((Form1098E:FormStatus = 0))");
    EXPECT_EQ(reports::FilerFilter("Form1098E", reports::StatusFilter(4, "Form1098E", 0, "")),
              "Form1098E:FilerID = GLO:FilterFilerID AND ((Form1098E:FormStatus < 10 AND Form1098E:FormStatus <> 2))");
    EXPECT_EQ(reports::OrderText(25, "Form1098E"), "Form1098E:FilerID,Form1098E:RcpTIN,Form1098E:RcpLName");
    EXPECT_EQ(reports::OrderText(24, "Form1098E"), "Form1098E:FilerID,Form1098E:RcpLName,Form1098E:RcpFName");
    EXPECT_EQ(reports::OrderText(0, "Form1098E"), "");

    DataBuilder b;
    auto filer = b.addFiler("Acme Lending", "123456789");
    auto other = b.addFiler("Other Filer", "111111111");
    // Each form has its part: Zed with status 5 and Able without one are ordinary forms, Moe is a
    // correction, the fourth has the status 2 that mode 4 excludes, and the last belongs to
    // another filer.
    b.addForm("Form1098E", filer, {{"RcpTIN", std::string("300000000")}, {"RcpLName", std::string("Zed")}, {"FormStatus", std::int64_t{5}}});
    b.addForm("Form1098E", filer, {{"RcpTIN", std::string("200000000")}, {"RcpLName", std::string("Able")}});
    b.addForm("Form1098E", filer, {{"RcpTIN", std::string("100000000")}, {"RcpLName", std::string("Moe")},
                                   {"FormStatus", std::int64_t{5}}, {"CorrectionParentID", std::int64_t{812}}});
    b.addForm("Form1098E", filer, {{"RcpTIN", std::string("400000000")}, {"FormStatus", std::int64_t{2}}});
    b.addForm("Form1098E", other, {{"RcpTIN", std::string("500000000")}});
    dict::GLO::FilterFilerID = static_cast<rt::LONG>(filer);

    // Runs the job and returns the TINs in print order. These forms have no RcpTinType, so the
    // TINs print as nine plain digits and not as 111-22-3333.
    auto tins = [&](TypeRptJobParms j) {
        std::vector<std::string> t;
        for (auto& d : only(run(j), "?DETAILBAND")) t.push_back(d.text["?FORM1098E:RCPTIN"]);
        return t;
    };
    auto j4 = job(4);
    EXPECT_EQ(tins(j4), (std::vector<std::string>{"200000000", "300000000"}));  // correction 812 skipped
    j4.ReportOrder = 24;
    EXPECT_EQ(tins(j4), (std::vector<std::string>{"200000000", "300000000"}));  // Able, Zed
    // Mode 2 wants status 0, which leaves Able alone: Zed has 5 and the fourth form has 2.
    auto j2 = job(2);
    EXPECT_EQ(tins(j2), (std::vector<std::string>{"200000000"}));
    // bands reads the log of the latest run, here the one for mode 2.
    auto headers = only(bands(), "?PAGEHEADER");
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(headers[0].text["?REPORTQUERY"], "All Pending Forms");
    EXPECT_EQ(headers[0].text["?STRINGSUBTITLE"], "Report Order: TIN, then Last Name");
    EXPECT_EQ(headers[0].text["?CORRMSG"], "");
}

TEST_F(Form1098E, RecordIdsGoSortedIntoOneInClauseAndAnEmptyListSelectsNothing) {
    // The ids are given out of order and must come out ascending, in one list.
    EXPECT_EQ(reports::RecordIdFilter({5, 100, 20}), "SQL(A.TaxRecID IN(5,20,100))");
    // An empty list must not turn into "IN()", which is not valid SQL; the second half of the test
    // shows that it selects no form.
    EXPECT_EQ(reports::RecordIdFilter({}).find("IN("), std::string::npos);

    buildTwoFilers();
    // Adds the two ids in descending order, one from each filer.
    for (std::int64_t id : {forms_[4].id, forms_[0].id}) {
        // Cleared before each add so that no field of the previous entry is carried into the next.
        dict::GLO::PassQueue.buffer = {};
        dict::GLO::PassQueue.buffer.ID = static_cast<rt::LONG>(id);
        dict::GLO::PassQueue.add();
    }
    EXPECT_EQ(only(run(job(44)), "?DETAILBAND").size(), 2u);
    // With the queue emptied, the same mode must find nothing instead of falling back to all
    // forms.
    dict::GLO::PassQueue.free();
    answer(R"([{"id":"report.nothing.print","button":1}])");
    EXPECT_TRUE(run(job(44)).empty());
}

TEST_F(Form1098E, StateConditionIsBoundAndNeverEmpty) {
    // The code is given in lower case and must come back as the upper-case third parameter, with
    // no trace of it in the condition's text.
    auto ny = reports::StateFilterCondition(47, 12, 6, "ny");
    EXPECT_TRUE(ny.stateValid);
    EXPECT_EQ(ny.text.find("ny"), std::string::npos);
    ASSERT_EQ(ny.params.size(), 3u);
    EXPECT_EQ(std::get<std::string>(ny.params[2]), "NY");
    // Four ways to be no state code: empty, too short, a letter with a quote, and a digit in place
    // of a letter.
    for (const char* bad : {"", "N", "N'", "1A"}) {
        auto c = reports::StateFilterCondition(20, 12, 6, bad);
        EXPECT_FALSE(c.stateValid);
        // Even a rejected code yields a condition, so a caller that goes on with it does not end
        // up without any filter.
        EXPECT_FALSE(c.text.empty());
        EXPECT_TRUE(c.params.empty());
    }
    // Mode 47 over MagLogSt rows: the NY forms of the session only.
    buildTwoFilers();
    DataBuilder b;
    // Two rows of session 12, one for Acme's first form in NY and one for Birchwood's first form
    // in CA. The forms themselves carry session 77, so the link to session 12 comes from these
    // rows alone.
    b.add("MagLogSt", {{"MagLogID", std::int64_t{1}}, {"SessionID", std::int64_t{12}}, {"TaxRecID", forms_[0].id}, {"AgRecSeq", std::int64_t{0}},
                       {"FormType", std::int64_t{6}}, {"StateAbbr", std::string("NY")}});
    b.add("MagLogSt", {{"MagLogID", std::int64_t{1}}, {"SessionID", std::int64_t{12}}, {"TaxRecID", forms_[3].id}, {"AgRecSeq", std::int64_t{0}},
                       {"FormType", std::int64_t{6}}, {"StateAbbr", std::string("CA")}});
    // Both forms are tagged, which leaves the state as the only difference between them.
    dict::SETTAG::PTRM(6, static_cast<rt::LONG>(forms_[0].id));
    dict::SETTAG::PTRM(6, static_cast<rt::LONG>(forms_[3].id));
    auto j = job(47, 12);
    base::setFilterState(j, "NY");
    auto details = only(run(j), "?DETAILBAND");
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].text["?FORM1098E:RCPTIN"], "111-22-3333");
}

TEST_F(Form1098E, AutomaticPdfIsWrittenAndItsCountHandedBack) {
    buildTwoFilers();
    // The run hands its count back in a queue entry, so there must be one, and it must be the
    // current one, before the run starts.
    dict::GLO::PassQueue.buffer = {};
    dict::GLO::PassQueue.add();
    ASSERT_TRUE(dict::GLO::PassQueue.get(1));
    auto j = job(15, 31);
    j.OutputMode = 2;
    base::setPdfFileName(j, "upload-31.pdf");
    run(j);
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);
    // The entry's ID started out cleared and now holds 3, matching Acme's three forms in log 31.
    EXPECT_EQ(dict::GLO::PassQueue.entries()[0].ID, 3);
    const std::string pdf = (dir_ / "pdf" / "upload-31.pdf").string();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string txt = (dir_ / "upload-31.txt").string();
    // The PDF is checked through its extracted text; a nonzero exit status from pdftotext ends the
    // test here, before a missing text file is read.
    ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + txt + "'").c_str()), 0);
    std::ifstream in(txt);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* want : {"Acme Lending", "Upload Form Summary", "All forms in Upload Log 31", "111-22-3333",
                             "1,234.56", "100,001,214.55", "1098-E Count", "Page:"})
        EXPECT_NE(text.find(want), std::string::npos) << want;
    // Looked for on its own: the apostrophe has to come through the database and the PDF
    // unchanged.
    EXPECT_NE(text.find("O'Brien"), std::string::npos);
}

// The automatic PDF of a report of several pages is drawn as the pages end: no page image is
// ever written to the temporary folder, and each page's "Page: n of N" shows the page count,
// in the PDF as in the band log.
TEST_F(Form1098E, AnAutomaticPdfOfManyPagesWritesNoPageFilesAndCountsItsPages) {
    DataBuilder b;
    const auto filer = b.addFiler("Acme Lending", "123456789");
    for (int i = 0; i < 150; ++i)
        b.addForm("Form1098E", filer,
                  {{"RcpTIN", std::to_string(111220000 + i)}, {"RcpTinType", std::int64_t{2}},
                   {"RcpLName", "Last" + std::to_string(i)}, {"RcpFName", std::string("Pat")},
                   {"Box1Amt", std::string("1.00")}, {"UpLogID", std::int64_t{31}}});
    // The page folders of this process (other processes may share the temporary folder).
    const std::string ours = "kelrpt-pages-" + std::to_string(::getpid()) + "-";
    std::set<std::string> pageFolders;
    // Looks into the temporary folder during the run, at every tick. A check after the run would
    // miss a page folder that had been created and deleted again.
    reports::setTickObserver([&](const reports::RunTick&) {
        for (const auto& e : std::filesystem::directory_iterator(os::tempFolder()))
            if (e.path().filename().string().rfind(ours, 0) == 0) pageFolders.insert(e.path().string());
    });
    auto j = job(15, 31);
    j.OutputMode = 2;
    base::setPdfFileName(j, "many.pdf");
    const auto all = run(j);
    // The observer refers to the local set and must be gone before the test ends.
    reports::setTickObserver(nullptr);
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);
    EXPECT_EQ(pageFolders, std::set<std::string>{});
    const std::string pdf = (dir_ / "pdf" / "many.pdf").string();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // qpdf reads the file's structure and exits with 0 only when it finds nothing to complain
    // about, which text extraction alone would not show.
    ASSERT_EQ(std::system(("qpdf --check '" + pdf + "' > /dev/null").c_str()), 0);
    // The highest page number in the band log is the expected count, so the test does not depend
    // on how many forms fit on a page.
    int pages = 0;
    for (const auto& band : all) pages = std::max(pages, band.page);
    // With fewer pages the test would say little about counts that are only known after earlier
    // pages have ended.
    ASSERT_GE(pages, 3);
    int counted = 0;
    for (const auto& band : all) {
        const auto count = band.text.find("?PRVWPGOFPGSTR");
        if (count == band.text.end()) continue;
        ++counted;
        EXPECT_EQ(count->second, std::to_string(pages)) << "page " << band.page;
    }
    // The page count must appear exactly once for every page; a page without it, or with two,
    // shows up here.
    EXPECT_EQ(counted, pages);
    // Extracts one page at a time, so that a page's "2 of 5" cannot be satisfied by text from
    // another page.
    for (int page = 1; page <= pages; ++page) {
        const std::string txt = (dir_ / "page.txt").string();
        ASSERT_EQ(std::system(("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' '" +
                               txt + "'").c_str()),
                  0);
        std::ifstream in(txt);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(std::to_string(page) + " of " + std::to_string(pages)), std::string::npos) << text;
        // This marker text must not reach a finished page; the page count belongs there.
        EXPECT_EQ(text.find("?PP?"), std::string::npos) << text;
    }
}

// Names as payroll imports carry them reach the PDF letter for letter: what pdftotext reads back
// holds each detail control's text as the band log has it (a tab inside a stored text prints as
// a blank), Latin letters outside WinAnsi and CJK alike.
TEST_F(Form1098E, ThePdfHoldsEveryLetterTheBandLogHolds) {
    DataBuilder b;
    const auto filer = b.addFiler("Dvo\xC5\x99\xC3\xA1k & \xE5\xB1\xB1\xE7\x94\xB0 Lending", "123456789");
    // The last first name is split into two literals on purpose: a hex escape takes in all the hex
    // digits that follow, so an "e" straight after \x9F would become part of the escape.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"Dvo\xC5\x99\xC3\xA1k-Wi\xC5\x9Bniewski", "\xC5\x81ukasz"},
        {"\xE5\xB1\xB1\xE7\x94\xB0", "\xE5\xA4\xAA\xE9\x83\x8E"},
        {"\xEA\xB9\x80", "\xEB\xAF\xBC\xEC\xA4\x80"},
        {"Y\xC4\xB1lmaz", "Ay\xC5\x9F" "e Nur"},
    };
    for (std::size_t i = 0; i < names.size(); ++i)
        b.addForm("Form1098E", filer,
                  {{"RcpTIN", std::to_string(111223330 + i)}, {"RcpTinType", std::int64_t{2}}, {"RcpLName", names[i].first},
                   {"RcpFName", names[i].second}, {"RcpAdd1", std::string("Suite\t4")}, {"RcpCity", std::string("Austin")},
                   {"RcpState", std::string("TX")}, {"RcpZip", std::string("73301")}, {"Box1Amt", std::string("1.00")},
                   {"UpLogID", std::int64_t{31}}});
    dict::GLO::PassQueue.buffer = {};
    dict::GLO::PassQueue.add();
    ASSERT_TRUE(dict::GLO::PassQueue.get(1));
    auto j = job(15, 31);
    j.OutputMode = 2;
    base::setPdfFileName(j, "letters.pdf");
    // The log of this same run is what the PDF is compared with below.
    const auto details = only(run(j), "?DETAILBAND");
    ASSERT_EQ(details.size(), names.size());
    const std::string pdf = (dir_ / "pdf" / "letters.pdf").string();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string txt = (dir_ / "letters.txt").string();
    ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + txt + "'").c_str()), 0);
    std::ifstream in(txt);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int shown = 0;
    for (const auto& d : details)
        for (const auto& [label, value] : d.text) {
            std::string v = value;
            // The band log keeps the tab, while the PDF shows a blank, so the expected text is
            // adjusted before the search. Blanks at either end are dropped as well, since the
            // layout decides about those.
            std::replace(v.begin(), v.end(), '\t', ' ');
            while (!v.empty() && v.back() == ' ') v.pop_back();
            if (v.find_first_not_of(' ') == std::string::npos || v == "[ ]" || v == "[X]") continue;  // check boxes draw no text
            ++shown;
            EXPECT_NE(text.find(v.substr(v.find_first_not_of(' '))), std::string::npos) << label << ": " << v << "\n" << text;
        }
    // Guards against a loop that skips everything: at least four texts for each form must have
    // been compared, 16 for the four names.
    EXPECT_GE(shown, 4 * static_cast<int>(names.size()));
    // Compares with the names as the test wrote them. The loop above would still pass if a letter
    // had already been lost in the band log.
    for (const auto& [last, first] : names) EXPECT_NE(text.find(last), std::string::npos) << last;
    // A question mark is the usual replacement for a letter that an encoding cannot hold. The
    // check works only while none of the report's own texts contains one.
    EXPECT_EQ(text.find('?'), std::string::npos) << text;
}

TEST_F(Form1098E, PrintToPdfFromThePreviewerWritesTheChosenFile) {
    buildTwoFilers();
    // The blank in the name is deliberate; the path also lies outside the default PDF folder, so
    // the file must land exactly where the dialog said.
    const std::string pdf = (dir_ / "chosen name.pdf").string();
    // The raw string is closed and reopened to insert the path, which goes into the JSON
    // unescaped. It must therefore contain neither quotes nor backslashes.
    answer(R"([{"id":"preview.action","button":"Print to PDF format"},
               {"id":"report.pdfname","path":")" + pdf + R"("},
               {"id":"glo.pdfoptions","fields":{"Version":"1.7","Encryption":"None","OpenAfter":"0","HardCopy":"0"}}])");
    auto j = job(46, 77);
    j.PreviewMode = 1;
    run(j);
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string txt = (dir_ / "chosen.txt").string();
    ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + txt + "'").c_str()), 0);
    std::ifstream in(txt);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Texts from the grand totals page and from the second filer show that the whole report was
    // written, not just the first page.
    for (const char* want : {"Grand Totals for Session", "Birchwood Credit Union", "eFile Session Summary", "444-55-6666"})
        EXPECT_NE(text.find(want), std::string::npos) << want;
}

TEST_F(Form1098E, PrintToPdfCancelledInTheFileDialogDiscardsThePages) {
    buildTwoFilers();
    // No answer for the PDF options is given, so under the strict script that prompt may not
    // appear once the file dialog has been cancelled.
    answer(R"([{"id":"preview.action","button":"Print to PDF format"}, {"id":"report.pdfname","cancel":true}])");
    auto j = job(46, 77);
    j.PreviewMode = 1;
    run(j);
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCancelled);
    // SetUp creates this folder for every test, so it exists and has to be empty.
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "pdf"));
}

TEST_F(Form1098E, AFailedAutomaticPdfIsNotCountedAsWritten) {
    buildTwoFilers();
    dict::GLO::PassQueue.buffer = {};
    dict::GLO::PassQueue.buffer.ID = 0;
    dict::GLO::PassQueue.add();
    ASSERT_TRUE(dict::GLO::PassQueue.get(1));
    auto j = job(15, 31);
    j.OutputMode = 2;
    // The first name points into a folder that does not exist, the second leads out of the PDF
    // folder. Both must end in the same way.
    for (const char* name : {"no-such-folder/x.pdf", "../escape.pdf"}) {
        SCOPED_TRACE(name);
        base::setPdfFileName(j, name);
        run(j);
        EXPECT_EQ(dict::GlobalResponse, dict::RequestCancelled);
        // The count is handed back through this entry, so it has to stay at the 0 it was given,
        // after the second name as well.
        EXPECT_EQ(dict::GLO::PassQueue.entries()[0].ID, 0);
    }
    // From the pdf folder, "../escape.pdf" would end up here, directly in the test's folder.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "escape.pdf"));
}

// The server drops the report's connection as the report opens its view of the forms, and
// while it reads them: the run ends with one message naming the database (never "No Records
// Found" nor the view's or the record's warning), the call fails, and no PDF is left.
TEST_F(Form1098E, AConnectionLostInTheMiddleOfTheReportEndsItWithoutAFile) {
    if (!fixtures::onServer()) GTEST_SKIP() << "needs a server (KEL_TEST_PG)";
    buildTwoFilers();
    const std::string text = fixtures::freshConnectText();
    struct Case {
        const char* when;
        int formStatements;  // statements on the forms' table that still reach the server
        bool later;          // and then the next statement of any table too
    };
    for (const Case& c : {Case{"counting the forms", 0, false}, Case{"opening the view", 1, false},
                          Case{"reading the forms (the first statement after the view's)", 2, true}}) {
        SCOPED_TRACE(c.when);
        dict::setConnectString(text);  // a new connection for each case
        dict::GLO::PassQueue.free();
        dict::GLO::PassQueue.buffer = {};
        dict::GLO::PassQueue.add();
        ASSERT_TRUE(dict::GLO::PassQueue.get(1));
        auto j = job(15, 31);
        j.OutputMode = 2;
        base::setPdfFileName(j, "upload-31.pdf");
        // The only answer in the script, so any further prompt in this case fails the test. answer
        // also starts a new transcript, which keeps the cases apart.
        answer(R"([{"id":"entry.failed","textRegex":"the connection to the server was lost","button":"OK"}])");
        // The statement on the forms' table after the first formStatements ones (or, later, the
        // first statement after those) finds its connection gone.
        int formReads = 0;
        bool killed = false;
        // Called with the text of each statement before it is sent, which makes it possible to cut
        // the connection at a chosen point of the report.
        dict::setStatementTrace([&](std::string_view sql) {
            std::string lower(sql);
            // The cast to unsigned char is needed because tolower is undefined for the negative
            // values a plain char can have.
            for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            // One cut per case: once it has happened, later statements pass without another.
            if (killed) return;
            // In the third case, once two statements on the forms' table have gone through, the
            // table no longer matters and the next statement is hit, whatever it reads.
            if (!(c.later && formReads >= c.formStatements)) {
                if (lower.find("form1098e") == std::string::npos) return;
                // Compares before counting. With formStatements 1, the first statement gives 0 < 1
                // and passes; the second gives 1 < 1, which is false, and goes on to the cut.
                if (formReads++ < c.formStatements) return;
            }
            killed = true;
            // A second connection of its own does the cutting. It ends every other session of the
            // current database and spares itself through pg_backend_pid, so the test must have the
            // database to itself.
            PGconn* other = PQconnectdb(text.c_str());
            PGresult* r = PQexec(other,
                                 "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                 "WHERE datname = current_database() AND pid <> pg_backend_pid()");
            PQclear(r);
            // pg_terminate_backend only sends a signal, so the session may live on for a moment.
            // Waits up to 100 times 50 ms, about 5 seconds; without the wait the report's
            // statement might still get through.
            for (int i = 0; i < 100; ++i) {  // until the server has ended it
                r = PQexec(other, "SELECT 1 FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()");
                bool gone = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 0;
                PQclear(r);
                if (gone) break;
                ::usleep(50000);
            }
            PQfinish(other);
        });
        ::RunExtReport(&j, nullptr);  // the exported entry, which no exception leaves
        // The trace refers to variables of this loop pass and must be removed before they go out
        // of scope.
        dict::setStatementTrace(nullptr);
        // If no statement matched, nothing was cut, and the checks below would be judging an
        // ordinary run.
        ASSERT_TRUE(killed) << "the report read no forms";
        EXPECT_NE(dict::GlobalResponse, dict::RequestCompleted);
        const entry::EntryOutcome outcome = entry::LastOutcome();
        EXPECT_TRUE(outcome.failed);
        EXPECT_NE(outcome.message.find("database " + dict::parseConnectString(text) + ": the connection to the server was lost"),
                  std::string::npos)
            << outcome.message;
        EXPECT_EQ(dict::GLO::PassQueue.entries()[0].ID, 0) << "no PDF is counted";
        EXPECT_FALSE(std::filesystem::exists(dir_ / "pdf" / "upload-31.pdf"));
        // Exactly one message: neither a second one about the view or a record nor one about
        // missing records.
        EXPECT_EQ(prompts(), std::vector<std::string>{"entry.failed"});
        // Joins the whole transcript, so that the texts of all entries are searched and not just
        // the prompt ids.
        std::string shown;
        for (const std::string& l : transcript_->lines()) shown += l + "\n";
        EXPECT_NE(shown.find(dict::parseConnectString(text)), std::string::npos) << "the message names the database";
        EXPECT_EQ(shown.find("No Records Found"), std::string::npos) << shown;
    }
    // The next connection is a new one.
    dict::setConnectString(text);
    // Reads the forms once more to show that the lost connection does not linger after the connect
    // string has been set again.
    EXPECT_GT(dict::file("Form1098E").records(), 0);
}

TEST(Form1098EDescriptor, Has44RowsIn2785Characters) {
    const std::string& text = reports::Form1098EFieldDescriptor();
    // Fixes the descriptor's exact length, so any edit to that text, even a blank, has to be
    // matched here.
    EXPECT_EQ(text.size(), 2785u);
    auto rows = qw::parseFieldDescriptor(text);
    // Has to hold before rows 23 and 43 are read by index.
    ASSERT_EQ(rows.size(), 44u);
    EXPECT_EQ(rows[0].QWFLDNAME.clip(), "Form1098E:FilerDept");
    // Labels and values alternate between the bars. SSN goes with #2, which agrees with the
    // two-filer forms: they store RcpTinType 2 and print as 111-22-3333.
    EXPECT_EQ(rows[23].QWFLDOPTIONS.clip(), "Unformatted|#0|EIN (nn-nnnnnnn)|#1|SSN (nnn-nn-nnnn)|#2");
    EXPECT_EQ(rows[43].QWFLDNAME.clip(), "Form1098E:Box2Chk");
    EXPECT_EQ(rows[43].QWFLDOPTIONS.clip(), "Box 2 Chk");
}

TEST(ControlTotalsSlots, AnOverflowingTotalIsReportedNotWrapped) {
    reports::TotalsArray slots{};
    // The largest amount with two decimals that fits: 19 digits before the point and 2 after it.
    // One more cent would need a 22nd digit.
    const rt::Decimal big = rt::Decimal::parse("9999999999999999999.99");  // 21 digits
    reports::AddToSlot(slots, 1, big, "1098-E");
    EXPECT_THROW(reports::AddToSlot(slots, 1, rt::Decimal::parse("0.01"), "1098-E"), reports::TotalsOverflow);
    // The failed addition must leave the slot as it was, not cut off or wrapped around.
    EXPECT_EQ(slots[1].value(), big);
    reports::TotalsArray grand{};
    // Starts from 1 so that adding the full slot overflows, and so that an untouched value can be
    // told from a cleared one.
    grand[1] = rt::Decimal(1);
    EXPECT_THROW(reports::AddSlots(grand, slots, "1098-E"), reports::TotalsOverflow);
    EXPECT_EQ(grand[1].value(), rt::Decimal(1));  // all or nothing
}

}  // namespace
}  // namespace kel::test
