#pragma once
// The runtime's text-to-number conversion as the request routines use it on parameter texts.
//
// Blanks around the number are ignored; a sign, digits and an optional decimal point with
// digits make a number, whose fraction is dropped (towards zero). Any other text - empty, blank,
// letters, a second sign or point, characters after the number - holds no number and reads as 0.
// The answer keeps the low 32 bits of a larger value, as a LONG does; stored into a BYTE the
// caller keeps the low 8 bits.
#include <optional>
#include <string_view>

#include "platform/runtime/values.h"

namespace kel::entry {

kel::rt::LONG TextToNumber(std::string_view text);
// The same for a number that must not wrap (a session or log number from a parameter text): a
// whole part beyond a LONG's range throws kel::Error naming `what` and the text as given.
kel::rt::LONG TextToLong(std::string_view text, std::string_view what);
inline kel::rt::BYTE TextToByte(std::string_view text) {
    return static_cast<kel::rt::BYTE>(static_cast<kel::rt::ULONG>(TextToNumber(text)) & 0xFFu);
}

// A parameter that must be a record number: digits only (blanks around them allowed), at most
// what a LONG holds; nothing for any other text, the empty one included.
std::optional<kel::rt::LONG> ImportSessionNumber(std::string_view text);

}  // namespace kel::entry
