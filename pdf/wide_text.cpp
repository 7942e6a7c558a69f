#include "pdf/wide_text.h"

#include <cstdint>

#include "platform/pdftool/pdftool.h"

namespace kel::pdf {
namespace {

// Windows-1252 0x80..0x9F; the undefined bytes map to the C1 control of the same number.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};


}  // namespace

kel::rt::LONG ToWide(kel::rt::LONG bufferSize, std::string_view text, std::u16string& out,
                     kel::rt::LONG codePage) {
    std::u16string wide;
    if (codePage == kAnsiCodePage) {
        // The system's own texts are UTF-8 here (the database, the layouts); a text that is not
        // valid UTF-8 is taken as single-byte Windows-1252, as texts from older files are.
        if (!kel::pdftool::utf8ToUtf16(text, wide)) {
            wide.clear();
            wide.reserve(text.size());
            for (char ch : text) {
                auto b = static_cast<unsigned char>(ch);
                wide.push_back(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : static_cast<char16_t>(b));
            }
        }
    } else if (codePage == kUtf8CodePage) {
        if (!kel::pdftool::utf8ToUtf16(text, wide)) return -1;
    } else {
        return -1;
    }
    // The Windows call counts the terminator; a text stops at an embedded NUL as a CSTRING would.
    if (auto nul = wide.find(u'\0'); nul != std::u16string::npos) wide.resize(nul);
    const long long needed = 2LL * static_cast<long long>(wide.size() + 1);
    if (needed > bufferSize) return -1;
    out = std::move(wide);
    return 0;
}

std::string wideToUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) out.push_back(static_cast<char>(c));
        else if (c < 0x800) { out.push_back(static_cast<char>(0xC0 | (c >> 6))); out.push_back(static_cast<char>(0x80 | (c & 0x3F))); }
        else if (c < 0x10000) { out.push_back(static_cast<char>(0xE0 | (c >> 12))); out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F))); out.push_back(static_cast<char>(0x80 | (c & 0x3F))); }
        else { out.push_back(static_cast<char>(0xF0 | (c >> 18))); out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F))); out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F))); out.push_back(static_cast<char>(0x80 | (c & 0x3F))); }
    }
    return out;
}

}  // namespace kel::pdf
