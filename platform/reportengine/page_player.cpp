#include "platform/reportengine/page_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/reportengine/canvas.h"
#include "platform/runtime/text.h"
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
    std::string family = "Liberation Sans";  // the face's family on the canvas (fontFamily)
    int height = 0;
    int escapement = 0;  // tenths of a degree, counter-clockwise
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    bool utf8 = false;   // its texts are UTF-8 (wmf::kUtf8Charset), else CP1252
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
    const std::string lower = rt::lowerAscii(face);
    if (lower == "arial" || lower == "helvetica" || lower == "ms sans serif" || lower == "microsoft sans serif")
        return "Liberation Sans";
    if (lower == "arial narrow") return "Liberation Sans Narrow";
    if (lower == "courier new" || lower == "courier") return "Liberation Mono";
    if (lower == "times new roman" || lower == "times" || lower == "ms serif") return "Liberation Serif";
    return face.empty() ? std::string("Liberation Sans") : face;
}

class Player {
public:
    Player(const WmfPage& page, Canvas& canvas) : page_(page), c_(canvas), objects_(page.objectCount) {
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
            c_.restore();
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
    // The same, one record at a time (the closing META_EOF included); false once it has ended.
    bool play(const WmfRecord& r) {
        if (ended_ || r.function == wmf::META_EOF) return !(ended_ = true);
        step(r);
        return true;
    }

private:
    // Logical to the page's own units (those of the bounding box); cairo's matrix does the rest.
    double px(double x) const { return (x - dc_.winOrgX) * dc_.vpExtX / dc_.winExtX + dc_.vpOrgX; }
    double py(double y) const { return (y - dc_.winOrgY) * dc_.vpExtY / dc_.winExtY + dc_.vpOrgY; }
    double sx() const { return std::fabs(dc_.vpExtX / dc_.winExtX); }
    double sy() const { return std::fabs(dc_.vpExtY / dc_.winExtY); }

    void setColour(const Colour& c) { c_.setColour(c.r, c.g, c.b); }

    void fillAndStroke(bool fill = true) {
        if (fill && dc_.brush.solid) {
            setColour(dc_.brush.colour);
            c_.fillPreserve();
        }
        strokePath();
    }

    void strokePath() {
        const Pen& pen = dc_.pen;
        if (pen.style == kPsNull) {
            c_.newPath();
            return;
        }
        double width = pen.width * (sx() + sy()) / 2;
        if (width <= 0) {
            double dx = 1, dy = 0;
            c_.deviceToUserDistance(dx, dy);
            width = std::hypot(dx, dy);
        }
        c_.setLineWidth(width);
        c_.setRoundLines();
        const double d = std::max(width, 1.0) * 3;
        const double dash[] = {d, d};
        const double dot[] = {width, width};
        const double dashDot[] = {d, width, width, width};
        const double dashDotDot[] = {d, width, width, width, width, width};
        switch (pen.style & 0xF) {
            case 1: c_.setDash(dash, 2); break;
            case 2: c_.setDash(dot, 2); break;
            case 3: c_.setDash(dashDot, 4); break;
            case 4: c_.setDash(dashDotDot, 6); break;
            default: c_.setDash(nullptr, 0); break;
        }
        setColour(pen.colour);
        c_.stroke();
        c_.setDash(nullptr, 0);
    }

    void rectPath(double l, double t, double r, double b) {
        const double x1 = px(l), y1 = py(t), x2 = px(r), y2 = py(b);
        c_.rectangle(std::min(x1, x2), std::min(y1, y2), std::fabs(x2 - x1), std::fabs(y2 - y1));
    }

    void ellipsePath(double l, double t, double r, double b) {
        const double x1 = px(l), y1 = py(t), x2 = px(r), y2 = py(b);
        const double rx = std::fabs(x2 - x1) / 2, ry = std::fabs(y2 - y1) / 2;
        if (rx <= 0 || ry <= 0) return;
        c_.save();
        c_.translate((x1 + x2) / 2, (y1 + y2) / 2);
        c_.scale(rx, ry);
        c_.newSubPath();
        c_.arc(0, 0, 1, 0, 2 * M_PI);
        c_.closePath();
        c_.restore();
    }

    void fillRect(double l, double t, double r, double b, const Colour& c) {
        rectPath(l, t, r, b);
        setColour(c);
        c_.fill();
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

    // The face and size of dc_.font on the canvas. Texts select it outside their own saved state, so a
    // run of texts in one font selects it once; a restored state (RESTOREDC) forgets it.
    void selectFont() {
        const Font& f = dc_.font;
        const bool bold = f.weight >= 600;
        const double scale = sy();
        if (selected_ && selected_->family == f.family && selected_->italic == f.italic && selected_->bold == bold &&
            selected_->height == f.height && selected_->scale == scale)
            return;
        selected_ = FontKey{f.family, f.italic, bold, f.height, scale};
        c_.selectFont(f.family, f.italic, bold);
        double em;
        if (f.height < 0) {
            em = -static_cast<double>(f.height) * sy();
        } else if (f.height > 0) {
            // A positive height is the cell height (ascent + descent), not the em.
            c_.setFontSize(1.0);
            const FontExtents fe = c_.fontExtents();
            const double cell = fe.ascent + fe.descent;
            em = f.height * sy() / (cell > 0 ? cell : 1.0);
        } else {
            em = page_.inch * 12.0 / 72.0;
        }
        if (!std::isfinite(em) || em < 1e-6) em = 1e-6;  // a zero font size is a singular matrix
        c_.setFontSize(em);
        em_ = em;
    }

    // The record's text as the canvas draws it: UTF-8 letters, a control character (a tab, a line
    // end) as a blank; with the record's logical advance per byte, each letter's advance (a letter
    // of several bytes advances by their sum).
    struct Letters {
        std::string bytes;
        std::vector<double> dx;
    };

    Letters letters(const std::string& text, const std::vector<double>* dx) const {
        Letters out;
        out.bytes.reserve(text.size());
        if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
            out.bytes = text;  // printable ASCII reads alike in both character sets
            if (dx) out.dx = *dx;
            return out;
        }
        const std::string decoded = decodeText(text, dc_.font.utf8);
        std::size_t from = 0;  // the record's byte the letter starts at
        for (std::size_t at = 0; at < decoded.size();) {
            const std::size_t start = at;
            const char32_t c = rt::nextCodePoint(decoded, at);
            if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) out.bytes += ' ';
            else out.bytes.append(decoded, start, at - start);
            // The record's bytes of this letter: one under a CP1252 font, the letter's own
            // under a UTF-8 one (an invalid byte stands for one letter).
            std::size_t n = 1;
            if (dc_.font.utf8) {
                std::size_t probe = from;
                rt::nextCodePoint(text, probe);
                n = probe - from;
            }
            if (dx) {
                double sum = 0;
                for (std::size_t k = from; k < from + n && k < dx->size(); ++k) sum += (*dx)[k];
                out.dx.push_back(sum);
            }
            from += n;
        }
        return out;
    }

    // A text's clip rectangle where the text's origin is (page units, before the text's own
    // translation and rotation), and in device space.
    struct ClipBox {
        double left = 0, top = 0, right = 0, bottom = 0;
        double devLeft = 1e300, devTop = 1e300, devRight = -1e300, devBottom = -1e300;
    };

    ClipBox clipBox(const std::int16_t* rect) {
        ClipBox box;
        box.left = std::min(px(rect[0]), px(rect[2])), box.right = std::max(px(rect[0]), px(rect[2]));
        box.top = std::min(py(rect[1]), py(rect[3])), box.bottom = std::max(py(rect[1]), py(rect[3]));
        double cx[4] = {box.left, box.right, box.left, box.right}, cy[4] = {box.top, box.top, box.bottom, box.bottom};
        for (int k = 0; k < 4; ++k) {
            c_.userToDevice(cx[k], cy[k]);
            box.devLeft = std::min(box.devLeft, cx[k]), box.devRight = std::max(box.devRight, cx[k]);
            box.devTop = std::min(box.devTop, cy[k]), box.devBottom = std::max(box.devBottom, cy[k]);
        }
        return box;
    }

    // The text's own box (left, width, baseline, relative to its origin at logical x, y) is set
    // inside its clip rectangle without the clip (a PDF's text stays one run); else the clip is
    // set. The ink measured on the way is kept in inkOf.
    void clipText(const ClipBox& clip, double x, double y, const std::string& bytes, double left, double width,
                  double baseline, const FontExtents& fe, std::optional<TextInk>& inkOf) {
        const double ox = px(x), oy = py(y);
        bool inside = dc_.font.escapement == 0;
        auto within = [&](double l, double t, double r, double b) {
            constexpr double kSlack = 1e-6;
            return ox + l >= clip.left - kSlack && ox + r <= clip.right + kSlack && oy + t >= clip.top - kSlack &&
                   oy + b <= clip.bottom + kSlack;
        };
        if (inside && (dc_.bkMode == 2 || dc_.font.underline || dc_.font.strikeOut))
            inside = within(left, baseline - fe.ascent, left + width, baseline + fe.descent);
        if (inside) {
            inkOf = c_.textInk(bytes);
            const TextInk& ink = *inkOf;
            inside = ink.width <= 0 || ink.height <= 0 ||
                     within(left + ink.xBearing, baseline + ink.yBearing, left + ink.xBearing + ink.width,
                            baseline + ink.yBearing + ink.height);
        }
        if (!inside) {
            c_.rectangle(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
            c_.clip();
        }
    }

    // Notes the text's ink in device space (cut to its clip rectangle) for measurePage; the
    // canvas stands at the text's origin.
    void noteText(const std::string& bytes, double left, double baseline, const std::optional<TextInk>& inkOf,
                  const ClipBox* clip) {
        const TextInk ink = inkOf ? *inkOf : c_.textInk(bytes);
        if (ink.width <= 0 || ink.height <= 0) return;
        double x0 = left + ink.xBearing, y0 = baseline + ink.yBearing, x1 = x0 + ink.width, y1 = y0 + ink.height;
        double cx[4] = {x0, x1, x0, x1}, cy[4] = {y0, y0, y1, y1};
        DrawnText t{bytes, 1e300, 1e300, -1e300, -1e300};
        for (int k = 0; k < 4; ++k) {
            c_.userToDevice(cx[k], cy[k]);
            t.left = std::min(t.left, cx[k]), t.right = std::max(t.right, cx[k]);
            t.top = std::min(t.top, cy[k]), t.bottom = std::max(t.bottom, cy[k]);
        }
        if (clip && (t.left < clip->devLeft || t.right > clip->devRight || t.top < clip->devTop || t.bottom > clip->devBottom)) {
            t.clipped = true;
            t.left = std::max(t.left, clip->devLeft), t.right = std::min(t.right, clip->devRight);
            t.top = std::max(t.top, clip->devTop), t.bottom = std::min(t.bottom, clip->devBottom);
        }
        if (t.left < t.right && t.top < t.bottom) drawing_->texts.push_back(std::move(t));
    }

    // The baseline's offset from the reference point, by the text alignment (TA_TOP by default).
    double baselineOf(const FontExtents& fe) const {
        if ((dc_.textAlign & wmf::TA_BASELINE) == wmf::TA_BASELINE) return 0;
        if (dc_.textAlign & wmf::TA_BOTTOM) return -fe.descent;
        return fe.ascent;
    }

    // Draws the record's `text` with its reference point at logical (x, y); dx holds the logical
    // advance of each byte when the record gives one.
    void drawText(double x, double y, const std::string& text, const std::vector<double>* dx, std::uint16_t options,
                  const std::int16_t* rect) {
        const Letters run = letters(text, dx);
        const std::string& bytes = run.bytes;
        const bool updateCp = dc_.textAlign & wmf::TA_UPDATECP;
        if (bytes == kPageCountMark && !dx && !updateCp && (dc_.textAlign & wmf::TA_CENTER) == 0 && dc_.bkMode != 2 &&
            !dc_.font.underline && !dc_.font.strikeOut && c_.showsPageCountLater()) {
            drawPageCount(x, y, options, rect);
            return;
        }
        if (updateCp) {
            x = dc_.curX;
            y = dc_.curY;
        }
        selectFont();
        c_.save();
        if (rect && (options & wmf::ETO_OPAQUE)) fillRect(rect[0], rect[1], rect[2], rect[3], dc_.bkColour);
        std::optional<ClipBox> clip;
        if (rect && (options & wmf::ETO_CLIPPED)) clip = clipBox(rect);
        const FontExtents fe = c_.fontExtents();

        // With a spacing array each character is placed by its own advance (page units); without
        // one the run is measured whole.
        std::vector<double> advances;
        double width = 0;
        if (dx) {
            for (const double d : run.dx) {
                advances.push_back(d * sx());
                width += advances.back();
            }
        } else {
            width = c_.textAdvance(bytes);
        }

        double left = 0;
        if ((dc_.textAlign & wmf::TA_CENTER) == wmf::TA_CENTER) {
            left = -width / 2;
        } else if (dc_.textAlign & wmf::TA_RIGHT) {
            left = -width;
        }
        const double baseline = baselineOf(fe);
        std::optional<TextInk> inkOf;
        if (clip) clipText(*clip, x, y, bytes, left, width, baseline, fe, inkOf);
        c_.translate(px(x), py(y));
        if (dc_.font.escapement != 0) c_.rotate(-dc_.font.escapement * M_PI / 1800.0);
        if (dc_.bkMode == 2) {
            setColour(dc_.bkColour);
            c_.rectangle(left, baseline - fe.ascent, width, fe.ascent + fe.descent);
            c_.fill();
        }
        if (drawing_) noteText(bytes, left, baseline, inkOf, clip ? &*clip : nullptr);
        setColour(dc_.textColour);
        c_.moveTo(left, baseline);
        if (dx) {
            c_.showSpacedText(bytes, advances);
        } else {
            c_.showText(bytes);
        }
        const double thickness = std::max(em_, 1e-6) / 14.0;
        c_.setLineWidth(thickness);
        if (dc_.font.underline) {
            c_.moveTo(left, baseline + fe.descent / 2);
            c_.relLineTo(width, 0);
            c_.stroke();
        }
        if (dc_.font.strikeOut) {
            c_.moveTo(left, baseline - fe.ascent / 3);
            c_.relLineTo(width, 0);
            c_.stroke();
        }
        c_.restore();
        if (updateCp && dc_.winExtX != 0 && dc_.vpExtX != 0) dc_.curX = x + width * dc_.winExtX / dc_.vpExtX;
    }

    // The page-count mark alone, left-aligned, as the canvas's count: a text whose width nobody
    // needs. Its clip rectangle, when it has one, is always set (the count's ink is not known).
    void drawPageCount(double x, double y, std::uint16_t options, const std::int16_t* rect) {
        selectFont();
        c_.save();
        if (rect && (options & wmf::ETO_OPAQUE)) fillRect(rect[0], rect[1], rect[2], rect[3], dc_.bkColour);
        if (rect && (options & wmf::ETO_CLIPPED)) {
            const double l = std::min(px(rect[0]), px(rect[2])), r = std::max(px(rect[0]), px(rect[2]));
            const double t = std::min(py(rect[1]), py(rect[3])), b = std::max(py(rect[1]), py(rect[3]));
            c_.rectangle(l, t, r - l, b - t);
            c_.clip();
        }
        const double baseline = baselineOf(c_.fontExtents());
        c_.translate(px(x), py(y));
        if (dc_.font.escapement != 0) c_.rotate(-dc_.font.escapement * M_PI / 1800.0);
        setColour(dc_.textColour);
        c_.moveTo(0, baseline);
        c_.showPageCount();
        c_.restore();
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
        c_.moveTo(pts[0].first, pts[0].second);
        for (std::size_t i = 1; i < pts.size(); ++i) c_.lineTo(pts[i].first, pts[i].second);
        if (close) c_.closePath();
    }

    void setFillRule() {
        c_.setFillRule(dc_.polyFill == 2 ? FillRule::Winding : FillRule::EvenOdd);
    }

    // Source rectangle (top-down pixel coordinates of the DIB) into the logical destination box.
    void drawDib(const WmfDib& dib, std::uint32_t rop, double xSrc, double ySrc, double wSrc, double hSrc, double xDst,
                 double yDst, double wDst, double hDst) {
        if (!dib.supported || wSrc == 0 || hSrc == 0 || wDst == 0 || hDst == 0) return;
        if (dib.width <= 0 || dib.height <= 0 || static_cast<std::int64_t>(dib.width) * dib.height > (1 << 26)) {
            throw WmfError("page image " + page_.name + ": bitmap of " + std::to_string(dib.width) + " x " +
                               std::to_string(dib.height) + " pixels can't be drawn",
                           0);
        }
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(dib.width) * static_cast<std::size_t>(dib.height));
        const std::size_t entries = dib.palette.size() / dib.paletteEntrySize;
        auto paletteColour = [&](std::size_t index) -> std::uint32_t {
            if (index >= entries) return 0;
            const std::uint8_t* e = dib.palette.data() + index * dib.paletteEntrySize;
            return (std::uint32_t{e[2]} << 16) | (std::uint32_t{e[1]} << 8) | e[0];
        };
        for (int y = 0; y < dib.height; ++y) {
            const std::size_t row = dib.topDown ? static_cast<std::size_t>(y) : static_cast<std::size_t>(dib.height - 1 - y);
            const std::uint8_t* in = dib.bits.data() + row * dib.stride;
            std::uint32_t* out = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(dib.width);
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

        const double x1 = px(xDst), y1 = py(yDst), x2 = px(xDst + wDst), y2 = py(yDst + hDst);
        if (std::fabs(x2 - x1) < 1e-9 || std::fabs(y2 - y1) < 1e-9) {
            return;  // a singular matrix would put the caller's context in an error state
        }
        c_.save();
        c_.rectangle(std::min(x1, x2), std::min(y1, y2), std::fabs(x2 - x1), std::fabs(y2 - y1));
        c_.clip();
        c_.translate(x1, y1);
        c_.scale((x2 - x1) / wSrc, (y2 - y1) / hSrc);
        c_.translate(-xSrc, -ySrc);
        // An enlarged bitmap keeps square pixels, as the printer stretches it (barcodes and
        // line art stay sharp); a reduced one is smoothed.
        double devW = wSrc, devH = hSrc;
        c_.userToDeviceDistance(devW, devH);
        const bool enlarged = std::fabs(devW) >= wSrc && std::fabs(devH) >= hSrc;
        const Blend blend = rop == kSrcAnd ? Blend::Multiply : rop == kSrcPaint ? Blend::Lighten : Blend::Normal;
        c_.paintImage({pixels.data(), dib.width, dib.height, dib.width}, enlarged, blend);
        c_.restore();
    }

    // ySrc of a bottom-up DIB counts from its bottom row.
    static double topSrc(const WmfDib& dib, double ySrc, double hSrc) {
        return dib.topDown ? ySrc : dib.height - ySrc - hSrc;
    }

    void setExt(double& ext, double v) {
        if (v != 0) ext = v;  // a zero extent would collapse the page; keep the last good one
    }

    // One record: those of the mapping, the saved states and the objects change dc_; the others draw.
    void step(const WmfRecord& r) {
        using namespace wmf;
        switch (r.function) {
            case META_SETWINDOWORG: dc_.winOrgY = r.s16(0); dc_.winOrgX = r.s16(1); break;
            case META_SETWINDOWEXT: setExt(dc_.winExtY, r.s16(0)); setExt(dc_.winExtX, r.s16(1)); break;
            case META_SETVIEWPORTORG: dc_.vpOrgY = r.s16(0); dc_.vpOrgX = r.s16(1); break;
            case META_SETVIEWPORTEXT: setExt(dc_.vpExtY, r.s16(0)); setExt(dc_.vpExtX, r.s16(1)); break;
            case META_OFFSETWINDOWORG: dc_.winOrgY += r.s16(0); dc_.winOrgX += r.s16(1); break;
            case META_OFFSETVIEWPORTORG: dc_.vpOrgY += r.s16(0); dc_.vpOrgX += r.s16(1); break;
            case META_SCALEWINDOWEXT: scaleExt(r, dc_.winExtX, dc_.winExtY); break;
            case META_SCALEVIEWPORTEXT: scaleExt(r, dc_.vpExtX, dc_.vpExtY); break;
            case META_SAVEDC: saveDc(); break;
            case META_RESTOREDC: restoreDc(r.s16(0)); break;
            case META_SETTEXTCOLOR: dc_.textColour = colourRef(r.u32(0)); break;
            case META_SETBKCOLOR: dc_.bkColour = colourRef(r.u32(0)); break;
            case META_SETBKMODE: dc_.bkMode = r.u16(0); break;
            case META_SETTEXTALIGN: dc_.textAlign = r.u16(0); break;
            case META_SETPOLYFILLMODE: dc_.polyFill = r.u16(0); break;
            case META_CREATEPENINDIRECT: put(r, penObject(r)); break;
            case META_CREATEBRUSHINDIRECT: put(r, brushObject(r)); break;
            case META_CREATEFONTINDIRECT: put(r, fontObject(r)); break;
            case META_CREATEPATTERNBRUSH:
            case META_DIBCREATEPATTERNBRUSH: put(r, patternBrushObject()); break;
            case META_CREATEPALETTE:
            case META_CREATEREGION: put(r, Object{}); break;
            case META_SELECTOBJECT: selectObject(r.u16(0)); break;
            case META_DELETEOBJECT: objects_.at(r.u16(0)).reset(); break;
            case META_MOVETO: dc_.curY = r.s16(0); dc_.curX = r.s16(1); break;
            case META_LINETO: lineTo(r.s16(1), r.s16(0)); break;
            case META_RECTANGLE: rectangle(r); break;
            case META_ROUNDRECT: roundRect(r); break;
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
            case META_POLYPOLYGON: polyPolygon(r); break;
            case META_SETPIXEL: setPixel(r); break;
            case META_INTERSECTCLIPRECT:
                rectPath(r.s16(3), r.s16(2), r.s16(1), r.s16(0));
                c_.clip();
                break;
            case META_EXCLUDECLIPRECT: excludeClipRect(r); break;
            case META_EXTTEXTOUT: extTextOut(r); break;
            case META_TEXTOUT: textOut(r); break;
            case META_PATBLT: patBlt(r.u32(0), r.s16(5), r.s16(4), r.s16(3), r.s16(2)); break;
            case META_STRETCHDIB: stretchDib(r); break;
            case META_DIBSTRETCHBLT: dibStretchBlt(r); break;
            case META_DIBBITBLT: dibBitBlt(r); break;
            default:
                break;  // records that don't draw, and those this player doesn't know
        }
    }

    // ---- the mapping and the saved states

    void scaleExt(const WmfRecord& r, double& ex, double& ey) {
        const double yDen = r.s16(0), yNum = r.s16(1), xDen = r.s16(2), xNum = r.s16(3);
        if (xDen != 0) setExt(ex, ex * xNum / xDen);
        if (yDen != 0) setExt(ey, ey * yNum / yDen);
    }

    void saveDc() {
        saved_.push_back(dc_);
        c_.save();
    }

    // n < 0: that many states back; n > 0: back to the n-th saved state. A state the page never
    // saved is ignored.
    void restoreDc(int n) {
        std::size_t keep;  // the number of saved states left afterwards
        if (n < 0) {
            if (static_cast<std::size_t>(-n) > saved_.size()) return;
            keep = saved_.size() - static_cast<std::size_t>(-n);
        } else {
            if (n == 0 || static_cast<std::size_t>(n) > saved_.size()) return;
            keep = static_cast<std::size_t>(n) - 1;
        }
        while (saved_.size() > keep) {
            dc_ = saved_.back();
            saved_.pop_back();
            c_.restore();
            selected_.reset();
        }
    }

    // ---- the objects

    static Object penObject(const WmfRecord& r) {
        Object o;
        o.kind = Object::kPen;
        o.pen.style = r.u16(0);
        o.pen.width = r.s16(1);
        o.pen.colour = colourRef(r.u32(3));
        return o;
    }

    static Object brushObject(const WmfRecord& r) {
        Object o;
        o.kind = Object::kBrush;
        // BS_SOLID; a hatched brush is drawn as nothing rather than as a solid block.
        o.brush.solid = r.u16(0) == 0;
        o.brush.colour = colourRef(r.u32(1));
        return o;
    }

    // LOGFONT: height, width, escapement, orientation, weight (words 0-4), then the bytes italic,
    // underline, strike-out, charset, four more, and the face name from byte 18.
    static Object fontObject(const WmfRecord& r) {
        constexpr std::size_t kFaceByte = 18, kFaceBytes = 32;
        Object o;
        o.kind = Object::kFont;
        o.font.height = r.s16(0);
        o.font.escapement = r.s16(2);
        o.font.weight = r.s16(4);
        o.font.italic = r.params[10] != 0;
        o.font.underline = r.params[11] != 0;
        o.font.strikeOut = r.params[12] != 0;
        o.font.utf8 = r.params[13] == wmf::kUtf8Charset;
        std::string face;
        for (std::size_t i = kFaceByte; i < r.params.size() && i < kFaceByte + kFaceBytes && r.params[i] != 0; ++i)
            face += static_cast<char>(r.params[i]);
        o.font.face = rt::cp1252ToUtf8(face);
        o.font.family = fontFamily(o.font.face);
        return o;
    }

    static Object patternBrushObject() {
        Object o;
        o.kind = Object::kBrush;
        o.brush.solid = false;  // pattern brushes are not drawn
        return o;
    }

    void selectObject(std::size_t index) {
        const auto& o = objects_.at(index);
        if (!o) return;
        if (o->kind == Object::kPen) dc_.pen = o->pen;
        if (o->kind == Object::kBrush) dc_.brush = o->brush;
        if (o->kind == Object::kFont) dc_.font = o->font;
    }

    // ---- lines and shapes

    void lineTo(double x, double y) {
        if (drawing_ && dc_.pen.style != kPsNull) {
            double x1 = px(dc_.curX), y1 = py(dc_.curY), x2 = px(x), y2 = py(y);
            c_.userToDevice(x1, y1);
            c_.userToDevice(x2, y2);
            drawing_->lines.push_back({x1, y1, x2, y2});
        }
        c_.moveTo(px(dc_.curX), py(dc_.curY));
        c_.lineTo(px(x), py(y));
        strokePath();
        dc_.curX = x;
        dc_.curY = y;
    }

    void rectangle(const WmfRecord& r) {
        if (drawing_ && dc_.pen.style != kPsNull && !dc_.brush.solid) {
            double x1 = px(r.s16(3)), y1 = py(r.s16(2)), x2 = px(r.s16(1)), y2 = py(r.s16(0));
            c_.userToDevice(x1, y1);
            c_.userToDevice(x2, y2);
            drawing_->frames.push_back({std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
        }
        rectPath(r.s16(3), r.s16(2), r.s16(1), r.s16(0));
        fillAndStroke();
    }

    void roundRect(const WmfRecord& r) {
        const double b = r.s16(2), ri = r.s16(3), t = r.s16(4), l = r.s16(5);
        const double x1 = px(l), y1 = py(t), x2 = px(ri), y2 = py(b);
        const double left = std::min(x1, x2), top = std::min(y1, y2), w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
        const double rx = std::min(std::fabs(r.s16(1) * sx()) / 2, w / 2), ry = std::min(std::fabs(r.s16(0) * sy()) / 2, h / 2);
        if (rx <= 0 || ry <= 0) {
            c_.rectangle(left, top, w, h);
        } else {
            c_.save();
            c_.newSubPath();
            c_.translate(left, top);
            c_.scale(rx, ry);
            const double W = w / rx, H = h / ry;
            c_.arc(W - 1, 1, 1, -M_PI / 2, 0);
            c_.arc(W - 1, H - 1, 1, 0, M_PI / 2);
            c_.arc(1, H - 1, 1, M_PI / 2, M_PI);
            c_.arc(1, 1, 1, M_PI, 3 * M_PI / 2);
            c_.closePath();
            c_.restore();
        }
        fillAndStroke();
    }

    void polyPolygon(const WmfRecord& r) {
        const std::size_t n = r.u16(0);
        std::size_t first = 1 + n;
        setFillRule();
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t count = r.u16(1 + i);
            polyPath(points(r, first, count), true);
            first += 2 * count;
        }
        fillAndStroke();
    }

    void setPixel(const WmfRecord& r) {
        const double y = r.s16(2), x = r.s16(3);
        c_.rectangle(px(x), py(y), std::max(sx(), 1e-3), std::max(sy(), 1e-3));
        setColour(colourRef(r.u32(0)));
        c_.fill();
    }

    void excludeClipRect(const WmfRecord& r) {
        c_.rectangle(page_.left - 1e6, page_.top - 1e6, 3e6, 3e6);
        rectPath(r.s16(3), r.s16(2), r.s16(1), r.s16(0));
        c_.setFillRule(FillRule::EvenOdd);
        c_.clip();
    }

    void textOut(const WmfRecord& r) {
        const auto [x, y] = recordTextPoint(r);
        const std::string text = recordText(r);
        if (!text.empty()) drawText(x, y, text, nullptr, 0, nullptr);
    }

    // ---- bitmaps

    void stretchDib(const WmfRecord& r) {
        const WmfDib dib = recordDib(r);
        const double hSrc = r.s16(3), wSrc = r.s16(4), ySrc = r.s16(5), xSrc = r.s16(6);
        drawDib(dib, r.u32(0), xSrc, topSrc(dib, ySrc, hSrc), wSrc, hSrc, r.s16(10), r.s16(9), r.s16(8), r.s16(7));
    }

    void dibStretchBlt(const WmfRecord& r) {
        bool present = false;
        const WmfDib dib = recordDib(r, &present);
        if (!present) {  // rop, srcH, srcW, ySrc, xSrc, reserved, destH, destW, yDest, xDest
            patBlt(r.u32(0), r.s16(10), r.s16(9), r.s16(8), r.s16(7));
            return;
        }
        const double hSrc = r.s16(2), wSrc = r.s16(3), ySrc = r.s16(4), xSrc = r.s16(5);
        drawDib(dib, r.u32(0), xSrc, topSrc(dib, ySrc, hSrc), wSrc, hSrc, r.s16(9), r.s16(8), r.s16(7), r.s16(6));
    }

    void dibBitBlt(const WmfRecord& r) {
        bool present = false;
        const WmfDib dib = recordDib(r, &present);
        if (!present) {  // rop, ySrc, xSrc, reserved, height, width, yDest, xDest
            patBlt(r.u32(0), r.s16(8), r.s16(7), r.s16(6), r.s16(5));
            return;
        }
        const double ySrc = r.s16(2), xSrc = r.s16(3), h = r.s16(4), w = r.s16(5);
        drawDib(dib, r.u32(0), xSrc, topSrc(dib, ySrc, h), w, h, r.s16(7), r.s16(6), w, h);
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
    Canvas& c_;
    std::optional<FontKey> selected_;
    double em_ = 1;  // the size selectFont set
    Dc dc_;
    std::vector<Dc> saved_;
    std::vector<std::optional<Object>> objects_;
    PageDrawing* drawing_ = nullptr;
    bool ended_ = false;
};

// The page's frame on the canvas: its bounding box fills (0, 0)-(width, height), nothing drawn
// outside; undone by canvas.restore().
void framePage(const WmfPage& page, Canvas& canvas, double width, double height) {
    canvas.save();
    canvas.rectangle(0, 0, width, height);
    canvas.clip();
    canvas.scale(width / (page.right - page.left), height / (page.bottom - page.top));
    canvas.translate(-page.left, -page.top);
}

void checkTarget(const std::string& name, double width, double height) {
    if (!(width > 0) || !(height > 0)) {
        throw kel::Error("page image " + name + ": target size " + std::to_string(width) + " x " +
                         std::to_string(height));
    }
}

void checkCanvas(const std::string& name, const Canvas& canvas) {
    const std::string failure = canvas.failure();
    if (!failure.empty()) throw kel::Error("page image " + name + ": drawing failed: " + failure);
}

}  // namespace

void playPage(const WmfPage& page, Canvas& canvas, double width, double height) {
    checkTarget(page.name, width, height);
    framePage(page, canvas, width, height);
    try {
        Player(page, canvas).play();
    } catch (...) {
        canvas.restore();
        throw;
    }
    canvas.restore();
    checkCanvas(page.name, canvas);
}

void playPageBytes(std::span<const std::uint8_t> bytes, const std::string& name, Canvas& canvas, double width,
                   double height) {
    checkTarget(name, width, height);
    WmfPage page;  // its headers, read before the first record
    std::optional<Player> player;
    // The player (unwinding the states the page saved) goes before the frame.
    struct Unframe {
        Canvas& canvas;
        std::optional<Player>& player;
        bool framed = false;
        ~Unframe() {
            player.reset();
            if (framed) canvas.restore();
        }
    };
    {
        Unframe unframe{canvas, player};
        walkWmf(bytes, name, page, [&](const WmfRecord& r) {
            if (!unframe.framed) {
                framePage(page, canvas, width, height);
                unframe.framed = true;
                player.emplace(page, canvas);
            }
            try {
                player->play(r);
            } catch (const WmfError& e) {
                throw kel::Error(e.what());  // the drawing's fault, not the page image's
            }
        });
    }
    checkCanvas(name, canvas);
}

void playPage(const WmfPage& page, cairo_t* cr, double width, double height) {
    CairoCanvas canvas(cr);
    playPage(page, canvas, width, height);
}

namespace {
// A surface and its context, destroyed together on every path.
struct CairoSurface {
    cairo_surface_t* surface;
    cairo_t* cr;
    explicit CairoSurface(cairo_surface_t* s) : surface(s), cr(cairo_create(s)) {}
    ~CairoSurface() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    CairoSurface(const CairoSurface&) = delete;
    CairoSurface& operator=(const CairoSurface&) = delete;
};
}  // namespace

PageDrawing measurePage(const WmfPage& page) {
    PageDrawing drawing;
    CairoSurface surface(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
    CairoCanvas canvas(surface.cr);
    Player player(page, canvas);
    player.record(&drawing);
    canvas.translate(-page.left, -page.top);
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
    CairoSurface canvas(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(w), static_cast<int>(h)));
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
// design; a leak check at exit would report them in every program that draws a page. The
// sanitizer's runtime looks the hook up by name: it keeps default visibility.
#if defined(__SANITIZE_ADDRESS__)
#define KEL_PLAYER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEL_PLAYER_ASAN 1
#endif
#endif
#ifdef KEL_PLAYER_ASAN
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libcairo.so\nleak:libfreetype.so\n";
}
#endif
