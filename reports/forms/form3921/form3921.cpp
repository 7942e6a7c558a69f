/*
 * Tells the shared control-totals procedure how to add up a form that states its values per share.
 * The member is built once and then reused; its slots name both the value and the field to
 * multiply it by. Box5Num therefore serves twice, as that multiplier and as a total of its own.
 */
#include "reports/forms/form3921/form3921.h"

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
    {"Box 5 Shares", "Box5Num", "@n-14", 4, 2, 1, ""},
    {"Box 6 Description", "Box6Str", "@s52", 52, 1, 1, ""},
};

}  // namespace

const ControlTotalsMember& Form3921Member() {
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m = CatalogMember("Form3921_RptEx");
        m.fieldDescriptor = DescriptorText(m.table, WithCommonRows(kOwnRows));
        // Box 3 and Box 4 are per-share values: their totals are value times shares, summed
        // (exact; a sum beyond the slot is reported, never wrapped).
        m.totals = {
            {3, Adds::AmountTimes, "Box3Amt", "Box5Num"}, {4, Adds::AmountTimes, "Box4Amt", "Box5Num"},
            {5, Adds::FieldValue, "Box5Num"},             {6, Adds::FilledField, "Box6Str"},
            {20, Adds::BlankField, "RcpTIN"},
        };
        // A form with 2.50 in Box 3 and 100 shares adds 250.00 to slot 3 and 100 to slot 5.
        return m;
    }();
    return member;
}

void Form3921_RptEx(TypeRptJobParms& job) { RunControlTotals(Form3921Member(), job); }

KEL_REPORT_PROCEDURE(Form3921_RptEx);

}  // namespace kel::reports
