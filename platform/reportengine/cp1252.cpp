/*
 * Converts text between UTF-8 and single-byte Windows-1252 and reads UTF-8 letter by letter. One
 * table, kHigh, serves both directions for the bytes where the code page departs from Latin-1.
 * letterAt does the decoding and checking for nextCodePoint and checkUtf8, while utf8ToCp1252
 * applies the same tests in its own loop. The functions differ in how they take bad input:
 * nextCodePoint substitutes a replacement character and goes on, the others that read UTF-8 throw.
 */
#include "platform/reportengine/cp1252.h"

#include <cstdint>

#include "platform/runtime/error.h"

namespace kel::re {
namespace {

// Code points of bytes 0x80..0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr char32_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char toCp1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    // The index in the table gives the byte: U+20AC stands at 0 and becomes 0x80. The zeros in the
    // table cannot match here, since a zero code point has already returned above.
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == c) return static_cast<char>(0x80 + i);
    }
    // Lets the undefined bytes survive a round trip: U+0081 becomes byte 0x81, but U+0080 becomes
    // '?', because byte 0x80 already means U+20AC.
    if (c >= 0x80 && c < 0xA0 && kHigh[c - 0x80] == 0) return static_cast<char>(c);
    return '?';
}

[[noreturn]] void invalidUtf8(std::string_view utf8, std::size_t at) {
    throw kel::Error("text \"" + std::string(utf8) + "\": invalid UTF-8 at byte " +
                     std::to_string(at));
}

// The letter at `at` and its length in bytes; 0 when it is not valid UTF-8.
std::size_t letterAt(std::string_view utf8, std::size_t at, char32_t& c) {
    const auto b = static_cast<std::uint8_t>(utf8[at]);
    std::size_t extra = 0;
    if (b < 0x80) {
        c = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        extra = 1;
        c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        c = b & 0x07;
    } else {
        return 0;
    }
    // The last continuation byte sits at `at + extra`; a letter cut by the end of the text is
    // refused before that byte is read.
    if (at + extra >= utf8.size()) return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto t = static_cast<std::uint8_t>(utf8[at + k]);
        if ((t & 0xC0) != 0x80) return 0;
        c = (c << 6) | (t & 0x3F);
    }
    // The smallest code point each length may carry, indexed by the number of continuation bytes.
    // The bytes C1 81 decode to 0x41, below 0x80, so this overlong form is refused, as are
    // surrogates.
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return 1 + extra;
}

}  // namespace

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t nextCodePoint(std::string_view utf8, std::size_t& at) {
    char32_t c = 0;
    const std::size_t n = letterAt(utf8, at, c);
    // Moving by one byte on failure guarantees that a caller's loop advances, and lets the next
    // intact letter still be found.
    at += n == 0 ? 1 : n;
    return n == 0 ? char32_t{0xFFFD} : c;
}

void checkUtf8(std::string_view utf8) {
    char32_t c = 0;
    // `i` stands on the first byte of a letter at each turn, so the reported position is where the
    // bad letter starts.
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t n = letterAt(utf8, i, c);
        if (n == 0) invalidUtf8(utf8, i);
        i += n;
    }
}

std::string utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    // invalidUtf8 throws, so `bad` does not come back and the code after each call may rely on the
    // test it follows.
    auto bad = [&](std::size_t at) { invalidUtf8(utf8, at); };
    while (i < utf8.size()) {
        const auto b = static_cast<std::uint8_t>(utf8[i]);
        int extra = 0;
        char32_t c = 0;
        if (b < 0x80) {
            extra = 0;
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            c = b & 0x07;
        } else {
            bad(i);
        }
        // Has to come before the loop below, which reads the continuation bytes without checking
        // the length again.
        if (i + static_cast<std::size_t>(extra) >= utf8.size() && extra > 0) bad(i);
        for (int k = 1; k <= extra; ++k) {
            const auto t = static_cast<std::uint8_t>(utf8[i + k]);
            if ((t & 0xC0) != 0x80) bad(i);
            c = (c << 6) | (t & 0x3F);
        }
        static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) bad(i);
        // Each letter gives exactly one byte, so the result is no longer than the input and the
        // reserve above suffices.
        out += toCp1252(c);
        i += 1 + extra;
    }
    return out;
}

std::string cp1252ToUtf8(std::string_view cp1252) {
    std::string out;
    // Only an estimate: a letter from 0x80 up takes two or three bytes in UTF-8, and the string
    // grows if there are many.
    out.reserve(cp1252.size() + cp1252.size() / 4);
    for (char ch : cp1252) {
        const auto b = static_cast<std::uint8_t>(ch);
        // Outside the table's defined entries the byte value is itself the code point, so it is
        // passed on as it is.
        if (b >= 0x80 && b < 0xA0 && kHigh[b - 0x80] != 0) {
            appendUtf8(out, kHigh[b - 0x80]);
        } else {
            appendUtf8(out, b);
        }
    }
    return out;
}

}  // namespace kel::re
