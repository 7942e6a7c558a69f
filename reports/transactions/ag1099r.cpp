// Ag1099R_Rpt: the transaction summary report of Form1099R (KelRpt$KelRpt030 P35$REPORT).
#include "reports/transactions/transaction_member.h"

namespace kel::reports::transactions {

const TransactionMember& Ag1099RMember() {
    static const TransactionMember m{
        "Ag1099R_Rpt", 14, "Form1099R", "Ag1099R", "KelRpt$KelRpt030", "P35$REPORT", "P35$PROGRESSWINDOW",
        {{1, "Box1Amt"}, {2, "Box2aAmt"}, {3, "Box3Amt"}, {4, "Box4Amt"}, {5, "Box5Amt"}, {6, "Box6Amt"},
         {7, "Box8Amt"}, {8, "Box9bAmt"}, {9, "Box12Amt"}, {10, "SWIncomeAmt"}, {11, "Box15Amt"},
         {12, "LWIncomeAmt"}},
        Selection::Family,
        nullptr,  // no hooks: the shared run alone
    };
    return m;
}

}  // namespace kel::reports::transactions
