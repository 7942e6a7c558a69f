#pragma once
// ReplaceStr(text, sought, replacement, ignoreCase, count): the text with occurrences of `sought`
// replaced, left to right, never inside a replacement already made. ignoreCase 1 finds the sought
// text in any letter case; count 0 replaces every occurrence, n the first n. An empty sought text
// changes nothing. The replacement is put in as given (trailing blanks included).
#include <string>
#include <string_view>

#include "platform/runtime/values.h"

namespace kel::dict {

std::string ReplaceStr(std::string_view text, std::string_view sought, std::string_view replacement,
                       kel::rt::BYTE ignoreCase = 0, kel::rt::LONG count = 0);

}  // namespace kel::dict
