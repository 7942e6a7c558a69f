#pragma once
// Form 1042-S (foreign person's U.S. source income), form type 22: the member data of the shared
// control-totals procedure, with the state withholding breakdown, the Country fields in the query
// wizard, the intermediary name and address texts, the payer, agent and intermediary TINs
// formatted for print, the session-type selection of report modes 2 and 3 and report mode 13
// (Form 1042-T session) in place of mode 10.
#include <string>

#include "kelrpt.h"
#include "reports/forms/control_totals.h"
#include "reports/forms/state_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form1042SMember();
const StateTotalsMember& Form1042SStates();
// The report procedure the router's table names for the form type.
void Form1042S_RptEx(TypeRptJobParms& job);

// The intermediary's Box 15d text: the non-blank name lines, clipped, joined by CR LF; at most
// 120 characters.
std::string Form1042SNqiName(const std::string& name1, const std::string& name2, const std::string& name3);
// The intermediary's address text: the non-blank first and second lines and city joined by CR
// LF, then ", " state and " " ZIP (no separator while the text is blank); at most 160 characters.
std::string Form1042SNqiAddress(const std::string& add1, const std::string& add2, const std::string& city,
                                const std::string& state, const std::string& zip);
// Whether a form passes the session-type rule of report modes 2 and 3.
bool Form1042SSessionTypeKeeps(int sessionType, bool correction, bool proRata, bool voided);

}  // namespace kel::reports
