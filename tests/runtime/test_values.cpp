#include <gtest/gtest.h>

#include "platform/runtime/values.h"

#include <type_traits>

using kel::rt::CString;
using kel::rt::String;

static_assert(sizeof(String<7>) == 7 && sizeof(CString<26>) == 26);
static_assert(std::is_trivially_copyable_v<String<7>> && std::is_trivially_copyable_v<CString<26>>);
static_assert(sizeof(kel::rt::BYTE) == 1 && sizeof(kel::rt::SHORT) == 2 && sizeof(kel::rt::USHORT) == 2 &&
              sizeof(kel::rt::LONG) == 4 && sizeof(kel::rt::ULONG) == 4 && sizeof(kel::rt::REAL) == 8);
static_assert(std::is_signed_v<kel::rt::SHORT> && std::is_unsigned_v<kel::rt::ULONG>);

TEST(String, PadsCutsAndClips) {
    String<5> s = "abcdefg";
    EXPECT_EQ(s.view(), "abcde");
    s = "ab";
    EXPECT_EQ(s.view(), "ab   ");
    EXPECT_EQ(s.clip(), "ab");
    EXPECT_TRUE(String<3>().empty());
    s = std::string("  x  ");
    EXPECT_EQ(s.clip(), "  x");  // leading blanks are text
}

TEST(String, ComparisonIgnoresTrailingBlanks) {
    String<5> s = "ab";
    EXPECT_TRUE(s == "ab");
    EXPECT_TRUE("ab    " == s);
    EXPECT_TRUE(s == String<3>("ab"));
    EXPECT_FALSE(s == " ab");
    EXPECT_TRUE(s < "abc");
    EXPECT_TRUE(String<3>("b") > "abc");
    // The shorter text compares as padded with blanks, so a control character sorts first.
    EXPECT_TRUE(String<3>("a") > std::string_view("a\x01"));
    EXPECT_TRUE(String<3>("a\xE9") > "az");  // bytes compare unsigned
}

TEST(CString, HoldsNMinusOneAndCuts) {
    CString<4> c = "abcdef";
    EXPECT_EQ(c.view(), "abc");
    EXPECT_EQ(c.size(), 3U);
    EXPECT_STREQ(c.c_str(), "abc");
    c = std::string_view("x\0yz", 4);
    EXPECT_EQ(c.view(), "x");
    c = "ab ";
    EXPECT_EQ(c.view(), "ab ");
    EXPECT_EQ(c.clip(), "ab");
    EXPECT_TRUE(c == "ab");
    EXPECT_TRUE(c == String<6>("ab"));
    EXPECT_TRUE(String<6>("ab") == c);
    EXPECT_TRUE(c < CString<8>("abc"));
    EXPECT_TRUE(CString<1>().empty());
    CString<1> none = "abc";
    EXPECT_EQ(none.view(), "");
}

TEST(Values, AnEmptyDefaultTextAssignsCleanly) {
    // A default std::string_view has a null data(): assigning it must clear the field, not copy.
    kel::rt::String<4> s("abcd");
    kel::rt::CString<4> c("abc");
    s = std::string_view{};
    c = std::string_view{};
    EXPECT_EQ(s.view(), "    ");
    EXPECT_EQ(c.view(), "");
}

// "é" is 2 bytes, "€" 3 and "😀" 4: a text cut to a field's bytes keeps whole characters only.
TEST(Values, TextsAreCutByCharacters) {
    struct Case {
        std::string_view text;
        std::string_view string4;   // String<4>::view()
        std::string_view cstring4;  // CString<4>::view(), 3 bytes at most
    };
    const Case cases[] = {
        {"abcdef", "abcd", "abc"},
        {"abc\xC3\xA9", "abc ", "abc"},           // abcé: the é would start in byte 4
        {"ab\xC3\xA9x", "ab\xC3\xA9", "ab"},      // abéx: the é fits String<4>, not CString<4>
        {"a\xE2\x82\xAC" "b", "a\xE2\x82\xAC", "a"},  // a€b
        {"\xF0\x9F\x98\x80z", "\xF0\x9F\x98\x80", ""},  // 😀z
        {"ab\xE9xyz", "ab\xE9x", "ab\xE9"},         // not UTF-8: cut as bytes
        {"\x80\x80\x80\x80\x80", "\x80\x80\x80\x80", "\x80\x80\x80"},
    };
    for (const Case& c : cases) {
        String<4> s = c.text;
        CString<4> z = c.text;
        EXPECT_EQ(s.view(), c.string4) << c.text;
        EXPECT_EQ(z.view(), c.cstring4) << c.text;
    }
    EXPECT_EQ(kel::rt::utf8Cut("ab\xC3\xA9", 3), "ab");
    EXPECT_EQ(kel::rt::utf8First("\xC3\xA9t\xC3\xA9s", 3), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(kel::rt::utf8Length("\xC3\xA9t\xC3\xA9s"), 4U);
}

TEST(Values, InvalidUtf8BecomesTheReplacementCharacter) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"caf\xE9", "caf\xEF\xBF\xBD"},                      // a CP1252 byte
        {"ab\xC3", "ab\xEF\xBF\xBD"},                        // a character cut short
        {"\xC0\xAFx", "\xEF\xBF\xBD\xEF\xBF\xBDx"},          // an overlong '/'
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
    };
    for (const auto& [text, want] : cases) {
        bool changed = true;
        EXPECT_EQ(kel::rt::utf8Valid(text, &changed), want);
        EXPECT_EQ(changed, text != want) << text;
    }
}
