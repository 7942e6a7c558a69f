#include <gtest/gtest.h>

#include <string>

#include "platform/runtime/error.h"
#include "platform/runtime/text.h"

namespace kel::rt {
namespace {

// Windows-1252's letters for 0x80..0x9F as the code page defines them; 0 marks the five bytes it
// leaves undefined.
constexpr char32_t kCodePage[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

std::string utf8Of(char32_t c) {
    std::string out;
    appendUtf8(out, c);
    return out;
}

TEST(Cp1252, ConvertsBothWays) {
    struct Case {
        std::string utf8, cp1252;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"Café", "Caf\xE9"},
        {"€ „quoted“ – ™", "\x80 \x84quoted\x93 \x96 \x99"},
        {"Ÿ ÿ", "\x9F \xFF"},
        {"\xC2\x81", "\x81"},  // an undefined byte stands for its C1 control
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
        EXPECT_EQ(cp1252ToUtf8(c.cp1252), c.utf8) << c.utf8;
    }
    EXPECT_EQ(utf8ToCp1252("中文 ok 😀"), "?? ok ?");
    for (const char* bad : {"\xC3", "\xE2\x82", "\xFF", "\xC0\xAF", "\xED\xA0\x80", "a\x80"}) {
        EXPECT_THROW(utf8ToCp1252(bad), kel::Error) << bad;
    }
}

// Every byte stands for one letter and comes back from it unchanged: the code page's own letters,
// Latin-1 above 0x9F, and for the five undefined bytes the C1 control of the same number, which
// is what stored texts and PDF texts both read them as.
TEST(Cp1252, EveryByteRoundTrips) {
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        char32_t want = static_cast<char32_t>(b);
        if (b >= 0x80 && b < 0xA0 && kCodePage[b - 0x80] != 0) want = kCodePage[b - 0x80];
        EXPECT_EQ(cp1252Letter(byte), want) << b;
        const std::string one(1, static_cast<char>(byte));
        EXPECT_EQ(cp1252ToUtf8(one), utf8Of(want)) << b;
        EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(one)), one) << b;
    }
    // A C1 control whose byte the code page gives another letter has no byte of its own.
    EXPECT_EQ(utf8ToCp1252("\xC2\x80"), "?");
}

TEST(Utf8, LettersAndWhatIsNotALetter) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t length;  // of the letter at 0; 0 = none starts there
        char32_t letter;
    };
    const Case cases[] = {
        {"ASCII", "a", 1, U'a'},
        {"two bytes", "\xC3\xA9", 2, U'\u00E9'},
        {"three bytes", "\xE4\xB8\xAD", 3, U'\u4E2D'},
        {"four bytes", "\xF0\x9F\x98\x80", 4, U'\U0001F600'},
        {"continuation byte", "\x80", 0, 0},
        {"cut short", "\xE4\xB8", 0, 0},
        {"overlong", "\xC0\xAF", 0, 0},
        {"surrogate", "\xED\xA0\x80", 0, 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
        {"not a lead byte", "\xFF", 0, 0},
    };
    for (const auto& c : cases) {
        char32_t letter = 0;
        EXPECT_EQ(utf8LetterAt(c.text, 0, &letter), c.length) << c.name;
        if (c.length != 0) {
            EXPECT_EQ(letter, c.letter) << c.name;
        }
        EXPECT_EQ(isUtf8(c.text), c.length != 0) << c.name;
        std::size_t at = 0;
        EXPECT_EQ(nextCodePoint(c.text, at), c.length != 0 ? c.letter : U'\uFFFD') << c.name;
        EXPECT_EQ(at, c.length != 0 ? c.length : 1u) << c.name;
        if (c.length != 0) {
            EXPECT_EQ(utf8Of(c.letter), c.text) << c.name;
        }
    }
    EXPECT_THROW(checkUtf8("ok \xC3"), kel::Error);
    EXPECT_NO_THROW(checkUtf8("ok \xC3\xA9"));
}

TEST(Utf16, PairsAndLoneSurrogates) {
    std::u16string wide;
    ASSERT_TRUE(utf8ToUtf16("a\xC3\xA9\xF0\x9F\x98\x80", wide));
    EXPECT_EQ(wide, u"a\u00E9\U0001F600");
    EXPECT_EQ(utf16ToUtf8(wide), "a\xC3\xA9\xF0\x9F\x98\x80");
    std::u16string bad;
    EXPECT_FALSE(utf8ToUtf16("a\xC3", bad));
    // A high surrogate at the end, a low one alone, and a high one before a letter.
    const char16_t lone[] = {u'x', 0xDC00, u'y', 0xD800, u'z', 0xD800};
    EXPECT_EQ(utf16ToUtf8(std::u16string_view(lone, 6)), "x\xEF\xBF\xBDy\xEF\xBF\xBDz\xEF\xBF\xBD");
}

TEST(Text, CaseAndBlanks) {
    EXPECT_EQ(upperAscii("Café 1099-misc"), "CAFé 1099-MISC");
    EXPECT_EQ(lowerAscii("ÉTÉ Quorvel.FormW2"), "ÉtÉ quorvel.formw2");
    EXPECT_TRUE(equalsIgnoringCase("Quorvel.Filers", "QUORVEL.filers"));
    EXPECT_FALSE(equalsIgnoringCase("é", "É"));
    EXPECT_FALSE(equalsIgnoringCase("ab", "abc"));
    EXPECT_EQ(trimWhitespace(" \t a b \r\n"), "a b");
    EXPECT_EQ(trimWhitespace("   "), "");
    EXPECT_EQ(trimSpaces("  a\tb \t "), "a\tb \t");
    EXPECT_EQ(trimSpaces("   "), "");
}

}  // namespace
}  // namespace kel::rt
