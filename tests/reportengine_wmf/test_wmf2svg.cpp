// An independent reader of the page images: libwmf's wmf2svg must read the writer's pages and
// hold their texts in its SVG.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/reportengine/wmf_writer.h"
#include "tests/reportengine_wmf/wmf_fixture.h"

namespace kel::re {
namespace {

// Reads a whole file into one string. A file that cannot be opened gives an empty string and no
// error, so the tool's return code is checked before its output is used.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// libwmf looks its fonts up by PostScript name in a ghostscript font map; without the gsfonts
// package it finds none, so the test gives it one that names the Liberation files fontconfig has.
std::string writeFontMap(const test::ScratchDir& dir) {
    const std::pair<const char*, const char*> names[] = {
        {"Helvetica", "Liberation Sans"},           {"Helvetica-Bold", "Liberation Sans:bold"},
        {"Helvetica-Oblique", "Liberation Sans:italic"}, {"Helvetica-BoldOblique", "Liberation Sans:bold:italic"},
        {"Courier", "Liberation Mono"},             {"Courier-Bold", "Liberation Mono:bold"},
        {"Courier-Oblique", "Liberation Mono:italic"}, {"Courier-BoldOblique", "Liberation Mono:bold:italic"},
        {"Times-Roman", "Liberation Serif"},        {"Times-Bold", "Liberation Serif:bold"},
        {"Times-Italic", "Liberation Serif:italic"}, {"Times-BoldItalic", "Liberation Serif:bold:italic"},
    };
    std::string map;
    for (const auto& [ps, pattern] : names) {
        const std::string out = dir.file("fc-match.out");
        // The format makes fc-match print the matched font's path alone, without a newline, so it
        // fits straight between the parentheses below. A name whose lookup fails is left out of
        // the map.
        if (test::runTool({"fc-match", "-f", "%{file}", pattern}, out) != 0) continue;
        map += "/" + std::string(ps) + " (" + slurp(out) + ") ;\n";
    }
    const std::string path = dir.file("Fontmap");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // map before its path goes to wmf2svg.
    std::ofstream(path) << map;
    return path;
}

TEST(Wmf2svg, ReadsThePageAndHoldsItsTexts) {
    if (!test::toolExists("wmf2svg")) GTEST_SKIP() << "wmf2svg (libwmf-bin) is not installed";
    test::ScratchDir dir;
    WmfWriter w(8500, 11000);
    w.text(500, 400, "Form 1098-E Control Totals", WmfFont::fromPoints("Arial", 14, 700));
    w.text(WmfBox{0, 700, 8000, 900}, "Page 1 of ?PP?", WmfFont::fromPoints("Arial", 8), TextAlign::Right);
    w.text(WmfBox{0, 1000, 8500, 1200}, "Recipient TIN", WmfFont::fromPoints("Courier New", 10), TextAlign::Centre);
    w.line(500, 1300, 8000, 1300, 10);
    w.rectangle({500, 1400, 8000, 2000}, 10, {}, true, {230, 230, 230});
    // Two pixels of 24 bits take 2 * 3 = 6 bytes; the caller passes them without row padding.
    w.image({500, 2100, 1500, 2600}, WmfBitmap{2, 1, 24, {0, 0, 0, 255, 255, 255}});
    const std::string wmf = dir.file("page.wmf");
    w.write(wmf);
    // The mark is replaced in the file on disk, so this must follow write() and precede the
    // conversion.
    replacePageCountMark(wmf, 3);

    const std::string svg = dir.file("page.svg");
    const int rc = test::runTool({"wmf2svg", "--wmf-gs-fontmap=" + writeFontMap(dir), "-o", svg, wmf}, dir.file("log"));
    ASSERT_EQ(rc, 0) << slurp(dir.file("log"));
    const std::string out = slurp(svg);
    EXPECT_NE(out.find("<svg"), std::string::npos);
    for (const char* text : {"Form 1098-E Control Totals", "Page 1 of 3", "Recipient TIN"}) {
        // The ">" before and the closing tag after require each text to be the whole content of
        // one element. A text split over two elements would fail, and so would "?PP?" left in
        // place of 3.
        EXPECT_NE(out.find(std::string(">") + text + "</text>"), std::string::npos) << text << "\n" << out;
    }
    // Bold can come from the first text alone, the one with weight 700.
    EXPECT_NE(out.find("font-weight:bold"), std::string::npos);
    EXPECT_NE(out.find("font-family:Courier"), std::string::npos);
    EXPECT_NE(out.find("<line"), std::string::npos);
    EXPECT_NE(out.find("<rect"), std::string::npos);
    EXPECT_NE(out.find("<image"), std::string::npos);
}

}  // namespace
}  // namespace kel::re
