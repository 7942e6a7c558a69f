#pragma once
// PdfCanvas: the page player's canvas that writes a page's content stream for PdfFile.
// Internal to platform/pdfmake.
#include <string>
#include <vector>

#include "platform/pdfmake/font_program.h"
#include "platform/pdfmake/pdf_file.h"
#include "platform/reportengine/canvas.h"

namespace kel::pdfmake {

// A canvas that writes PDF operators for one content stream (a form whose matrix turns it
// upright): device space is the stream's own, in points, y downward from its top left corner.
// Texts go out as glyph numbers (fonts of two-byte codes, Identity-H), a letter the page's font
// lacks in the fallback font that has it. It touches no file: what the stream uses is kept in
// uses() for PdfFile::place, so pages can be drawn on any thread.
class PdfCanvas final : public re::Canvas {
public:
    PdfCanvas() { out_.reserve(16384); }

    // The operators, complete (an open text object ended, open states restored).
    const std::string& finish();
    // What they use (the images made of painted bitmaps among them).
    StreamUses& uses() { return uses_; }

    void save() override;
    void restore() override;
    void translate(double x, double y) override;
    void scale(double sx, double sy) override;
    void rotate(double radians) override;
    void userToDevice(double& x, double& y) const override;
    void userToDeviceDistance(double& dx, double& dy) const override;
    void deviceToUserDistance(double& dx, double& dy) const override;

    void newPath() override;
    void newSubPath() override;
    void moveTo(double x, double y) override;
    void lineTo(double x, double y) override;
    void relLineTo(double dx, double dy) override;
    void arc(double cx, double cy, double r, double a1, double a2) override;
    void closePath() override;
    void rectangle(double x, double y, double w, double h) override;

    void setColour(double r, double g, double b) override;
    void setFillRule(re::FillRule rule) override;
    void setLineWidth(double width) override;
    void setRoundLines() override;
    void setDash(const double* dashes, int count) override;
    void fill() override;
    void fillPreserve() override;
    void stroke() override;
    void clip() override;

    void selectFont(const std::string& family, bool italic, bool bold) override;
    void setFontSize(double em) override;
    re::FontExtents fontExtents() override;
    double textAdvance(const std::string& text) override;
    re::TextInk textInk(const std::string& text) override;
    void showText(const std::string& text) override;
    void showSpacedText(const std::string& text, const std::vector<double>& advances) override;

    void paintImage(const re::RgbImage& image, bool nearest, re::Blend blend) override;

    std::string failure() const override { return failure_; }

    // Whether a page-count mark is shown as the document's count (showPageCount) or as text.
    void showPageCountLater(bool on) { countLater_ = on; }
    bool showsPageCountLater() const override { return countLater_; }
    void showPageCount() override;

private:
    struct Matrix {
        double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;
    };
    struct Colour {
        double r = 0, g = 0, b = 0;
        bool operator==(const Colour&) const = default;
    };
    // What the content stream's graphics state holds (saved and restored with q and Q).
    struct Emitted {
        Colour fill, stroke;
        double lineWidth = 1;
        std::vector<double> dash;
        bool round = false;
    };
    struct State {
        Matrix ctm;
        Colour colour;
        re::FillRule rule = re::FillRule::Winding;
        double lineWidth = 2;  // cairo's default
        std::vector<double> dash;
        bool round = false;
        const FontFace* font = nullptr;
        double fontSize = 10;
        std::size_t depth = 0;  // the q operators open while this state is current
    };
    // The text being written: a text object; in it a line (an origin and a text matrix) that
    // texts on one baseline share; on the line a string of glyphs with shifts between them.
    struct Text {
        bool inObject = false, inLine = false, inString = false;
        int font = 0;
        double a = 0, b = 0, c = 0, d = 0;   // the text matrix without its origin
        double originX = 0, originY = 0;      // the line's origin, device space
        double advanced = 0;                  // em: the advances of the glyphs since the line began
        double readerX = 0;                   // em: where the shifts and advances so far put a glyph
        std::string string;                   // the TJ array's contents so far
        int glyphs = 0;
        bool shifted = false;
        // The first four numbers of the last text matrix written (Tm), as they were written.
        std::string matrixText;
        double matrixA = 0, matrixB = 0, matrixC = 0, matrixD = 0;
        bool hasMatrixText = false;
    };

    void device(double x, double y, double* dx, double* dy) const;
    void number(double v);
    void point(double x, double y);
    void writeMove();
    void fillColour();
    void strokeState();
    void text(const std::string& text, const std::vector<double>* advances);
    bool haveFont();
    void endString();
    void endText();

    std::string out_;
    StreamUses uses_;
    State s_;
    std::vector<State> saved_;
    Emitted emitted_;                    // the content stream's graphics state
    std::vector<Emitted> emittedSaved_;  // at each open q
    Text text_;
    std::string path_;  // device space operators, not yet painted
    bool hasPoint_ = false;
    bool moved_ = false;  // a move not yet written (writeMove): the current subpath's start only
    double curX_ = 0, curY_ = 0, startX_ = 0, startY_ = 0;  // device space
    std::string failure_;
    bool countLater_ = false;
};

}  // namespace kel::pdfmake
