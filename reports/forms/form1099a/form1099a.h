#pragma once
// Form 1099-A (acquisition or abandonment of secured property), form type 2: the member data of
// the shared control-totals procedure.
#include "kelrpt.h"
#include "reports/forms/control_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form1099AMember();
// The report procedure the router's table names for the form type.
void Form1099A_RptEx(TypeRptJobParms& job);

}  // namespace kel::reports
