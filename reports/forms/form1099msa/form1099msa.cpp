/*
 * Describes one form to the shared control-totals procedure: a constant member holds the catalog's
 * settings, the totals slots and the descriptor text made from the rows below. The member is built
 * on its first request and reused by later calls. The report procedure only passes it on together
 * with the job.
 */
#include "reports/forms/form1099msa/form1099msa.h"

#include "reports/base/report_registry.h"
#include "reports/forms/descriptor_rows.h"

namespace kel::reports {

namespace {
using Adds = TotalsSlot::Adds;

const std::vector<DescriptorRow> kOwnRows = {
    {"Box 1 Amount", "Box1Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 2 Amount", "Box2Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 3 Dist Code", "Box3Num", "@n1", 1, 2, 1, ""},
    {"Box 4 Amount", "Box4Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 5 HSA Checkbox", "Box5Chk1", "@n3", 1, 2, 2, "Box 5: HSA"},
    {"Box 5 Archer MSA Checkbox", "Box5Chk2", "@n3", 1, 2, 2, "Box 5 Archer "},
    {"Box 5 MA MSA Checkbox", "Box5Chk3", "@n3", 1, 2, 2, "Box 5 MA MSA"},
};
}  // namespace

// kOwnRows is filled during static initialization, so a call from another source file's static
// initializer could find it still empty, and the cached member would then keep the short
// descriptor.
const ControlTotalsMember& Form1099MSAMember() {
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m = CatalogMember("Form1099MSA_RptEx");
        // The Box 3 code prints but is not totalled; the account types count in 16 to 18.
        m.totals = {
            {1, Adds::BoxAmount, "Box1Amt"},
            {2, Adds::BoxAmount, "Box2Amt"},
            {4, Adds::BoxAmount, "Box4Amt"},
            {16, Adds::CheckedBox, "Box5Chk1"},
            {17, Adds::CheckedBox, "Box5Chk2"},
            {18, Adds::CheckedBox, "Box5Chk3"},
            {20, Adds::BlankField, "RcpTIN"},
        };
        m.fieldDescriptor = DescriptorText(m.table, WithCommonRows(kOwnRows));
        return m;
    }();
    return member;
}

void Form1099MSA_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1099MSAMember(), job); }

KEL_REPORT_PROCEDURE(Form1099MSA_RptEx);

}  // namespace kel::reports
