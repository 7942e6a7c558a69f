/*
 * Turns drawing calls into PDF operators, writing state only when something is painted with it. s_
 * holds what the caller asked for and emitted_ what the stream already has; an operator goes out
 * where the two differ. Path points are turned into device space as they arrive and gather in
 * path_ until a fill, stroke or clip. Text stays open between calls so that neighbouring texts can
 * join, and whatever paints or clips in between must first call endText(). finish() comes last and
 * closes what is still open.
 */
#include "platform/pdfmake/pdf_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/pdfmake/pdf_numbers.h"
#include "platform/runtime/text.h"
#include "platform/runtime/error.h"

namespace kel::pdfmake {

// The matrix is applied when a point is added, so a later translate, scale or rotate leaves the
// path so far where it is.
void PdfCanvas::device(double x, double y, double* dx, double* dy) const {
    const Matrix& m = s_.ctm;
    *dx = m.xx * x + m.xy * y + m.x0;
    *dy = m.yx * x + m.yy * y + m.y0;
}

void PdfCanvas::number(double v) {
    appendNumber(out_, v);
    out_ += ' ';
}

// A saved state costs nothing in the stream: a q is written only when a clip is set, and the
// restore that takes the state back before it writes the Q.
void PdfCanvas::save() { saved_.push_back(s_); }

// Writes one Q for each clip made since the matching save: saved at depth 1 with two clips after
// it, depth is 3 and two go out. Without a clip the stream is untouched and an open text goes on.
// With nothing saved the call does nothing.
void PdfCanvas::restore() {
    if (saved_.empty()) return;
    const std::size_t depth = saved_.back().depth;
    // A Q may not stand inside a text object.
    if (s_.depth > depth) endText();
    while (s_.depth > depth && !emittedSaved_.empty()) {
        out_ += "Q\n";
        // Fonts are numbered from 1, so 0 makes the next text write its Tf again.
        text_.font = 0;  // the text state goes back too
        // After the Q the reader has the state from before the clip, and later comparisons must
        // start from that.
        emitted_ = emittedSaved_.back();
        emittedSaved_.pop_back();
        --s_.depth;
    }
    s_ = saved_.back();
    saved_.pop_back();
}

void PdfCanvas::endString() {
    if (!text_.inString) return;
    if (text_.shifted) {
        out_ += '[';
        out_ += text_.string;
        out_ += ")] TJ\n";
    } else {
        out_ += text_.string;
        out_ += ") Tj\n";
    }
    text_.inString = false;
    // Shifts count toward the ten em limit only within one string; the next string measures its
    // gap from the reader's position.
    text_.advanced = text_.readerX;
}

// A second call adds nothing, since the text and the open states are already closed.
const std::string& PdfCanvas::finish() {
    endText();
    for (; !emittedSaved_.empty(); emittedSaved_.pop_back()) out_ += "Q\n";
    s_.depth = 0;
    return out_;
}

void PdfCanvas::endText() {
    endString();
    if (text_.inObject) out_ += "ET\n";
    // A new BT resets the text matrix, so the line can't go on in the next object. The font
    // outlives ET and keeps its number.
    text_.inObject = text_.inLine = false;
}

void PdfCanvas::translate(double x, double y) {
    Matrix& m = s_.ctm;
    // The step is in current user units: with xx at 2, a translate by 10 moves the origin 20
    // points.
    m.x0 += m.xx * x + m.xy * y;
    m.y0 += m.yx * x + m.yy * y;
}

void PdfCanvas::scale(double sx, double sy) {
    Matrix& m = s_.ctm;
    m.xx *= sx, m.yx *= sx;
    m.xy *= sy, m.yy *= sy;
}

void PdfCanvas::rotate(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    Matrix& m = s_.ctm;
    // The old columns are needed for both new ones, so they are copied before xx and yx are
    // overwritten.
    const Matrix o = m;
    m.xx = o.xx * c + o.xy * s;
    m.yx = o.yx * c + o.yy * s;
    m.xy = -o.xx * s + o.xy * c;
    m.yy = -o.yx * s + o.yy * c;
}

// device() takes x and y by value, so writing the results over them is harmless.
void PdfCanvas::userToDevice(double& x, double& y) const { device(x, y, &x, &y); }

void PdfCanvas::userToDeviceDistance(double& dx, double& dy) const {
    const Matrix& m = s_.ctm;
    const double x = m.xx * dx + m.xy * dy, y = m.yx * dx + m.yy * dy;
    dx = x, dy = y;
}

void PdfCanvas::deviceToUserDistance(double& dx, double& dy) const {
    const Matrix& m = s_.ctm;
    const double det = m.xx * m.yy - m.xy * m.yx;
    // A matrix that flattens the plane has no inverse; the distance is then left as it came.
    if (det == 0) return;
    const double x = (m.yy * dx - m.xy * dy) / det, y = (-m.yx * dx + m.xx * dy) / det;
    dx = x, dy = y;
}

void PdfCanvas::newPath() {
    path_.clear();
    hasPoint_ = false;
    moved_ = false;
}

// Keeps the segments gathered so far but drops the current point, so the next line or arc starts
// with a move of its own.
void PdfCanvas::newSubPath() {
    hasPoint_ = false;
    moved_ = false;
}

// A move is written when a segment follows it: a move alone (where a text is to start) paints
// nothing and need not be in the stream.
void PdfCanvas::writeMove() {
    if (!moved_) return;
    moved_ = false;
    point(startX_, startY_);
    path_ += "m\n";
}

void PdfCanvas::point(double x, double y) {
    appendNumber(path_, x);
    path_ += ' ';
    appendNumber(path_, y);
    path_ += ' ';
}

void PdfCanvas::moveTo(double x, double y) {
    device(x, y, &curX_, &curY_);
    // Kept apart from the current point, for the delayed move and for closePath(). Of several
    // moves in a row only the last is written.
    startX_ = curX_, startY_ = curY_;
    hasPoint_ = true;
    moved_ = true;
}

void PdfCanvas::lineTo(double x, double y) {
    // Without a current point a line only sets one, as in cairo.
    if (!hasPoint_) {
        moveTo(x, y);
        return;
    }
    writeMove();
    device(x, y, &curX_, &curY_);
    point(curX_, curY_);
    path_ += "l\n";
}

void PdfCanvas::relLineTo(double dx, double dy) {
    if (!hasPoint_) return;
    writeMove();
    // The current point is already in device space, so the step is turned without the matrix's
    // origin, which would otherwise be added again.
    userToDeviceDistance(dx, dy);
    curX_ += dx, curY_ += dy;
    point(curX_, curY_);
    path_ += "l\n";
}

void PdfCanvas::arc(double cx, double cy, double r, double a1, double a2) {
    while (a2 < a1) a2 += 2 * M_PI;
    auto at = [&](double a, double* x, double* y) { device(cx + r * std::cos(a), cy + r * std::sin(a), x, y); };
    double x = 0, y = 0;
    at(a1, &x, &y);
    // An arc is joined to an existing current point by a straight line; otherwise its start
    // becomes the subpath's start.
    if (hasPoint_) {
        writeMove();
        curX_ = x, curY_ = y;
        point(x, y);
        path_ += "l\n";
    } else {
        curX_ = startX_ = x, curY_ = startY_ = y;
        hasPoint_ = true;
        point(x, y);
        path_ += "m\n";
    }
    // One curve covers at most a quarter turn. A full turn gives four segments with h about
    // 0.5523; the 1e-9 keeps a rounding error from adding a fifth.
    const int segments = std::max(1, static_cast<int>(std::ceil((a2 - a1) / (M_PI / 2) - 1e-9)));
    const double step = (a2 - a1) / segments, h = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < segments; ++i) {
        const double t1 = a1 + i * step, t2 = t1 + step;
        double x1, y1, x2, y2, x3, y3;
        // The control points lie on the tangents, forward from the segment's start and back from
        // its end. Mapping them through the matrix keeps the curve right, so uneven scaling gives
        // an ellipse.
        device(cx + r * (std::cos(t1) - h * std::sin(t1)), cy + r * (std::sin(t1) + h * std::cos(t1)), &x1, &y1);
        device(cx + r * (std::cos(t2) + h * std::sin(t2)), cy + r * (std::sin(t2) - h * std::cos(t2)), &x2, &y2);
        at(t2, &x3, &y3);
        point(x1, y1);
        point(x2, y2);
        point(x3, y3);
        path_ += "c\n";
        curX_ = x3, curY_ = y3;
    }
}

void PdfCanvas::closePath() {
    if (!hasPoint_) return;
    writeMove();
    path_ += "h\n";
    curX_ = startX_, curY_ = startY_;
}

void PdfCanvas::rectangle(double x, double y, double w, double h) {
    const Matrix& m = s_.ctm;
    // The re operator draws only along the axes, so a turned or skewed rectangle is written as
    // lines. Mirroring gives a negative width or height, which re accepts.
    if (m.xy == 0 && m.yx == 0) {
        double dx = 0, dy = 0;
        device(x, y, &dx, &dy);
        point(dx, dy);
        appendNumber(path_, w * m.xx);
        path_ += ' ';
        appendNumber(path_, h * m.yy);
        path_ += " re\n";
        curX_ = startX_ = dx, curY_ = startY_ = dy;
        hasPoint_ = true;
        moved_ = false;  // a move before the rectangle would have been a point alone
        return;
    }
    moveTo(x, y);
    relLineTo(w, 0);
    relLineTo(0, h);
    relLineTo(-w, 0);
    closePath();
}

void PdfCanvas::setColour(double r, double g, double b) { s_.colour = {r, g, b}; }
void PdfCanvas::setFillRule(re::FillRule rule) { s_.rule = rule; }
void PdfCanvas::setLineWidth(double width) { s_.lineWidth = width; }
void PdfCanvas::setRoundLines() { s_.round = true; }
void PdfCanvas::setDash(const double* dashes, int count) {
    // A null pointer or a count of zero or less gives an empty list, which is a solid line.
    s_.dash.assign(dashes, dashes + (dashes && count > 0 ? count : 0));
}

void PdfCanvas::fillColour() {
    // Both sides start out black, so a first black fill writes no rg.
    if (emitted_.fill == s_.colour) return;
    // A colour can't change within a string, but it can within a text object, so the line stays
    // open.
    endString();
    emitted_.fill = s_.colour;
    number(s_.colour.r), number(s_.colour.g), number(s_.colour.b);
    out_ += "rg\n";
}

void PdfCanvas::strokeState() {
    endText();
    Emitted& e = emitted_;
    if (!(e.stroke == s_.colour)) {
        e.stroke = s_.colour;
        number(s_.colour.r), number(s_.colour.g), number(s_.colour.b);
        out_ += "RG\n";
    }
    const Matrix& m = s_.ctm;
    // The path is in device space, so the width and dashes must be scaled here. A scale of 2 by 8
    // has determinant 16 and unit 4: a width of 2 is written as 8, the same in every direction.
    const double unit = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
    const double width = s_.lineWidth * unit;
    if (e.lineWidth != width) {
        e.lineWidth = width;
        number(width);
        out_ += "w\n";
    }
    std::vector<double> dash;
    for (double d : s_.dash) dash.push_back(d * unit);
    // Compared after scaling, so a change of scale alone also writes the dashes again.
    if (e.dash != dash) {
        e.dash = dash;
        out_ += '[';
        for (double d : dash) number(d);
        out_ += "] 0 d\n";
    }
    if (e.round != s_.round) {
        e.round = s_.round;
        // Round sets both caps and joins; the other pair is butt caps with mitred joins.
        out_ += s_.round ? "1 J 1 j\n" : "0 J 0 j\n";
    }
}

void PdfCanvas::fillPreserve() {
    if (path_.empty()) {
        // Only a move: nothing to paint, but the texts before and after are apart as they were.
        if (moved_) endText();
        return;
    }
    endText();
    fillColour();
    // The path is copied and kept, so a stroke after it can draw the same outline.
    out_ += path_;
    out_ += s_.rule == re::FillRule::EvenOdd ? "f*\n" : "f\n";
}

void PdfCanvas::fill() {
    fillPreserve();
    newPath();
}

void PdfCanvas::stroke() {
    if (!path_.empty()) {
        strokeState();
        out_ += path_;
        out_ += "S\n";
    } else if (moved_) {
        endText();  // a move alone paints nothing; the texts around it stay apart as they were
    }
    newPath();
}

void PdfCanvas::clip() {
    endText();
    // Only a Q can widen a clip again, so a q goes before it even when the caller has saved
    // nothing; restore() or finish() writes the Q.
    out_ += "q\n";
    emittedSaved_.push_back(emitted_);
    ++s_.depth;
    out_ += path_.empty() ? "0 0 0 0 re\n" : path_;  // an empty path clips everything away
    // W takes effect with the painting operator after it, and n ends the path without painting.
    out_ += s_.rule == re::FillRule::EvenOdd ? "W* n\n" : "W n\n";
    newPath();
}

void PdfCanvas::selectFont(const std::string& family, bool italic, bool bold) {
    try {
        // The face isn't owned here, and uses_ keeps pointers to its programs too, so it must
        // outlive both.
        s_.font = &fontFace(family, italic, bold);
    } catch (const std::exception& e) {
        // The first failure is kept. With the font null, the next use tries the default face.
        if (failure_.empty()) failure_ = e.what();
        s_.font = nullptr;
    }
}

bool PdfCanvas::haveFont() {
    if (!s_.font) selectFont("Liberation Sans", false, false);
    return s_.font != nullptr;
}

void PdfCanvas::setFontSize(double em) { s_.fontSize = em; }

re::FontExtents PdfCanvas::fontExtents() {
    if (!haveFont()) return {};
    // Only the main font counts, even when some letters come from a fallback font.
    const FontProgram& f = s_.font->main();
    return {f.ascent * s_.fontSize, f.descent * s_.fontSize};
}

double PdfCanvas::textAdvance(const std::string& text) {
    if (!haveFont()) return 0;
    double em = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::uint16_t g = 0;
        // nextCodePoint() moves i on to the next letter. The width is that of the font which
        // really draws it, a fallback included.
        const FontProgram& f = s_.font->draw(rt::nextCodePoint(text, i), g);
        em += f.advance[g];
    }
    return em * s_.fontSize;
}

re::TextInk PdfCanvas::textInk(const std::string& text) {
    if (!haveFont()) return {};
    double pen = 0, left = 1e300, right = -1e300, top = 1e300, bottom = -1e300;
    for (std::size_t i = 0; i < text.size();) {
        std::uint16_t g = 0;
        const FontProgram& f = s_.font->draw(rt::nextCodePoint(text, i), g);
        const auto& box = f.ink[g];
        // Boxes are left, bottom, right, top in em with y upward. A blank glyph only moves the
        // pen.
        if (box[2] > box[0] && box[3] > box[1]) {
            left = std::min(left, pen + box[0]), right = std::max(right, pen + box[2]);
            top = std::min(top, -box[3]), bottom = std::max(bottom, -box[1]);
        }
        pen += f.advance[g];
    }
    if (left > right) return {};
    const double size = s_.fontSize;
    // Offsets from the text's origin, y downward: at size 10, a bottom of -0.2 and a top of 0.7
    // give top -7 and height 9.
    return {left * size, top * size, (right - left) * size, (bottom - top) * size};
}

// Texts are written as the files this system wrote before had them, so that a reader takes the
// same words from them: texts in one font and text matrix on one baseline share a line while the
// gaps between their glyphs come to at most ten em, and one string (of at most 200 glyphs) while
// nothing else is drawn and the colour stays; a shift of 3/1000 em or more places a glyph, a
// smaller gap is left to the font's widths.
void PdfCanvas::text(const std::string& text, const std::vector<double>* advances) {
    if (text.empty() || !haveFont() || !hasPoint_) return;
    const FontFace& face = *s_.font;
    const Matrix& m = s_.ctm;
    // The size goes into the text matrix and fonts are set at size 1, so one unit of text space is
    // one em and gaps compare directly with advances.
    const double size = s_.fontSize;
    // Glyph space is y upward, the user space a page draws in y downward.
    const double a = m.xx * size, b = m.yx * size, c = -m.xy * size, d = -m.yy * size;
    Text& t = text_;
    fillColour();
    if (!t.inObject) {
        out_ += "BT\n";
        t.inObject = true;
        t.inLine = false;
    }
    if (t.inLine && !(t.a == a && t.b == b && t.c == c && t.d == d)) {
        endString();
        t.inLine = false;
    }
    // Zero when the matrix flattens the text; positions can't be turned back into text space then,
    // and a new line is placed by Tm.
    const double det = a * d - b * c;
    const double startX = curX_, startY = curY_;
    double user = 0;  // the glyph's offset from the text's origin, user units
    const FontProgram* last = nullptr;
    FontUse* use = nullptr;
    std::size_t index = 0;  // the letter's number in the text
    for (std::size_t i = 0; i < text.size(); ++index) {
        const char32_t letter = rt::nextCodePoint(text, i);
        std::uint16_t glyph = 0;
        const FontProgram& font = face.draw(letter, glyph);
        if (&font != last) {
            // The font's resource name: its place among the fonts of the stream.
            int n = 1;
            while (n <= static_cast<int>(uses_.fonts.size()) && uses_.fonts[static_cast<std::size_t>(n - 1)].program != &font) ++n;
            if (n > static_cast<int>(uses_.fonts.size())) uses_.fonts.push_back({&font, {}, {}});
            // Fetched after the push_back, which may move the entries, and again at each change of
            // font.
            use = &uses_.fonts[static_cast<std::size_t>(n - 1)];
            last = &font;
            if (t.font != n) {
                // Tf must stand between strings; the line itself goes on across the change.
                endString();
                out_ += "/F";
                appendInt(out_, n);
                out_ += " 1 Tf\n";
                t.font = n;
            }
        }
        if (glyph >= use->noted.size()) use->noted.resize(glyph + 1u, false);
        if (!use->noted[glyph]) {
            // A glyph is listed once per font, with the first letter that led to it.
            use->noted[glyph] = true;
            use->glyphs.emplace_back(glyph, letter);
        }
        double gx = user, gy = 0;
        userToDeviceDistance(gx, gy);
        // Glyph positions on a grid of 1/256 point, as the files this system wrote before had them.
        gx = roundHalfAway((gx + startX) * 256) / 256, gy = roundHalfAway((gy + startY) * 256) / 256;
        double x = 0, y = 0;  // in the line's text space
        if (t.inLine && det != 0) {
            // Turned back through the text matrix, x is the distance in em along the baseline and
            // y the distance off it. With a 10, d -10 and b and c 0, an ex of 25 gives x 2.5.
            const double ex = gx - t.originX, ey = gy - t.originY;
            x = (d * ex - c * ey) / det;
            y = (-b * ex + a * ey) / det;
        }
        // Within a string, advanced leaves the shifts out, so gaps add up: two of 6 em come to 12
        // and start a new line.
        if (!t.inLine || std::fabs(x - t.advanced) > 10 || std::fabs(y) > 0.001) {
            endString();
            const double ox = gx, oy = gy;
            if (t.inLine && det != 0) {
                // The same matrix: a move from the line before, in its text space.
                const double ex = ox - t.originX, ey = oy - t.originY;
                appendPrecise(out_, (d * ex - c * ey) / det);
                out_ += ' ';
                appendPrecise(out_, (-b * ex + a * ey) / det);
                out_ += " Td\n";
            } else {
                // A run of lines in one size: the matrix's first four numbers are written alike.
                if (!t.hasMatrixText || !(t.matrixA == a && t.matrixB == b && t.matrixC == c && t.matrixD == d)) {
                    t.matrixText.clear();
                    for (double v : {a, b, c, d}) {
                        appendPrecise(t.matrixText, v);
                        t.matrixText += ' ';
                    }
                    t.matrixA = a, t.matrixB = b, t.matrixC = c, t.matrixD = d;
                    t.hasMatrixText = true;
                }
                out_ += t.matrixText;
                appendPrecise(out_, ox);
                out_ += ' ';
                appendPrecise(out_, oy);
                out_ += " Tm\n";
            }
            t.a = a, t.b = b, t.c = c, t.d = d;
            t.originX = ox, t.originY = oy;
            t.inLine = true;
            // The new line begins at this glyph, so both positions restart from zero there.
            t.advanced = t.readerX = 0;
            x = 0;
        }
        if (t.inString && t.glyphs == 200) endString();
        if (!t.inString) {
            t.inString = true;
            t.string = "(";
            t.glyphs = 0;
            t.shifted = false;
        }
        // TJ numbers are thousandths of an em taken away from the position, so a gap to the right
        // is negative: x 1.05 with the reader at 1.0 gives -50.
        const long long shift = llroundHalfAway(-1000.0 * (x - t.readerX));
        if (std::llabs(shift) >= 3) {
            t.string += ") ";
            appendInt(t.string, shift);
            t.string += " (";
            t.shifted = true;
        }
        // An unwritten shift leaves readerX alone, so small errors add up: at 0.002 em too much
        // per glyph the first -2 is skipped and the next, -4, is written.
        if (shift != 0) t.readerX -= (std::llabs(shift) >= 3 ? shift : 0) / 1000.0;
        // The glyph's number in two bytes, each escaped as a literal string needs it.
        char bytes[4];
        // Four are enough: two bytes, each with a backslash at most.
        std::size_t n = 0;
        const auto put = [&](unsigned char byte) {
            if (byte == '(' || byte == ')' || byte == '\\') {
                bytes[n++] = '\\';
                bytes[n++] = static_cast<char>(byte);
            } else if (byte == '\r') {
                // A reader takes a bare carriage return in a string for a line feed, which would
                // change the glyph number.
                bytes[n++] = '\\';
                bytes[n++] = 'r';
            } else {
                bytes[n++] = static_cast<char>(byte);
            }
        };
        put(static_cast<unsigned char>(glyph >> 8));
        put(static_cast<unsigned char>(glyph & 0xFF));
        t.string.append(bytes, n);
        ++t.glyphs;
        const double advance = font.advance[glyph];
        // The reader moves by the font's width while user follows the caller's advance. A glyph of
        // 0.5 em at size 10 with an advance of 6 puts the next one at 0.6, which gives a shift of
        // -100.
        t.readerX += advance;
        t.advanced += advance;
        user += advances && index < advances->size() ? (*advances)[index] : advance * size;
    }
    double dx = user, dy = 0;
    userToDeviceDistance(dx, dy);
    // Starts from the unrounded position, so the grid's rounding doesn't build up from one text to
    // the next.
    curX_ = startX + dx, curY_ = startY + dy;
}

void PdfCanvas::showPageCount() {
    if (!haveFont() || !hasPoint_) return;
    const Matrix& m = s_.ctm;
    const double size = s_.fontSize;
    endText();
    fillColour();
    int n = 1;
    while (n <= static_cast<int>(uses_.counts.size()) && uses_.counts[static_cast<std::size_t>(n - 1)] != s_.font) ++n;
    // Numbered by face alone; the size is in the matrix, so marks of one face in several sizes
    // share a form.
    if (n > static_cast<int>(uses_.counts.size())) uses_.counts.push_back(s_.font);
    // The form's space is the text's: glyph space y upward, its origin where the text's first
    // glyph would go (on the grid texts use).
    out_ += "q\n";
    for (double v : {m.xx * size, m.yx * size, -m.xy * size, -m.yy * size, roundHalfAway(curX_ * 256) / 256,
                     roundHalfAway(curY_ * 256) / 256}) {
        appendPrecise(out_, v);
        out_ += ' ';
    }
    out_ += "cm /C";
    appendInt(out_, n);
    out_ += " Do\nQ\n";
}

void PdfCanvas::showText(const std::string& text) { this->text(text, nullptr); }

void PdfCanvas::showSpacedText(const std::string& text, const std::vector<double>& advances) {
    this->text(text, &advances);
}

void PdfCanvas::paintImage(const re::RgbImage& image, bool nearest, re::Blend blend) {
    if (!image.pixels || image.width <= 0 || image.height <= 0) return;
    std::string rgb;
    rgb.reserve(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3);
    for (int y = 0; y < image.height; ++y) {
        // The stride counts pixels, not bytes. The top byte of each pixel is ignored.
        const std::uint32_t* row = image.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.stride);
        for (int x = 0; x < image.width; ++x) {
            rgb += static_cast<char>(row[x] >> 16);
            rgb += static_cast<char>(row[x] >> 8);
            rgb += static_cast<char>(row[x]);
        }
    }
    endText();
    ImageStream stream;
    stream.dict = "/Type /XObject /Subtype /Image /Width ";
    appendInt(stream.dict, image.width);
    stream.dict += " /Height ";
    appendInt(stream.dict, image.height);
    stream.dict += " /ColorSpace /DeviceRGB /BitsPerComponent 8";
    if (!nearest) stream.dict += " /Interpolate true";
    stream.data = deflate(rgb);
    uses_.images.push_back(std::move(stream));
    const int n = static_cast<int>(uses_.images.size());
    out_ += "q\n";
    // The blend state is set between q and Q, so it ends with this image.
    if (blend != re::Blend::Normal) {
        int g = 1;
        while (g <= static_cast<int>(uses_.states.size()) && uses_.states[static_cast<std::size_t>(g - 1)] != blend) ++g;
        if (g > static_cast<int>(uses_.states.size())) uses_.states.push_back(blend);
        out_ += "/G";
        appendInt(out_, g);
        out_ += " gs\n";
    }
    const Matrix& m = s_.ctm;
    const double w = image.width, h = image.height;
    // PDF draws an image in a unit square with its first row at the top, y upward. This matrix
    // flips it onto w by h user units from the user origin: 4 by 3 pixels, unscaled at (10, 20),
    // give 4 0 0 -3 10 23.
    number(w * m.xx), number(w * m.yx), number(-h * m.xy), number(-h * m.yy);
    number(h * m.xy + m.x0), number(h * m.yy + m.y0);
    out_ += "cm /X";
    appendInt(out_, n);
    out_ += " Do\nQ\n";
}

}  // namespace kel::pdfmake
