/*
 * Describes Form 1098 to the shared control-totals run by data alone, without hooks of its own.
 * Rows builds the wizard's field list, Form1098Member puts it and the totals into the catalog's
 * entry once, and the report procedure passes the result to RunControlTotals.
 */
#include "reports/forms/form1098/form1098.h"

#include <string>

#include "reports/base/report_registry.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"

namespace kel::reports {

namespace {

using Adds = TotalsSlot::Adds;

// These follow the 42 common rows, so Box 1 becomes row 43 and Box 11 row 53.
const std::vector<DescriptorRow> kOwnRows = {
    {"Box 1 Amount", "Box1Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 2 Amount", "Box2Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 3: Date", "Box3Date", "@n-14", 4, 2, 1, ""},
    {"Box 4 Amount", "Box4Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 5 Amount", "Box5Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 6 Amount", "Box6Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 7 CheckBox", "Box7Chk", "@n3", 1, 2, 2, "Box 7 Chk:"},
    {"Box 8 Text", "Box8Str", "@s160", 160, 1, 1, ""},
    {"Box 9: Number of mortagaged properties", "Box9Num", "@n3b", 2, 2, 1, ""},
    {"Box 10 Text", "Box10Str", "@s60", 60, 1, 1, ""},
    {"Box 11 Date", "Box11Date", "@D2", 4, 2, 1, ""},
};

// The common rows, with this form's shorter text for the second address line.
std::vector<DescriptorRow> Rows() {
    std::vector<DescriptorRow> rows = WithCommonRows(kOwnRows);
    // The change is made in this form's own copy, so the common rows of other forms keep their
    // text.
    for (DescriptorRow& r : rows)
        if (r.field == "RcpAdd2") r.description = "Recipient Suite/Apt/Loc";
    return rows;
}

}  // namespace

const ControlTotalsMember& Form1098Member() {
    // Built at the first call and shared afterwards. That call reads kOwnRows, so it has to come
    // after this file's statics are initialised.
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m = CatalogMember("Form1098_RptEx");
        // Uses the table name from CatalogMember as field prefix, hence the order.
        m.fieldDescriptor = DescriptorText(m.table, Rows());
        // Five box amounts, the number of properties (a whole number, not an amount) and the missing
        // TINs.
        m.totals = {
            {1, Adds::BoxAmount, "Box1Amt"}, {2, Adds::BoxAmount, "Box2Amt"}, {4, Adds::BoxAmount, "Box4Amt"},
            {5, Adds::BoxAmount, "Box5Amt"}, {6, Adds::BoxAmount, "Box6Amt"}, {31, Adds::FieldValue, "Box9Num"},
            {20, Adds::BlankField, "RcpTIN"},
        };
        return m;
    }();
    return member;
}

void Form1098_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1098Member(), job); }

KEL_REPORT_PROCEDURE(Form1098_RptEx);

}  // namespace kel::reports
