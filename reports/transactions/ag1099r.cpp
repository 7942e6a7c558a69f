// Ag1099R_Rpt: the transaction summary report of Form1099R (KelRpt$KelRpt030 P35$REPORT).
#include "reports/transactions/transaction_member.h"

namespace kel::reports::transactions {

const TransactionMember& Ag1099RMember() {
    static const TransactionMember m = CatalogTransactionMember("Ag1099R_Rpt", {
        .layoutModule = "KelRpt$KelRpt030",
        .reportLabel = "P35$REPORT",
        .windowLabel = "P35$PROGRESSWINDOW",
        .amounts = {{1, "Box1Amt"}, {2, "Box2aAmt"}, {3, "Box3Amt"}, {4, "Box4Amt"}, {5, "Box5Amt"}, {6, "Box6Amt"},
                    {7, "Box8Amt"}, {8, "Box9bAmt"}, {9, "Box12Amt"}, {10, "SWIncomeAmt"}, {11, "Box15Amt"},
                    {12, "LWIncomeAmt"}},
        .selection = Selection::Family,
        .makeHooks = nullptr,  // no hooks: the shared run alone
    });
    return m;
}

}  // namespace kel::reports::transactions
