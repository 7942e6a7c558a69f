/*
 * Reads numbers from request text after trimming the blanks around it. scan keeps the whole part
 * in two forms: the low 32 bits, which TextToNumber returns without a range check, and a capped
 * magnitude, by which TextToLong rejects what does not fit. For both, text that is no number gives
 * 0, while ImportSessionNumber takes digits only and returns nullopt, so bad text stays distinct
 * from a real 0.
 */
#include "entry/text_number.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/runtime/error.h"
#include "platform/runtime/text.h"

namespace kel::entry {
namespace {

// What a parameter text holds: a sign, digits and an optional fraction, blanks around.
struct Scanned {
    bool number = false;
    bool negative = false;
    std::uint32_t low = 0;        // the whole part's low 32 bits
    std::uint64_t magnitude = 0;  // the whole part, saturated above 2^33
    std::string_view text;        // without the blanks around it
};

Scanned scan(std::string_view text) {
    Scanned s;
    const std::string_view t = kel::rt::trimSpaces(text);
    if (t.empty()) return s;
    s.text = t;
    std::size_t i = 0;
    if (t[i] == '+' || t[i] == '-') {
        s.negative = t[i] == '-';
        ++i;
    }
    bool digits = false;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        const auto d = static_cast<std::uint32_t>(t[i] - '0');
        s.low = s.low * 10u + d;  // wraps as the low 32 bits of the whole number
        // The cap lies above both LONG limits, so the range test still works, and it keeps the
        // next multiplication far from 64-bit overflow.
        s.magnitude = std::min<std::uint64_t>(s.magnitude * 10 + d, std::uint64_t{1} << 33);
        digits = true;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        // Fraction digits are checked but dropped: "12.9" gives 12 and ".5" gives 0, while a lone
        // "." is no number.
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) digits = true;
    }
    s.number = digits && i == t.size();
    return s;
}

}  // namespace

kel::rt::LONG TextToNumber(std::string_view text) {
    const Scanned s = scan(text);
    if (!s.number) return 0;
    // Negating as unsigned avoids signed overflow for -2147483648.
    const std::uint32_t value = s.negative ? 0u - s.low : s.low;
    return static_cast<kel::rt::LONG>(value);
}

kel::rt::LONG TextToLong(std::string_view text, std::string_view what) {
    const Scanned s = scan(text);
    if (s.number && s.magnitude > (s.negative ? std::uint64_t{2147483648} : std::uint64_t{2147483647}))
        throw kel::Error(std::string(what) + " " + std::string(s.text) + " is out of range (-2147483648 to 2147483647)");
    return TextToNumber(text);
}

std::optional<kel::rt::LONG> ImportSessionNumber(std::string_view text) {
    const std::string_view digits = kel::rt::trimSpaces(text);
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        if (value > 2147483647) return std::nullopt;
    }
    return static_cast<kel::rt::LONG>(value);
}

}  // namespace kel::entry
