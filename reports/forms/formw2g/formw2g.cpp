/*
 * Supplies data rather than control flow: FormW2G_RptEx passes one member to RunControlTotals,
 * which does the run. The names in that member come from the form catalog, looked up by the
 * procedure's own name, and the slots, descriptor rows and hooks are added here. Member, state and
 * transaction data are function-local statics, built on first use and unchanged afterwards.
 */
#include "reports/forms/formw2g/formw2g.h"

#include <memory>

#include "reports/base/report_registry.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"
#include "reports/forms/variant_hooks.h"

namespace kel::reports {

namespace {
using Adds = TotalsSlot::Adds;

// Only this form's own fields; WithCommonRows adds the shared ones. Text rows repeat the picture's
// length as the fourth value: @s20 goes with 20. The vector is filled at start-up, so static
// initialisers of other files must not call FormW2GMember.
const std::vector<DescriptorRow> kOwnRows = {
    {"Box 1 Amount", "Box1Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 2 Date Won", "Box2Date", "@d17b", 4, 2, 1, ""},
    {"Box 3 type of wager", "Box3Str", "@s15", 15, 1, 1, ""},
    {"Box 4 Fed W/H", "Box4Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 5 Transaction", "Box5Str", "@s15", 15, 1, 1, ""},
    {"Box 6 Race", "Box6Str", "@s15", 15, 1, 1, ""},
    {"Box 7 Amount", "Box7Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 8 Cashier", "Box8Str", "@s15", 15, 1, 1, ""},
    {"Box 10 Window", "Box10Str", "@s15", 15, 1, 1, ""},
    {"Box 11 First I.D.", "Box11Str", "@s15", 15, 1, 1, ""},
    {"First type of identification", "IdentType1", "@s1", 1, 1, 1, ""},
    {"State or Country for the first identification type", "IdentCode1", "@s2", 2, 1, 1, ""},
    {"Box 12 Second I.D.", "Box12Str", "@s15", 15, 1, 1, ""},
    {"Second type of identification", "IdentType2", "@s1", 1, 1, 1, ""},
    {"State or Country for the second identification type", "IdentCode2", "@s2", 2, 1, 1, ""},
    {"Box 13 State Abbrev", "SWState", "@s2", 2, 1, 1, ""},
    {"Box 13 State ID", "SWStateID", "@s20", 20, 1, 1, ""},
    {"Box 14 State Winnings", "SWIncomeAmt", "@n16.2B", 12, 2, 1, ""},
    {"Box 15 State W/H", "SWWithheldAmt", "@n16.2B", 12, 2, 1, ""},
    {"Box 16 Local winnings", "LWIncomeAmt", "@n16.2B", 12, 2, 1, ""},
    {"Box 17 Local W/H", "LWWithheldAmt", "@n16.2B", 12, 2, 1, ""},
    {"Box 18 locality", "LWLocality", "@s14", 14, 1, 1, ""},
};
}  // namespace

const StateTotalsMember& FormW2GStates() {
    // Initialised by position: withholding stands before income, against the box order, and both
    // are plain field names, so the compiler would not notice a swap.
    static const StateTotalsMember states{"SWState", "SWStateID", "SWWithheldAmt", "SWIncomeAmt", "(not specified in Box 13)"};
    return states;
}

const TransactionLinesMember& FormW2GTransactions() {
    static const TransactionLinesMember lines = [] {
        TransactionLinesMember t = CatalogTransactionLines("FormW2G_RptEx");
        t.counterSlot = 21;
        t.amountFields = {"Box1Amt", "Box4Amt", "Box7Amt", "SWWithheldAmt"};
        t.countLine = TransactionLinesMember::CountLine::SqlAndPrintTransactions;
        return t;
    }();
    return lines;
}

// An amount slot carries its box's number, so LWIncomeAmt of Box 16 adds to slot 16. Slot 22
// depends on a blank RcpTIN instead.
const ControlTotalsMember& FormW2GMember() {
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m = CatalogMember("FormW2G_RptEx");
        // The form count is the run's TotalFormCount; slot 21 is the transaction lines'.
        m.totals = {
            {1, Adds::BoxAmount, "Box1Amt"},        {4, Adds::BoxAmount, "Box4Amt"},
            {7, Adds::BoxAmount, "Box7Amt"},        {14, Adds::BoxAmount, "SWIncomeAmt"},
            {15, Adds::BoxAmount, "SWWithheldAmt"}, {16, Adds::BoxAmount, "LWIncomeAmt"},
            {17, Adds::BoxAmount, "LWWithheldAmt"}, {22, Adds::BlankField, "RcpTIN"},
        };
        // Needs m.table, which CatalogMember has already set.
        m.fieldDescriptor = DescriptorText(m.table, WithCommonRows(kOwnRows));
        m.printLines = 5;
        // Each call makes a new hooks object, but the two addresses point to statics, which
        // outlive it.
        m.makeHooks = [] { return std::make_unique<VariantHooks>(&FormW2GStates(), &FormW2GTransactions()); };
        return m;
    }();
    return member;
}

void FormW2G_RptEx(TypeRptJobParms& job) { RunControlTotals(FormW2GMember(), job); }

KEL_REPORT_PROCEDURE(FormW2G_RptEx);

}  // namespace kel::reports
