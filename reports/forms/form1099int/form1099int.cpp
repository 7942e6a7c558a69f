/*
 * Sets up this form for the shared control-totals procedure, including a state breakdown and a
 * listing of transaction rows. RunControlTotals gets the member and the job; the member's factory
 * makes the hooks, which pass the static state and transaction data to their base class and bind
 * the text columns of a transaction line. Those bindings read the transaction table's current
 * record when they are evaluated, so they follow the listing from row to row.
 */
#include "reports/forms/form1099int/form1099int.h"

#include <memory>
#include <string>

#include "reports/base/report_registry.h"
#include "platform/dict/managers.h"
#include "platform/runtime/bind.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"
#include "reports/forms/variant_hooks.h"

namespace kel::reports {

namespace {

using Adds = TotalsSlot::Adds;

// The Box 14 CUSIP number is not offered to the query wizard.
const std::vector<DescriptorRow> kOwnRows = {
    {"2nd TIN Notice", "TinNotice", "@n3", 1, 2, 2, "2nd Tin Notice"},
    {"FATCA filing requirement checkbox", "FatcaChk", "@n3", 1, 2, 2, "FATCA"},
    {"Noncontractual Interest", "XtraIntType", "@n3", 1, 2, 2, "Noncontractual"},
    {"Box 1 Amount", "Box1Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 2 Amount", "Box2Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 3 Amount", "Box3Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 4 Amount", "Box4Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 5 Amount", "Box5Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 6 Amount", "Box6Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 7 Country", "Box7Str", "@s20", 20, 1, 1, ""},
    {"Box 8 Amount", "Box8Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 9 Amount", "Box9Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 10 Amount", "Box10Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 11 Amount", "Box11Amt", "@n_13.2", 12, 2, 1, ""},
    {"Box 12 Amt: Bond Ppremium", "Box12Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 13 Amount", "Box13Amt", "@n_13.2", 12, 2, 1, ""},
    {"SW State", "SWState", "@s2", 2, 1, 1, ""},
    {"SW State ID", "SWStateID", "@s20", 20, 1, 1, ""},
    {"SW Tax Withheld", "SWWithheldAmt", "@n16.2B", 12, 2, 1, ""},
};

// The common rows, with this form's text for the tax state.
std::vector<DescriptorRow> Rows() {
    std::vector<DescriptorRow> rows = WithCommonRows(kOwnRows);
    // Changes the description in this local list, so other forms keep the common text. A list
    // without TaxState would pass through unchanged.
    for (DescriptorRow& r : rows)
        if (r.field == "TaxState") r.description = "Recipient Tax State";
    return rows;
}

// Both variants; the transaction line's text columns read the row the listing has loaded (the
// amount columns are set by the listing itself).
class Form1099IntHooks : public VariantHooks {
public:
    // Both addresses point to function-local statics, which outlive any hooks object.
    Form1099IntHooks() : VariantHooks(&Form1099IntStates(), &Form1099IntTransactions()) {}
    void BindNames(ControlTotalsRun& run) override {
        // The base class binds its own names first; the four below are added to them.
        VariantHooks::BindNames(run);
        const std::string& table = Form1099IntTransactions().table;
        // A reference, not a copy: a copy would freeze the columns at the values present when the
        // names were bound.
        const dict::Record& row = dict::Access(table).file().record();
        rt::BindScopes& b = rt::threadBindings();
        // The bound name is the table, a colon and the field. The lambda keeps the record by
        // reference, so the record must live as long as the binding, and copies the field pointer,
        // which is sound because it points to a string literal.
        for (const char* field : {"Box7Str", "BoxCUSIP", "SWState", "SWStateID"})
            b.bindVariable(table + ":" + field, [&row, field] { return rt::ExprValue(row.getText(field)); });
    }
};

}  // namespace

const StateTotalsMember& Form1099IntStates() {
    static const StateTotalsMember states{"SWState", "SWStateID", "SWWithheldAmt", "", "(not specified)"};
    return states;
}

const TransactionLinesMember& Form1099IntTransactions() {
    static const TransactionLinesMember lines = [] {
        TransactionLinesMember t = CatalogTransactionLines("Form1099Int_RptEx");
        // This slot must stay out of the member's totals, or forms and listed rows would be added
        // together in one count.
        t.counterSlot = 34;
        // These are fewer than the form's totalled amounts: Boxes 10 to 13 have slots in the
        // member but no amount column here. Box 7 is text and is bound by the hooks instead.
        t.amountFields = {"Box1Amt", "Box2Amt", "Box3Amt", "Box4Amt", "Box5Amt", "Box6Amt", "Box8Amt", "Box9Amt", "SWWithheldAmt"};
        t.sqlOnly = true;
        t.countLine = TransactionLinesMember::CountLine::Always;
        return t;
    }();
    return lines;
}

const ControlTotalsMember& Form1099IntMember() {
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m = CatalogMember("Form1099Int_RptEx");
        // Needs m.table, so it has to follow CatalogMember. Rows returns a new list, from which
        // the text is made once for the life of the program.
        m.fieldDescriptor = DescriptorText(m.table, Rows());
        // Slot 34 (transactions) is left to the transaction lines; slot 15 holds Box 17.
        m.totals = {
            {1, Adds::BoxAmount, "Box1Amt"},          {2, Adds::BoxAmount, "Box2Amt"},
            {3, Adds::BoxAmount, "Box3Amt"},          {4, Adds::BoxAmount, "Box4Amt"},
            {5, Adds::BoxAmount, "Box5Amt"},          {6, Adds::BoxAmount, "Box6Amt"},
            {8, Adds::BoxAmount, "Box8Amt"},          {9, Adds::BoxAmount, "Box9Amt"},
            {10, Adds::BoxAmount, "Box10Amt"},        {11, Adds::BoxAmount, "Box11Amt"},
            {12, Adds::BoxAmount, "Box12Amt"},        {13, Adds::BoxAmount, "Box13Amt"},
            {15, Adds::BoxAmount, "SWWithheldAmt"},   {30, Adds::EveryForm, ""},
            {31, Adds::BlankField, "RcpTIN"},
            // The two check boxes count by their value; the noncontractual mark counts once.
            {32, Adds::FieldValue, "TinNotice"},      {35, Adds::FieldValue, "FatcaChk"},
            {33, Adds::NonZero, "XtraIntType"},
        };
        // The form uses its own hooks class here because the plain VariantHooks would leave the
        // four text columns of the transaction line unbound.
        m.makeHooks = [] { return std::make_unique<Form1099IntHooks>(); };
        return m;
    }();
    return member;
}

void Form1099Int_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1099IntMember(), job); }

KEL_REPORT_PROCEDURE(Form1099Int_RptEx);

}  // namespace kel::reports
