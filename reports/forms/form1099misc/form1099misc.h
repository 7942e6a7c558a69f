#pragma once
// Form 1099-MISC (miscellaneous income), form type 10: the member data of the shared
// control-totals procedure, with both variants (the state breakdown of Boxes 16 to 18 and the
// transaction lines of its Ag1099Misc rows), the optional extra amount column, the two lines of
// the optional text, and check-box counts that add the check box's byte.
#include <array>
#include <string>

#include "kelrpt.h"
#include "platform/runtime/values.h"
#include "reports/forms/control_totals.h"
#include "reports/forms/state_totals.h"
#include "reports/forms/transaction_lines.h"

namespace kel::reports {

// The extra amount column's settings (the application's preferences). Off by default: the
// column, its prompts and its total are hidden.
struct Form1099MiscSettings {
    static inline rt::BYTE ShowXtraAmt1 = 0;
    static inline std::string TitleXtraAmt1;

    // What a run of the 1099-MISC control-totals or transaction report shows, read once per run:
    // [Preferences] ShowXtraAmt1= (0 hides the column, any other number shows it) and
    // TitleXtraAmt1= of the settings file (GLO:SystemINI); a setting the file does not hold is
    // the value above. kel::Error for a ShowXtraAmt1 that is not a number.
    struct Column {
        bool show = false;
        std::string title;
    };
    static Column Read();
};

const ControlTotalsMember& Form1099MiscMember();
// The report procedure the router's table names for the form type.
void Form1099Misc_RptEx(TypeRptJobParms& job);
const StateTotalsMember& Form1099MiscStates();
const TransactionLinesMember& Form1099MiscTransactions();

// The optional text broken into lines of at most 30 characters; lines 1 and 2 print.
std::array<rt::String<30>, 5> Form1099MiscTextLines(std::string_view optionalText);

}  // namespace kel::reports
