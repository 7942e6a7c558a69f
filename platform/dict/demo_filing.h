#pragma once
// The filing reports' part of the demo database: the control totals of the e-file logs, a
// second e-file session with corrections, form-field headings, an import session that creates
// filers and adds departments and state IDs to an existing one. Own seeded generator, so the
// rest of the demo keeps its numbers.
#include <cstdint>
#include <vector>

#include "platform/dict/builder.h"

namespace kel::dict {

void writeFilingDemo(DataBuilder& b, const std::vector<std::int64_t>& filers, std::int64_t impSession, std::int32_t sessionDay);

}  // namespace kel::dict
