#pragma once
// Form 1099-C (cancellation of debt), form type 4: the member data of the shared control-totals
// procedure.
#include "kelrpt.h"
#include "reports/forms/control_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form1099CMember();
// The report procedure the router's table names for the form type.
void Form1099C_RptEx(TypeRptJobParms& job);

}  // namespace kel::reports
