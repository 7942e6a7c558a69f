#pragma once
// The balancing wizard's part of the demo database: a saved tag set of filers ("Demo filers",
// the first two filers) that the balancing wizard's Load Tags picks.
#include <cstdint>
#include <vector>

#include "platform/dict/builder.h"

namespace kel::dict {

void writeBalancingWizardDemo(DataBuilder& b, const std::vector<std::int64_t>& filers, std::int32_t sessionDay);

}  // namespace kel::dict
