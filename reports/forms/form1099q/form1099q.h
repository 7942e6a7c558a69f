#pragma once
// Form 1099-Q (payments from qualified education programs), form type 23: the member data of the
// shared control-totals procedure. No state breakdown, no transaction lines; the detail's Box 2
// picture is chosen per form.
#include <string>

#include "kelrpt.h"
#include "reports/forms/control_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form1099QMember();
// The report procedure the router's table names for the form type.
void Form1099Q_RptEx(TypeRptJobParms& job);

// The detail's Box 2 picture: blank when zero for a Coverdell ESA form (Box 5 third check box
// not 0), a zero amount otherwise.
std::string Form1099QBox2Picture(long coverdellCheck);

}  // namespace kel::reports
