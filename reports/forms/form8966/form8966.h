#pragma once
// Form 8966 (FATCA report), form type 38: the member data of the shared control-totals procedure.
// No state breakdown and no transaction lines; no user-rights test. Per form it builds the
// sponsored entity's or intermediary's name and address texts, formats the Part III owner's TIN
// by its own type, and names the Box 1 and Box 5 categories from their check boxes.
#include <string>

#include "kelrpt.h"
#include "platform/dict/dict.h"
#include "reports/forms/control_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form8966Member();
// The report procedure the router's table names for the form type.
void Form8966_RptEx(TypeRptJobParms& job);

// The texts a form's detail block shows beside its fields. Parts are taken without trailing
// blanks (the first address line as stored) and only when not blank; lines are joined by CR LF.
struct Form8966Texts {
    std::string NqiName;     // name lines 1 to 3, at most 120 characters
    std::string NqiAddress;  // street, second line, city; then ", " state and " " ZIP; at most 160
    std::string Box1Str;     // the first ticked Box 1 category, or "Not Applicable"
    std::string Box5Str;     // the first ticked Box 5 category, or "Not Applicable"
};
Form8966Texts Form8966DetailTexts(const dict::Record& form);

}  // namespace kel::reports
