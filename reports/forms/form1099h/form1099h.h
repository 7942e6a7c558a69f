#pragma once
// Form 1099-H (health coverage tax credit advance payments), form type 25: the member data of
// the shared control-totals procedure. Box 1 and the twelve monthly amounts (Boxes 3 to 14) are
// totalled in the slots of their box numbers; Box 2, the number of months, prints but is never
// totalled. No state breakdown, no transaction lines.
#include "kelrpt.h"
#include "reports/forms/control_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form1099HMember();
// The report procedure the router's table names for the form type.
void Form1099H_RptEx(TypeRptJobParms& job);

}  // namespace kel::reports
