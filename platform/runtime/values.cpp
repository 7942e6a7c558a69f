#include "platform/runtime/values.h"

namespace kel::rt {

std::strong_ordering compareBlankPadded(std::string_view a, std::string_view b) {
    std::size_t n = a.size() > b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
        auto y = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
        if (x != y) return x <=> y;
    }
    return std::strong_ordering::equal;
}

std::string_view clipText(std::string_view text) {
    std::size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    return text.substr(0, n);
}

namespace {

// The length of the UTF-8 character that starts at text[i], or 0 when no character starts there
// (a continuation byte, a sequence cut short, an overlong form, a surrogate, past U+10FFFF).
std::size_t charAt(std::string_view text, std::size_t i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) return 1;
    std::size_t len = 0;
    char32_t c = 0;
    if ((b & 0xE0) == 0xC0) {
        len = 2;
        c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3;
        c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4;
        c = b & 0x07;
    } else {
        return 0;
    }
    if (text.size() - i < len) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto t = static_cast<unsigned char>(text[i + k]);
        if ((t & 0xC0) != 0x80) return 0;
        c = (c << 6) | (t & 0x3F);
    }
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

std::size_t utf8CutLengthSlow(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    // Step back over the continuation bytes before the cut to the byte that starts their
    // character; when that character runs past the cut, the cut goes before it.
    std::size_t k = maxBytes;
    while (k > 0 && maxBytes - k < 3 && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) --k;
    if (k == maxBytes) return maxBytes;
    const std::size_t len = charAt(text, k);
    return len != 0 && k + len > maxBytes ? k : maxBytes;
}

std::string_view utf8First(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < text.size(); ++n) {
        const std::size_t len = charAt(text, i);
        i += len == 0 ? 1 : len;
    }
    return text.substr(0, i);
}

std::size_t utf8Length(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) {
        const std::size_t len = charAt(text, i);
        i += len == 0 ? 1 : len;
    }
    return n;
}

std::string utf8Valid(std::string_view text, bool* changed) {
    std::string out;
    bool bad = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t len = charAt(text, i);
        if (len == 0) {
            if (!bad) out.assign(text.substr(0, i));
            bad = true;
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (bad) out.append(text.substr(i, len));
        i += len;
    }
    if (changed) *changed = bad;
    return bad ? out : std::string(text);
}

}  // namespace kel::rt
