#pragma once
// Form 1099-OID (original issue discount), form type 12: the member data of the shared
// control-totals procedure, with the state withholding breakdown of its one state entry and the
// display tax year appended to its Box 1 captions.
#include "kelrpt.h"
#include "reports/forms/control_totals.h"
#include "reports/forms/state_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form1099OIDMember();
// The report procedure the router's table names for the form type.
void Form1099OID_RptEx(TypeRptJobParms& job);
// Boxes 12, 13 and 14 feed the breakdown; the form has no state income amount.
const StateTotalsMember& Form1099OIDStates();

}  // namespace kel::reports
