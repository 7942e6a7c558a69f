#pragma once
// The print previewer as a window of the desktop interface (kel::ui::Desktop).
//
// What callers may rely on:
// - While the interface in use is the desktop one, PrintPreview (preview.h) shows the report's
//   pages in a window "Print Preview" (object name "preview.action", as the prompt of the other
//   interfaces): one page at a time, from `startPage` (1-based; 0: the first). A page is drawn
//   with the page player when it is shown (and the page after it, ahead of a turn), on a worker
//   thread, so the window takes clicks and keys while a page is drawn; pages never shown are
//   never read. A long report opens as fast as a short one. A page that cannot be drawn says why
//   in the page's place.
// - The window is no taller than the screen's room; a strip of thumbnails in the report's page
//   shape (a landscape report's are wide); the report's extra button has an accelerator of its
//   own when its text marks none (Alt+T for "Print to PDF format").
// - First, Previous, Next, Last, a page number to go to (Enter), "Page n of N"; zoom: Fit Page
//   (the start), Fit Width, 100% (96 pixels an inch), Zoom In, Zoom Out (by a quarter, 10% to
//   400%) and Ctrl with the mouse wheel. Keys: PgDn/PgUp the next and previous page, Home/End
//   the first and last, Ctrl+P Print, Esc Close.
// - Its answers are those of the other interfaces' previewer: Print 1, the report's extra button
//   1 with extraButtonUsed set, Close (Esc, the close box) 0. What Print and the extra button do
//   next (the printer or the spool folder, the PDF dialog) is the report's, as with the others.
// - With another interface in use it answers nullopt: PrintPreview shows the pages as before.
//
// The window's state for a driver (tests, scripts/screens): the properties "kel.page" (the page
// drawn in the window, 1-based; 0 while none is), "kel.dpi" (its resolution) and "kel.report"
// (the report's caption). Each page drawn sets "kel.page" (a dynamic property change event of
// the window), so a driver waits on that rather than for a time. Print opens the system's print
// dialog "preview.print" (printer, copies, collation, pages: all, the current one, a range or a
// list, odd or even, in reverse; not the printer's Properties, which would not reach lp): printed, the queue holds the pages chosen in their order and
// the printer chosen (PageQueue::printer; none: the settings'), and the report the copies and
// collation, for its HandleCopies and FlushPreview; cancelled, the preview stays. The answer,
// and the print dialog's choices, go to the transcript: "preview.action" as the scripted
// previewer's message (Print 1, Close 2, the extra button 3, with the page shown last) and
// "preview.print" as a dialog (Printer, Copies, Collate, Pages).
#include <optional>

#include "platform/preview/preview.h"

namespace kel::preview {

std::optional<int> showPreviewWindow(kel::re::PageQueue& pages, int startPage, kel::re::Report& report,
                                     const PreviewOptions& options, bool& extraButtonUsed);

// Makes PrintPreview use the window with the desktop interface (setWindowPreviewer). libkelrpt.so
// has it done when it loads the desktop module (platform/ui/desktop/module.h), with the desktop
// interface; a program that links this library as an archive calls it.
void useDesktopPreviewer();

}  // namespace kel::preview
