// Text and picture watermarks. The watermark is drawn with cairo into a one-page PDF of the
// target page's size, whose page becomes a form XObject placed over or under the page's content:
// the text stays real text in an embedded font, a picture keeps its own data.
#include <cmath>
#include <cstring>
#include <set>

#include <cairo-pdf.h>
#include <cairo.h>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "platform/pdfmake/pdfmake.h"
#include "platform/pdftool/tool_document.h"

namespace kel::pdftool {
namespace {

// Stamps a text or a picture on chosen pages of an open document. PDT_AddWatermark checks the
// settings, collects them in a Drawing and works out the target pages; render then draws a
// one-page PDF for each distinct page size, with place finding the position. That page is copied
// into the document as a form XObject, which pages of the same size share, and a short content
// stream on each page draws it. The drawn PDF and its bytes are handed to the Document, because
// the copied objects still read from them when the document is written.
Registry& reg() { return Registry::instance(); }

// cairo delivers the PDF in pieces, so each call appends to the string passed as closure.
cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void setColour(cairo_t* cr, std::int32_t c, double alpha) {
    // Red is in the lowest byte. 0xFF8000 gives red 0, green 128/255 (about 0.5) and blue 1.
    cairo_set_source_rgba(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0,
                          alpha);
}

// Upper-left corner (cairo coordinates, y down) of a box bw x bh placed by align and offsets.
void place(const Watermark& wm, double pw, double ph, double bw, double bh, double* x, double* y) {
    // Starts at the centre, which is what align 0 keeps. The column then picks a share of the free
    // width: with a page of 600 and a box of 200, columns 0, 1 and 2 give x = 0, 200 and 400. The
    // y offset is subtracted because y runs down here, so a positive offset moves the box up.
    int column = 1, row = 1;  // 0 left/top, 1 centre, 2 right/bottom
    switch (wm.align) {
    case 1: column = 0, row = 0; break;
    case 2: column = 1, row = 0; break;
    case 3: column = 2, row = 0; break;
    case 4: column = 0, row = 1; break;
    case 5: column = 2, row = 1; break;
    case 6: column = 0, row = 2; break;
    case 7: column = 1, row = 2; break;
    case 8: column = 2, row = 2; break;
    default: break;
    }
    *x = column * (pw - bw) / 2 + wm.xOffset;
    *y = row * (ph - bh) / 2 - wm.yOffset;
}

struct Drawing {
    std::string text;                            // UTF-8 (text watermarks)
    std::string family;
    cairo_font_slant_t slant = CAIRO_FONT_SLANT_NORMAL;
    cairo_font_weight_t weight = CAIRO_FONT_WEIGHT_NORMAL;
    std::shared_ptr<cairo_surface_t> picture;    // picture watermarks: a PNG file's pixels
};

// The watermark as a one-page PDF of pw x ph points; empty when cairo fails.
std::string render(const Watermark& wm, const Drawing& d, double pw, double ph) {
    std::string out;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendTo, &out, pw, ph);
    cairo_t* cr = cairo_create(surface);
    double alpha = wm.opacity / 255.0;
    double bw = 0, bh = 0;
    if (wm.type == 0) {
        cairo_select_font_face(cr, d.family.c_str(), d.slant, d.weight);
        cairo_set_font_size(cr, wm.fontSize);
        cairo_text_extents_t te;
        cairo_font_extents_t fe;
        cairo_text_extents(cr, d.text.c_str(), &te);
        cairo_font_extents(cr, &fe);
        // The box is the advance width by the font's line height, not the inked area, so the
        // vertical position does not depend on which letters the text has.
        bw = te.x_advance;
        bh = fe.ascent + fe.descent;
        double x, y;
        place(wm, pw, ph, bw, bh, &x, &y);
        // The origin moves to the centre of the box before the rotation, so the watermark turns
        // about its own middle and stays where place put it.
        cairo_translate(cr, x + bw / 2, y + bh / 2);
        // With y running down, cairo turns clockwise for positive angles. The minus sign makes a
        // positive wm.angle turn counter-clockwise.
        cairo_rotate(cr, -wm.angle * M_PI / 180.0);
        // cairo places text by its baseline, not by its top. With ascent 36 and descent 12 the box
        // is 48 high and the baseline lies at -24 + 36 = 12 below the centre.
        cairo_move_to(cr, -bw / 2, -bh / 2 + fe.ascent);
        setColour(cr, wm.fillColor, alpha);
        if (wm.mode == 0) {
            cairo_show_text(cr, d.text.c_str());
        } else {
            cairo_text_path(cr, d.text.c_str());
            // Mode 2 fills and then outlines, mode 1 just outlines. The preserving fill is needed
            // because a plain cairo_fill would clear the path before the stroke.
            if (wm.mode == 2) cairo_fill_preserve(cr);
            cairo_set_line_width(cr, wm.lineWidth > 0 ? wm.lineWidth : 1);
            cairo_stroke(cr);
        }
    } else {
        const int pixelWidth = cairo_image_surface_get_width(d.picture.get());
        const int pixelHeight = cairo_image_surface_get_height(d.picture.get());
        // A width or height of 0 means the picture's own size, one pixel to a point.
        bw = wm.width > 0 ? wm.width : pixelWidth;
        bh = wm.height > 0 ? wm.height : pixelHeight;
        if (wm.keepAspect) {
            // The smaller factor fits the picture inside the wanted box. 400 x 200 pixels in a box
            // of 200 x 200 give min(0.5, 1) = 0.5 and so 200 x 100. This comes before place, which
            // needs the final size.
            double scale = std::min(bw / pixelWidth, bh / pixelHeight);
            bw = pixelWidth * scale, bh = pixelHeight * scale;
        }
        double x, y;
        place(wm, pw, ph, bw, bh, &x, &y);
        cairo_translate(cr, x + bw / 2, y + bh / 2);
        cairo_rotate(cr, -wm.angle * M_PI / 180.0);
        cairo_translate(cr, -bw / 2, -bh / 2);
        cairo_scale(cr, bw / pixelWidth, bh / pixelHeight);
        cairo_set_source_surface(cr, d.picture.get(), 0, 0);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_show_page(cr);
    cairo_destroy(cr);
    // Finishing writes the rest of the PDF into out, so the status is asked for afterwards, and
    // before the surface is destroyed.
    cairo_surface_finish(surface);
    bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok ? out : std::string();
}

// Length up to the terminating zero, or max if there is none, so a text field filled to its last
// unit is not read past its end.
std::size_t length16(const char16_t* s, std::size_t max) {
    std::size_t n = 0;
    while (n < max && s[n]) ++n;
    return n;
}

}  // namespace

std::int32_t PDT_AddWatermark(std::int32_t document, const Watermark* watermark) {
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    if (!watermark) return PDT_E_ARGUMENT;
    const Watermark& wm = *watermark;
    // Two structure sizes are accepted, that of Watermark here and 1280. The finiteness checks
    // keep NaN and infinity out of the cairo matrix and the placing arithmetic.
    if ((wm.size != static_cast<std::int32_t>(sizeof(Watermark)) && wm.size != 1280) ||
        wm.type < 0 || wm.type > 1 || wm.placeType < 0 || wm.placeType > 5 || wm.placeOrder < 0 ||
        wm.placeOrder > 1 || wm.align < 0 || wm.align > 8 || wm.opacity < 0 || wm.opacity > 255 ||
        !std::isfinite(wm.angle) || !std::isfinite(wm.xOffset) || !std::isfinite(wm.yOffset))
        return PDT_E_ARGUMENT;
    Drawing drawing;
    if (wm.type == 0) {
        drawing.text = utf16ToUtf8(wm.text, length16(wm.text, 256));
        std::string font = utf16ToUtf8(wm.fontName, length16(wm.fontName, 64));
        // Written as !(fontSize > 0) so that NaN is refused too; fontSize <= 0 would be false for
        // it.
        if (drawing.text.empty() || font.empty() || !(wm.fontSize > 0) || wm.mode < 0 || wm.mode > 2 ||
            wm.lineWidth < 0)
            return PDT_E_ARGUMENT;
        // Removes the suffix only if some name is left in front of it, and tells whether it did.
        auto strip = [&](const std::string& suffix) {
            if (font.size() > suffix.size() && font.compare(font.size() - suffix.size(), suffix.size(), suffix) == 0) {
                font.resize(font.size() - suffix.size());
                return true;
            }
            return false;
        };
        // The longest suffix must be tried first: otherwise "Arial Bold Italic" would match "
        // Italic" and leave "Arial Bold" as the family.
        if (strip(" Bold Italic")) drawing.weight = CAIRO_FONT_WEIGHT_BOLD, drawing.slant = CAIRO_FONT_SLANT_ITALIC;
        else if (strip(" Italic")) drawing.slant = CAIRO_FONT_SLANT_ITALIC;
        else if (strip(" Bold")) drawing.weight = CAIRO_FONT_WEIGHT_BOLD;
        drawing.family = font;
    } else {
        std::string file = utf16ToUtf8(wm.fileName, length16(wm.fileName, 260));
        if (file.empty() || wm.width < 0 || wm.height < 0 || wm.imagePageNumber < 0) return PDT_E_ARGUMENT;
        if (wm.imagePageNumber > 0) return PDT_E_UNSUPPORTED;
        std::int32_t loaded = pdfmake::loadPngPixels(file, &drawing.picture);
        if (loaded == pdfmake::PDM_E_FILE) return PDT_E_FILE;
        if (loaded != pdfmake::PDM_OK) return PDT_E_UNSUPPORTED;
    }

    return guarded(PDT_E_FORMAT, [&]() -> std::int32_t {
        QPDF& pdf = *doc->pdf;
        // Copies inherited entries such as /Resources down to each page. Without it a page that
        // inherits its resources would seem to have none, and the new dictionary set below would
        // hide the inherited fonts and images.
        QPDFPageDocumentHelper(pdf).pushInheritedAttributesToPage();
        auto allPages = pdf.getAllPages();
        const auto n = static_cast<std::int32_t>(allPages.size());
        // A set, so that overlapping ranges stamp a page once: 0 to 2 and 1 to 3 give pages 0, 1,
        // 2 and 3.
        std::set<std::int32_t> targets;
        switch (wm.placeType) {
        case 0: for (int i = 0; i < n; ++i) targets.insert(i); break;
        case 1: if (n > 0) targets.insert(0); break;
        case 2: if (n > 0) targets.insert(n - 1); break;
        // Indexes count from 0, so the even ones selected here are pages 1, 3, 5 as a reader
        // counts them; placeType 4 takes the others.
        case 3: for (int i = 0; i < n; i += 2) targets.insert(i); break;
        case 4: for (int i = 1; i < n; i += 2) targets.insert(i); break;
        case 5:
            if (wm.numRanges < 1 || !wm.ranges) return PDT_E_ARGUMENT;
            for (int r = 0; r < wm.numRanges; ++r) {
                const auto& range = wm.ranges[r];
                // Bounds are zero-based and inclusive. Ranges are checked before the first page is
                // touched, so a bad one leaves no page stamped.
                if (range.loPage < 0 || range.hiPage < range.loPage || range.hiPage >= n) return PDT_E_ARGUMENT;
                for (int i = range.loPage; i <= range.hiPage; ++i) targets.insert(i);
            }
            break;
        }
        std::map<std::pair<double, double>, QPDFObjectHandle> forms;
        for (std::int32_t index : targets) {
            QPDFPageObjectHelper page(allPages[index]);
            double box[4];
            mediaBox(allPages[index], box);
            double pw = box[2] - box[0], ph = box[3] - box[1];
            // The lookup inserts an uninitialised handle for a new size, and the reference lets
            // the code below fill it in. Later pages of that size skip the rendering.
            auto& form = forms[{pw, ph}];
            if (!form.isInitialized()) {
                auto bytes = std::make_shared<std::string>(render(wm, drawing, pw, ph));
                if (bytes->empty()) return PDT_E_FORMAT;
                auto src = std::make_shared<QPDF>();
                src->setSuppressWarnings(true);
                src->processMemoryFile("watermark", bytes->data(), bytes->size());
                // qpdf does not copy the memory it parses, so the bytes must live as long as the
                // QPDF that reads them.
                doc->buffers.push_back(bytes);
                doc->sources.push_back(src);
                form = pdf.copyForeignObject(QPDFPageObjectHelper(src->getAllPages().at(0)).getFormXObjectForPage());
            }
            auto resources = page.getObjectHandle().getKey("/Resources");
            if (!resources.isDictionary()) {
                resources = QPDFObjectHandle::newDictionary();
                page.getObjectHandle().replaceKey("/Resources", resources);
            }
            if (!resources.getKey("/XObject").isDictionary())
                resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
            int suffix = 0;
            // Takes the first free name, /Wm0 or, if a former watermark has that, /Wm1, so
            // existing resources are not replaced.
            std::string name = resources.getUniqueResourceName("/Wm", suffix);
            resources.getKey("/XObject").replaceKey(name, form);
            // The drawing starts at 0,0 but the media box need not. For a box of [10 20 610 812]
            // the form is 600 x 792 and is moved by 10 20.
            std::string placing = "q 1 0 0 1 " + std::to_string(box[0]) + " " + std::to_string(box[1]) +
                                  " cm " + name + " Do Q\n";
            // Order 1 puts the watermark before the page's content, so the page paints over it;
            // order 0 puts it on top.
            if (wm.placeOrder == 1) {
                page.addPageContents(pdf.newStream(placing), true);
            } else {
                // The page's own content is enclosed in q and Q, so that a matrix or clip it
                // leaves behind does not affect the watermark drawn after it. The line break
                // before Q keeps it apart from the content's last token.
                page.addPageContents(pdf.newStream("q\n"), true);
                page.addPageContents(pdf.newStream("\nQ\n" + placing), false);
            }
        }
        return PDT_OK;
    });
}

}  // namespace kel::pdftool
