/*
 * Describes this form to the shared control-totals procedure and starts it for a job. The member
 * is assembled on first use from the catalogue's entry, the slots, the descriptor rows and a hooks
 * factory that adds the state breakdown; later calls return that same object. The state data is a
 * second static object, whose address goes to the hooks.
 */
#include "reports/forms/form1099g/form1099g.h"

#include <memory>

#include "reports/base/report_registry.h"
#include "reports/forms/descriptor_rows.h"
#include "reports/forms/variant_hooks.h"

namespace kel::reports {

namespace {
using Adds = TotalsSlot::Adds;

// The second text of a row is a field name, and the slots below use the same names; a renamed
// field has to change in both places.
const std::vector<DescriptorRow> kOwnRows = {
    {"2nd TIN Notice", "TinNotice", "@n3", 1, 2, 2, "2nd Tin Notice"},
    {"Box 1 Amount", "Box1Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 2 Amount", "Box2Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 3 Year", "Box3Yr", "@n4", 2, 2, 1, ""},
    {"Box 4 Amount", "Box4Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 5 Amount", "Box5Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 6 Amount", "Box6Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 7 Amount", "Box7Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 8 Checkbox", "Box8Chk", "@n3", 1, 2, 2, "Box 8"},
    {"Box 9 Amount", "Box9Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 10a State Abbrev", "SWState", "@s2", 2, 1, 1, ""},
    {"Box 10b State ID", "SWStateID", "@s20", 20, 1, 1, ""},
    {"Box 11 Amount", "SWWithheldAmt", "@n16.2B", 12, 2, 1, ""},
};
}  // namespace

const StateTotalsMember& Form1099GStates() {
    static const StateTotalsMember states{"SWState", "SWStateID", "SWWithheldAmt", "", "(not specified)"};
    return states;
}

const ControlTotalsMember& Form1099GMember() {
    static const ControlTotalsMember member = [] {
        // Must run before DescriptorText, which takes the table from it. Amounts keep their box
        // numbers as slots, so Box 11 adds to slot 11, while the Box 8 check box counts in slot
        // 16.
        ControlTotalsMember m = CatalogMember("Form1099G_RptEx");
        // Box 3 (a year) prints but is not totalled.
        m.totals = {
            {1, Adds::BoxAmount, "Box1Amt"},
            {2, Adds::BoxAmount, "Box2Amt"},
            {4, Adds::BoxAmount, "Box4Amt"},
            {5, Adds::BoxAmount, "Box5Amt"},
            {6, Adds::BoxAmount, "Box6Amt"},
            {7, Adds::BoxAmount, "Box7Amt"},
            {9, Adds::BoxAmount, "Box9Amt"},
            {11, Adds::BoxAmount, "SWWithheldAmt"},
            {16, Adds::CheckedBox, "Box8Chk"},
            {20, Adds::BlankField, "RcpTIN"},
            {33, Adds::CheckedBox, "TinNotice"},
        };
        m.fieldDescriptor = DescriptorText(m.table, WithCommonRows(kOwnRows));
        // The captureless factory can be called again for another run, since it refers only to
        // static state data.
        m.makeHooks = [] { return std::make_unique<VariantHooks>(&Form1099GStates(), nullptr); };
        return m;
    }();
    return member;
}

void Form1099G_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1099GMember(), job); }

KEL_REPORT_PROCEDURE(Form1099G_RptEx);

}  // namespace kel::reports
