/*
 * Assembles the control-totals data for this form, generating the rows and slots of the monthly
 * boxes in loops instead of listing them. Rows and Totals spell the field names by the same
 * pattern, so both must change together if the pattern does.
 */
#include "reports/forms/form1099h/form1099h.h"

#include <string>
#include <vector>

#include "reports/base/report_registry.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"

namespace kel::reports {

namespace {
using Adds = TotalsSlot::Adds;

// The common rows with the hold link after the notes flag, then the fourteen boxes.
std::vector<DescriptorRow> Rows() {
    std::vector<DescriptorRow> rows;
    for (const DescriptorRow& r : CommonDescriptorRows()) {
        rows.push_back(r);
        // The hold row depends on finding HasNotes: were that common row renamed, HoldTransID
        // would drop out of the list without an error.
        if (r.field == "HasNotes")
            rows.push_back({"Zero if not held, -1 if has a DoNot... flag else links to TransLog rec with date/user/reason, etc.",
                            "HoldTransID", "@n_8B", 4, 2, 1, ""});
    }
    rows.push_back({"Box 1 Amount", "Box1Amt", "@n16.2B", 12, 2, 1, ""});
    rows.push_back({"Box 2 Months", "Box2Num", "@n3", 1, 2, 1, ""});
    // Box 3 gives "Box 3 Amount" with field Box3Amt, and box 14 ends the run with Box14Amt.
    for (int box = 3; box <= 14; ++box) {
        const std::string n = std::to_string(box);
        rows.push_back({"Box " + n + " Amount", "Box" + n + "Amt", "@n16.2B", 12, 2, 1, ""});
    }
    return rows;
}

std::vector<TotalsSlot> Totals() {
    std::vector<TotalsSlot> t = {{1, Adds::BoxAmount, "Box1Amt"}};
    // The box number is also the slot number. Slot 2 stays without an entry.
    for (int box = 3; box <= 14; ++box) t.push_back({box, Adds::BoxAmount, "Box" + std::to_string(box) + "Amt"});
    t.push_back({20, Adds::BlankField, "RcpTIN"});
    return t;
}
}  // namespace

const ControlTotalsMember& Form1099HMember() {
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m = CatalogMember("Form1099H_RptEx");
        m.totals = Totals();
        m.fieldDescriptor = DescriptorText(m.table, Rows());
        return m;
    }();
    return member;
}

void Form1099H_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1099HMember(), job); }

KEL_REPORT_PROCEDURE(Form1099H_RptEx);

}  // namespace kel::reports
