// The creation library's own PDF writer: where texts stand, what is embedded and how often,
// what a renderer draws from the embedded glyphs, the document information and the version.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>

#include "platform/pdfmake/pdfmake.h"
#include "platform/reportengine/page_player.h"
#include "platform/reportengine/wmf_writer.h"
#include "tests/pdfmake/pdf_fixture.h"

using namespace kel::pdfmake;
using kel::testpdf::run;
using kel::testpdf::ScratchDir;
using kel::testpdf::shq;

namespace {

class PdfWriter : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(PDM_NewDocumentEx(&doc, 0), PDM_OK); }
    void TearDown() override { PDM_ReleaseDocument(doc); }

    // Loads a picture file; the image handle, or the failure answer as a negative number.
    std::int32_t load(const std::string& file) { return kel::testpdf::loadImage(doc, file); }
    // A letter page showing image over the whole page, ended.
    void letterPage(std::int32_t image) {
        std::int32_t page = 0;
        ASSERT_EQ(PDM_AddPage(doc, 612, 792, &page), PDM_OK);
        ASSERT_EQ(PDM_PlaceImage(page, image, 0, 792, 612, 792), PDM_OK);
        ASSERT_EQ(PDM_EndPage(page), PDM_OK);
    }
    std::string write(const std::string& name) {
        std::string pdf = dir / name;
        EXPECT_EQ(PDM_WriteDocumentExA(doc, pdf.c_str(), 4096, 0, ""), PDM_OK);
        return pdf;
    }

    ScratchDir dir;
    std::int32_t doc = 0;
};

struct Word {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// The words pdftotext finds on a page (page 1 unless said), by text.
std::map<std::string, Word> words(const std::string& pdf, int page = 1) {
    std::map<std::string, Word> out;
    const std::string n = std::to_string(page);
    std::istringstream in(run("pdftotext -f " + n + " -l " + n + " -bbox " + shq(pdf) + " -").output);
    for (std::string line; std::getline(in, line);) {
        Word w;
        char text[256] = {};
        if (std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%255[^<]", &w.xMin,
                        &w.yMin, &w.xMax, &w.yMax, text) == 5)
            out[text] = w;
    }
    return out;
}

// Pixels darker than mid grey in a PNG file.
long darkPixels(const std::string& png) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    long dark = 0;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < cairo_image_surface_get_height(s); ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
            for (int x = 0; x < cairo_image_surface_get_width(s); ++x) {
                const std::uint32_t p = row[x];
                if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 128) ++dark;
            }
        }
    }
    cairo_surface_destroy(s);
    return dark;
}

// Texts left at, centred on and right at the points the page image gives (thousandths of an
// inch: 1000 = 72 points from the top left corner), also in a bold face and at another size.
TEST_F(PdfWriter, TextsStandWhereThePageImagePutsThem) {
    kel::re::WmfWriter w(8500, 11000);
    const kel::re::WmfFont font = kel::re::WmfFont::fromPoints("Arial", 14);
    w.text(1000, 1000, "Left", font);
    w.text({1000, 2000, 7500, 2400}, "Centre", kel::re::WmfFont::fromPoints("Arial", 20, 700), kel::re::TextAlign::Centre);
    w.text({1000, 3000, 7500, 3400}, "Right", font, kel::re::TextAlign::Right);
    w.text({1000, 4000, 7500, 4400}, "12,345.67", kel::re::WmfFont::fromPoints("Courier New", 10), kel::re::TextAlign::Right);
    const std::string wmf = dir / "texts.wmf";
    w.write(wmf);
    letterPage(load(wmf));
    const auto found = words(write("texts.pdf"));
    ASSERT_EQ(found.size(), 4u) << run("pdftotext -bbox " + shq(dir / "texts.pdf") + " -").output;
    const double tolerance = 0.2;  // points; the font's widths are whole thousandths of an em
    EXPECT_NEAR(found.at("Left").xMin, 72, tolerance);
    EXPECT_NEAR(found.at("Left").yMin, 72, tolerance);  // the top of the character cell
    EXPECT_NEAR((found.at("Centre").xMin + found.at("Centre").xMax) / 2, (72 + 540) / 2.0, tolerance);
    EXPECT_NEAR(found.at("Centre").yMin, 144, tolerance);
    EXPECT_NEAR(found.at("Right").xMax, 540, tolerance);
    EXPECT_NEAR(found.at("12,345.67").xMax, 540, tolerance);
    EXPECT_NEAR(found.at("12,345.67").xMax - found.at("12,345.67").xMin, 9 * 0.6 * 10, tolerance);  // 9 cells of 0.6 em
    EXPECT_EQ(run("qpdf --check " + shq(dir / "texts.pdf")).status, 0);
}

// A picture placed on several pages is one object; the fonts are subsets, embedded with their
// character maps; the file is far smaller than the font file it draws with.
TEST_F(PdfWriter, APictureIsWrittenOnceAndFontsAsSubsets) {
    const std::string png = dir / "pic.png";
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 30, 10);
    ASSERT_EQ(cairo_surface_write_to_png(s, png.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);
    const std::string wmf = dir / "page.wmf";
    kel::testpdf::writePage(wmf, {"The quick brown fox"});
    const std::int32_t page = load(wmf), picture = load(png);
    ASSERT_GT(page, 0);
    ASSERT_GT(picture, 0);
    for (int i = 0; i < 3; ++i) {
        std::int32_t p = 0;
        ASSERT_EQ(PDM_AddPage(doc, 612, 792, &p), PDM_OK);
        ASSERT_EQ(PDM_PlaceImage(p, page, 0, 792, 612, 792), PDM_OK);
        ASSERT_EQ(PDM_PlaceImage(p, picture, 10 + 50 * i, 700, 60, 20), PDM_OK);
        ASSERT_EQ(PDM_EndPage(p), PDM_OK);
    }
    const std::string pdf = write("once.pdf");
    std::istringstream list(run("pdfimages -list " + shq(pdf)).output);
    std::set<std::string> objects;
    int rows = 0;
    for (std::string line; std::getline(list, line);) {
        std::istringstream fields(line);
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
        if (f.size() < 12 || f[2] != "image") continue;
        ++rows;
        objects.insert(f[10]);
    }
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(objects.size(), 1u) << "one image object for three placements";

    const auto fonts = run("pdffonts " + shq(pdf)).output;
    EXPECT_NE(fonts.find("+LiberationSans "), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("CID TrueType      Identity-H       yes yes yes"), std::string::npos) << fonts;
    const std::string file = run("fc-match -f '%{file}' 'Liberation Sans'").output;
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_LT(std::filesystem::file_size(pdf), std::filesystem::file_size(file) / 2);
    EXPECT_NE(kel::testpdf::pageText(pdf, 3).find("The quick brown fox"), std::string::npos);
}

// What a renderer draws from the embedded glyphs is what cairo draws from the font file.
TEST_F(PdfWriter, TheEmbeddedGlyphsDrawAsTheFontDoes) {
    kel::re::WmfWriter w(8500, 11000);
    w.text(500, 500, "Wage & Tax 1099", kel::re::WmfFont::fromPoints("Arial", 48, 700));
    w.text(500, 2000, "Courier 0123", kel::re::WmfFont::fromPoints("Courier New", 36));
    w.text(500, 3500, "Times Roman", kel::re::WmfFont::fromPoints("Times New Roman", 40, 400, true));
    const std::string wmf = dir / "glyphs.wmf";
    w.write(wmf);
    letterPage(load(wmf));
    const std::string pdf = write("glyphs.pdf");
    ASSERT_EQ(run("pdftoppm -r 72 -png -singlefile " + shq(pdf) + " " + shq(dir / "poppler")).status, 0);
    kel::re::renderPng(wmf, dir / "cairo.png", 72);
    const long poppler = darkPixels(dir / "poppler.png"), cairo = darkPixels(dir / "cairo.png");
    EXPECT_GT(cairo, 3000);
    EXPECT_NEAR(static_cast<double>(poppler), static_cast<double>(cairo), cairo * 0.15);
}

// Every letter of a text reaches the PDF: letters outside WinAnsi from the page's font, letters it
// lacks (CJK) from the fallback font, each read back by pdftotext as it was written; a tab and
// line ends inside a text print as blanks; a renderer draws the glyphs as cairo draws them.
TEST_F(PdfWriter, EveryLetterIsWrittenAndReadBack) {
    struct Case {
        const char* text;
        const char* read;  // what pdftotext gives back
    };
    const std::vector<Case> cases = {
        {"\xC5\x81ukasz Dvo\xC5\x99\xC3\xA1k-Wi\xC5\x9Bniewski", "\xC5\x81ukasz Dvo\xC5\x99\xC3\xA1k-Wi\xC5\x9Bniewski"},
        {"Fran\xC3\xA7ois M\xC3\xBCller Pe\xC3\xB1""a \xC5\x9Ei\xC5\x9Fli \xE2\x82\xAC""5", "Fran\xC3\xA7ois M\xC3\xBCller Pe\xC3\xB1""a \xC5\x9Ei\xC5\x9Fli \xE2\x82\xAC""5"},
        {"\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E Co", "\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E Co"},  // 山田太郎
        {"\xEA\xB9\x80\xEB\xAF\xBC\xEC\xA4\x80 Ltd", "\xEA\xB9\x80\xEB\xAF\xBC\xEC\xA4\x80 Ltd"},                      // 김민준
        {"Suite\t4\r\nB", "Suite 4"},
    };
    kel::re::WmfWriter w(8500, 11000);
    int y = 1000;
    for (const auto& c : cases) {
        w.text(1000, y, c.text, kel::re::WmfFont::fromPoints("Arial", 14));
        y += 500;
    }
    const std::string wmf = dir / "letters.wmf";
    w.write(wmf);
    letterPage(load(wmf));
    const std::string pdf = write("letters.pdf");
    const std::string text = run("pdftotext -layout " + shq(pdf) + " -").output;
    for (const auto& c : cases) EXPECT_NE(text.find(c.read), std::string::npos) << c.read << "\n" << text;
    EXPECT_EQ(text.find('?'), std::string::npos) << text;

    const auto fonts = run("pdffonts " + shq(pdf)).output;
    EXPECT_NE(fonts.find("+LiberationSans "), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("+WenQuanYiMicroHei "), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("CID TrueType      Identity-H       yes yes yes"), std::string::npos) << fonts;
    EXPECT_EQ(run("qpdf --check " + shq(pdf)).status, 0);

    ASSERT_EQ(run("pdftoppm -r 72 -png -singlefile " + shq(pdf) + " " + shq(dir / "poppler")).status, 0);
    kel::re::renderPng(wmf, dir / "cairo.png", 72);
    const long poppler = darkPixels(dir / "poppler.png"), cairo = darkPixels(dir / "cairo.png");
    EXPECT_GT(cairo, 1000);
    EXPECT_NEAR(static_cast<double>(poppler), static_cast<double>(cairo), cairo * 0.15);
}

// A text wider than its box shows only inside the box, and the file keeps it whole: a reader
// extracts, searches and copies the whole text; one that fits is written without a clip.
TEST_F(PdfWriter, ATextWiderThanItsBoxShowsOnlyInsideIt) {
    kel::re::WmfWriter w(8500, 11000);
    const kel::re::WmfFont font = kel::re::WmfFont::fromPoints("Arial", 14);
    w.text({1000, 1000, 2000, 1200}, "4500 NORTH MARTIN LUTHER KING JR BLVD", font, kel::re::TextAlign::Left);
    w.text({1000, 2000, 2000, 2200}, "2/1/2024", font, kel::re::TextAlign::Left);
    const std::string wmf = dir / "clip.wmf";
    w.write(wmf);
    letterPage(load(wmf));
    const std::string pdf = write("clip.pdf");
    const std::string text = run("pdftotext " + shq(pdf) + " -").output;
    EXPECT_NE(text.find("4500 NORTH MARTIN LUTHER KING JR BLVD"), std::string::npos) << text;
    EXPECT_NE(text.find("2/1/2024"), std::string::npos) << text;
    const std::string content = run("qpdf --qdf --object-streams=disable " + shq(pdf) + " -").output;
    std::size_t clips = 0;
    for (std::size_t at = content.find(" re\nW n"); at != std::string::npos; at = content.find(" re\nW n", at + 1)) ++clips;
    EXPECT_EQ(clips, 2u) << "the page's clip and the text's that runs over";
    // At 100 dpi the box is 100..200 pixels wide; nothing of the street line right of it.
    ASSERT_EQ(run("pdftoppm -r 100 -png -singlefile " + shq(pdf) + " " + shq(dir / "clip")).status, 0);
    cairo_surface_t* s = cairo_image_surface_create_from_png((dir / "clip.png").c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    auto dark = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(data + y * stride + 4 * x);
                if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 128) ++n;
            }
        return n;
    };
    EXPECT_GT(dark(100, 95, 200, 125), 100);
    EXPECT_EQ(dark(202, 95, 850, 125), 0);
    cairo_surface_destroy(s);
}

// Document information, viewer settings and version as set; a document goes on after a write and
// is written again with its new pages.
TEST_F(PdfWriter, DocumentInformationVersionAndWritingAgain) {
    EXPECT_EQ(PDM_SetDocumentInfoA(doc, 0, "Zo\xC3\xAB's (1099) Report"), PDM_OK);
    EXPECT_EQ(PDM_SetDocumentInfoA(doc, 2, "Demo User"), PDM_OK);
    EXPECT_EQ(PDM_SetDocumentInfoA(doc, 4, "kelrpt"), PDM_OK);
    EXPECT_EQ(PDM_SetDocumentInfoA(doc, 6, "x"), PDM_E_ARGUMENT);
    EXPECT_EQ(PDM_SetDocumentInfoA(doc, 1, nullptr), PDM_E_ARGUMENT);
    EXPECT_EQ(PDM_SetDocumentInfoA(doc + 1000, 0, "x"), PDM_E_HANDLE);
    EXPECT_EQ(PDM_SetVersion(doc, 0x18), PDM_E_ARGUMENT);
    EXPECT_EQ(PDM_SetVersion(doc, 0x12), PDM_E_ARGUMENT);
    EXPECT_EQ(PDM_SetVersion(doc, 0x14), PDM_OK);
    EXPECT_EQ(PDM_SetViewerSettings(doc, 7, 0, 0), PDM_E_ARGUMENT);
    EXPECT_EQ(PDM_SetViewerSettings(doc, 0, 0, 0x100), PDM_E_ARGUMENT);
    EXPECT_EQ(PDM_SetViewerSettings(doc, 3, 2, 0x21), PDM_OK);
    const std::string wmf = dir / "p.wmf";
    kel::testpdf::writePage(wmf, {"first"});
    const std::int32_t image = load(wmf);
    letterPage(image);
    const std::string first = write("info.pdf");
    ASSERT_EQ(run("qpdf --check " + shq(first)).status, 0);
    ASSERT_EQ(run("qpdf --qdf --object-streams=disable " + shq(first) + " " + shq(dir / "info.qdf")).status, 0);
    std::ifstream qdf(dir / "info.qdf", std::ios::binary);
    const std::string plain((std::istreambuf_iterator<char>(qdf)), {});
    for (const char* entry : {"/PageLayout /TwoColumnLeft", "/PageMode /UseOutlines", "/DisplayDocTitle true",
                              "/HideToolbar true"})
        EXPECT_NE(plain.find(entry), std::string::npos) << entry;
    EXPECT_EQ(plain.find("/HideMenubar"), std::string::npos);
    std::filesystem::remove(dir / "info.qdf");
    auto info = run("pdfinfo " + shq(first)).output;
    EXPECT_NE(info.find("Title:           Zo\xC3\xAB's (1099) Report\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:          Demo User\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         kelrpt\n"), std::string::npos) << info;
    EXPECT_EQ(info.find("Subject:"), std::string::npos) << info;
    EXPECT_NE(info.find("PDF version:     1.4\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;

    letterPage(image);
    EXPECT_EQ(PDM_SetVersion(doc, 0x17), PDM_OK);
    const std::string again = write("info.pdf");
    info = run("pdfinfo " + shq(again)).output;
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    EXPECT_NE(info.find("PDF version:     1.7\n"), std::string::npos) << info;
    EXPECT_NE(kel::testpdf::pageText(again, 2).find("first"), std::string::npos);
    EXPECT_EQ(run("qpdf --check " + shq(again)).status, 0);
}

}  // namespace

namespace {

// A letter page "Page: N of ?PP?" as the reports' headers print it: the page number right-aligned
// in its box, "of", and the page-count mark alone in a box of its own, left-aligned; `count`
// instead of the mark when given.
std::vector<std::uint8_t> countedPage(int number, const std::string& count, const kel::re::WmfFont& font) {
    kel::re::WmfWriter w(8500, 11000);
    w.text({1000, 1000, 1600, 1200}, "Page:", font, kel::re::TextAlign::Left);
    w.text({1600, 1000, 2400, 1200}, std::to_string(number), font, kel::re::TextAlign::Right);
    w.text({2430, 1000, 2600, 1200}, "of", font, kel::re::TextAlign::Left);
    w.text({2630, 1000, 3200, 1200}, count.empty() ? std::string(kel::re::kPageCountMark) : count, font,
           kel::re::TextAlign::Left);
    w.text({1000, 2000, 7000, 2200}, "body of page " + std::to_string(number), font, kel::re::TextAlign::Left);
    return w.bytes();
}

}  // namespace

// Pages handed over as bytes, their page-count mark drawn as the document's count: each page of
// a write shows the number of pages it has, where and as a page written with that number shows
// it; a write after more pages shows the new count; without the setting the mark shows as it is.
TEST_F(PdfWriter, APageCountMarkShowsTheCountOfTheWrite) {
    const kel::re::WmfFont font = kel::re::WmfFont::fromPoints("Arial", 10, 700);
    auto addPage = [&](std::int32_t d, const std::vector<std::uint8_t>& bytes) {
        std::int32_t image = 0, page = 0;
        ASSERT_EQ(PDM_AddImageBytes(d, bytes.data(), bytes.size(), &image, 1), 1);
        ASSERT_EQ(PDM_AddPage(d, 612, 792, &page), PDM_OK);
        ASSERT_EQ(PDM_PlaceImage(page, image, 0, 792, 612, 792), PDM_OK);
        ASSERT_EQ(PDM_EndPage(page), PDM_OK);
    };
    EXPECT_EQ(PDM_AddImageBytes(doc, nullptr, 10, nullptr, 0), PDM_E_ARGUMENT);
    const std::vector<std::uint8_t> junk = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'a', 'g', 'e'};
    EXPECT_EQ(PDM_AddImageBytes(doc, junk.data(), junk.size(), nullptr, 0), PDM_E_FORMAT);
    EXPECT_EQ(PDM_SetPageCountMark(doc, 2), PDM_E_ARGUMENT);
    ASSERT_EQ(PDM_SetPageCountMark(doc, 1), PDM_OK);
    for (int n = 1; n <= 3; ++n) addPage(doc, countedPage(n, "", font));
    const std::string marked = write("marked.pdf");
    ASSERT_EQ(run("qpdf --check " + shq(marked)).status, 0);

    // The same pages with the count written into them.
    std::int32_t plain = 0;
    ASSERT_EQ(PDM_NewDocumentEx(&plain, 0), PDM_OK);
    for (int n = 1; n <= 3; ++n) addPage(plain, countedPage(n, "3", font));
    const std::string expected = dir / "expected.pdf";
    ASSERT_EQ(PDM_WriteDocumentExA(plain, expected.c_str(), 4096, 0, ""), PDM_OK);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE("page " + std::to_string(n));
        EXPECT_EQ(kel::testpdf::pageText(marked, n), kel::testpdf::pageText(expected, n));
        const auto got = words(marked, n), want = words(expected, n);
        ASSERT_EQ(got.count("3"), 1u) << kel::testpdf::pageText(marked, n);
        // Within what a reader's glyph widths (whole thousandths of an em) let a written text drift.
        EXPECT_NEAR(got.at("3").xMin, want.at("3").xMin, 0.05);
        EXPECT_NEAR(got.at("3").yMax, want.at("3").yMax, 0.01);
        EXPECT_NEAR(got.at("3").xMax, want.at("3").xMax, 0.05);
    }
    ASSERT_EQ(PDM_ReleaseDocument(plain), PDM_OK);

    addPage(doc, countedPage(4, "", font));
    const std::string again = write("again.pdf");
    ASSERT_EQ(run("qpdf --check " + shq(again)).status, 0);
    for (int n = 1; n <= 4; ++n)
        EXPECT_NE(kel::testpdf::pageText(again, n).find(std::to_string(n) + " of 4"), std::string::npos)
            << kel::testpdf::pageText(again, n);

    std::int32_t off = 0;
    ASSERT_EQ(PDM_NewDocumentEx(&off, 0), PDM_OK);
    addPage(off, countedPage(1, "", font));
    const std::string literal = dir / "literal.pdf";
    ASSERT_EQ(PDM_WriteDocumentExA(off, literal.c_str(), 4096, 0, ""), PDM_OK);
    EXPECT_NE(kel::testpdf::pageText(literal, 1).find("of ?PP?"), std::string::npos) << kel::testpdf::pageText(literal, 1);
    ASSERT_EQ(PDM_ReleaseDocument(off), PDM_OK);
}

// The count's form is encrypted with the rest of an AES 256-bit file: a reader with the password
// reads the count.
TEST_F(PdfWriter, APageCountMarkInAnEncryptedFile) {
    ASSERT_EQ(PDM_SetSecurityA(doc, 3, 256, -4, "pw", "owner"), PDM_OK);
    ASSERT_EQ(PDM_SetPageCountMark(doc, 1), PDM_OK);
    const kel::re::WmfFont font = kel::re::WmfFont::fromPoints("Arial", 10);
    for (int n = 1; n <= 2; ++n) {
        const std::vector<std::uint8_t> bytes = countedPage(n, "", font);
        std::int32_t image = 0, page = 0;
        ASSERT_EQ(PDM_AddImageBytes(doc, bytes.data(), bytes.size(), &image, 1), 1);
        ASSERT_EQ(PDM_AddPage(doc, 612, 792, &page), PDM_OK);
        ASSERT_EQ(PDM_PlaceImage(page, image, 0, 792, 612, 792), PDM_OK);
        ASSERT_EQ(PDM_EndPage(page), PDM_OK);
    }
    const std::string pdf = write("secret.pdf");
    EXPECT_EQ(run("qpdf --password=pw --check " + shq(pdf)).status, 0);
    EXPECT_NE(kel::testpdf::pageText(pdf, 2, "pw").find("2 of 2"), std::string::npos)
        << kel::testpdf::pageText(pdf, 2, "pw");
}

// A document written straight into its file: while its pages are drawn only the hidden partial
// file stands beside the target; the write to the target completes it (another name and a
// second write are refused), and a document released unwritten takes its partial file along.
TEST_F(PdfWriter, ADocumentWrittenStraightIntoItsFile) {
    const std::string target = dir / "straight.pdf";
    EXPECT_EQ(PDM_SetDirectOutputA(doc, ""), PDM_E_ARGUMENT);
    ASSERT_EQ(PDM_SetVersion(doc, 0x16), PDM_OK);
    ASSERT_EQ(PDM_SetDirectOutputA(doc, target.c_str()), PDM_OK);
    const std::string wmf = dir / "p.wmf";
    kel::testpdf::writePage(wmf, {"straight into the file"});
    const std::int32_t image = load(wmf);
    letterPage(image);
    letterPage(image);
    EXPECT_EQ(PDM_SetDirectOutputA(doc, target.c_str()), PDM_E_STATE);
    EXPECT_EQ(PDM_SetVersion(doc, 0x17), PDM_E_STATE);
    EXPECT_EQ(PDM_SetVersion(doc, 0x16), PDM_OK);
    std::vector<std::string> hidden;
    for (const std::string& name : dir.names())
        if (name[0] == '.') hidden.push_back(name);
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0].rfind(".straight.pdf.kelrpt-", 0), 0u) << hidden[0];
    EXPECT_FALSE(std::filesystem::exists(target));
    const std::string other = dir / "other.pdf";
    EXPECT_EQ(PDM_WriteDocumentExA(doc, other.c_str(), 4096, 0, ""), PDM_E_ARGUMENT);
    ASSERT_EQ(PDM_WriteDocumentExA(doc, target.c_str(), 4096, 0, ""), PDM_OK);
    EXPECT_EQ(PDM_WriteDocumentExA(doc, target.c_str(), 4096, 0, ""), PDM_E_STATE);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"p.wmf", "straight.pdf"}));
    EXPECT_EQ(run("qpdf --check " + shq(target)).status, 0);
    const std::string info = run("pdfinfo " + shq(target)).output;
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    EXPECT_NE(info.find("PDF version:     1.6\n"), std::string::npos) << info;
    EXPECT_NE(kel::testpdf::pageText(target, 2).find("straight into the file"), std::string::npos);

    std::int32_t dropped = 0;
    ASSERT_EQ(PDM_NewDocumentEx(&dropped, 0), PDM_OK);
    const std::string never = dir / "never.pdf";
    ASSERT_EQ(PDM_SetDirectOutputA(dropped, never.c_str()), PDM_OK);
    std::int32_t img = 0, page = 0;
    ASSERT_EQ(PDM_AddImageExA(dropped, wmf.c_str(), &img, 1), 1);
    ASSERT_EQ(PDM_AddPage(dropped, 612, 792, &page), PDM_OK);
    ASSERT_EQ(PDM_PlaceImage(page, img, 0, 792, 612, 792), PDM_OK);
    ASSERT_EQ(PDM_EndPage(page), PDM_OK);
    ASSERT_EQ(PDM_ReleaseDocument(dropped), PDM_OK);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"p.wmf", "straight.pdf"}));
}
