// Writes a document's pages into its file as they end, each picture once, and the finished PDF
// atomically.
#include <cmath>
#include <memory>
#include <new>
#include <ostream>

#include "platform/os/os.h"
#include "platform/pdfmake/document.h"
#include "platform/pdfmake/pdf_file.h"
#include "platform/reportengine/page_player.h"

namespace kel::pdfmake {
namespace {

std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", std::isfinite(v) ? v : 0.0);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// A metafile as a form of the size it is first placed at (y downward inside, as the page image
// draws); false when the page image can't be played.
bool writeForm(PdfFile& file, Image& image, double width, double height) {
    PdfCanvas canvas(file);
    try {
        re::playPage(*image.metafile, canvas, width, height);
    } catch (const std::exception&) {
        return false;
    }
    image.object = file.reserve();
    image.objectWidth = width;
    image.objectHeight = height;
    const std::string& content = canvas.finish();
    const std::string dict = "/Type /XObject /Subtype /Form /BBox [0 0 " + num(width) + " " + num(height) +
                             "] /Matrix [1 0 0 -1 0 " + num(height) + "] /Resources " +
                             canvas.resources().dictionary();
    file.stream(image.object, dict, content);
    image.metafile.reset();
    return true;
}

// The colour components of a JPEG's frame, and its colour space.
std::string jpegColourSpace(int components) {
    if (components == 1) return "/DeviceGray";
    if (components == 4) return "/DeviceCMYK /Decode [1 0 1 0 1 0 1 0]";
    return "/DeviceRGB";
}

// A PNG (cairo's premultiplied pixels, made straight again) or a JPEG (its own bytes) as an image.
void writeBitmap(PdfFile& file, Image& image) {
    image.object = file.reserve();
    const std::string size = "/Width " + std::to_string(image.pixelWidth) + " /Height " + std::to_string(image.pixelHeight);
    if (image.jpeg) {
        file.stream(image.object,
                    "/Type /XObject /Subtype /Image " + size + " /ColorSpace " + jpegColourSpace(image.jpegComponents) +
                        " /BitsPerComponent 8 /Filter /DCTDecode",
                    std::string_view(reinterpret_cast<const char*>(image.jpeg->data()), image.jpeg->size()), false);
    } else {
        cairo_surface_t* s = image.bitmap.get();
        cairo_surface_flush(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        const bool alpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
        std::string rgb, mask;
        bool translucent = false;
        for (int y = 0; y < image.pixelHeight; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
            for (int x = 0; x < image.pixelWidth; ++x) {
                const std::uint32_t p = row[x];
                const unsigned a = alpha ? p >> 24 : 255;
                auto straight = [&](unsigned c) { return static_cast<char>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a)); };
                rgb += straight((p >> 16) & 0xFF);
                rgb += straight((p >> 8) & 0xFF);
                rgb += straight(p & 0xFF);
                mask += static_cast<char>(a);
                if (a != 255) translucent = true;
            }
        }
        std::string dict = "/Type /XObject /Subtype /Image " + size + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Interpolate true";
        if (translucent) {
            const int smask = file.reserve();
            file.stream(smask, "/Type /XObject /Subtype /Image " + size + " /ColorSpace /DeviceGray /BitsPerComponent 8", mask);
            dict += " /SMask " + std::to_string(smask) + " 0 R";
        }
        file.stream(image.object, dict, rgb);
    }
    image.bitmap.reset();
    image.jpeg.reset();
}

// One page: its placements as forms and images, its content stream and its page object.
std::int32_t writePage(PdfFile& file, Page& page) {
    Resources resources;
    std::string content;
    for (const Placement& p : page.placements) {
        Image& image = *p.image;
        double sx = p.width, sy = p.height;
        if (image.object == 0) {
            if (image.kind == Image::Kind::Metafile) {
                if (!image.metafile || !writeForm(file, image, p.width, p.height)) return PDM_E_DRAW;
            } else {
                writeBitmap(file, image);
            }
        }
        if (image.kind == Image::Kind::Metafile) {
            sx = p.width / image.objectWidth;
            sy = p.height / image.objectHeight;
        }
        resources.xobjects.insert(image.object);
        content += "q " + num(sx) + " 0 0 " + num(sy) + " " + num(p.x) + " " + num(p.y - p.height) + " cm /X" +
                   std::to_string(image.object) + " Do Q\n";
    }
    const int contents = file.reserve();
    file.stream(contents, "", content);
    const int object = file.reserve();
    file.object(object, "<< /Type /Page /Parent " + std::to_string(file.pagesObject()) + " 0 R /MediaBox [0 0 " +
                            num(page.width) + " " + num(page.height) + "] /Resources " + resources.dictionary() +
                            " /Contents " + std::to_string(contents) + " 0 R >>");
    file.addPage(object);
    page.placements.clear();
    page.placements.shrink_to_fit();
    page.written = true;
    return file.failed() ? PDM_E_WRITE : PDM_OK;
}

}  // namespace

std::int32_t writePages(Document& doc, bool all) {
    if (doc.failure != PDM_OK) return doc.failure;
    try {
        while (doc.firstUnwritten < doc.pages.size()) {
            Page& page = *doc.pages[doc.firstUnwritten];
            if (!page.ended && !all) break;
            if (!doc.file) {
                doc.file = std::make_unique<PdfFile>();
                doc.file->encryptWith(doc.security);
            }
            page.ended = true;
            const std::int32_t answer = writePage(*doc.file, page);
            if (answer != PDM_OK) return doc.failure = answer;
            ++doc.firstUnwritten;
        }
    } catch (const std::bad_alloc&) {
        return doc.failure = PDM_E_MEMORY;
    } catch (const std::exception&) {
        return doc.failure = PDM_E_WRITE;
    }
    return PDM_OK;
}

std::int32_t writePdf(Document& doc, const std::string& path) {
    if (doc.pages.empty()) return PDM_E_STATE;
    const std::int32_t answer = writePages(doc, true);
    if (answer != PDM_OK) return answer;
    try {
        os::AtomicFile out(path);
        doc.file->write(out.stream(), doc.info, doc.version);
        out.commit();  // an AtomicFile not committed removes its temporary file
    } catch (const std::bad_alloc&) {
        return PDM_E_MEMORY;
    } catch (const std::exception&) {
        return PDM_E_WRITE;
    }
    return PDM_OK;
}

}  // namespace kel::pdfmake
