#include "entry/text_number.h"

#include <cstdint>

namespace kel::entry {

kel::rt::LONG TextToNumber(std::string_view text) {
    std::size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return 0;
    std::size_t e = text.find_last_not_of(' ');
    std::string_view t = text.substr(b, e - b + 1);
    std::size_t i = 0;
    bool negative = false;
    if (t[i] == '+' || t[i] == '-') {
        negative = t[i] == '-';
        ++i;
    }
    std::uint32_t value = 0;  // wraps as the low 32 bits of the whole number
    bool digits = false;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        value = value * 10u + static_cast<std::uint32_t>(t[i] - '0');
        digits = true;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) digits = true;
    }
    if (!digits || i != t.size()) return 0;
    if (negative) value = 0u - value;
    return static_cast<kel::rt::LONG>(value);
}

}  // namespace kel::entry
