#pragma once
// Form 5498 (IRA contribution information), form type 17: the member data of the shared
// control-totals procedure, with the transaction lines of its Ag5498 rows, the Box 7 account-type
// text and the Box 11 texts that carry the year after the display tax year.
#include <string>

#include "kelrpt.h"
#include "reports/forms/control_totals.h"
#include "reports/forms/transaction_lines.h"

namespace kel::reports {

const ControlTotalsMember& Form5498Member();
// The report procedure the router's table names for the form type.
void Form5498_RptEx(TypeRptJobParms& job);
const TransactionLinesMember& Form5498Transactions();

// The Box 7 text: the names of the account types whose check box is exactly 1, in the order
// IRA, SEP, SIMPLE, Roth IRA, joined by "," ("" when none is).
std::string Form5498Box7Checks(long ira, long sep, long simple, long roth);

}  // namespace kel::reports
