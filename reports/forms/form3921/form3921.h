#pragma once
// Form 3921 (exercise of an incentive stock option), form type 29: the member data of the shared
// control-totals procedure. No state breakdown, no transaction lines. Its per-share boxes reach
// the totals multiplied by the form's number of shares.
#include "kelrpt.h"
#include "reports/forms/control_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form3921Member();
// The report procedure the router's table names for the form type.
void Form3921_RptEx(TypeRptJobParms& job);

}  // namespace kel::reports
