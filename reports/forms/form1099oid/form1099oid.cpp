/*
 * Supplies the settings and hooks with which the shared control-totals procedure prints this form.
 * RunControlTotals gets one cached member; its makeHooks creates the hooks object, which brings in
 * the state breakdown and changes two captions when the report opens. The breakdown, slot 13 and
 * the descriptor rows all name SWWithheldAmt, so a change of that field has to be made in all
 * three.
 */
#include "reports/forms/form1099oid/form1099oid.h"

#include <memory>
#include <string>

#include "reports/base/report_registry.h"
#include "platform/dict/globals.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"
#include "reports/forms/variant_hooks.h"

namespace kel::reports {

namespace {

using Adds = TotalsSlot::Adds;

const std::vector<DescriptorRow> kOwnRows = {
    {"2nd TIN Notice", "TinNotice", "@n3", 1, 2, 2, "2nd Tin Notice"},
    {"FATCA filing requirement checkbox", "FatcaChk", "@n3", 1, 2, 2, "FATCA"},
    {"Box 1 Amount", "Box1Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 2 Amount", "Box2Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 3 Amount", "Box3Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 4 Amount", "Box4Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 5 Amount", "Box5Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 6: Acquisition premium", "Box6Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 7 Description", "Box7Str", "@s94", 94, 1, 1, ""},
    {"Box 8 Amount", "Box8Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 9 Amount", "Box9Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 10: Bond premium (2016 & up)", "Box10Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 11 Amount", "Box11Amt", "@n_13.2", 12, 2, 1, ""},
    {"Box 12 State", "SWState", "@s2", 2, 1, 1, ""},
    {"Box 13 State ID", "SWStateID", "@s20", 20, 1, 1, ""},
    {"Box 14 State Amount", "SWWithheldAmt", "@n_13.2", 12, 2, 1, ""},
};

// The state breakdown, and the display tax year after the Box 1 captions of the column headings
// and of the totals band. It appends to the captions' current texts: OpenReport runs once.
class Form1099OIDHooks : public VariantHooks {
public:
    // The breakdown is handed over by address, which stays valid because the getter returns a
    // function-local static. The null second argument stands where the 1099-R hooks pass their
    // transaction lines.
    Form1099OIDHooks() : VariantHooks(&Form1099OIDStates(), nullptr) {}
    void OpenReport(ControlTotalsRun& run) override {
        VariantHooks::OpenReport(run);
        re::Report& r = run.report();
        const std::string year = std::to_string(dict::GLO::DisplayTaxYear);
        // With a display year of 2024, a caption "Box 1" becomes "Box 1 2024"; a second pass over
        // the same report would give "Box 1 2024 2024".
        for (const char* label : {"?STRINGHEADERTAXYEAR", "?STRINGFOOTERTAXYEAR"}) r.setText(label, r.text(label) + " " + year);
    }
};

}  // namespace

const StateTotalsMember& Form1099OIDStates() {
    static const StateTotalsMember states{"SWState", "SWStateID", "SWWithheldAmt", "", "(not specified)"};
    return states;
}

const ControlTotalsMember& Form1099OIDMember() {
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m = CatalogMember("Form1099OID_RptEx");
        // Reads m.table, so it has to come after CatalogMember.
        m.fieldDescriptor = DescriptorText(m.table, WithCommonRows(kOwnRows));
        m.printLines = 5;
        // Slot numbers are not box numbers: the state withholding of Box 14 sits in slot 13.
        m.totals = {
            {1, Adds::BoxAmount, "Box1Amt"},   {2, Adds::BoxAmount, "Box2Amt"},   {3, Adds::BoxAmount, "Box3Amt"},
            {4, Adds::BoxAmount, "Box4Amt"},   {5, Adds::BoxAmount, "Box5Amt"},   {6, Adds::BoxAmount, "Box6Amt"},
            {8, Adds::BoxAmount, "Box8Amt"},   {9, Adds::BoxAmount, "Box9Amt"},   {10, Adds::BoxAmount, "Box10Amt"},
            {11, Adds::BoxAmount, "Box11Amt"}, {13, Adds::BoxAmount, "SWWithheldAmt"},
            {30, Adds::EveryForm, ""},         {31, Adds::BlankField, "RcpTIN"},
            // The two check boxes count by their value: a box holding 2 adds 2.
            {32, Adds::FieldValue, "TinNotice"}, {40, Adds::FieldValue, "FatcaChk"},
        };
        // The lambda captures nothing and returns a new object at each call, so the shared
        // constant member carries no hook state from one run to the next.
        m.makeHooks = [] { return std::make_unique<Form1099OIDHooks>(); };
        return m;
    }();
    return member;
}

void Form1099OID_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1099OIDMember(), job); }

KEL_REPORT_PROCEDURE(Form1099OID_RptEx);

}  // namespace kel::reports
