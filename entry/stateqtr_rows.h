#pragma once
// The rows of `kelrpt stateqtr`: a JSON list of objects with the TypeStateQTRQueue field names
// (or an object {"rows": [...]}), amounts as texts ("1234.56") or whole numbers.
#include <string>
#include <string_view>
#include <vector>

#include "kelrpt.h"

namespace kel::entry {

// The rows of the text, in its order. Throws kel::Error naming `path`, the row and the field for
// anything the queue's fields cannot hold, an unknown field, more than 100,000 rows, a text that
// is not JSON, nests deeper than 64 levels or holds a number too large for any field.
std::vector<TypeStateQTRQueue> ReadStateQtrRows(std::string_view text, const std::string& path);

}  // namespace kel::entry
