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
