// AgW2G_Rpt: the transaction summary report of FormW2G (KelRpt$KelRpt031 P18$REPORT).
#include "reports/transactions/transaction_member.h"

namespace kel::reports::transactions {

const TransactionMember& AgW2GMember() {
    static const TransactionMember m = CatalogTransactionMember("AgW2G_Rpt", {
        .layoutModule = "KelRpt$KelRpt031",
        .reportLabel = "P18$REPORT",
        .windowLabel = "P18$PROGRESSWINDOW",
        .amounts = {{1, "Box1Amt"}, {2, "Box4Amt"}, {3, "Box7Amt"}, {4, "SWWithheldAmt"}},
        .selection = Selection::Family,
        .makeHooks = nullptr,  // no hooks: the shared run alone
    });
    return m;
}

}  // namespace kel::reports::transactions
