// Writes a document's pages into its file as they end, each picture once, and the finished PDF
// atomically. Pages are drawn by the document's drawers (page_drawers.h) and committed here, on
// the document's thread, strictly in page order: object numbers, fonts' glyph sets and the
// file's bytes do not depend on how many drawers there are or which finishes first.
#include <cmath>
#include <memory>
#include <new>
#include <ostream>

#include "platform/os/os.h"
#include "platform/pdfmake/document.h"
#include "platform/pdfmake/page_drawers.h"
#include "platform/pdfmake/pdf_file.h"

namespace kel::pdfmake {
namespace {

constexpr std::size_t kSmallStream = 512;

std::string num(double v) {
    // Most are whole points (a page's size, a picture at its corner): as "%.4f" cut writes them.
    if (std::fabs(v) < 1e15 && v == static_cast<double>(static_cast<long long>(v)))
        return std::to_string(static_cast<long long>(v));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", std::isfinite(v) ? v : 0.0);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// A picture a drawer made, written into the file once; later placements use the object.
void commitDraw(Document& doc, FirstDraw& d) {
    PdfFile& file = *doc.file;
    Image& image = *d.image;
    if (image.kind == Image::Kind::Metafile) {
        const Resources resources = file.place(d.uses);
        image.object = file.reserve();
        image.objectWidth = d.width;
        image.objectHeight = d.height;
        const std::string dict = "/Type /XObject /Subtype /Form /BBox [0 0 " + num(d.width) + " " + num(d.height) +
                                 "] /Matrix [1 0 0 -1 0 " + num(d.height) + "] /Resources " + resources.dictionary();
        file.deflatedStream(image.object, dict, d.content);
        image.metafile.reset();
    } else {
        image.object = file.image(d.bitmap);
        image.bitmap.reset();
        image.jpeg.reset();
    }
    doc.imageWritten(image);
    d = FirstDraw();
}

// One page: its placements of pictures written already, its content stream and its page object.
std::int32_t writePage(PdfFile& file, Page& page) {
    Resources resources;
    std::string content;
    for (const Placement& p : page.placements) {
        const Image& image = *p.image;
        if (image.object == 0) return PDM_E_DRAW;  // its first page failed
        double sx = p.width, sy = p.height;
        if (image.kind == Image::Kind::Metafile) {
            sx = p.width / image.objectWidth;
            sy = p.height / image.objectHeight;
        }
        resources.xobjects.emplace(image.object, image.object);
        content += "q " + num(sx) + " 0 0 " + num(sy) + " " + num(p.x) + " " + num(p.y - p.height) + " cm /X" +
                   std::to_string(image.object) + " Do Q\n";
    }
    // A page's own content only places its pictures, a line or two: zlib would save nothing on
    // it and cost more than drawing it (its state is set up for every stream).
    const int contents = file.reserve();
    file.stream(contents, "", content, content.size() > kSmallStream);
    const int object = file.reserve();
    file.object(object, "<< /Type /Page /Parent " + std::to_string(file.pagesObject()) + " 0 R /MediaBox [0 0 " +
                            num(page.width) + " " + num(page.height) + "] /Resources " + resources.dictionary() +
                            " /Contents " + std::to_string(contents) + " 0 R >>");
    file.addPage(object);
    page.placements.clear();
    page.placements.shrink_to_fit();
    return file.failed() ? PDM_E_WRITE : PDM_OK;
}

// The job of an ended page: the pictures no page before it placed, claimed for this one, so
// each is drawn once and by the first page that shows it.
std::shared_ptr<PageJob> pageJob(const Document& doc, const std::shared_ptr<Page>& page) {
    auto job = std::make_shared<PageJob>();
    job->page = page;
    job->pageCountLater = doc.pageCountLater;
    for (const Placement& p : page->placements) {
        Image& image = *p.image;
        if (image.object != 0 || image.claimed) continue;
        image.claimed = true;
        FirstDraw d;
        d.image = p.image;
        d.width = p.width;
        d.height = p.height;
        job->draws.push_back(std::move(d));
    }
    return job;
}

// A drawn page into the file, after every page before it.
std::int32_t commit(Document& doc, PageJob& job) {
    if (job.failure != PDM_OK) return job.failure;
    for (FirstDraw& d : job.draws) commitDraw(doc, d);
    const std::int32_t answer = writePage(*doc.file, *job.page);
    if (answer == PDM_OK) Registry::instance().pageWritten(doc, job.page->handle);
    job.page.reset();
    return answer;
}

// Pages in flight at most: enough to keep every drawer busy while the first waits for its turn.
std::size_t inFlightLimit(unsigned drawers) { return 2 * static_cast<std::size_t>(drawers) + 2; }

}  // namespace

std::int32_t writePages(Document& doc, bool all) {
    if (doc.failure != PDM_OK) return doc.failure;
    try {
        auto fail = [&](std::int32_t answer) {
            doc.inFlight.clear();  // what the drawers still make of them is dropped
            return doc.failure = answer;
        };
        auto commitFront = [&]() {
            PageJob& job = *doc.inFlight.front();
            doc.drawers->wait(job);
            const std::int32_t answer = commit(doc, job);
            doc.inFlight.pop_front();
            return answer;
        };
        while (!doc.pages.empty()) {
            const std::shared_ptr<Page> page = doc.pages.front();
            if (!page->ended && !all) break;
            if (!doc.file) {
                if (doc.directPath.empty()) {
                    doc.file = std::make_unique<PdfFile>();
                } else {
                    // AES 256-bit encryption is a 1.7 extension.
                    const std::string version = doc.security && doc.version < "1.7" ? std::string("1.7") : doc.version;
                    doc.file = std::make_unique<PdfFile>(doc.directPath, version);
                }
                doc.file->encryptWith(doc.security);
            }
            if (!doc.drawers) doc.drawers = std::make_unique<PageDrawers>(doc.drawerThreads);
            page->ended = true;
            auto job = pageJob(doc, page);
            doc.inFlight.push_back(job);
            doc.drawers->post(std::move(job));
            doc.pages.pop_front();
            while (doc.inFlight.size() >= inFlightLimit(doc.drawerThreads))
                if (const std::int32_t answer = commitFront(); answer != PDM_OK) return fail(answer);
        }
        // The pages drawn already go into the file now; all of them when the file is to be written.
        while (!doc.inFlight.empty() && (all || doc.drawers->finished(*doc.inFlight.front())))
            if (const std::int32_t answer = commitFront(); answer != PDM_OK) return fail(answer);
    } catch (const std::bad_alloc&) {
        doc.inFlight.clear();
        return doc.failure = PDM_E_MEMORY;
    } catch (const std::exception&) {
        doc.inFlight.clear();
        return doc.failure = PDM_E_WRITE;
    }
    return PDM_OK;
}

std::int32_t writePdf(Document& doc, const std::string& path) {
    if (doc.pagesAdded == 0 || doc.finished) return PDM_E_STATE;
    if (!doc.directPath.empty() && path != doc.directPath) return PDM_E_ARGUMENT;
    doc.writeError = 0;
    const std::int32_t answer = writePages(doc, true);
    doc.drawers.reset();  // every page is in the file: no drawer outlives the write
    if (answer != PDM_OK) return answer;
    if (!doc.directPath.empty()) {
        doc.finished = true;
        try {
            doc.file->finish(doc.info);
        } catch (const std::bad_alloc&) {
            return PDM_E_MEMORY;
        } catch (const std::exception&) {
            return PDM_E_WRITE;
        }
        return PDM_OK;
    }
    std::unique_ptr<os::AtomicFile> out;
    try {
        out = std::make_unique<os::AtomicFile>(path);
        doc.file->write(out->stream(), doc.info, doc.version);
        out->commit();  // an AtomicFile not committed removes its temporary file
    } catch (const std::bad_alloc&) {
        return PDM_E_MEMORY;
    } catch (const std::exception&) {
        if (out && out->error() != 0) doc.writeError = out->error();
        return PDM_E_WRITE;
    }
    return PDM_OK;
}

}  // namespace kel::pdfmake
