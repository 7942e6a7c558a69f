#pragma once
// The transaction summary report that the seven transaction tables share (Ag5498_Rpt,
// Ag1099R_Rpt, Ag1099Misc_Rpt, Ag1099Int_Rpt, AgW2G_Rpt, Ag1099Ltc_Rpt, AgW2_Rpt): one design
// run over a form table joined to its transaction table, with a member's data:
//
//   const TransactionMember& kAg1099R = ...;    // tables, layout, amount columns and slots
//   void Ag1099R_Rpt(TypeRptJobParms& job) { RunTransactionReport(kAg1099R, job); }
//
// A member is data plus the hooks its report adds (the 1099-MISC extra-amount column, the W-2
// subset modes and code totals).
//
// What a caller (the router) may rely on:
// - The run happens on the caller's thread; GlobalResponse then holds RequestCompleted (1) or
//   RequestCancelled (2). The job record comes back with ReportOrder 29, PrintTransactions and
//   what the print-options dialog changed.
// - Rows reach the report only through the view's SQL clause of the mode (selection.h); the log
//   or session number is a bound value. A mode the member does not serve shows the bad-mode
//   message after the print options and prints nothing.
// - Filer totals are 35 slots of DECIMAL(13,2), the run's 35 of DECIMAL(15,2); a total that
//   would not fit is reported ("report.totals.overflow") and the run ends without output.
// - No PDF is written without the previewer's Print to PDF button.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kelrpt.h"
#include "platform/runtime/values.h"
#include "reports/transactions/selection.h"

namespace kel::reports::transactions {

class TransactionRun;

// One amount of a transaction line: the transaction record's field and the slot it feeds.
struct AmountColumn {
    int slot = 0;       // 1 to 19, 25 to 28
    std::string field;  // "Box1Amt" (of the transaction table)
};

// What a member adds to the shared run; every hook defaults to nothing.
class TransactionHooks {
public:
    virtual ~TransactionHooks() = default;
    // OpenReport, right after the report's title is set.
    virtual void OpenReport(TransactionRun&) {}
    // After a valid row's amounts are added (not for a deleted row).
    virtual void AfterAmounts(TransactionRun&) {}
    // End of the rows, after the grand totals band.
    virtual void AfterGrandTotals(TransactionRun&) {}
    // The fields of the form or transaction record the hooks read that the layout does not
    // show ("FormW2:Box12aStr"): the view reads only the fields something uses.
    virtual std::vector<std::string> FieldsRead() const { return {}; }
};

// A member's names, from the form catalog (CatalogTransactionMember).
struct TransactionNames {
    std::string procedureName;  // "Ag1099R_Rpt": the error object's name, the caption of an untitled report
    rt::BYTE formType = 0;      // 14
    std::string formTable;      // "Form1099R": alias A, named by the read-error warning
    std::string agTable;        // "Ag1099R": alias B
};

// What a member states itself: its layout, amount columns, selection and hooks.
struct TransactionDesign {
    std::string layoutModule;   // "KelRpt$KelRpt030"
    std::string reportLabel;    // "P35$REPORT"
    std::string windowLabel;    // "P35$PROGRESSWINDOW"
    std::vector<AmountColumn> amounts;
    Selection selection = Selection::Family;
    std::function<std::unique_ptr<TransactionHooks>()> makeHooks;
};

struct TransactionMember : TransactionNames, TransactionDesign {};

// The member whose design is `design`, with the names of the catalog's form whose transaction
// report is `procedure`: the procedure name, the form type, the form table and the form's
// transaction table (glo::GetAgTableName); kel::Error for a report the catalog does not name.
TransactionMember CatalogTransactionMember(std::string_view procedure, TransactionDesign design);

// Runs the report of `member` for the job. See above for what it promises.
void RunTransactionReport(const TransactionMember& member, TypeRptJobParms& job);

// The seven members, for the registrations and the tests.
const TransactionMember& Ag5498Member();
const TransactionMember& Ag1099RMember();
const TransactionMember& Ag1099MiscMember();
const TransactionMember& Ag1099IntMember();
const TransactionMember& AgW2GMember();
const TransactionMember& Ag1099LtcMember();
const TransactionMember& AgW2Member();

}  // namespace kel::reports::transactions
