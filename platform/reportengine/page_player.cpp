#include "platform/reportengine/page_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/reportengine/cp1252.h"
#include "platform/reportengine/wmf_writer.h"

namespace kel::re {
namespace {

struct Colour {
    double r = 0, g = 0, b = 0;
};

Colour colourRef(std::uint32_t v) {
    return {(v & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, ((v >> 16) & 0xFF) / 255.0};
}

struct Pen {
    int style = 0;       // PS_SOLID
    double width = 0;    // logical units; 0 = one device pixel
    Colour colour;
};

struct Brush {
    bool solid = true;   // GDI's default brush is white and solid
    Colour colour{1, 1, 1};
};

struct Font {
    std::string face = "Liberation Sans";
    int height = 0;
    int escapement = 0;  // tenths of a degree, counter-clockwise
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
};

struct Object {
    enum Kind { kPen, kBrush, kFont, kOther } kind = kOther;
    Pen pen;
    Brush brush;
    Font font;
};

struct Dc {
    double winOrgX = 0, winOrgY = 0, winExtX = 1, winExtY = 1;
    double vpOrgX = 0, vpOrgY = 0, vpExtX = 1, vpExtY = 1;
    Pen pen;
    Brush brush;
    Font font;
    Colour textColour;
    Colour bkColour{1, 1, 1};
    int bkMode = 2;        // OPAQUE
    std::uint16_t textAlign = 0;
    int polyFill = 1;      // ALTERNATE
    double curX = 0, curY = 0;  // logical
};

constexpr int kPsNull = 5;
constexpr std::uint32_t kBlackness = 0x00000042, kWhiteness = 0x00FF0062, kDstInvert = 0x00550009,
                        kPatInvert = 0x005A0049, kSrcAnd = 0x008800C6, kSrcPaint = 0x00EE0086,
                        kNoOp = 0x00AA0029;

// The Liberation families are metric-compatible with the faces Windows pages name.
std::string fontFamily(const std::string& face) {
    std::string lower;
    for (char c : face) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "arial" || lower == "helvetica" || lower == "ms sans serif" || lower == "microsoft sans serif")
        return "Liberation Sans";
    if (lower == "arial narrow") return "Liberation Sans Narrow";
    if (lower == "courier new" || lower == "courier") return "Liberation Mono";
    if (lower == "times new roman" || lower == "times" || lower == "ms serif") return "Liberation Serif";
    return face.empty() ? std::string("Liberation Sans") : face;
}

class Player {
public:
    Player(const WmfPage& page, cairo_t* cr) : page_(page), cr_(cr), objects_(page.objectCount) {
        const double w = page.right - page.left, h = page.bottom - page.top;
        dc_.winOrgX = dc_.vpOrgX = page.left;
        dc_.winOrgY = dc_.vpOrgY = page.top;
        dc_.winExtX = dc_.vpExtX = w;
        dc_.winExtY = dc_.vpExtY = h;
    }

    // States the page saved and never restored are unwound here, also when a record throws,
    // so the caller's context comes back as it was given.
    ~Player() {
        while (!saved_.empty()) {
            saved_.pop_back();
            cairo_restore(cr_);
        }
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Also notes what is drawn, in device space (measurePage's is the page's own units).
    void record(PageDrawing* drawing) { drawing_ = drawing; }

    void play() {
        for (const WmfRecord& r : page_.records) {
            if (r.function == wmf::META_EOF) break;
            step(r);
        }
    }

private:
    // Logical to the page's own units (those of the bounding box); cairo's matrix does the rest.
    double px(double x) const { return (x - dc_.winOrgX) * dc_.vpExtX / dc_.winExtX + dc_.vpOrgX; }
    double py(double y) const { return (y - dc_.winOrgY) * dc_.vpExtY / dc_.winExtY + dc_.vpOrgY; }
    double sx() const { return std::fabs(dc_.vpExtX / dc_.winExtX); }
    double sy() const { return std::fabs(dc_.vpExtY / dc_.winExtY); }

    void setColour(const Colour& c) { cairo_set_source_rgb(cr_, c.r, c.g, c.b); }

    void fillAndStroke(bool fill = true) {
        if (fill && dc_.brush.solid) {
            setColour(dc_.brush.colour);
            cairo_fill_preserve(cr_);
        }
        strokePath();
    }

    void strokePath() {
        const Pen& pen = dc_.pen;
        if (pen.style == kPsNull) {
            cairo_new_path(cr_);
            return;
        }
        double width = pen.width * (sx() + sy()) / 2;
        if (width <= 0) {
            double dx = 1, dy = 0;
            cairo_device_to_user_distance(cr_, &dx, &dy);
            width = std::hypot(dx, dy);
        }
        cairo_set_line_width(cr_, width);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
        const double d = std::max(width, 1.0) * 3;
        const double dash[] = {d, d};
        const double dot[] = {width, width};
        const double dashDot[] = {d, width, width, width};
        const double dashDotDot[] = {d, width, width, width, width, width};
        switch (pen.style & 0xF) {
            case 1: cairo_set_dash(cr_, dash, 2, 0); break;
            case 2: cairo_set_dash(cr_, dot, 2, 0); break;
            case 3: cairo_set_dash(cr_, dashDot, 4, 0); break;
            case 4: cairo_set_dash(cr_, dashDotDot, 6, 0); break;
            default: cairo_set_dash(cr_, nullptr, 0, 0); break;
        }
        setColour(pen.colour);
        cairo_stroke(cr_);
        cairo_set_dash(cr_, nullptr, 0, 0);
    }

    void rectPath(double l, double t, double r, double b) {
        const double x1 = px(l), y1 = py(t), x2 = px(r), y2 = py(b);
        cairo_rectangle(cr_, std::min(x1, x2), std::min(y1, y2), std::fabs(x2 - x1), std::fabs(y2 - y1));
    }

    void ellipsePath(double l, double t, double r, double b) {
        const double x1 = px(l), y1 = py(t), x2 = px(r), y2 = py(b);
        const double rx = std::fabs(x2 - x1) / 2, ry = std::fabs(y2 - y1) / 2;
        if (rx <= 0 || ry <= 0) return;
        cairo_save(cr_);
        cairo_translate(cr_, (x1 + x2) / 2, (y1 + y2) / 2);
        cairo_scale(cr_, rx, ry);
        cairo_new_sub_path(cr_);
        cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
        cairo_close_path(cr_);
        cairo_restore(cr_);
    }

    void fillRect(double l, double t, double r, double b, const Colour& c) {
        rectPath(l, t, r, b);
        setColour(c);
        cairo_fill(cr_);
    }

    void patBlt(std::uint32_t rop, double x, double y, double w, double h) {
        if (rop == kBlackness) {
            fillRect(x, y, x + w, y + h, {0, 0, 0});
        } else if (rop == kWhiteness) {
            fillRect(x, y, x + w, y + h, {1, 1, 1});
        } else if (rop == kDstInvert || rop == kPatInvert || rop == kNoOp) {
            // XOR-style operations have no meaning on a page that is only ever painted once.
        } else if (dc_.brush.solid) {
            fillRect(x, y, x + w, y + h, dc_.brush.colour);
        }
    }

    // The face and size of dc_.font on cr_. Texts select it outside their own saved state, so a
    // run of texts in one font selects it once; a restored state (RESTOREDC) forgets it.
    void selectFont() {
        const Font& f = dc_.font;
        FontKey key{fontFamily(f.face), f.italic, f.weight >= 600, f.height, sy()};
        if (selected_ && *selected_ == key) return;
        selected_ = key;
        cairo_select_font_face(cr_, fontFamily(f.face).c_str(),
                               f.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                               f.weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        double em;
        if (f.height < 0) {
            em = -static_cast<double>(f.height) * sy();
        } else if (f.height > 0) {
            // A positive height is the cell height (ascent + descent), not the em.
            cairo_set_font_size(cr_, 1.0);
            cairo_font_extents_t fe;
            cairo_font_extents(cr_, &fe);
            const double cell = fe.ascent + fe.descent;
            em = f.height * sy() / (cell > 0 ? cell : 1.0);
        } else {
            em = page_.inch * 12.0 / 72.0;
        }
        if (!std::isfinite(em) || em < 1e-6) em = 1e-6;  // a zero font size is a singular matrix
        cairo_set_font_size(cr_, em);
    }

    // Draws `bytes` with its reference point at logical (x, y); dx holds the logical advance of
    // each character when the record gives one.
    void drawText(double x, double y, const std::string& bytes, const std::vector<double>* dx, std::uint16_t options,
                  const std::int16_t* rect) {
        const bool updateCp = dc_.textAlign & wmf::TA_UPDATECP;
        if (updateCp) {
            x = dc_.curX;
            y = dc_.curY;
        }
        selectFont();
        cairo_save(cr_);
        if (rect && (options & wmf::ETO_OPAQUE)) fillRect(rect[0], rect[1], rect[2], rect[3], dc_.bkColour);
        if (rect && (options & wmf::ETO_CLIPPED)) {
            rectPath(rect[0], rect[1], rect[2], rect[3]);
            cairo_clip(cr_);
        }
        cairo_font_extents_t fe;
        cairo_font_extents(cr_, &fe);

        // With a spacing array each character is placed by its own advance (page units); without
        // one the run is measured whole, since kerning and shaping make its width differ from
        // the sum of its parts.
        const std::string utf8 = cp1252ToUtf8(bytes);
        std::vector<std::string> chars;
        std::vector<double> advances;
        double width = 0;
        if (dx) {
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                chars.push_back(cp1252ToUtf8(bytes.substr(i, 1)));
                advances.push_back((*dx)[i] * sx());
                width += advances.back();
            }
        } else {
            cairo_text_extents_t te;
            cairo_text_extents(cr_, utf8.c_str(), &te);
            width = te.x_advance;
        }

        cairo_translate(cr_, px(x), py(y));
        if (dc_.font.escapement != 0) cairo_rotate(cr_, -dc_.font.escapement * M_PI / 1800.0);
        double left = 0;
        if ((dc_.textAlign & wmf::TA_CENTER) == wmf::TA_CENTER) {
            left = -width / 2;
        } else if (dc_.textAlign & wmf::TA_RIGHT) {
            left = -width;
        }
        double baseline = fe.ascent;  // TA_TOP
        if ((dc_.textAlign & wmf::TA_BASELINE) == wmf::TA_BASELINE) {
            baseline = 0;
        } else if (dc_.textAlign & wmf::TA_BOTTOM) {
            baseline = -fe.descent;
        }
        if (dc_.bkMode == 2) {
            setColour(dc_.bkColour);
            cairo_rectangle(cr_, left, baseline - fe.ascent, width, fe.ascent + fe.descent);
            cairo_fill(cr_);
        }
        if (drawing_) {
            cairo_text_extents_t ink;
            cairo_text_extents(cr_, cp1252ToUtf8(bytes).c_str(), &ink);
            if (ink.width > 0 && ink.height > 0) {
                double x0 = left + ink.x_bearing, y0 = baseline + ink.y_bearing, x1 = x0 + ink.width, y1 = y0 + ink.height;
                double cx[4] = {x0, x1, x0, x1}, cy[4] = {y0, y0, y1, y1};
                DrawnText t{cp1252ToUtf8(bytes), 1e300, 1e300, -1e300, -1e300};
                for (int k = 0; k < 4; ++k) {
                    cairo_user_to_device(cr_, &cx[k], &cy[k]);
                    t.left = std::min(t.left, cx[k]), t.right = std::max(t.right, cx[k]);
                    t.top = std::min(t.top, cy[k]), t.bottom = std::max(t.bottom, cy[k]);
                }
                drawing_->texts.push_back(std::move(t));
            }
        }
        setColour(dc_.textColour);
        if (dx) {
            double at = left;
            for (std::size_t i = 0; i < chars.size(); ++i) {
                cairo_move_to(cr_, at, baseline);
                cairo_show_text(cr_, chars[i].c_str());
                at += advances[i];
            }
        } else {
            cairo_move_to(cr_, left, baseline);
            cairo_show_text(cr_, utf8.c_str());
        }
        const double thickness = std::max(cairo_get_font_matrix_scale(), 1e-6) / 14.0;
        cairo_set_line_width(cr_, thickness);
        if (dc_.font.underline) {
            cairo_move_to(cr_, left, baseline + fe.descent / 2);
            cairo_rel_line_to(cr_, width, 0);
            cairo_stroke(cr_);
        }
        if (dc_.font.strikeOut) {
            cairo_move_to(cr_, left, baseline - fe.ascent / 3);
            cairo_rel_line_to(cr_, width, 0);
            cairo_stroke(cr_);
        }
        cairo_restore(cr_);
        if (updateCp && dc_.winExtX != 0 && dc_.vpExtX != 0) dc_.curX = x + width * dc_.winExtX / dc_.vpExtX;
    }

    double cairo_get_font_matrix_scale() {
        cairo_matrix_t m;
        cairo_get_font_matrix(cr_, &m);
        return std::hypot(m.xx, m.yx);
    }

    void extTextOut(const WmfRecord& r) {
        const std::uint16_t options = r.u16(3);
        std::int16_t rect[4];
        const bool hasRect = options & (wmf::ETO_OPAQUE | wmf::ETO_CLIPPED);
        if (hasRect) {
            rect[0] = r.s16(4);
            rect[1] = r.s16(5);
            rect[2] = r.s16(6);
            rect[3] = r.s16(7);
        }
        const std::string text = recordText(r);
        const std::size_t count = text.size();
        const std::size_t dxWord = (hasRect ? 8 : 4) + (count + 1) / 2;
        std::vector<double> dx;
        const std::size_t available = r.words() > dxWord ? r.words() - dxWord : 0;
        const bool pairs = (options & 0x2000) != 0;  // ETO_PDY: an x and a y advance per character
        if (count > 0 && available >= count * (pairs ? 2 : 1)) {
            for (std::size_t i = 0; i < count; ++i) dx.push_back(r.s16(dxWord + i * (pairs ? 2 : 1)));
        }
        if (count == 0) {
            if (hasRect && (options & wmf::ETO_OPAQUE)) fillRect(rect[0], rect[1], rect[2], rect[3], dc_.bkColour);
            return;
        }
        drawText(r.s16(1), r.s16(0), text, dx.empty() ? nullptr : &dx, options, hasRect ? rect : nullptr);
    }

    std::vector<std::pair<double, double>> points(const WmfRecord& r, std::size_t first, std::size_t n) {
        std::vector<std::pair<double, double>> out;
        for (std::size_t i = 0; i < n; ++i) out.emplace_back(px(r.s16(first + 2 * i)), py(r.s16(first + 2 * i + 1)));
        return out;
    }

    void polyPath(const std::vector<std::pair<double, double>>& pts, bool close) {
        if (pts.empty()) return;
        cairo_move_to(cr_, pts[0].first, pts[0].second);
        for (std::size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr_, pts[i].first, pts[i].second);
        if (close) cairo_close_path(cr_);
    }

    void setFillRule() {
        cairo_set_fill_rule(cr_, dc_.polyFill == 2 ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    }

    // Source rectangle (top-down pixel coordinates of the DIB) into the logical destination box.
    void drawDib(const WmfDib& dib, std::uint32_t rop, double xSrc, double ySrc, double wSrc, double hSrc, double xDst,
                 double yDst, double wDst, double hDst) {
        if (!dib.supported || wSrc == 0 || hSrc == 0 || wDst == 0 || hDst == 0) return;
        cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, dib.width, dib.height);
        if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(img);
            throw WmfError("page image " + page_.name + ": bitmap of " + std::to_string(dib.width) + " x " +
                               std::to_string(dib.height) + " pixels can't be drawn",
                           0);
        }
        cairo_surface_flush(img);
        unsigned char* data = cairo_image_surface_get_data(img);
        const int stride = cairo_image_surface_get_stride(img);
        const std::size_t entries = dib.palette.size() / dib.paletteEntrySize;
        auto paletteColour = [&](std::size_t index) -> std::uint32_t {
            if (index >= entries) return 0;
            const std::uint8_t* e = dib.palette.data() + index * dib.paletteEntrySize;
            return (std::uint32_t{e[2]} << 16) | (std::uint32_t{e[1]} << 8) | e[0];
        };
        for (int y = 0; y < dib.height; ++y) {
            const std::size_t row = dib.topDown ? static_cast<std::size_t>(y) : static_cast<std::size_t>(dib.height - 1 - y);
            const std::uint8_t* in = dib.bits.data() + row * dib.stride;
            auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride));
            for (int x = 0; x < dib.width; ++x) {
                std::uint32_t v = 0;
                switch (dib.bitsPerPixel) {
                    case 1: v = paletteColour((in[x / 8] >> (7 - x % 8)) & 1); break;
                    case 4: v = paletteColour((in[x / 2] >> (x % 2 ? 0 : 4)) & 0xF); break;
                    case 8: v = paletteColour(in[x]); break;
                    case 16: {
                        const unsigned p = in[2 * x] | (in[2 * x + 1] << 8);
                        const unsigned r5 = (p >> 10) & 31, g5 = (p >> 5) & 31, b5 = p & 31;
                        v = ((r5 * 255 / 31) << 16) | ((g5 * 255 / 31) << 8) | (b5 * 255 / 31);
                        break;
                    }
                    case 24: v = (std::uint32_t{in[3 * x + 2]} << 16) | (std::uint32_t{in[3 * x + 1]} << 8) | in[3 * x]; break;
                    case 32: v = (std::uint32_t{in[4 * x + 2]} << 16) | (std::uint32_t{in[4 * x + 1]} << 8) | in[4 * x]; break;
                    default: break;
                }
                out[x] = v;
            }
        }
        cairo_surface_mark_dirty(img);

        const double x1 = px(xDst), y1 = py(yDst), x2 = px(xDst + wDst), y2 = py(yDst + hDst);
        if (std::fabs(x2 - x1) < 1e-9 || std::fabs(y2 - y1) < 1e-9) {
            cairo_surface_destroy(img);
            return;  // a singular matrix would put the caller's context in an error state
        }
        cairo_save(cr_);
        cairo_rectangle(cr_, std::min(x1, x2), std::min(y1, y2), std::fabs(x2 - x1), std::fabs(y2 - y1));
        cairo_clip(cr_);
        cairo_translate(cr_, x1, y1);
        cairo_scale(cr_, (x2 - x1) / wSrc, (y2 - y1) / hSrc);
        cairo_translate(cr_, -xSrc, -ySrc);
        cairo_set_source_surface(cr_, img, 0, 0);
        cairo_pattern_t* pattern = cairo_get_source(cr_);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        // An enlarged bitmap keeps square pixels, as the printer stretches it (barcodes and
        // line art stay sharp); a reduced one is smoothed.
        double devW = wSrc, devH = hSrc;
        cairo_user_to_device_distance(cr_, &devW, &devH);
        const bool enlarged = std::fabs(devW) >= wSrc && std::fabs(devH) >= hSrc;
        cairo_pattern_set_filter(pattern, enlarged ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
        if (rop == kSrcAnd) cairo_set_operator(cr_, CAIRO_OPERATOR_MULTIPLY);
        if (rop == kSrcPaint) cairo_set_operator(cr_, CAIRO_OPERATOR_LIGHTEN);
        cairo_paint(cr_);
        cairo_restore(cr_);
        cairo_surface_destroy(img);
    }

    // ySrc of a bottom-up DIB counts from its bottom row.
    static double topSrc(const WmfDib& dib, double ySrc, double hSrc) {
        return dib.topDown ? ySrc : dib.height - ySrc - hSrc;
    }

    void setExt(double& ext, double v) {
        if (v != 0) ext = v;  // a zero extent would collapse the page; keep the last good one
    }

    void step(const WmfRecord& r) {
        using namespace wmf;
        switch (r.function) {
            case META_SETWINDOWORG: dc_.winOrgY = r.s16(0); dc_.winOrgX = r.s16(1); break;
            case META_SETWINDOWEXT: setExt(dc_.winExtY, r.s16(0)); setExt(dc_.winExtX, r.s16(1)); break;
            case META_SETVIEWPORTORG: dc_.vpOrgY = r.s16(0); dc_.vpOrgX = r.s16(1); break;
            case META_SETVIEWPORTEXT: setExt(dc_.vpExtY, r.s16(0)); setExt(dc_.vpExtX, r.s16(1)); break;
            case META_OFFSETWINDOWORG: dc_.winOrgY += r.s16(0); dc_.winOrgX += r.s16(1); break;
            case META_OFFSETVIEWPORTORG: dc_.vpOrgY += r.s16(0); dc_.vpOrgX += r.s16(1); break;
            case META_SCALEWINDOWEXT:
            case META_SCALEVIEWPORTEXT: {
                const double yDen = r.s16(0), yNum = r.s16(1), xDen = r.s16(2), xNum = r.s16(3);
                double& ex = r.function == META_SCALEWINDOWEXT ? dc_.winExtX : dc_.vpExtX;
                double& ey = r.function == META_SCALEWINDOWEXT ? dc_.winExtY : dc_.vpExtY;
                if (xDen != 0) setExt(ex, ex * xNum / xDen);
                if (yDen != 0) setExt(ey, ey * yNum / yDen);
                break;
            }
            case META_SAVEDC:
                saved_.push_back(dc_);
                cairo_save(cr_);
                break;
            case META_RESTOREDC: {
                const int n = r.s16(0);
                std::size_t keep;  // the number of saved states left afterwards
                if (n < 0) {
                    if (static_cast<std::size_t>(-n) > saved_.size()) break;
                    keep = saved_.size() - static_cast<std::size_t>(-n);
                } else {
                    if (n == 0 || static_cast<std::size_t>(n) > saved_.size()) break;
                    keep = static_cast<std::size_t>(n) - 1;
                }
                while (saved_.size() > keep) {
                    dc_ = saved_.back();
                    saved_.pop_back();
                    cairo_restore(cr_);
                    selected_.reset();
                }
                break;
            }
            case META_SETTEXTCOLOR: dc_.textColour = colourRef(r.u32(0)); break;
            case META_SETBKCOLOR: dc_.bkColour = colourRef(r.u32(0)); break;
            case META_SETBKMODE: dc_.bkMode = r.u16(0); break;
            case META_SETTEXTALIGN: dc_.textAlign = r.u16(0); break;
            case META_SETPOLYFILLMODE: dc_.polyFill = r.u16(0); break;
            case META_CREATEPENINDIRECT: {
                Object o;
                o.kind = Object::kPen;
                o.pen.style = r.u16(0);
                o.pen.width = r.s16(1);
                o.pen.colour = colourRef(r.u32(3));
                put(r, o);
                break;
            }
            case META_CREATEBRUSHINDIRECT: {
                Object o;
                o.kind = Object::kBrush;
                // BS_SOLID; a hatched brush is drawn as nothing rather than as a solid block.
                o.brush.solid = r.u16(0) == 0;
                o.brush.colour = colourRef(r.u32(1));
                put(r, o);
                break;
            }
            case META_CREATEFONTINDIRECT: {
                Object o;
                o.kind = Object::kFont;
                o.font.height = r.s16(0);
                o.font.escapement = r.s16(2);
                o.font.weight = r.s16(4);
                o.font.italic = r.params[10] != 0;
                o.font.underline = r.params[11] != 0;
                o.font.strikeOut = r.params[12] != 0;
                std::string face;
                for (std::size_t i = 18; i < r.params.size() && i < 18 + 32 && r.params[i] != 0; ++i)
                    face += static_cast<char>(r.params[i]);
                o.font.face = cp1252ToUtf8(face);
                put(r, o);
                break;
            }
            case META_CREATEPALETTE:
            case META_CREATEPATTERNBRUSH:
            case META_DIBCREATEPATTERNBRUSH:
            case META_CREATEREGION: {
                Object o;
                if (r.function != META_CREATEPALETTE && r.function != META_CREATEREGION) {
                    o.kind = Object::kBrush;
                    o.brush.solid = false;  // pattern brushes are not drawn
                }
                put(r, o);
                break;
            }
            case META_SELECTOBJECT: {
                const auto& o = objects_.at(r.u16(0));
                if (!o) break;
                if (o->kind == Object::kPen) dc_.pen = o->pen;
                if (o->kind == Object::kBrush) dc_.brush = o->brush;
                if (o->kind == Object::kFont) dc_.font = o->font;
                break;
            }
            case META_DELETEOBJECT: objects_.at(r.u16(0)).reset(); break;
            case META_MOVETO: dc_.curY = r.s16(0); dc_.curX = r.s16(1); break;
            case META_LINETO: {
                const double y = r.s16(0), x = r.s16(1);
                if (drawing_ && dc_.pen.style != kPsNull) {
                    double x1 = px(dc_.curX), y1 = py(dc_.curY), x2 = px(x), y2 = py(y);
                    cairo_user_to_device(cr_, &x1, &y1);
                    cairo_user_to_device(cr_, &x2, &y2);
                    drawing_->lines.push_back({x1, y1, x2, y2});
                }
                cairo_move_to(cr_, px(dc_.curX), py(dc_.curY));
                cairo_line_to(cr_, px(x), py(y));
                strokePath();
                dc_.curX = x;
                dc_.curY = y;
                break;
            }
            case META_RECTANGLE:
                if (drawing_ && dc_.pen.style != kPsNull && !dc_.brush.solid) {
                    double x1 = px(r.s16(3)), y1 = py(r.s16(2)), x2 = px(r.s16(1)), y2 = py(r.s16(0));
                    cairo_user_to_device(cr_, &x1, &y1);
                    cairo_user_to_device(cr_, &x2, &y2);
                    drawing_->frames.push_back({std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
                }
                rectPath(r.s16(3), r.s16(2), r.s16(1), r.s16(0));
                fillAndStroke();
                break;
            case META_ROUNDRECT: {
                const double b = r.s16(2), ri = r.s16(3), t = r.s16(4), l = r.s16(5);
                const double x1 = px(l), y1 = py(t), x2 = px(ri), y2 = py(b);
                const double left = std::min(x1, x2), top = std::min(y1, y2), w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
                const double rx = std::min(std::fabs(r.s16(1) * sx()) / 2, w / 2), ry = std::min(std::fabs(r.s16(0) * sy()) / 2, h / 2);
                if (rx <= 0 || ry <= 0) {
                    cairo_rectangle(cr_, left, top, w, h);
                } else {
                    cairo_save(cr_);
                    cairo_new_sub_path(cr_);
                    cairo_translate(cr_, left, top);
                    cairo_scale(cr_, rx, ry);
                    const double W = w / rx, H = h / ry;
                    cairo_arc(cr_, W - 1, 1, 1, -M_PI / 2, 0);
                    cairo_arc(cr_, W - 1, H - 1, 1, 0, M_PI / 2);
                    cairo_arc(cr_, 1, H - 1, 1, M_PI / 2, M_PI);
                    cairo_arc(cr_, 1, 1, 1, M_PI, 3 * M_PI / 2);
                    cairo_close_path(cr_);
                    cairo_restore(cr_);
                }
                fillAndStroke();
                break;
            }
            case META_ELLIPSE:
                ellipsePath(r.s16(3), r.s16(2), r.s16(1), r.s16(0));
                fillAndStroke();
                break;
            case META_POLYLINE:
                polyPath(points(r, 1, r.u16(0)), false);
                strokePath();
                break;
            case META_POLYGON:
                setFillRule();
                polyPath(points(r, 1, r.u16(0)), true);
                fillAndStroke();
                break;
            case META_POLYPOLYGON: {
                const std::size_t n = r.u16(0);
                std::size_t first = 1 + n;
                setFillRule();
                for (std::size_t i = 0; i < n; ++i) {
                    const std::size_t count = r.u16(1 + i);
                    polyPath(points(r, first, count), true);
                    first += 2 * count;
                }
                fillAndStroke();
                break;
            }
            case META_SETPIXEL: {
                const double y = r.s16(2), x = r.s16(3);
                cairo_rectangle(cr_, px(x), py(y), std::max(sx(), 1e-3), std::max(sy(), 1e-3));
                setColour(colourRef(r.u32(0)));
                cairo_fill(cr_);
                break;
            }
            case META_INTERSECTCLIPRECT:
                rectPath(r.s16(3), r.s16(2), r.s16(1), r.s16(0));
                cairo_clip(cr_);
                break;
            case META_EXCLUDECLIPRECT:
                cairo_rectangle(cr_, page_.left - 1e6, page_.top - 1e6, 3e6, 3e6);
                rectPath(r.s16(3), r.s16(2), r.s16(1), r.s16(0));
                cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
                cairo_clip(cr_);
                break;
            case META_EXTTEXTOUT: extTextOut(r); break;
            case META_TEXTOUT: {
                const auto [x, y] = recordTextPoint(r);
                const std::string text = recordText(r);
                if (!text.empty()) drawText(x, y, text, nullptr, 0, nullptr);
                break;
            }
            case META_PATBLT: patBlt(r.u32(0), r.s16(5), r.s16(4), r.s16(3), r.s16(2)); break;
            case META_STRETCHDIB: {
                const WmfDib dib = recordDib(r);
                const double hSrc = r.s16(3), wSrc = r.s16(4), ySrc = r.s16(5), xSrc = r.s16(6);
                drawDib(dib, r.u32(0), xSrc, topSrc(dib, ySrc, hSrc), wSrc, hSrc, r.s16(10), r.s16(9), r.s16(8), r.s16(7));
                break;
            }
            case META_DIBSTRETCHBLT: {
                bool present = false;
                const WmfDib dib = recordDib(r, &present);
                if (!present) {  // rop, srcH, srcW, ySrc, xSrc, reserved, destH, destW, yDest, xDest
                    patBlt(r.u32(0), r.s16(10), r.s16(9), r.s16(8), r.s16(7));
                    break;
                }
                const double hSrc = r.s16(2), wSrc = r.s16(3), ySrc = r.s16(4), xSrc = r.s16(5);
                drawDib(dib, r.u32(0), xSrc, topSrc(dib, ySrc, hSrc), wSrc, hSrc, r.s16(9), r.s16(8), r.s16(7), r.s16(6));
                break;
            }
            case META_DIBBITBLT: {
                bool present = false;
                const WmfDib dib = recordDib(r, &present);
                if (!present) {  // rop, ySrc, xSrc, reserved, height, width, yDest, xDest
                    patBlt(r.u32(0), r.s16(8), r.s16(7), r.s16(6), r.s16(5));
                    break;
                }
                const double ySrc = r.s16(2), xSrc = r.s16(3), h = r.s16(4), w = r.s16(5);
                drawDib(dib, r.u32(0), xSrc, topSrc(dib, ySrc, h), w, h, r.s16(7), r.s16(6), w, h);
                break;
            }
            default:
                break;  // records that don't draw, and those this player doesn't know
        }
    }

    void put(const WmfRecord& r, const Object& o) {
        if (r.object >= 0 && static_cast<std::size_t>(r.object) < objects_.size()) objects_[static_cast<std::size_t>(r.object)] = o;
    }

    struct FontKey {
        std::string family;
        bool italic = false, bold = false;
        int height = 0;
        double scale = 0;
        bool operator==(const FontKey&) const = default;
    };

    const WmfPage& page_;
    cairo_t* cr_;
    std::optional<FontKey> selected_;
    Dc dc_;
    std::vector<Dc> saved_;
    std::vector<std::optional<Object>> objects_;
    PageDrawing* drawing_ = nullptr;
};

}  // namespace

void playPage(const WmfPage& page, cairo_t* cr, double width, double height) {
    if (!(width > 0) || !(height > 0)) {
        throw kel::Error("page image " + page.name + ": target size " + std::to_string(width) + " x " +
                         std::to_string(height));
    }
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);
    cairo_scale(cr, width / (page.right - page.left), height / (page.bottom - page.top));
    cairo_translate(cr, -page.left, -page.top);
    try {
        Player(page, cr).play();
    } catch (...) {
        cairo_restore(cr);
        throw;
    }
    cairo_restore(cr);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        throw kel::Error("page image " + page.name + ": drawing failed: " + cairo_status_to_string(cairo_status(cr)));
    }
}

namespace {
// A surface and its context, destroyed together on every path.
struct CairoCanvas {
    cairo_surface_t* surface;
    cairo_t* cr;
    explicit CairoCanvas(cairo_surface_t* s) : surface(s), cr(cairo_create(s)) {}
    ~CairoCanvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;
};
}  // namespace

PageDrawing measurePage(const WmfPage& page) {
    PageDrawing drawing;
    CairoCanvas canvas(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
    Player player(page, canvas.cr);
    player.record(&drawing);
    cairo_translate(canvas.cr, -page.left, -page.top);
    player.play();
    return drawing;
}

void playPageFile(const std::string& wmfPath, cairo_t* cr, double width, double height) {
    playPage(readWmfFile(wmfPath), cr, width, height);
}

void renderPng(const std::string& wmfPath, const std::string& pngPath, double dpi) {
    const WmfPage page = readWmfFile(wmfPath);
    if (!(dpi > 0) || dpi > 2400) throw kel::Error(pngPath + ": resolution of " + std::to_string(dpi) + " dpi");
    const double w = std::ceil((page.right - page.left) * dpi / page.inch);
    const double h = std::ceil((page.bottom - page.top) * dpi / page.inch);
    if (w > 32767 || h > 32767) throw kel::Error(pngPath + ": page too large for a PNG at " + std::to_string(dpi) + " dpi");
    CairoCanvas canvas(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(w), static_cast<int>(h)));
    cairo_surface_t* surface = canvas.surface;
    cairo_t* cr = canvas.cr;
    std::vector<std::uint8_t> png;
    {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        playPage(page, cr, w, h);
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
            throw kel::Error(pngPath + ": drawing failed: " + cairo_status_to_string(cairo_status(cr)));
        }
        cairo_surface_flush(surface);
        const cairo_status_t st = cairo_surface_write_to_png_stream(
            surface,
            [](void* closure, const unsigned char* data, unsigned int length) {
                auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
                out->insert(out->end(), data, data + length);
                return CAIRO_STATUS_SUCCESS;
            },
            &png);
        if (st != CAIRO_STATUS_SUCCESS) throw kel::Error(pngPath + ": PNG encoding failed: " + cairo_status_to_string(st));
    }
    writeFileAtomically(pngPath, png);
}

}  // namespace kel::re

// fontconfig, under cairo's text, keeps its configuration and caches until the process ends by
// design; a leak check at exit would report them in every program that draws a page.
#if defined(__SANITIZE_ADDRESS__)
#define KEL_PLAYER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEL_PLAYER_ASAN 1
#endif
#endif
#ifdef KEL_PLAYER_ASAN
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libcairo.so\nleak:libfreetype.so\n";
}
#endif
