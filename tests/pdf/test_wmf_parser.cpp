/*
 * Checks how WmfParserClass reads a page size from a metafile header, finds queued markers in the
 * page's text and blanks them in the file itself. Markers go into WMFMARKQ before ParseFile runs;
 * Records, GetObject and GetLastFileName then give what was found. Files are written to a scratch
 * folder, because parsing can change them.
 */
#include <gtest/gtest.h>

#include "pdf/wmf_parser.h"
#include "pdf_test_support.h"

using kel::pdf::WmfParserClass;
using namespace kel::pdftest;

namespace {

// Builds the 22-byte placeable header, low byte first: the key at 0, the bounds from 6 to 13 and
// the units per inch at 14. The rest stays zero, including the checksum at 20, so the tests below
// also show that a page is accepted without a matching one.
std::string header(std::uint32_t key, short l, short t, short r, short b, unsigned short inch) {
    std::string h(22, '\0');
    auto put16 = [&](std::size_t at, unsigned v) { h[at] = static_cast<char>(v & 0xFF); h[at + 1] = static_cast<char>((v >> 8) & 0xFF); };
    put16(0, key & 0xFFFF);
    put16(2, key >> 16);
    put16(6, static_cast<unsigned short>(l));
    put16(8, static_cast<unsigned short>(t));
    put16(10, static_cast<unsigned short>(r));
    put16(12, static_cast<unsigned short>(b));
    put16(14, inch);
    return h;
}

void writeBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(WmfParser, PageSizeFromThePlaceableHeader) {
    Scratch dir;
    writeBytes(dir / "letter.wmf", header(0x9AC6CDD7, 0, 0, 8500, 11000, 1000));
    writeBytes(dir / "other.wmf", header(0x12345678, 0, 0, 8500, 11000, 1000));
    writeBytes(dir / "noscale.wmf", header(0x9AC6CDD7, 0, 0, 8500, 11000, 0));
    writeBytes(dir / "short.wmf", "\xD7\xCD\xC6\x9A");
    WmfParserClass p;
    // The margins start at 7 so that the zeros checked below must have been written by ParseFile.
    double w = 0, h = 0, lm = 7, tm = 7;
    EXPECT_EQ(p.ParseFile(dir / "letter.wmf", 1, w, h, lm, tm), 0);
    EXPECT_DOUBLE_EQ(w, 612);
    EXPECT_DOUBLE_EQ(h, 792);
    EXPECT_EQ(lm, 0);
    EXPECT_EQ(tm, 0);
    // A size the caller already gave is kept and only a zero one is filled in: the width stays
    // 595, while the height becomes 11000 / 1000 * 72 = 792.
    w = 595, h = 0;
    EXPECT_EQ(p.ParseFile(dir / "letter.wmf", 1, w, h, lm, tm), 0);
    EXPECT_DOUBLE_EQ(w, 595);
    EXPECT_DOUBLE_EQ(h, 792);
    // Wrong key, zero units per inch, a file that ends after the key, and no file at all: each is
    // refused with the caller's width and height unchanged.
    for (const char* bad : {"other.wmf", "noscale.wmf", "short.wmf", "missing.wmf"}) {
        w = 1, h = 2;
        EXPECT_EQ(p.ParseFile(dir / bad, 1, w, h, lm, tm), -1) << bad;
        EXPECT_EQ(w, 1) << bad;
        EXPECT_EQ(h, 2) << bad;
    }
}

TEST(WmfParser, WithoutMarkersTheFileIsNotTouched) {
    Scratch dir;
    const std::string page = writePage(dir / "p.wmf", "ABCIntro");
    const std::string before = readFile(page);
    WmfParserClass p;
    double w = 0, h = 0, lm = 0, tm = 0;
    EXPECT_EQ(p.ParseFile(page, 1, w, h, lm, tm), 0);
    EXPECT_EQ(readFile(page), before);
    EXPECT_EQ(p.Records(), 0);
}

TEST(WmfParser, MarkersAreFoundAndBlanked) {
    Scratch dir;
    // Type 1 removes the whole text from the page, while type 3 removes only the marker and leaves
    // "Intro" visible. GetObject returns "Intro" for both.
    struct Case { int type; const char* left; } cases[] = {{1, ""}, {3, "Intro"}};
    for (const auto& c : cases) {
        // The page is written anew for each case, since the previous ParseFile blanked its marker.
        const std::string page = writePage(dir / "m.wmf", "ABCIntro");
        WmfParserClass p;
        p.WMFMARKQ.push_back({c.type, 7, "ABC"});
        p.WMFMARKQ.push_back({2, 8, "AB"});  // matches too, but comes second
        double w = 0, h = 0, lm = 0, tm = 0;
        ASSERT_EQ(p.ParseFile(page, 3, w, h, lm, tm), 0);
        // One text gives one record even when two markers match, and GetObject(1) below needs that
        // record to exist.
        ASSERT_EQ(p.Records(), 1);
        kel::rt::LONG type = 0, pageNo = 0, user = 0;
        double x = 0, y = 0;
        std::string text;
        ASSERT_EQ(p.GetObject(1, type, pageNo, x, y, user, text), 0);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(pageNo, 3);
        EXPECT_EQ(user, 7);
        EXPECT_EQ(text, "Intro");
        EXPECT_NEAR(x, 72, 0.01);         // 1000 units = 1 inch from the left
        // y is measured from the bottom edge, so 1 inch from the top of a 792-point page is 720.
        EXPECT_NEAR(y, 792 - 72, 0.01);   // the text's reference point, 1 inch from the top
        const std::string bytes = readFile(page);
        EXPECT_EQ(bytes.find("ABCIntro"), std::string::npos);
        EXPECT_EQ(bytes.find("Intro") != std::string::npos, std::string(c.left) == "Intro");
        // The page is still a valid page image for the strict reader.
        EXPECT_NO_THROW(kel::re::readWmfFile(page));
    }
    WmfParserClass p;
    kel::rt::LONG t = 5, pg = 5, u = 5;
    double x = 5, y = 5;
    std::string s = "keep";
    // Objects are numbered from 1, so an empty parser refuses both 0 and 1 and leaves the text
    // argument as it was.
    EXPECT_EQ(p.GetObject(0, t, pg, x, y, u, s), -1);
    EXPECT_EQ(p.GetObject(1, t, pg, x, y, u, s), -1);
    EXPECT_EQ(s, "keep");
}

// A page whose records the strict reader refuses (here one cut short at the file's end) is a
// fault, and the page is left exactly as it was: its markers are not blanked part way.
TEST(WmfParser, APageThatDoesNotReadIsRefusedAndLeftAsItWas) {
    Scratch dir;
    const std::string page = writePage(dir / "cut.wmf", "ABCIntro");
    const std::string whole = readFile(page);
    const std::string cut = whole.substr(0, whole.size() - 4);  // the closing META_EOF cut short
    writeBytes(page, cut);
    WmfParserClass p;
    p.WMFMARKQ.push_back({1, 7, "ABC"});
    double w = 0, h = 0, lm = 0, tm = 0;
    EXPECT_EQ(p.ParseFile(page, 1, w, h, lm, tm), -1);
    EXPECT_EQ(p.Records(), 0);
    EXPECT_EQ(readFile(page), cut);
}

TEST(WmfParser, FileNameMarkerSetsTheLastNameOnly) {
    Scratch dir;
    const std::string page = writePage(dir / "f.wmf", "#FN#Quarter1");
    WmfParserClass p;
    // A type 4 marker adds no record; the text after it, here "Quarter1", becomes the last file
    // name.
    p.WMFMARKQ.push_back({4, 0, "#FN#"});
    double w = 0, h = 0, lm = 0, tm = 0;
    ASSERT_EQ(p.ParseFile(page, 1, w, h, lm, tm), 0);
    EXPECT_EQ(p.Records(), 0);
    EXPECT_EQ(p.GetLastFileName(), "Quarter1");
}

}  // namespace
