// The generation run: page images -> one creation document per output file, each page drawn into
// it as it is added (one page per timer tick of the status window) -> the target file, written
// once, atomically: directly by the creation library with the document information, version and
// viewer settings, or, when outlines, watermarks, annotations, overlays, security or a signature
// are asked for, through the tools library (the creation library's file read once, the output
// written once).
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "pdf/file_keys.h"
#include "pdf/file_name_parts.h"
#include "pdf/pdf_creator.h"
#include "pdf/pdf_report.h"
#include "platform/runtime/outcome.h"
#include "pdf/pdf_tools.h"
#include "pdf/status_window.h"
#include "pdf/trace.h"
#include "platform/os/os.h"
#include "platform/pdfmake/pdfmake.h"
#include "platform/reportengine/report.h"
#include "platform/runtime/error.h"
#include "platform/runtime/workers.h"
#include "platform/ui/ui.h"

namespace kel::pdf {

using kel::rt::BYTE;
using kel::rt::LONG;
using kel::rt::REAL;

namespace {

// A page's paper and picture size; pages of one run mostly share one.
struct PageSize {
    REAL PWIDTH = 0, PHEIGHT = 0, MWIDTH = 0, MHEIGHT = 0;
    BYTE ISLANDSCAPE = 0;
    bool operator==(const PageSize&) const = default;
};

struct PageEntry : PageSize {
    std::string FILENAME;
    std::size_t number = 0;  // position in the whole run, from 1 (for trace lines)
};

// The pages of one output file: a range of the run's pages and their sizes, kept as runs of
// equal sizes, so that a chunk of many thousand pages costs a few bytes, not a name, per page.
class Chunk {
public:
    void clear(std::size_t first) {
        first_ = first;
        count_ = 0;
        sizes_.clear();
    }
    void push_back(const PageSize& size) {
        if (sizes_.empty() || !(sizes_.back().second == size)) sizes_.emplace_back(count_, size);
        ++count_;
    }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Page i of the chunk (from 0), its file named as the run gives it.
    PageEntry entry(std::size_t i, const std::vector<std::string>& files) const {
        auto run = std::upper_bound(sizes_.begin(), sizes_.end(), i,
                                    [](std::size_t at, const auto& r) { return at < r.first; });
        PageEntry e;
        static_cast<PageSize&>(e) = std::prev(run)->second;
        e.number = first_ + i + 1;
        e.FILENAME = longPathName(clipRight(files[first_ + i]));
        return e;
    }

private:
    std::size_t first_ = 0, count_ = 0;
    std::vector<std::pair<std::size_t, PageSize>> sizes_;  // (first page of the run, its size)
};

// A file name with a character below the blank or DEL (a new line, a tab) is refused: such a
// name cannot be shown or typed back, and a line of a log that holds it is no longer one line.
bool holdsControlCharacter(std::string_view name) {
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// The name as a message shows it: control characters as \n, \t or \xHH.
std::string visibleName(std::string_view name) {
    std::string out;
    for (unsigned char c : name) {
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7F) {
            static const char* const kHex = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else out += static_cast<char>(c);
    }
    return out;
}

// A temporary file of the run: unlinked and taken off the cleanup list of the ending signals.
void removeFile(const std::string& path) { kel::os::removeTempFile(path); }

// The written file opened in the viewer the options name (the system's own when none).
void openInViewer(const PdfReportClass& pdf) {
    PdfCreatorClass opener;
    opener.NewDocument(1, 0, "");
    const bool defaultViewer = pdf.RUNAPPNAME.empty();
    if (opener.OpenWithShell(1, 0, defaultViewer ? 1 : 0, pdf.FILENAME, pdf.RUNAPPNAME.view()) != 0)
        trace("PDF: " + pdf.FILENAME + " was written but could not be opened");
    opener.Kill();
}

// A file the run has written: listed among the generated files when the caller keeps that list,
// and opened in its viewer when asked.
void afterWritten(const PdfReportClass& pdf, const std::string& outputName) {
    if (pdf.GENFILENAMELIST) pdf.GENFILENAMELIST->push_back(outputName);
    if (pdf.DORUN) openInViewer(pdf);
}

// The generation's status window asks before it stops: true when the user answers Yes.
bool userCancelsPdf() {
    kel::ui::Message m;
    m.id = "pdf.cancel";
    m.caption = "Cancel PDF?";
    m.text = "Do you wish to Cancel the PDF Generation?";
    m.icon = kel::ui::Icon::Question;
    m.buttons = kel::ui::Yes | kel::ui::No;
    m.defaultButton = kel::ui::No;
    return kel::ui::current().message(m) == kel::ui::Yes;
}

// The file a run writes for a file name: its long form, as FileNamePartsClass puts it together.
std::string outputNameOf(const std::string& fileName) {
    FileNamePartsClass output;
    output.SetPath(longPathName(fileName), 0);
    return output.GetPath();
}

class GenerationRun {
public:
    // The pages of an output file all go into one creation document, which draws each page as it
    // comes; the temporary files of so many pages each that the creation library once needed
    // are not made, so the number of pages per temporary file changes nothing.
    GenerationRun(PdfReportClass& pdf, const std::vector<std::string>& pages, LONG /*perTemp*/, LONG perOut)
        : pdf_(pdf), pages_(pages), perOut_(perOut) {}

    ~GenerationRun() {
        creator_.reset();
        dropChunkFiles();
        for (const auto& p : scratch_) removeFile(p);
    }

    BYTE run(BYTE showProgress);

private:
    bool loadPages();
    void addPdfPage(std::size_t i);
    void finishPdf();
    bool needsTools() const;
    // What only the tools library's finishing pass does, security aside.
    bool needsToolsBesidesSecurity() const;
    bool writeChunkFile();
    std::string tempName(bool keepPlaceholder);
    void dropChunkFiles() {
        for (const auto& p : chunkFiles_) removeFile(p);
        chunkFiles_.clear();
    }
    void fail(const std::string& why) {
        if (success_) failure_ = why;
        success_ = false;
        trace("PDF: " + why);
    }

public:
    // Why the run failed (the first reason), and whether the user asked for it.
    const std::string& failure() const { return failure_; }
    bool cancelledByUser() const { return cancelledByUser_; }

private:
    std::string failure_;
    bool cancelledByUser_ = false;

    PdfReportClass& pdf_;
    const std::vector<std::string>& pages_;
    LONG perOut_;
    std::size_t cursor_ = 0;
    std::size_t chunkSize_ = 0;
    Chunk chunk_;
    std::string chunkName_;
    LONG counter_ = 0;
    int digits_ = 1;
    bool success_ = true;
    FileNamePartsClass output_;
    std::string baseName_;
    std::unique_ptr<PdfCreatorClass> creator_;
    // The creation library's files of the current output file, in page order: read once by the
    // finishing pass, which joins them in memory and writes the output once.
    std::vector<std::string> chunkFiles_;
    std::vector<std::string> scratch_;  // placeholders of this run
    bool secured_ = false;  // the current creation document encrypts itself
};

std::string GenerationRun::tempName(bool keepPlaceholder) {
    // The placeholder (.tmp) keeps the name unique while its .pdf twin exists.
    const std::string placeholder = kel::os::makeTempFile("pdf", ".tmp");
    if (keepPlaceholder) scratch_.push_back(placeholder);
    else removeFile(placeholder);
    FileNamePartsClass parts;
    parts.SetPath(placeholder, 0);
    parts.SetExtension(".pdf");
    std::string twin = longPathName(parts.GetPath());
    if (keepPlaceholder) kel::os::registerTempFile(twin);  // a signal takes it with the run
    return twin;
}

bool GenerationRun::loadPages() {
    chunk_.clear(cursor_);
    pdf_.WPAR->WMFOBJQ.clear();
    std::string firstName;
    // Page `at` of the run, its size taken from its file as page `inChunk` of the chunk (from 1).
    auto sizeOf = [&](std::size_t at, std::size_t inChunk, PageEntry& e) {
        e.number = at + 1;
        e.FILENAME = longPathName(clipRight(pages_[at]));
        if (pdf_.PAPERCODE != 0) {
            e.PWIDTH = pdf_.PAPERWIDTH;
            e.PHEIGHT = pdf_.PAPERHEIGHT;
            e.ISLANDSCAPE = static_cast<BYTE>(pdf_.ORIENTATION);
        }
        return pdf_.WPAR->ParseFile(e.FILENAME, static_cast<LONG>(inChunk), e.PWIDTH, e.PHEIGHT, e.MWIDTH, e.MHEIGHT) == 0;
    };
    auto missing = [&](const PageEntry& e) {
        fail("page " + std::to_string(e.number) + " (" + e.FILENAME + ") is missing or not a placeable metafile; no PDF written");
        return false;
    };
    if (!pdf_.EMBEDFILENAMES && pdf_.WPAR->ReadsHeadersOnly()) {
        // Only each page's size is read: the files of a block of pages are read side by side, and
        // the block bounds what is held at once.
        constexpr std::size_t kBlock = 1024;
        std::vector<PageEntry> block;
        std::vector<char> read;
        while (cursor_ < pages_.size() && chunk_.size() < chunkSize_) {
            const std::size_t n = std::min({kBlock, pages_.size() - cursor_, chunkSize_ - chunk_.size()});
            block.assign(n, PageEntry());
            read.assign(n, 0);
            const std::size_t first = chunk_.size() + 1;
            kel::forEachOnCores(n, [&](std::size_t i) { read[i] = sizeOf(cursor_ + i, first + i, block[i]); });
            for (std::size_t i = 0; i < n; ++i) {
                if (!read[i]) return missing(block[i]);  // the first that failed, as when read in turn
                chunk_.push_back(block[i]);
                ++cursor_;
            }
        }
    }
    // Otherwise in turn: a page's markers go into the queue in page order, and its file name may
    // start the next file.
    while (cursor_ < pages_.size() && chunk_.size() < chunkSize_) {
        PageEntry e;
        if (!sizeOf(cursor_, chunk_.size() + 1, e)) return missing(e);
        if (pdf_.EMBEDFILENAMES) {
            std::string name = pdf_.WPAR->GetLastFileName();
            if (name.size() > 1 && name[0] == 'I') {
                const long n = std::strtol(name.c_str() + 1, nullptr, 10);
                name = pdf_.GetOutputFileName(static_cast<LONG>(n));
            } else if (name.size() > 1 && name[0] == 'F') {
                name = name.substr(1);
            }
            if (chunk_.empty()) firstName = name;
            else if (name != firstName) break;  // this page starts the next file
        }
        chunk_.push_back(e);
        ++cursor_;
    }
    if (pdf_.EMBEDFILENAMES && !chunk_.empty()) chunkName_ = firstName;
    if (perOut_ > 0 && !chunk_.empty()) {
        ++counter_;
        if (pdf_.OUTFILENAMELIST && !pdf_.OUTFILENAMELIST->empty()) {
            output_.SetPath(pdf_.GetOutputFileName(counter_), 0);
        } else {
            std::string number = std::to_string(counter_);
            if (static_cast<int>(number.size()) < digits_) number.insert(0, digits_ - number.size(), '0');
            output_.SetName(baseName_ + "_" + number);
        }
    }
    return true;
}

// A creation document with the run's options (AES 256-bit written by the creation library
// itself when `secureHere`); empty and why when it can't be made.
std::unique_ptr<PdfCreatorClass> startDocument(const PdfReportClass& pdf, bool secureHere, std::string& why) {
    auto creator = std::make_unique<PdfCreatorClass>();
    if (creator->NewDocument(1, 0, "") != 0) {
        why = "a PDF document could not be started";
        return nullptr;
    }
    creator->SetAnnotsInfo(255, 0, 0, 0, 0, 0, 0);
    creator->SetCompression(pdf.VBCOMPRESS, pdf.VBTEXT, pdf.VBASCII, pdf.VCOLOR, pdf.VJPGQUAL, pdf.VINDEXED, pdf.VMONO);
    creator->EnableLinkAnalyzer(pdf.VBENABLELINK);
    if (secureHere && creator->SetSecurity(3, pdf.PERMISSIONS, pdf.VSUSERPW.view(), pdf.VSOWNERPW.view()) != 0) {
        why = "the security of the PDF (level 3, key length 256) could not be set (code " +
              std::to_string(creator->GetLastError()) + ")";
        return nullptr;
    }
    if (pdf.DOEMBEDDEDFONTS) {
        creator->SetEmbeddingOptions(pdf.DOEMBEDALLOW, pdf.DOEMBEDFORCE, 0);
        if (pdf.DOEMPTYEMBEDLIST) creator->ClearNoEmbedList();
        if (pdf.EMBEDFONTQ) {
            for (const auto& f : *pdf.EMBEDFONTQ) creator->SetFontEmbedding(f.EMBEDTYPE, f.FONTNAME.view());
        }
    }
    return creator;
}

// ": " and the system's reason when the creator's file could not be written for one ("No space
// left on device"); empty when the system gave none.
std::string reasonOf(const PdfCreatorClass& creator) {
    const std::string reason = creator.WriteFailureReason();
    return reason.empty() ? reason : ": " + reason;
}

// The images the creator loaded last, each on a page of the page's size; false and why when one
// can't be placed or drawn. `name` says which page image it is in messages.
bool placeImages(PdfCreatorClass& creator, const PageEntry& page, const std::string& name, std::string& why) {
    for (LONG image = 1; image <= creator.GetImageCount(); ++image) {
        const bool landscape = page.ISLANDSCAPE == 1;
        if (creator.AddPage(page.ISLANDSCAPE, kUnitPoints, page.PWIDTH, page.PHEIGHT, page.MWIDTH, page.MHEIGHT) != 0 ||
            creator.PlaceImage(image, 0, 0, landscape ? page.PHEIGHT : page.PWIDTH,
                               landscape ? page.PWIDTH : page.PHEIGHT) != 0 ||
            creator.EndPage() != 0) {
            // Pages are drawn after they end: a page image that can't be drawn is answered by the
            // end of this page or of one after it.
            const LONG code = creator.GetLastError();
            if (code == kel::pdfmake::PDM_E_DRAW || code == kel::pdfmake::PDM_E_FORMAT) {
                why = "a page image up to page " + std::to_string(page.number) + " (" + name +
                      ") could not be drawn (code " + std::to_string(code) + "); no PDF written";
            } else if (code == kel::pdfmake::PDM_E_WRITE) {
                why = "the pages up to page " + std::to_string(page.number) + " (" + name + ") could not be written" +
                      reasonOf(creator) + "; no PDF written";
            } else {
                why = "page " + std::to_string(page.number) + " (" + name + ") could not be placed on a " +
                      std::to_string(page.PWIDTH) + " x " + std::to_string(page.PHEIGHT) + " page; no PDF written";
            }
            return false;
        }
    }
    return true;
}

// The document information, version and viewer settings, and the file written; false and why.
bool writeDocument(PdfCreatorClass& creator, const PdfReportClass& pdf, const std::string& outputName, std::string& why) {
    const std::pair<LONG, std::string_view> info[] = {{0, pdf.TITLE.view()},   {1, pdf.SUBJECT.view()},
                                                      {2, pdf.AUTHOR.view()},  {3, pdf.KEYWORDS.view()},
                                                      {4, pdf.CREATOR.view()}};
    for (const auto& [kind, text] : info) {
        if (creator.SetDocumentInfo(kind, text) != 0) {
            why = "the document information of " + outputName + " could not be set (code " +
                  std::to_string(creator.GetLastError()) + ")";
            return false;
        }
    }
    if (creator.SetVersion(pdf.VVERSION) != 0 || creator.SetViewerSettings(pdf.VLAYOUT, pdf.VPAGEMODE, pdf.VVIEWERPREFS) != 0 ||
        creator.WriteDocument(0, 0, -1, outputName) != 0) {
        why = "the file " + outputName + " could not be written" + reasonOf(creator) + " (code " +
              std::to_string(creator.GetLastError()) + ")";
        return false;
    }
    kel::pdfmake::FileKey key;
    (void)creator.GetFileKey(key);  // an open file leaves the key empty
    KeptFileKeys::keep(outputName, key);
    return true;
}

// What only the tools library's finishing pass does, security aside.
bool needsToolsBesidesSecurity(const PdfReportClass& pdf) {
    if (pdf.WPAR) {
        WmfParserClass& parser = *pdf.WPAR;
        for (LONG n = 1; n <= parser.Records(); ++n) {
            LONG type = 0, page = 0, user = 0;
            REAL x = 0, y = 0;
            std::string text;
            if (parser.GetObject(n, type, page, x, y, user, text) == 0 &&
                (type == kMarkerBookmark || type == kMarkerAnnotation || type == kMarkerWatermark))
                return true;
        }
    }
    return (pdf.BOOKMARKS && pdf.BOOKMARKS->Records() > 0) || (pdf.WATERMARKS && pdf.WATERMARKS->Records() > 0) ||
           (pdf.ANNOTATIONS && pdf.ANNOTATIONS->Records() > 0) || pdf.DOOVERLAY || pdf.DSG.SOURCE == 1 ||
           pdf.DSG.SOURCE == 2 || pdf.VVERSION < 0x13 || pdf.VVERSION > 0x17;
}

void GenerationRun::addPdfPage(std::size_t i) {
    const PageEntry page = chunk_.entry(i - 1, pages_);
    if (i == 1 || !creator_) {
        // AES 256-bit the creation library writes itself, unless the finishing pass runs anyway.
        secured_ = pdf_.VBENABLESECURITY == 3 && !needsToolsBesidesSecurity();
        std::string why;
        creator_ = startDocument(pdf_, secured_, why);
        if (!creator_) {
            secured_ = false;
            fail(why);
            return;
        }
    }
    // A page that can't be loaded or placed fails the run: a PDF that lacks a page is not written.
    if (creator_->AddImageFile(page.FILENAME) != 0) {
        fail("page " + std::to_string(page.number) + " (" + page.FILENAME + ") could not be loaded (code " +
             std::to_string(creator_->GetLastError()) + "); no PDF written");
        return;
    }
    std::string why;
    if (!placeImages(*creator_, page, page.FILENAME, why)) fail(why);
}

bool GenerationRun::needsToolsBesidesSecurity() const { return kel::pdf::needsToolsBesidesSecurity(pdf_); }

bool GenerationRun::needsTools() const {
    return needsToolsBesidesSecurity() || (pdf_.VBENABLESECURITY != 0 && !secured_);
}

// The creation document of the current output file, written to its temporary file for the tools.
bool GenerationRun::writeChunkFile() {
    std::string file;
    try {
        file = tempName(true);
    } catch (const kel::Error& e) {
        fail(std::string("no temporary file: ") + e.what());
        return false;
    }
    chunkFiles_.push_back(file);
    const bool written = creator_ && creator_->WriteDocument(0, 0, -1, file) == 0;
    if (!written) {
        fail("the temporary PDF " + file + " could not be written" + (creator_ ? reasonOf(*creator_) : std::string()) +
             " (code " + std::to_string(creator_ ? creator_->GetLastError() : 0) + ")");
    }
    creator_.reset();
    return written;
}

void GenerationRun::finishPdf() {
    WmfParserClass& parser = *pdf_.WPAR;
    for (LONG n = 1; n <= parser.Records(); ++n) {
        LONG type = 0, page = 0, user = 0;
        REAL x = 0, y = 0;
        std::string text;
        if (parser.GetObject(n, type, page, x, y, user, text) != 0) continue;
        if (type == kMarkerBookmark && pdf_.BOOKMARKS) pdf_.BOOKMARKS->SetFromMarker(user, page, 0, text);
        else if (type == kMarkerAnnotation && pdf_.ANNOTATIONS) pdf_.ANNOTATIONS->PlaceCopy(user, page, x, y);
        else if (type == kMarkerWatermark && pdf_.WATERMARKS) pdf_.WATERMARKS->PlaceCopy(user, page);
    }
    const std::string outputName = pdf_.EMBEDFILENAMES ? chunkName_ : output_.GetPath();
    if (!creator_) {
        fail("no pages were drawn for " + outputName);
        return;
    }
    if (!needsTools()) {
        std::string why;
        if (!writeDocument(*creator_, pdf_, outputName, why)) fail(why);
        else if (pdf_.GENFILENAMELIST) pdf_.GENFILENAMELIST->push_back(outputName);
        creator_.reset();
        return;
    }
    if (!writeChunkFile()) return;
    PdfToolsClass doc;
    doc.Init(1, 0, "");
    if (doc.ReadDocument(0, 1, chunkFiles_.front(), "") != 0) {
        fail("the pages of " + outputName + " could not be read back (code " + std::to_string(doc.GetLastError()) + ")");
        return;
    }
    for (std::size_t n = 1; n < chunkFiles_.size(); ++n) {
        PdfToolsClass part;
        part.Init(1, 0, "");
        if (part.ReadDocument(0, 1, chunkFiles_[n], "") != 0 || doc.InsertPagesTo(part, -1, 1, -1) != 0) {
            fail("the pages of " + outputName + " could not be joined (code " +
                 std::to_string(part.GetLastError() != 0 ? part.GetLastError() : doc.GetLastError()) + ")");
            return;
        }
    }
    doc.SetAuthor(pdf_.AUTHOR.view());
    doc.SetCreator(pdf_.CREATOR.view());
    doc.SetSubject(pdf_.SUBJECT.view());
    doc.SetTitle(pdf_.TITLE.view());
    doc.SetKeywords(pdf_.KEYWORDS.view());
    doc.SetSpecVersion(pdf_.VVERSION, pdf_.VBCOMPAT);
    doc.SetPageLayout(pdf_.VLAYOUT);
    doc.SetPageMode(pdf_.VPAGEMODE);
    doc.SetViewerPrefs(pdf_.VVIEWERPREFS);
    if (pdf_.BOOKMARKS && pdf_.BOOKMARKS->Records() > 0) pdf_.BOOKMARKS->Apply(doc);
    if (pdf_.WATERMARKS && pdf_.WATERMARKS->Records() > 0) pdf_.WATERMARKS->Apply(doc);
    if (pdf_.ANNOTATIONS && pdf_.ANNOTATIONS->Records() > 0) pdf_.ANNOTATIONS->Apply(doc);
    if (pdf_.DOOVERLAY) {
        doc.AddOverlay(0, pdf_.OVLPATTERN, pdf_.OVLALIGNMENT, pdf_.PDFOLVERLAYFILE, pdf_.PDFOLVERLAYPW.view());
    }
    // Security and signature asked for and not made: no file is better than an open or unsigned
    // one that looks finished.
    if (pdf_.VBENABLESECURITY != 0 &&
        doc.SetSecurity(pdf_.VBENABLESECURITY, pdf_.KEYLENGTH, pdf_.PERMISSIONS, 0, 0, pdf_.VSUSERPW.view(),
                        pdf_.VSOWNERPW.view()) != 0) {
        fail("the security of " + outputName + " (level " + std::to_string(pdf_.VBENABLESECURITY) + ", key length " +
             std::to_string(pdf_.KEYLENGTH) + ") could not be set (code " + std::to_string(doc.GetLastError()) + ")");
        return;
    }
    const DigitalSignature& s = pdf_.DSG;
    LONG signAnswer = 0;
    if (s.SOURCE == 1) {
        signAnswer = doc.SignWithCertificate(s.PCERT, s.PAGEINDEX, 0, s.LEFT, s.TOP, s.RIGHT, s.BOTTOM, 0, 0, 0, s.DWFLAGS,
                                             s.REASON, s.LOCATION, s.CONTACTINFO, s.IMAGEFILE);
    } else if (s.SOURCE == 2) {
        signAnswer = doc.SignWithPfx(s.PAGEINDEX, 0, 0, s.LEFT, s.TOP, s.RIGHT, s.BOTTOM, 0, 0, s.DWFLAGS, s.PFXFILE,
                                     s.PFXPASSWORD, s.REASON, s.LOCATION, s.CONTACTINFO, s.IMAGEFILE);
    }
    if (signAnswer != 0) {
        fail("the signature of " + outputName + " could not be made (code " + std::to_string(doc.GetLastError()) + ")");
        return;
    }
    // The creation library embeds each font program once, so there are no copies to share.
    doc.Optimize(0, 1, 1);
    if (doc.WriteDocument(0, -1, 2, 1, outputName) != 0) {
        fail("the file " + outputName + " could not be written (code " + std::to_string(doc.GetLastError()) + ")");
    } else if (pdf_.GENFILENAMELIST) {
        pdf_.GENFILENAMELIST->push_back(outputName);
    }
    doc.Kill();
}

BYTE GenerationRun::run(BYTE showProgress) {
    if (pdf_.EMBEDFILENAMES) {
        perOut_ = 0;
        pdf_.DORUN = 0;
    } else if (!pdf_.OUTFILENAMELIST || pdf_.OUTFILENAMELIST->empty()) {
        if (pdf_.FILENAME.empty()) {
            trace("PDF: no file name given; no PDF written");
            return 0;
        }
        if (holdsControlCharacter(pdf_.FILENAME)) {
            fail("the file name \"" + visibleName(pdf_.FILENAME) +
                 "\" holds a control character (a new line, a tab); no PDF written");
            return 0;
        }
        output_.SetPath(longPathName(pdf_.FILENAME), 0);
        baseName_ = output_.GetName();
    }
    if (perOut_ > 0) {
        const std::size_t files = (pages_.size() + static_cast<std::size_t>(perOut_) - 1) / static_cast<std::size_t>(perOut_);
        digits_ = static_cast<int>(std::to_string(files).size());
        counter_ = 0;
        pdf_.DORUN = 0;
    }
    chunkSize_ = perOut_ > 0 ? static_cast<std::size_t>(perOut_) : pages_.size();

    StatusWindow status(showProgress == 0);
    kel::rt::Window& w = status.window();
    w.setTimer(0);
    w.open();
    bool loadPending = true;
    bool everyPageWritten = false;  // the loop reached the end of the pages, not just its end
    std::size_t index = 0;
    while (true) {
        if (loadPending) {
            loadPending = false;
            w.setTimer(0);
            dropChunkFiles();
            if (!loadPages()) break;
            if (chunk_.empty()) {
                everyPageWritten = true;
                break;
            }
            index = 0;
            FileNamePartsClass shown;
            shown.SetPath(pdf_.EMBEDFILENAMES ? chunkName_ : output_.GetPath(), 0);
            w.setText(kStatusMessage, "Generating PDF: " + shown.GetName());
            w.setTimer(10);
            continue;
        }
        if (!w.accept()) break;
        const kel::rt::WindowEvent& e = w.event();
        if (e.kind == kel::rt::EventKind::Timer) {
            if (index < chunk_.size()) {
                w.setTimer(0);
                ++index;
                addPdfPage(index);
                if (!success_) break;
                w.setText(kStatusPctDone,
                          "Page " + std::to_string(index) + " of " + std::to_string(chunk_.size()));
                w.setProgress(kStatusProgress, static_cast<int>(index * 100 / chunk_.size()));
                w.setTimer(10);
            } else {
                finishPdf();
                dropChunkFiles();
                if (!success_) break;  // a failed file ends the run; no later chunk is started
                loadPending = true;
            }
        } else if (e.is(kel::rt::EventKind::Accepted, kStatusCancel)) {
            if (userCancelsPdf()) {
                cancelledByUser_ = true;
                fail("generation cancelled by the user");
                break;
            }
        }
    }
    w.close();
    // A window that closed before the last file was finished must not read as success.
    if (success_ && !everyPageWritten) fail("the PDF run ended before every page was written");
    creator_.reset();
    if (pdf_.DORUN && success_) openInViewer(pdf_);
    return success_ ? 1 : 0;
}

}  // namespace

// The PDF drawn while its report runs: each page the report ends goes straight into one creation
// document, whose threads draw it while the report goes on; the page count of "of N" texts is a
// form of the document, written with the file. Nothing is written but the file itself.
// The document is fed by a thread of the stream's own: the report's thread only queues each
// page's bytes (a few pages at most, so memory stays flat) and goes on printing; that thread
// loads, places and commits the pages in their order. The options it starts the document with
// are the ones set before BeginStream; nothing it reads changes until write() has joined it.
class PdfStream final : public kel::re::PageSink {
public:
    // `target`: the file, as the run names it (longPathName).
    PdfStream(PdfReportClass& pdf, std::string target) : pdf_(pdf), target_(std::move(target)) {}
    // A document drawn ahead of its file (see PdfReportClass::BeginDrawAhead): spooled, without
    // security, its version, information and file given when it is completed. It is started
    // here, on the report's thread, with the options set so far; false when it cannot be.
    PdfStream(PdfReportClass& pdf, const kel::re::PageQueue& shown) : pdf_(pdf), shown_(&shown) {}
    bool startScratch() {
        std::string why;
        creator_ = startDocument(pdf_, false, why);
        if (creator_ && creator_->SetPageCountMark(1) == 0) return true;
        creator_.reset();
        return false;
    }
    const kel::re::PageQueue* shown() const { return shown_; }
    std::size_t pages() const { return pages_; }
    // Every page handed over is added (their drawing may go on); the first failure so far, if any.
    const std::string& settle() {
        stop(false);
        return failure_;
    }
    // The drawn-ahead document written to `outputName` (atomically); false and why.
    bool complete(const std::string& outputName, std::string& why) {
        if (!settle().empty() || !creator_) {
            why = failure_.empty() ? "no pages were drawn for " + outputName : failure_;
            return false;
        }
        const bool written = writeDocument(*creator_, pdf_, outputName, why);
        creator_.reset();
        return written;
    }
    ~PdfStream() override { stop(true); }
    PdfStream(const PdfStream&) = delete;
    PdfStream& operator=(const PdfStream&) = delete;
    const std::string& target() const { return target_; }

    void page(std::vector<std::uint8_t> bytes, bool marked, bool markAlone) override {
        ++pages_;
        if (failed_.load(std::memory_order_acquire)) return;  // the first failure stands; the report runs on
        Job job{pages_, std::move(bytes), {}};
        // Refused here, failed there in page order: the first page that fails is the one named.
        if (marked && !markAlone)
            job.refusal = "page " + std::to_string(pages_) + " shows the page count inside a text the PDF cannot fill before " +
                          "the count is known; no PDF written";
        if (!started_) start();
        if (!threaded_) {
            add(job);
            return;
        }
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return queue_.size() < kQueued; });
        queue_.push_back(std::move(job));
        lock.unlock();
        work_.notify_one();
    }

    BYTE write() {
        stop(false);
        if (pages_ == 0) {
            trace("PDF: no pages to write");
            return 0;
        }
        if (pdf_.FILENAME.empty()) {
            trace("PDF: no file name given; no PDF written");
            return 0;
        }
        if (holdsControlCharacter(pdf_.FILENAME))
            fail("the file name \"" + visibleName(pdf_.FILENAME) + "\" holds a control character (a new line, a tab); no PDF written");
        const std::string outputName = outputNameOf(pdf_.FILENAME);
        if (failure_.empty() && outputName != target_)
            fail("the pages were drawn into " + target_ + ", not " + outputName + "; no PDF written");
        if (!failure_.empty()) return 0;
        std::string why;
        if (!writeDocument(*creator_, pdf_, outputName, why)) {
            fail(why);
            return 0;
        }
        creator_.reset();
        afterWritten(pdf_, outputName);
        return 1;
    }

    const std::string& failure() const { return failure_; }

private:
    struct Job {
        std::size_t number = 0;
        std::vector<std::uint8_t> bytes;
        std::string refusal;  // set: the page fails without being loaded
    };
    // Pages queued for the document's thread at most: enough that the report's thread does not
    // wait for it while it waits for a core on a busy machine, few enough (a page image is a few
    // kilobytes) that a long report holds next to nothing.
    static constexpr std::size_t kQueued = 64;

    void start() {
        started_ = true;
        try {
            thread_ = std::thread([this] { feed(); });
            threaded_ = true;
        } catch (const std::system_error&) {
            threaded_ = false;  // no thread to be had: the report's thread feeds the document itself
        }
    }

    // Joins the document's thread once every queued page is added, or, with `drop`, dropping
    // the pages not yet begun (a stream that will not be written).
    void stop(bool drop) {
        if (!threaded_) return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            if (drop) {
                queue_.clear();
                failed_.store(true, std::memory_order_release);
            }
        }
        work_.notify_all();
        thread_.join();
        threaded_ = false;
    }

    void feed() noexcept {
        while (true) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            room_.notify_one();
            try {
                add(job);
            } catch (const std::exception& e) {
                fail("page " + std::to_string(job.number) + " could not be added: " + e.what() + "; no PDF written");
            }
        }
    }

    // One page into the document, in page order.
    void add(Job& job) {
        if (!failure_.empty()) return;
        if (!job.refusal.empty()) {
            fail(job.refusal);
            return;
        }
        std::string why;
        if (!creator_ && !shown_) {
            creator_ = startDocument(pdf_, pdf_.VBENABLESECURITY == 3, why);
            // Written straight into the target: its version goes into the file's first line.
            if (!creator_ || creator_->SetPageCountMark(1) != 0 || creator_->SetVersion(pdf_.VVERSION) != 0 ||
                creator_->SetDirectOutput(target_) != 0) {
                creator_.reset();
                fail(why.empty() ? "a PDF document for " + target_ + " could not be started" : why);
                return;
            }
        }
        PageEntry page;
        page.number = job.number;
        if (pdf_.PAPERCODE != 0) {
            page.PWIDTH = pdf_.PAPERWIDTH;
            page.PHEIGHT = pdf_.PAPERHEIGHT;
            page.ISLANDSCAPE = static_cast<BYTE>(pdf_.ORIENTATION);
        }
        const std::string name = "page image " + std::to_string(job.number);
        std::vector<std::uint8_t>& bytes = job.bytes;
        if (WmfParserClass::ParseHeader(bytes.data(), bytes.size(), page.PWIDTH, page.PHEIGHT, page.MWIDTH, page.MHEIGHT) != 0) {
            fail("page " + std::to_string(job.number) + " is not a placeable metafile; no PDF written");
            return;
        }
        if (creator_->AddImageBytes(bytes) != 0) {
            fail("page " + std::to_string(job.number) + " could not be loaded (code " + std::to_string(creator_->GetLastError()) +
                 "); no PDF written");
            return;
        }
        bytes = {};
        if (!placeImages(*creator_, page, name, why)) fail(why);
    }

    void fail(const std::string& why) {
        if (failure_.empty()) failure_ = why;
        failed_.store(true, std::memory_order_release);
        trace("PDF: " + why);
        creator_.reset();  // its drawers stop; nothing more is drawn
    }

    PdfReportClass& pdf_;
    const std::string target_;
    const kel::re::PageQueue* shown_ = nullptr;  // drawn ahead: the page files it stands beside
    // The document and the first failure: the document's thread's while it runs, then write()'s.
    std::unique_ptr<PdfCreatorClass> creator_;
    std::string failure_;
    std::atomic<bool> failed_{false};  // a failure is known: the report's thread queues no more pages
    std::size_t pages_ = 0;            // the pages the report handed over
    bool started_ = false, threaded_ = false;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable work_, room_;
    std::deque<Job> queue_;
    bool stopping_ = false;
};

void PdfReportClass::DropStream::operator()(PdfStream* stream) const { delete stream; }

kel::re::PageSink* PdfReportClass::BeginStream(const kel::re::ReportLayout& layout, const std::string& file) {
    STREAM.reset();
    const std::string completed = CompletedFileName(file);
    const bool streamable = !completed.empty() && !holdsControlCharacter(completed) && !EMBEDFILENAMES &&
                            (!OUTFILENAMELIST || OUTFILENAMELIST->empty()) &&
                            (!WPAR || WPAR->ReadsHeadersOnly()) && !needsToolsBesidesSecurity(*this) &&
                            (VBENABLESECURITY == 0 || VBENABLESECURITY == 3) && kel::re::pageCountMarksAlone(layout);
    if (!streamable) return nullptr;
    STREAM.reset(new PdfStream(*this, outputNameOf(completed)));
    return STREAM.get();
}

BYTE PdfReportClass::WriteStream() {
    if (!STREAM) return 0;
    const BYTE done = STREAM->write();
    if (done == 0 && !STREAM->failure().empty())
        kel::rt::noteFailure("the PDF " + visibleName(FILENAME) + " was not written: " + STREAM->failure(), false);
    STREAM.reset();
    return done;
}

kel::re::PageSink* PdfReportClass::BeginDrawAhead(const kel::re::ReportLayout& layout, const kel::re::PageQueue& pages) {
    DRAWN.reset();
    const bool drawable = !EMBEDFILENAMES && (!OUTFILENAMELIST || OUTFILENAMELIST->empty()) &&
                          (!WPAR || WPAR->ReadsHeadersOnly()) && kel::re::pageCountMarksAlone(layout);
    if (!drawable) return nullptr;
    DRAWN.reset(new PdfStream(*this, pages));
    if (!DRAWN->startScratch()) {
        DRAWN.reset();
        return nullptr;
    }
    return DRAWN.get();
}

namespace {

enum class Completion { Written, Cancelled, Ended, Failed };

// The generation run's status window and answers over pages drawn ahead: the same window, texts
// and Cancel question, a page a tick, then the drawn document written to the file. Answers
// Written, Cancelled (by the user), Ended (the window closed before the last page: no file) or
// Failed (the drawn document could not be written: `why`).
Completion completeDrawn(PdfReportClass& pdf, PdfStream& drawn, std::size_t count, BYTE showProgress, std::string& why) {
    const std::string outputName = outputNameOf(pdf.FILENAME);
    StatusWindow status(showProgress == 0);
    kel::rt::Window& w = status.window();
    w.setTimer(0);
    w.open();
    FileNamePartsClass shown;
    shown.SetPath(outputName, 0);
    w.setText(kStatusMessage, "Generating PDF: " + shown.GetName());
    w.setTimer(10);
    std::size_t index = 0;
    bool written = false, ended = false, cancelled = false;
    while (!ended && w.accept()) {
        const kel::rt::WindowEvent& e = w.event();
        if (e.kind == kel::rt::EventKind::Timer) {
            w.setTimer(0);
            if (index < count) {
                ++index;
                w.setText(kStatusPctDone, "Page " + std::to_string(index) + " of " + std::to_string(count));
                w.setProgress(kStatusProgress, static_cast<int>(index * 100 / count));
                w.setTimer(10);
            } else {
                written = drawn.complete(outputName, why);
                ended = true;
            }
        } else if (e.is(kel::rt::EventKind::Accepted, kStatusCancel)) {
            if (userCancelsPdf()) {
                cancelled = true;
                why = "generation cancelled by the user";
                trace("PDF: " + why);
                break;
            }
        }
    }
    w.close();
    if (cancelled) return Completion::Cancelled;
    if (!ended) {
        why = "the PDF run ended before every page was written";
        trace("PDF: " + why);
        return Completion::Ended;
    }
    if (!written) return Completion::Failed;
    afterWritten(pdf, outputName);
    return Completion::Written;
}

}  // namespace

BYTE PdfReportClass::GeneratePdf(const kel::re::PageQueue& pages, BYTE showProgress, LONG pagesPerTempFile,
                                 LONG pagesPerOutputFile) {
    // Pages drawn ahead complete the file when they are these pages and the options the drawing
    // began without ask for nothing more than the file itself can take: no security, no tools
    // pass, one output file. Otherwise (and when the drawing failed) the page files are drawn.
    std::unique_ptr<PdfStream, DropStream> drawn = std::move(DRAWN);
    if (drawn && drawn->shown() == &pages && drawn->pages() == pages.files.size() && !pages.files.empty() &&
        drawn->settle().empty() && pagesPerOutputFile <= 0 && VBENABLESECURITY == 0 && !EMBEDFILENAMES &&
        (!OUTFILENAMELIST || OUTFILENAMELIST->empty()) && !FILENAME.empty() && !holdsControlCharacter(FILENAME) &&
        (!WPAR || WPAR->ReadsHeadersOnly()) && !needsToolsBesidesSecurity(*this)) {
        std::string why;
        switch (completeDrawn(*this, *drawn, pages.files.size(), showProgress, why)) {
            case Completion::Written: return 1;
            case Completion::Cancelled: return 0;  // a cancel by the user is no failure
            case Completion::Ended:
                kel::rt::noteFailure("the PDF " + visibleName(FILENAME) + " was not written: " + why, false);
                return 0;
            case Completion::Failed: break;
        }
        // Nothing was written: the page files are drawn under a status window of their own.
        trace("PDF: the pages drawn ahead were not written (" + why + "); the page files are drawn instead");
    }
    drawn.reset();  // its drawers stop before the page files are drawn
    return GeneratePdf(pages.files, showProgress, pagesPerTempFile, pagesPerOutputFile);
}

BYTE PdfReportClass::GeneratePdf(const std::vector<std::string>& pages, BYTE showProgress, LONG pagesPerTempFile,
                                 LONG pagesPerOutputFile) {
    if (pages.empty()) {
        trace("PDF: no pages to write");
        return 0;
    }
    if (!WPAR) WPAR = std::make_unique<WmfParserClass>();
    GenerationRun run(*this, pages, pagesPerTempFile, pagesPerOutputFile);
    const BYTE done = run.run(showProgress);
    // A PDF that could not be written fails the call that asked for it; the host learns it (a
    // cancel by the user is no failure).
    if (done == 0 && !run.cancelledByUser())
        kel::rt::noteFailure("the PDF " + visibleName(FILENAME) + " was not written: " + run.failure(), false);
    return done;
}

}  // namespace kel::pdf
