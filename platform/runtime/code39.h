#pragma once
// Code 39, the bar code of the page barcodes: which characters it writes and how.
//
// Code 39 writes 0-9, A-Z, '-', '.', ' ', '$', '/', '+' and '%' (lower-case letters as their
// capitals); each character is nine elements, bar and space alternating from a bar, three of them
// wide; the whole is framed by the start/stop character '*', and an optional check character, the
// sum of the characters' values modulo 43, stands before the stop character.
#include <string>
#include <string_view>

namespace kel::rt {

// The nine elements of one character ('*' included), 'n' narrow and 'w' wide; nullptr for a
// character Code 39 has not (lower case included).
const char* code39Pattern(char c);

// The text as Code 39 writes it: framed by '*', letters in capitals, with the check character
// when `checkDigit`. An empty text gives "**". A character Code 39 cannot write (a '*' inside the
// text included) is a kel::Error naming the letter and its place in the text.
std::string code39Text(std::string_view text, bool checkDigit = false);

}  // namespace kel::rt
