// The dialogs, answered by the scripted UI.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/dict/globals.h"
#include "platform/glo/glo.h"
#include "platform/runtime/dates.h"
#include "platform/ui/ui.h"

using namespace kel::glo;

namespace {

// Each test installs its scripted answers with answer() and then calls a dialog function, which
// finds the script through the process-wide current UI.
class Dialogs : public ::testing::Test {
protected:
    // Entries are used up in list order, one for each dialog shown. A second call within a test
    // replaces the script, dropping whatever was left of the first.
    void answer(const std::string& json) {
        kel::ui::setCurrent(kel::ui::Scripted::fromJson(json, "test answers", kel::ui::Scripted::Mode::Strict));
    }
    // The current UI and the dictionary globals outlive a test. Without this, the payer types
    // added by one test would still be listed for the next.
    void TearDown() override {
        kel::ui::setCurrent(nullptr);
        kel::dict::ResetGlobals();
    }
};

// The job record's option fields, as a report hands them over.
struct Job {
    // The defaults differ from what the first test picks (order 0 against 25, preview 2 against 0,
    // validation 1 against 3), so each of those checks proves a write.
    BYTE ReportMode = 2, ReportOrder = 0, PreviewMode = 2, ValidationMode = 1, PrintCustomNotes = 0,
         PrintTotalsOnly = 0, FormType = 10, PrintTransactions = 0;
};

// This type and Job are local to this file, so the dialog functions must reach the fields by name
// through a template. Renaming a field here breaks the call.
struct Pdf {
    // 45 bytes of text and the closing zero.
    kel::rt::CString<46> USERPASSWORD;
    BYTE USEPASSWORD = 0, PREVIEWPDF = 0, HARDCOPY = 0, ENCRYPTTYPE = 0, ENCRYPTKEYLEN = 0, SPECVERSIONPDF = 0;
};

}  // namespace

TEST_F(Dialogs, PrintOptionsWriteTheChoicesIntoTheJob) {
    // Choices are given by their label and come back as codes: "TIN" becomes order 25, "Print"
    // preview mode 0, and "Only forms with errors" validation mode 3.
    answer(R"([{"id":"glo.printoptions","fields":{"Order":"TIN","Output":"Print",
               "Validation":"Only forms with errors","TotalsOnly":"1"},"button":"OK"}])");
    Job job;
    EXPECT_EQ(SetPrintOptions(job), 1);
    EXPECT_EQ(job.ReportOrder, 25);
    EXPECT_EQ(job.PreviewMode, 0);
    EXPECT_EQ(job.ValidationMode, 3);
    EXPECT_EQ(job.PrintTotalsOnly, 1);
    // The script has no answer for this field, and OK leaves it at its default.
    EXPECT_EQ(job.ReportMode, 2);
}

TEST_F(Dialogs, CancelledPrintOptionsLeaveTheJobAlone) {
    answer(R"([{"id":"glo.printoptions","cancel":true}])");
    Job job;
    // A value other than the default 0 shows both an overwrite and a reset.
    job.ReportOrder = 29;
    EXPECT_EQ(SetPrintOptions(job), 0);
    EXPECT_EQ(job.ReportOrder, 29);
    // Cancel leaves even the undecided 2 in place, whereas OK turns it into 1.
    EXPECT_EQ(job.PreviewMode, 2);
}

TEST_F(Dialogs, AnOrderOfTheCallersOwnIsKeptWhenNotChanged) {
    // OK with no fields: the user accepts the dialog as it opened.
    answer(R"([{"id":"glo.printoptions","button":"OK"}])");
    Job job;
    job.ReportOrder = 29;
    EXPECT_EQ(SetPrintOptions(job), 1);
    EXPECT_EQ(job.ReportOrder, 29);
    EXPECT_EQ(job.PreviewMode, 1);  // "ask" comes back as a decision
}

TEST_F(Dialogs, PdfOptionsSetEncryptionForAUserPassword) {
    // Encryption is answered "None" on purpose: the user password alone must switch it on, giving
    // type 2 and key length 16.
    answer(R"([{"id":"glo.pdfoptions","fields":{"Version":"1.6","Encryption":"None",
               "UserPassword":"s3cret","OpenAfter":"1"},"button":"OK"}])");
    Pdf pdf;
    SetOptionsForPDF(pdf);
    EXPECT_EQ(pdf.USERPASSWORD.str(), "s3cret");
    EXPECT_EQ(pdf.USEPASSWORD, 1);
    EXPECT_EQ(pdf.ENCRYPTTYPE, 2);
    EXPECT_EQ(pdf.ENCRYPTKEYLEN, 16);
    // The version's digits sit one to a half byte: "1.6" becomes 0x16, which is 22 in decimal.
    EXPECT_EQ(pdf.SPECVERSIONPDF, 0x16);
    EXPECT_EQ(pdf.PREVIEWPDF, 1);
    EXPECT_EQ(pdf.HARDCOPY, 0);
}

// A password is kept whole or refused, never cut: 45 bytes of UTF-8 fit the field, a longer one
// is refused with the reason (a terminal asks again; a script cannot, so its run ends there).
TEST_F(Dialogs, PdfPasswordsLongerThanTheirFieldAreRefusedNeverCut) {
    // The last letter takes two bytes, so these are 44 characters but 45 bytes. The limit is thus
    // tested on bytes, at its exact edge.
    const std::string fits = std::string(43, 'p') + "\xC3\xA4";  // 45 bytes
    answer(R"([{"id":"glo.pdfoptions","fields":{"UserPassword":")" + fits + R"("},"button":"OK"}])");
    Pdf pdf;
    SetOptionsForPDF(pdf);
    EXPECT_EQ(pdf.USERPASSWORD.str(), fits);
    EXPECT_EQ(pdf.USEPASSWORD, 1);

    // 46 bytes, one more than fits.
    answer(R"([{"id":"glo.pdfoptions","fields":{"UserPassword":")" + std::string(46, 'q') + R"("},"button":"OK"}])");
    // A fresh record, so the checks after the catch see just what the refused call wrote.
    Pdf again;
    try {
        SetOptionsForPDF(again);
        // Reached when nothing is thrown; without it an accepted password would skip the catch and
        // its check unnoticed.
        ADD_FAILURE() << "a password longer than its field was taken";
    } catch (const kel::ui::ScriptError& e) {
        EXPECT_NE(std::string(e.what()).find("The password is too long: it holds at most 45 characters"),
                  std::string::npos)
            << e.what();
    }
    // The refusal comes before any write: neither the text nor the flag that announces it has
    // changed.
    EXPECT_EQ(again.USERPASSWORD.str(), "");
    EXPECT_EQ(again.USEPASSWORD, 0);
}

TEST_F(Dialogs, CustomNoteIsEditedAndCutTo712) {
    // Unlike a password, a note that is too long is cut: of 800 characters the first 712 stay and
    // 88 are dropped, as CString<713> needs one byte for the closing zero.
    const std::string longNote(800, 'n');
    answer(R"([{"id":"glo.customnote","fields":{"Note":")" + longNote + R"(","Print":"1"},"button":"OK"},
              {"id":"glo.customnote","cancel":true}])");
    kel::rt::CString<713> note("old note");
    EXPECT_EQ(ReportCustomNoteEntry(note, 0), 1);
    EXPECT_EQ(note.str(), std::string(712, 'n'));
    // The second script entry cancels, so the note from the first call must survive.
    EXPECT_EQ(ReportCustomNoteEntry(note, 0), 0);
    EXPECT_EQ(note.str(), std::string(712, 'n'));
}

TEST_F(Dialogs, PayerTypeFromTheActiveList) {
    // The script picks by display text; the dialog has to map "Household" back to code 6.
    answer(R"([{"id":"glo.payertype","value":"Household"},{"id":"glo.payertype","cancel":true}])");
    // add() appends what the buffer holds at that moment, so the code is set before each call. The
    // answer is the second entry, which shows that the choice isn't simply the first one.
    kel::dict::GLO::ActivePayerTypes.buffer.PayerType = 1;
    kel::dict::GLO::ActivePayerTypes.add();
    kel::dict::GLO::ActivePayerTypes.buffer.PayerType = 6;
    kel::dict::GLO::ActivePayerTypes.add();
    EXPECT_EQ(SetFilterPayerType(), 1);
    EXPECT_EQ(kel::dict::GLO::FilterPayerType, 6);
    EXPECT_EQ(SetFilterPayerType(), 0);
    // Cancel returns 0 and keeps the earlier filter instead of clearing it.
    EXPECT_EQ(kel::dict::GLO::FilterPayerType, 6);
}

TEST_F(Dialogs, FormSelectAnswersTheCodeOrZero) {
    answer(R"([{"id":"glo.formselect","value":"1099-K"},{"id":"glo.formselect","cancel":true}])");
    EXPECT_EQ(FormSelect(0), 32);
    EXPECT_EQ(FormSelect(0), 0);
}

// A bad date, or a From after the Thru: a script ends there naming the dialog; a terminal asks
// again with the reason and takes the range typed next.
TEST_F(Dialogs, DateRangeRefusesABadDateOrRange) {
    // The first case fails on a single date that doesn't exist, the second on two valid dates in
    // the wrong order.
    struct Case {
        const char* fields;
        const char* says;
    } cases[] = {
        {R"({"From":"02/30/2024","Thru":"03/31/2024"})", "\"02/30/2024\" is not a date (mm/dd/yyyy)."},
        {R"({"From":"03/31/2024","Thru":"01/01/2024"})", "glo.daterange: The From date is after the Thru date."},
    };
    for (const Case& c : cases) {
        // A valid range follows the bad one. If the dialog asked a script again, it would take
        // that range and return, and the ADD_FAILURE below would report it.
        answer(std::string(R"([{"id":"glo.daterange","fields":)") + c.fields + R"(,"button":"OK"},
                  {"id":"glo.daterange","fields":{"From":"01/01/2024","Thru":"03/31/2024"},"button":"OK"}])");
        LONG from = 0, thru = 0;
        try {
            GetRuntimeDateRange("Select Log Report Date range.", from, thru);
            ADD_FAILURE() << c.fields;
        } catch (const kel::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        EXPECT_EQ(from, 0);
    }

    // The bad date must be asked again at once. If the dialog went on to Thru first, 01/01/2024
    // would land there and the checks below would fail.
    std::istringstream in("02/30/2024\n01/01/2024\n03/31/2024\n\n");
    std::ostringstream out, bar;
    kel::ui::setCurrent(std::make_unique<kel::ui::Terminal>(in, out, bar));
    LONG from = 0, thru = 0;
    EXPECT_EQ(GetRuntimeDateRange("Select Log Report Date range.", from, thru), 1);
    // The terminal was built on the local streams, which are gone by the time TearDown runs, so it
    // is dropped here.
    kel::ui::setCurrent(nullptr);
    EXPECT_EQ(from, kel::rt::dayNumber(2024, 1, 1));
    EXPECT_EQ(thru, kel::rt::dayNumber(2024, 3, 31));
    EXPECT_NE(out.str().find("\"02/30/2024\" is not a date (mm/dd/yyyy)."), std::string::npos) << out.str();
}

TEST_F(Dialogs, DateRangeCancelledKeepsTheDates) {
    answer(R"([{"id":"glo.daterange","cancel":true}])");
    // Nonzero dates, so that clearing them on cancel would show.
    LONG from = 80000, thru = 80010;
    EXPECT_EQ(GetRuntimeDateRange("Range", from, thru), 0);
    EXPECT_EQ(from, 80000);
    EXPECT_EQ(thru, 80010);
}

// The state is process-wide: INIT must find it not yet set up, and the closing KILL leaves it that
// way again.
TEST(KelGlo, InitAndKillActOnce) {
    EXPECT_TRUE(KELGLO::INIT(nullptr, nullptr));
    EXPECT_FALSE(KELGLO::INIT(nullptr, nullptr));
    EXPECT_TRUE(KELGLO::KILL());
    EXPECT_FALSE(KELGLO::KILL());
}
