// AgW2G_Rpt: the transaction summary report of FormW2G (KelRpt$KelRpt031 P18$REPORT).
#include "reports/transactions/transaction_member.h"

namespace kel::reports::transactions {

const TransactionMember& AgW2GMember() {
    static const TransactionMember m{
        "AgW2G_Rpt", 19, "FormW2G", "AgW2G", "KelRpt$KelRpt031", "P18$REPORT", "P18$PROGRESSWINDOW",
        {{1, "Box1Amt"}, {2, "Box4Amt"}, {3, "Box7Amt"}, {4, "SWWithheldAmt"}},
        Selection::Family,
        nullptr,  // no hooks: the shared run alone
    };
    return m;
}

}  // namespace kel::reports::transactions
