#pragma once
// Form 3922 (transfer of stock acquired through an employee stock purchase plan), form type 30:
// the member data of the shared control-totals procedure, built like the Form 3921 member. No
// state breakdown, no transaction lines. Its per-share boxes reach the totals multiplied by the
// form's number of shares.
#include "kelrpt.h"
#include "reports/forms/control_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form3922Member();
// The report procedure the router's table names for the form type.
void Form3922_RptEx(TypeRptJobParms& job);

}  // namespace kel::reports
