#pragma once
// Form 1099-INT (interest income), form type 8: the member data of the shared control-totals
// procedure, with the state withholding breakdown of its one state entry and the transaction
// lines of its Ag1099Int rows (listed only when the data lives in the SQL database).
#include "kelrpt.h"
#include "reports/forms/control_totals.h"
#include "reports/forms/state_totals.h"
#include "reports/forms/transaction_lines.h"

namespace kel::reports {

const ControlTotalsMember& Form1099IntMember();
// The report procedure the router's table names for the form type.
void Form1099Int_RptEx(TypeRptJobParms& job);
// Boxes 15, 16 and 17 feed the breakdown; the form has no state income amount.
const StateTotalsMember& Form1099IntStates();
// Slot 34 counts the listed rows; the count line always shows.
const TransactionLinesMember& Form1099IntTransactions();

}  // namespace kel::reports
