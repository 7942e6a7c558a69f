/*
 * Checks the Code 39 encoder in two steps: the narrow/wide pattern of single characters against a
 * reference table, then the framing of a whole text with asterisks, upper-casing and an optional
 * check digit. The table is in bar/space notation, which a helper reduces to widths before
 * comparing.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/runtime/code39.h"
#include "platform/runtime/error.h"

namespace kel::rt {
namespace {

// The Code 39 table in the standard's bar/space notation: b/w narrow bar/space, B/W wide.
const std::map<char, std::string> kStandard = {
    {'*', "bWbwBwBwb"}, {'0', "bwbWBwBwb"}, {'1', "BwbWbwbwB"}, {'2', "bwBWbwbwB"}, {'3', "BwBWbwbwb"},
    {'A', "BwbwbWbwB"}, {'B', "bwBwbWbwB"}, {'C', "BwBwbWbwb"}, {'K', "BwbwbwbWB"}, {'Z', "bWBwBwbwb"},
    {'-', "bWbwbwBwB"}, {'.', "BWbwbwBwb"}, {' ', "bWBwbwBwb"}, {'$', "bWbWbWbwb"}, {'/', "bWbWbwbWb"},
    {'+', "bWbwbWbWb"}, {'%', "bwbWbWbWb"},
};

// Drops the bar/space distinction, since the pattern under test records widths only: '*' as
// "bWbwBwBwb" becomes "nwnnwnwnn".
std::string widths(const std::string& standard) {
    std::string out;
    for (char c : standard) out += (c == 'B' || c == 'W') ? 'w' : 'n';
    return out;
}

TEST(Code39, CharactersMatchTheStandardTable) {
    for (const auto& [c, standard] : kStandard) {
        // Stops the test on null, because the next line would compare a null C string with a
        // std::string.
        ASSERT_NE(code39Pattern(c), nullptr) << c;
        EXPECT_EQ(code39Pattern(c), widths(standard)) << c;
    }
    // Lower case has no pattern of its own, although code39Text accepts it by upper-casing first.
    for (char c : {'a', '#', '\0', '\x80'}) EXPECT_EQ(code39Pattern(c), nullptr) << int(c);
}

TEST(Code39, TextsFramedCheckedAndRefused) {
    struct Case {
        const char* text;
        bool checkDigit;
        const char* written;  // nullptr: refused
    };
    // An empty text is accepted: its check sum is 0, and 0 mod 43 selects '0'. An asterisk inside
    // the text is refused because it is the start and stop mark.
    const Case cases[] = {
        {"A1", false, "*A1*"},
        {"code39", false, "*CODE39*"},
        {"CODE39", true, "*CODE39W*"},  // C12 O24 D13 E14 3 3 9 9 = 75; 75 mod 43 = 32 -> 'W'
        {"", false, "**"},
        {"", true, "*0*"},
        {"AB#1", false, nullptr},
        {"A*B", false, nullptr},
        {"caf\xC3\xA9", false, nullptr},
    };
    for (const auto& c : cases) {
        if (c.written) {
            EXPECT_EQ(code39Text(c.text, c.checkDigit), c.written) << c.text;
        } else {
            EXPECT_THROW(code39Text(c.text, c.checkDigit), kel::Error) << c.text;
        }
    }
    // The message names the whole letter and its place among the letters.
    try {
        code39Text("\xC3\xA9t\xC3\xA9#");
        ADD_FAILURE();
    } catch (const kel::Error& e) {
        EXPECT_NE(std::string(e.what()).find("'\xC3\xA9', letter 1 of"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace kel::rt
