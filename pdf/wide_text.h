#pragma once
// Narrow text to wide text (UTF-16), as the PDF libraries' "W" entry points take it.
//
// Code page 0 is the system's ANSI code page. The system's texts are UTF-8 on this platform, so
// a text that is valid UTF-8 converts as UTF-8; any other text is Windows-1252 (every byte
// converts; the five bytes it leaves undefined become the C1 controls of the same number). Code page 65001 is UTF-8, the
// encoding of file names on this system: file names are converted with it so that a name the
// file system holds reaches the library unchanged. Any other code page is refused.
#include <string>
#include <string_view>

#include "platform/runtime/values.h"

namespace kel::pdf {

inline constexpr kel::rt::LONG kAnsiCodePage = 0;
inline constexpr kel::rt::LONG kUtf8CodePage = 65001;

// Converts `text` into `out` (zero-terminated by std::u16string). The buffer the Windows call would
// fill is `bufferSize` bytes: when the wide text with its terminator needs more than that, the
// answer is -1 and `out` is left as it was. Also -1 for invalid UTF-8 under code page 65001 or
// for an unknown code page. Answers 0 otherwise.
kel::rt::LONG ToWide(kel::rt::LONG bufferSize, std::string_view text, std::u16string& out,
                     kel::rt::LONG codePage);

// UTF-16 back to UTF-8 (for messages and tests); an unpaired surrogate becomes U+FFFD.
std::string wideToUtf8(std::u16string_view text);

}  // namespace kel::pdf
