/*
 * Gives the shared control-totals procedure its settings for a form whose amounts are numbered
 * straight through. The member is built once, from the catalog entry, a loop over the box numbers
 * and the descriptor rows, and then reused. It sets no hooks of its own, so what is special to the
 * form lies in this data.
 */
#include "reports/forms/form1099patr/form1099patr.h"

#include <memory>

#include "reports/base/report_registry.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"

namespace kel::reports {

namespace {
using Adds = TotalsSlot::Adds;

const std::vector<DescriptorRow> kOwnRows = {
    {"2nd TIN Notice", "TinNotice", "@n3", 1, 2, 2, "2nd Tin Notice"},
    {"Box 1 Amount", "Box1Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 2 Amount", "Box2Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 3 Amount", "Box3Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 4 Amount", "Box4Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 5 Amount", "Box5Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 6 Amount", "Box6Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 7 Amount", "Box7Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 8 Amount", "Box8Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 9 Amount", "Box9Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 10 Amount", "Box10Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 11 Credit", "Box11Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 11 Credit Type", "Box11Str", "@s4", 6, 1, 1, ""},
};
}  // namespace

const ControlTotalsMember& Form1099PATRMember() {
    static const ControlTotalsMember member = [] {
        // The slots below are appended, so entries CatalogMember had already put in m.totals would
        // stay. At box 3 the loop adds slot 3 with "Box3Amt"; it ends with "Box11Amt", the credit,
        // while the credit type Box11Str is text and gets no slot.
        ControlTotalsMember m = CatalogMember("Form1099PATR_RptEx");
        // Slot n takes Box n; the second-notice slot 14 adds the byte as it stands (2 adds 2).
        for (int box = 1; box <= 11; ++box) m.totals.push_back({box, Adds::BoxAmount, "Box" + std::to_string(box) + "Amt"});
        m.totals.push_back({20, Adds::BlankField, "RcpTIN"});
        m.totals.push_back({14, Adds::FieldValue, "TinNotice"});
        m.fieldDescriptor = DescriptorText(m.table, WithCommonRows(kOwnRows));
        return m;
    }();
    return member;
}

void Form1099PATR_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1099PATRMember(), job); }

KEL_REPORT_PROCEDURE(Form1099PATR_RptEx);

}  // namespace kel::reports
