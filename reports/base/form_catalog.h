#pragma once
// The form catalog: one row per control-totals report procedure, each form's names written once.
// The router's tables (report_registry.h), the control-totals members (their names and layout),
// the transaction summaries (their form and transaction tables) and the procedure registration
// all read these rows; nothing else states a form's type, procedure, table, labels or layout.
//
// Form W-2 (type 20) has two rows: "FormW2_RptEx" without the SQL database and "FormW2_RptExSQL"
// with it; only the second has a transaction report. Every other form has one row, the same
// with and without SQL.
#include <span>
#include <string_view>

#include "reports/base/job_record.h"

namespace kel::base {

// Which databases a row serves.
enum class OnDatabase : BYTE { Any, NotSql, Sql };

struct FormEntry {
    BYTE formType;
    std::string_view procedure;      // "Form1098E_RptEx": the control-totals report procedure
    std::string_view table;          // "Form1098E": the form file, the prefix of filter and order texts
    std::string_view queryLabel;     // "FORM1098E": the query wizard's table label
    std::string_view layoutModule;   // "KelRpt$KelRpt002": the report's layout resource
    std::string_view transactionReport;  // "Ag1099Int_Rpt": the report of modes 32 to 38; "" none
    OnDatabase database = OnDatabase::Any;
};

// Every row, in form-type order.
std::span<const FormEntry> FormCatalog();
// The row of a control-totals procedure; kel::Error for a name that no row has.
const FormEntry& CatalogForm(std::string_view procedure);
// The row that serves a form type on the database (GLO:UseSQL), or null.
const FormEntry* CatalogFormOfType(BYTE formType, bool useSql);
// The row whose transaction report is `name`, or null.
const FormEntry* CatalogFormOfTransactionReport(std::string_view name);

}  // namespace kel::base
