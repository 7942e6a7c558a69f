/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, and changes case or trims by looking at
 * single bytes. UTF-8 input is decoded through utf8LetterAt, which reports a bad sequence as
 * length 0; each caller then chooses its own answer: a false result, a thrown error or a
 * replacement character. The callers walk a text by adding the returned length to their index, so
 * they must deal with 0 before adding it. UTF-8 output built from code points goes through
 * appendUtf8. No state is kept between calls.
 */
#include "platform/runtime/text.h"

#include <cstdint>

#include "platform/runtime/error.h"

namespace kel::rt {
namespace {

// Code points of the bytes 0x80..0x9F; the five bytes the code page leaves undefined stand for
// the C1 control of their own number.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Code points that share their number with the byte pass straight through; the rest are looked up
// in the table, whose index plus 0x80 is the byte. U+20AC is at index 0 and gives 0x80, while
// U+0080 itself is not in the table and gives '?'.
char toCp1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == c) return static_cast<char>(0x80 + i);
    }
    return '?';
}

[[noreturn]] void invalidUtf8(std::string_view utf8, std::size_t at) {
    throw kel::Error("text \"" + std::string(utf8) + "\": invalid UTF-8 at byte " + std::to_string(at));
}

bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Plain range tests keep the result independent of the locale and leave bytes from 0x80 up alone,
// so multi-byte letters survive.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Writes *letter only on success, so a caller's variable keeps its earlier value when the answer
// is 0.
std::size_t utf8LetterAt(std::string_view text, std::size_t at, char32_t* letter) {
    const auto b = static_cast<std::uint8_t>(text[at]);
    if (b < 0x80) {
        if (letter) *letter = b;
        return 1;
    }
    std::size_t len = 0;
    char32_t c = 0;
    // The lead byte's high bits give the length and its low bits start the value. For E2 82 AC the
    // length is 3 and c goes 0x2, 0x82, 0x20AC.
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
    // Must come before the loop, which reads up to text[at + len - 1]. Subtracting cannot wrap
    // because at is below the size.
    if (text.size() - at < len) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto t = static_cast<std::uint8_t>(text[at + k]);
        if ((t & 0xC0) != 0x80) return 0;
        c = (c << 6) | (t & 0x3F);
    }
    // The smallest code point that needs each length, indexed by length. C0 80 decodes to 0, below
    // 0x80, and is refused as overlong.
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    if (letter) *letter = c;
    return len;
}

char32_t nextCodePointAbove7F(std::string_view utf8, std::size_t& at) {
    char32_t c = 0;
    const std::size_t n = utf8LetterAt(utf8, at, &c);
    // Moving one byte on failure keeps a caller's loop advancing and lets decoding resume at the
    // very next byte.
    at += n == 0 ? 1 : n;
    return n == 0 ? char32_t{0xFFFD} : c;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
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

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8LetterAt(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

void checkUtf8(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t n = utf8LetterAt(utf8, i);
        if (n == 0) invalidUtf8(utf8, i);
        i += n;
    }
}

bool utf8ToUtf16(std::string_view utf8, std::u16string& out) {
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const std::size_t n = utf8LetterAt(utf8, i, &c);
        if (n == 0) return false;
        if (c >= 0x10000) {
            // The offset leaves 20 bits, ten for each half: U+1F600 becomes 0xF600, giving D83D
            // and DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += n;
    }
    return true;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        // The bound on i + 1 comes before the read of the next unit, so a high half at the end of
        // the text falls to the replacement branch.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

char32_t cp1252Letter(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : char32_t{byte};
}

std::string cp1252ToUtf8(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size() + cp1252.size() / 4);
    for (char ch : cp1252) appendUtf8(out, cp1252Letter(static_cast<unsigned char>(ch)));
    return out;
}

std::string utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const std::size_t n = utf8LetterAt(utf8, i, &c);
        if (n == 0) invalidUtf8(utf8, i);
        out += toCp1252(c);
        i += n;
    }
    return out;
}

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upper(c);
    return out;
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Equal sizes also keep b[i] in range below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

std::string_view trimSpaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    // Text that is empty or all blanks stops here; substr with npos as its start would throw.
    if (first == std::string_view::npos) return text.substr(0, 0);
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The result views the caller's characters, so it is valid only as long as they are. Text of white
// space alone brings begin up to end and gives an empty view.
std::string_view trimWhitespace(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isWhitespace(text[begin])) ++begin;
    while (end > begin && isWhitespace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace kel::rt
