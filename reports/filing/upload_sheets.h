#pragma once
// UploadSummaryRpt and UploadBulkTinSummaryRpt: the summary and instruction sheet of one upload
// session, and its twin for bulk TIN-matching uploads. Both run as reports of the shared report
// run; they are registered as the services of the same names (the exports and the dispatcher's
// "SBRPT" reach them there).
//
// What callers may rely on:
// - One entry per upload log of the session is added to GLO:PassQueue (PASSQ:ID 0, PAYERTYPE only
//   in the W-2 program); the queue is never cleared here.
// - Reprint 0: the sheet is written, without preview, as FilePath:DefaultPathPDF & the upload
//   file's name with ".ZIP" turned into ".PDF" ("CompleteWiz" in front for the completing
//   wizard, which also prints it). An upload file name holding "/", "\" or ".." is refused with a
//   message and no file is written. Reprint 1: previewed or printed by PreviewReport, with the
//   "- REPRINT -" banner and no PDF button.
// - The upload web site's login ID and password come from the settings file (GLO:SystemINI,
//   section [SvcBureau], keys UploadLoginID and UploadPassword; blank when not set) and, with the
//   upload file's password of the bulk sheet, are registered as secrets: the band log and the
//   debug log never hold them.
#include "platform/runtime/values.h"

namespace kel::reports::upload {

void UploadSummaryRpt(rt::LONG SessionID, rt::BYTE PreviewReport, rt::BYTE Reprint, rt::BYTE CompleteWizard);
void UploadBulkTinSummaryRpt(rt::LONG SessionID, rt::BYTE PreviewReport, rt::BYTE Reprint, rt::BYTE CompleteWizard);

}  // namespace kel::reports::upload
