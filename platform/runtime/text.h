#pragma once
// Texts: the one reader and writer of UTF-8, UTF-16 and Windows-1252 (CP1252) in the system, and
// the ASCII letter case and trimming the system's code uses on its texts.
//
// The system's texts are UTF-8. UTF-16 is what wide ("W") entry points take; CP1252 is the
// single-byte text of other programs' page images, of PDF passwords and of hosts that speak it.
//
// CP1252 leaves five bytes undefined (0x81 0x8D 0x8F 0x90 0x9D): each stands for the C1 control
// character of the same number (U+0081 ...), in both directions, so every byte string converts
// to UTF-8 and back unchanged.
#include <cstddef>
#include <string>
#include <string_view>

namespace kel::rt {

// The length in bytes (1 to 4) of the UTF-8 letter that starts at text[at], with its code point
// in *letter when given; 0 when no letter starts there (a continuation byte, a letter cut short,
// an overlong form, a surrogate, a code point past U+10FFFF). REQUIRES: at < text.size().
std::size_t utf8LetterAt(std::string_view text, std::size_t at, char32_t* letter = nullptr);

// The code point of the UTF-8 letter at `at`, moving `at` past it; where no letter starts there,
// U+FFFD, and `at` moves past that one byte. REQUIRES: at < utf8.size().
// (An ASCII letter is taken here; the others by nextCodePointAbove7F.)
char32_t nextCodePointAbove7F(std::string_view utf8, std::size_t& at);
inline char32_t nextCodePoint(std::string_view utf8, std::size_t& at) {
    const auto b = static_cast<unsigned char>(utf8[at]);
    if (b < 0x80) {
        ++at;
        return b;
    }
    return nextCodePointAbove7F(utf8, at);
}

// Appends the UTF-8 form of `c` (a code point up to U+10FFFF, not a surrogate).
void appendUtf8(std::string& out, char32_t c);

// Whether `text` is valid UTF-8 throughout.
bool isUtf8(std::string_view text);
// Throws kel::Error, naming the text and the byte, unless `utf8` is valid UTF-8.
void checkUtf8(std::string_view utf8);

// Appends the UTF-16 form of `utf8` to `out` (letters past U+FFFF as surrogate pairs); false,
// with `out` partly appended, when `utf8` is not valid UTF-8.
bool utf8ToUtf16(std::string_view utf8, std::u16string& out);
// UTF-16 to UTF-8; a surrogate that is not half of a pair becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view utf16);

// The code point a CP1252 byte stands for.
char32_t cp1252Letter(unsigned char byte);
// CP1252 to UTF-8; every byte string converts.
std::string cp1252ToUtf8(std::string_view cp1252);
// UTF-8 to CP1252. A character CP1252 lacks becomes '?'. Invalid UTF-8 is a kel::Error.
std::string utf8ToCp1252(std::string_view utf8);

// ASCII letters in upper or lower case; every other byte (a UTF-8 letter's too) stays as it is.
std::string upperAscii(std::string_view text);
std::string lowerAscii(std::string_view text);
// Whether two texts are equal when ASCII letters are compared without their case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// The text without the blanks (' ') at its start and end: a STRING's padding on both sides.
std::string_view trimSpaces(std::string_view text);
// The text without the white space (' ', tab, CR, LF, VT, FF) at its start and end.
std::string_view trimWhitespace(std::string_view text);

}  // namespace kel::rt
