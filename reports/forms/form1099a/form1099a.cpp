/*
 * Describes Form 1099-A to the shared control-totals run: on first use Form1099AMember completes
 * the catalog entry with two amount totals, two counts and the wizard's field list, and
 * Form1099A_RptEx runs the job with it, without hooks of its own.
 */
#include "reports/forms/form1099a/form1099a.h"

#include "reports/base/report_registry.h"
#include "reports/forms/descriptor_rows.h"

namespace kel::reports {

namespace {
using Adds = TotalsSlot::Adds;

// The numbers in a row are length, data type (1 text, 2 number) and control: 52, 1, 1 is a text of
// 52 characters.
const std::vector<DescriptorRow> kOwnRows = {
    {"User Amount 1", "AuxAmt1", "@n_13.2", 12, 2, 1, ""},
    {"Box 1 Date", "Box1Date", "@d17b", 4, 2, 1, ""},
    {"Box 2 Amount", "Box2Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 4 Amount", "Box4Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 5 Checkbox", "Box5Chk", "@n3", 1, 2, 2, "Box 5"},
    {"Box 6 Desc of Property", "Box6Str", "@s52", 52, 1, 1, ""},
};
}  // namespace

const ControlTotalsMember& Form1099AMember() {
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m = CatalogMember("Form1099A_RptEx");
        // The Box 1 date and the Box 6 description print but are not totalled.
        m.totals = {
            {2, Adds::BoxAmount, "Box2Amt"},
            {4, Adds::BoxAmount, "Box4Amt"},
            {16, Adds::CheckedBox, "Box5Chk"},
            {20, Adds::BlankField, "RcpTIN"},
        };
        m.fieldDescriptor = DescriptorText(m.table, WithCommonRows(kOwnRows));
        return m;
    }();
    return member;
}

void Form1099A_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1099AMember(), job); }

KEL_REPORT_PROCEDURE(Form1099A_RptEx);

}  // namespace kel::reports
