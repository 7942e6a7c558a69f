#pragma once
// Form 5498-SA (HSA, Archer MSA or Medicare Advantage MSA information), form type 18: the member
// data of the shared control-totals procedure, with the tax year and the year after it written
// into three box headings and three totals labels.
#include <string>

#include "kelrpt.h"
#include "reports/forms/control_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form5498MSAMember();
// The report procedure the router's table names for the form type.
void Form5498MSA_RptEx(TypeRptJobParms& job);

// What the Box 1, 2 and 3 captions get after their designed text and one blank, for tax year
// `year`: the next year is computed (1999 gives 2000).
std::string Box1YearText(long year);  // "2023 and 2024 for 2023"
std::string Box2YearText(long year);  // "2023"
std::string Box3YearText(long year);  // "2024 for 2023"

}  // namespace kel::reports
