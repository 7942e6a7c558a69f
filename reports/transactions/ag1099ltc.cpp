// Ag1099Ltc_Rpt: the transaction summary report of Form1099Ltc (KelRpt$KelRpt031 P1$REPORT).
#include "reports/transactions/transaction_member.h"

namespace kel::reports::transactions {

const TransactionMember& Ag1099LtcMember() {
    static const TransactionMember m = CatalogTransactionMember("Ag1099Ltc_Rpt", {
        .layoutModule = "KelRpt$KelRpt031",
        .reportLabel = "P1$REPORT",
        .windowLabel = "P1$PROGRESSWINDOW",
        .amounts = {{1, "Box1Amt"}, {2, "Box2Amt"}},
        .selection = Selection::Family,
        .makeHooks = nullptr,  // no hooks: the shared run alone
    });
    return m;
}

}  // namespace kel::reports::transactions
