#include "reports/forms/form1099cap/form1099cap.h"

#include <string>
#include <vector>

#include "reports/base/report_registry.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"

namespace kel::reports {

namespace {
using Adds = TotalsSlot::Adds;

// The common rows with the time of the last edit after its date, then the form's own rows.
// Box 6 is not offered to the query wizard.
std::vector<DescriptorRow> Rows() {
    std::vector<DescriptorRow> rows;
    for (const DescriptorRow& r : CommonDescriptorRows()) {
        rows.push_back(r);
        if (r.field == "DateLastEdit") rows.push_back({"Time of last user edit", "TimeLastEdit", "@T7B", 4, 2, 1, ""});
    }
    const std::vector<DescriptorRow> own = {
        {"2nd TIN Notice", "TinNotice", "@n3", 1, 2, 2, "2nd Tin Notice"},
        {"Box 1 Date of Sale or exchange", "Box1Date", "@d17b", 4, 2, 1, ""},
        {"Box 2 Amount", "Box2Amt", "@n16.2B", 12, 2, 1, ""},
        {"Box 3 Shares", "Box3Num", "@n9B", 4, 2, 1, ""},
        {"Box 4 Stock classes", "Box4Str", "@s14", 14, 1, 1, ""},
        {"Box 5 Description", "Box5Str", "@s64", 64, 1, 1, ""},
    };
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}
}  // namespace

const ControlTotalsMember& Form1099CapMember() {
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m = CatalogMember("Form1099Cap_RptEx");
        // Box 3 is a whole number of shares added to a 2-place slot; the band prints it whole.
        m.totals = {
            {2, Adds::BoxAmount, "Box2Amt"},    {3, Adds::BoxAmount, "Box3Num"},  {14, Adds::CheckedBox, "TinNotice"},
            {19, Adds::CheckedBox, "Box6Chk"}, {20, Adds::BlankField, "RcpTIN"},
        };
        m.fieldDescriptor = DescriptorText(m.table, Rows());
        m.printLines = 5;
        m.detailBand = "?DETAILCAP";
        return m;
    }();
    return member;
}

void Form1099Cap_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1099CapMember(), job); }

KEL_REPORT_PROCEDURE(Form1099Cap_RptEx);

}  // namespace kel::reports
