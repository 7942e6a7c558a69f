// Breaking a text into print lines.
#include <string>

#include "platform/glo/glo.h"
#include "platform/runtime/error.h"

namespace kel::glo {

// Mode 2 wraps at blanks, every other mode cuts at fixed positions. Width counts bytes. The text
// ends at its first NUL and loses its trailing blanks before the modes part, so an empty or
// all-blank text gives no lines.
std::vector<std::string> BreakText(BYTE mode, BYTE width, std::string_view text) {
    if (width == 0) throw kel::Error("TextToStrings: a line width of 0 cannot hold any text");
    std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    std::vector<std::string> lines;
    if (mode != 2) {
        // With width 3, "ABCDEFG" gives "ABC", "DEF" and "G"; blanks inside the text stay where
        // they are.
        for (std::size_t i = 0; i < text.size(); i += width) lines.emplace_back(text.substr(i, width));
        return lines;
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        if (pos >= text.size()) break;
        std::size_t rest = text.size() - pos;
        if (rest <= width) {
            lines.emplace_back(text.substr(pos));
            break;
        }
        // The last blank within width+1 characters ends the line; without one the word is cut.
        std::size_t brk = text.substr(pos, static_cast<std::size_t>(width) + 1).rfind(' ');
        // Looking one byte past the width lets a word that fills the line stay whole: at width 5,
        // "abcde fgh" finds the blank at 5 and yields "abcde".
        if (brk == std::string_view::npos || brk == 0) {
            lines.emplace_back(text.substr(pos, width));
            pos += width;
        } else {
            std::string_view line = text.substr(pos, brk);
            while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
            lines.emplace_back(line);
            // This stops on the blank itself, which the skip at the top of the loop then drops.
            pos += brk;
        }
    }
    return lines;
}

}  // namespace kel::glo
