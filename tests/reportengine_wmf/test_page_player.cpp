// The page player: pixels where the page draws, real text on a PDF surface, and the records of
// pages from other programs.
#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/reportengine/page_player.h"
#include "platform/reportengine/wmf_writer.h"
#include "tests/reportengine_wmf/wmf_fixture.h"

namespace kel::re {
namespace {

using test::RawWmf;
using test::ScratchDir;

struct Pixel {
    int r, g, b;
};

// A PNG read back through cairo, for looking at its pixels.
class Png {
public:
    explicit Png(const std::string& path) : s_(cairo_image_surface_create_from_png(path.c_str())) {}
    ~Png() { cairo_surface_destroy(s_); }
    // The same reading of a surface drawn in memory (its own reference).
    struct Surface;
    bool ok() const { return cairo_surface_status(s_) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(s_); }
    int height() const { return cairo_image_surface_get_height(s_); }
    Pixel at(int x, int y) const {
        const unsigned char* d = cairo_image_surface_get_data(s_);
        const auto v = *reinterpret_cast<const std::uint32_t*>(d + y * cairo_image_surface_get_stride(s_) + 4 * x);
        return {static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
    }
    // Pixels darker than mid-grey in [x0, x1) x [y0, y1).
    int dark(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Pixel p = at(x, y);
                if (p.r + p.g + p.b < 3 * 128) ++n;
            }
        return n;
    }

protected:
    explicit Png(cairo_surface_t* s) : s_(s) {}

private:
    cairo_surface_t* s_;
};

struct Png::Surface : Png {
    explicit Surface(cairo_surface_t* s) : Png(cairo_surface_reference(s)) {}
};

::testing::AssertionResult near(Pixel p, Pixel want) {
    if (std::abs(p.r - want.r) <= 40 && std::abs(p.g - want.g) <= 40 && std::abs(p.b - want.b) <= 40)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << p.r << "," << p.g << "," << p.b << " wanted " << want.r << ","
                                         << want.g << "," << want.b;
}

// A letter page at 100 dpi: one page unit is a tenth of a pixel.
std::string writeSample(const ScratchDir& dir) {
    WmfWriter w(8500, 11000);
    w.text(1000, 1000, "HHHHHH", WmfFont::fromPoints("Arial", 24));
    w.text(WmfBox{0, 2000, 8000, 2300}, "Page 1 of ?PP?", WmfFont::fromPoints("Arial", 24, 700), TextAlign::Right);
    w.text(WmfBox{0, 3000, 8500, 3300}, "MMMM", WmfFont::fromPoints("Courier New", 24), TextAlign::Centre);
    w.line(500, 600, 8000, 600, 30, {0, 0, 255});
    w.rectangle({1000, 4000, 3000, 5000}, 30, {0, 0, 0}, true, {255, 0, 0});
    w.rectangle({1000, 6000, 3000, 7000}, 30);  // hollow
    w.image({4000, 4000, 5000, 5000}, WmfBitmap{2, 1, 24, {0, 0, 255, 0, 255, 0}});
    w.image({6000, 4000, 7000, 5000}, WmfBitmap{2, 2, 1, {0x80, 0x40}});  // ink top-left and bottom-right
    const std::string path = dir.file("sample.wmf");
    w.write(path);
    replacePageCountMark(path, 12);
    return path;
}

TEST(PagePlayer, PngShowsWhatThePageDraws) {
    ScratchDir dir;
    const std::string wmf = writeSample(dir);
    const std::string png = dir.file("sample.png");
    renderPng(wmf, png, 100);
    Png img(png);
    ASSERT_TRUE(img.ok());
    EXPECT_EQ(img.width(), 850);
    EXPECT_EQ(img.height(), 1100);

    // 24-point text (a third of an inch) from (100, 100): six capitals fill most of 100..190.
    EXPECT_GT(img.dark(100, 100, 200, 134), 300);
    EXPECT_EQ(img.dark(100, 140, 200, 190), 0);
    EXPECT_EQ(img.dark(0, 65, 95, 134), 0);
    // Right-aligned on x = 800: ink just left of it, none right of it.
    EXPECT_GT(img.dark(700, 200, 800, 234), 100);
    EXPECT_EQ(img.dark(803, 195, 850, 240), 0);
    EXPECT_EQ(img.dark(0, 195, 450, 240), 0);
    // Centred on x = 425: "MMMM" in Liberation Mono is 4 x 0.6 em = 80 pixels wide.
    EXPECT_GT(img.dark(386, 300, 425, 334), 100);
    EXPECT_GT(img.dark(425, 300, 464, 334), 100);
    EXPECT_EQ(img.dark(0, 295, 380, 340), 0);
    EXPECT_EQ(img.dark(470, 295, 850, 340), 0);

    EXPECT_TRUE(near(img.at(400, 60), {0, 0, 255}));    // the blue line, 3 pixels thick
    EXPECT_TRUE(near(img.at(400, 55), {255, 255, 255}));
    EXPECT_TRUE(near(img.at(200, 450), {255, 0, 0}));   // filled box
    EXPECT_TRUE(near(img.at(100, 450), {0, 0, 0}));     // its outline
    EXPECT_TRUE(near(img.at(200, 650), {255, 255, 255}));  // hollow box: inside stays white
    EXPECT_TRUE(near(img.at(100, 650), {0, 0, 0}));
    // An enlarged image keeps its pixels square, as the printer draws it.
    EXPECT_TRUE(near(img.at(402, 450), {0, 0, 255}));   // image: blue left half
    EXPECT_TRUE(near(img.at(448, 450), {0, 0, 255}));
    EXPECT_TRUE(near(img.at(452, 450), {0, 255, 0}));   // green right half
    EXPECT_TRUE(near(img.at(498, 450), {0, 255, 0}));
    EXPECT_TRUE(near(img.at(625, 425), {0, 0, 0}));     // one-bit image: ink top-left
    EXPECT_TRUE(near(img.at(675, 425), {255, 255, 255}));
    EXPECT_TRUE(near(img.at(625, 475), {255, 255, 255}));
    EXPECT_TRUE(near(img.at(675, 475), {0, 0, 0}));
    EXPECT_TRUE(near(img.at(425, 900), {255, 255, 255}));
}

TEST(PagePlayer, PdfPageHoldsSelectableText) {
    if (!test::toolExists("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    ScratchDir dir;
    WmfWriter w(8500, 11000);
    w.text(1000, 1000, "Café totals for 2024", WmfFont::fromPoints("Arial", 12));
    w.text(WmfBox{0, 2000, 8000, 2300}, "Page 2 of ?PP?", WmfFont::fromPoints("Arial Narrow", 10, 700), TextAlign::Right);
    w.text(1000, 3000, "123-45-6789", WmfFont::fromPoints("Courier New", 10));
    const std::string wmf = dir.file("p.wmf");
    w.write(wmf);
    replacePageCountMark(wmf, 5);

    const WmfPage page = readWmfFile(wmf);
    const std::string pdf = dir.file("p.pdf");
    cairo_surface_t* s = cairo_pdf_surface_create(pdf.c_str(), page.widthPoints(), page.heightPoints());
    cairo_t* cr = cairo_create(s);
    playPage(page, cr, page.widthPoints(), page.heightPoints());
    cairo_destroy(cr);
    cairo_surface_finish(s);
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);

    ASSERT_EQ(test::runTool({"pdftotext", "-layout", pdf, dir.file("p.txt")}, dir.file("log")), 0);
    std::ifstream in(dir.file("p.txt"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Café totals for 2024"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Page 2 of 5"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("123-45-6789"), std::string::npos) << text.str();
    ASSERT_EQ(test::runTool({"pdffonts", pdf}, dir.file("fonts")), 0);
    std::ifstream fin(dir.file("fonts"));
    std::stringstream fonts;
    fonts << fin.rdbuf();
    EXPECT_NE(fonts.str().find("LiberationSans"), std::string::npos) << fonts.str();
    EXPECT_NE(fonts.str().find("LiberationSansNarrow-Bold"), std::string::npos) << fonts.str();
    EXPECT_NE(fonts.str().find("LiberationMono"), std::string::npos) << fonts.str();
}

// A text wider than its box is cut at the box's edges, on whichever side it runs over; a text
// that fits is drawn whole. At 100 dpi a page unit is a tenth of a pixel.
TEST(PagePlayer, TextsStayInsideTheirBoxes) {
    struct Case {
        const char* what;
        WmfBox box;
        TextAlign align;
        const char* text;
        bool cut;
    };
    const std::vector<Case> cases = {
        {"left, too wide", {1000, 1000, 2000, 1150}, TextAlign::Left, "MMMMMMMMMMMM", true},
        {"right, too wide", {5000, 2000, 6000, 2150}, TextAlign::Right, "MMMMMMMMMMMM", true},
        {"centred, too wide", {3000, 3000, 4000, 3150}, TextAlign::Centre, "MMMMMMMMMMMM", true},
        {"left, fits", {1000, 4000, 2000, 4150}, TextAlign::Left, "MM", false},
        {"box lower than the line", {1000, 5000, 8000, 5050}, TextAlign::Left, "Jgypq", false},
    };
    ScratchDir dir;
    WmfWriter w(8500, 11000);
    const WmfFont font = WmfFont::fromPoints("Arial", 24);  // an M is 0.83 em: 277 units
    for (const auto& c : cases) w.text(c.box, c.text, font, c.align);
    const std::string wmf = dir.file("clip.wmf");
    w.write(wmf);
    renderPng(wmf, dir.file("clip.png"), 100);
    Png img(dir.file("clip.png"));
    ASSERT_TRUE(img.ok());
    const PageDrawing drawn = measurePage(readWmfFile(wmf));
    ASSERT_EQ(drawn.texts.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const int top = c.box.top / 10 - 5, bottom = c.box.top / 10 + 45;
        EXPECT_GT(img.dark(c.box.left / 10, top, c.box.right / 10, bottom), 200) << "ink inside the box";
        EXPECT_EQ(img.dark(0, top, c.box.left / 10 - 1, bottom), 0) << "none left of it";
        EXPECT_EQ(img.dark(c.box.right / 10 + 1, top, 850, bottom), 0) << "none right of it";
        const DrawnText& t = drawn.texts[i];
        EXPECT_EQ(t.clipped, c.cut);
        EXPECT_GE(t.left, c.box.left - 1e-6);
        EXPECT_LE(t.right, c.box.right + 1e-6);
        if (c.cut && c.align != TextAlign::Right) {
            EXPECT_NEAR(t.right, c.box.right, 1e-6) << "cut at the right edge";
        }
        if (c.cut && c.align != TextAlign::Left) {
            EXPECT_NEAR(t.left, c.box.left, 1e-6) << "cut at the left edge";
        }
        EXPECT_EQ(t.text, c.text);
    }
    // The descenders below a box lower than the line still show.
    EXPECT_GT(img.dark(100, 520, 200, 540), 20);
}

// A letter the page's font lacks is drawn from the fallback font that has it: CJK in an Arial
// text draws as the fallback font draws it, not as the font's box; a tab or a line end inside a
// text draws nothing, as a blank.
TEST(PagePlayer, LettersAFontLacksComeFromTheFallbackFont) {
    struct Case {
        const char* what;
        const char* face;
        const char* text;
    };
    const char* const cjk = "\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E";  // 山田太郎
    const std::vector<Case> cases = {
        {"CJK in Arial", "Arial", cjk},
        {"the fallback font itself", "WenQuanYi Micro Hei", cjk},
        {"blanks", "Arial", "H"},
        {"a tab and line ends", "Arial", "H\t\r\n"},
    };
    ScratchDir dir;
    std::vector<int> dark;
    for (const auto& c : cases) {
        WmfWriter w(2000, 1000);
        w.text(100, 100, c.text, WmfFont::fromPoints(c.face, 36));
        const std::string wmf = dir.file("f.wmf");
        w.write(wmf);
        renderPng(wmf, dir.file("f.png"), 100);
        Png img(dir.file("f.png"));
        ASSERT_TRUE(img.ok()) << c.what;
        dark.push_back(img.dark(0, 0, img.width(), img.height()));
    }
    EXPECT_GT(dark[0], 300);
    EXPECT_NEAR(dark[0], dark[1], dark[1] * 0.08) << "drawn from the fallback font";
    EXPECT_EQ(dark[3], dark[2]) << "control characters draw as blanks";
    const PageDrawing drawn = [&] {
        WmfWriter w(2000, 1000);
        w.text(100, 100, std::string("A\tB ") + cjk, WmfFont::fromPoints("Arial", 12));
        return measurePage(readWmf(w.bytes(), "m"));
    }();
    ASSERT_EQ(drawn.texts.size(), 1u);
    EXPECT_EQ(drawn.texts[0].text, std::string("A B ") + cjk);
}

// A page as another program might write it: one inch square at 1440 units per inch, drawn in
// a window of 100 x 100 logical units, so at 100 dpi one logical unit is one pixel.
TEST(PagePlayer, PlaysTheCommonRecordsOfForeignPages) {
    using namespace wmf;
    RawWmf raw;
    raw.rec(META_SETWINDOWORG, {0, 0});
    raw.rec(META_SETWINDOWEXT, {100, 100});
    raw.rec(0x0999, {1, 2, 3});                               // unknown: skipped
    raw.rec(META_CREATEBRUSHINDIRECT, {0, 0x0000, 0x00FF, 0});  // solid blue (slot 0)
    raw.rec(META_SELECTOBJECT, {0});
    raw.rec(META_CREATEPENINDIRECT, {5, 0, 0, 0, 0});           // PS_NULL (slot 1)
    raw.rec(META_SELECTOBJECT, {1});
    raw.rec(META_SAVEDC, {});
    raw.rec(META_SETWINDOWORG, {0, static_cast<std::uint16_t>(-50)});  // logical x -50 at the left edge
    raw.rec(META_POLYGON, {4, static_cast<std::uint16_t>(-50), 0, static_cast<std::uint16_t>(-40), 0,
                           static_cast<std::uint16_t>(-40), 10, static_cast<std::uint16_t>(-50), 10});
    raw.rec(META_RESTOREDC, {static_cast<std::uint16_t>(-1)});
    raw.rec(META_POLYGON, {4, 20, 0, 30, 0, 30, 10, 20, 10});   // back in the first window
    raw.rec(META_CREATEBRUSHINDIRECT, {0, 0xFF00, 0x0000, 0});  // solid green (slot 2)
    raw.rec(META_SELECTOBJECT, {2});
    raw.rec(META_ELLIPSE, {30, 90, 0, 60});                     // bottom, right, top, left
    raw.rec(META_PATBLT, {0x0042, 0x0000, 10, 10, 50, 0});      // BLACKNESS: h, w, y, x
    // DIBSTRETCHBLT: a 1 x 1 red 24-bit bitmap into (20, 50)-(30, 60)
    raw.rec(META_DIBSTRETCHBLT, {0x0020, 0x00CC, 1, 1, 0, 0, 10, 10, 50, 20, 40, 0, 1, 0, 1, 0, 1, 24, 0, 0, 4, 0,
                                 0, 0, 0, 0, 0, 0, 0, 0, 0x0000, 0x00FF});
    raw.rec(META_CREATEFONTINDIRECT, {static_cast<std::uint16_t>(-20), 0, 0, 0, 400, 0, 0, 0, 0, 0x7241, 0x6169,
                                      0x006C});  // "Arial"
    raw.rec(META_SELECTOBJECT, {3});
    raw.rec(META_SETBKMODE, {1});
    std::vector<std::uint16_t> textout = {3};
    for (auto w : RawWmf::words("WWW")) textout.push_back(w);
    textout.push_back(50);  // y
    textout.push_back(40);  // x
    raw.rec(META_TEXTOUT, textout);
    std::vector<std::uint16_t> eto = {75, 0, 2, 0};
    for (auto w : RawWmf::words("II")) eto.push_back(w);
    eto.push_back(30);  // the second I stands 30 units right of the first
    eto.push_back(30);
    raw.rec(META_EXTTEXTOUT, eto);
    raw.rec(META_DELETEOBJECT, {0});
    raw.rec(META_SETPIXEL, {0x00FF, 0x0000, 95, 95});           // red pixel at (95, 95)

    ScratchDir dir;
    const std::string wmf = dir.file("foreign.wmf");
    test::writeBytes(wmf, raw.bytes(1440, 1440, 1440, 4));
    renderPng(wmf, dir.file("foreign.png"), 100);
    Png img(dir.file("foreign.png"));
    ASSERT_TRUE(img.ok());
    ASSERT_EQ(img.width(), 100);

    EXPECT_TRUE(near(img.at(5, 5), {0, 0, 255}));       // polygon in the shifted window
    EXPECT_TRUE(near(img.at(15, 5), {255, 255, 255}));
    EXPECT_TRUE(near(img.at(25, 5), {0, 0, 255}));      // window restored
    EXPECT_TRUE(near(img.at(75, 15), {0, 255, 0}));     // ellipse centre
    EXPECT_TRUE(near(img.at(61, 1), {255, 255, 255}));  // outside the ellipse, inside its box
    EXPECT_TRUE(near(img.at(5, 55), {0, 0, 0}));        // BLACKNESS
    EXPECT_TRUE(near(img.at(25, 55), {255, 0, 0}));     // the bitmap
    EXPECT_GT(img.dark(40, 50, 90, 70), 60);            // "WWW"
    EXPECT_GT(img.dark(0, 75, 8, 95), 10);              // first I
    EXPECT_EQ(img.dark(9, 75, 28, 95), 0);              // nothing where an unspaced second I would be
    EXPECT_GT(img.dark(30, 75, 38, 95), 10);            // second I, 30 units on
    EXPECT_TRUE(near(img.at(95, 95), {255, 0, 0}));
}

// A page switching between fonts selects the fonts it made before again; each text still plays
// in its own font, also when the page uses more fonts than it keeps in its object table.
TEST(PagePlayer, TextsKeepTheirFontsWhenFontsAreSelectedAgain) {
    struct Case {
        const char* what;
        std::vector<int> points;  // one text "H" per entry, in this order
        std::size_t created;      // font records the page holds
    };
    const std::vector<Case> cases = {
        {"two fonts in turn", {8, 24, 8, 24, 8, 24}, 2},
        {"twelve fonts twice", {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WmfWriter w(8500, 11000);
        int y = 500;
        for (int points : c.points) {
            w.text(1000, y, "H", WmfFont::fromPoints("Arial", points));
            y += 400;
        }
        const WmfPage page = readWmf(w.bytes(), c.what);
        std::size_t created = 0;
        for (const auto& r : page.records)
            if (r.function == wmf::META_CREATEFONTINDIRECT) ++created;
        EXPECT_EQ(created, c.created);
        EXPECT_LT(page.objectCount, 12) << "the object table stays small";
        const PageDrawing drawn = measurePage(page);
        ASSERT_EQ(drawn.texts.size(), c.points.size());
        // A capital H is about 0.72 em high: 10 page units a point.
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            const double height = drawn.texts[i].bottom - drawn.texts[i].top;
            EXPECT_NEAR(height, c.points[i] * 1000.0 / 72.0 * 0.72, 0.08 * c.points[i] * 1000.0 / 72.0) << "text " << i;
        }
    }
}

TEST(PagePlayer, LeavesTheCallersContextAsItWas) {
    using namespace wmf;
    RawWmf raw;
    raw.rec(META_SAVEDC, {});
    raw.rec(META_SAVEDC, {});
    raw.rec(META_SETWINDOWEXT, {0, 0});  // ignored: a zero extent has no scale
    raw.rec(META_INTERSECTCLIPRECT, {10, 10, 0, 0});
    raw.rec(META_RESTOREDC, {5});  // more than were saved: ignored
    raw.rec(META_ELLIPSE, {50, 50, 50, 50});  // empty
    raw.rec(META_STRETCHDIB, {0x0020, 0x00CC, 0, 1, 1, 0, 0, 0, 0, 0, 0, 40, 0, 1, 0, 1, 0, 1, 24, 0, 0, 4, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0x00FF, 0});  // zero-size destination
    const WmfPage page = readWmf(raw.bytes(100, 100, 100, 0), "unbalanced");
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 20, 20);
    cairo_t* cr = cairo_create(s);
    cairo_translate(cr, 3, 4);
    playPage(page, cr, 10, 10);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    EXPECT_EQ(m.xx, 1);
    EXPECT_EQ(m.x0, 3);
    EXPECT_EQ(m.y0, 4);
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);  // the page's clips are gone
    EXPECT_EQ(x2 - x1, 20);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

// A page image's bytes played as they are read: what a record draws is on the canvas, a fault of
// the page image is a WmfError thrown where it is found, a fault of the drawing is no WmfError,
// and the caller's context comes back as it was given in each case.
TEST(PagePlayer, BytesPlayedAsTheyAreReadDrawTheirRecordsAndTellTheirFaultsApart) {
    using namespace wmf;
    enum class Fault { None, PageImage, Drawing };
    struct Case {
        const char* what;
        bool badObjectAfterTheBox;  // a selection past the one-entry object table follows the box
        bool cutShort;              // the file ends inside the record after the box
        double width;               // the target's
        Fault fault;
        bool boxDrawn;
    };
    const Case cases[] = {
        {"a good page", false, false, 100, Fault::None, true},
        {"a record naming no object, after the box", true, false, 100, Fault::PageImage, true},
        {"a file cut inside a record, after the box", false, true, 100, Fault::PageImage, true},
        {"no room to draw in", false, false, 0, Fault::Drawing, false},
    };
    for (const Case& k : cases) {
        RawWmf raw;
        raw.rec(META_CREATEBRUSHINDIRECT, {0, 0x00FF, 0x0000, 0});  // solid red
        raw.rec(META_SELECTOBJECT, {0});
        raw.rec(META_SAVEDC, {});  // never restored by the page
        raw.rec(META_RECTANGLE, {50, 50, 10, 10});  // bottom, right, top, left
        if (k.badObjectAfterTheBox) raw.rec(META_SELECTOBJECT, {5});
        raw.rec(META_RECTANGLE, {95, 95, 90, 90});
        std::vector<std::uint8_t> bytes = raw.bytes(100, 100, 100, 1);
        if (k.cutShort) bytes.resize(bytes.size() - 6 - 3);  // into the last box, before META_EOF

        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 100, 100);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        Fault fault = Fault::None;
        {
            CairoCanvas canvas(cr);
            try {
                playPageBytes(bytes, "case", canvas, k.width, 100);
            } catch (const WmfError&) {
                fault = Fault::PageImage;
            } catch (const kel::Error&) {
                fault = Fault::Drawing;
            }
        }
        EXPECT_EQ(fault, k.fault) << k.what;
        EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS) << k.what;
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        EXPECT_EQ(m.xx, 1) << k.what;
        EXPECT_EQ(m.yy, 1) << k.what;
        double x1, y1, x2, y2;
        cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        EXPECT_EQ(x2 - x1, 100) << k.what << ": the page's clip is gone";
        cairo_surface_flush(s);
        Png::Surface img(s);
        EXPECT_EQ(static_cast<bool>(near(img.at(30, 30), {255, 0, 0})), k.boxDrawn) << k.what;
        EXPECT_TRUE(near(img.at(5, 5), {255, 255, 255})) << k.what;
        EXPECT_TRUE(near(img.at(70, 70), {255, 255, 255})) << k.what;
        EXPECT_EQ(static_cast<bool>(near(img.at(92, 92), {255, 0, 0})), k.fault == Fault::None)
            << k.what << ": the box after the fault";
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
}

TEST(PagePlayer, RefusesABadTargetAndKeepsNoPartialPng) {
    ScratchDir dir;
    const std::string wmf = writeSample(dir);
    EXPECT_THROW(renderPng(wmf, dir.file("x.png"), 0), kel::Error);
    EXPECT_THROW(renderPng(wmf, dir.file("no/such/dir/x.png"), 72), kel::Error);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.png")));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 10, 10);
    cairo_t* cr = cairo_create(s);
    EXPECT_THROW(playPageFile(wmf, cr, 0, 10), kel::Error);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

}  // namespace
}  // namespace kel::re
