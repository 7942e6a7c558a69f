// The texts of the upload road, case by case: identifiers, processing instructions, file names,
// the loop's note.
#include <gtest/gtest.h>

#include <string>

#include "platform/runtime/dates.h"
#include "reports/filing/upload_texts.h"

namespace kel::reports::upload {
namespace {

// Checks the pure text builders for uploads by comparing whole strings, mostly from tables of
// cases in which one row is one combination of codes. This helper packs class, task, flags,
// session number and delivery option into an UploadSession, narrowing the small codes to BYTE, so
// a row can be written with plain ints. A builder turns that session into text, and some results
// feed another: the identifier and the forms wording both go into the control totals note. The
// file name builders take raw strings instead and return an empty optional to refuse one.
UploadSession Session(std::string cls, std::string task, int cfsfp, int corr, int session, int delivery = 0) {
    UploadSession s;
    s.Class = cls;
    s.Task = task;
    s.CFSFP = static_cast<BYTE>(cfsfp);
    s.IsCorrections = static_cast<BYTE>(corr);
    s.SessionID = session;
    s.DeliveryOption = static_cast<BYTE>(delivery);
    return s;
}

// The identifier is class, task, Y or N for CFSFP, Y or N for corrections, then the session number
// zero-padded to three digits. So R, B, 1, 1, 42 gives RBYY042.
TEST(UploadTexts, UploadIdentifier) {
    struct Case {
        const char* cls;
        const char* task;
        int cfsfp, corr, session;
        const char* want;
    };
    // Swapping the two flags would go unnoticed if they were always equal, so A/T has 1, 0 (YN)
    // and the blank class has 0, 1 (NY). The blank class keeps its place as a space, and 1234
    // shows that three digits is a minimum width, not a cut.
    for (const Case& c : {Case{"O", "P", 0, 0, 12, "OPNN012"}, Case{"O", "F", 0, 0, 7, "OFNN007"},
                          Case{"R", "B", 1, 1, 42, "RBYY042"}, Case{"A", "T", 1, 0, 999, "ATYN999"},
                          Case{" ", "P", 0, 1, 5, " PNY005"}, Case{"O", "F", 0, 0, 1234, "OFNN1234"}})
        EXPECT_EQ(BuildUploadID(Session(c.cls, c.task, c.cfsfp, c.corr, c.session)), c.want) << c.want;
}

// Task picks the sentence, delivery varies it for P and B, and the program picks the agency: 5
// reads SSA, 4 and 6 read IRS. Task F gives the same wording whatever the delivery option.
TEST(UploadTexts, SummaryInstructionByTaskDeliveryAndProgram) {
    struct Case {
        const char* task;
        int delivery, corr, progId;
        const char* want;
    };
    // The corrections prefix differs by task: P, F and T use "Corrections ", B the shorter "Corr
    // ". An unlisted delivery option adds no wording, so P with 7 leaves the bare prefix and its
    // trailing space, while B with 9 and no corrections gives an empty string.
    for (const Case& c : {
             Case{"P", 0, 0, 4, "Printed and Mailed"},
             Case{"P", 1, 0, 4, "Printed, Mailed and Web Presented"},
             Case{"P", 2, 0, 4, "Electronically Delivered"},
             Case{"P", 3, 1, 4, "Corrections Web Presented"},
             Case{"P", 7, 1, 4, "Corrections "},
             Case{"B", 0, 0, 5, "Printed, Mailed and Filed with SSA"},
             Case{"B", 1, 1, 4, "Corr Printed, Mailed, Web Presented, Filed with IRS"},
             Case{"B", 2, 0, 6, "Electronically Delivered and Filed with IRS"},
             Case{"B", 3, 1, 5, "Corr Web Presented and Filed with SSA"},
             Case{"B", 9, 0, 4, ""},
             Case{"F", 3, 0, 5, "Filed with the SSA"},
             Case{"F", 0, 1, 4, "Corrections Filed with the IRS"},
             Case{"T", 0, 0, 4, "*unknown*"},
             Case{"T", 0, 1, 4, "Corrections *unknown*"},
         }) {
        UploadSession s = Session("O", c.task, 0, c.corr, 1, c.delivery);
        EXPECT_EQ(SummaryWhatToDo(s, FilingAgency(static_cast<BYTE>(c.progId))), c.want) << c.task << c.delivery;
    }
}

TEST(UploadTexts, BulkTinInstructionIgnoresTheDeliveryOption) {
    struct Case {
        const char* task;
        int corr, progId;
        const char* want;
    };
    // Unlike the summary wording, B here takes the full "Corrections " prefix and T has a text of
    // its own. An unlisted task such as X still yields "*unknown*".
    for (const Case& c : {Case{"P", 0, 4, "Printed and Mailed"}, Case{"F", 0, 5, "Filed with the SSA"},
                          Case{"B", 1, 4, "Corrections Printed, Mailed and Filed with IRS"},
                          Case{"T", 0, 4, "Bulk Tin Matched"}, Case{"T", 1, 4, "Corrections Bulk Tin Matched"},
                          Case{"X", 0, 4, "*unknown*"}})
        for (int delivery : {0, 1, 2, 3}) {
            // Each row is repeated for delivery options 0 to 3 against one expected text, so a
            // builder that began to read the option would fail on at least one pass.
            UploadSession s = Session("O", c.task, 0, c.corr, 1, delivery);
            EXPECT_EQ(BulkTinWhatToDo(s, FilingAgency(static_cast<BYTE>(c.progId))), c.want) << c.task << delivery;
        }
}

TEST(UploadTexts, ClassFooterAndColumns) {
    EXPECT_EQ(ClassDesc("O"), "Original");
    EXPECT_EQ(ClassDesc("A"), "Additional");
    EXPECT_EQ(ClassDesc("R"), "Replacement");
    EXPECT_EQ(ClassDesc(" "), "");
    EXPECT_EQ(ClassDesc("Q"), "");

    // One session is reused on purpose: with no void date the second argument alone decides
    // between an empty footer and the reprint mark.
    UploadSession s;
    EXPECT_EQ(BigFooterMsg(s, 0), "");
    EXPECT_EQ(BigFooterMsg(s, 1), "- REPRINT -");
    // Once a void date is set, the void message replaces the reprint mark even though the argument
    // is still 1. The blanks after the name are trimmed before it goes into the sentence.
    s.VoidDate = rt::dayNumber(2019, 10, 25);
    s.VoidedBy = "Jane Roe   ";
    EXPECT_EQ(BigFooterMsg(s, 1), "* * * File voided by Jane Roe on 10/25/2019 - do not upload! * * *");

    // The form type is tested before the flag: type 6 gives "n/a" although the flag is 1.
    EXPECT_EQ(CfsfpColumn(6, 1), "n/a");    // 1098-E is outside the CFSFP
    EXPECT_EQ(CfsfpColumn(10, 0), "No");    // 1099-MISC
    EXPECT_EQ(CfsfpColumn(8, 1), "YES");    // 1099-INT
    EXPECT_EQ(LogFormName(4, 10, 1), "1099-MISC");
    EXPECT_EQ(LogFormName(5, 20, 1), "W-2 (941)");
    EXPECT_EQ(LogFormName(5, 20, 7), "W-2 (MQGE)");
    EXPECT_EQ(LogFormName(5, 26, 6), "5498-ESA (Hshl");  // "5498-ESA (Hshld)" cut at 14
}

TEST(UploadTexts, FileNamesStayInThePdfFolder) {
    // The zip name is trimmed, upper-cased and loses its .ZIP ending before .PDF is added; a name
    // without that ending just gains .PDF. The prefix chosen by 1 keeps its mixed case.
    EXPECT_EQ(ZipPdfName("abc.zip", 0), "ABC.PDF");
    EXPECT_EQ(ZipPdfName("abc.zip", 1), "CompleteWizABC.PDF");
    EXPECT_EQ(ZipPdfName("UP000001.ZIP  ", 0), "UP000001.PDF");
    EXPECT_EQ(ZipPdfName("upload", 0), "UPLOAD.PDF");
    // Either kind of slash causes a refusal, wherever it stands, and so does a name that is empty
    // or all blanks.
    for (const char* hostile : {"../abc.zip", "sub/abc.zip", "..\\abc.zip", "a\\b.zip", "/etc/x.zip", "", "   "})
        EXPECT_FALSE(ZipPdfName(hostile, 0).has_value()) << hostile;

    // In contrast to the zip names, the letter case is kept. An existing .pdf ending in either
    // case stays as it is, and .PDF is added only when it is lacking.
    EXPECT_EQ(SafePdfName("Merged.pdf"), "Merged.pdf");
    EXPECT_EQ(SafePdfName("Merged"), "Merged.PDF");
    EXPECT_EQ(SafePdfName("  Web Run.PDF  "), "Web Run.PDF");
    for (const char* hostile : {"../../x.pdf", "a/b.pdf", "C:\\x.pdf", "..", "", "      "})
        EXPECT_FALSE(SafePdfName(hostile).has_value()) << hostile;

    // Day and time are passed in rather than read from the clock, so the expected names are fixed.
    // Both are written with dashes, since a slash in the date would act as a path separator.
    const LONG day = rt::dayNumber(2019, 10, 25);
    const LONG time = rt::clockNumber(14, 5, 33);
    EXPECT_EQ(LoopReportFileName(true, 15, 10, day, time), "UploadReport 15 10 10-25-2019 14-05-33.PDF");
    EXPECT_EQ(LoopReportFileName(false, 15, 10, day, time), "Report 15 10 10-25-2019 14-05-33.PDF");
    EXPECT_EQ(TempPdfName(rt::dayNumber(2020, 1, 2), rt::clockNumber(9, 0, 1)), "Temp 01-02-2020 09-00-01.PDF");
}

TEST(UploadTexts, HostileNamesGetAClearNameOrARefusal) {
    struct Case {
        const char* zip;
        const char* pdf;  // nullptr: refused
    };
    // Only one closing .zip is removed, so x.zip.zip keeps its inner one and a.zip.b loses
    // nothing. A bare .zip leaves no name, and control characters or a leading dot also lead to
    // refusal.
    for (const Case& c : {Case{".zip", nullptr}, Case{".ZIP  ", nullptr}, Case{"x.zip.zip", "X.ZIP.PDF"},
                          Case{"a.zip.b", "A.ZIP.B.PDF"}, Case{"new\nline.zip", nullptr}, Case{"tab\t.zip", nullptr},
                          Case{".hidden.zip", nullptr}}) {
        const auto got = ZipPdfName(c.zip, 0);
        // The null check has to come first, because comparing a returned string with a null char
        // pointer is undefined. On an unexpected result the message shows the name that was
        // produced.
        if (c.pdf) EXPECT_EQ(got, c.pdf) << c.zip;
        else EXPECT_FALSE(got.has_value()) << c.zip << " gave " << got.value_or("");
    }
    for (const char* hostile : {"Merged\n.pdf", "Mer\tged", "x\r.pdf", "\x7F.pdf", ".pdf", ".Merged.PDF"})
        EXPECT_FALSE(SafePdfName(hostile).has_value()) << hostile;
}

TEST(UploadTexts, FormsAreByTaskAndDelivery) {
    struct Case {
        const char* task;
        int delivery, corr;
        const char* want;
        int genMag;
    };
    // genMagTotals follows the task alone: 1 for F and B, 0 for P and T, even when the delivery
    // option is unlisted and the text stops at "to be ".
    for (const Case& c : {
             Case{"P", 0, 0, "to be Printed and Mailed", 0},
             Case{"P", 1, 0, "to be Printed, Mailed and Web Presented", 0},
             Case{"P", 2, 1, "CORRECTIONS to be Electronically Delivered", 0},
             Case{"P", 3, 0, "to be Web Presented", 0},
             Case{"P", 4, 0, "to be ", 0},
             Case{"F", 2, 0, "to be Filed with the IRS", 1},
             Case{"B", 0, 0, "to be Printed, Mailed and Filed", 1},
             Case{"B", 1, 1, "CORRECTIONS to be Printed, Mailed, Web Presented and Filed", 1},
             Case{"B", 2, 0, "to be Electronically Delivered and Filed", 1},
             Case{"B", 3, 0, "to be Web Presented and Filed", 1},
             Case{"B", 5, 0, "to be ", 1},
             Case{"T", 0, 0, "to be used for custom processing", 0},
         }) {
        // No agency is passed here, unlike in the summary wording, so the F row expects the IRS
        // text from the session alone.
        FormsAre f = BuildFormsAre(Session("O", c.task, 0, c.corr, 1, c.delivery));
        EXPECT_EQ(f.text, c.want) << c.task << c.delivery;
        EXPECT_EQ(f.genMagTotals, c.genMag) << c.task << c.delivery;
    }
}

TEST(UploadTexts, NoteLinesAndTheirLimit) {
    UploadSession s = Session("R", "B", 1, 1, 42, 1);
    s.LogCount = 3;
    s.ZipPath = "C:\\Uploads\\";
    s.ZipName = "RB42.ZIP";
    const std::string id = BuildUploadID(s);
    const FormsAre f = BuildFormsAre(s);
    // The note joins its lines with CRLF and puts none after the last. Path and file name are
    // joined as they stand, so ZipPath must bring its own closing backslash. The exact match also
    // proves that the optional lines are absent while their fields are unset.
    EXPECT_EQ(ControlTotalsNote(s, id, 2, f.text),
              "These Control Totals are associated with Upload Identifier: RBYY042\r\n"
              "This is Report #2 of the 3 Control Total Reports required for this upload.\r\n"
              "These forms are CORRECTIONS to be Printed, Mailed, Web Presented and Filed by the Service Bureau.\r\n"
              "Upload file: C:\\Uploads\\RB42.ZIP");

    s.ForceCorrections = 1;
    s.AdditionalText = "Rush";
    const std::string withExtras = ControlTotalsNote(s, id, 2, f.text);
    EXPECT_NE(withExtras.find("RB42.ZIP\r\nThese forms will be forced as corrections.\r\nAdditional text: Rush"),
              std::string::npos);

    // 900 characters overrun the limit by themselves, so the note must be cut to 712. The intact
    // opening and the final x show that the loss falls on the tail of the additional text, not on
    // the fixed lines before it.
    s.AdditionalText = std::string(900, 'x');
    const std::string cut = ControlTotalsNote(s, id, 2, f.text);
    EXPECT_EQ(cut.size(), 712u);
    EXPECT_EQ(cut.substr(0, 60), "These Control Totals are associated with Upload Identifier: ");
    EXPECT_EQ(cut.back(), 'x');
}

}  // namespace
}  // namespace kel::reports::upload
