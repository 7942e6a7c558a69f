/*
 * Copies the text from left to right and compares at each position, putting in the replacement
 * where the sought text matches and resuming behind the match.
 */
#include "platform/dict/replacestr.h"

#include <cctype>

namespace kel::dict {

std::string ReplaceStr(std::string_view text, std::string_view sought, std::string_view replacement,
                       kel::rt::BYTE ignoreCase, kel::rt::LONG count) {
    if (sought.empty()) return std::string(text);
    // The length test comes first, so the comparison never reads past the end of the text.
    auto matchAt = [&](std::size_t pos) {
        if (pos + sought.size() > text.size()) return false;
        for (std::size_t i = 0; i < sought.size(); ++i) {
            unsigned char a = static_cast<unsigned char>(text[pos + i]);
            unsigned char b = static_cast<unsigned char>(sought[i]);
            if (ignoreCase ? std::toupper(a) != std::toupper(b) : a != b) return false;
        }
        return true;
    };
    std::string out;
    kel::rt::LONG done = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Once the count is used up, matching is skipped and the rest is copied unchanged.
        if ((count <= 0 || done < count) && matchAt(pos)) {
            out += replacement;
            pos += sought.size();
            ++done;
        } else {
            out += text[pos++];
        }
    }
    return out;
}

}  // namespace kel::dict
