#pragma once
// The report job record TypeRptJobParms (include/kelrpt.h) as the library's own code uses it:
// the cleared record every writer starts from, its text fields, and the code sets.
#include <string>
#include <string_view>

#include "kelrpt.h"
#include "platform/runtime/values.h"

namespace kel::entry {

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

// ReportMode codes named by the library.
namespace ReportMode {
inline constexpr BYTE AllPending = 2;
inline constexpr BYTE EFileLog = 9;
inline constexpr BYTE UploadPrintLog = 14;
inline constexpr BYTE UploadFileLog = 15;
inline constexpr BYTE ImportSession = 16;
inline constexpr BYTE StateEFileLog = 20;
inline constexpr BYTE QtrStateLog = 32;
inline constexpr BYTE QtrStateSession = 33;
inline constexpr BYTE StateSubsetLog = 34;
inline constexpr BYTE StateSubsetSession = 35;
inline constexpr BYTE TransImportLog = 36;
inline constexpr BYTE TransImportSession = 37;
inline constexpr BYTE TransErrors = 38;
inline constexpr BYTE ZeroDropSession = 40;
inline constexpr BYTE EFileSession = 46;
inline constexpr BYTE StateEFileSession = 47;
inline constexpr BYTE EFileJob = 48;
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

}  // namespace kel::entry
