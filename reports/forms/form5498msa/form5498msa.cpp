/*
 * Runs the Form 5498-SA report on the shared control-totals procedure. The member data, built on
 * first use, adds five amounts, three check box counts and a blank TIN count to the catalog entry.
 * Its hooks do one thing, completing the captions of Boxes 1 to 3 with years when the report
 * opens.
 */
#include "reports/forms/form5498msa/form5498msa.h"

#include <memory>

#include "reports/base/report_registry.h"
#include "platform/dict/globals.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"

namespace kel::reports {

namespace {
using Adds = TotalsSlot::Adds;

const std::vector<DescriptorRow> kOwnRows = {
    {"Box 1 Amount", "Box1Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 2 Amount", "Box2Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 3 Amount", "Box3Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 4 Amount", "Box4Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 5 Amount", "Box5Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 6 HSA Checkbox", "Box6Chk1", "@n3", 1, 2, 2, "Box 6 HSA"},
    {"Box 6 Archer MSA Checkbox", "Box6Chk2", "@n3", 1, 2, 2, "Box 6 Archer"},
    {"Box 6 MA MSA Checkbox", "Box6Chk3", "@n3", 1, 2, 2, "Box 6 M+C"},
};

// The year captions. They append to the controls' current texts: OpenReport runs once a run.
class Form5498MSAHooks : public ControlTotalsHooks {
public:
    // The heading and the totals label of a box take their years from the same function, so the
    // two cannot differ.
    void OpenReport(ControlTotalsRun& run) override {
        re::Report& r = run.report();
        const long year = dict::GLO::DisplayTaxYear;
        const std::pair<const char*, std::string> captions[] = {
            {"?STRINGHDRBOX1", Box1YearText(year)},   {"?STRINGHDRBOX2", Box2YearText(year)},
            {"?STRINGHDRBOX3", Box3YearText(year)},   {"?STRINGTOTALBOX1", Box1YearText(year)},
            {"?STRINGTOTALBOX2", Box2YearText(year)}, {"?STRINGTOTALBOX3", Box3YearText(year)},
        };
        // For 2023 the Box 3 heading becomes its designed text followed by " 2024 for 2023".
        for (const auto& [label, years] : captions) r.setText(label, r.text(label) + " " + years);
    }
};
}  // namespace

// The year after is worked out as a number before it becomes text, so 1999 gives "1999 and 2000
// for 1999".
std::string Box1YearText(long year) {
    return std::to_string(year) + " and " + std::to_string(year + 1) + " for " + std::to_string(year);
}
std::string Box2YearText(long year) { return std::to_string(year); }
std::string Box3YearText(long year) { return std::to_string(year + 1) + " for " + std::to_string(year); }

// Amounts keep their box number as slot. The three Box 6 check boxes are counted apart in slots 16
// to 18, and slot 20 counts forms with a blank recipient TIN.
const ControlTotalsMember& Form5498MSAMember() {
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m = CatalogMember("Form5498MSA_RptEx");
        m.totals = {
            {1, Adds::BoxAmount, "Box1Amt"},   {2, Adds::BoxAmount, "Box2Amt"},   {3, Adds::BoxAmount, "Box3Amt"},
            {4, Adds::BoxAmount, "Box4Amt"},   {5, Adds::BoxAmount, "Box5Amt"},   {16, Adds::CheckedBox, "Box6Chk1"},
            {17, Adds::CheckedBox, "Box6Chk2"}, {18, Adds::CheckedBox, "Box6Chk3"}, {20, Adds::BlankField, "RcpTIN"},
        };
        m.fieldDescriptor = DescriptorText(m.table, WithCommonRows(kOwnRows));
        // Makes new hooks for each call, while the member itself is shared between runs.
        m.makeHooks = [] { return std::make_unique<Form5498MSAHooks>(); };
        return m;
    }();
    return member;
}

void Form5498MSA_RptEx(TypeRptJobParms& job) { RunControlTotals(Form5498MSAMember(), job); }

KEL_REPORT_PROCEDURE(Form5498MSA_RptEx);

}  // namespace kel::reports
