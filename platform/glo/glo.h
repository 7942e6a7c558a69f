#pragma once
// kel::glo: the global-procedures library. Display names and texts of the system's codes, the
// print-options, PDF-options, custom-note, payer-type, form-type and date-range dialogs, and the
// generated PDF owner passwords.
//
// What callers may rely on:
// - The name and text look-ups never fail: a code without a name answers a text that names the
//   code ("Unknown Form Type (21)"), except GetAgTableName, which answers "" for a form type that
//   has no transaction table.
// - Texts keep to the widths the reports print them in: StatusString at most 15 characters,
//   GetCorrType at most 21 (the report puts "C - " in front and holds 25).
// - Every dialog goes through platform/ui (kel::ui::current()) under a stable prompt id, named
//   below per operation; a cancelled dialog changes nothing it was given.
// - GenPassword draws from OpenSSL's RAND_bytes; when the random source fails it throws kel::Error
//   rather than answer a weak password.
// - Nothing here logs a password.
//
// Threads: the look-ups are pure; the dialogs may be called from any thread (the UI serialises
// its prompts). INIT and KILL act once; the library keeps no other state.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pdfmake/pdfmake.h"
#include "platform/runtime/values.h"

namespace kel::dict {
class ErrorClass;
class IniClass;
}  // namespace kel::dict

namespace kel::glo {

using kel::rt::BYTE;
using kel::rt::LONG;

// ---- names of codes -------------------------------------------------------------------------
// The display name of a form-type code: "1098", "1099-MISC", "W-2", "1042-S", ... for the 31 form
// types; 75 "Filer", 78 "Form Type", 82 "eFile Session" (the non-form codes that number tag
// sets); any other code "Unknown Form Type (n)".
std::string GetFormName(BYTE formType);
// The form-type codes that have a form (the 31 of the FormType table), ascending.
const std::vector<BYTE>& FormTypeCodes();
// Nonzero for the forms of the combined federal/state filing program: 1099-B, 1099-DIV, 1099-G,
// 1099-INT, 1099-K, 1099-MISC, 1099-OID, 1099-PATR, 1099-R and 5498.
BYTE FormIsCFSFP(BYTE formType);
// The transaction table of a form type: 8 "Ag1099Int", 9 "Ag1099Ltc", 10 "Ag1099Misc",
// 14 "Ag1099R", 17 "Ag5498", 19 "AgW2G", 20 "AgW2"; "" for every other code.
std::string GetAgTableName(BYTE formType);

// ---- status and correction texts ------------------------------------------------------------
// The text of a form status (at most 15 characters). `brief` 1 answers the text alone; 0 adds the
// code in brackets ("Pending (0)"), cut to 15. The texts are the same for every form type; the
// form type is taken for the callers' sake and not otherwise used.
//   0 Pending  1 Printed  2 Deleted  3 Filed  4 Uploaded  5 Ready to File  6 Accepted
//   7 Rejected  8 Exported  9 Archived
//   10-99: "Corr " and the text of the last digit ("Corr Pending", "Corr Filed", ...; 5 "Corr Ready")
//   100-104, 106-149 "HOLD" ("HOLD n" for 101-104, 106-149); 105 "HOLD Zero Drop"
//   any other: "Status n"
std::string StatusString(BYTE formStatus, BYTE brief, BYTE formType);
// The text of a type of correction (at most 21 characters), followed by the form's correction
// codes in brackets when any is not blank ("Type 1 Amounts (I)"):
//   1 "Type 1 Amounts"  2 "Type 2 Name/TIN"  3 "Type 2 Wrong Form"  4 "Void/Not Filed"
//   5 "State Correction"  6 "Non-Fed Change"  7 "Reprint Only"  0 "Not Specified"
//   any other: "Type n"
// `reserved` is the callers' LONG 0.
std::string GetCorrType(BYTE typeOfCorrection, char corrCode1, char corrCode2, char corrCode3,
                        LONG reserved = 0);
// The same with the codes as the record's one-character texts (blank or empty: no code).
std::string GetCorrType(BYTE typeOfCorrection, std::string_view corrCode1, std::string_view corrCode2,
                        std::string_view corrCode3, LONG reserved = 0);
// The text of a W-2 kind-of-payer code. `brief` 1 answers the short text (at most 5 characters),
// 0 the full text:
//   1 "941"/"941"  2 "Mil"/"Military"  3 "943"/"943"  4 "944"/"944"  5 "CT-1"/"CT-1"
//   6 "Hshld"/"Household"  7 "MQGE"/"Medicare Govt. Emp."  0 ""/""  other "#n"/"Payer Type n"
std::string GetPayerType(BYTE payerType, BYTE brief);
// The name of a 1042-S session type (GLO:FilterSessionType); `style` is the callers' 0:
//   1 "Original"  2 "Amended"  3 "Corrected"  4 "Pro-Rata"  5 "Pro-Rata Amended"
//   6 "Pro-Rata Corrected"  any other "All"
std::string GetSessionType(BYTE sessionType, BYTE style);

// ---- text into lines ------------------------------------------------------------------------
// Breaks a text into lines of at most `width` characters. Mode 2 breaks at blanks (a word longer
// than the width is cut at the width); any other mode cuts every `width` characters. Trailing
// blanks of the text are ignored; leading blanks of a wrapped line are dropped. width 0 is a
// kel::Error. The last argument is the callers' BYTE 0.
std::vector<std::string> BreakText(BYTE mode, BYTE width, std::string_view text);
// The same into the caller's lines: line k of the text into lines[k]; lines past the text's end
// are left as they are; lines past the array's end are dropped. Answers the number of lines the
// text has (which may be more than the array holds).
template <class Line, std::size_t K>
BYTE TextToStrings(BYTE mode, BYTE width, std::string_view text, std::array<Line, K>& lines,
                   BYTE /*reserved*/ = 0) {
    std::vector<std::string> broken = BreakText(mode, width, text);
    for (std::size_t i = 0; i < broken.size() && i < K; ++i) lines[i] = broken[i];
    return static_cast<BYTE>(broken.size() > 255 ? 255 : broken.size());
}
template <class Line, std::size_t K>
BYTE TextToStrings(BYTE mode, BYTE width, std::string_view text, Line (&lines)[K], BYTE reserved = 0) {
    std::vector<std::string> broken = BreakText(mode, width, text);
    (void)reserved;
    for (std::size_t i = 0; i < broken.size() && i < K; ++i) lines[i] = broken[i];
    return static_cast<BYTE>(broken.size() > 255 ? 255 : broken.size());
}

// ---- passwords ------------------------------------------------------------------------------
// A new password of kPasswordLength characters from kPasswordChars (letters and digits without
// the look-alikes 0 O 1 I l), each drawn uniformly from RAND_bytes. `kind` is the callers' 0.
inline constexpr std::size_t kPasswordLength = 16;
inline constexpr std::string_view kPasswordChars =
    "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
std::string GenPassword(BYTE kind = 0);

// ---- dialogs ----------------------------------------------------------------------------------
// Print options of one report run: the fields of the job record that the dialog offers.
struct PrintOptions {
    BYTE ReportOrder = 0;     // 24 name, 25 TIN, 26 account; another nonzero code is kept
    BYTE PreviewMode = 1;     // 0 print, 1 preview
    BYTE ValidationMode = 1;  // 0 none, 1 every form, 2 forms with findings, 3 forms with errors
    BYTE PrintTotalsOnly = 0;
    BYTE PrintCustomNotes = 0;
    BYTE PrintTransactions = 0;
    BYTE FormType = 0;        // shown in the caption; not changed
};
// Prompt id "glo.printoptions": a dialog with the fields "Order" (choice "Name", "TIN",
// "Account", and "As requested" when the job came with another nonzero order), "Output" (choice
// "Print", "Preview"), "Validation" (choice "None", "All forms with findings", "Only forms with
// findings", "Only forms with errors"), and the check boxes "TotalsOnly", "Notes" and
// "Transactions". Answers 0 when cancelled (the options are unchanged), else 1 with the options
// set. An order of 0 comes back as 24 (Name) unless the user chose otherwise.
BYTE AskPrintOptions(PrintOptions& options);
// SetPrintOptions(job record): the same on any record with the job record's field names.
template <class Job>
BYTE SetPrintOptions(Job& job) {
    PrintOptions o;
    o.ReportOrder = job.ReportOrder;
    o.PreviewMode = job.PreviewMode;
    o.ValidationMode = job.ValidationMode;
    o.PrintTotalsOnly = job.PrintTotalsOnly;
    o.PrintCustomNotes = job.PrintCustomNotes;
    o.PrintTransactions = job.PrintTransactions;
    o.FormType = job.FormType;
    BYTE answer = AskPrintOptions(o);
    if (answer == 0) return 0;
    job.ReportOrder = o.ReportOrder;
    job.PreviewMode = o.PreviewMode;
    job.ValidationMode = o.ValidationMode;
    job.PrintTotalsOnly = o.PrintTotalsOnly;
    job.PrintCustomNotes = o.PrintCustomNotes;
    job.PrintTransactions = o.PrintTransactions;
    return answer;
}

// The PDF choices of the options dialog.
struct PdfOptions {
    std::string UserPassword;   // at most 45 characters; blank: none
    BYTE UsePassword = 0;       // 1 when a user password is set
    BYTE PreviewPDF = 0;        // open the file after writing it
    BYTE HardCopy = 0;          // print it as well
    BYTE EncryptType = 0;       // 0 none, 2 128-bit, 3 256-bit
    BYTE EncryptKeyLen = 0;     // the key length in bytes: 16 or 32 (0 without encryption)
    BYTE SpecVersionPDF = 0x17; // 0x1N for PDF 1.N, N from 4 to 7
};
// Prompt id "glo.pdfoptions": fields "Version" (choice "1.4" .. "1.7"), "Encryption" (choice
// "None", "128-bit", "256-bit"), "UserPassword" (text), "OpenAfter" and "HardCopy" (check
// boxes). A cancelled dialog leaves the options as they were. A user password with encryption
// "None" sets 128-bit encryption (a password is never stored in a file it cannot protect).
void AskPdfOptions(PdfOptions& options);
// SetOptionsForPDF(ThisPDF): the same on any record with the TypeParmsPDF field names.
template <class Pdf>
void SetOptionsForPDF(Pdf& pdf) {
    PdfOptions o;
    o.UserPassword = std::string(pdf.USERPASSWORD.view());
    o.UsePassword = pdf.USEPASSWORD;
    o.PreviewPDF = pdf.PREVIEWPDF;
    o.HardCopy = pdf.HARDCOPY;
    o.EncryptType = pdf.ENCRYPTTYPE;
    o.EncryptKeyLen = pdf.ENCRYPTKEYLEN;
    o.SpecVersionPDF = pdf.SPECVERSIONPDF ? pdf.SPECVERSIONPDF : BYTE{0x17};
    AskPdfOptions(o);
    pdf.USERPASSWORD = o.UserPassword;
    pdf.USEPASSWORD = o.UsePassword;
    pdf.PREVIEWPDF = o.PreviewPDF;
    pdf.HARDCOPY = o.HardCopy;
    pdf.ENCRYPTTYPE = o.EncryptType;
    pdf.ENCRYPTKEYLEN = o.EncryptKeyLen;
    pdf.SPECVERSIONPDF = o.SpecVersionPDF;
}

// Prompt id "glo.customnote": fields "Note" (text, at most 712 characters) and "Print" (check
// box, initially on). Answers whether to print the notes; the note takes the text entered.
// Cancelled: the note is unchanged and the answer is 0. `reserved` is the callers' BYTE 0.
BYTE ReportCustomNoteEntry(kel::rt::CString<713>& note, BYTE reserved = 0);

// Prompt id "glo.payertype": a choice of the payer types of GLO:ActivePayerTypes (all seven when
// it is empty), by their full texts. Answers 1 with GLO:FilterPayerType set to the one chosen, or
// 0 when cancelled (GLO:FilterPayerType unchanged).
BYTE SetFilterPayerType();

// Prompt id "glo.formselect": a choice of the form types ("1098", "1099-A", ... in code order).
// Answers the code chosen, or 0 when cancelled. `reserved` is the callers' BYTE 0.
BYTE FormSelect(BYTE reserved = 0);

// Prompt id "glo.daterange": the prompt text with the fields "From" and "Thru" as dates
// "mm/dd/yyyy" (blank: no date, day 0). Answers 1 with both dates set when accepted, 0 when
// cancelled (the dates unchanged). A date that does not read as one is refused by its field, a From
// after Thru by the dialog (kel::ui::refuse: a terminal asks again, a script ends the run).
BYTE GetRuntimeDateRange(std::string_view prompt, LONG& dateFrom, LONG& dateThru);

// ---- start-up and shut-down -----------------------------------------------------------------
// ---- PDF merge ---------------------------------------------------------------------------------
// One entry of a merge list: the full name of a PDF file (`MQ:TEMPFILENAME`; any length here).
struct TypeMergeQ {
    TypeMergeQ(std::string file = {}, kel::pdfmake::FileKey key = {})
        : TEMPFILENAME(std::move(file)), FILEKEY(std::move(key)) {}
    std::string TEMPFILENAME;
    // The file's AES-256 file key when the program that wrote it kept it: the file is opened with
    // the key (checked against the file) instead of deriving it from its blank password, the
    // costly part of opening it. Empty, or a key that does not fit: the file is read as any other.
    kel::pdfmake::FileKey FILEKEY;
};
// Writes one PDF file under `target` holding the pages of the listed files in list order; the
// first listed file may be the target itself, and its document information (title, subject,
// author, keywords, creator, producer) is the target's. The target is written atomically: on any failure (a
// listed file missing, unreadable, encrypted with a password, or no pages at all) the target is
// left as it was and the answer is empty. Otherwise the answer is the target's name.
std::string MergePDF(const std::vector<TypeMergeQ>& files, const std::string& target);

namespace KELGLO {
// The host's error and settings objects (either may be null). Acts once until KILL; answers
// whether this call did the start-up.
bool INIT(kel::dict::ErrorClass* errors, kel::dict::IniClass* settings);
bool KILL();
bool Started();
}  // namespace KELGLO

}  // namespace kel::glo

