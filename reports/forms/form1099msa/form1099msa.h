#pragma once
// Form 1099-SA (distributions from an HSA, Archer MSA or Medicare Advantage MSA), form type 11:
// the member data of the shared control-totals procedure. Its table is Form1099Msa.
#include "kelrpt.h"
#include "reports/forms/control_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form1099MSAMember();
// The report procedure the router's table names for the form type.
void Form1099MSA_RptEx(TypeRptJobParms& job);

}  // namespace kel::reports
