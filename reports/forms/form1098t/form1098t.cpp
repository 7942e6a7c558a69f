#include "reports/forms/form1098t/form1098t.h"

#include <memory>

#include "reports/base/report_registry.h"
#include "platform/dict/globals.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"

namespace kel::reports {

namespace {
using Adds = TotalsSlot::Adds;

// Box 2 is shown and totalled but not offered to the wizard: kOwnRows has no row for it.
const std::vector<DescriptorRow> kOwnRows = {
    {"Check to certify efforts to obtain student TIN", "RcpTinChk", "@n3", 1, 2, 1, ""},
    {"Box 1 Amount", "Box1Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 4 Amount", "Box4Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 5 Amount", "Box5Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 6 Amount", "Box6Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 7 Checkbox: Amts Jan-Mar 2007", "Box7Chk", "@n3", 1, 2, 2, "Box 7"},
    {"Box 8 Checkbox: At least half-time", "Box8Chk", "@n3", 1, 2, 2, "Is at least a half-time student"},
    {"Box 9 Checkbox: Graduate student", "Box9Chk", "@n3", 1, 2, 2, "Is a graduate student"},
    {"Box 10 Amount", "Box10Amt", "@n16.2B", 12, 2, 1, ""},
};

// The year after the display tax year on the two Box 7 texts, appended once per report opening
// (the report is opened once per run).
class Form1098THooks : public ControlTotalsHooks {
public:
    void OpenReport(ControlTotalsRun& run) override {
        re::Report& r = run.report();
        const long next = static_cast<long>(dict::GLO::DisplayTaxYear) + 1;
        r.setText("?STRINGHDRBOX7", Form1098TBox7Heading(r.text("?STRINGHDRBOX7"), next));
        r.setText("?STRINGTOTALBOX7", Form1098TBox7TotalsText(r.text("?STRINGTOTALBOX7"), next));
    }
};
}  // namespace

std::string Form1098TBox7Heading(const std::string& layoutText, long nextYear) {
    return layoutText + " " + std::to_string(nextYear);
}

std::string Form1098TBox7TotalsText(const std::string& layoutText, long nextYear) {
    return layoutText + " " + std::to_string(nextYear) + " =";
}

const ControlTotalsMember& Form1098TMember() {
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m = CatalogMember("Form1098T_RptEx");
        // Slots do not follow the boxes: Box 4 totals in slot 3, Box 5 in 4, Box 6 in 5, Box 10
        // in 7. Slot 21 ("Changed reporting methods") has no source and prints 0.
        m.totals = {
            {1, Adds::BoxAmount, "Box1Amt"},   {2, Adds::BoxAmount, "Box2Amt"},   {3, Adds::BoxAmount, "Box4Amt"},
            {4, Adds::BoxAmount, "Box5Amt"},   {5, Adds::BoxAmount, "Box6Amt"},   {7, Adds::BoxAmount, "Box10Amt"},
            {16, Adds::CheckedBox, "Box8Chk"}, {17, Adds::CheckedBox, "Box9Chk"}, {18, Adds::CheckedBox, "Box7Chk"},
            {20, Adds::BlankField, "RcpTIN"},  {22, Adds::CheckedBox, "RcpTinChk"},
        };
        m.fieldDescriptor = DescriptorText(m.table, WithCommonRows(kOwnRows));
        m.makeHooks = [] { return std::make_unique<Form1098THooks>(); };
        return m;
    }();
    return member;
}

void Form1098T_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1098TMember(), job); }

KEL_REPORT_PROCEDURE(Form1098T_RptEx);

}  // namespace kel::reports
