#pragma once
// Form 1098-T (tuition statement), form type 16: the member data of the shared control-totals
// procedure. No state breakdown, no transaction lines; the Box 7 texts carry the year after the
// display tax year.
#include <string>

#include "kelrpt.h"
#include "reports/forms/control_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form1098TMember();
// The report procedure the router's table names for the form type.
void Form1098T_RptEx(TypeRptJobParms& job);

// The Box 7 header and totals texts completed with `nextYear` (the display tax year + 1).
std::string Form1098TBox7Heading(const std::string& layoutText, long nextYear);
std::string Form1098TBox7TotalsText(const std::string& layoutText, long nextYear);

}  // namespace kel::reports
