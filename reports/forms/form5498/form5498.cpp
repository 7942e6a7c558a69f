/*
 * Totals and prints Form 5498 through the shared control-totals run: Form5498_RptEx hands the job
 * and the form's member data to RunControlTotals. The member data is built once, on first use,
 * from the catalog entry and is then given its totals table, field descriptor and hooks factory.
 * The hooks bring in the transaction lines through VariantHooks, put the year on the Box 11 texts
 * when the report opens, and set the Box 7 text from the current record after the totals step.
 */
#include "reports/forms/form5498/form5498.h"

#include <memory>

#include "reports/base/report_registry.h"
#include "platform/dict/globals.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"
#include "reports/forms/variant_hooks.h"

namespace kel::reports {

namespace {
using Adds = TotalsSlot::Adds;

// The fifth column is 2 for amounts, dates and check boxes and 1 for the code texts. The sixth is
// 2 for a check box, whose own text then fills the last column, and 1 otherwise.
const std::vector<DescriptorRow> kOwnRows = {
    {"Box 1 Amount", "Box1Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 2 Amount", "Box2Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 3 Amount", "Box3Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 4 Amount", "Box4Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 5 Amount", "Box5Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 6 Amount", "Box6Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 7 IRA Checkbox", "Box7Chk1", "@n3", 1, 2, 2, "Box 7 IRA"},
    {"Box 7 SEP Checkbox", "Box7Chk2", "@n3", 1, 2, 2, "Box 7 SEP"},
    {"Box 7 SIMPLE Checkbox", "Box7Chk3", "@n3", 1, 2, 2, "Box 7 SIMPLE"},
    {"Box 7 Roth IRA Checkbox", "Box7Chk4", "@n3", 1, 2, 2, "Box 7 Roth IRA"},
    {"Box 8 Amount", "Box8Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 9 Amount", "Box9Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 10 Amount", "Box10Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 11 RMD Checkbox", "Box11Chk", "@n3", 1, 2, 2, "Box 11 RMD"},
    {"Box 12a Date", "Box12aDate", "@d17b", 4, 2, 1, ""},
    {"Box 12b Amount", "Box12bAmt", "@n16.2B", 12, 2, 1, ""},
    {"Box 13a Amount", "Box13aAmt", "@n16.2B", 12, 2, 1, ""},
    {"Box 13b Year", "Box13bNum", "@n4b", 2, 2, 1, ""},
    {"Box 13c Code", "Box13cStr", "@s8", 8, 1, 1, ""},
    {"Box 14a Amount", "Box14aAmt", "@n16.2B", 12, 2, 1, ""},
    {"Box 14b Code", "Box14bStr", "@s2", 2, 1, 1, ""},
    {"Box 15a Amount", "Box15aAmt", "@n16.2B", 12, 2, 1, ""},
    {"Box 15b Code(s)", "Box15bStr", "@s2", 2, 1, 1, ""},
};

// A null check box reads as 0, so Form5498Box7Checks treats it as not ticked.
long byteOf(const dict::Record& r, const char* field) { return r.isNull(field) ? 0 : static_cast<long>(r.getLong(field)); }

// The transaction lines, the Box 7 text of each form and the year on the Box 11 texts.
class Form5498Hooks : public VariantHooks {
public:
    // The address stays valid for the life of the program, because the transaction member is a
    // function-local static.
    Form5498Hooks() : VariantHooks(nullptr, &Form5498Transactions()) {}
    void OpenReport(ControlTotalsRun& run) override {
        VariantHooks::OpenReport(run);
        re::Report& r = run.report();
        // The year is computed rather than stored: a display tax year of 2023 gives 2024.
        const std::string year = std::to_string(static_cast<long>(dict::GLO::DisplayTaxYear) + 1);
        // The year is appended to the control's current text, so running these lines twice on one
        // report would print it twice.
        r.setText("?STRINGHDRBOX11", r.text("?STRINGHDRBOX11") + " " + year);
        r.setText("?STRINGTOTALBOX11", r.text("?STRINGTOTALBOX11") + " " + year + " =");
        r.setText("?FORM5498:BOX11CHK", r.text("?FORM5498:BOX11CHK") + " " + year);
        r.setText("?STRINGDETBOX11", r.text("?STRINGDETBOX11") + " " + year);
    }
    // Every form, also with PrintTotalsOnly: the text is emptied first, so a form with no account
    // type never shows the previous form's.
    void AfterTotals(ControlTotalsRun& run) override {
        VariantHooks::AfterTotals(run);
        const dict::Record& f = run.record();
        run.report().setValue("?BOX7CHECKS", Form5498Box7Checks(byteOf(f, "Box7Chk1"), byteOf(f, "Box7Chk2"),
                                                                byteOf(f, "Box7Chk3"), byteOf(f, "Box7Chk4")));
    }
    // AfterTotals reads these four fields from the record, so they join the base class's list
    // instead of replacing it.
    std::vector<std::string> FieldsRead(const ControlTotalsRun& run) const override {
        std::vector<std::string> f = VariantHooks::FieldsRead(run);
        f.insert(f.end(), {"Box7Chk1", "Box7Chk2", "Box7Chk3", "Box7Chk4"});
        return f;
    }
};
}  // namespace

// With all four ticked the result is "IRA,SEP,SIMPLE,Roth IRA", 23 characters, which fits the
// 26-character buffer. Another account type would need that size checked again.
std::string Form5498Box7Checks(long ira, long sep, long simple, long roth) {
    rt::CString<26> text;
    std::string s;
    const std::pair<long, const char*> types[] = {{ira, "IRA"}, {sep, "SEP"}, {simple, "SIMPLE"}, {roth, "Roth IRA"}};
    for (const auto& [checked, name] : types) {
        if (checked != 1) continue;
        // The comma goes in only once a name is there, so IRA and SIMPLE alone give "IRA,SIMPLE".
        if (!s.empty()) s += ",";
        s += name;
    }
    text = s;
    return text.str();
}

const TransactionLinesMember& Form5498Transactions() {
    static const TransactionLinesMember lines = [] {
        TransactionLinesMember t = CatalogTransactionLines("Form5498_RptEx");
        // Slot 29 does not occur in the totals table of Form5498Member, so the row count mixes
        // with no amount.
        t.counterSlot = 29;
        t.amountFields = {"Box1Amt", "Box2Amt", "Box3Amt", "Box4Amt", "Box5Amt", "Box6Amt", "Box8Amt", "Box9Amt", "Box10Amt"};
        t.countLine = TransactionLinesMember::CountLine::SqlAndPrintTransactions;
        t.runs = TransactionLinesMember::Runs::AfterDetailBand;
        return t;
    }();
    return lines;
}

// Slots 1 to 6, 8 to 10 and 12 to 15 follow the box numbers. Box 7 has check boxes instead of an
// amount, so slot 7 is left out and its four boxes are counted in slots 22 to 25.
const ControlTotalsMember& Form5498Member() {
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m = CatalogMember("Form5498_RptEx");
        m.printLines = 6;
        // Boxes 12a, 13b, 13c, 14b and 15b print but are not totalled; slot 29 counts the listed
        // transaction rows.
        m.totals = {
            {1, Adds::BoxAmount, "Box1Amt"},     {2, Adds::BoxAmount, "Box2Amt"},     {3, Adds::BoxAmount, "Box3Amt"},
            {4, Adds::BoxAmount, "Box4Amt"},     {5, Adds::BoxAmount, "Box5Amt"},     {6, Adds::BoxAmount, "Box6Amt"},
            {8, Adds::BoxAmount, "Box8Amt"},     {9, Adds::BoxAmount, "Box9Amt"},     {10, Adds::BoxAmount, "Box10Amt"},
            {12, Adds::BoxAmount, "Box12bAmt"},  {13, Adds::BoxAmount, "Box13aAmt"},  {14, Adds::BoxAmount, "Box14aAmt"},
            {15, Adds::BoxAmount, "Box15aAmt"},  {22, Adds::CheckedBox, "Box7Chk1"},  {23, Adds::CheckedBox, "Box7Chk2"},
            {24, Adds::CheckedBox, "Box7Chk3"},  {25, Adds::CheckedBox, "Box7Chk4"},  {26, Adds::CheckedBox, "Box11Chk"},
            {20, Adds::BlankField, "RcpTIN"},
        };
        // The table name comes from CatalogMember, so the descriptor can only be built after that
        // call.
        m.fieldDescriptor = DescriptorText(m.table, WithCommonRows(kOwnRows));
        // The member is shared by later runs, so it holds a factory, and each call makes a fresh
        // hooks object.
        m.makeHooks = [] { return std::make_unique<Form5498Hooks>(); };
        return m;
    }();
    return member;
}

void Form5498_RptEx(TypeRptJobParms& job) { RunControlTotals(Form5498Member(), job); }

KEL_REPORT_PROCEDURE(Form5498_RptEx);

}  // namespace kel::reports
