/*
 * Checks the conversion of report text to UTF-16 by ToWide, under a code page and a byte limit,
 * and the way back by wideToUtf8. ToWide answers 0 or -1, and its output counts only after a 0.
 */
#include <gtest/gtest.h>

#include "pdf/wide_text.h"
#include "platform/runtime/text.h"

namespace {

using kel::pdf::ToWide;

struct WideCase {
    const char* name;
    std::string text;
    kel::rt::LONG codePage;
    std::u16string expected;  // empty with answer -1
    kel::rt::LONG answer;
};

TEST(WideText, ConvertsTheSystemsTextsAndRefusesWhatDoesNotFit) {
    // Under page 0, bytes that form valid UTF-8 are read as UTF-8 and others as CP1252, so C3 BC
    // and a lone FC both give U+00FC. Page 65001 has no such fallback.
    const WideCase cases[] = {
        {"ascii", "Form 1098-E", 0, u"Form 1098-E", 0},
        {"utf-8 text under the ANSI page", "M\xC3\xBCller", 0, u"M\u00FCller", 0},
        {"single-byte 1252 text", "M\xFCller \x80", 0, u"M\u00FCller \u20AC", 0},
        {"1252 undefined byte becomes its C1 control", "\x81", 0, u"\u0081", 0},
        {"utf-8 page", "caf\xC3\xA9", 65001, u"caf\u00E9", 0},
        {"invalid utf-8 under the utf-8 page", "caf\xE9", 65001, u"", -1},
        {"unknown code page", "x", 437, u"", -1},
    };
    for (const auto& c : cases) {
        // A preset value shows that a refused conversion leaves the output alone.
        std::u16string out = u"unchanged";
        EXPECT_EQ(ToWide(1024, c.text, out, c.codePage), c.answer) << c.name;
        if (c.answer == 0) EXPECT_EQ(out, c.expected) << c.name;
        else EXPECT_EQ(out, u"unchanged") << c.name;
    }
}

TEST(WideText, TheBufferCountsTheTerminator) {
    std::u16string out;
    EXPECT_EQ(ToWide(8, "abc", out, 0), 0);    // 3 characters + terminator = 8 bytes
    EXPECT_EQ(ToWide(7, "abcd", out, 0), -1);  // would need 10 bytes
    EXPECT_EQ(out, u"abc");
}

}  // namespace

// A single-byte text reaches the PDF library as the same letters the rest of the system reads
// from it (the page images, the band log): the one CP1252 table of the runtime, every byte.
TEST(WideText, SingleByteTextsReadAsTheRuntimeReadsThem) {
    for (int b = 0x80; b < 0x100; ++b) {
        // A single high byte after a letter is never valid UTF-8, so each value takes the CP1252
        // path.
        const std::string text = std::string("x") + static_cast<char>(b);
        std::u16string fromRuntime;
        ASSERT_TRUE(kel::rt::utf8ToUtf16(kel::rt::cp1252ToUtf8(text), fromRuntime));
        std::u16string out;
        ASSERT_EQ(ToWide(1024, text, out, kel::pdf::kAnsiCodePage), 0) << b;
        EXPECT_EQ(out, fromRuntime) << b;
    }
}

TEST(WideText, BackToUtf8MarksUnpairedSurrogates) {
    EXPECT_EQ(kel::pdf::wideToUtf8(u"caf\u00E9 \U0001F600"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    const char16_t lowAlone[] = {u'a', 0xDC01, u'b'};
    // The literal is split because a "b" straight after \xBD would be read as another hex digit.
    EXPECT_EQ(kel::pdf::wideToUtf8(std::u16string_view(lowAlone, 3)), "a\xEF\xBF\xBD" "b");
    // The letter after a lone high surrogate must survive, not be consumed as its second half.
    const char16_t highBeforeLetter[] = {0xD800, u'b'};
    EXPECT_EQ(kel::pdf::wideToUtf8(std::u16string_view(highBeforeLetter, 2)), "\xEF\xBF\xBD" "b");
}
