#pragma once
// The report job record TypeRptJobParms (include/kelrpt.h) as the library's own code uses it:
// the cleared record every writer starts from, its text fields, and the code sets.
#include <string>
#include <string_view>

#include "kelrpt.h"
#include "platform/runtime/values.h"

namespace kel::base {

using kel::rt::BYTE;
using kel::rt::LONG;

// Numbers 0, STRING fields all blanks, CSTRING fields empty.
TypeRptJobParms clearedJob();
void clearJob(TypeRptJobParms& job);

// STRING(2) FilterState and STRING(30) Barcode: assigning cuts or pads with blanks.
void setFilterState(TypeRptJobParms& job, std::string_view text);
std::string filterState(const TypeRptJobParms& job);  // all characters, blanks included
void setBarcode(TypeRptJobParms& job, std::string_view text);
std::string barcode(const TypeRptJobParms& job);
// CSTRING(256) PDFFileName: at most 255 characters kept; a record without a terminator reads
// to its 255th character.
void setPdfFileName(TypeRptJobParms& job, std::string_view text);
std::string pdfFileName(const TypeRptJobParms& job);

// ReportMode codes named by the library: the forms each mode reports. What one mode does is found
// by its name: the control-totals selection (reports/forms/selection.cpp), titles
// (reports/forms/open_report.cpp), form tests and automatic PDF use these names only.
namespace ReportMode {
inline constexpr BYTE AllPending = 2;               // all pending forms
inline constexpr BYTE AllForFiler = 3;              // all forms of the current filer
inline constexpr BYTE Originals = 4;                // the original forms (no void or corrections)
inline constexpr BYTE SavedQuery = 5;               // the forms the saved query (GLO:CurrentQuery) selects
inline constexpr BYTE QueryWizard = 6;              // the forms a query-wizard query selects
inline constexpr BYTE Tagged = 7;                   // the tagged forms
inline constexpr BYTE PrintSession = 8;             // one print session
inline constexpr BYTE EFileLog = 9;                 // one e-file log
inline constexpr BYTE Form1096Session = 10;         // one Form 1096 session
inline constexpr BYTE W3Session = 11;               // one Form W-3 session (Form W-2)
inline constexpr BYTE W3cSession = 12;              // one Form W-3c session (Form W-2)
inline constexpr BYTE Form1042TSession = 13;        // one Form 1042-T session (Form 1042-S)
inline constexpr BYTE UploadPrintLog = 14;          // one upload print log
inline constexpr BYTE UploadFileLog = 15;           // one upload file log
inline constexpr BYTE ImportSession = 16;           // one import session
inline constexpr BYTE PendingCorrections = 17;      // the pending corrections
inline constexpr BYTE CorrectionsPrintSession = 18; // one corrections print session
inline constexpr BYTE AllCorrections = 19;          // all corrections
inline constexpr BYTE StateEFileLog = 20;           // one state e-file log
inline constexpr BYTE QtrStateLog = 32;
inline constexpr BYTE QtrStateSession = 33;
inline constexpr BYTE StateSubsetLog = 34;
inline constexpr BYTE StateSubsetSession = 35;
inline constexpr BYTE TransImportLog = 36;
inline constexpr BYTE TransImportSession = 37;
inline constexpr BYTE TransErrors = 38;
inline constexpr BYTE Hold = 39;                    // the forms on hold
inline constexpr BYTE ZeroDropSession = 40;         // one zero-drop session
inline constexpr BYTE ZeroDropLog = 41;             // one zero-drop log
inline constexpr BYTE BelowThreshold = 44;          // the forms whose identifiers stand in GLO:PassQueue
inline constexpr BYTE Extended45 = 45;              // titled as the extended report; no selection of its own
inline constexpr BYTE EFileSession = 46;            // one e-file session
inline constexpr BYTE StateEFileSession = 47;       // one state e-file session
inline constexpr BYTE EFileJob = 48;                // the forms selected for an e-file job
}  // namespace ReportMode

// Modes 32 to 38: the router sends them to the transaction reports only.
bool isTransactionMode(BYTE mode);
// Modes 9, 20, 46 and 47: the router adds the e-file note.
bool isEFileMode(BYTE mode);

// ReportOrder codes.
namespace ReportOrder {
inline constexpr BYTE Ask = 0;
inline constexpr BYTE ByName = 24;
inline constexpr BYTE ByTin = 25;
inline constexpr BYTE ByAccount = 26;
inline constexpr BYTE Transactions = 29;
}  // namespace ReportOrder

// PreviewMode: 0 print, 1 preview, anything else (the request routines send 2) ask.
namespace PreviewMode {
inline constexpr BYTE Print = 0;
inline constexpr BYTE Preview = 1;
inline constexpr BYTE Ask = 2;
}  // namespace PreviewMode

// ProgID, the first byte of SYSTEMID:RECORD.
namespace ProgID {
inline constexpr BYTE Forms1099 = 4;
inline constexpr BYTE FormsW2 = 5;
inline constexpr BYTE Forms1042S = 6;
}  // namespace ProgID

}  // namespace kel::base
