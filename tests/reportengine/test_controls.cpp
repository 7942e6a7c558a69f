// Control kinds that draw more than text: images, barcodes, notes of several lines; and copies.
#include <gtest/gtest.h>
#include <cairo.h>

#include <set>

#include "platform/reportengine/barcode.h"
#include "platform/reportengine/page_player.h"
#include "platform/reportengine/report.h"
#include "tests/reportengine/report_fixture.h"

using namespace kel::re;
using kel::re::testing::SampleValues;

namespace {

int countRecords(const std::string& wmf, std::uint16_t function) {
    int n = 0;
    for (const auto& r : readWmfFile(wmf).records) n += r.function == function;
    return n;
}

}  // namespace

TEST(Controls, ImageIsPlacedAndItsBandGrowsToHoldIt) {
    std::string dir = kel::re::testing::tempDir("image");
    std::string png = dir + "/approval.png";
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 2);
    ASSERT_EQ(cairo_surface_write_to_png(s, png.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);
    SampleValues sample;
    Report r(findLayout("KelRpt$KelRpt002", "P1$REPORT"));
    r.setResolver(&sample.resolver);
    r.setPageFolder(dir + "/pages");
    r.setText("?IMAGESB", png);
    r.printBand("?SB_APPROVALS");
    Rect img = r.position("?IMAGESB");
    EXPECT_EQ(r.bodyUsed(), img.y + img.height);  // the layout's 100 grew to the image's bottom
    r.setText("?IMAGESB", dir + "/missing.png");
    try {
        r.printBand("?SB_APPROVALS");
        FAIL() << "a missing image printed";
    } catch (const kel::Error& e) {
        EXPECT_NE(std::string(e.what()).find("missing.png"), std::string::npos) << e.what();
    }
    r.setText("?IMAGESB", "");
    r.printBand("?SB_APPROVALS");  // no image: nothing drawn, no error
    const auto& pages = r.endReport();
    EXPECT_EQ(countRecords(pages.files.at(0), wmf::META_STRETCHDIB), 1);
    std::filesystem::remove_all(dir);
}

TEST(Controls, Code39PatternsAreWellFormed) {
    Code39 one = code39("A");
    // start, A, stop: 3 characters of 5 bars; 6 narrow and 3 wide (3 modules) elements each make
    // 15 modules, plus the 2 gaps between characters.
    EXPECT_EQ(one.bars.size(), 15u);
    EXPECT_EQ(one.modules, 3 * 15 + 2);
    std::set<std::vector<int>> seen;
    const std::string all = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
    for (char c : all) {
        Code39 code = code39(std::string(1, c));
        ASSERT_EQ(code.modules, 47) << c;  // exactly three wide elements per character
        std::vector<int> widths;
        for (size_t i = 5; i < 10; ++i) widths.push_back(code.bars[i].left * 10 + code.bars[i].width);
        EXPECT_TRUE(seen.insert(widths).second) << "pattern of '" << c << "' repeats another";
    }
    EXPECT_EQ(code39("ab").modules, code39("AB").modules);
    EXPECT_THROW(code39("A*B"), kel::Error);
    EXPECT_THROW(code39("é"), kel::Error);
}

TEST(Controls, ATallTextControlWrapsItsTextIntoLines) {
    std::string dir = kel::re::testing::tempDir("notes");
    SampleValues sample;
    std::string note;
    for (int i = 0; i < 40; ++i) note += "word" + std::to_string(i) + " ";
    sample.values["GLO:CustomNote"] = note;
    Report r(findLayout("KelRpt$KelRpt002", "P1$REPORT"));
    r.setResolver(&sample.resolver);
    r.setPageFolder(dir + "/pages");
    Rect box = r.position("?BOX3");
    r.setPosition("?BOX3", Rect{box.x, box.y, box.width, 1800});
    Rect text = r.position("?GLO:CUSTOMNOTE");
    r.setPosition("?GLO:CUSTOMNOTE", Rect{text.x, text.y, 3000, 1480});
    r.printBand("?CUSTOMNOTESBAND");
    EXPECT_EQ(r.bodyUsed(), 1800);
    auto texts = kel::re::testing::pageTexts(r.endReport().files.at(0));
    int lines = 0;
    std::string joined;
    for (const auto& t : texts) {
        if (t.rfind("word", 0) != 0) continue;
        ++lines;
        joined += t + " ";
    }
    EXPECT_GT(lines, 1);
    EXPECT_EQ(joined, note);  // every word, in order, none lost at a line end
    std::filesystem::remove_all(dir);
}

// A tall text control wraps by letters, not by their UTF-8 bytes: a name of accented letters wraps
// into as many lines as the same name without accents, a CJK name (each letter an em wide) as a
// Latin one of twice its letters; and no line of either is cut at the control's edge.
TEST(Controls, ATallTextControlWrapsByLettersNotBytes) {
    struct Case {
        const char* plain;  // ASCII words
        const char* other;  // the same number of letters accented, or half as many CJK letters
    };
    const Case cases[] = {
        {"Lukasz Dvorak-Wisniewski", "Łukasz Dvořák-Wiśniewski"},
        {"Goncalves-Pena Muller", "Gonçalves-Peña Müller"},
        {"abcdef ghij", "王小明 李华"},
    };
    std::string dir = kel::re::testing::tempDir("wrap-letters");
    std::string note;
    auto linesOf = [&](const std::string& word, bool* cut) {
        SampleValues sample;
        note.clear();
        for (int i = 0; i < 12; ++i) note += word + " ";
        sample.values["GLO:CustomNote"] = note;
        Report r(findLayout("KelRpt$KelRpt002", "P1$REPORT"));
        r.setResolver(&sample.resolver);
        r.setPageFolder(dir + "/pages");
        Rect box = r.position("?BOX3");
        r.setPosition("?BOX3", Rect{box.x, box.y, box.width, 3000});
        Rect text = r.position("?GLO:CUSTOMNOTE");
        r.setPosition("?GLO:CUSTOMNOTE", Rect{text.x, text.y, 6000, 2800});
        r.printBand("?CUSTOMNOTESBAND");
        const PageDrawing d = measurePage(readWmfFile(r.endReport().files.at(0)));
        int lines = 0;
        for (const DrawnText& t : d.texts)
            if (t.text.size() > 3 && note.find(t.text) != std::string::npos) {  // a line of the note
                ++lines;
                *cut = *cut || t.clipped;
            }
        r.close();
        std::filesystem::remove_all(dir + "/pages");
        return lines;
    };
    for (const Case& c : cases) {
        bool plainCut = false, otherCut = false;
        const int plain = linesOf(c.plain, &plainCut), other = linesOf(c.other, &otherCut);
        EXPECT_GT(plain, 1) << c.plain;
        EXPECT_EQ(other, plain) << c.other;
        EXPECT_FALSE(plainCut) << c.plain;
        EXPECT_FALSE(otherCut) << c.other;
    }
    std::filesystem::remove_all(dir);
}
