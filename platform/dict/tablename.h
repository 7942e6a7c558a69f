#pragma once
// GetTableName: the form table of a form-type code ("Form1099Misc" for 10), as the dictionary
// names it; "" for a code without a form table.
#include <string>

#include "platform/runtime/values.h"

namespace kel::dict {

std::string GetTableName(kel::rt::BYTE formType);

}  // namespace kel::dict
