// Ag1099Int_Rpt: the transaction summary report of Form1099Int (KelRpt$KelRpt030 P1$REPORT).
#include "reports/transactions/transaction_member.h"

namespace kel::reports::transactions {

const TransactionMember& Ag1099IntMember() {
    static const TransactionMember m = CatalogTransactionMember("Ag1099Int_Rpt", {
        .layoutModule = "KelRpt$KelRpt030",
        .reportLabel = "P1$REPORT",
        .windowLabel = "P1$PROGRESSWINDOW",
        .amounts = {{1, "Box1Amt"}, {2, "Box2Amt"}, {3, "Box3Amt"}, {4, "Box4Amt"}, {5, "Box5Amt"}, {6, "Box6Amt"},
                    {8, "Box8Amt"}, {9, "Box9Amt"}},
        .selection = Selection::Family,
        .makeHooks = nullptr,  // no hooks: the shared run alone
    });
    return m;
}

}  // namespace kel::reports::transactions
