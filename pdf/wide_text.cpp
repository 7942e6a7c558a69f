#include "pdf/wide_text.h"

#include "platform/runtime/text.h"

namespace kel::pdf {

kel::rt::LONG ToWide(kel::rt::LONG bufferSize, std::string_view text, std::u16string& out,
                     kel::rt::LONG codePage) {
    std::u16string wide;
    if (codePage == kAnsiCodePage) {
        // The system's own texts are UTF-8 here (the database, the layouts); a text that is not
        // valid UTF-8 is taken as single-byte Windows-1252, as texts from older files are.
        if (!kel::rt::utf8ToUtf16(text, wide)) {
            wide.clear();
            wide.reserve(text.size());
            for (char ch : text) {
                auto b = static_cast<unsigned char>(ch);
                wide.push_back(static_cast<char16_t>(kel::rt::cp1252Letter(b)));
            }
        }
    } else if (codePage == kUtf8CodePage) {
        if (!kel::rt::utf8ToUtf16(text, wide)) return -1;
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

std::string wideToUtf8(std::u16string_view text) { return kel::rt::utf16ToUtf8(text); }

}  // namespace kel::pdf
