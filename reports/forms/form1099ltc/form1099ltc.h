#pragma once
// Form 1099-LTC (long-term care and accelerated death benefits), form type 9: the member data of
// the shared control-totals procedure, with the transaction lines of its Ag1099Ltc rows.
#include <string>

#include "kelrpt.h"
#include "reports/forms/control_totals.h"
#include "reports/forms/transaction_lines.h"

namespace kel::reports {

const ControlTotalsMember& Form1099LTCMember();
// The report procedure the router's table names for the form type.
void Form1099LTC_RptEx(TypeRptJobParms& job);
const TransactionLinesMember& Form1099LTCTransactions();

// The insured's line of the detail band: the city without surrounding blanks, ", " and one more
// blank, the two characters of the state, two blanks, the ZIP code as stored; cut to 40.
std::string InsuredCityStateZip(std::string_view city, std::string_view state, std::string_view zip);

}  // namespace kel::reports
