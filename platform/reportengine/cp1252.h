#pragma once
// Texts in page images of other programs are single-byte Windows-1252; the engine's own pages and
// the rest of the system speak UTF-8.
#include <string>
#include <string_view>

namespace kel::re {

// UTF-8 to CP1252. A character CP1252 lacks becomes '?'. Invalid UTF-8 is a kel::Error.
std::string utf8ToCp1252(std::string_view utf8);

// The code point of the UTF-8 letter at `at`, moving `at` past it; an invalid or cut letter
// answers U+FFFD and moves past its first byte. REQUIRES: at < utf8.size().
char32_t nextCodePoint(std::string_view utf8, std::size_t& at);

// Appends the UTF-8 form of `c` (a code point up to U+10FFFF, not a surrogate).
void appendUtf8(std::string& out, char32_t c);

// Throws kel::Error, naming the text and the byte, unless `utf8` is valid UTF-8.
void checkUtf8(std::string_view utf8);

// CP1252 to UTF-8. The five bytes CP1252 leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) become the
// C1 control characters of the same number, so every byte string converts.
std::string cp1252ToUtf8(std::string_view cp1252);

}  // namespace kel::re
