// Pages drawn on several threads: the file is the one a single drawer makes, byte for byte but
// for what is random or dated; a page that can't be drawn fails the document for every later
// call; a document released with pages in flight goes without a trace.
#include <cairo.h>
#include <stdlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pdfmake/document.h"
#include "platform/pdfmake/pdfmake.h"
#include "platform/reportengine/wmf_reader.h"
#include "platform/reportengine/wmf_writer.h"
#include "tests/pdfmake/pdf_fixture.h"

using namespace kel::pdfmake;
using kel::testpdf::run;
using kel::testpdf::ScratchDir;
using kel::testpdf::shq;

namespace {

constexpr int kPages = 60;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file ID and the dates are what two writes of one document may not share.
std::string withoutIdAndDates(std::string pdf) {
    pdf = std::regex_replace(pdf, std::regex("/ID \\[<[0-9A-F]+> <[0-9A-F]+>\\]"), "/ID []");
    return std::regex_replace(pdf, std::regex("\\(D:[0-9]{14}[^)]*\\)"), "(D:)");
}

// Page images of a long report: a text of its own on each page in two faces, a bitmap on every
// fifth; a translucent PNG logo on every seventh page and one heading picture on all of them.
struct Report {
    std::vector<std::string> pages;
    std::string heading, logo;

    explicit Report(const ScratchDir& dir) {
        for (int i = 1; i <= kPages; ++i) {
            kel::re::WmfWriter w(8500, 11000);
            w.text(1000, 2000, "Account AC-" + std::to_string(1000 + i), kel::re::WmfFont::fromPoints("Arial", 12));
            w.text(1000, 2400, "Amount " + std::to_string(i * 37) + ".25", kel::re::WmfFont::fromPoints("Courier New", 10, 700));
            if (i % 5 == 0) w.image({4000, 4000, 5000, 5000}, kel::re::WmfBitmap{2, 1, 24, {0, 0, 255, 0, 255, 0}});
            w.line(1000, 2600, 7500, 2600, 10);
            pages.push_back(dir / ("page" + std::to_string(i) + ".wmf"));
            w.write(pages.back());
        }
        kel::re::WmfWriter h(8500, 1000);
        h.text(1000, 500, "Control Totals (ROW 1)", kel::re::WmfFont::fromPoints("Arial", 16, 700));
        heading = dir / "heading.wmf";
        h.write(heading);
        logo = dir / "logo.png";
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 4);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgba(cr, 0.2, 0.4, 0.6, 0.5);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_write_to_png(s, logo.c_str());
        cairo_surface_destroy(s);
    }

    // Makes the PDF with `drawers` drawing threads, checking that at most a few pages are in
    // flight at any time; answers the write's answer.
    std::int32_t write(const std::string& pdf, unsigned drawers) const {
        std::int32_t doc = 0;
        EXPECT_EQ(PDM_NewDocumentEx(&doc, 0), PDM_OK);
        auto document = Registry::instance().document(doc);
        document->drawerThreads = drawers;
        const std::int32_t head = kel::testpdf::loadImage(doc, heading), picture = kel::testpdf::loadImage(doc, logo);
        EXPECT_GT(head, 0);
        EXPECT_GT(picture, 0);
        for (int i = 1; i <= kPages; ++i) {
            const std::int32_t image = kel::testpdf::loadImage(doc, pages[static_cast<std::size_t>(i - 1)]);
            std::int32_t page = 0;
            EXPECT_EQ(PDM_AddPage(doc, 612, 792, &page), PDM_OK);
            EXPECT_EQ(PDM_PlaceImage(page, image, 0, 792, 612, 792), PDM_OK);
            EXPECT_EQ(PDM_PlaceImage(page, head, 0, 792, 612, 72), PDM_OK);
            if (i % 7 == 0) {
                EXPECT_EQ(PDM_PlaceImage(page, picture, 500, 780, 40, 20), PDM_OK);
            }
            EXPECT_EQ(PDM_EndPage(page), PDM_OK);
            EXPECT_LE(document->inFlight.size(), 2 * drawers + 2) << i;
        }
        const std::int32_t answer = PDM_WriteDocumentExA(doc, pdf.c_str(), 4096, 0, "");
        EXPECT_EQ(document->drawers, nullptr) << "the drawers are joined when the file is written";
        PDM_ReleaseDocument(doc);
        return answer;
    }
};

TEST(PdfDrawers, OneDrawerOrEightMakeTheSameFile) {
    ScratchDir dir;
    const Report report(dir);
    const std::string one = dir / "one.pdf", eight = dir / "eight.pdf";
    ASSERT_EQ(report.write(one, 1), PDM_OK);
    ASSERT_EQ(report.write(eight, 8), PDM_OK);
    const std::string a = readFile(one), b = readFile(eight);
    ASSERT_GT(a.size(), 10000u);
    EXPECT_NE(a, b) << "the file IDs differ";
    EXPECT_TRUE(withoutIdAndDates(a) == withoutIdAndDates(b)) << "the files differ beyond their IDs and dates";
    EXPECT_EQ(run("qpdf --check " + shq(eight)).status, 0) << run("qpdf --check " + shq(eight)).output;
    // Every page shows its own texts and the heading, in page order.
    for (int i : {1, 2, 31, kPages}) {
        const std::string text = kel::testpdf::pageText(eight, i);
        EXPECT_NE(text.find("Account AC-" + std::to_string(1000 + i)), std::string::npos) << i << text;
        EXPECT_NE(text.find("Amount " + std::to_string(i * 37) + ".25"), std::string::npos) << i << text;
        EXPECT_NE(text.find("Control Totals (ROW 1)"), std::string::npos) << i << text;
    }
    // The heading and the logo are written once however many pages show them; each fifth page's
    // bitmap is its own.
    const std::string images = run("pdfimages -list " + shq(eight)).output;
    std::istringstream list(images);
    std::set<std::string> objects;
    int rows = 0;
    for (std::string line; std::getline(list, line);) {
        std::istringstream fields(line);
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
        if (f.size() < 12 || (f[2] != "image" && f[2] != "smask")) continue;
        ++rows;
        objects.insert(f[10]);
    }
    const int logos = kPages / 7, bitmaps = kPages / 5;
    EXPECT_EQ(rows, 2 * logos + bitmaps) << images;  // a logo is an image and its soft mask
    EXPECT_EQ(objects.size(), 1u + bitmaps) << images;  // a soft mask is listed under its image's object
}

TEST(PdfDrawers, APageThatCannotBeDrawnFailsEveryLaterCallAndNoFileIsWritten) {
    ScratchDir dir;
    const Report report(dir);
    for (unsigned drawers : {1u, 4u}) {
        std::int32_t doc = 0;
        ASSERT_EQ(PDM_NewDocumentEx(&doc, 0), PDM_OK);
        auto document = Registry::instance().document(doc);
        document->drawerThreads = drawers;
        std::int32_t answer = PDM_OK;
        int failedAt = 0;
        for (int i = 1; i <= 30; ++i) {
            const std::int32_t image = kel::testpdf::loadImage(doc, report.pages[static_cast<std::size_t>(i - 1)]);
            ASSERT_GT(image, 0);
            // The fourth page image is lost after it was loaded: nothing can draw it.
            if (i == 4) document->images.at(image)->metafile.reset();
            std::int32_t page = 0;
            ASSERT_EQ(PDM_AddPage(doc, 612, 792, &page), PDM_OK);
            ASSERT_EQ(PDM_PlaceImage(page, image, 0, 792, 612, 792), PDM_OK);
            const std::int32_t ended = PDM_EndPage(page);
            if (answer == PDM_OK && ended != PDM_OK) failedAt = i;
            if (answer != PDM_OK) {
                EXPECT_EQ(ended, PDM_E_DRAW) << "sticky, page " << i;
            }
            answer = ended;
        }
        EXPECT_EQ(answer, PDM_E_DRAW) << drawers;
        EXPECT_GE(failedAt, 4) << drawers;
        const std::string pdf = dir / "failed.pdf";
        EXPECT_EQ(PDM_WriteDocumentExA(doc, pdf.c_str(), 4096, 0, ""), PDM_E_DRAW);
        EXPECT_FALSE(std::filesystem::exists(pdf));
        EXPECT_EQ(PDM_ReleaseDocument(doc), PDM_OK);
    }
}

// A page image's headers and record sizes are checked when it is loaded; its records when its
// page is drawn, on a drawer: one the reader refuses fails the document from then on.
TEST(PdfDrawers, APageImageWhoseRecordsAreRefusedFailsTheDocumentWhenItIsDrawn) {
    ScratchDir dir;
    const Report report(dir);
    // The first object selection of a good page points past the object table.
    std::string bytes = readFile(report.pages[0]);
    std::size_t at = 22 + 18;
    while (at + 6 <= bytes.size()) {
        const auto u16 = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8); };
        const std::size_t words = u16(at) | static_cast<std::size_t>(u16(at + 2)) << 16;
        if (u16(at + 4) == kel::re::wmf::META_SELECTOBJECT) {
            bytes[at + 6] = '\xFF';
            bytes[at + 7] = '\x7F';
            break;
        }
        at += 2 * words;
    }
    const std::string bad = dir / "bad-record.wmf";
    std::ofstream(bad, std::ios::binary) << bytes;
    const std::vector<std::uint8_t> file(bytes.begin(), bytes.end());
    EXPECT_THROW(kel::re::readWmf(file, bad), kel::Error) << "the fixture is a page the reader refuses";
    EXPECT_NO_THROW(kel::re::checkWmfFrame(file, bad));

    std::int32_t doc = 0;
    ASSERT_EQ(PDM_NewDocumentEx(&doc, 0), PDM_OK);
    Registry::instance().document(doc)->drawerThreads = 4;
    std::int32_t last = PDM_OK;
    for (int i = 1; i <= 12; ++i) {
        const std::int32_t image = kel::testpdf::loadImage(doc, i == 3 ? bad : report.pages[static_cast<std::size_t>(i - 1)]);
        ASSERT_GT(image, 0) << "loaded, page " << i;
        std::int32_t page = 0;
        ASSERT_EQ(PDM_AddPage(doc, 612, 792, &page), PDM_OK);
        ASSERT_EQ(PDM_PlaceImage(page, image, 0, 792, 612, 792), PDM_OK);
        const std::int32_t ended = PDM_EndPage(page);
        if (last != PDM_OK) {
            EXPECT_EQ(ended, PDM_E_FORMAT) << "sticky, page " << i;
        }
        last = ended;
    }
    const std::string pdf = dir / "bad.pdf";
    EXPECT_EQ(PDM_WriteDocumentExA(doc, pdf.c_str(), 4096, 0, ""), PDM_E_FORMAT);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_EQ(PDM_ReleaseDocument(doc), PDM_OK);
}

TEST(PdfDrawers, ADocumentReleasedWithPagesInFlightLeavesNothing) {
    ScratchDir dir;
    const Report report(dir);
    // The document's spool goes to a temporary folder of this test's own.
    const std::string temp = dir / "tmp";
    std::filesystem::create_directory(temp);
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", temp.c_str(), 1);
    const auto entries = [&] {
        return static_cast<int>(std::distance(std::filesystem::directory_iterator(temp), std::filesystem::directory_iterator()));
    };
    std::int32_t doc = 0;
    ASSERT_EQ(PDM_NewDocumentEx(&doc, 0), PDM_OK);
    Registry::instance().document(doc)->drawerThreads = 8;
    for (int i = 0; i < 20; ++i) {
        const std::int32_t image = kel::testpdf::loadImage(doc, report.pages[static_cast<std::size_t>(i)]);
        std::int32_t page = 0;
        ASSERT_EQ(PDM_AddPage(doc, 612, 792, &page), PDM_OK);
        ASSERT_EQ(PDM_PlaceImage(page, image, 0, 792, 612, 792), PDM_OK);
        ASSERT_EQ(PDM_EndPage(page), PDM_OK);
    }
    EXPECT_EQ(entries(), 1) << "the spool";
    EXPECT_EQ(PDM_ReleaseDocument(doc), PDM_OK);
    EXPECT_EQ(entries(), 0) << "the spool folder went with the document";
    if (old) ::setenv("TMPDIR", saved.c_str(), 1);
    else ::unsetenv("TMPDIR");
}

}  // namespace
