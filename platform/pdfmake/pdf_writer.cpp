// Draws a document's pages with cairo into a PDF file, written atomically.
#include <memory>
#include <ostream>

#include <cairo-pdf.h>

#include "platform/os/os.h"
#include "platform/pdfmake/document.h"
#include "platform/reportengine/page_player.h"

namespace kel::pdfmake {
namespace {

cairo_status_t writeToStream(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::ostream*>(closure);
    out->write(reinterpret_cast<const char*>(data), length);
    return out->good() ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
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

}  // namespace

std::int32_t writePdf(const Document& doc, const std::string& path) {
    if (doc.pages.empty()) return PDM_E_STATE;
    std::unique_ptr<os::AtomicFile> file;
    try {
        file = std::make_unique<os::AtomicFile>(path);
    } catch (const std::exception&) {
        return PDM_E_WRITE;
    }

    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
        writeToStream, &file->stream(), doc.pages.front()->width, doc.pages.front()->height);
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
    if (answer == PDM_OK && cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) answer = PDM_E_WRITE;
    cairo_surface_destroy(surface);
    if (answer != PDM_OK) return answer;  // the AtomicFile removes its temporary file
    try {
        file->commit();
    } catch (const std::exception&) {
        return PDM_E_WRITE;
    }
    return PDM_OK;
}

}  // namespace kel::pdfmake
