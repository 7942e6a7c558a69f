// Form1098E_RptEx: the control-totals report of Form 1098-E, the student loan interest
// statement (form type 6). The shared procedure with this form's data: Box 1 summed into slot 1,
// Box 2 ticked counted into slot 16, blank recipient TINs into slot 20; the layout
// KelRpt$KelRpt002; the query wizard's 44 fields.
#include "reports/forms/form1098e/form1098e.h"

#include "reports/base/report_registry.h"
#include "reports/forms/descriptor_rows.h"

namespace kel::reports {

namespace {
// Rows 43 and 44, after the rows every member's list begins with.
const std::vector<DescriptorRow>& Form1098ERows() {
    static const std::vector<DescriptorRow> rows = WithCommonRows({
        {"Box 1 Amount", "Box1Amt", "@n16.2B", 12, 2, 1, ""},
        {"Box 2 Checkbox", "Box2Chk", "@n3", 1, 2, 2, "Box 2 Chk"},
    });
    return rows;
}
}  // namespace

const std::string& Form1098EFieldDescriptor() { return Form1098EMember().fieldDescriptor; }

const ControlTotalsMember& Form1098EMember() {
    static const ControlTotalsMember m = [] {
        ControlTotalsMember x = CatalogMember("Form1098E_RptEx");
        x.totals = {
            {1, TotalsSlot::Adds::BoxAmount, "Box1Amt"},
            {16, TotalsSlot::Adds::CheckedBox, "Box2Chk"},
            {20, TotalsSlot::Adds::BlankField, "RcpTIN"},
        };
        x.fieldDescriptor = DescriptorText(x.table, Form1098ERows());
        return x;
    }();
    return m;
}

void Form1098E_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1098EMember(), job); }

KEL_REPORT_PROCEDURE(Form1098E_RptEx);

}  // namespace kel::reports
