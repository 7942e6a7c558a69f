#pragma once
// Form 1099-S (proceeds from real estate transactions), form type 15: the member data of the
// shared control-totals procedure; no state breakdown, no transaction lines.
#include "kelrpt.h"
#include "reports/forms/control_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form1099SMember();
// The report procedure the router's table names for the form type.
void Form1099S_RptEx(TypeRptJobParms& job);

}  // namespace kel::reports
