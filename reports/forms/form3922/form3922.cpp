/*
 * Tells the shared control-totals procedure how to add up a form with four per-share values and
 * one share count. The member is built on first use and kept; the report procedure passes it on
 * with the job. Box6Num is the multiplier of all four values and is also summed by itself in slot
 * 6.
 */
#include "reports/forms/form3922/form3922.h"

#include <string>
#include <string_view>

#include "reports/base/report_registry.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"

namespace kel::reports {

namespace {

using Adds = TotalsSlot::Adds;

const std::vector<DescriptorRow> kOwnRows = {
    {"Box 1 Date", "Box1Date", "@d17b", 4, 2, 1, ""},
    {"Box 2 Date", "Box2Date", "@d17b", 4, 2, 1, ""},
    {"Box 3 Amount", "Box3Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 4 Amount", "Box4Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 5 Amount", "Box5Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 6 Shares", "Box6Num", "@n-14", 4, 2, 1, ""},
    {"Box 7 Date", "Box7Date", "@d17b", 4, 2, 1, ""},
    {"Box 8 Amount", "Box8Amt", "@n16.2B", 12, 2, 1, ""},
};

}  // namespace

const ControlTotalsMember& Form3922Member() {
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m = CatalogMember("Form3922_RptEx");
        m.fieldDescriptor = DescriptorText(m.table, WithCommonRows(kOwnRows));
        // Boxes 3, 4, 5 and 8 are per-share values: their totals are value times shares, summed
        // (exact; a sum beyond the slot is reported, never wrapped). No check box to count.
        m.totals = {
            {3, Adds::AmountTimes, "Box3Amt", "Box6Num"}, {4, Adds::AmountTimes, "Box4Amt", "Box6Num"},
            {5, Adds::AmountTimes, "Box5Amt", "Box6Num"}, {8, Adds::AmountTimes, "Box8Amt", "Box6Num"},
            {6, Adds::FieldValue, "Box6Num"},             {20, Adds::BlankField, "RcpTIN"},
        };
        // A form with 10.00 in Box 3, 8.50 in Box 5 and 20 shares adds 200.00 to slot 3, 170.00 to
        // slot 5 and 20 to slot 6.
        return m;
    }();
    return member;
}

void Form3922_RptEx(TypeRptJobParms& job) { RunControlTotals(Form3922Member(), job); }

KEL_REPORT_PROCEDURE(Form3922_RptEx);

}  // namespace kel::reports
