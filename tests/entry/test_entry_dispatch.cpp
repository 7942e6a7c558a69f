// The dispatcher and the session loop: which requests run which jobs, and which are refused.
#include <gtest/gtest.h>

#include "entry/dispatcher.h"
#include "entry_fixture.h"

namespace kel::test {
namespace {

using kel::entry::Dispatcher;

// One job that a request should start. The fields line up with ReportMode, FormType and SessionID
// of the recorded job, and each runs list keeps its entries in the order the jobs should run.
struct Expected {
    std::string procedure;
    int mode, formType, session;
};
// One row of the table. An empty runs list together with a message describes a refused request,
// while a filled list with nullptr describes a request that runs without a message box.
struct Case {
    const char* request;
    const char* parms;
    std::vector<Expected> runs;
    const char* message;  // the one message box expected, or nullptr for none
};

// Adds nothing to EntryTest. It gives the tests of single requests a suite name of their own,
// apart from the session loop tests below.
class DispatchTable : public EntryTest {};

TEST_F(DispatchTable, RequestsRunTheirJobsOrAreRefused) {
    // FORMBRWS takes its form type from this global and not from its parameter text, so the two
    // FORMBRWS rows expect form type 6 and its procedure Form1098E_RptEx. The other rows give the
    // form type as the first number of their text.
    kel::dict::ThreadMan::PrimaryFormType = 6;
    // Request names match in either case and with trailing blanks, but a leading blank makes "
    // MAG" a different name. For FORMBRWS the text is the report mode and is cut to one byte: 258
    // - 256 = 2, so "258" gives the same job as "2". Requests that need a form type and a session
    // are refused when either part is empty, yet a blank before the session number, as in "2, 1",
    // does no harm. A new request should get a row here with its mode and procedure.
    const std::vector<Case> cases = {
        {"mag", "2,15", {{"Form1099A_RptEx", 9, 2, 15}}, nullptr},
        {"MAG   ", "2,15", {{"Form1099A_RptEx", 9, 2, 15}}, nullptr},
        {" MAG", "2,15", {}, "Handler for \" MAG\" reports not done yet"},
        {"RptWiz", "", {}, "Invalid call in KelRpt: RptWiz|Please call support at 555-0100."},
        {"FORMBRWS", "2", {{"Form1098E_RptEx", 2, 6, 0}}, nullptr},
        {"FORMBRWS", "258", {{"Form1098E_RptEx", 2, 6, 0}}, nullptr},
        {"TRANSERRORS", "14", {{"Ag1099R_Rpt", 38, 14, 0}}, nullptr},
        {"IMPORT", "6,300", {{"Form1098E_RptEx", 16, 6, 300}}, nullptr},
        {"UPFILE", "3,9", {{"Form1099B_RptEx", 15, 3, 9}}, nullptr},
        {"UPPRINT", "3,9", {{"Form1099B_RptEx", 14, 3, 9}}, nullptr},
        {"ZDROPS", "1,4", {{"Form1098_RptEx", 40, 1, 4}}, nullptr},
        {"MAGQTRLOG", "8,4", {{"Ag1099Int_Rpt", 32, 8, 4}}, nullptr},
        {"TRANSIMPSES", "17,4", {{"Ag5498_Rpt", 37, 17, 4}}, nullptr},
        {"MAG", "2,1", {{"Form1099A_RptEx", 9, 2, 1}}, nullptr},
        {"MAG", "2, 1", {{"Form1099A_RptEx", 9, 2, 1}}, nullptr},
        {"MAG", ",15", {}, "Invalid SessionRpt call (Form,SessionID): ,15"},
        {"MAG", "2,", {}, "Invalid SessionRpt call (Form,SessionID): 2,"},
        {"MAG", "2", {}, "Invalid SessionRpt call (Form,SessionID): 2"},
        {"MAG", "   ", {}, "Invalid SessionRpt call (Form,SessionID): "},
        // A session text that holds no number reads as 0 and the job goes on.
        {"MAG", "2,x", {{"Form1099A_RptEx", 9, 2, 0}}, nullptr},
        {"MAGSUB", "20,7,CA", {{"FormW2_RptExSQL", 20, 20, 7}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.request) + " \"" + c.parms + "\"");
        // runs_ is emptied for each row, while the message boxes pile up over the whole test. That
        // is why the count before the call is kept and compared, instead of expecting zero or one
        // box in total.
        runs_.clear();
        const std::size_t before = messages().size();
        Dispatcher(c.request, "", c.parms);
        // An ASSERT, since the loop below indexes runs_ by the expected entries. A wrong count
        // therefore ends the whole test at that row, and the trace names the request and its
        // parameters.
        ASSERT_EQ(runs_.size(), c.runs.size());
        for (std::size_t i = 0; i < c.runs.size(); ++i) {
            EXPECT_EQ(runs_[i].procedure, c.runs[i].procedure);
            EXPECT_EQ(runs_[i].job.ReportMode, c.runs[i].mode);
            EXPECT_EQ(runs_[i].job.FormType, c.runs[i].formType);
            // The unary plus hands the macro the value of the expression instead of the field
            // itself, as in the other session checks here.
            EXPECT_EQ(+runs_[i].job.SessionID, c.runs[i].session);
            EXPECT_EQ(runs_[i].job.UseExtended, 1);
            EXPECT_EQ(runs_[i].job.PreviewMode, 2);
        }
        auto shown = messages();
        if (c.message) {
            // Exactly one new box is allowed. The size is asserted before back() is read, because
            // an empty list has no last element.
            ASSERT_EQ(shown.size(), before + 1);
            EXPECT_EQ(shown.back(), c.message);
        } else {
            EXPECT_EQ(shown.size(), before);
        }
    }
}

// The third parameter part goes two ways: whole into CustomNote while the job runs, and cut to two
// characters into the job's filter. CALIFORNIA thus gives the note "CALIFORNIA" and the filter
// "CA". The note has to be looked at in noteDuringRun, because it is empty again once the
// Dispatcher call returns.
TEST_F(DispatchTable, StateTextGoesIntoTheNoteForTheRequestAndByTwoLettersIntoFilterState) {
    Dispatcher("MAGSUB", "", "20,7,CA");
    ASSERT_EQ(runs_.size(), 1u);
    EXPECT_EQ(kel::base::filterState(runs_[0].job), "CA");
    EXPECT_EQ(runs_[0].noteDuringRun, "CA");
    EXPECT_EQ(kel::dict::GLO::CustomNote.str(), "");

    runs_.clear();
    Dispatcher("MAGSUB", "", "20,7,CALIFORNIA");
    ASSERT_EQ(runs_.size(), 1u);
    EXPECT_EQ(kel::base::filterState(runs_[0].job), "CA");
    EXPECT_EQ(runs_[0].noteDuringRun, "CALIFORNIA");
    EXPECT_EQ(kel::dict::GLO::CustomNote.str(), "");

    // Without a state the note is left as it was and FilterState is blank.
    runs_.clear();
    // A value set beforehand shows the difference between a note that is left alone and one that
    // is emptied after the run. An empty note could not tell these apart.
    kel::dict::GLO::CustomNote = "kept";
    Dispatcher("IMPORT", "", "2,15");
    EXPECT_EQ(kel::base::filterState(runs_[0].job), "  ");
    EXPECT_EQ(kel::dict::GLO::CustomNote.str(), "kept");
}

// The single number 14 is the form type here, so no session can come from the text. The job must
// carry zeros in the session, order and validation fields and not values left from elsewhere.
TEST_F(DispatchTable, TransactionErrorsReachTheTransactionReportWithSessionZeroAndNoOrder) {
    Dispatcher("TRANSERRORS", "", "14");
    ASSERT_EQ(runs_.size(), 1u);
    EXPECT_EQ(+runs_[0].job.SessionID, 0);
    EXPECT_EQ(runs_[0].job.ReportOrder, 0);
    EXPECT_EQ(runs_[0].job.ValidationMode, 0);
}

// The second argument is the caller tag. An empty tag leaves PrimaryThread at 1, and a filled one
// sets it to 0 even when the request name is unknown.
TEST_F(DispatchTable, CallerTagClearsThePrimaryThreadFlagAfterEveryRequest) {
    kel::dict::ThreadMan::PrimaryThread = 1;
    Dispatcher("NOSUCH", "", "");
    EXPECT_EQ(kel::dict::ThreadMan::PrimaryThread, 1);
    Dispatcher("NOSUCH", "tag", "");
    EXPECT_EQ(kel::dict::ThreadMan::PrimaryThread, 0);
    kel::dict::ThreadMan::PrimaryThread = 1;
    kel::base::services().BalanceReportWizard = nullptr;  // a wizard this build does not hold
    // The flag must be 0 even though an exception leaves the Dispatcher call, so the clearing may
    // not depend on the request reaching its normal end.
    EXPECT_THROW(Dispatcher("TOTALS", "tag", ""), kel::base::ReportNotAvailable);
    EXPECT_EQ(kel::dict::ThreadMan::PrimaryThread, 0);
}

// Replaces the service hooks with recorders and checks how each request cuts its text into
// arguments. The calls are compared in order, so a request added here needs its expected entry at
// the same position.
TEST_F(DispatchTable, LoopsAndWizardsReachTheirServices) {
    struct Call {
        std::string what;
        long session;
        std::string text;
        int flag;
    };
    // The lambdas below hold a reference to this vector, so they may be called only while the test
    // body is running.
    std::vector<Call> calls;
    auto& s = kel::base::services();
    s.SBLoopControl = [&](kel::rt::LONG id, std::string_view text, kel::rt::BYTE flag) {
        calls.push_back({"SBLoopControl", id, std::string(text), flag});
    };
    s.BalanceReportWizard = [&](kel::rt::BYTE b) { calls.push_back({"BalanceReportWizard", 0, "", b}); };
    s.MagLogReportWizard = [&] { calls.push_back({"MagLogReportWizard", 0, "", 0}); };
    s.ImpFilerReport = [&](kel::rt::LONG id) { calls.push_back({"ImpFilerReport", id, "", 0}); };
    s.UploadSummaryRpt = [&](kel::rt::LONG id, kel::rt::BYTE a, kel::rt::BYTE r, kel::rt::BYTE w) {
        // Packs three one-digit flags into one number so that they fit the common record: 110
        // stands for a = 1, r = 1 and w = 0.
        calls.push_back({"UploadSummaryRpt", id, "", a * 100 + r * 10 + w});
    };
    // UPLOOP reads the leading digits as the session and the rest as text. With "X" behind the
    // number the flag is 0; with nothing or only blanks behind it the text is empty and the flag
    // is 1. WEBLOOP passes its text uncut with session 0, even where the text contains a number.
    Dispatcher("UPLOOP", "", "000000001234 X");
    Dispatcher("UPLOOP", "", "000000001234");
    Dispatcher("UPLOOP", "", "000000001234   ");
    Dispatcher("WEBLOOP", "", "any text, 12");
    Dispatcher("TOTALS", "", "");
    Dispatcher("totals945", "", "");
    Dispatcher("MAGLOGTOT", "", "");
    Dispatcher("FILERIMP", "", "77");
    Dispatcher("SBRPT", "", "88");
    const std::vector<std::tuple<std::string, long, std::string, int>> expected = {
        {"SBLoopControl", 1234, "X", 0},     {"SBLoopControl", 1234, "", 1}, {"SBLoopControl", 1234, "", 1},
        {"SBLoopControl", 0, "any text, 12", 0}, {"BalanceReportWizard", 0, "", 0}, {"BalanceReportWizard", 0, "", 1},
        {"MagLogReportWizard", 0, "", 0},    {"ImpFilerReport", 77, "", 0},  {"UploadSummaryRpt", 88, "", 110},
    };
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].what, std::get<0>(expected[i])) << i;
        EXPECT_EQ(calls[i].session, std::get<1>(expected[i])) << i;
        EXPECT_EQ(calls[i].text, std::get<2>(expected[i])) << i;
        EXPECT_EQ(calls[i].flag, std::get<3>(expected[i])) << i;
    }
}

// A missing service is reported twice: by a message box for the user and by an exception for the
// caller. The box names the service, MagLogReportWizard, and not the request MAGLOGTOT.
TEST_F(DispatchTable, AServiceNotBuiltSaysSoAndEndsTheRequest) {
    kel::base::services() = {};  // the library registers its services at load: here none is built
    EXPECT_THROW(Dispatcher("MAGLOGTOT", "", ""), kel::base::ReportNotAvailable);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "MagLogReportWizard: this report is not available yet.");
}

class SessionLoop : public EntryTest {};

// The tags are set as 7 then 2, but the runs come as 2 then 7, so the order follows the form type
// and not the tagging. Form type 10 from the request gets no run of its own, because it is not
// tagged. The first tag argument, 46, is also the report mode of the runs.
TEST_F(SessionLoop, EFileSessionRunsTheTaggedFormTypesInOrder) {
    kel::dict::SETTAG::PTRM(46, 7);
    kel::dict::SETTAG::PTRM(46, 2);
    Dispatcher("MAGALL", "", "10,55");
    ASSERT_EQ(runs_.size(), 2u);
    EXPECT_EQ(runs_[0].procedure, "Form1099A_RptEx");
    EXPECT_EQ(runs_[1].procedure, "Form1099G_RptEx");
    for (const RecordedRun& r : runs_) {
        EXPECT_EQ(r.job.ReportMode, 46);
        EXPECT_EQ(+r.job.SessionID, 55);
        EXPECT_EQ(r.job.PrintCustomNotes, 1);
        EXPECT_EQ(r.job.SkipNotesEntry, 1);
    }
}

// With nothing tagged, the form types come from the MagLog records whose XmitFormID is the
// requested 55. The records hold 10, 2, 10 and 6, which become runs for 2, 6 and 10: sorted, with
// the double 10 run once. The record of transmittal 56 stays out, and so does the one that has 55
// in Form6559ID.
TEST_F(SessionLoop, EFileSessionWithoutTagsRunsEachFormTypeOfItsLogsOnce) {
    kel::dict::DataBuilder b;
    for (int ft : {10, 2, 10, 6}) b.add("MagLog", {{"SessionID", std::int64_t{1}}, {"FormType", std::int64_t{ft}}, {"XmitFormID", std::int64_t{55}}});
    b.add("MagLog", {{"FormType", std::int64_t{4}}, {"XmitFormID", std::int64_t{56}}});
    b.add("MagLog", {{"FormType", std::int64_t{20}}, {"Form6559ID", std::int64_t{55}}});
    Dispatcher("MAGALL", "", "10,55");
    std::vector<std::string> got;
    for (const RecordedRun& r : runs_) got.push_back(r.procedure);
    EXPECT_EQ(got, (std::vector<std::string>{"Form1099A_RptEx", "Form1098E_RptEx", "Form1099Misc_RptEx"}));

    // A W-2 request reads the W-2 transmittal field.
    runs_.clear();
    Dispatcher("MAGALL", "", "20,55");
    ASSERT_EQ(runs_.size(), 1u);
    EXPECT_EQ(runs_[0].procedure, "FormW2_RptExSQL");

    runs_.clear();
    Dispatcher("MAGALL", "", "10,99");
    EXPECT_TRUE(runs_.empty());
}

// Each run gets the key of an ImpLog record as its SessionID, not the 300 that was asked for. The
// plain IMPORT request in the table above passes 300 itself. The log of session 301 lies between
// the two matches and must be passed over.
TEST_F(SessionLoop, ImportMasterRunsOneReportPerImportLogOfTheSession) {
    kel::dict::DataBuilder b;
    std::int64_t a = b.add("ImpLog", {{"SessionID", std::int64_t{300}}, {"FormType", std::int64_t{6}}});
    b.add("ImpLog", {{"SessionID", std::int64_t{301}}, {"FormType", std::int64_t{6}}});
    std::int64_t c = b.add("ImpLog", {{"SessionID", std::int64_t{300}}, {"FormType", std::int64_t{6}}});
    Dispatcher("IMPMAST", "", "6,300");
    ASSERT_EQ(runs_.size(), 2u);
    EXPECT_EQ(+runs_[0].job.SessionID, a);
    EXPECT_EQ(+runs_[1].job.SessionID, c);
    EXPECT_EQ(runs_[0].job.ReportMode, 16);
}

// Each run may see only the TaxRecIDs of its own form type: 11 and 13 for type 2, taken from two
// different MagLogIDs, then 12 for type 7. Record 14 belongs to another session and never appears.
// Both ways of reading the data must give the same result.
TEST_F(SessionLoop, StateSessionTagsEachFormTypesFormsForItsRunOnly) {
    for (bool sql : {true, false}) {
        SCOPED_TRACE(sql ? "SQL" : "key reading");
        kel::dict::GLO::UseSQL = sql;
        runs_.clear();
        kel::dict::DataBuilder b;
        // Each pass has its own session number, so records added by the first pass cannot match
        // the request of the second. The stray record uses session + 10, that is 80 or 81, which
        // neither pass asks for.
        std::int64_t session = sql ? 70 : 71;
        b.add("MagLogSt", {{"MagLogID", std::int64_t{1}}, {"SessionID", session}, {"TaxRecID", std::int64_t{11}}, {"FormType", std::int64_t{2}}, {"AgRecSeq", std::int64_t{0}}});
        b.add("MagLogSt", {{"MagLogID", std::int64_t{1}}, {"SessionID", session}, {"TaxRecID", std::int64_t{12}}, {"FormType", std::int64_t{7}}, {"AgRecSeq", std::int64_t{0}}});
        b.add("MagLogSt", {{"MagLogID", std::int64_t{2}}, {"SessionID", session}, {"TaxRecID", std::int64_t{13}}, {"FormType", std::int64_t{2}}, {"AgRecSeq", std::int64_t{0}}});
        b.add("MagLogSt", {{"MagLogID", std::int64_t{3}}, {"SessionID", session + 10}, {"TaxRecID", std::int64_t{14}}, {"FormType", std::int64_t{2}}, {"AgRecSeq", std::int64_t{0}}});
        kel::dict::SETTAG::PTRM(47, 2);
        kel::dict::SETTAG::PTRM(47, 7);
        Dispatcher("MAGSUBALL", "", "2," + std::to_string(session) + ",NY");
        ASSERT_EQ(runs_.size(), 2u);
        EXPECT_EQ(runs_[0].tagsDuringRun, (std::vector<kel::rt::LONG>{11, 13}));
        EXPECT_EQ(runs_[1].tagsDuringRun, (std::vector<kel::rt::LONG>{12}));
        EXPECT_EQ(runs_[0].job.ReportMode, 47);
        // Zero counts show that the tags set for a run are gone afterwards. Tags left from type 2
        // would otherwise mix into a later report of that form type.
        EXPECT_EQ(kel::dict::CNTTAG::PTRM(2), 0);
        EXPECT_EQ(kel::dict::CNTTAG::PTRM(7), 0);
        EXPECT_EQ(runs_[0].noteDuringRun, "eFile Generation Filename: ");
        kel::dict::NEWTAG::PTRM(47);
    }
}

TEST_F(SessionLoop, ChoicesOfTheFirstRunStayForTheFollowingRuns) {
    kel::dict::SETTAG::PTRM(46, 2);
    kel::dict::SETTAG::PTRM(46, 4);
    // The hook gets the job by reference and changes it during the first run. The record of that
    // run still shows order 0, so it holds the job as it was before the hook. The second run
    // starts with 25 and skips the branch, hence its PreviewMode of 1 can only have been carried
    // over.
    onRun_ = [](TypeRptJobParms& job) {
        if (job.ReportOrder == 0) {
            job.ReportOrder = 25;
            job.PreviewMode = 1;
        }
    };
    Dispatcher("MAGALL", "", "2,9");
    ASSERT_EQ(runs_.size(), 2u);
    EXPECT_EQ(runs_[0].job.ReportOrder, 0);
    EXPECT_EQ(runs_[1].job.ReportOrder, 25);
    EXPECT_EQ(runs_[1].job.PreviewMode, 1);
}

}  // namespace
}  // namespace kel::test
