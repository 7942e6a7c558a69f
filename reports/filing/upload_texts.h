#pragma once
// The texts of the upload road: what the upload summary sheet, the bulk TIN-matching sheet and
// the service-bureau loop compute from one upload session (UpSession) and its logs. Pure
// functions of their arguments; the sheets and the loop print or store what they answer.
//
// What callers may rely on:
// - UploadSession is the UpSession record as these reports read it, numbers and texts in the
//   runtime's types (Class and Task keep their one character, blank when the field is empty).
// - Every name answered for a file inside the PDF folder (SafePdfName, ZipPdfName) holds no "/",
//   no "\" and no "..", and ends in ".PDF": a name from the host or the database never reaches
//   outside the folder. A name that cannot be made safe is refused (nullopt).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/values.h"

namespace kel::dict {
class Record;
}

namespace kel::reports::upload {

using kel::rt::BYTE;
using kel::rt::LONG;

struct UploadSession {
    LONG SessionID = 0;
    std::string ZipPath;
    std::string ZipName;
    LONG Uploaded = 0;
    std::string TransferMethod;
    BYTE DeliveryOption = 0;
    std::string UserName, UserEmail, UserPhone;
    std::string Class = " ";
    std::string Task = " ";
    BYTE CFSFP = 0;
    BYTE IsCorrections = 0;
    BYTE ForceCorrections = 0;
    LONG SessionDate = 0, SessionTime = 0;
    LONG LogCount = 0;
    LONG VoidDate = 0;
    std::string VoidedBy;
    std::string SignerName;
    LONG SignDate = 0, SignTime = 0;
    std::string AdditionalText;
};
// The session as the UpSession record buffer holds it.
UploadSession ReadUploadSession(const dict::Record& upSession);

// "O" Original, "A" Additional, "R" Replacement, "" for any other class.
std::string ClassDesc(std::string_view cls);
// "SSA" in the W-2 program (ProgID 5), else "IRS".
std::string FilingAgency(BYTE progId);

// The upload identifier: class, task, "Y"/"N" for the CFSFP, "Y"/"N" for corrections, and the
// session number in at least three digits with leading zeros ("OPNN012"; a number above 999 is
// written whole, never cut).
std::string BuildUploadID(const UploadSession& s);

// The processing instruction of the summary sheet (at most 64 characters): the corrections
// prefix ("Corr " for task "B", "Corrections " otherwise) and the instruction by task and
// delivery option.
std::string SummaryWhatToDo(const UploadSession& s, std::string_view filingAgency);
// The processing instruction of the bulk TIN-matching sheet: prefix "Corrections " for every
// corrections upload, the instruction by task only. Its longest text, "Corrections Printed,
// Mailed and Filed with IRS", has 46 characters and is kept whole (the sheet prints 64).
std::string BulkTinWhatToDo(const UploadSession& s, std::string_view filingAgency);

// The page-footer banner (80 characters at most): the void notice with the void date as
// mm/dd/yyyy, else "- REPRINT -" for a reprint, else blank.
std::string BigFooterMsg(const UploadSession& s, BYTE reprint);

// The CFSFP column of a log line in the 1099 program: "n/a" for a form type outside the program,
// "No" or "YES" by the log's flag.
std::string CfsfpColumn(BYTE formType, BYTE logCfsfp);
// The form-type column: the form name (14 characters at most); in the W-2 program followed by
// the payer-type text in brackets, cut to 14.
std::string LogFormName(BYTE progId, BYTE formType, BYTE logCfsfp);

// A file name for the PDF folder, or nullopt when it is blank, holds "/", "\", "..", or a
// control character (a new line, a tab), or begins with "." (a hidden file). A name that does not
// end in ".PDF" (in any letter case) gets ".PDF" added.
std::optional<std::string> SafePdfName(std::string_view name);
// The sheet's PDF name: the upload file's name upper-cased, its last ".ZIP" turned into ".PDF"
// ("abc.zip" -> "ABC.PDF", "x.zip.zip" -> "X.ZIP.PDF"), with "CompleteWiz" in front for the
// completing upload wizard; made safe as SafePdfName makes it. ".zip" alone names nothing: nullopt.
std::optional<std::string> ZipPdfName(std::string_view zipName, BYTE completeWizard);

// What the service bureau does with the forms (the loop's note line 3), and the job record's
// GenMagTotals that goes with it.
struct FormsAre {
    std::string text;
    BYTE genMagTotals = 0;
};
FormsAre BuildFormsAre(const UploadSession& s);

// The note of one control-totals report of the printer and upload PDF runs, lines joined by
// CR LF, cut at 712 characters.
inline constexpr std::size_t kNoteLimit = 712;
std::string ControlTotalsNote(const UploadSession& s, std::string_view uploadID, LONG reportNo,
                              std::string_view formsAre);

// The bands a sheet prints after the log lines, in order, by the session's state (first match
// wins): voided, uploaded (or the completing wizard), before the upload.
std::vector<std::string> ClosingBands(const UploadSession& s, BYTE completeWizard, bool bulkTin);

// The date and time parts of the loop's file names: "10-25-2019" and "14-05-33".
std::string FileDate(LONG day);
std::string FileTime(LONG clock);
// "UploadReport 15 10 10-25-2019 14-05-33.PDF" (upload PDF run) or "Report ..." (web PDF run).
std::string LoopReportFileName(bool uploadRun, LONG filerID, BYTE formType, LONG day, LONG clock);
// "Temp 10-25-2019 14-05-33.PDF".
std::string TempPdfName(LONG day, LONG clock);

}  // namespace kel::reports::upload
