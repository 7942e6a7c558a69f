#pragma once
// Texts in page images are single-byte Windows-1252; the rest of the system speaks UTF-8.
#include <string>
#include <string_view>

namespace kel::re {

// UTF-8 to CP1252. A character CP1252 lacks becomes '?'. Invalid UTF-8 is a kel::Error.
std::string utf8ToCp1252(std::string_view utf8);

// CP1252 to UTF-8. The five bytes CP1252 leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) become the
// C1 control characters of the same number, so every byte string converts.
std::string cp1252ToUtf8(std::string_view cp1252);

}  // namespace kel::re
