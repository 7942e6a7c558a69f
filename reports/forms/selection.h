#pragma once
// The selection and order texts of the control-totals reports: which forms a report mode reads
// and in which order, as texts in the runtime's expression language that the dictionary's view
// translates into bound SQL. Pure functions of the mode, the member's prefix and the run's
// numbers, so every mode's text is checked without a database.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dict/dict.h"
#include "platform/runtime/values.h"

namespace kel::reports {

// The status part of the filter (step 1): the mode's status condition, or `queryFilter` as it is
// in every other mode (the saved query of mode 5, the wizard's filter of mode 6, else blank).
std::string StatusFilter(rt::BYTE mode, std::string_view prefix, rt::BYTE eFileJobType, std::string_view queryFilter);

// The filer filter (steps 2 and 4): "P:FilerID = GLO:FilterFilerID", with " AND ((status))" when
// the status part is not blank.
std::string FilerFilter(std::string_view prefix, std::string_view statusPart);

// The condition of report modes 20 and 47 under SQL: the forms of the state log (mode 20, the
// session being the state e-file log) or state session (47) that belong to that state. The state
// must be two letters; it, like the session and the form type, is a bound value (the ? marks,
// in `params` order). Any other state gives a condition that selects nothing: never an empty one.
struct StateCondition {
    std::string text;
    std::vector<dict::Value> params;
    bool stateValid = false;
};
StateCondition StateFilterCondition(rt::BYTE mode, rt::LONG sessionID, rt::BYTE formType, std::string_view state);

// Report mode 44: the record IDs of GLO:PassQueue sorted ascending, "SQL(A.TaxRecID IN(5,20,100))".
// An empty list selects nothing ("SQL(1 = 0)"): there is no "IN(" without a list.
std::string RecordIdFilter(std::vector<rt::LONG> ids);

// The filter that replaces the filer filter in the session and log modes (step 6), or nothing
// when the filer filter stays. `stateCondition` is the text of StateFilterCondition (its params
// go with the view's SQL parameters).
std::optional<std::string> SessionFilter(rt::BYTE mode, std::string_view prefix, rt::LONG sessionID, bool useSql,
                                         rt::LONG filterFilerID, std::string_view stateCondition,
                                         const std::vector<rt::LONG>& passIds);

// The view's order by ReportOrder (24, 25, 26), "" for key order. `nameOrder` is set to the
// recipient lines' first option (1 for 24 and 26).
std::string OrderText(rt::BYTE order, std::string_view prefix, rt::BYTE* nameOrder = nullptr);

// Modes whose session ID must be 1 or more.
bool IsSessionMode(rt::BYTE mode);

}  // namespace kel::reports
