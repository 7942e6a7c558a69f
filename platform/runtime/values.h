#pragma once
// The runtime's value types: BYTE, SHORT, USHORT, LONG, ULONG, REAL, STRING(n) and CSTRING(n).
// (DECIMAL(n,p) is in decimal.h; dates and times, LONG day and clock numbers, in dates.h.)
//
// String<N> is STRING(N): exactly N bytes, blank padded, no terminator.
// - Assigning a longer text cuts it to the characters that fit in N bytes, never inside a UTF-8
//   character (the bytes left over are blanks); a shorter one is padded with blanks.
// - Comparison is the runtime's: the shorter side is taken as padded with blanks, so trailing
//   blanks never matter ("ABC" == "ABC   ") and a character below blank sorts first.
// - clip() is the text without trailing blanks; view() is all N characters.
//
// CString<N> is CSTRING(N): N bytes holding at most N-1 characters and a terminating NUL.
// - Assigning a longer text cuts it to the characters that fit in N-1 bytes, never inside a UTF-8
//   character; a text with a NUL stops at the NUL.
// - Comparisons are the same blank-padded comparison as for String<N>.
//
// Both are trivially copyable with sizeof == N, so they may sit in packed records that cross the
// exported boundary; String<N> and CString<N> and std::string_view compare with each other in any
// combination.
#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kel::rt {

using BYTE = std::uint8_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using REAL = double;

// The runtime's text comparison: the shorter text compares as if padded with blanks. Characters
// compare as unsigned bytes.
std::strong_ordering compareBlankPadded(std::string_view a, std::string_view b);
// The text without trailing blanks.
std::string_view clipText(std::string_view text);

// Texts are UTF-8. The length of the longest start of `text` of at most `maxBytes` bytes that does
// not end inside a character (a byte sequence that is no UTF-8 character is cut as bytes).
std::size_t utf8CutLengthSlow(std::string_view text, std::size_t maxBytes);
inline std::size_t utf8CutLength(std::string_view text, std::size_t maxBytes) {
    return text.size() <= maxBytes ? text.size() : utf8CutLengthSlow(text, maxBytes);
}
// That start of `text`.
inline std::string_view utf8Cut(std::string_view text, std::size_t maxBytes) {
    return text.substr(0, utf8CutLength(text, maxBytes));
}
// The first `count` characters of `text` (all of it when it has fewer); a byte that starts no
// UTF-8 character counts as one.
std::string_view utf8First(std::string_view text, std::size_t count);
// The number of characters of `text`, counted as utf8First counts them.
std::size_t utf8Length(std::string_view text);
// The text with every byte sequence that is no UTF-8 character replaced by U+FFFD; `changed`
// (when given) tells whether there was one.
std::string utf8Valid(std::string_view text, bool* changed = nullptr);

template <std::size_t N>
class String {
    static_assert(N >= 1, "STRING(n) needs n >= 1");

public:
    static constexpr std::size_t kSize = N;

    String() { chars_.fill(' '); }
    String(std::string_view text) { assign(text); }  // NOLINT(google-explicit-constructor)
    String(const char* text) : String(std::string_view(text)) {}  // NOLINT
    String(const std::string& text) : String(std::string_view(text)) {}  // NOLINT

    String& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    String& operator=(const char* text) { return *this = std::string_view(text); }
    String& operator=(const std::string& text) { return *this = std::string_view(text); }

    std::string_view view() const { return {chars_.data(), N}; }
    std::string_view clip() const { return clipText(view()); }
    std::string str() const { return std::string(clip()); }
    bool empty() const { return clip().empty(); }
    char* data() { return chars_.data(); }
    const char* data() const { return chars_.data(); }
    char& operator[](std::size_t i) { return chars_[i]; }
    char operator[](std::size_t i) const { return chars_[i]; }

private:
    void assign(std::string_view text) {
        std::size_t n = utf8CutLength(text, N);
        if (n != 0) std::memcpy(chars_.data(), text.data(), n);  // a default string_view has a null data()
        std::fill(chars_.begin() + static_cast<std::ptrdiff_t>(n), chars_.end(), ' ');
    }
    std::array<char, N> chars_;
};

template <std::size_t N>
class CString {
    static_assert(N >= 1, "CSTRING(n) needs n >= 1");

public:
    static constexpr std::size_t kSize = N;
    static constexpr std::size_t kCapacity = N - 1;

    CString() { chars_.fill('\0'); }
    CString(std::string_view text) { assign(text); }  // NOLINT(google-explicit-constructor)
    CString(const char* text) : CString(std::string_view(text)) {}  // NOLINT
    CString(const std::string& text) : CString(std::string_view(text)) {}  // NOLINT

    CString& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    CString& operator=(const char* text) { return *this = std::string_view(text); }
    CString& operator=(const std::string& text) { return *this = std::string_view(text); }

    // The characters before the NUL (at most N-1); a record whose bytes lack a NUL still ends at
    // N-1.
    std::string_view view() const {
        const void* nul = std::memchr(chars_.data(), '\0', N - 1);
        std::size_t len = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - chars_.data()) : N - 1;
        return {chars_.data(), len};
    }
    std::string_view clip() const { return clipText(view()); }
    std::string str() const { return std::string(view()); }
    const char* c_str() const { return chars_.data(); }
    std::size_t size() const { return view().size(); }
    bool empty() const { return clip().empty(); }

private:
    void assign(std::string_view text) {
        std::size_t n = utf8CutLength(text.substr(0, std::min(text.size(), text.find('\0'))), N - 1);
        if (n != 0) std::memcpy(chars_.data(), text.data(), n);  // a default string_view has a null data()
        std::fill(chars_.begin() + static_cast<std::ptrdiff_t>(n), chars_.end(), '\0');
    }
    std::array<char, N> chars_;
};

namespace detail {
template <class T>
struct IsRuntimeText : std::false_type {};
template <std::size_t N>
struct IsRuntimeText<String<N>> : std::true_type {};
template <std::size_t N>
struct IsRuntimeText<CString<N>> : std::true_type {};

inline std::string_view textOf(std::string_view s) { return s; }
template <std::size_t N>
std::string_view textOf(const String<N>& s) { return s.view(); }
template <std::size_t N>
std::string_view textOf(const CString<N>& s) { return s.view(); }

template <class A, class B>
concept TextPair = (IsRuntimeText<A>::value || IsRuntimeText<B>::value) &&
                   (IsRuntimeText<A>::value || std::is_convertible_v<const A&, std::string_view>) &&
                   (IsRuntimeText<B>::value || std::is_convertible_v<const B&, std::string_view>);
}  // namespace detail

// String<N> / CString<N> against each other or against any text (string_view, std::string,
// "literal"), in either order, with the blank-padded comparison.
template <class A, class B>
    requires detail::TextPair<A, B>
std::strong_ordering operator<=>(const A& a, const B& b) {
    return compareBlankPadded(detail::textOf(a), detail::textOf(b));
}
template <class A, class B>
    requires detail::TextPair<A, B>
bool operator==(const A& a, const B& b) {
    return (a <=> b) == std::strong_ordering::equal;
}

}  // namespace kel::rt
