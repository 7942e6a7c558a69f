#pragma once
// Form W-2G (certain gambling winnings), form type 19: the member data of the shared
// control-totals procedure, with both variants: the state breakdown of Box 13 with the state
// winnings (Box 14) beside the state withholding (Box 15), and the transaction lines of its AgW2G
// rows, listed in either database mode but counted on the totals band only in SQL mode with
// transactions asked for.
#include "kelrpt.h"
#include "reports/forms/control_totals.h"
#include "reports/forms/state_totals.h"
#include "reports/forms/transaction_lines.h"

namespace kel::reports {

const ControlTotalsMember& FormW2GMember();
// The report procedure the router's table names for the form type.
void FormW2G_RptEx(TypeRptJobParms& job);
// Box 13 (state, payer's state ID) keys the breakdown; Box 14 is its income, Box 15 its withholding.
const StateTotalsMember& FormW2GStates();
// Slot 21 counts the listed rows.
const TransactionLinesMember& FormW2GTransactions();

}  // namespace kel::reports
