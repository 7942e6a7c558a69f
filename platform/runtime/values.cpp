#include "platform/runtime/values.h"

#include "platform/runtime/text.h"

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

// The length of the UTF-8 character that starts at text[i], or 0 when no character starts there.
std::size_t charAt(std::string_view text, std::size_t i) { return utf8LetterAt(text, i); }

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
    // Every letter takes a byte at least: a text of no more bytes than `count` is whole.
    if (text.size() <= count) return text;
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < text.size(); ++n) {
        // An ASCII letter is its byte; only the others need their length read.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = charAt(text, i);
        i += len == 0 ? 1 : len;
    }
    return text.substr(0, i);
}

std::size_t utf8Length(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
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
