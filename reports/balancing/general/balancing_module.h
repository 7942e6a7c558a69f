#pragma once
// The process-wide state that the balancing wizard leaves for the general balancing report: the
// form type of the report and its group-by levels. The wizard sets SelectedFormType when it
// starts and when the user picks a form type, and empties and refills GroupByQueue on Finish;
// both keep their last values after the wizard ends. Written and read on the wizard's thread;
// not locked (two balancing wizards on two threads at once would share them).
#include <vector>

#include "reports/balancing/general/balance_query.h"

namespace kel::reports::balancing {

inline LONG SelectedFormType = 0;
inline std::vector<GroupByEntry> GroupByQueue;

}  // namespace kel::reports::balancing
