#pragma once
// Form 1099-DIV (dividends and distributions), form type 5: the member data of the shared
// control-totals procedure, with the state withholding breakdown.
#include "kelrpt.h"
#include "reports/forms/control_totals.h"
#include "reports/forms/state_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form1099DIVMember();
// The report procedure the router's table names for the form type.
void Form1099DIV_RptEx(TypeRptJobParms& job);
// Boxes 13 to 15 feed the breakdown; the form has no state income amount.
const StateTotalsMember& Form1099DIVStates();

}  // namespace kel::reports
