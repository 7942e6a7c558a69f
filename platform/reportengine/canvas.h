#pragma once
// What the page player draws onto: a small vector canvas with a current transformation, a path
// built in user space, solid colours, clips, texts in a font at a size, and RGB images. Two back
// ends: CairoCanvas (any cairo context: PNG pages, printing, measuring) and the PDF creation
// library's own writer (platform/pdfmake), which turns the same calls into PDF operators.
//
// The semantics are cairo's: transformations apply to what is drawn after them; a path keeps
// the points as they were transformed when they were added (it survives save() and restore());
// the line width and dashes are read in user space when a path is stroked; texts are drawn with
// their baseline origin at the current point, in the selected face scaled to the font size.
// Texts are UTF-8; a letter the selected face lacks is drawn from the fallback font fontconfig
// answers for it (font_files.h).
#include <cstdint>
#include <string>
#include <vector>

#include <cairo.h>

namespace kel::re {

enum class FillRule { EvenOdd, Winding };

// How an image combines with what is under it.
enum class Blend { Normal, Multiply, Lighten };

struct FontExtents {
    double ascent = 0, descent = 0;  // user units, both positive
};

// The ink box of a text relative to its origin (user units, y downward).
struct TextInk {
    double xBearing = 0, yBearing = 0, width = 0, height = 0;
};

// An image of width x height pixels, 0x00RRGGBB each, `stride` pixels a row, top row first.
struct RgbImage {
    const std::uint32_t* pixels = nullptr;
    int width = 0, height = 0, stride = 0;
};

class Canvas {
public:
    virtual ~Canvas() = default;

    virtual void save() = 0;
    virtual void restore() = 0;
    virtual void translate(double x, double y) = 0;
    virtual void scale(double sx, double sy) = 0;
    virtual void rotate(double radians) = 0;
    virtual void userToDevice(double& x, double& y) const = 0;
    virtual void userToDeviceDistance(double& dx, double& dy) const = 0;
    virtual void deviceToUserDistance(double& dx, double& dy) const = 0;

    virtual void newPath() = 0;
    virtual void newSubPath() = 0;
    virtual void moveTo(double x, double y) = 0;
    virtual void lineTo(double x, double y) = 0;
    virtual void relLineTo(double dx, double dy) = 0;
    // A circular arc around (cx, cy) from angle a1 to a2 (radians, increasing), joined to the
    // current point by a line.
    virtual void arc(double cx, double cy, double r, double a1, double a2) = 0;
    virtual void closePath() = 0;
    virtual void rectangle(double x, double y, double w, double h) = 0;

    virtual void setColour(double r, double g, double b) = 0;
    virtual void setFillRule(FillRule rule) = 0;
    virtual void setLineWidth(double width) = 0;
    // Round caps and joins for the strokes after it (the only ones pages ask for).
    virtual void setRoundLines() = 0;
    // count 0: solid lines.
    virtual void setDash(const double* dashes, int count) = 0;
    virtual void fill() = 0;
    virtual void fillPreserve() = 0;
    virtual void stroke() = 0;
    virtual void clip() = 0;

    virtual void selectFont(const std::string& family, bool italic, bool bold) = 0;
    virtual void setFontSize(double em) = 0;
    virtual FontExtents fontExtents() = 0;
    virtual double textAdvance(const std::string& text) = 0;
    virtual TextInk textInk(const std::string& text) = 0;
    virtual void showText(const std::string& text) = 0;
    // Each letter at its own advance (user units, one per letter) from the current point.
    virtual void showSpacedText(const std::string& text, const std::vector<double>& advances) = 0;

    // Paints `image` with its top left pixel at the user space origin, one user unit a pixel,
    // within the current clip; pixels outside it repeat the nearest edge. nearest: enlarged
    // pixels stay square (else they are smoothed).
    virtual void paintImage(const RgbImage& image, bool nearest, Blend blend) = 0;

    // A canvas that can show the page count of a document whose pages are still being made
    // answers true; showPageCount then shows it, as a text of the current font, size and colour
    // with its origin at the current point, and the count itself is filled in once known.
    virtual bool showsPageCountLater() const { return false; }
    virtual void showPageCount() {}

    // Empty while all is well; else why drawing failed.
    virtual std::string failure() const = 0;
};

// The canvas on a cairo context (not owned); texts go to fontconfig through cairo's own fonts,
// with the fallback fonts' files for the letters a face lacks. Texts are laid out by the fonts'
// own advances at every resolution, as the PDF writer lays them out: a line that fits its frame
// on paper fits it on a screen-sized image too (the context's font options are set so).
class CairoCanvas final : public Canvas {
public:
    explicit CairoCanvas(cairo_t* cr);

    void save() override { cairo_save(cr_); }
    void restore() override { cairo_restore(cr_); }
    void translate(double x, double y) override { cairo_translate(cr_, x, y); }
    void scale(double sx, double sy) override { cairo_scale(cr_, sx, sy); }
    void rotate(double radians) override { cairo_rotate(cr_, radians); }
    void userToDevice(double& x, double& y) const override { cairo_user_to_device(cr_, &x, &y); }
    void userToDeviceDistance(double& dx, double& dy) const override { cairo_user_to_device_distance(cr_, &dx, &dy); }
    void deviceToUserDistance(double& dx, double& dy) const override { cairo_device_to_user_distance(cr_, &dx, &dy); }

    void newPath() override { cairo_new_path(cr_); }
    void newSubPath() override { cairo_new_sub_path(cr_); }
    void moveTo(double x, double y) override { cairo_move_to(cr_, x, y); }
    void lineTo(double x, double y) override { cairo_line_to(cr_, x, y); }
    void relLineTo(double dx, double dy) override { cairo_rel_line_to(cr_, dx, dy); }
    void arc(double cx, double cy, double r, double a1, double a2) override { cairo_arc(cr_, cx, cy, r, a1, a2); }
    void closePath() override { cairo_close_path(cr_); }
    void rectangle(double x, double y, double w, double h) override { cairo_rectangle(cr_, x, y, w, h); }

    void setColour(double r, double g, double b) override { cairo_set_source_rgb(cr_, r, g, b); }
    void setFillRule(FillRule rule) override {
        cairo_set_fill_rule(cr_, rule == FillRule::Winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    }
    void setLineWidth(double width) override { cairo_set_line_width(cr_, width); }
    void setRoundLines() override {
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    }
    void setDash(const double* dashes, int count) override { cairo_set_dash(cr_, dashes, count, 0); }
    void fill() override { cairo_fill(cr_); }
    void fillPreserve() override { cairo_fill_preserve(cr_); }
    void stroke() override { cairo_stroke(cr_); }
    void clip() override { cairo_clip(cr_); }

    void selectFont(const std::string& family, bool italic, bool bold) override;
    void setFontSize(double em) override { cairo_set_font_size(cr_, em); }
    FontExtents fontExtents() override;
    double textAdvance(const std::string& text) override;
    TextInk textInk(const std::string& text) override;
    void showText(const std::string& text) override;
    void showSpacedText(const std::string& text, const std::vector<double>& advances) override;

    void paintImage(const RgbImage& image, bool nearest, Blend blend) override;

    std::string failure() const override;

private:
    // A piece of a text and the face that draws it (null: the selected one).
    struct Run {
        cairo_font_face_t* face = nullptr;
        std::string text;
    };
    std::vector<Run> runs(const std::string& text);
    template <typename Draw>
    void inFace(cairo_font_face_t* face, Draw draw);

    cairo_t* cr_;
    std::string family_ = "Liberation Sans";
    bool italic_ = false, bold_ = false;
};

}  // namespace kel::re
