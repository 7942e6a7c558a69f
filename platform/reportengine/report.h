#pragma once
// The report object: a report layout being printed into page images.
//
//   kel::re::Report report(kel::re::findLayout("KelRpt$KelRpt002", "P1$REPORT"));
//   report.setValue("?FLRLINE1", "Acme Lending");          // by control label
//   report.setResolver(&kel::rt::threadBindings());         // or by the controls' bound names
//   report.printBand("?DETAILBAND");
//   const kel::re::PageQueue& pages = report.endReport();  // page images, in page order
//
// What callers may rely on:
// - The report holds its own copy of the layout: control changes (text, picture, hidden flag,
//   font, position) affect this report only and take effect from the next band printed. A label
//   the layout does not have is a LayoutError naming the resource, the report and the label.
// - A string control prints the value set by label (setValue), else the value of its bound name
//   from the resolver, else its layout text, formatted through its picture. A control with a
//   bound name, a resolver that does not know the name and no value set is an error naming the
//   control: nothing prints an invented default. A page-number control prints the page number.
//   The formatted text is taken without leading and trailing blanks (a number picture's
//   right-justification is the control's alignment's business).
// - Pages start when the first band of a page prints: the page header is drawn then, with the
//   values current at that moment; the page footer is drawn when the page ends (a band that does
//   not fit the rest of the body, a page-break band, endPage, endReport). So a page header
//   always shows the values in force when its page's first band was printed.
// - A control whose text holds the page-count mark "?PP?" prints the mark; AssgnPgOfPg
//   (platform/preview) replaces it in the page files and in the band log once the count is known.
// - Each finished page is one placeable metafile in the report's page folder (a new temporary
//   folder unless setPageFolder named one), named page0001.wmf, page0002.wmf, ...; its path is
//   appended to pages() once the file is written. The first page is written when it ends; later
//   ones by a thread of the report a few pages behind the drawing. pages(), endReport() and
//   close() wait for every page ended so far: the pages they answer are whole files on disk.
//   Pages of a temporary folder are removed with the report; pages of a named folder are kept.
// - A page that cannot be written is a kel::Error naming its file. The first page's is thrown by
//   the call that ended it, and the next call that ends a page writes it again. A later page's
//   is thrown by the next call that ends a page or waits for the pages (pages(), endReport(),
//   close()), and by every such call after it: no page after the lost one is written, the pages
//   list holds only the pages written before it, and the band log is not written.
// - The band log is written to the report's band-log path, else to the process-wide one
//   (setProcessBandLog), when the report closes (close() or the destructor); no path, no log.
//   A log that cannot be written is an error: close() throws kel::Error; the destructor notes
//   it as the failure of the call, shown when the call ends (kel::rt::noteFailure), when no
//   other failure is unwinding.
//   setBandLogKept(false) keeps no entries at all while no report path is set.
// - A band whose layout keeps it with the bands after it (keepWithNext) starts a new page when
//   they do not all fit after it on the page in progress (unless no page holds them together).
//   A page started because a band did not fit begins with the headings in force (Band::heading),
//   drawn with the texts they printed with, outer first; a heading band that starts such a page
//   brings only the outer ones. Pages begun by a page-break band or endPage() bring none.
// - After endReport() no band prints (an error); endReport() twice answers the same pages.
// - A report given a PageSink (setPageSink, before the first page) writes no page files: each
//   finished page's bytes go to the sink as the page ends, on the report's thread, and pages()
//   holds no files (pageCount() counts the pages). The band log is kept as without one.
// - A report given a page copy (setPageCopy, before the first page) writes its page files as
//   without one and hands each page's bytes to the copy too, once the page's file is written or
//   queued for writing, on the report's thread; the copy must not throw.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/reportengine/bandlog.h"
#include "platform/reportengine/layout.h"
#include "platform/reportengine/wmf_writer.h"
#include "platform/runtime/bind.h"
#include "platform/runtime/picture.h"

namespace kel::re {

class PageWriter;

// Where a report's finished pages go instead of page files (Report::setPageSink).
class PageSink {
public:
    virtual ~PageSink() = default;
    // A finished page (a placeable metafile). `marked`: its texts hold the page-count mark;
    // `markAlone`: each such text is the mark alone, left-aligned, not underlined, so the count
    // can be drawn in its place before it is known. May throw kel::Error (the band that ended
    // the page fails).
    virtual void page(std::vector<std::uint8_t> bytes, bool marked, bool markAlone) = 0;
};

// Whether every text of the layout that holds the page-count mark is the mark alone in a
// left-aligned control (see PageSink::page).
bool pageCountMarksAlone(const ReportLayout& layout);

// The page images of a report in page order (PrintPreviewQueue). HandleCopies may repeat
// entries. `bandLog` is the report's log, so that AssgnPgOfPg can fill the page count there too.
// `withoutMark` names the pages their writer knows hold no page-count mark: AssgnPgOfPg leaves
// them unread. A page not named there is read and searched.
struct PageQueue {
    std::vector<std::string> files;
    std::shared_ptr<BandLog> bandLog;
    std::set<std::string> withoutMark;
    // The printer chosen for these pages in the previewer's print dialog; empty: the settings'.
    std::string printer;

    std::size_t size() const { return files.size(); }
    bool empty() const { return files.empty(); }
};

class Report {
public:
    explicit Report(const ReportLayout& layout);
    // Report of an embedded layout (findLayout).
    static std::unique_ptr<Report> open(std::string_view module, std::string_view label);
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    const ReportLayout& layout() const { return layout_; }
    std::string resourceName() const;  // "KelRpt$KelRpt002 P1$REPORT", for messages

    // ---- report properties ------------------------------------------------------------------
    const std::string& caption() const { return layout_.caption; }
    void setCaption(std::string caption) { layout_.caption = std::move(caption); }
    int copies() const { return layout_.copies; }
    void setCopies(int copies);           // 1 or more
    bool collate() const { return layout_.collate; }
    void setCollate(bool on) { layout_.collate = on; }
    int paperCode() const { return layout_.paperCode; }
    // A known paper code (1 letter, 5 legal, 9 A4, ...); 256 with setPaperSize. Before the first page.
    void setPaper(int code);
    void setPaperSize(int width, int height);  // custom paper (code 256)
    bool landscape() const { return layout_.landscape; }
    void setLandscape(bool on);
    int pageWidth() const { return layout_.pageWidth(); }
    int pageHeight() const { return layout_.pageHeight(); }

    // ---- controls, by label, in the header, footer and every band ---------------------------
    std::string text(std::string_view label) const;
    void setText(std::string_view label, std::string text);
    std::string picture(std::string_view label) const;
    void setPicture(std::string_view label, std::string picture);  // PictureError for a bad one
    bool hidden(std::string_view label) const;
    void setHidden(std::string_view label, bool hidden);
    int fontWeight(std::string_view label) const;
    void setFontWeight(std::string_view label, int weight);
    int fontSize(std::string_view label) const;
    void setFontSize(std::string_view label, int points);
    Rect position(std::string_view label) const;
    void setPosition(std::string_view label, Rect position);
    bool hasControl(std::string_view label) const;

    // ---- values ------------------------------------------------------------------------------
    void setValue(std::string_view label, kel::rt::ExprValue value);
    void clearValue(std::string_view label);
    // Values of bound names ("FlrLine1", "FORM1098E:RcpTIN"); null: none. Not owned.
    void setResolver(const kel::rt::NameResolver* names) {
        resolver_ = names;
        scopes_ = dynamic_cast<const kel::rt::BindScopes*>(names);
    }
    // The text a control prints now (formatted, "?PP?" as it is). Hidden controls too.
    std::string formatted(std::string_view label) const;

    // ---- printing ------------------------------------------------------------------------------
    // Prints the band of that label (detail, break or page-break band); LayoutError for a label
    // the layout has no band for.
    void printBand(std::string_view bandLabel);
    // Ends the page in progress (its footer is drawn); nothing when no page is in progress.
    void endPage();
    // Ends the report: the page in progress is finished. Answers the pages.
    const PageQueue& endReport();
    // The pages ended so far, every one written (waits for the page writer).
    PageQueue& pages();
    int pageCount() const { return pageNumber_; }
    bool ended() const { return ended_; }
    // The y of the next band within the body (0 at the top); body height when no page is open.
    int bodyUsed() const { return cursor_; }

    // ---- output --------------------------------------------------------------------------------
    // Where pages go; REQUIRES no page printed yet. The folder is created when missing.
    void setPageFolder(const std::string& folder);
    const std::string& pageFolder() const { return pageFolder_; }
    // Finished pages go to `sink` (not owned; it outlives the report's pages), not to files;
    // REQUIRES no page printed yet. Null: page files again.
    void setPageSink(PageSink* sink);
    bool hasPageSink() const { return sink_ != nullptr; }
    // Each finished page's bytes go to `copy` (not owned; it outlives the report's pages) as well
    // as to its page file; REQUIRES no page printed yet. Null: none.
    void setPageCopy(PageSink* copy);
    void setBandLog(const std::string& path) { bandLogPath_ = path; }
    // Whether the band log's entries are kept (the default). A report whose log nobody reads
    // (no band-log path and no process-wide log) is told false, so that a long report does not
    // hold one entry per band in memory; a path set later turns keeping on again.
    void setBandLogKept(bool on) { keepBandLog_ = on; }
    bool bandLogKept() const { return keepBandLog_ || !bandLogPath_.empty(); }
    const BandLog& bandLog() const { return *pages_.bandLog; }
    // Ends the report when it isn't, and writes the band log. Once; later calls do nothing.
    void close();

private:
    struct Slot {
        Band* band;
        Control* control;
    };
    struct Prepared;
    Control& control(std::string_view label);
    const Control& control(std::string_view label) const;
    std::string formattedText(const Control& c, Prepared& p) const;
    void ensurePage();
    void finishPage();
    // Takes the pages the writer has written into pages_; with `wait`, after every page handed
    // over is written. Throws the failure of a page that was not.
    void collectPages(bool wait);
    void addPage(std::string path, bool marked);
    // Draws the band's shown controls with their texts now, or with `given` (one per control,
    // none for a control not shown: a heading as it printed); `printed` receives what was drawn.
    void drawBand(const Band& band, int x, int y, bool logIt, const std::vector<std::optional<std::string>>* given = nullptr,
                  std::vector<std::optional<std::string>>* printed = nullptr);
    void drawControl(const Control& c, Prepared& p, int x, int y, const std::string& text);
    int bandHeight(const Band& band) const;
    void makeFolder();
    void requireNoPage(const char* what) const;

    // What formatting and drawing a control needs, kept from the last time it printed: its
    // picture parsed (parsed again only when the control's picture text changes), its bound name
    // looked up in the resolver when that is a bind stack (again only when the stack's bindings
    // changed) and its page font (made again only when the control's font changes).
    struct Prepared {
        std::string pictureText;
        std::optional<kel::rt::Picture> picture;
        const kel::rt::BindScopes* scopes = nullptr;
        std::uint64_t generation = 0;
        const kel::rt::BindScopes::Getter* getter = nullptr;
        std::optional<Font> font;
        WmfFont pageFont;
    };
    // The prepared state of every control, one list per band in the order of the band's
    // controls: the header's, the footer's, then the bands' in layout order.
    std::vector<Prepared>& preparedOf(const Band& band) const;
    const kel::rt::Picture& pictureOf(const Control& c, Prepared& p) const;
    const kel::rt::Picture& parsedPicture(const Control& c, Prepared& p) const;
    const WmfFont& pageFontOf(const Control& c, Prepared& p) const;
    std::optional<kel::rt::ExprValue> boundValue(const Control& c, Prepared& p) const;

    // The headings in force (Band::heading), outer first, each with the texts it printed.
    struct Heading {
        const Band* band;
        int height;
        std::vector<std::optional<std::string>> texts;
    };
    std::vector<Heading> headings_;

    ReportLayout layout_;
    std::map<std::string, Slot, std::less<>> controls_;
    mutable std::vector<std::vector<Prepared>> prepared_;
    std::map<std::string, kel::rt::ExprValue, std::less<>> values_;
    const kel::rt::NameResolver* resolver_ = nullptr;
    const kel::rt::BindScopes* scopes_ = nullptr;  // resolver_, when it is a bind stack
    std::unique_ptr<WmfWriter> page_;
    std::unique_ptr<PageWriter> writer_;  // the pages after the first; made when the first is written
    PageSink* sink_ = nullptr;
    PageSink* copy_ = nullptr;
    int pageNumber_ = 0;
    int cursor_ = 0;
    bool footerDrawn_ = false;  // the open page has its footer (a failed write is retried without redrawing it)
    bool ended_ = false;
    bool closed_ = false;
    std::string pageFolder_;
    bool ownFolder_ = false;
    std::string bandLogPath_;
    bool keepBandLog_ = true;
    PageQueue pages_;
};

}  // namespace kel::re
