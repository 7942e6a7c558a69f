/*
 * Runs the Form 5498-ESA report on the shared control-totals procedure with nothing but data: two
 * box totals, a count of blank recipient TINs and the field descriptor, built on first use and
 * then reused.
 */
#include "reports/forms/form5498esa/form5498esa.h"

#include "reports/base/report_registry.h"
#include "reports/forms/descriptor_rows.h"

namespace kel::reports {

namespace {
using Adds = TotalsSlot::Adds;

const std::vector<DescriptorRow> kOwnRows = {
    {"Box 1 Amount", "Box1Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 2 Amount", "Box2Amt", "@n16.2B", 12, 2, 1, ""},
};
}  // namespace

const ControlTotalsMember& Form5498ESAMember() {
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m = CatalogMember("Form5498ESA_RptEx");
        m.totals = {
            {1, Adds::BoxAmount, "Box1Amt"},
            {2, Adds::BoxAmount, "Box2Amt"},
            {20, Adds::BlankField, "RcpTIN"},
        };
        // Needs the table name that CatalogMember has already put into the member.
        m.fieldDescriptor = DescriptorText(m.table, WithCommonRows(kOwnRows));
        return m;
    }();
    return member;
}

void Form5498ESA_RptEx(TypeRptJobParms& job) { RunControlTotals(Form5498ESAMember(), job); }

KEL_REPORT_PROCEDURE(Form5498ESA_RptEx);

}  // namespace kel::reports
