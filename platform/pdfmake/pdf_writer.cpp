// Draws a document's pages with cairo into a PDF file, written atomically.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cairo-pdf.h>

#include "platform/pdfmake/document.h"
#include "platform/reportengine/page_player.h"

namespace kel::pdfmake {
namespace {

struct FileSink {
    int fd = -1;
    bool failed = false;
};

cairo_status_t writeToFd(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<FileSink*>(closure);
    while (length > 0) {
        ssize_t n = ::write(sink->fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            sink->failed = true;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        data += n;
        length -= static_cast<unsigned int>(n);
    }
    return CAIRO_STATUS_SUCCESS;
}

// Draws one placement; false when the page image can't be played.
bool draw(cairo_t* cr, const Page& page, const Placement& p) {
    cairo_save(cr);
    cairo_translate(cr, p.x, page.height - p.y);
    bool ok = true;
    if (p.image->kind == Image::Kind::Metafile) {
        try {
            re::playPage(*p.image->metafile, cr, p.width, p.height);
        } catch (const std::exception&) {
            ok = false;
        }
    } else {
        cairo_rectangle(cr, 0, 0, p.width, p.height);
        cairo_clip(cr);
        cairo_scale(cr, p.width / p.image->pixelWidth, p.height / p.image->pixelHeight);
        cairo_set_source_surface(cr, p.image->bitmap.get(), 0, 0);
        cairo_paint(cr);
    }
    cairo_restore(cr);
    return ok && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

// Read once: umask() can only be read by setting it, which is not something to repeat per file.
mode_t processUmask() {
    static const mode_t mask = [] {
        mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    return mask;
}

}  // namespace

std::int32_t writePdf(const Document& doc, const std::string& path) {
    if (doc.pages.empty()) return PDM_E_STATE;
    std::string temp = path + ".XXXXXX";
    FileSink sink;
    sink.fd = ::mkstemp(temp.data());
    if (sink.fd < 0) return PDM_E_WRITE;
    // mkstemp makes the file private; the finished PDF gets the mode a plain create would give.
    ::fchmod(sink.fd, 0666 & ~processUmask());

    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
        writeToFd, &sink, doc.pages.front()->width, doc.pages.front()->height);
    cairo_t* cr = cairo_create(surface);
    std::int32_t answer = PDM_OK;
    for (const auto& page : doc.pages) {
        cairo_pdf_surface_set_size(surface, page->width, page->height);
        for (const auto& placement : page->placements)
            if (!draw(cr, *page, placement)) answer = PDM_E_DRAW;
        if (answer != PDM_OK) break;
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (answer == PDM_OK && (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || sink.failed))
        answer = PDM_E_WRITE;
    cairo_surface_destroy(surface);

    if (answer == PDM_OK && ::fsync(sink.fd) != 0) answer = PDM_E_WRITE;
    if (::close(sink.fd) != 0 && answer == PDM_OK) answer = PDM_E_WRITE;
    if (answer == PDM_OK && std::rename(temp.c_str(), path.c_str()) != 0) answer = PDM_E_WRITE;
    if (answer != PDM_OK) ::unlink(temp.c_str());
    return answer;
}

}  // namespace kel::pdfmake
