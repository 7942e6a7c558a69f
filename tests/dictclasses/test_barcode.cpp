#include <gtest/gtest.h>

#include <map>

#include "platform/dict/barcode.h"
#include "platform/runtime/error.h"

using kel::dict::BarcodeClass;

namespace {

// The Code 39 table in the standard's bar/space notation: b/w narrow bar/space, B/W wide.
const std::map<char, std::string> kStandard = {
    {'*', "bWbwBwBwb"}, {'0', "bwbWBwBwb"}, {'1', "BwbWbwbwB"}, {'2', "bwBWbwbwB"}, {'3', "BwBWbwbwb"},
    {'A', "BwbwbWbwB"}, {'B', "bwBwbWbwB"}, {'C', "BwBwbWbwb"}, {'K', "BwbwbwbWB"}, {'Z', "bWBwBwbwb"},
    {'-', "bWbwbwBwB"}, {'.', "BWbwbwBwb"}, {' ', "bWBwbwBwb"}, {'$', "bWbWbWbwb"}, {'/', "bWbWbwbWb"},
    {'+', "bWbwbWbWb"}, {'%', "bwbWbWbWb"},
};

std::string widths(const std::string& standard) {
    std::string out;
    for (char c : standard) out += (c == 'B' || c == 'W') ? 'w' : 'n';
    return out;
}

}  // namespace

TEST(BarcodeClass, CharactersMatchTheStandardTable) {
    for (const auto& [c, standard] : kStandard) EXPECT_EQ(BarcodeClass::CharPattern(c), widths(standard)) << c;
}

TEST(BarcodeClass, TextIsFramedByStartStopWithNarrowGaps) {
    BarcodeClass code;
    code.Init("A1  ");  // trailing blanks of the STRING field are not encoded
    EXPECT_EQ(code.EncodedText(), "*A1*");
    const std::string expected = widths(kStandard.at('*')) + "n" + widths(kStandard.at('A')) + "n" +
                                 widths(kStandard.at('1')) + "n" + widths(kStandard.at('*'));
    EXPECT_EQ(code.Pattern(), expected);
}

TEST(BarcodeClass, BarsAndWidth) {
    BarcodeClass code;
    code.Init("0");
    // *0*: 3 characters of 9 elements (6 narrow, 3 wide each) and 2 narrow gaps: 20 narrow, 9 wide.
    EXPECT_DOUBLE_EQ(code.Width(1.0, 3.0), 20 + 9 * 3);
    std::vector<BarcodeClass::Bar> bars = code.Bars(1.0, 2.0);
    ASSERT_EQ(bars.size(), 15u);  // 5 bars per character
    EXPECT_DOUBLE_EQ(bars[0].x, 0);
    EXPECT_DOUBLE_EQ(bars[0].width, 1);
    EXPECT_DOUBLE_EQ(bars[1].x, 1 + 2);  // after the narrow bar, the wide space of '*'
    EXPECT_THROW(code.Bars(1.0, 4.0), kel::Error);
}

TEST(BarcodeClass, CheckCharacterModulo43) {
    BarcodeClass code;
    code.Init("CODE39", true);  // C12 O24 D13 E14 3 3 9 9 = 75; 75 mod 43 = 32 -> 'W'
    EXPECT_EQ(code.EncodedText(), "*CODE39W*");
    code.Init("code39");
    EXPECT_EQ(code.EncodedText(), "*CODE39*");
}

TEST(BarcodeClass, RefusesCharactersOutsideTheSet) {
    BarcodeClass code;
    EXPECT_THROW(code.Init("AB#1"), kel::Error);
    EXPECT_THROW(code.Init("A*B"), kel::Error);
    code.Init("   ");
    EXPECT_TRUE(code.Empty());
    EXPECT_EQ(code.Pattern(), "");
}
