#pragma once
// Form 1099-G (certain government payments), form type 7: the member data of the shared
// control-totals procedure, with the state withholding breakdown.
#include "kelrpt.h"
#include "reports/forms/control_totals.h"
#include "reports/forms/state_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form1099GMember();
// The report procedure the router's table names for the form type.
void Form1099G_RptEx(TypeRptJobParms& job);
// Boxes 10a, 10b and 11 feed the breakdown; the form has no state income amount.
const StateTotalsMember& Form1099GStates();

}  // namespace kel::reports
