#pragma once
// Form 1099-PATR (taxable distributions received from cooperatives), form type 13: the member
// data of the shared control-totals procedure; no state breakdown, no transaction lines.
#include "kelrpt.h"
#include "reports/forms/control_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form1099PATRMember();
// The report procedure the router's table names for the form type.
void Form1099PATR_RptEx(TypeRptJobParms& job);

}  // namespace kel::reports
