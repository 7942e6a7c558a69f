#pragma once
// The system record's support text (shown under the refusal of a request), read from the
// database's system record; "" when no database is connected or the record holds none.
#include <string>

namespace kel::base {
std::string SupportText();
}
