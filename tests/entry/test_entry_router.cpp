// The router: job adjustments, refusals, the e-file note and the table it routes by.
#include <gtest/gtest.h>

#include "entry/job_json.h"
#include "entry_fixture.h"

namespace kel::test {
namespace {

using kel::entry::RunExtReport;

// Checks which report procedure a job reaches, what the router changes in the record on the way
// and what it says when it refuses. The tests call the router directly with a record built here or
// read from JSON; test doubles stand in for the procedures and log each run in runs_ with the job
// and the note as they were at that moment. UseSQL, CustomNote and ProgID are globals that steer
// the routing or the note, so the table tests set the ones they need before each call.
TypeRptJobParms job(int mode, int formType, int useExtended = 1) {
    TypeRptJobParms j = kel::base::clearedJob();
    j.ReportMode = static_cast<kel::rt::BYTE>(mode);
    j.FormType = static_cast<kel::rt::BYTE>(formType);
    j.UseExtended = static_cast<kel::rt::BYTE>(useExtended);
    return j;
}

// Fills DOSName4804 after the base set-up, because the e-file note takes its file name from this
// record. IRSTAX.TXT in an expected note therefore stands for this field.
class Router : public EntryTest {
protected:
    void SetUp() override {
        EntryTest::SetUp();
        kel::dict::Record& r = kel::dict::file("FORM4804").record();
        r.clear();
        r.setText("DOSName4804", "IRSTAX.TXT");
    }
};

TEST_F(Router, RoutesEveryFormTypeByTheTable) {
    struct Case {
        int mode, formType;
        bool useSql;
        const char* procedure;  // nullptr: a message instead
        const char* message;
    };
    // Each row expects either a procedure or a message. Form type 20 depends on UseSQL as well:
    // mode 2 picks FormW2_RptExSQL or FormW2_RptEx, and mode 33 has a report with SQL but just a
    // message without it. Form type 8 in mode 32 has its transaction report while form type 2 in
    // the same mode has none. Types 0, 21 and 48 have no name and appear as "Unknown Form Type"
    // with their number.
    const std::vector<Case> cases = {
        {2, 6, true, "Form1098E_RptEx", nullptr},
        {2, 20, true, "FormW2_RptExSQL", nullptr},
        {2, 20, false, "FormW2_RptEx", nullptr},
        {33, 20, true, "AgW2_Rpt", nullptr},
        {33, 20, false, nullptr, "W-2 transaction report not available yet."},
        {32, 8, true, "Ag1099Int_Rpt", nullptr},
        {38, 14, true, "Ag1099R_Rpt", nullptr},
        {35, 9, true, "Ag1099Ltc_Rpt", nullptr},
        {36, 10, true, "Ag1099Misc_Rpt", nullptr},
        {37, 17, true, "Ag5498_Rpt", nullptr},
        {34, 19, true, "AgW2G_Rpt", nullptr},
        {32, 2, true, nullptr, "1099-A transaction report not available yet."},
        {2, 47, true, "Form1098F_RptEx", nullptr},
        {2, 38, true, "Form8966_RptEx", nullptr},
        {2, 21, true, nullptr, "The Extended Control Totals report for Form Unknown Form Type (21) has not been created yet."},
        {2, 48, true, nullptr, "The Extended Control Totals report for Form Unknown Form Type (48) has not been created yet."},
        {2, 0, true, nullptr, "The Extended Control Totals report for Form Unknown Form Type (0) has not been created yet."},
        {9, 0, true, nullptr, "The Extended Control Totals report for Form Unknown Form Type (0) has not been created yet."},
        // A job of mode 9 with session 0 passes the router; its report refuses it.
        {9, 2, true, "Form1099A_RptEx", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " form type " + std::to_string(c.formType));
        kel::dict::GLO::UseSQL = c.useSql;
        runs_.clear();
        // runs_ is cleared for each row but the messages add up, so the count before the call is
        // what shows whether this row added one.
        const std::size_t before = messages().size();
        TypeRptJobParms j = job(c.mode, c.formType);
        RunExtReport(j, nullptr);
        // The two results exclude each other: a routed job shows no message, and a refused one
        // runs no procedure.
        if (c.procedure) {
            ASSERT_EQ(runs_.size(), 1u);
            EXPECT_EQ(runs_[0].procedure, c.procedure);
            EXPECT_EQ(messages().size(), before);
        } else {
            EXPECT_TRUE(runs_.empty());
            ASSERT_EQ(messages().size(), before + 1);
            EXPECT_EQ(messages().back(), c.message);
        }
    }
}

TEST_F(Router, UseExtendedZeroIsRefusedWithTheStandardMessageWhateverTheFormType) {
    // Types 2 and 20 do have extended reports, as the table above shows, so the refusal comes from
    // UseExtended alone. The messages follow this order: 21 first, then 2.
    for (int ft : {21, 2, 20}) {
        TypeRptJobParms j = job(2, ft, 0);
        RunExtReport(j, nullptr);
    }
    EXPECT_TRUE(runs_.empty());
    ASSERT_EQ(messages().size(), 3u);
    EXPECT_EQ(messages()[0], "The Standard Control Totals report for Form Unknown Form Type (21) has not been created yet.");
    EXPECT_EQ(messages()[1], "The Standard Control Totals report for Form 1099-A has not been created yet.");
}

TEST_F(Router, AProcedureNotBuiltYetAnswersAsAFormTypeWithoutOne) {
    // Registering nullptr keeps the name in the table but leaves it without code. The job is then
    // refused with the same words as a form type that has no report.
    kel::base::registerReportProcedure("Form1099A_RptEx", nullptr);
    kel::base::registerReportProcedure("Ag1099Int_Rpt", nullptr);
    TypeRptJobParms a = job(2, 2), t = job(32, 8);
    RunExtReport(a, nullptr);
    RunExtReport(t, nullptr);
    EXPECT_TRUE(runs_.empty());
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "The Extended Control Totals report for Form 1099-A has not been created yet.",
                              "1099-INT transaction report not available yet."}));
    // The set of names is fixed: a procedure under a name the router does not know is an error, so
    // a misspelt registration cannot go unnoticed.
    EXPECT_THROW(kel::base::registerReportProcedure("Form9999_RptEx", [](TypeRptJobParms&) {}), kel::Error);
}

TEST_F(Router, TransactionJobsReachTheirReportWithoutOrderAndValidation) {
    TypeRptJobParms j = job(32, 8);
    j.ReportOrder = 24;
    j.ValidationMode = 2;
    RunExtReport(j, nullptr);
    ASSERT_EQ(runs_.size(), 1u);
    EXPECT_EQ(runs_[0].job.ReportOrder, 0);
    EXPECT_EQ(runs_[0].job.ValidationMode, 0);
    // The zeros are written to the caller's own record, not to a copy, so the host sees them after
    // the call.
    EXPECT_EQ(j.ReportOrder, 0);
    EXPECT_EQ(j.ValidationMode, 0);
}

TEST_F(Router, EFileJobsCarryTheTransmittalNoteDuringTheRunOnly) {
    struct Case {
        int mode, formType, progId;
        bool useSql;
        const char* note;  // during the run; nullptr: no e-file note
    };
    kel::dict::Record& w2 = kel::dict::file("FORM6559").record();
    // Cleared so that no file name can come from FORM6559. The rows with ProgID 5 or 7 expect
    // nothing after the colon, whereas those with 4 or 6 carry the name set in SetUp.
    w2.clear();
    // The note belongs to modes 9, 20, 46 and 47 here; mode 2 gets none. Form type 20 in mode 9
    // gets it without SQL but not with it, so UseSQL counts as well as the mode.
    const std::vector<Case> cases = {
        {46, 2, 4, true, "eFile Generation Filename: IRSTAX.TXT"},
        {9, 2, 6, true, "eFile Generation Filename: IRSTAX.TXT"},
        {20, 10, 4, true, "eFile Generation Filename: IRSTAX.TXT"},
        {47, 2, 4, true, "eFile Generation Filename: IRSTAX.TXT"},
        {46, 2, 5, true, "eFile Generation Filename: "},
        {46, 2, 7, true, "eFile Generation Filename: "},
        {9, 20, 5, false, "eFile Generation Filename: "},
        {9, 20, 4, true, nullptr},
        {2, 2, 4, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " form type " + std::to_string(c.formType));
        kel::dict::SYSTEMID::RECORD.ProgID = static_cast<kel::rt::BYTE>(c.progId);
        kel::dict::GLO::UseSQL = c.useSql;
        // The note is global, so it is emptied to keep one row's text from passing for the next
        // row's result.
        kel::dict::GLO::CustomNote = "";
        runs_.clear();
        TypeRptJobParms j = job(c.mode, c.formType);
        RunExtReport(j, nullptr);
        ASSERT_EQ(runs_.size(), 1u);
        EXPECT_EQ(runs_[0].noteDuringRun, c.note ? c.note : "");
        EXPECT_EQ(j.PrintCustomNotes, c.note ? 1 : 0);
        EXPECT_EQ(j.SkipNotesEntry, c.note ? 1 : 0);
        // The note is gone after the run, while the two flags checked above stay set in the
        // caller's record.
        EXPECT_EQ(kel::dict::GLO::CustomNote.str(), "");
    }
}

TEST_F(Router, ANoteStaysForOrdinaryJobsAndGivesWayToTheEFileNote) {
    TypeRptJobParms plain = job(2, 2);
    RunExtReport(plain, "Year-end run");
    EXPECT_EQ(runs_.back().noteDuringRun, "Year-end run");
    EXPECT_EQ(kel::dict::GLO::CustomNote.str(), "Year-end run");

    TypeRptJobParms efile = job(9, 2);
    // The e-file note takes the place of the caller's text during the run, and afterwards the
    // global is empty; the replaced text is not put back.
    RunExtReport(efile, "Year-end run");
    EXPECT_EQ(runs_.back().noteDuringRun, "eFile Generation Filename: IRSTAX.TXT");
    EXPECT_EQ(kel::dict::GLO::CustomNote.str(), "");

    kel::dict::GLO::CustomNote = "the note itself";
    // The argument points into the very string the router writes to, so emptying the target before
    // reading the source would lose the note.
    RunExtReport(plain, kel::dict::GLO::CustomNote.c_str());
    EXPECT_EQ(kel::dict::GLO::CustomNote.str(), "the note itself");

    // Longer than the note can hold: of 800 characters the first 712 are kept and the rest is
    // dropped without an error.
    const std::string longNote(800, 'n');
    RunExtReport(plain, longNote.c_str());
    EXPECT_EQ(kel::dict::GLO::CustomNote.str(), std::string(712, 'n'));
}

TEST_F(Router, TheHostsOwnFieldsComeBackUntouched) {
    // Mode 46 is an e-file job, so the router does write to this record. The other fields get
    // distinct or extreme values, which makes a shifted or narrowed one show.
    TypeRptJobParms j = kel::entry::JobFromJson(R"({"ReportMode":46,"FormType":2,"UseExtended":1,"ForceVoidBox":7,
        "ForceCorrBox":8,"IsPressureSeal":9,"TagFilers":10,"LogID":-123456,"CreditsNo":2147483647,"EFileReportType":11,
        "PrintBatchJob":5,"Barcode":"BC1","PDFFileName":"out.pdf","OutputMode":2})");
    TypeRptJobParms before = j;
    RunExtReport(j, nullptr);
    EXPECT_EQ(j.ForceVoidBox, 7);
    EXPECT_EQ(j.ForceCorrBox, 8);
    EXPECT_EQ(j.IsPressureSeal, 9);
    EXPECT_EQ(j.TagFilers, 10);
    // The plus passes the value and not a reference to the field, which lies at the odd offset 21
    // of the packed record.
    EXPECT_EQ(+j.LogID, -123456);
    EXPECT_EQ(+j.CreditsNo, 2147483647);
    EXPECT_EQ(j.EFileReportType, 11);
    // Only the two note flags changed.
    before.PrintCustomNotes = 1;
    before.SkipNotesEntry = 1;
    // Compares all bytes of the record, so a change in a field not checked by name above fails as
    // well.
    EXPECT_EQ(kel::entry::JobToHex(j), kel::entry::JobToHex(before));
}

TEST_F(Router, TheRouteObserverSeesEveryJob) {
    std::vector<kel::entry::RouteEvent> events;
    kel::entry::setRouteObserver([&](const kel::entry::RouteEvent& e) { events.push_back(e); });
    kel::base::registerReportProcedure("Form1099A_RptEx", nullptr);
    // Three kinds of route: a known procedure without code, one that is built, and form type 21,
    // which has no procedure and so reports an empty name and refused.
    TypeRptJobParms a = job(2, 2), b = job(2, 6), c = job(2, 21);
    RunExtReport(a, nullptr);
    RunExtReport(b, nullptr);
    RunExtReport(c, nullptr);
    // The observer holds a reference to the local events vector, so it has to be removed before
    // this test ends.
    kel::entry::setRouteObserver(nullptr);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].procedure, "Form1099A_RptEx");
    EXPECT_FALSE(events[0].built);
    EXPECT_EQ(events[1].procedure, "Form1098E_RptEx");
    EXPECT_TRUE(events[1].built);
    EXPECT_EQ(events[2].procedure, "");
    EXPECT_TRUE(events[2].refused);
}

}  // namespace
}  // namespace kel::test
