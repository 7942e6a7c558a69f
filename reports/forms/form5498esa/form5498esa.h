#pragma once
// Form 5498-ESA (Coverdell ESA contribution information), form type 26: the member data of the
// shared control-totals procedure. Two amounts, no check boxes, no variant.
#include "kelrpt.h"
#include "reports/forms/control_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form5498ESAMember();
// The report procedure the router's table names for the form type.
void Form5498ESA_RptEx(TypeRptJobParms& job);

}  // namespace kel::reports
