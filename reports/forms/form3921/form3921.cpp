#include "reports/forms/form3921/form3921.h"

#include <string>
#include <string_view>

#include "entry/report_registry.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"

namespace kel::reports {

namespace {

const std::vector<DescriptorRow> kOwnRows = {
    {"Box 1 Date", "Box1Date", "@d17b", 4, 2, 1, ""},
    {"Box 2 Date", "Box2Date", "@d17b", 4, 2, 1, ""},
    {"Box 3 Amount", "Box3Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 4 Amount", "Box4Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 5 Shares", "Box5Num", "@n-14", 4, 2, 1, ""},
    {"Box 6 Description", "Box6Str", "@s52", 52, 1, 1, ""},
};


// Box 3 and Box 4 are per-share values: their totals are value times shares, summed. The product
// of a two-place amount and a whole number is exact; a sum beyond the slot is reported by
// AddToSlot, never wrapped.
void Totals(ControlTotalsRun& run) {
    const dict::Record& r = run.record();
    const std::string& what = run.member().formText;
    const rt::Decimal shares(r.getLong("Box5Num"));
    AddToSlot(run.totalForBox(), 3, r.getDecimal("Box3Amt") * shares, what);
    AddToSlot(run.totalForBox(), 4, r.getDecimal("Box4Amt") * shares, what);
    AddToSlot(run.totalForBox(), 5, shares, what);
    if (!Blank(r.getText("Box6Str"))) AddToSlot(run.totalForBox(), 6, 1, what);
    run.countForm();
    if (Blank(r.getText("RcpTIN"))) AddToSlot(run.totalForBox(), 20, 1, what);
}

}  // namespace

const ControlTotalsMember& Form3921Member() {
    static const std::string descriptor = DescriptorText("Form3921", WithCommonRows(kOwnRows));
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m;
        m.procedureName = "Form3921_RptEx";
        m.formType = 29;
        m.table = "Form3921";
        m.queryLabel = "FORM3921";
        m.formText = "3921";
        m.layoutModule = "KelRpt$KelRpt035";
        m.fieldDescriptor = descriptor;
        m.totalsStep = Totals;
        return m;
    }();
    return member;
}

void Form3921_RptEx(TypeRptJobParms& job) { RunControlTotals(Form3921Member(), job); }

}  // namespace kel::reports

KEL_REPORT_PROCEDURE("Form3921_RptEx", kel::reports::Form3921_RptEx);
