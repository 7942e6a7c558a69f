#pragma once
// Form 1098 (mortgage interest statement), form type 1: the member data of the shared
// control-totals procedure. No state breakdown, no transaction lines.
#include "kelrpt.h"
#include "reports/forms/control_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form1098Member();
// The report procedure the router's table names for the form type.
void Form1098_RptEx(TypeRptJobParms& job);

}  // namespace kel::reports
