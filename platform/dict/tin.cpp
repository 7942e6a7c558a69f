/*
 * Reduces a TIN to its digits and puts the dashes back where its type wants them. Process stores
 * the result of the static Format, and GetFormatted reads it until Init or the next Process.
 */
#include "platform/dict/tin.h"

namespace kel::dict {

namespace {
// Zero bytes are trimmed like blanks, so padding of either kind is not taken for content.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\0')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}
}  // namespace

void TinClass::Init() { formatted_.clear(); }

void TinClass::Process(std::string_view tin, std::uint8_t tinType) { formatted_ = Format(tin, tinType); }

std::string TinClass::Format(std::string_view tin, std::uint8_t tinType) {
    std::string_view text = trim(tin);
    std::string digits;
    bool onlySeparators = true;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c != '-' && c != ' ')
            onlySeparators = false;
    }
    // One foreign character or a wrong digit count gives the trimmed text back, cut to kWidth. "12
    // 3456789" passes and becomes 12-3456789 as an EIN.
    if (!onlySeparators || digits.size() != 9) return std::string(text.substr(0, kWidth));
    switch (tinType) {
        case TinEIN:
            return digits.substr(0, 2) + "-" + digits.substr(2);
        case TinSSN:
            return digits.substr(0, 3) + "-" + digits.substr(3, 2) + "-" + digits.substr(5);
        default:
            return digits;
    }
}

}  // namespace kel::dict
