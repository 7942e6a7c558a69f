#pragma once
// The Form 1098-E member of the control-totals reports.
#include <string>

#include "kelrpt.h"
#include "reports/forms/control_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form1098EMember();
// The query wizard's field list of the form: 44 rows.
const std::string& Form1098EFieldDescriptor();
// The report procedure the router's table names for form type 6.
void Form1098E_RptEx(TypeRptJobParms& job);

}  // namespace kel::reports
