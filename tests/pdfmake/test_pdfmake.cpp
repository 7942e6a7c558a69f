/*
 * Drives the PDM_ calls end to end and judges the PDFs they write with outside tools: pdfinfo,
 * pdftotext, pdffonts and pdfimages for content, qpdf for structure. A document is built in a
 * fixed order: create it, load pictures, add a page, place pictures on it, end it, write, release.
 * The fixture supplies one open document and a scratch folder to each test based on it, while the
 * spool test makes its own document because its environment has to be ready first. Later cases
 * swap in a faulty system environment to make writing fail, then check both the answer and what is
 * left on disk.
 */
#include <filesystem>
#include <fstream>

#include <cairo.h>
#include <gtest/gtest.h>

#include "platform/pdfmake/pdfmake.h"
#include "tests/pdfmake/pdf_fixture.h"
#include "tests/os/use_env.h"

using namespace kel::pdfmake;
using kel::testpdf::makePdf;
using kel::testpdf::pageText;
using kel::testpdf::shq;
using kel::testpdf::run;
using kel::testpdf::ScratchDir;

namespace {

// GoogleTest builds a new fixture object for each test, so handles and files don't carry over from
// one test to the next. A test that releases doc itself has to put a fresh handle back, because
// TearDown releases whatever doc holds.
class PdfMake : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(PDM_NewDocumentEx(&doc, 0), PDM_OK); }
    void TearDown() override { PDM_ReleaseDocument(doc); }

    // Loads a picture file; the image handle, or the failure answer as a negative number.
    std::int32_t load(const std::string& file) { return kel::testpdf::loadImage(doc, file); }

    // As a member it outlives TearDown, so the document is released before the folder object is
    // destroyed.
    ScratchDir dir;
    std::int32_t doc = 0;
};

TEST_F(PdfMake, PageImagesBecomePagesWithRealTextAndEmbeddedFonts) {
    std::string pdf = dir / "two.pdf";
    // makePdf gets no document handle, so the fixture's doc stays untouched here. The braces hold
    // one list of lines for each page.
    ASSERT_EQ(makePdf(dir, pdf, {{"Alpha page one", "second line"}, {"Bravo page two"}}), PDM_OK);
    auto info = run("pdfinfo " + shq(pdf));
    ASSERT_EQ(info.status, 0) << info.output;
    // The run of spaces is pdfinfo's own column padding and has to match exactly.
    EXPECT_NE(info.output.find("Pages:           2"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Page size:       612 x 792 pts (letter)"), std::string::npos) << info.output;
    EXPECT_NE(pageText(pdf, 1).find("Alpha page one"), std::string::npos);
    EXPECT_NE(pageText(pdf, 1).find("second line"), std::string::npos);
    // Text of the second page must be absent from the first; finding both texts somewhere would
    // not prove that the pages are kept apart.
    EXPECT_EQ(pageText(pdf, 1).find("Bravo"), std::string::npos);
    EXPECT_NE(pageText(pdf, 2).find("Bravo page two"), std::string::npos);
    auto fonts = run("pdffonts " + shq(pdf));
    EXPECT_NE(fonts.output.find("Liberation"), std::string::npos) << fonts.output;
    // pdffonts prints yes or no in several columns, so this search also trips on a "no" about
    // subsetting or Unicode mapping, not just embedding.
    EXPECT_EQ(fonts.output.find(" no  "), std::string::npos) << "every font embedded:\n" << fonts.output;
    EXPECT_EQ(run("qpdf --check " + shq(pdf)).status, 0);
    // Comparing the whole listing also catches page pictures that makePdf might leave behind.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"two.pdf"});  // no temporary left
}

TEST_F(PdfMake, PagesTakeTheirOwnSizes) {
    std::string wmf = dir / "p.wmf";
    // 11000 by 8500 has the same proportions as the 792 x 612 page below, so the picture fills
    // that page undistorted.
    kel::testpdf::writePage(wmf, {"Landscape"}, 11000, 8500);
    std::int32_t image = load(wmf);
    ASSERT_GT(image, 0);
    std::int32_t page1 = 0, page2 = 0;
    ASSERT_EQ(PDM_AddPage(doc, 792, 612, &page1), PDM_OK);
    // The vertical position is the top edge measured up from the page bottom: with y 612 and
    // height 612, the picture reaches down to 0.
    ASSERT_EQ(PDM_PlaceImage(page1, image, 0, 612, 792, 612), PDM_OK);
    ASSERT_EQ(PDM_AddPage(doc, 595.276, 841.89, &page2), PDM_OK);
    // One image handle serves both pages, here stretched from landscape to the A4 portrait shape.
    ASSERT_EQ(PDM_PlaceImage(page2, image, 0, 841.89, 595.276, 841.89), PDM_OK);
    std::string pdf = dir / "sizes.pdf";
    ASSERT_EQ(PDM_WriteDocumentExA(doc, pdf.c_str(), 260, 0, ""), PDM_OK);
    // Without a page range pdfinfo reports just the first page's size; -f and -l make it print one
    // size line for each page.
    auto p1 = run("pdfinfo -f 1 -l 2 " + shq(pdf)).output;
    EXPECT_NE(p1.find("Page    1 size:  792 x 612 pts"), std::string::npos) << p1;
    EXPECT_NE(p1.find("Page    2 size:  595.276 x 841.89 pts (A4)"), std::string::npos) << p1;
    EXPECT_NE(pageText(pdf, 1).find("Landscape"), std::string::npos);
}

TEST_F(PdfMake, PngAndJpegPicturesArePlaced) {
    std::string png = dir / "pic.png";
    // 40 by 20 pixels is looked up again in the pdfimages listing. The picture is placed at 80 x
    // 40 points, so a match shows that the pixels were stored as they were, not resampled to the
    // placed size.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 20);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(s, png.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);
    // A real JPEG file: poppler renders one from a small PDF.
    std::string seed = dir / "seed.pdf";
    ASSERT_EQ(makePdf(dir, seed, {{"jpeg"}}), PDM_OK);
    // -singlefile drops the page number from the output name, which gives pic.jpg. At 5 dots per
    // inch a 612 x 792 point page becomes roughly 43 by 55 pixels, enough for a valid JPEG.
    ASSERT_EQ(run("pdftoppm -jpeg -r 5 -singlefile " + shq(seed) + " " + shq(dir / "pic")).status, 0);
    std::string jpg = dir / "pic.jpg";

    std::int32_t page = 0;
    ASSERT_EQ(PDM_AddPage(doc, 200, 200, &page), PDM_OK);
    std::int32_t pngImage = load(png);
    ASSERT_GT(pngImage, 0);
    ASSERT_EQ(PDM_PlaceImage(page, pngImage, 10, 190, 80, 40), PDM_OK);
    std::int32_t jpgImage = load(jpg);
    ASSERT_GT(jpgImage, 0);
    ASSERT_EQ(PDM_PlaceImage(page, jpgImage, 10, 100, 60, 20), PDM_OK);
    std::string pdf = dir / "pics.pdf";
    ASSERT_EQ(PDM_WriteDocumentExA(doc, pdf.c_str(), 260, 0, ""), PDM_OK);
    auto list = run("pdfimages -list " + shq(pdf)).output;
    EXPECT_NE(list.find("   40    20"), std::string::npos) << list;
    // The encoding column says "jpeg" when the picture is stored as JPEG data, so this fails if it
    // was decoded and packed another way.
    EXPECT_NE(list.find("jpeg"), std::string::npos) << list;
}

TEST_F(PdfMake, RefusesWhatItCannotDo) {
    std::string wmf = dir / "p.wmf";
    kel::testpdf::writePage(wmf, {"x"});
    std::string text = dir / "not-a-picture.txt";
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // library reads it.
    std::ofstream(text) << "hello";
    std::string broken = dir / "broken.wmf";
    {
        std::ifstream in(wmf, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(broken, std::ios::binary) << bytes.substr(0, 60);  // header, records cut
    }
    std::int32_t other = 0;
    EXPECT_EQ(PDM_NewDocumentEx(&other, 1), PDM_E_ARGUMENT);
    // A file that exists but can't be read as a picture answers PDM_E_FORMAT, whether foreign or
    // cut short; a missing one answers PDM_E_FILE.
    EXPECT_EQ(PDM_AddImageExA(doc, text.c_str(), nullptr, 0), PDM_E_FORMAT);
    EXPECT_EQ(PDM_AddImageExA(doc, broken.c_str(), nullptr, 0), PDM_E_FORMAT);
    EXPECT_EQ(PDM_AddImageExA(doc, (dir / "missing.wmf").c_str(), nullptr, 0), PDM_E_FILE);
    EXPECT_EQ(PDM_SetCompression(doc, 1, 1, 0xFFFF, 75, 0xFFFF, 0xFFFF), PDM_E_UNSUPPORTED);
    // This differs from the accepted call below in one argument, 101 against 75, so that value
    // alone causes the refusal.
    EXPECT_EQ(PDM_SetCompression(doc, 1, 0, 0xFFFF, 101, 0xFFFF, 0xFFFF), PDM_E_ARGUMENT);
    EXPECT_EQ(PDM_SetCompression(doc, 1, 0, 0xFFFF, 75, 0xFFFF, 0xFFFF), PDM_OK);
    EXPECT_EQ(PDM_EnableLinkAnalyzer(doc, 0), PDM_OK);
    EXPECT_EQ(PDM_EnableLinkAnalyzer(doc, 1), PDM_E_UNSUPPORTED);
    EXPECT_EQ(PDM_EnableLinkAnalyzer(doc + 1000, 0), PDM_E_HANDLE);
    EXPECT_EQ(PDM_SetEmbeddingOptions(doc, 1, 1, 0), PDM_OK);
    EXPECT_EQ(PDM_SetEmbeddingOptions(doc, 2, 0, 0), PDM_E_ARGUMENT);
    EXPECT_EQ(PDM_SetFontEmbeddA(doc, "Arial", 1), PDM_OK);
    EXPECT_EQ(PDM_SetFontEmbeddA(doc, "Arial", 2), PDM_E_UNSUPPORTED);
    EXPECT_EQ(PDM_SetFontEmbeddA(doc, "", 1), PDM_E_ARGUMENT);
    AnnotInfo info;
    // The same struct is reused: 1.5 is refused, and once opacity is 1 the call passes, so the
    // earlier refusal came from the opacity.
    info.opacity = 1.5;
    EXPECT_EQ(PDM_SetAnnotsInfo(doc, &info), PDM_E_ARGUMENT);
    info.opacity = 1;
    info.color = 0xFF0000;
    info.borderType = 4;
    EXPECT_EQ(PDM_SetAnnotsInfo(doc, &info), PDM_OK);

    std::string pdf = dir / "out.pdf";
    EXPECT_EQ(PDM_WriteDocumentExA(doc, pdf.c_str(), 260, 0, ""), PDM_E_STATE);  // no pages
    std::int32_t page = 0;
    // Both refusals come before the page that counts, and the later writes rely on that page alone
    // having been added.
    EXPECT_EQ(PDM_AddPage(doc, 0, 792, &page), PDM_E_ARGUMENT);
    EXPECT_EQ(PDM_AddPage(doc, 612, 20000, &page), PDM_E_ARGUMENT);
    ASSERT_EQ(PDM_AddPage(doc, 612, 792, &page), PDM_OK);
    std::int32_t image = load(wmf);
    ASSERT_GT(image, 0);
    EXPECT_EQ(PDM_PlaceImage(page, image + 1000, 0, 792, 612, 792), PDM_E_HANDLE);
    EXPECT_EQ(PDM_PlaceImage(page, image, 0, 792, 0, 792), PDM_E_ARGUMENT);
    ASSERT_EQ(PDM_PlaceImage(page, image, 0, 792, 612, 792), PDM_OK);
    ASSERT_EQ(PDM_EndPage(page), PDM_OK);
    // An ended page still has a known handle, so the answer is PDM_E_STATE and not PDM_E_HANDLE.
    EXPECT_EQ(PDM_EndPage(page), PDM_E_STATE);
    EXPECT_EQ(PDM_PlaceImage(page, image, 0, 792, 612, 792), PDM_E_STATE);

    // An image of another document is not this one's.
    ASSERT_EQ(PDM_NewDocumentEx(&other, 0), PDM_OK);
    // Page calls take no document argument, so the page handle alone must lead to its document.
    // That is how an image owned by doc can be told apart here, and why releasing a document must
    // also retire its page handles.
    std::int32_t otherPage = 0;
    ASSERT_EQ(PDM_AddPage(other, 612, 792, &otherPage), PDM_OK);
    EXPECT_EQ(PDM_PlaceImage(otherPage, image, 0, 792, 612, 792), PDM_E_HANDLE);
    PDM_ReleaseDocument(other);
    EXPECT_EQ(PDM_EndPage(otherPage), PDM_E_HANDLE);  // released with its document

    EXPECT_EQ(PDM_WriteDocumentExA(doc, pdf.c_str(), 260, 8, ""), PDM_E_UNSUPPORTED);
    EXPECT_EQ(PDM_WriteDocumentExA(doc, pdf.c_str(), 260, 1, ""), PDM_E_ARGUMENT);
    EXPECT_EQ(PDM_WriteDocumentExA(doc, pdf.c_str(), 5, 0, ""), PDM_E_ARGUMENT);  // name too long for its buffer
    std::string nowhere = dir / "no-such-folder/out.pdf";
    EXPECT_EQ(PDM_WriteDocumentExA(doc, nowhere.c_str(), 260, 0, ""), PDM_E_WRITE);
    // Checked after the refused writes and before the first good one, so it covers each earlier
    // attempt on this path, including the one without pages.
    EXPECT_FALSE(std::filesystem::exists(pdf));
    // The refused writes must leave the document usable, and writing must not use it up, as the
    // repeat shows.
    EXPECT_EQ(PDM_WriteDocumentExA(doc, pdf.c_str(), 260, 0, ""), PDM_OK);
    EXPECT_EQ(PDM_WriteDocumentExA(doc, pdf.c_str(), 260, 0, ""), PDM_OK);  // again, replacing it
    EXPECT_EQ(run("qpdf --check " + shq(pdf)).status, 0);
    EXPECT_EQ(PDM_ReleaseDocument(doc), PDM_OK);
    EXPECT_EQ(PDM_AddPage(doc, 612, 792, &page), PDM_E_HANDLE);
    ASSERT_EQ(PDM_NewDocumentEx(&doc, 0), PDM_OK);  // for TearDown
}

// Pages and pictures already in the file are kept by their handles only: the handles still
// answer as those of an ended page and of a picture that can be placed again.
TEST_F(PdfMake, PagesAndPicturesInTheFileKeepTheirHandles) {
    std::string wmf = dir / "p.wmf";
    kel::testpdf::writePage(wmf, {"Charlie placed twice"});
    std::int32_t image = load(wmf);
    ASSERT_GT(image, 0);
    std::int32_t first = 0;
    ASSERT_EQ(PDM_AddPage(doc, 612, 792, &first), PDM_OK);
    ASSERT_EQ(PDM_PlaceImage(first, image, 0, 792, 612, 792), PDM_OK);
    ASSERT_EQ(PDM_EndPage(first), PDM_OK);
    std::string pdf = dir / "one.pdf";
    ASSERT_EQ(PDM_WriteDocumentExA(doc, pdf.c_str(), 260, 0, ""), PDM_OK);  // every page in the file now
    EXPECT_EQ(PDM_EndPage(first), PDM_E_STATE);
    EXPECT_EQ(PDM_PlaceImage(first, image, 0, 792, 612, 792), PDM_E_STATE);
    // Both the page state and the image handle are wrong here. PDM_E_HANDLE is expected, so an
    // unknown image takes precedence over an ended page.
    EXPECT_EQ(PDM_PlaceImage(first, image + 1000, 0, 792, 612, 792), PDM_E_HANDLE);

    std::int32_t second = 0;
    ASSERT_EQ(PDM_AddPage(doc, 612, 792, &second), PDM_OK);
    // With the top at 792 and half of each side, the picture covers the upper left quarter of the
    // page.
    ASSERT_EQ(PDM_PlaceImage(second, image, 0, 792, 306, 396), PDM_OK);  // the written picture, half size
    ASSERT_EQ(PDM_EndPage(second), PDM_OK);
    std::string two = dir / "two.pdf";
    ASSERT_EQ(PDM_WriteDocumentExA(doc, two.c_str(), 260, 0, ""), PDM_OK);
    // Page 1 was already in the first PDF, so finding it here shows that a later write holds the
    // whole document and not just the pages added since.
    EXPECT_NE(pageText(two, 1).find("Charlie placed twice"), std::string::npos);
    EXPECT_NE(pageText(two, 2).find("Charlie placed twice"), std::string::npos);
    EXPECT_EQ(run("qpdf --check " + shq(two)).status, 0);

    std::int32_t other = 0;
    ASSERT_EQ(PDM_NewDocumentEx(&other, 0), PDM_OK);
    std::int32_t otherPage = 0;
    ASSERT_EQ(PDM_AddPage(other, 612, 792, &otherPage), PDM_OK);
    EXPECT_EQ(PDM_PlaceImage(otherPage, image, 0, 792, 612, 792), PDM_E_HANDLE);  // not that document's
    PDM_ReleaseDocument(other);
    PDM_ReleaseDocument(doc);
    EXPECT_EQ(PDM_EndPage(first), PDM_E_HANDLE);  // released with its document
    ASSERT_EQ(PDM_NewDocumentEx(&doc, 0), PDM_OK);  // for TearDown
}

// Pictures written in and out of turn, of two sizes: each written picture placed again later is
// still itself (the file keeps written pictures in runs of equal steps, split when one is written
// inside a run).
TEST_F(PdfMake, WrittenPicturesPlacedAgainInAnyOrderAreThemselves) {
    constexpr int kPictures = 24;
    std::vector<std::int32_t> images;
    for (int k = 0; k < kPictures; ++k) {
        std::string wmf = dir / ("p" + std::to_string(k) + ".wmf");
        // Pictures 8 to 11 are smaller, so the size changes twice within the even pass and again
        // within the odd pass.
        const bool small = k >= 8 && k < 12;
        // The closing " here" keeps numbers apart: "Picture 1 here" does not match inside "Picture
        // 12 here".
        kel::testpdf::writePage(wmf, {"Picture " + std::to_string(k) + " here"}, small ? 6000 : 8500, small ? 8000 : 11000);
        images.push_back(load(wmf));
        ASSERT_GT(images.back(), 0);
    }
    std::vector<int> order;  // the even ones, then the odd ones, each written inside the run before
    for (int k = 0; k < kPictures; k += 2) order.push_back(k);
    for (int k = 1; k < kPictures; k += 2) order.push_back(k);
    // An ASSERT in a lambda leaves just the lambda, so the loops go on after a failure. It is
    // still recorded, and the page count further down would also show a missing page.
    auto place = [&](int k, double scale) {
        std::int32_t page = 0;
        ASSERT_EQ(PDM_AddPage(doc, 612, 792, &page), PDM_OK);
        ASSERT_EQ(PDM_PlaceImage(page, images[static_cast<std::size_t>(k)], 0, 792, 612 * scale, 792 * scale), PDM_OK);
        ASSERT_EQ(PDM_EndPage(page), PDM_OK);
    };
    for (int k : order) place(k, 1);
    std::string once = dir / "once.pdf";
    ASSERT_EQ(PDM_WriteDocumentExA(doc, once.c_str(), 260, 0, ""), PDM_OK);
    for (int k = kPictures - 1; k >= 0; --k) place(k, 0.5);  // every one again, from the last
    std::string twice = dir / "twice.pdf";
    ASSERT_EQ(PDM_WriteDocumentExA(doc, twice.c_str(), 260, 0, ""), PDM_OK);
    EXPECT_EQ(run("qpdf --check " + shq(twice)).status, 0);
    const std::string text = run("pdftotext -layout " + shq(twice) + " -").output;
    std::vector<std::string> pages;
    // pdftotext ends each page with a form feed, so cutting at each one gives one string per page,
    // and whatever follows the last is dropped.
    for (std::size_t from = 0, to; (to = text.find('\f', from)) != std::string::npos; from = to + 1)
        pages.push_back(text.substr(from, to - from));
    ASSERT_EQ(pages.size(), static_cast<std::size_t>(2 * kPictures));
    for (int i = 0; i < kPictures; ++i) {
        // Page i comes from the first pass and page kPictures + i from the reversed one. For i =
        // 12, index 12 holds picture 1, the first odd one, and index 36 holds picture 11.
        const int first = order[static_cast<std::size_t>(i)], again = kPictures - 1 - i;
        EXPECT_NE(pages[static_cast<std::size_t>(i)].find("Picture " + std::to_string(first) + " here"), std::string::npos) << i;
        EXPECT_NE(pages[static_cast<std::size_t>(kPictures + i)].find("Picture " + std::to_string(again) + " here"),
                  std::string::npos)
            << "page " << kPictures + i + 1 << ": " << pages[static_cast<std::size_t>(kPictures + i)];
    }
}

// A document written onto a disk that fills up part way, or whose rename fails, answers that it was
// not written, and the system's error behind it, and leaves nothing in the folder, neither the PDF
// nor a partial file; with room it is written.
TEST_F(PdfMake, AWriteThatFailsPartWayLeavesNoFile) {
    std::string wmf = dir / "p.wmf";
    kel::testpdf::writePage(wmf, {"Delta on a full disk"});
    std::int32_t image = load(wmf);
    ASSERT_GT(image, 0);
    std::int32_t page = 0;
    ASSERT_EQ(PDM_AddPage(doc, 612, 792, &page), PDM_OK);
    ASSERT_EQ(PDM_PlaceImage(page, image, 0, 792, 612, 792), PDM_OK);
    ASSERT_EQ(PDM_EndPage(page), PDM_OK);
    const std::string out = dir / "out";
    // The output gets its own folder because p.wmf lies in dir; the emptiness check below needs a
    // folder with nothing else in it.
    std::filesystem::create_directories(out);
    const std::string pdf = out + "/full.pdf";
    using Faults = kel::os::FaultEnv::Faults;
    // The first three rows limit the write room to 0, 100 and 5000, so the write stops at
    // different depths; the PDF has to stay larger than 5000 for the third to fail. The last two
    // use -1, which sets no limit, and inject an error number that must come back unchanged.
    const struct {
        Faults faults;
        int error;
    } cases[] = {
        {{out, 0, 0, 0}, ENOSPC},  {{out, 100, 0, 0}, ENOSPC}, {{out, 5000, 0, 0}, ENOSPC},
        {{out, -1, EXDEV, 0}, EXDEV}, {{out, -1, 0, EIO}, EIO},
    };
    for (const auto& c : cases) {
        const Faults& f = c.faults;
        // faulty is declared before use, so it is destroyed after it. Both end with each pass, so
        // the next row starts from the real environment again.
        kel::os::FaultEnv faulty(kel::os::realEnv(), f);
        kel::os::internal::ScopedEnv use(faulty);
        EXPECT_EQ(PDM_WriteDocumentExA(doc, pdf.c_str(), 260, 0, ""), PDM_E_WRITE) << f.writeRoom;
        EXPECT_EQ(PDM_GetWriteError(doc), c.error) << f.writeRoom;
        EXPECT_TRUE(std::filesystem::is_empty(out)) << f.writeRoom;
    }
    // The same document is written after five failures, so a failed write must not damage its
    // contents.
    ASSERT_EQ(PDM_WriteDocumentExA(doc, pdf.c_str(), 260, 0, ""), PDM_OK);
    EXPECT_NE(pageText(pdf, 1).find("Delta on a full disk"), std::string::npos);
}

// The spool a document is built in, on a disk that fills up: the document is not written (never a
// PDF cut short), and the spool goes with the document.
TEST(PdfMakeSpool, ASpoolOnAFullDiskFailsTheWriteAndLeavesNothing) {
    // Two folders keep the causes apart: the spool's folder is short of room, while the picture
    // and the PDF go to the other.
    ScratchDir tmp, out;
    const char* old = std::getenv("TMPDIR");
    // Copied at once because setenv may invalidate the pointer from getenv. Afterwards old serves
    // just to tell whether the variable was set.
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", tmp.path().string().c_str(), 1);
    {
        // The fault has to be in place before the document is created, which is why this test does
        // without the fixture.
        kel::os::FaultEnv full(kel::os::realEnv(), {tmp.path().string(), 100, 0, 0});
        kel::os::internal::ScopedEnv use(full);
        std::int32_t doc = 0;
        ASSERT_EQ(PDM_NewDocumentEx(&doc, 0), PDM_OK);
        const std::string wmf = out / "p.wmf";
        std::vector<std::string> lines;
        for (int i = 0; i < 40; ++i) lines.push_back("Echo line " + std::to_string(i) + " of a page larger than the room");
        kel::testpdf::writePage(wmf, lines);
        const std::int32_t image = kel::testpdf::loadImage(doc, wmf);
        ASSERT_GT(image, 0);
        // Adding, placing and ending pages is expected to succeed despite the tiny room; the
        // failure has to be remembered and reported by the write.
        for (int i = 0; i < 3; ++i) {
            std::int32_t page = 0;
            ASSERT_EQ(PDM_AddPage(doc, 612, 792, &page), PDM_OK);
            ASSERT_EQ(PDM_PlaceImage(page, image, 0, 792, 612, 792), PDM_OK);
            ASSERT_EQ(PDM_EndPage(page), PDM_OK);
        }
        const std::string pdf = out / "spooled.pdf";
        EXPECT_EQ(PDM_WriteDocumentExA(doc, pdf.c_str(), 260, 0, ""), PDM_E_WRITE);
        EXPECT_EQ(PDM_GetWriteError(doc), ENOSPC);
        EXPECT_FALSE(std::filesystem::exists(pdf));
        // No room left shows that the spool really ran into the limit, so the failure above was
        // not caused by something else.
        EXPECT_EQ(full.writeRoomLeft(), 0);
        PDM_ReleaseDocument(doc);
    }
    // An unset variable is removed again and not set to an empty string, since programs can treat
    // the two differently.
    if (old) ::setenv("TMPDIR", saved.c_str(), 1); else ::unsetenv("TMPDIR");
    // Checked after the document is released, as the spool may exist until then.
    EXPECT_TRUE(tmp.names().empty());
}

TEST(PdfMakeMemory, AllocAndFree) {
    // Zero bytes must give null, unlike malloc, which may return a unique pointer. Freeing null is
    // accepted, so a caller can pass that result on unchecked.
    EXPECT_EQ(PDM_Alloc(0), nullptr);
    void* p = PDM_Alloc(16);
    ASSERT_NE(p, nullptr);
    PDM_Free(p);
    PDM_Free(nullptr);
}

}  // namespace
