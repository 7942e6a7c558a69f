#pragma once
// Form 1099-B (proceeds from broker and barter exchange transactions), form type 3: the member
// data of the shared control-totals procedure, with the state withholding breakdown, the Box 2
// type text of each form and the year captions of Boxes 8 to 10.
#include <string>

#include "kelrpt.h"
#include "platform/reportengine/report.h"
#include "reports/forms/control_totals.h"
#include "reports/forms/state_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form1099BMember();
// The report procedure the router's table names for the form type.
void Form1099B_RptEx(TypeRptJobParms& job);
// Boxes 14 to 16 feed the breakdown; the form has no state income amount.
const StateTotalsMember& Form1099BStates();

// The Box 2 text of a form (DispBox2Type, 22 characters): "Short-term" when the short-term box
// is not 0, else "Long-term" when the long-term box is not 0; "Ordinary " before it when the
// ordinary box is not 0.
std::string Form1099BBox2Type(long shortTerm, long longTerm, long ordinary);

// Appends the tax year to the captions of Boxes 8, 9 and 10 in the column headings and the
// totals band (Box 9: the year before). Once per run.
void SetForm1099BYearCaptions(re::Report& report, long taxYear);

}  // namespace kel::reports
