// Ag1099Misc_Rpt: the transaction summary report of Form1099Misc (KelRpt$KelRpt030 P18$REPORT),
// with its extra-amount column (slot 16), shown or hidden by the setting the 1099-MISC
// control-totals report shows its extra column by.
#include "reports/forms/form1099misc/form1099misc.h"
#include "reports/transactions/transaction_member.h"
#include "reports/transactions/transaction_run.h"

namespace kel::reports::transactions {
namespace {

class ExtraAmountColumn : public TransactionHooks {
public:
    void OpenReport(TransactionRun& run) override {
        re::Report& r = run.report();
        const Form1099MiscSettings::Column extra = Form1099MiscSettings::Read();
        if (!extra.show) {
            // Slot 16 is still summed and carried into the grand totals; only its controls go.
            for (const char* label : {"?PROMPTXTRAAMT1", "?AG1099MISC:XTRAAMT1", "?SUBTOTALXTRAAMT1", "?TOTALFORBOX_16",
                                      "?GRANDTOTALXTRAAMT1", "?GRANDTOTALS_16"})
                r.setHidden(label, true);
            return;
        }
        r.setText("?GRANDTOTALXTRAAMT1", r.text("?GRANDTOTALXTRAAMT1") + " " + extra.title);
    }
};

}  // namespace

const TransactionMember& Ag1099MiscMember() {
    static const TransactionMember m = CatalogTransactionMember("Ag1099Misc_Rpt", {
        .layoutModule = "KelRpt$KelRpt030",
        .reportLabel = "P18$REPORT",
        .windowLabel = "P18$PROGRESSWINDOW",
        .amounts = {{1, "Box1Amt"}, {2, "Box2Amt"}, {3, "Box3Amt"}, {4, "Box4Amt"}, {5, "Box5Amt"}, {6, "Box6Amt"},
                    {7, "Box7Amt"}, {8, "Box8Amt"}, {9, "Box10Amt"}, {10, "Box13Amt"}, {11, "Box14Amt"}, {12, "Box15aAmt"},
                    {13, "Box15bAmt"}, {14, "SWWithheldAmt"}, {15, "SWIncomeAmt"}, {16, "XtraAmt1"}},
        .selection = Selection::Family,
        .makeHooks = [] { return std::make_unique<ExtraAmountColumn>(); },
    });
    return m;
}

}  // namespace kel::reports::transactions
