/*
 * Sets up the shared control-totals procedure for this form and adds one hook that adapts the
 * detail band to the current record. The cached member carries the slots, the descriptor text and
 * a factory for the hooks. Once a form has been totalled, the hook picks the Box 2 picture from a
 * check box; the totals themselves do not depend on that choice.
 */
#include "reports/forms/form1099q/form1099q.h"

#include <memory>

#include "reports/base/report_registry.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"

namespace kel::reports {

namespace {
using Adds = TotalsSlot::Adds;

const std::vector<DescriptorRow> kOwnRows = {
    {"Box 1 Amount", "Box1Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 2 Amount", "Box2Amt", "@n(18.2)B", 12, 2, 1, ""},
    {"Box 3 Amount", "Box3Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 4 Checkbox: Trustee roll", "Box4Chk", "@n3", 1, 2, 2, "Trustee-to-trustee rollover"},
    {"Box 5 Checkbox: Private", "Box5Chk1", "@n3", 1, 2, 2, "Private"},
    {"Box 5 Checkbox: State", "Box5Chk2", "@n3", 1, 2, 2, "State"},
    {"Box 5 Checkbox: Coverdell ESA", "Box5Chk3", "@n3", 1, 2, 2, "Coverdell ESA"},
    {"Box 6 Checkbox: Not beneficiary", "Box6Chk", "@n3", 1, 2, 2, "Not Beneficiary"},
    {"Extra Box FMV Amount", "BoxXAmt", "@n16.2B", 12, 2, 1, ""},
    {"Extra Box FMV Dist Code", "BoxXNum", "@n1", 1, 2, 1, ""},
};

class Form1099QHooks : public ControlTotalsHooks {
public:
    // Right before the detail band (the totals step has run).
    void AfterTotals(ControlTotalsRun& run) override {
        // The picture matters only to the detail control, so a totals-only run leaves it alone.
        if (run.job().PrintTotalsOnly) return;
        const dict::Record& r = run.record();
        // A null check box counts as 0. The picture is set on both outcomes, so no form prints
        // with the one chosen for the form before it.
        run.report().setPicture("?FORM1099Q:BOX2AMT", Form1099QBox2Picture(r.isNull("Box5Chk3") ? 0 : r.getLong("Box5Chk3")));
    }
    // Names the field AfterTotals takes from the record; the two have to change together.
    std::vector<std::string> FieldsRead(const ControlTotalsRun&) const override { return {"Box5Chk3"}; }
};
}  // namespace

std::string Form1099QBox2Picture(long coverdellCheck) { return coverdellCheck != 0 ? "@n(20.2)B" : "@n(20.2)"; }

const ControlTotalsMember& Form1099QMember() {
    static const ControlTotalsMember member = [] {
        // Slot 4 takes the extra amount BoxXAmt, since Box 4 is a check box and counts in slot 16.
        ControlTotalsMember m = CatalogMember("Form1099Q_RptEx");
        // The Box 5 check boxes print but are not counted.
        m.totals = {
            {1, Adds::BoxAmount, "Box1Amt"},   {2, Adds::BoxAmount, "Box2Amt"},  {3, Adds::BoxAmount, "Box3Amt"},
            {4, Adds::BoxAmount, "BoxXAmt"},   {16, Adds::CheckedBox, "Box4Chk"}, {19, Adds::CheckedBox, "Box6Chk"},
            {20, Adds::BlankField, "RcpTIN"},
        };
        m.fieldDescriptor = DescriptorText(m.table, WithCommonRows(kOwnRows));
        m.makeHooks = [] { return std::make_unique<Form1099QHooks>(); };
        return m;
    }();
    return member;
}

void Form1099Q_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1099QMember(), job); }

KEL_REPORT_PROCEDURE(Form1099Q_RptEx);

}  // namespace kel::reports
