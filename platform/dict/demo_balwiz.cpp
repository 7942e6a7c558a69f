/*
 * Adds one parent row, then up to two child rows that carry the id returned by that insert, so the
 * parent must come first.
 */
#include "platform/dict/demo_balwiz.h"

#include <string>

namespace kel::dict {

void writeBalancingWizardDemo(DataBuilder& b, const std::vector<std::int64_t>& filers, std::int32_t sessionDay) {
    std::int64_t set = b.add("TagSet_", {{"SetNo", std::int64_t{75}}, {"Name", std::string("Demo filers")},
                                         {"UserName", std::string("demo")}, {"DateSaved", std::int64_t{sessionDay}},
                                         {"TagCount", std::int64_t(filers.size() < 2 ? filers.size() : 2)}});
    // Stops at two to agree with TagCount above; an empty list leaves a set of count 0 without
    // child rows.
    for (std::size_t i = 0; i < filers.size() && i < 2; ++i) b.add("TagFile_", {{"TagSetID", set}, {"RecID", filers[i]}});
}

}  // namespace kel::dict
