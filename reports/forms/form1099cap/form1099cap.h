#pragma once
// Form 1099-CAP (changes in corporate control and capital structure), form type 24: the member
// data of the shared control-totals procedure. No state breakdown, no transaction lines; its
// detail band is ?DETAILCAP and every box prints straight from the form record.
#include "kelrpt.h"
#include "reports/forms/control_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form1099CapMember();
// The report procedure the router's table names for the form type.
void Form1099Cap_RptEx(TypeRptJobParms& job);

}  // namespace kel::reports
