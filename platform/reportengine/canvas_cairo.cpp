/*
 * Measures and draws text and paints pixel images on a cairo context it is given. selectFont sets
 * the face and remembers its family and style, which runs needs later to find a fallback font for
 * letters the face lacks, so a font has to be selected before text is measured or drawn. Measuring
 * and drawing split a text with the same runs and visit each piece through inFace, so the widths
 * belong to the faces that draw. Faces made from font files sit in one cache shared by all
 * canvases.
 */
#include "platform/reportengine/canvas.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/runtime/text.h"
#include "platform/reportengine/font_files.h"

namespace kel::re {

namespace {

// The cairo face of a font file, made once per file and kept for the process.
cairo_font_face_t* fileFace(const FontFile& file) {
    // The lock spans lookup, creation and insertion, so two threads asking for one file cannot
    // both make its face. Callers borrow the pointer; the cache keeps the reference and does not
    // destroy it.
    static std::mutex mutex;
    static std::map<FontFile, cairo_font_face_t*> faces;
    const std::lock_guard<std::mutex> lock(mutex);
    auto it = faces.find(file);
    if (it != faces.end()) return it->second;
    cairo_font_face_t* face = nullptr;
    if (FcPattern* pattern = FcPatternCreate()) {
        FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(file.path.c_str()));
        FcPatternAddInteger(pattern, FC_INDEX, file.index);
        face = cairo_ft_font_face_create_for_pattern(pattern);
        FcPatternDestroy(pattern);
        // Cairo reports a failed creation through an error object rather than a null pointer, so
        // the status has to be asked.
        if (face && cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(face);
            face = nullptr;
        }
    }
    // A null is stored as well, so a file that gave no face is not tried again; inFace takes null
    // as the selected face.
    return faces[file] = face;
}

bool plainAscii(const std::string& text) {
    // The bytes are read as unsigned because a signed char is negative from 0x80 up and the
    // comparison would not catch it.
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

// An image surface hints its fonts' metrics by default: each letter's advance rounded to whole
// pixels, which at screen sizes makes a line of small bold text several pixels wider than the
// same line in the PDF, and cuts it at its frame. Unhinted, the advances are the font's own.
CairoCanvas::CairoCanvas(cairo_t* cr) : cr_(cr) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr_, options);
    // The context holds its own copy of the options, so this object can be released at once.
    cairo_font_options_destroy(options);
}

void CairoCanvas::selectFont(const std::string& family, bool italic, bool bold) {
    // Kept because fallbackFontFile needs the same family and style to build its list of fonts for
    // the face.
    family_ = family;
    italic_ = italic;
    bold_ = bold;
    cairo_select_font_face(cr_, family.c_str(), italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
}

FontExtents CairoCanvas::fontExtents() {
    cairo_font_extents_t fe;
    cairo_font_extents(cr_, &fe);
    return {fe.ascent, fe.descent};
}

// The text cut where the face that draws it changes: a letter the selected face lacks comes from
// the fallback font fontconfig answers for it. Empty: the selected face draws it all.
std::vector<CairoCanvas::Run> CairoCanvas::runs(const std::string& text) {
    std::vector<Run> out;
    // ASCII is taken as covered by the selected face, which spares the glyph conversion for the
    // commonest texts.
    if (plainAscii(text)) return out;
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    // The scaled font is borrowed from the context and must not be destroyed here; the glyph array
    // further down is ours to free.
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr_);
    if (cairo_scaled_font_text_to_glyphs(font, 0, 0, text.data(), static_cast<int>(text.size()), &glyphs, &count,
                                         nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
        return out;
    bool missing = false;
    // Glyph index 0 is a font's missing glyph, so it marks a letter the selected face does not
    // have.
    for (int i = 0; i < count; ++i) missing = missing || glyphs[i].index == 0;
    if (missing) {
        std::size_t at = 0;
        // Glyph i is paired with the i-th code point, so the walk depends on cairo giving one
        // glyph per letter. The test on `at` keeps nextCodePoint inside the text.
        for (int i = 0; i < count && at < text.size(); ++i) {
            const std::size_t start = at;
            const char32_t letter = rt::nextCodePoint(text, at);
            cairo_font_face_t* face = nullptr;
            if (glyphs[i].index == 0) {
                const FontFile file = fallbackFontFile(family_, italic_, bold_, letter);
                // When no font holds the letter the face stays null, and the selected face draws
                // its missing glyph.
                if (!file.path.empty()) face = fileFace(file);
            }
            // Faces compare by pointer, which works because fileFace returns one pointer per file.
            // A Latin letter, two letters from one fallback file and another Latin letter give
            // three runs: null, that file's face, null.
            if (out.empty() || out.back().face != face) out.push_back({face, {}});
            out.back().text.append(text, start, at - start);
        }
    }
    cairo_glyph_free(glyphs);
    return out;
}

template <typename Draw>
void CairoCanvas::inFace(cairo_font_face_t* face, Draw draw) {
    if (!face) {
        draw();
        return;
    }
    // Setting the face leaves the font matrix alone, so the fallback is drawn at the selected
    // size. The restore brings back the selected face but not the current point, which is no part
    // of the saved state; showText relies on that.
    cairo_save(cr_);
    cairo_set_font_face(cr_, face);
    draw();
    cairo_restore(cr_);
}

double CairoCanvas::textAdvance(const std::string& text) {
    cairo_text_extents_t te;
    const std::vector<Run> parts = runs(text);
    if (parts.empty()) {
        cairo_text_extents(cr_, text.c_str(), &te);
        return te.x_advance;
    }
    // Each run is measured in its own face and the advances are added. The advance counts trailing
    // spaces, which the ink width would leave out.
    double advance = 0;
    for (const Run& r : parts)
        inFace(r.face, [&] {
            cairo_text_extents(cr_, r.text.c_str(), &te);
            advance += te.x_advance;
        });
    return advance;
}

TextInk CairoCanvas::textInk(const std::string& text) {
    cairo_text_extents_t te;
    const std::vector<Run> parts = runs(text);
    if (parts.empty()) {
        cairo_text_extents(cr_, text.c_str(), &te);
        return {te.x_bearing, te.y_bearing, te.width, te.height};
    }
    // The box starts inside out, so the first run with ink sets all four sides. With a first
    // advance of 10, a second run with bearing 1 and width 6 has its ink from 11 to 17.
    double pen = 0, left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    for (const Run& r : parts)
        inFace(r.face, [&] {
            cairo_text_extents(cr_, r.text.c_str(), &te);
            // A run of spaces has no ink and must not stretch the box, but it still moves the pen
            // below.
            if (te.width > 0 && te.height > 0) {
                left = std::min(left, pen + te.x_bearing), right = std::max(right, pen + te.x_bearing + te.width);
                top = std::min(top, te.y_bearing), bottom = std::max(bottom, te.y_bearing + te.height);
            }
            pen += te.x_advance;
        });
    if (left > right) return {};
    return {left, top, right - left, bottom - top};
}

void CairoCanvas::showText(const std::string& text) {
    const std::vector<Run> parts = runs(text);
    if (parts.empty()) {
        cairo_show_text(cr_, text.c_str());
        return;
    }
    // No position is set between runs: cairo_show_text leaves the current point after the text it
    // drew, and the next run starts there.
    for (const Run& r : parts) inFace(r.face, [&] { cairo_show_text(cr_, r.text.c_str()); });
}

void CairoCanvas::showSpacedText(const std::string& text, const std::vector<double>& advances) {
    double x = 0, y = 0;
    cairo_get_current_point(cr_, &x, &y);
    std::vector<Run> parts = runs(text);
    // An unsplit text becomes one run in the selected face, so a single loop serves both cases.
    if (parts.empty()) parts.push_back({nullptr, text});
    std::size_t i = 0;
    for (const Run& r : parts)
        inFace(r.face, [&] {
            // `i` counts letters across all runs, one advance per code point, not per byte.
            // Letters beyond the end of `advances` are not drawn.
            for (std::size_t at = 0; at < r.text.size() && i < advances.size(); ++i) {
                const std::size_t start = at;
                rt::nextCodePoint(r.text, at);
                cairo_move_to(cr_, x, y);
                cairo_show_text(cr_, r.text.substr(start, at - start).c_str());
                x += advances[i];
            }
        });
}

void CairoCanvas::paintImage(const RgbImage& image, bool nearest, Blend blend) {
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(img);
        return;  // failure() tells
    }
    cairo_surface_flush(img);
    unsigned char* data = cairo_image_surface_get_data(img);
    // Cairo's stride counts bytes, while image.stride counts 32-bit pixels, hence the different
    // pointer types in the two row computations.
    const int stride = cairo_image_surface_get_stride(img);
    for (int y = 0; y < image.height; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride));
        const std::uint32_t* in = image.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.stride);
        for (int x = 0; x < image.width; ++x) out[x] = in[x];
    }
    // Cairo needs a flush before its pixels are touched directly and this mark afterwards, or it
    // may use stale contents.
    cairo_surface_mark_dirty(img);
    cairo_save(cr_);
    cairo_set_source_surface(cr_, img, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr_);
    // Padding continues the edge pixels outward, so filtering does not blend the border with
    // transparency. cairo_paint then fills the whole clip, so the clip in force at the call is
    // what bounds the picture.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    if (blend == Blend::Multiply) cairo_set_operator(cr_, CAIRO_OPERATOR_MULTIPLY);
    if (blend == Blend::Lighten) cairo_set_operator(cr_, CAIRO_OPERATOR_LIGHTEN);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(img);
}

// A cairo context keeps its error and ignores later drawing, so one check after a series of calls
// is enough. Empty means no error so far.
std::string CairoCanvas::failure() const {
    const cairo_status_t st = cairo_status(cr_);
    return st == CAIRO_STATUS_SUCCESS ? std::string() : std::string(cairo_status_to_string(st));
}

}  // namespace kel::re
