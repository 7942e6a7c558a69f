#pragma once
// Form W-2 (wage and tax statement), form type 20, in two reports of one design: without and with
// the SQL back end:
// the member data of the shared control-totals procedure with its own rules - the payer-type
// filter (settled once at start-up outside the session modes), the W-3 and W-3c session modes
// 11 and 12, the control-number order 26, a correction column with the correction type alone,
// and the Box 12 amounts summed per code over the whole run and printed after the last filer's
// totals, before the grand totals.
#include <string>
#include <vector>

#include "kelrpt.h"
#include "platform/runtime/decimal.h"
#include "reports/forms/control_totals.h"

namespace kel::reports {

const ControlTotalsMember& FormW2Member();
// The report procedure the router's table names for form type 20 (GLO:UseSQL off).
void FormW2_RptEx(TypeRptJobParms& job);
// The same report on the SQL database (GLO:UseSQL on, its default): the four auxiliary amounts
// in slots 23 to 26 instead of the second state line, and each W-2's transaction rows (AgW2)
// listed under it when the job asks for them, counted in slot 31.
const ControlTotalsMember& FormW2SqlMember();
void FormW2_RptExSQL(TypeRptJobParms& job);

// Box 12 totals per code over one run: ordered by the code's characters (case distinct), one
// entry per code; "??" stands for an entry with an amount and no code.
struct Box12Code {
    std::string Code;  // two characters, left-justified
    rt::Decimal Total;
};
class Box12Codes {
public:
    // One form's entry: nothing when the code is blank and the amount zero; else `code` is
    // rewritten as the form shows it ("??" for a blank code, left-justified otherwise) and the
    // amount is added to that code's total. A total that would not fit DECIMAL(17,2) throws
    // TotalsOverflow.
    void Add(std::string& code, const rt::Decimal& amount);
    const std::vector<Box12Code>& entries() const { return entries_; }
    void Clear() { entries_.clear(); }

private:
    std::vector<Box12Code> entries_;
};

}  // namespace kel::reports
