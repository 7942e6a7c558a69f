#pragma once
// kel::preview: the print previewer and the printer of the reports.
//
// The report engine leaves one page image per page in a PageQueue (PrintPreviewQueue); this
// library shows those pages, fills their "Page n of m" texts, multiplies them for copies and
// prints them.
//
// What callers may rely on:
// - AssgnPgOfPg writes the page count into every "?PP?" mark of the pages (the page files and
//   the report's band log alike). The count is the number of pages in the queue when it is
//   called, so call it before HandleCopies. The files are filled on a few threads at once. A
//   page file that is not a valid page image is a kel::Error (WmfError) naming the file, thrown
//   when every thread has stopped; when several are not, the first in page order is named.
//   Pages before it are done, pages after it may be; the band log is left as it was. Pages the
//   queue names in `withoutMark` (the report's pages that hold no mark) are not read at all.
// - PrintPreview shows one page at a time, from `startPage` (1-based; 0: the first). A page is
//   drawn to PNG (page0001.png, ...) only when it is shown, together with the page after it, in
//   the preview folder of the settings (a new private temporary folder when none is set,
//   removed with its PNGs when the run ends, also by SIGTERM or SIGINT); pages never shown are
//   never drawn. It asks the UI (prompt id "preview.action", kind message) which button the
//   user presses: "Print", "Close", the report's extra button's text when it passes one ("Print
//   to PDF format"), and with more than one page "Next Page" and "Previous Page", which show
//   the neighbouring page (staying put at either end) and ask again. It answers 1 for Print and
//   for the extra button (then extraButtonUsed is set), 0 for Close. The prompt's text names the
//   page count, the folder and the shown page's PNG; on a terminal it lists every page file
//   too, with its PNG once drawn. An empty queue shows nothing and answers 0.
// - HandleCopies makes the queue hold its pages `copies` times over, the whole set each time
//   (collated). copies below 1 is a kel::Error.
// - Supported answers 1: this previewer is always present.
// - printPages sends pages to the printer the queue names (PageQueue::printer, the one chosen in
//   the window's print dialog), else to the one named by the settings, as one PDF through
//   `lp -d PRINTER -t TITLE -- FILE` (started with posix_spawnp and an argument vector, never a
//   shell), or, with no printer named, writes one PDF per job into the spool folder of the
//   settings (default: the user's private <temp folder>/kelrpt-spool-<uid>, mode 0700; one that
//   is a link or another user's is refused). PDFs are written whole or not at all (the atomic
//   writer: a full disk leaves no file). It answers what was done; any failure (a
//   page that can't be drawn, the PDF can't be written, lp can't be started or exits non-zero)
//   throws PrintError with the reason (lp's own message included). Never silent.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/reportengine/report.h"
#include "platform/runtime/error.h"
#include "platform/ui/ui.h"

namespace kel::preview {

class PrintError : public kel::Error {
public:
    using kel::Error::Error;
};

struct Settings {
    std::string previewFolder;  // PNGs of the previewer; empty: a new temporary folder per preview
    std::string printer;        // a CUPS destination; empty: print into the spool folder
    std::string spoolFolder;    // empty: <temp folder>/kelrpt-spool-<uid> (private)
    double dpi = 96;            // PNG resolution of the previewer
};

// The process-wide settings (the host fills them from its settings at start-up). Thread-safe.
void setSettings(const Settings& settings);
Settings settings();

struct PreviewOptions {
    std::string iniFile;       // GLO:SystemINI, without trailing blanks
    std::string icon;          // the extra button's icon ("MakePdf.ico"), shown in no dialog here
    std::string extraButton;   // "Print to PDF format"; empty: no extra button
    std::string helpTopic;     // "~Print_Preview.htm"
};

// The previewer. `zoom` (100) is accepted as the report passes it. `pngs`, when given,
// receives the paths of the PNGs drawn (the pages shown and their neighbours), in page order.
int PrintPreview(kel::re::PageQueue& pages, int zoom, int startPage, kel::re::Report& report,
                 const PreviewOptions& options, bool& extraButtonUsed,
                 std::vector<std::string>* pngs = nullptr);

int Supported();

// The previewer's question as the scripted and terminal interfaces are asked it: prompt
// "preview.action", caption "Print Preview", the buttons Print (1), Close (2, the default), the
// extra button (3) when the options name one, and with more than one page Next Page and Previous
// Page; no text. The window previewer writes its answer to the transcript in these terms.
kel::ui::Message previewQuestion(std::size_t pageCount, const PreviewOptions& options);

// A previewer that shows the pages in a window of the interface in use (the desktop previewer,
// platform/preview/desktop). PrintPreview asks it first, with its own arguments; it answers
// PrintPreview's answer, or nullopt when the interface in use shows no windows, and then the
// pages are shown as above. One per process; an empty function removes it. Thread-safe.
using WindowPreviewer = std::function<std::optional<int>(kel::re::PageQueue& pages, int startPage, kel::re::Report& report,
                                                         const PreviewOptions& options, bool& extraButtonUsed)>;
void setWindowPreviewer(WindowPreviewer previewer);

// Fills the page-count marks; answers the number of texts changed. The further flags the
// report passes (1, 0, 1, 1, 0, 1 and two blank texts) choose the previewer's own page texts
// and change nothing here.
int AssgnPgOfPg(kel::re::PageQueue& pages);

void HandleCopies(kel::re::PageQueue& pages, int copies);

struct PrintResult {
    std::string pdf;          // the PDF written (spool folder) or sent (removed after lp)
    std::string printer;      // the destination, empty for the spool folder
    int pages = 0;            // pages in the PDF
};

// Prints `pages` in queue order, each page `copies` times in a row (uncollated copies; collated
// copies come from HandleCopies). `title` names the job ("1098-E Ext Report").
PrintResult printPages(const kel::re::PageQueue& pages, const std::string& title, int copies = 1);

// The report's pages to the printer the way the report asks: with its collate flag the queue
// already holds the copies (HandleCopies) and each page prints once, else each page prints
// report.copies() times (PropFlushPreview := 1).
PrintResult FlushPreview(kel::re::Report& report);

// Draws the pages into one PDF at `path` (written to a temporary name, then renamed), one PDF
// page per page image at the image's own size. Throws PrintError naming the page or the path.
void writePagesPdf(const std::vector<std::string>& pages, const std::string& path);

}  // namespace kel::preview
