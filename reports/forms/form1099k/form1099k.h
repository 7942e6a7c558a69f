#pragma once
// Form 1099-K (payment card and third party network transactions), form type 32: the member data
// of the shared control-totals procedure with the state withholding breakdown. Six recipient
// lines; every page header names the filer's payment-entity role; each form shows its
// transaction type; the state IDs print smaller when the first form's is long.
#include <string>

#include "kelrpt.h"
#include "platform/runtime/values.h"
#include "reports/forms/control_totals.h"
#include "reports/forms/state_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form1099KMember();
const StateTotalsMember& Form1099KStates();
// The report procedure the router's table names for the form type.
void Form1099K_RptEx(TypeRptJobParms& job);

// The page header's filer-type line for a payment-entity type and settlement-entity name: "Payment
// Settlement Entity (PSE) " (1), "EPF" (2), "TPP" (3), else "*Unknown Payment Entity Value: n";
// types 2 and 3 add " with PSE: " and the name, or "*INVALID/MISSING*" without one. At most 55
// characters.
std::string Form1099KFilerType(rt::BYTE payEntityType, const std::string& pseName);

// The transaction type of a form: "3rd Party" when its third-party check box is set (whatever the
// payment-card box holds), else "Pay Card" when the payment-card box is set, else "-?-".
std::string Form1099KTransType(long payCardChk, long thirdPartyChk);

}  // namespace kel::reports
