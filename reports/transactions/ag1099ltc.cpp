// Ag1099Ltc_Rpt: the transaction summary report of Form1099Ltc (KelRpt$KelRpt031 P1$REPORT).
#include "reports/transactions/transaction_member.h"

namespace kel::reports::transactions {

const TransactionMember& Ag1099LtcMember() {
    static const TransactionMember m{
        "Ag1099Ltc_Rpt", 9, "Form1099Ltc", "Ag1099Ltc", "KelRpt$KelRpt031", "P1$REPORT", "P1$PROGRESSWINDOW",
        {{1, "Box1Amt"}, {2, "Box2Amt"}},
        Selection::Family,
        nullptr,  // no hooks: the shared run alone
    };
    return m;
}

}  // namespace kel::reports::transactions
