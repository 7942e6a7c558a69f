/*
 * Provides the slots and descriptor text with which the shared control-totals procedure handles
 * this form. The descriptor rows are the form's own plus the common ones, with one common
 * description replaced before the text is made. The result is cached in a constant member that the
 * report procedure passes on with each job.
 */
#include "reports/forms/form1099s/form1099s.h"

#include "reports/base/report_registry.h"
#include "reports/forms/descriptor_rows.h"

namespace kel::reports {

namespace {
using Adds = TotalsSlot::Adds;

const std::vector<DescriptorRow> kOwnRows = {
    {"Box 1 Date", "Box1Date", "@d17b", 4, 2, 1, ""},
    {"Box 2 Amount", "Box2Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 3 Desc of Property", "Box3Str", "@s104", 104, 1, 1, ""},
    {"Box 4 Checkbox", "Box4Chk", "@n3", 1, 2, 2, "Box 4"},
    {"Box 5 Checkbox", "Box5Chk", "@n3", 1, 2, 2, "Box 5 Chk:"},
    {"Box 6 Amount", "Box6Amt", "@n_13.2", 12, 2, 1, ""},
};

// This form's list calls the account "Account or Escrow Number".
std::vector<DescriptorRow> allRows() {
    std::vector<DescriptorRow> rows = WithCommonRows(kOwnRows);
    // Rows are matched by field name, so their order does not matter. If no row named RcpAccount,
    // nothing would change and no error would be raised. The edit touches this local copy only.
    for (DescriptorRow& r : rows)
        if (r.field == "RcpAccount") r.description = "Account or Escrow Number";
    return rows;
}
}  // namespace

const ControlTotalsMember& Form1099SMember() {
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m = CatalogMember("Form1099S_RptEx");
        // Box 1 (a date), Box 3 (a text) and Box 5 print per form and are totalled nowhere.
        m.totals = {
            {2, Adds::BoxAmount, "Box2Amt"},
            {6, Adds::BoxAmount, "Box6Amt"},
            {16, Adds::CheckedBox, "Box4Chk"},
            {20, Adds::BlankField, "RcpTIN"},
        };
        m.fieldDescriptor = DescriptorText(m.table, allRows());
        return m;
    }();
    return member;
}

void Form1099S_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1099SMember(), job); }

KEL_REPORT_PROCEDURE(Form1099S_RptEx);

}  // namespace kel::reports
