/*
 * Configures the shared control-totals procedure for a form that uses both variants, the state
 * breakdown and the transaction lines. The cached member holds slots, descriptor text and a hooks
 * factory; the hooks hand the two variant descriptions to their base class and choose three
 * pictures for each form. Slot numbers tie the parts together: the transaction lines write to a
 * slot that the member's own list leaves out.
 */
#include "reports/forms/form1099r/form1099r.h"

#include <memory>

#include "reports/base/report_registry.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"
#include "reports/forms/variant_hooks.h"

namespace kel::reports {

namespace {
using Adds = TotalsSlot::Adds;

// The FATCA indicator is offered as an entry, unlike the other indicators.
const std::vector<DescriptorRow> kOwnRows = {
    {"FATCA filing requirement checkbox", "FatcaChk", "@n3", 1, 2, 1, ""},
    {"Alternate account/PACE key", "AltRcpAccount", "@s40", 40, 1, 1, ""},
    {"Box 11 Roth Year", "RothYear1", "@N4b", 4, 2, 1, ""},
    {"Box 1 Amount", "Box1Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 2a Amount", "Box2aAmt", "@n16.2B", 12, 2, 1, ""},
    {"Box 2b Not deter. checkbox", "Box2bChk1", "@n3", 1, 2, 2, "Box 2b Not deter."},
    {"Box 2b Total dist. checkbox", "Box2bChk2", "@n3", 1, 2, 2, "Box 2b Total dist."},
    {"Box 3 Amount", "Box3Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 4 Amount", "Box4Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 5 Amount", "Box5Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 6 Amount", "Box6Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 7 Dist. code", "Box7Str", "@s2", 2, 1, 1, ""},
    {"Box 7 IRA/SEP/SIMPLE Checkbox", "Box7Chk", "@n3", 1, 2, 2, "Box 7 IRA/SEP/SIMPLE"},
    {"Box 8 Amount", "Box8Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 8 Percent", "Box8Num", "@n3", 1, 2, 1, ""},
    {"Box 9a Percent", "Box9aNum", "@n3", 1, 2, 1, ""},
    {"Box 9b Amount", "Box9bAmt", "@n16.2B", 12, 2, 1, ""},
    {"Box 10: Amount alloc to IRR w/in 5 years", "Box10Amt", "@n16.2B", 12, 2, 1, ""},
    {"BoxPaymentDate", "BoxPaymentDate", "@D2B", 4, 2, 1, ""},
    {"Box 12 Amount", "SWWithheldAmt", "@n16.2B", 12, 2, 1, ""},
    {"Box 13 State Abbrev", "SWState", "@s2", 2, 1, 1, ""},
    {"Box 13 State ID", "SWStateID", "@s20", 20, 1, 1, ""},
    {"Box 14 Amount", "SWIncomeAmt", "@n16.2B", 12, 2, 1, ""},
    {"Box 15 Amount", "LWWithheldAmt", "@n16.2B", 12, 2, 1, ""},
    {"Box 16 Locality", "LWLocality", "@s14", 14, 1, 1, ""},
    {"Box 17 Amount", "LWIncomeAmt", "@n16.2B", 12, 2, 1, ""},
};

class Form1099RHooks : public VariantHooks {
public:
    // Both getters return function-local statics, built here at the latest, so the two addresses
    // outlive each hooks object.
    Form1099RHooks() : VariantHooks(&Form1099RStates(), &Form1099RTransactions()) {}
    void AfterTotals(ControlTotalsRun& run) override {
        const dict::Record& r = run.record();
        // Runs before the base class step, so whatever that step does with the report already
        // finds the pictures of the current form and not those of the previous one.
        SetForm1099RPictures(run.report(), static_cast<long>(r.getLong("Box2bChk1")), static_cast<long>(r.getLong("Box9aNum")));
        VariantHooks::AfterTotals(run);
    }
    std::vector<std::string> FieldsRead(const ControlTotalsRun& run) const override {
        // Starts from the base class list, so the fields of the two variants are kept, and adds
        // the two that AfterTotals reads itself.
        std::vector<std::string> f = VariantHooks::FieldsRead(run);
        f.insert(f.end(), {"Box2bChk1", "Box9aNum"});
        return f;
    }
};
}  // namespace

void SetForm1099RPictures(re::Report& report, long box2bChk1, long box9aNum) {
    // The trailing b blanks a zero. With Box2bChk1 at 0, a Box 2a amount of 0 prints as a zero;
    // with 1, or any other value, it stays blank. An amount that is not zero prints either way.
    report.setPicture("?FORM1099R:BOX2AAMT", box2bChk1 != 0 ? "@N(18.2)b" : "@N(18.2)");
    // Boxes 9a and 9b switch together. At 50 percent, a Box 9b amount of 0 prints as a zero; at 0
    // percent both boxes stay blank when zero. The test is for more than 0, so a negative
    // percentage is treated like a missing one.
    report.setPicture("?FORM1099R:BOX9ANUM", box9aNum > 0 ? "@N3" : "@N3b");
    report.setPicture("?FORM1099R:BOX9BAMT", box9aNum > 0 ? "@N(18.2)" : "@N(18.2)b");
}

const StateTotalsMember& Form1099RStates() {
    static const StateTotalsMember states{"SWState", "SWStateID", "SWWithheldAmt", "SWIncomeAmt", "(not specified in Box 11)"};
    return states;
}

const TransactionLinesMember& Form1099RTransactions() {
    static const TransactionLinesMember lines = [] {
        TransactionLinesMember t = CatalogTransactionLines("Form1099R_RptEx");
        // The totals list in Form1099RMember must not use this slot, or the row count and a form
        // total would add up in the same place.
        t.counterSlot = 32;
        t.amountFields = {"Box1Amt",  "Box3Amt",  "Box5Amt",  "Box8Amt",  "Box12Amt",    "Box15Amt",
                          "Box2aAmt", "Box4Amt",  "Box6Amt",  "Box9bAmt", "SWIncomeAmt", "LWIncomeAmt"};
        t.countLine = TransactionLinesMember::CountLine::Always;
        return t;
    }();
    return lines;
}

const ControlTotalsMember& Form1099RMember() {
    static const ControlTotalsMember member = [] {
        // Where a box has parts, its slot takes the amount: slot 2 is Box 2a, while the two Box 2b
        // check boxes count in 33 and 34, and slot 9 is Box 9b, because 9a is a percentage. Slot
        // 11 adds AuxAmt1; the Box 11 entry of the rows above is a year.
        ControlTotalsMember m = CatalogMember("Form1099R_RptEx");
        // Slot 30 is the printed form count; slot 32 counts the listed transaction rows (the
        // transaction lines add it); slots 7, 13 and 16 stay empty.
        m.totals = {
            {1, Adds::BoxAmount, "Box1Amt"},        {2, Adds::BoxAmount, "Box2aAmt"},
            {3, Adds::BoxAmount, "Box3Amt"},        {4, Adds::BoxAmount, "Box4Amt"},
            {5, Adds::BoxAmount, "Box5Amt"},        {6, Adds::BoxAmount, "Box6Amt"},
            {8, Adds::BoxAmount, "Box8Amt"},        {9, Adds::BoxAmount, "Box9bAmt"},
            {10, Adds::BoxAmount, "Box10Amt"},      {11, Adds::BoxAmount, "AuxAmt1"},
            {12, Adds::BoxAmount, "SWWithheldAmt"}, {14, Adds::BoxAmount, "SWIncomeAmt"},
            {15, Adds::BoxAmount, "LWWithheldAmt"}, {17, Adds::BoxAmount, "LWIncomeAmt"},
            {31, Adds::BlankField, "RcpTIN"},       {33, Adds::CheckedBox, "Box2bChk1"},
            {34, Adds::CheckedBox, "Box2bChk2"},    {35, Adds::CheckedBox, "Box7Chk"},
            {36, Adds::CheckedBox, "FatcaChk"},     {30, Adds::EveryForm, ""},
        };
        m.fieldDescriptor = DescriptorText(m.table, WithCommonRows(kOwnRows));
        m.printLines = 6;
        m.makeHooks = [] { return std::make_unique<Form1099RHooks>(); };
        return m;
    }();
    return member;
}

void Form1099R_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1099RMember(), job); }

KEL_REPORT_PROCEDURE(Form1099R_RptEx);

}  // namespace kel::reports
