#pragma once
// Form 1099-R (distributions from pensions, annuities, retirement plans, IRAs), form type 14: the
// member data of the shared control-totals procedure, with the state withholding breakdown (its
// state distribution included) and the transaction lines of its Ag1099R rows.
#include <string>

#include "kelrpt.h"
#include "platform/reportengine/report.h"
#include "reports/forms/control_totals.h"
#include "reports/forms/state_totals.h"
#include "reports/forms/transaction_lines.h"

namespace kel::reports {

const ControlTotalsMember& Form1099RMember();
// The report procedure the router's table names for the form type.
void Form1099R_RptEx(TypeRptJobParms& job);
// Boxes 12 to 14 feed the breakdown: state tax withheld and state distribution.
const StateTotalsMember& Form1099RStates();
const TransactionLinesMember& Form1099RTransactions();

// The per-form pictures of Box 2a (by the Box 2b "not determined" byte: any value but 0 blanks a
// zero amount) and of Box 9a and Box 9b (by the Box 9a percentage: without one, both blank when
// zero). Set on the report's controls before each form's detail band.
void SetForm1099RPictures(re::Report& report, long box2bChk1, long box9aNum);

}  // namespace kel::reports
