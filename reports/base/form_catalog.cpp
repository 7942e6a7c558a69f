/*
 * Keeps the form rows in a compile-time table and answers lookups over it by linear scan: by
 * procedure name, by form type and database, or by transaction report name. The first match in
 * table order wins, so a key that fits several rows needs a further test to tell them apart. What
 * the functions return points into the constant table, so callers may keep it for the whole run. A
 * miss by procedure name throws, while the other two lookups return null and leave the decision to
 * the caller.
 */
#include "reports/base/form_catalog.h"

#include <string>

#include "platform/runtime/error.h"

namespace kel::base {
namespace {

using enum OnDatabase;

// type, procedure, table, query label, layout, transaction report. The page header's form-type
// text is the form's name (glo::GetFormName).
constexpr FormEntry kForms[] = {
    {1, "Form1098_RptEx", "Form1098", "FORM1098", "KelRpt$KelRpt011", ""},
    {2, "Form1099A_RptEx", "Form1099A", "FORM1099A", "KelRpt$KelRpt003", ""},
    {3, "Form1099B_RptEx", "Form1099B", "FORM1099B", "KelRpt$KelRpt014", ""},
    {4, "Form1099C_RptEx", "Form1099C", "FORM1099C", "KelRpt$KelRpt004", ""},
    {5, "Form1099DIV_RptEx", "Form1099Div", "FORM1099DIV", "KelRpt$KelRpt015", ""},
    {6, "Form1098E_RptEx", "Form1098E", "FORM1098E", "KelRpt$KelRpt002", ""},
    {7, "Form1099G_RptEx", "Form1099G", "FORM1099G", "KelRpt$KelRpt005", ""},
    {8, "Form1099Int_RptEx", "Form1099Int", "FORM1099INT", "KelRpt$KelRpt012", "Ag1099Int_Rpt"},
    {9, "Form1099LTC_RptEx", "Form1099Ltc", "FORM1099LTC", "KelRpt$KelRpt006", "Ag1099Ltc_Rpt"},
    {10, "Form1099Misc_RptEx", "Form1099Misc", "FORM1099MISC", "KelRpt$KelRpt020", "Ag1099Misc_Rpt"},
    {11, "Form1099MSA_RptEx", "Form1099Msa", "FORM1099MSA", "KelRpt$KelRpt007", ""},
    {12, "Form1099OID_RptEx", "Form1099OID", "FORM1099OID", "KelRpt$KelRpt008", ""},
    {13, "Form1099PATR_RptEx", "Form1099Patr", "FORM1099PATR", "KelRpt$KelRpt016", ""},
    {14, "Form1099R_RptEx", "Form1099R", "FORM1099R", "KelRpt$KelRpt013", "Ag1099R_Rpt"},
    {15, "Form1099S_RptEx", "Form1099S", "FORM1099S", "KelRpt$KelRpt017", ""},
    {16, "Form1098T_RptEx", "Form1098T", "FORM1098T", "KelRpt$KelRpt019", ""},
    {17, "Form5498_RptEx", "Form5498", "FORM5498", "KelRpt$KelRpt021", "Ag5498_Rpt"},
    {18, "Form5498MSA_RptEx", "Form5498Msa", "FORM5498MSA", "KelRpt$KelRpt009", ""},
    {19, "FormW2G_RptEx", "FormW2G", "FORMW2G", "KelRpt$KelRpt018", "AgW2G_Rpt"},
    {20, "FormW2_RptEx", "FormW2", "FormW2", "KelRpt$KelRpt027", "", NotSql},
    {20, "FormW2_RptExSQL", "FormW2", "FormW2", "KelRpt$KelRpt028", "AgW2_Rpt", Sql},
    {22, "Form1042S_RptEx", "Form1042S", "FORM1042S", "KelRpt$KelRpt029", ""},
    {23, "Form1099Q_RptEx", "Form1099Q", "FORM1099Q", "KelRpt$KelRpt022", ""},
    {24, "Form1099Cap_RptEx", "Form1099Cap", "FORM1099CAP", "KelRpt$KelRpt024", ""},
    {25, "Form1099H_RptEx", "Form1099H", "FORM1099H", "KelRpt$KelRpt025", ""},
    {26, "Form5498ESA_RptEx", "Form5498Esa", "FORM5498ESA", "KelRpt$KelRpt023", ""},
    {27, "Form1098C_RptEx", "Form1098C", "FORM1098C", "KelRpt$KelRpt026", ""},
    {29, "Form3921_RptEx", "Form3921", "FORM3921", "KelRpt$KelRpt035", ""},
    {30, "Form3922_RptEx", "Form3922", "FORM3922", "KelRpt$KelRpt036", ""},
    {32, "Form1099K_RptEx", "Form1099K", "FORM1099K", "KelRpt$KelRpt037", ""},
    {38, "Form8966_RptEx", "Form8966", "FORM8966", "KelRpt$KelRpt037", ""},
    {47, "Form1098F_RptEx", "Form1098F", "FORM1098F", "KelRpt$KelRpt037", ""},
};

// An Any row passes for either flag. Otherwise the inner comparison is true for an Sql row and
// false for a NotSql row, and that must equal the flag: with useSql false, NotSql gives false ==
// false and serves, while Sql gives true == false and does not.
bool Serves(const FormEntry& f, bool useSql) {
    return f.database == Any || (f.database == Sql) == useSql;
}

}  // namespace

std::span<const FormEntry> FormCatalog() { return kForms; }

// The match is exact and case-sensitive. The database plays no part here, because the two W-2 rows
// have different procedure names and each can be fetched by its own.
const FormEntry& CatalogForm(std::string_view procedure) {
    for (const FormEntry& f : kForms)
        if (f.procedure == procedure) return f;
    throw kel::Error("form catalog: no form has the report procedure \"" + std::string(procedure) + "\"");
}

// Type 20 with useSql true passes over the NotSql row and returns the one after it. A number
// without a row, such as 21 or 28, gives null.
const FormEntry* CatalogFormOfType(BYTE formType, bool useSql) {
    for (const FormEntry& f : kForms)
        if (f.formType == formType && Serves(f, useSql)) return &f;
    return nullptr;
}

const FormEntry* CatalogFormOfTransactionReport(std::string_view name) {
    // Rows without a transaction report hold an empty text, so an empty name would otherwise match
    // the first row, form type 1.
    if (name.empty()) return nullptr;
    for (const FormEntry& f : kForms)
        if (f.transactionReport == name) return &f;
    return nullptr;
}

}  // namespace kel::base
