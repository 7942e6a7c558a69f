#pragma once
// The e-file log wizard's selection: the tag sets it reads (75 filers, 78 form types, 82 e-file
// sessions), the confirm tab's summary texts, and the view filter and order it hands to the
// e-file log report.
//
// What callers may rely on:
// - BuildLogFilter writes the filter in the runtime's expression language exactly as the wizard
//   always has (one blank between terms, none before the second "and (", two before the last
//   "and"); the report's view translates it into SQL with every value bound, so nothing from a
//   tag set or a date is ever spliced into SQL.
// - A tagged value whose record no longer exists is removed from its set and left out.
// - There is no cut: every tagged value goes into the filter, however long it grows.
// - Report types 1, 2 and 4 replace set 78 by every valid form type of class "S" (TagAllValidForms).
// Reads SysForms, Filers and Form4804 of this thread's connection; they are opened and closed
// here when the caller has not opened them.
#include <string>

#include "platform/runtime/values.h"

namespace kel::reports::filing {

using rt::BYTE;
using rt::LONG;

inline constexpr LONG kFilerTags = 75;
inline constexpr LONG kFormTypeTags = 78;
inline constexpr LONG kSessionTags = 82;

struct MagLogSelection {
    BYTE ReportType = 0;           // 1 filers by PCode, 2 filers by EIN, 3 form types, 4 sessions
    BYTE GenAddlSubtotsByEIN = 0;  // 1: PCode groups and one line per log
    LONG DateFrom = 0, DateThru = 0;
};

struct LogFilterText {
    std::string LogFilter;
    std::string LogOrder;
};

// Set 78 := every SysForms form (in name order) that CheckValidForm accepts, of class "S" and
// with InQuorvel not 0.
void TagAllValidForms();
// "ALL form types" when set 78 holds as many values as GLO:FormQ has entries; otherwise the
// form names of set 78 joined by ", " (at most 255 characters).
std::string BuildFormNameList();
LogFilterText BuildLogFilter(const MagLogSelection& selection);

// The confirm tab.
struct WizardSummary {
    std::string SummaryFilers, SummaryForms, SummaryGroupBy, SummaryDateRange;
    LogFilterText Filter;
};
WizardSummary UpdateWizardSummary(const MagLogSelection& selection);

}  // namespace kel::reports::filing
