#include "reports/forms/form1099c/form1099c.h"

#include "reports/base/report_registry.h"
#include "reports/forms/descriptor_rows.h"

namespace kel::reports {

namespace {
using Adds = TotalsSlot::Adds;

const std::vector<DescriptorRow> kOwnRows = {
    {"Box 1 Event date", "Box1Date", "@d17b", 4, 2, 1, ""},
    {"Box 2 Amount", "Box2Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 3 Amount", "Box3Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 4 Debt Desc", "Box4Str", "@s52", 52, 1, 1, ""},
    {"Box 5 Checkbox", "Box5Chk", "@n3", 1, 2, 2, "Box 5"},
    {"Box 6 Code", "Box6Str", "@s1", 1, 1, 1, ""},
    {"Box 7 Amount", "Box7Amt", "@n16.2B", 12, 2, 1, ""},
};

// The shared rows, but for the picture of the e-file date, which this form's list has as @d2B.
std::vector<DescriptorRow> rows() {
    std::vector<DescriptorRow> r = WithCommonRows(kOwnRows);
    for (DescriptorRow& row : r)
        if (row.field == "DateMagMedia") row.picture = "@d2B";
    return r;
}
}  // namespace

const ControlTotalsMember& Form1099CMember() {
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m = CatalogMember("Form1099C_RptEx");
        // Box 3 has its own slot and is not taken out of Box 2; a blank event code counts in 16.
        m.totals = {
            {2, Adds::BoxAmount, "Box2Amt"},
            {3, Adds::BoxAmount, "Box3Amt"},
            {7, Adds::BoxAmount, "Box7Amt"},
            {17, Adds::CheckedBox, "Box5Chk"},
            {16, Adds::BlankField, "Box6Str"},
            {20, Adds::BlankField, "RcpTIN"},
        };
        m.fieldDescriptor = DescriptorText(m.table, rows());
        return m;
    }();
    return member;
}

void Form1099C_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1099CMember(), job); }

KEL_REPORT_PROCEDURE(Form1099C_RptEx);

}  // namespace kel::reports
