/*
 * Supplies the data with which RunControlTotals totals this form, and passes the job on to it. The
 * shared member starts as the catalogue's entry and is then given its total slots, its descriptor
 * text, six print lines and a factory for hooks that carry the state breakdown. It is built once,
 * on the first call of Form1099DIVMember, and later runs get the same object, so nothing that
 * belongs to a single job may be kept in it.
 */
#include "reports/forms/form1099div/form1099div.h"

#include <memory>

#include "reports/base/report_registry.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"
#include "reports/forms/variant_hooks.h"

namespace kel::reports {

namespace {
using Adds = TotalsSlot::Adds;

// The descriptions of the last four rows carry other box numbers than the report's headings:
// the wizard shows them as its own texts, which need not match the report.
const std::vector<DescriptorRow> kOwnRows = {
    {"2nd TIN Notice", "TinNotice", "@n3", 1, 2, 2, "2nd Tin Notice"},
    {"FATCA filing requirement checkbox", "FatcaChk", "@n3", 1, 2, 2, "FATCA"},
    {"Box 1a Amount", "Box1aAmt", "@n16.2B", 12, 2, 1, ""},
    {"Box 1b Amount", "Box1bAmt", "@n16.2B", 12, 2, 1, ""},
    {"Box 2a Amount", "Box2aAmt", "@n16.2B", 12, 2, 1, ""},
    {"Box 2b Amount", "Box2bAmt", "@n16.2B", 12, 2, 1, ""},
    {"Box 2c Amount", "Box2cAmt", "@n16.2B", 12, 2, 1, ""},
    {"Box 2d Amount", "Box2dAmt", "@n16.2B", 12, 2, 1, ""},
    {"Box 3 Amount", "Box3Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 4 Amount", "Box4Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 5 Amount", "Box5Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 6 Amount", "Box6Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 7 Amount", "Box7Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 8 Country", "Box8Str", "@s20", 20, 1, 1, ""},
    {"Box 9 Amount", "Box9Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 10 Amount", "Box10Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 11 Amount", "Box11Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 11 Amount", "Box12Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 12: State withholding state", "SWState", "@s2", 2, 1, 1, ""},
    {"Box 13: State identification no.", "SWStateID", "@s20", 20, 1, 1, ""},
    {"Box 14: State amount withheld", "SWWithheldAmt", "@n16.2B", 12, 2, 1, ""},
};

// This form's list has the e-mail address last of the common rows.
std::vector<DescriptorRow> allRows() {
    std::vector<DescriptorRow> rows;
    // Holds the e-mail row back until the other common rows are copied. If the common rows had no
    // RcpEmail, this default row would be appended as it stands; if they had two, the last would
    // win.
    DescriptorRow email;
    for (const DescriptorRow& r : CommonDescriptorRows())
        if (r.field == "RcpEmail") email = r;
        else rows.push_back(r);
    rows.push_back(email);
    rows.insert(rows.end(), kOwnRows.begin(), kOwnRows.end());
    return rows;
}

}  // namespace

const StateTotalsMember& Form1099DIVStates() {
    // The field names are matched by position, so a swapped pair would still compile. The object
    // is static because the hooks are given its address.
    static const StateTotalsMember states{"SWState", "SWStateID", "SWWithheldAmt", "", "(not specified)"};
    return states;
}

const ControlTotalsMember& Form1099DIVMember() {
    static const ControlTotalsMember member = [] {
        // This comes first because DescriptorText below needs m.table. The name is plain text, so
        // renaming the procedure means changing it here too. In the slots that follow, Box 5 goes
        // to slot 7 while Box 6 goes to slot 5.
        ControlTotalsMember m = CatalogMember("Form1099DIV_RptEx");
        // The slots do not follow the box numbers; the two check-box counts 21 and 23 add the
        // byte as it stands (2 adds 2).
        m.totals = {
            {1, Adds::BoxAmount, "Box1aAmt"},  {16, Adds::BoxAmount, "Box1bAmt"}, {2, Adds::BoxAmount, "Box2aAmt"},
            {10, Adds::BoxAmount, "Box2bAmt"}, {11, Adds::BoxAmount, "Box2cAmt"}, {12, Adds::BoxAmount, "Box2dAmt"},
            {3, Adds::BoxAmount, "Box3Amt"},   {4, Adds::BoxAmount, "Box4Amt"},   {7, Adds::BoxAmount, "Box5Amt"},
            {5, Adds::BoxAmount, "Box6Amt"},   {6, Adds::BoxAmount, "Box7Amt"},   {8, Adds::BoxAmount, "Box9Amt"},
            {9, Adds::BoxAmount, "Box10Amt"},  {14, Adds::BoxAmount, "Box11Amt"}, {15, Adds::BoxAmount, "Box12Amt"},
            {17, Adds::BoxAmount, "SWWithheldAmt"}, {22, Adds::BlankField, "RcpTIN"},
            {21, Adds::FieldValue, "TinNotice"},    {23, Adds::FieldValue, "FatcaChk"},
        };
        m.fieldDescriptor = DescriptorText(m.table, allRows());
        m.printLines = 6;
        // Makes a fresh hooks object at each call. The null stands where other forms pass their
        // transaction lines.
        m.makeHooks = [] { return std::make_unique<VariantHooks>(&Form1099DIVStates(), nullptr); };
        return m;
    }();
    return member;
}

void Form1099DIV_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1099DIVMember(), job); }

KEL_REPORT_PROCEDURE(Form1099DIV_RptEx);

}  // namespace kel::reports
