// Picture files a page can show: placeable metafiles (the report engine's page images), PNG and
// baseline/progressive JPEG.
#include <cstring>

#include "platform/os/os.h"
#include "platform/pdfmake/document.h"
#include "platform/reportengine/wmf_reader.h"

namespace kel::pdfmake {
namespace {

// Recognises a picture by its leading bytes, not by its file name, and turns it into a single
// Image. The loadPicture that takes a path reads the file and hands the bytes to the other
// overload, which tells the formats apart. A metafile has its frame checked and its bytes kept, a
// PNG is decoded into a cairo surface, and a JPEG is only measured and kept as it is.
// loadPngPixels uses the same PNG steps for a caller that wants the surface itself.
bool isMetafile(const std::vector<unsigned char>& b) {
    return b.size() >= 4 && b[0] == 0xD7 && b[1] == 0xCD && b[2] == 0xC6 && b[3] == 0x9A;
}
bool isPng(const std::vector<unsigned char>& b) {
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return b.size() >= 8 && std::memcmp(b.data(), sig, 8) == 0;
}
bool isJpeg(const std::vector<unsigned char>& b) {
    return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

// The frame size from the first start-of-frame marker; false when the stream ends first.
bool jpegSize(const std::vector<unsigned char>& b, int* width, int* height, int* components) {
    // Starts behind the two-byte start marker that isJpeg has already matched.
    std::size_t i = 2;
    while (i + 4 <= b.size()) {
        if (b[i] != 0xFF) return false;
        unsigned char marker = b[i + 1];
        // A marker may be preceded by extra 0xFF fill bytes, so this moves on by one byte only.
        if (marker == 0xFF) { ++i; continue; }
        // These markers stand alone with no length field; reading one would misplace every step
        // after it.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) { i += 2; continue; }
        // The length is big-endian and counts its own two bytes but not the marker: 00 10 means
        // 16, so the next marker lies 18 bytes on.
        std::size_t len = (std::size_t(b[i + 2]) << 8) | b[i + 3];
        if (len < 2 || i + 2 + len > b.size()) return false;
        // 0xC4, 0xC8 and 0xCC lie within the range but do not start a frame, so their contents
        // must not be read as a size.
        bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                   marker != 0xCC;
        if (sof) {
            // The component count is at i + 9, and a length of 8 reaches exactly that byte, since
            // the segment ends at i + 2 + 8.
            if (len < 8) return false;
            *height = (b[i + 5] << 8) | b[i + 6];
            *width = (b[i + 7] << 8) | b[i + 8];
            *components = b[i + 9];
            return *width > 0 && *height > 0 && (*components == 1 || *components == 3 || *components == 4);
        }
        // Image data or the end of the picture has come before any frame header, so there is no
        // size to find.
        if (marker == 0xDA || marker == 0xD9) return false;
        i += 2 + len;
    }
    return false;
}

// Borrows the bytes and remembers how far cairo has read, so the vector must outlive the decoding
// call.
struct PngReader {
    const std::vector<unsigned char>* bytes;
    std::size_t pos = 0;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<PngReader*>(closure);
    // cairo expects the full length or an error, so a file that is cut off fails here and no
    // partial block is copied.
    if (r->pos + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->bytes->data() + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

std::shared_ptr<cairo_surface_t> own(cairo_surface_t* s) {
    return std::shared_ptr<cairo_surface_t>(s, cairo_surface_destroy);
}

// The pixels of a PNG file's bytes; null when cairo cannot read them.
std::shared_ptr<cairo_surface_t> decodePng(const std::vector<unsigned char>& bytes) {
    PngReader reader{&bytes};
    auto surface = own(cairo_image_surface_create_from_png_stream(readPng, &reader));
    // On failure cairo returns an error surface and not null, so the status has to be asked; own()
    // releases that surface as well.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return surface;
}

}  // namespace

std::int32_t loadPngPixels(const std::string& path, std::shared_ptr<cairo_surface_t>* pixels) {
    std::vector<unsigned char> bytes;
    if (!os::readWholeFile(path, bytes)) return PDM_E_FILE;
    if (!isPng(bytes)) return PDM_E_FORMAT;
    auto surface = decodePng(bytes);
    if (!surface) return PDM_E_FORMAT;
    *pixels = std::move(surface);
    return PDM_OK;
}

std::int32_t loadPicture(const std::string& path, std::vector<std::shared_ptr<Image>>* images) {
    images->clear();
    std::vector<unsigned char> bytes;
    if (!os::readWholeFile(path, bytes)) return PDM_E_FILE;
    // The path goes along because a metafile keeps it and checkWmfFrame takes it.
    return loadPicture(std::move(bytes), path, images);
}

std::int32_t loadPicture(std::vector<unsigned char> bytes, const std::string& path,
                         std::vector<std::shared_ptr<Image>>* images) {
    // Cleared here too, because PDM_AddImageBytes calls this overload directly. The list stays
    // empty on failure.
    images->clear();
    auto image = std::make_shared<Image>();
    if (isMetafile(bytes)) {
        // Its frame is checked now; its records are read by the drawer of the page that first
        // places it.
        try {
            const re::WmfPage frame = re::checkWmfFrame(bytes, path);
            // A frame without units per inch or without area gives no size to scale from.
            if (frame.inch == 0 || frame.right <= frame.left || frame.bottom <= frame.top) return PDM_E_FORMAT;
        } catch (const kel::Error&) {
            return PDM_E_FORMAT;
        }
        image->kind = Image::Kind::Metafile;
        image->path = path;
        image->metafile = std::make_shared<const std::vector<unsigned char>>(std::move(bytes));
    } else if (isPng(bytes)) {
        auto surface = decodePng(bytes);
        if (!surface) return PDM_E_FORMAT;
        image->kind = Image::Kind::Bitmap;
        image->pixelWidth = cairo_image_surface_get_width(surface.get());
        image->pixelHeight = cairo_image_surface_get_height(surface.get());
        image->bitmap = surface;
    } else if (isJpeg(bytes)) {
        int w = 0, h = 0, components = 0;
        if (!jpegSize(bytes, &w, &h, &components)) return PDM_E_FORMAT;
        // Embedded as it is: the PDF reader decodes it.
        image->jpeg = std::make_shared<std::vector<unsigned char>>(std::move(bytes));
        // PNG and JPEG are both Bitmap; which of image->bitmap and image->jpeg is filled tells
        // them apart.
        image->kind = Image::Kind::Bitmap;
        image->pixelWidth = w;
        image->pixelHeight = h;
        image->jpegComponents = components;
    } else {
        return PDM_E_FORMAT;
    }
    images->push_back(std::move(image));
    return PDM_OK;
}

}  // namespace kel::pdfmake
