// Form 1098-E in the modes and paths beside the main road: the query-wizard mode end to end, the
// zero-drop session mode, service-bureau runs (approval image, no cancel), Esc in the timer loop,
// the validation modes that keep only forms with findings, the preview decision and the print
// path to the spool folder, and the sort-order lines.
#include <string>
#include <vector>

#include "platform/runtime/dates.h"
#include "platform/runtime/outcome.h"
#include "tests/reports/modes_fixture.h"

namespace kel::test {
namespace {

using dict::DataBuilder;
using dict::Fields;

// Builds the field list of one form that draws no validation findings, so a test can spoil a
// single field and know where a finding comes from. The first name is the same on each form, so
// name order rests on the last name alone. The TIN goes in as nine bare digits and is printed with
// dashes: "111223333" comes back as "111-22-3333".
Fields recipient(const std::string& tin, const std::string& last, const std::string& account, const std::string& box1) {
    return {{"RcpTIN", tin},
            {"RcpTinType", std::int64_t{2}},
            {"RcpLName", last},
            {"RcpFName", std::string("Pat")},
            {"RcpAccount", account},
            {"RcpAdd1", std::string("1 Main St")},
            {"RcpCity", std::string("Austin")},
            {"RcpState", std::string("TX")},
            {"RcpZip", std::string("73301")},
            {"Box1Amt", box1}};
}

// Lays the fields of more over f: a name already in f gets its value replaced in place, a new one
// is appended, so no name is entered twice. The row would otherwise carry two values for one
// field, for example RcpCity both as "Austin" and as blank. f is taken by value, so a list shared
// by several forms stays unchanged.
Fields with(Fields f, const Fields& more) {
    for (const auto& [k, v] : more) {
        // The capture is spelled [&k = k] because C++17 does not let a lambda capture a structured
        // binding by its plain name.
        auto at = std::find_if(f.begin(), f.end(), [&k = k](const auto& e) { return e.first == k; });
        if (at != f.end()) at->second = v;
        else f.emplace_back(k, v);
    }
    return f;
}

// Fixture shared by the tests below. The build helpers also set the filer filter, so a test that
// calls one of them needs no further step to make Acme the current filer; tests that use
// DataBuilder directly leave that filter alone.
class Modes : public ModesTest {
protected:
    // Acme (the current filer) with three forms whose TIN, account and name orders all differ,
    // Birchwood with one form.
    void buildFilers() {
        DataBuilder b;
        acme_ = b.addFiler("Acme Lending", "123456789");
        birch_ = b.addFiler("Birchwood Credit Union", "987654321");
        b.addForm("Form1098E", acme_, recipient("111223333", "Baker", "B-200", "1234.56"));
        b.addForm("Form1098E", acme_, recipient("222334444", "Adams", "A-300", "20.00"));
        b.addForm("Form1098E", acme_, recipient("333445555", "Cole", "A-100", "99999.99"));
        b.addForm("Form1098E", birch_, recipient("444556666", "Dunn", "C-1", "5000.00"));
        // The filter is what keeps Birchwood out of the runs for the current filer. Its one form
        // is there to show up as a wrong extra TIN if a run reads beyond the filter.
        dict::GLO::FilterFilerID = static_cast<rt::LONG>(acme_);
    }
    // n forms of one filer, the current one.
    void buildMany(int n) {
        // Gives the cancel tests more forms than one timer tick handles: with 40 forms and 25 to a
        // tick, the run needs a second tick, and a cancel can fall between the two.
        DataBuilder b;
        acme_ = b.addFiler("Acme Lending", "123456789");
        b.begin();
        // TINs count up from 100000001, so they stay nine digits long, differ from each other and
        // are already in ascending order. The account is blank and each amount is 1.00.
        for (int i = 0; i < n; ++i)
            b.addForm("Form1098E", acme_, recipient(std::to_string(100000001 + i), "R" + std::to_string(i), "", "1.00"));
        b.commit();
        dict::GLO::FilterFilerID = static_cast<rt::LONG>(acme_);
    }
    // TINs of the detail bands in the order they were printed. Comparing the whole vector
    // therefore checks which forms were kept and how they were sorted at once.
    std::vector<std::string> tins(const std::vector<Band>& all) const { return column(all, "?DETAILBAND", "?FORM1098E:RCPTIN"); }

    // Filer ids as addFiler returned them. birch_ stays 0 in tests that build Acme alone.
    std::int64_t acme_ = 0, birch_ = 0;
};

// ---- report mode 6: the query wizard -------------------------------------------------------------

TEST_F(Modes, WizardQuerySelectsTheCurrentFilersMatchingFormsAndDescribesThem) {
    buildFilers();
    // The answers follow the wizard's path: choose to query, pick field, operator and value,
    // finish the conditions, then deal with the offer to save. The value is typed with a thousands
    // separator and must still compare as a number: 1,234.56 and 99,999.99 pass, 20.00 does not.
    answer(R"([{"id":"qw.preaction","value":"Run a query"},
               {"id":"qw.field","value":"Box 1 Amount"}, {"id":"qw.operator","value":">"},
               {"id":"qw.value","value":"1,000.00"}, {"id":"qw.more","value":"Done"},
               {"id":"qw.save","value":""}])");
    auto all = run(job(6));
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);
    // Acme's forms above 1,000.00; Birchwood's 5,000.00 is another filer's.
    EXPECT_EQ(tins(all), (std::vector<std::string>{"111-22-3333", "333-44-5555"}));
    auto headers = only(all, "?PAGEHEADER");
    ASSERT_FALSE(headers.empty());
    const std::string query = headers[0].text["?REPORTQUERY"];
    EXPECT_NE(query.find("Box 1 Amount"), std::string::npos) << query;
    EXPECT_EQ(headers[0].text["?STRINGTITLE"], "Extended Control Totals Report");
    EXPECT_EQ(headers[0].text["?CORRMSG"], "Corrections?");
}

// A filter the view cannot take reads no form: warning 36 gives the reason, and the run fails
// instead of listing every form of the filer.
TEST_F(Modes, ASavedQueryTheViewCannotTakeReadsNoFormAndSaysWhy) {
    buildFilers();
    // Mode 5 takes its filter from CurrentQuery, so no wizard prompt comes first. The field name
    // is one the form does not have, and the warning's text must name it.
    dict::GLO::CurrentQuery = "Form1098E:NoSuchField = 1";
    answer(R"([{"id":"warning.36","textRegex":"the filter of the view of Form1098E: .*NoSuchField","button":"OK"},
               {"id":"report.nothing.print","button":"OK"}])");
    // Clears what an earlier run may have noted, so the failure found after the run can only be
    // this run's own.
    rt::clearNotedFailure();
    auto all = run(job(5));
    EXPECT_TRUE(tins(all).empty());
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCancelled);
    EXPECT_TRUE(rt::notedFailure().has_value());
    EXPECT_EQ(prompts(), (std::vector<std::string>{"warning.36", "report.nothing.print"}));
}

// A saved query the run refuses (an SQL clause, or one too long) reads no form either: the run
// fails after warning 36 rather than listing every form of the filer unfiltered.
TEST_F(Modes, ASavedQueryTheRunRefusesReadsNoForm) {
    buildFilers();
    // The second query consists of ordinary comparisons and is padded with 4,100 blanks to 4,130
    // characters, so its length is the ground for refusing it. Each query gets its own run over
    // the same data.
    for (const std::string& query : {std::string("SQL(1=1)"), "Form1098E:Box1Amt > 1" + std::string(4100, ' ') + "AND 1 = 1"}) {
        // Only the first 20 characters go into the trace; the padded query would otherwise flood a
        // failure message.
        SCOPED_TRACE(query.substr(0, 20));
        dict::GLO::CurrentQuery = query;
        answer(R"([{"id":"warning.36","button":"OK"}, {"id":"report.nothing.print","button":"OK","times":1}])");
        rt::clearNotedFailure();
        auto all = run(job(5));
        EXPECT_TRUE(tins(all).empty());
        EXPECT_TRUE(rt::notedFailure().has_value());
        // Stops the test before prompts()[0] is read from an empty list.
        ASSERT_FALSE(prompts().empty());
        EXPECT_EQ(prompts()[0], "warning.36");
    }
}

TEST_F(Modes, WizardLeftWithoutQueryOrSkippedReadsTheFilersFormsUnderTheDefaultText) {
    buildFilers();
    // Two ways to end up without a query: declining the wizard at the first question, and
    // cancelling once inside it at the field list. Both must give the same three forms and the
    // same default header text, and neither ends the run.
    for (const char* script : {R"([{"id":"qw.preaction","value":"Go on without the query wizard"}])",
                               R"([{"id":"qw.preaction","value":"Run a query"}, {"id":"qw.field","cancel":true}])"}) {
        SCOPED_TRACE(script);
        answer(script);
        auto all = run(job(6));
        EXPECT_EQ(tins(all), (std::vector<std::string>{"111-22-3333", "222-33-4444", "333-44-5555"}));
        auto headers = only(all, "?PAGEHEADER");
        ASSERT_FALSE(headers.empty());
        EXPECT_EQ(headers[0].text["?REPORTQUERY"], "All 1098-E forms for current Filer");
    }
}

TEST_F(Modes, WizardPreActionCancelEndsTheRunWithoutReportOrMessage) {
    buildFilers();
    answer(R"([{"id":"qw.preaction","value":"Cancel"}])");
    EXPECT_TRUE(run(job(6)).empty());
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCancelled);
    // The list holds the wizard's first question and nothing else, which shows that the cancelled
    // run does not go on to report that there is nothing to print.
    EXPECT_EQ(prompts(), (std::vector<std::string>{"qw.preaction"}));
}

TEST_F(Modes, SavedWizardQueryRunsAsSavedAndAnSqlClauseInOneIsRefused) {
    buildFilers();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the run opens it.
    std::ofstream(dir_ / "wizard.ini") << "[FORM1098E]\n"
                                          "Query1=Raw\nFilter1=SQL(1=1)\nDescription1=Raw SQL\n"
                                          "Query2=Small\nFilter2=Form1098E:Box1Amt < 100\nDescription2=Small amounts\n";
    // Picking Raw brings up the refusal, after which the wizard offers the saved queries again
    // instead of ending. Small then runs with its stored filter, and of Acme's amounts only 20.00
    // is below 100. The header shows the saved description, not the filter text.
    answer(R"([{"id":"qw.preaction","value":"Run a query"},
               {"id":"qw.saved","value":"Raw"}, {"id":"qw.refused","button":1,"times":1},
               {"id":"qw.saved","value":"Small"}])");
    auto all = run(job(6));
    EXPECT_EQ(tins(all), (std::vector<std::string>{"222-33-4444"}));
    auto headers = only(all, "?PAGEHEADER");
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(headers[0].text["?REPORTQUERY"], "Small amounts");
}

TEST_F(Modes, SqlReportManagerAsksNoWizardAndWritesItsReportFile) {
    buildFilers();
    // This switch overrides two settings of the job below: mode 6 would otherwise open the wizard,
    // and PreviewMode 1 would open the previewer. With no question asked, the run covers all three
    // Acme forms under the default query text.
    dict::GLO::SQLReportManager = 1;
    std::filesystem::create_directories(dir_ / "sqlrm");
    dict::FilePath::SQLReportManagerPath = (dir_ / "sqlrm").string() + "/";
    auto j = job(6);
    j.PreviewMode = 1;
    j.PrintBatchJob = 417;
    auto all = run(j);
    EXPECT_TRUE(prompts().empty());  // no wizard, no previewer
    EXPECT_EQ(tins(all).size(), 3u);
    // "Report_" & PrintBatchJob; the PDF object gives a name without extension ".pdf".
    const auto file = dir_ / "sqlrm" / "Report_417.pdf";
    // The directory listing is built only if the assertion fails, because gtest evaluates the
    // streamed message just in that case. The inner variable named all hides the bands of the run.
    ASSERT_TRUE(std::filesystem::exists(file)) << [&] {
        std::string all;
        for (auto& f : filesIn(dir_, "")) all += f.string() + " ";
        return all;
    }();
    const std::string text = pdfText(file);
    EXPECT_NE(text.find("All 1098-E forms for current Filer"), std::string::npos);
    EXPECT_NE(text.find("333-44-5555"), std::string::npos);
}

// ---- report mode 40: the zero-drop session ----------------------------------------------------------

TEST_F(Modes, ZeroDropSessionNamesItsImportSessionOrItsDatesAndPrintsOnlyHeldForms) {
    DataBuilder b;
    acme_ = b.addFiler("Acme Lending", "123456789");
    // A form must match on both fields to be printed in session 12: status 105 and HoldTransID 12.
    // The next form fails on status alone (101) and the one after it on HoldTransID alone (13), so
    // dropping either condition would let an extra TIN through.
    b.addForm("Form1098E", acme_, with(recipient("111223333", "Held", "", "10.00"),
                                       {{"FormStatus", std::int64_t{105}}, {"HoldTransID", std::int64_t{12}}}));
    b.addForm("Form1098E", acme_, with(recipient("222334444", "OtherHold", "", "10.00"),
                                       {{"FormStatus", std::int64_t{101}}, {"HoldTransID", std::int64_t{12}}}));
    b.addForm("Form1098E", acme_, with(recipient("333445555", "OtherLog", "", "10.00"),
                                       {{"FormStatus", std::int64_t{105}}, {"HoldTransID", std::int64_t{13}}}));
    // The header text is found in two steps. The job's number is looked up as ExportLogID, which
    // gives a SessionID, and that leads to the ZDropMast row: 12 to session 3 to import session
    // 44, and 13 to session 4.
    b.add("ZDropLog", {{"ExportLogID", std::int64_t{12}}, {"SessionID", std::int64_t{3}}, {"FilerID", acme_}});
    b.add("ZDropLog", {{"ExportLogID", std::int64_t{13}}, {"SessionID", std::int64_t{4}}, {"FilerID", acme_}});
    b.add("ZDropMast", {{"SessionID", std::int64_t{3}}, {"ImpSessionID", std::int64_t{44}},
                        {"DateFrom", std::int64_t{rt::dayNumber(2024, 1, 15)}}, {"DateThru", std::int64_t{rt::dayNumber(2024, 2, 20)}}});
    // An ImpSessionID of 0 means there is no import session to name, so the header falls back to
    // the date range of this row. Session 3 has the same dates, which shows that the import
    // session wins when both are present.
    b.add("ZDropMast", {{"SessionID", std::int64_t{4}}, {"ImpSessionID", std::int64_t{0}},
                        {"DateFrom", std::int64_t{rt::dayNumber(2024, 1, 15)}}, {"DateThru", std::int64_t{rt::dayNumber(2024, 2, 20)}}});

    auto all = probeRun(job(40, 12));
    EXPECT_EQ(tins(all), (std::vector<std::string>{"111-22-3333"}));
    auto headers = only(all, "?PAGEHEADER");
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(headers[0].text["?STRINGTITLE"], "Zero Drop Session Summary");
    EXPECT_EQ(headers[0].text["?REPORTQUERY"], "All Forms in Zero Drop Session Import Session 44");
    EXPECT_EQ(probe_.caption, "Zero Drop 1098-E Ext Report");

    all = probeRun(job(40, 13));
    EXPECT_EQ(tins(all), (std::vector<std::string>{"333-44-5555"}));
    headers = only(all, "?PAGEHEADER");
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(headers[0].text["?REPORTQUERY"], "All Forms in Zero Drop Session 01/15/2024 - 02/20/2024");
}

TEST_F(Modes, ZeroDropSessionWithoutItsLogRowStillRuns) {
    DataBuilder b;
    acme_ = b.addFiler("Acme Lending", "123456789");
    b.addForm("Form1098E", acme_, with(recipient("111223333", "Held", "", "10.00"),
                                       {{"FormStatus", std::int64_t{105}}, {"HoldTransID", std::int64_t{12}}}));
    auto all = run(job(40, 12));
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);
    EXPECT_EQ(tins(all), (std::vector<std::string>{"111-22-3333"}));
    auto headers = only(all, "?PAGEHEADER");
    ASSERT_FALSE(headers.empty());
    // A position of 0 from rfind with start 0 means the text begins with the prefix. What follows
    // the prefix is left open, since there is no log row to supply it.
    EXPECT_EQ(headers[0].text["?REPORTQUERY"].rfind("All Forms in Zero Drop Session ", 0), 0u);
}

// ---- service-bureau runs -------------------------------------------------------------------------

TEST_F(Modes, ApprovalImageFollowsGenMagAndTheCombinedFilingOfThePrimaryForm) {
    buildFilers();
    const std::string ini = (dir_ / "system.ini").string();
    dict::FilePath::ResourcePath = "/res/";
    // The combined image needs two things at once: a GenMag flag that is on, and a primary form
    // that files combined. The flag's source depends on GLO:SvcBureau. In the row {1, 0, "1", 7}
    // the job says 0 but the INI key says 1 and is the one read, so comb.bmp is expected.
    struct Case {
        rt::BYTE gloSvcBureau, genMagTotals;
        const char* iniGenMag;  // nullptr: no key
        rt::BYTE primaryForm;   // 7 (1099-G) files combined federal/state, 6 (1098-E) does not
        const char* expect;
    } cases[] = {
        {0, 1, "0", 7, "/res/comb.bmp"},     // the job's GenMagTotals decides
        {0, 1, "0", 6, "/res/approval.bmp"}, // not a combined-filing form
        {0, 0, "1", 7, "/res/approval.bmp"}, // the INI key is not read without GLO:SvcBureau
        {1, 1, "0", 7, "/res/approval.bmp"}, // GLO:SvcBureau: the INI key decides
        {1, 0, "1", 7, "/res/comb.bmp"},
        {1, 1, nullptr, 7, "/res/approval.bmp"},  // default 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.gloSvcBureau) + "/" + std::to_string(c.genMagTotals) + "/" +
                     (c.iniGenMag ? c.iniGenMag : "-") + "/" + std::to_string(c.primaryForm));
        {
            // Opening the stream truncates the file, so a GenMag key from the previous case cannot
            // survive into the case that has none. The enclosing block closes it before the run
            // reads it.
            std::ofstream out(ini);
            out << "[SvcBureau]\n";
            if (c.iniGenMag) out << "GenMag=" << c.iniGenMag << "\n";
            out << "ApprCombImage=comb.bmp\nApprovalImage=approval.bmp\n";
        }
        dict::GLO::SystemINI = ini;
        dict::GLO::SvcBureau = c.gloSvcBureau;
        dict::ThreadMan::PrimaryFormType = c.primaryForm;
        auto j = job(3);
        j.SvcBureau = 1;
        j.GenMagTotals = c.genMagTotals;
        // A fresh probe keeps the image name of the previous case from passing for the result of
        // this one.
        probe_ = Probe{};
        probeRun(j);
        EXPECT_EQ(probe_.imageSB, c.expect);
    }
    // Not a service-bureau job: the image is left as the layout has it.
    probe_ = Probe{};
    // GLO:SvcBureau is still 1 and the primary form still 7 from the last case, so the only thing
    // that turns the image off here is the job's own SvcBureau flag.
    probeRun(job(3));
    EXPECT_EQ(probe_.imageSB.find("/res/"), std::string::npos);
}

TEST_F(Modes, ServiceBureauRunCannotBeCancelledByButtonOrEsc) {
    buildMany(40);
    dict::GLO::SystemINI = (dir_ / "system.ini").string();
    // Both ways to cancel are set up in one run: the progress window's button at 30 and, below,
    // Esc after form 10. All 40 forms must be printed and the cancel question must not come up.
    answer(R"([{"id":"report.progress","cancelAt":30}])");
    auto j = job(3);
    j.SvcBureau = 1;
    probe_.pressEscAfterForm = 10;
    auto all = probeRun(j);
    EXPECT_EQ(count("report.cancel"), 0u);
    EXPECT_EQ(tins(all).size(), 40u);
    EXPECT_TRUE(only(all, "?REPORTCANCELLED").empty());
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);
}

// ---- Esc in the timer loop -------------------------------------------------------------------------

TEST_F(Modes, EscAsksTheCancelQuestionBetweenTwoTicksAndYesPrintsWhatWasMade) {
    buildMany(40);
    answer(R"([{"id":"report.cancel","button":"&Yes"}])");
    probe_.pressEscAfterForm = 10;  // inside the first tick of 25
    auto all = probeRun(job(3));
    EXPECT_EQ(count("report.cancel"), 1u);
    // Esc arrives after form 10, but the tick in progress is finished before the question is
    // asked, so 25 forms are printed and not 10. The other 15 are never read.
    EXPECT_EQ(tins(all).size(), 25u);
    std::vector<std::string> order;
    for (const Band& band : all)
        if (band.band == "?REPORTCANCELLED" || band.band == "?REPORTTOTALS") order.push_back(band.band);
    // The cancel note has to come before the totals, and the totals are still printed, counting
    // the 25 forms made rather than the 40 on file.
    EXPECT_EQ(order, (std::vector<std::string>{"?REPORTCANCELLED", "?REPORTTOTALS"}));
    EXPECT_EQ(only(all, "?REPORTTOTALS")[0].text["?TOTALFORMCOUNT"], "25");
    // The print path: the pages made so far go to the printer (the spool folder here).
    auto spooled = filesIn(dir_ / "spool", ".pdf");
    ASSERT_EQ(spooled.size(), 1u);
    EXPECT_NE(pdfText(spooled[0]).find("Report cancelled by user request"), std::string::npos);
}

TEST_F(Modes, EscAnsweredNoRunsToTheEnd) {
    buildMany(40);
    answer(R"([{"id":"report.cancel","button":"&No"}])");
    probe_.pressEscAfterForm = 10;
    auto all = probeRun(job(3));
    // One press of Esc asks once. If the key were still pending after the answer No, the question
    // would come up again at the next tick.
    EXPECT_EQ(count("report.cancel"), 1u);
    EXPECT_EQ(tins(all).size(), 40u);
    EXPECT_TRUE(only(all, "?REPORTCANCELLED").empty());
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);
}

TEST_F(Modes, EscWithPagesInPreviewOffersThePartialPreview) {
    buildMany(40);
    answer(R"([{"id":"report.cancel","button":"&Yes"},
               {"id":"report.cancel.partial","button":"&Yes"},
               {"id":"preview.action","button":"&Close"}])");
    probe_.pressEscAfterForm = 10;
    auto j = job(3);
    j.PreviewMode = 1;
    auto all = probeRun(j);
    // With a preview pending, Yes leads to a second question about viewing the pages made so far,
    // and only then does the previewer open. The print path has no such second question.
    EXPECT_EQ(prompts(), (std::vector<std::string>{"report.cancel", "report.cancel.partial", "preview.action"}));
    EXPECT_EQ(tins(all).size(), 25u);
    EXPECT_EQ(only(all, "?REPORTCANCELLED").size(), 1u);
}

// ---- ValidationMode 2 and 3 --------------------------------------------------------------------------

TEST_F(Modes, ValidationModesKeepOnlyFormsWithFindingsOrWithErrors) {
    DataBuilder b;
    acme_ = b.addFiler("Acme Lending", "123456789");
    const Fields session{{"ImpSessionID", std::int64_t{5}}};
    b.addForm("Form1098E", acme_, with(recipient("111223333", "Clean", "", "10.00"), session));
    // The inner call adds the blank city to the session fields and the outer one lays both over
    // the complete recipient. A blank city gives a warning, while a blank street address, as on
    // the next form, gives an error.
    b.addForm("Form1098E", acme_, with(recipient("222334444", "Warned", "", "10.00"), with(session, {{"RcpCity", std::string()}})));
    b.addForm("Form1098E", acme_, with(recipient("333445555", "Erred", "", "10.00"), with(session, {{"RcpAdd1", std::string()}})));
    // The address is complete here; the TIN is what gets rejected, since Social Security numbers
    // beginning with 666 are not issued.
    b.addForm("Form1098E", acme_, with(recipient("666112222", "Rejected", "", "10.00"), session));
    // Errors, but a correction of type 7 is not validated.
    b.addForm("Form1098E", acme_, with(recipient("777889999", "TypeSeven", "", "10.00"),
                                       with(session, {{"RcpAdd1", std::string()}, {"TypeOfCorrection", std::int64_t{7}}})));

    // Mode 1 lists all five forms, mode 2 drops the two without findings, and mode 3 also drops
    // the one that has only a warning. A reject counts as an error, so 666-11-2222 stays in mode
    // 3.
    struct Case {
        rt::BYTE mode;
        std::vector<std::string> tins;
        const char* suffix;
    } cases[] = {
        {1, {"111-22-3333", "222-33-4444", "333-44-5555", "666-11-2222", "777-88-9999"}, ""},
        {2, {"222-33-4444", "333-44-5555", "666-11-2222"}, " (Errors & Warnings ONLY)"},
        {3, {"333-44-5555", "666-11-2222"}, " (with Errors ONLY)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        auto j = job(16, 5);
        j.ValidationMode = c.mode;
        auto all = run(j);
        EXPECT_EQ(tins(all), c.tins);
        auto headers = only(all, "?PAGEHEADER");
        ASSERT_FALSE(headers.empty());
        EXPECT_EQ(headers[0].text["?REPORTQUERY"], std::string("All forms in Import Session 5") + c.suffix);
        // A skipped form is not counted.
        EXPECT_EQ(only(all, "?REPORTTOTALS").back().text["?TOTALFORMCOUNT"], std::to_string(c.tins.size()));
        // Each form's findings follow it, with the severity of each; the clean form and the type-7
        // correction print none.
        std::map<std::string, std::vector<std::string>> severities;
        std::string current;
        // Finding bands carry no TIN, so each is credited to the last detail band seen. This works
        // only because a form's findings are printed directly after it.
        for (const Band& band : all) {
            if (band.band == "?DETAILBAND") current = band.text.at("?FORM1098E:RCPTIN");
            if (band.band == "?ERRORINFO") severities[current].push_back(band.text.at("?SEVERITY"));
        }
        // Looks with count because operator[] would create an empty entry for the TIN.
        EXPECT_EQ(severities.count("111-22-3333"), 0u);
        EXPECT_EQ(severities.count("777-88-9999"), 0u);
        // In mode 3 the warned form is not printed at all, so it has no findings to compare.
        if (c.mode != 3) {
            EXPECT_EQ(severities["222-33-4444"], (std::vector<std::string>{"Warning:"}));
        }
        EXPECT_EQ(severities["333-44-5555"], (std::vector<std::string>{"Error:"}));
        EXPECT_EQ(severities["666-11-2222"], (std::vector<std::string>{"Reject:"}));
    }
}

// ---- PreviewMode and the print path ------------------------------------------------------------------

TEST_F(Modes, PreviewModeZeroPrintsToTheSpoolFolderWithoutPreview) {
    buildFilers();
    auto all = run(job(3));
    EXPECT_TRUE(prompts().empty());
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);
    auto spooled = filesIn(dir_ / "spool", ".pdf");
    ASSERT_EQ(spooled.size(), 1u);
    const std::string text = pdfText(spooled[0]);
    // The last text is the total of Acme's box 1 amounts: 1,234.56 + 20.00 + 99,999.99 =
    // 101,254.55. Birchwood's 5,000.00 would change it.
    for (const char* want : {"Acme Lending", "All Forms for this Filer", "111-22-3333", "333-44-5555", "101,254.55"})
        EXPECT_NE(text.find(want), std::string::npos) << want;
    EXPECT_EQ(text.find("444-55-6666"), std::string::npos);
    EXPECT_TRUE(filesIn(dir_ / "preview", ".png").empty());
    EXPECT_EQ(tins(all).size(), 3u);
}

TEST_F(Modes, PreviewModeOneShowsThePagesAndPrintsOnlyWhenAsked) {
    buildFilers();
    auto j = job(3);
    j.PreviewMode = 1;
    answer(R"([{"id":"preview.action","button":"&Close"}])");
    run(j);
    EXPECT_EQ(prompts(), (std::vector<std::string>{"preview.action"}));
    // Closing the previewer without printing counts as a cancelled request, although the report
    // was made in full.
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCancelled);
    EXPECT_FALSE(filesIn(dir_ / "preview", ".png").empty());
    EXPECT_TRUE(filesIn(dir_ / "spool", ".pdf").empty());

    answer(R"([{"id":"preview.action","button":"Print"}])");
    run(j);
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);
    // The first run left the spool folder empty, so this one file is from the second run, where
    // Print was chosen.
    EXPECT_EQ(filesIn(dir_ / "spool", ".pdf").size(), 1u);
}

TEST_F(Modes, PreviewModeTwoAsksAndFollowsTheAnswer) {
    buildFilers();
    // Caption of the first progress event in the transcript that has one, or a marker text when
    // none does. The last round below expects the marker after two runs that did show the window,
    // so the transcript must cover the latest run only.
    auto progressCaption = [&] {
        for (const std::string& l : transcript_->lines()) {
            auto e = nlohmann::json::parse(l);
            if (e.value("kind", "").rfind("progress", 0) == 0 && e.contains("caption")) return e.value("caption", "");
        }
        return std::string("(no progress window)");
    };
    auto j = job(3);
    // Mode 2 leaves the choice to the user. Yes goes on as mode 1 does, No as mode 0 does, and
    // Cancel ends the run before a progress window opens. The window's caption also depends on the
    // answer.
    j.PreviewMode = 2;

    answer(R"([{"id":"report.askpreview","textRegex":"^Do you wish to PREVIEW this Report\\?$","button":"Yes"},
               {"id":"preview.action","button":"&Close"}])");
    run(j);
    EXPECT_EQ(prompts(), (std::vector<std::string>{"report.askpreview", "preview.action"}));
    EXPECT_EQ(progressCaption(), "Generating Report");
    EXPECT_TRUE(filesIn(dir_ / "spool", ".pdf").empty());

    answer(R"([{"id":"report.askpreview","button":"No"}])");
    run(j);
    EXPECT_EQ(prompts(), (std::vector<std::string>{"report.askpreview"}));
    EXPECT_EQ(progressCaption(), "Printing Report");
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);
    EXPECT_EQ(filesIn(dir_ / "spool", ".pdf").size(), 1u);

    answer(R"([{"id":"report.askpreview","button":"Cancel"}])");
    EXPECT_TRUE(run(j).empty());
    EXPECT_EQ(prompts(), (std::vector<std::string>{"report.askpreview"}));
    EXPECT_EQ(progressCaption(), "(no progress window)");
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCancelled);
    // Still the one file from the round answered No; the cancelled round added nothing.
    EXPECT_EQ(filesIn(dir_ / "spool", ".pdf").size(), 1u);
}

TEST_F(Modes, CopiesArePrintedOnceOverFromThePreviewerAndThePrintPath) {
    buildFilers();  // Acme's three forms make one page
    // Counts pages by the form feeds in the extracted text and gives -1 unless there is exactly
    // one spool file. It then removes the folder, so the next count does not include this run's
    // file.
    auto pagesPrinted = [&] {
        auto spooled = filesIn(dir_ / "spool", ".pdf");
        if (spooled.size() != 1) return -1;
        const std::string text = pdfText(spooled[0]);
        std::filesystem::remove_all(dir_ / "spool");
        return static_cast<int>(std::count(text.begin(), text.end(), '\f'));
    };
    for (bool collate : {false, true}) {
        SCOPED_TRACE(collate ? "collated" : "uncollated");
        probe_ = Probe{};
        // Two copies of a one-page report must give 2 pages. If the previewer and the print path
        // each applied the copy count, the result would be 4.
        probe_.copies = 2;
        probe_.collate = collate;
        auto j = job(3);
        j.PreviewMode = 1;
        answer(R"([{"id":"preview.action","button":"Print"}])");
        probeRun(j);
        EXPECT_EQ(pagesPrinted(), 2);

        // Same copies and collation again, now with PreviewMode 0, so the job reaches the printer
        // without passing through the previewer. The empty script below replaces the Print answer,
        // which has no prompt to go to.
        probe_ = Probe{};
        probe_.copies = 2;
        probe_.collate = collate;
        j.PreviewMode = 0;
        answer("[]");
        probeRun(j);
        EXPECT_EQ(pagesPrinted(), 2);
    }
}

// ---- report orders -------------------------------------------------------------------------------------

TEST_F(Modes, OrderTwentySixSortsByAccountAndAnUnknownOrderReadsInKeyOrder) {
    buildFilers();
    auto j = job(3);
    j.ReportOrder = 26;
    auto all = probeRun(j);
    // A-100 Cole, A-300 Adams, B-200 Baker.
    EXPECT_EQ(tins(all), (std::vector<std::string>{"333-44-5555", "222-33-4444", "111-22-3333"}));
    auto headers = only(all, "?PAGEHEADER");
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(headers[0].text["?STRINGSUBTITLE"], "Report Order: Account, then Last Name");
    // The column heading the report is sorted by is the one set to weight 700; the TIN heading and
    // the first line heading must not be.
    EXPECT_EQ(probe_.weightAccount, 700);
    EXPECT_NE(probe_.weightTin, 700);
    EXPECT_NE(probe_.weightLine1, 700);

    j.ReportOrder = 99;
    // Without a new probe the account weight of 700 from the first run would still be there and
    // the checks below could not tell the runs apart.
    probe_ = Probe{};
    all = probeRun(j);
    EXPECT_EQ(tins(all), (std::vector<std::string>{"111-22-3333", "222-33-4444", "333-44-5555"}));
    headers = only(all, "?PAGEHEADER");
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(headers[0].text["?STRINGSUBTITLE"], "Report Order: **UNKNOWN - (99)");
    EXPECT_NE(probe_.weightAccount, 700);
    EXPECT_NE(probe_.weightTin, 700);
    EXPECT_NE(probe_.weightLine1, 700);
}

TEST_F(Modes, UnknownReportModeKeepsTheLayoutTitleAndSaysSo) {
    buildFilers();
    // An unknown mode is not refused: pages are still made, the header names the number, and the
    // title stays as the layout has it because no mode replaces it.
    auto all = probeRun(job(99));
    auto headers = only(all, "?PAGEHEADER");
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(headers[0].text["?REPORTQUERY"], "**UNKNOWN Report Mode: 99");
    EXPECT_EQ(headers[0].text["?STRINGTITLE"], "Report Title (set in Embed)");
    EXPECT_EQ(probe_.caption, "1098-E Ext Report");
}

}  // namespace
}  // namespace kel::test
