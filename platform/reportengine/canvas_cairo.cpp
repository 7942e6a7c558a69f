#include "platform/reportengine/canvas.h"
#include "platform/reportengine/cp1252.h"

namespace kel::re {

void CairoCanvas::selectFont(const std::string& family, bool italic, bool bold) {
    cairo_select_font_face(cr_, family.c_str(), italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
}

FontExtents CairoCanvas::fontExtents() {
    cairo_font_extents_t fe;
    cairo_font_extents(cr_, &fe);
    return {fe.ascent, fe.descent};
}

double CairoCanvas::textAdvance(const std::string& text) {
    cairo_text_extents_t te;
    cairo_text_extents(cr_, cp1252ToUtf8(text).c_str(), &te);
    return te.x_advance;
}

TextInk CairoCanvas::textInk(const std::string& text) {
    cairo_text_extents_t te;
    cairo_text_extents(cr_, cp1252ToUtf8(text).c_str(), &te);
    return {te.x_bearing, te.y_bearing, te.width, te.height};
}

void CairoCanvas::showText(const std::string& text) { cairo_show_text(cr_, cp1252ToUtf8(text).c_str()); }

void CairoCanvas::showSpacedText(const std::string& text, const std::vector<double>& advances) {
    double x = 0, y = 0;
    cairo_get_current_point(cr_, &x, &y);
    for (std::size_t i = 0; i < text.size() && i < advances.size(); ++i) {
        cairo_move_to(cr_, x, y);
        cairo_show_text(cr_, cp1252ToUtf8(text.substr(i, 1)).c_str());
        x += advances[i];
    }
}

void CairoCanvas::paintImage(const RgbImage& image, bool nearest, Blend blend) {
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(img);
        return;  // failure() tells
    }
    cairo_surface_flush(img);
    unsigned char* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    for (int y = 0; y < image.height; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride));
        const std::uint32_t* in = image.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.stride);
        for (int x = 0; x < image.width; ++x) out[x] = in[x];
    }
    cairo_surface_mark_dirty(img);
    cairo_save(cr_);
    cairo_set_source_surface(cr_, img, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr_);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    if (blend == Blend::Multiply) cairo_set_operator(cr_, CAIRO_OPERATOR_MULTIPLY);
    if (blend == Blend::Lighten) cairo_set_operator(cr_, CAIRO_OPERATOR_LIGHTEN);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(img);
}

std::string CairoCanvas::failure() const {
    const cairo_status_t st = cairo_status(cr_);
    return st == CAIRO_STATUS_SUCCESS ? std::string() : std::string(cairo_status_to_string(st));
}

}  // namespace kel::re
