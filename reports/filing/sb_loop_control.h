#pragma once
// SBLoopControl: the control-totals report of every upload log in GLO:PassQueue, printed one
// after the other (printer run) or written as PDF files merged into one file (upload PDF run:
// behind the upload summary sheet, under the sheet's name; web PDF run: under the given name).
// The dispatcher's "UPLOOP" and "WEBLOOP" call it through services().SBLoopControl.
//
// What callers may rely on:
// - Every report is run through RunExtReport with the job the loop builds; before it runs, its
//   entry's PASSQ:ID is set to 0, and a report counts as written only when its count is not 0
//   and its file exists afterwards (an entry whose file is missing is left with count 0). Only
//   written files are merged.
// - A merge goes through MergePDF, which writes its target whole or not at all; a merge that
//   fails, or a rename that fails, stops the run with a message and GlobalResponse
//   RequestCancelled. A run that reaches its end sets RequestCompleted.
// - The reports are merged once the loop has ended, in one pass over the written files (the first
//   written under the PDF name, the later ones under their own names), so merging costs time in
//   proportion to the pages merged; the files left beside the result are the same as when each
//   report is merged as it is written (a name two reports share holds the later one).
// - The PDF name from the host and the upload file's name refuse "/", "\" and ".." and end in
//   ".PDF" (SafePdfName): no file is written outside FilePath:DefaultPathPDF.
// - The web PDF run prints no note: GLO:CustomNote is empty for each of its reports.
// - The host's filer object, GLO:FilterFilerID and ThreadMan:PrimaryFormType/-Name are put back
//   at the end, also when a report throws.
#include <functional>
#include <string_view>

#include "platform/runtime/values.h"

namespace kel::reports::upload {

// The date and time the loop's file names are made of (today and the clock unless a test
// fixes them).
struct LoopClock {
    std::function<rt::LONG()> today;
    std::function<rt::LONG()> clock;
};
void setLoopClock(LoopClock clock);  // empty functions: the machine's date and time

void SBLoopControl(rt::LONG SessionID, std::string_view PdfNameText, rt::BYTE PrinterMode);

}  // namespace kel::reports::upload
