// Ag5498_Rpt: the transaction summary report of Form5498 (KelRpt$KelRpt030 P52$REPORT).
#include "reports/transactions/transaction_member.h"

namespace kel::reports::transactions {

const TransactionMember& Ag5498Member() {
    static const TransactionMember m = CatalogTransactionMember("Ag5498_Rpt", {
        .layoutModule = "KelRpt$KelRpt030",
        .reportLabel = "P52$REPORT",
        .windowLabel = "P52$PROGRESSWINDOW",
        .amounts = {{1, "Box1Amt"}, {2, "Box2Amt"}, {3, "Box3Amt"}, {4, "Box4Amt"}, {5, "Box5Amt"}, {6, "Box6Amt"},
                    {7, "Box8Amt"}, {8, "Box9Amt"}, {9, "Box10Amt"}},
        .selection = Selection::Family,
        .makeHooks = nullptr,  // no hooks: the shared run alone
    });
    return m;
}

}  // namespace kel::reports::transactions
