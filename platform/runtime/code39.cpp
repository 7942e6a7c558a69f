/*
 * Turns a text into its framed Code 39 characters and looks up the bar pattern of a single
 * character. One string of characters drives both: a position in it is the character's check value
 * and also its index in the pattern table. Only code39Text folds letters to capitals, so its
 * result can be handed to code39Pattern character by character.
 */
#include "platform/runtime/code39.h"

#include "platform/runtime/error.h"
#include "platform/runtime/text.h"

namespace kel::rt {
namespace {

// The 43 characters in the order of their check values, with the start/stop character last, and
// the elements of each.
constexpr std::string_view kChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
constexpr const char* kPatterns[] = {
    "nnnwwnwnn", "wnnwnnnnw", "nnwwnnnnw", "wnwwnnnnn", "nnnwwnnnw", "wnnwwnnnn", "nnwwwnnnn",
    "nnnwnnwnw", "wnnwnnwnn", "nnwwnnwnn", "wnnnnwnnw", "nnwnnwnnw", "wnwnnwnnn", "nnnnwwnnw",
    "wnnnwwnnn", "nnwnwwnnn", "nnnnnwwnw", "wnnnnwwnn", "nnwnnwwnn", "nnnnwwwnn", "wnnnnnnww",
    "nnwnnnnww", "wnwnnnnwn", "nnnnwnnww", "wnnnwnnwn", "nnwnwnnwn", "nnnnnnwww", "wnnnnnwwn",
    "nnwnnnwwn", "nnnnwnwwn", "wwnnnnnnw", "nwwnnnnnw", "wwwnnnnnn", "nwnnwnnnw", "wwnnwnnnn",
    "nwwnwnnnn", "nwnnnnwnw", "wwnnnnwnn", "nwwnnnwnn", "nwnwnwnnn", "nwnwnnnwn", "nwnnnwnwn",
    "nnnwnwnwn", "nwnnwnwnn",
};
// Guarantees that an index found in kChars is inside kPatterns.
static_assert(sizeof kPatterns / sizeof kPatterns[0] == kChars.size());

}  // namespace

const char* code39Pattern(char c) {
    const std::size_t i = kChars.find(c);
    return i == std::string_view::npos ? nullptr : kPatterns[i];
}

std::string code39Text(std::string_view text, bool checkDigit) {
    std::string out = "*";
    std::size_t sum = 0, place = 0;
    for (std::size_t i = 0; i < text.size(); ++place) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // The '*' is in kChars as the frame character, at position 43, so it has to be excluded by
        // hand or it would pass as text.
        const std::size_t value = c == '*' ? std::string_view::npos : kChars.find(c);
        if (value == std::string_view::npos) {
            // Quotes a multi-byte letter whole in the message; a length of 0 falls back to one
            // byte.
            const std::size_t length = utf8LetterAt(text, i);
            const std::string letter(text.substr(i, length == 0 ? 1 : length));
            throw kel::Error("Code 39 cannot write '" + letter + "', letter " + std::to_string(place + 1) +
                             " of \"" + std::string(text) + "\"");
        }
        sum += value;
        out += c;
        ++i;
    }
    // "AB1" sums 10 + 11 + 1 = 22, which is 'M'. The modulus keeps the index below the '*' at 43.
    // An empty text sums to 0 and gets '0'.
    if (checkDigit) out += kChars[sum % 43];
    return out + "*";
}

}  // namespace kel::rt
