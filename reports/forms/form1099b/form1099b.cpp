/*
 * Adapts the shared control-totals run to Form 1099-B through a member and a set of hooks. The
 * member holds the totals slots and the wizard's field list; the hooks build on VariantHooks,
 * which receives the state fields from Form1099BStates. When the report opens, the year captions
 * are completed and the recipient lines limited, and for each form AfterTotals renews the Box 2
 * text that BindNames has tied to DispBox2Type. Each override also calls its base version, so the
 * inherited work still takes place.
 */
#include "reports/forms/form1099b/form1099b.h"
#include "platform/runtime/values.h"

#include <memory>

#include "reports/base/report_registry.h"
#include "platform/dict/globals.h"
#include "platform/runtime/bind.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"
#include "reports/forms/variant_hooks.h"

namespace kel::reports {

namespace {
using Adds = TotalsSlot::Adds;

// This form's list shows the edit time, and the contact phone after the deletion date.
std::vector<DescriptorRow> firstRows() {
    std::vector<DescriptorRow> rows;
    // These rows are fetched one by one because their order differs from the shared list; the
    // remainder is copied in bulk below.
    for (const char* f : {"FilerDept", "FormCategory", "FormSource", "FormBatchID", "DateCreated", "DateDeleted", "FlrPhone", "DateLastEdit"})
        rows.push_back(CommonRow(f));
    rows.push_back(NumberRow("Time of last user edit", "TimeLastEdit", "@T7B", 4));
    // Turns true at FormStatus and stays so. The test comes before the push, so FormStatus itself
    // is included. A shared row placed ahead of FormStatus does not reach this form unless it is
    // named in the list above.
    bool after = false;
    for (const DescriptorRow& r : CommonDescriptorRows()) {
        if (r.field == "FormStatus") after = true;
        if (after) rows.push_back(r);
    }
    return rows;
}

// The order here is the order in the wizard, with Box 1e after Box 1g; it has no bearing on the
// totals slots, which find their fields by name.
const std::vector<DescriptorRow> kOwnRows = {
    {"2nd TIN Notice", "TinNotice", "@n3", 1, 2, 2, "2nd Tin Notice"},
    {"FATCA filing requirement checkbox", "FatcaChk", "@n3", 1, 2, 2, "FATCA"},
    {"CUSIP Number (2011 and up)", "BoxCUSIP", "@s13", 13, 1, 1, ""},
    {"Applicable checkbox on Form 8949", "Box8949Str", "@s1", 1, 1, 1, ""},
    {"Box 1a: Description of property", "Box1aStr", "@s45", 45, 1, 1, ""},
    {"Box 1b: Date acquired", "Box1bDate", "@d17b", 4, 2, 1, ""},
    {"Box 1c: Date sold/disposed", "Box1cDate", "@d17b", 4, 2, 1, ""},
    {"Box 1d: Proceeds", "Box1dAmt", "@n(18.2)B", 12, 2, 1, ""},
    {"Box 1f: Accrued market discount", "Box1fAmt", "@n-17.2", 12, 2, 1, ""},
    {"Box 1g: Wash sale", "Box1gAmt", "@n(18.2)B", 12, 2, 1, ""},
    {"Box 1e: Cost or other basis", "Box1eAmt", "@n16.2B", 12, 2, 1, ""},
    {"Box 2 Checkbox: Short-term gain or loss", "Box2Chk1", "@n3", 1, 2, 2, "Box 2: Short-term"},
    {"Box 2 Checkbox: Long-term gain or loss", "Box2Chk2", "@n3", 1, 2, 2, "Box 2: Long-term"},
    {"Box 2 Checkbox: Ordinary", "Box2Chk3", "@n3", 1, 2, 2, "Box 2 Ordinary and Short Term"},
    {"Box 3 Collectibles", "Box3Chk1", "@n3", 1, 2, 2, "Box 3 Chk 1"},
    {"Box 3 QOF", "Box3Chk2", "@n3", 1, 2, 2, "Box 3 Chk 2"},
    {"Box 4 Federal income tax", "Box4Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 5: Noncovered", "Box5Chk", "@n3", 1, 2, 2, "Box 5 check"},
    {"Box 6 Checkbox: Gross proceeds", "Box6Chk1", "@n3", 1, 2, 2, "Box 6 Gross"},
    {"Box 6 Checkbox: Net proceeds", "Box6Chk2", "@n3", 1, 2, 2, "Box 6 Net"},
    {"Box 7 Checkbox: Loss not allowed", "Box7Chk", "@n3", 1, 2, 2, "Box 7 Loss not allowed"},
    {"Box 8: Profit or loss", "Box8Amt", "@n(18.2)B", 12, 2, 1, ""},
    {"Box 9: Unrealized profit", "Box9Amt", "@n(18.2)B", 12, 2, 1, ""},
    {"Box 10: Unrealized profit", "Box10Amt", "@n(18.2)B", 12, 2, 1, ""},
    {"Box 11: Aggregrate profit or (loss)", "Box11Amt", "@n(18.2)B", 12, 2, 1, ""},
    {"Box 12: Checkbox", "Box12Chk", "@n3", 1, 2, 2, "Box 12 checkbox"},
    {"Box 13: Bartering", "Box13Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 14: State withholding state", "SWState", "@s2", 2, 1, 1, ""},
    {"Box 15: State ID", "SWStateID", "@s20", 20, 1, 1, ""},
    {"Box 16: State amount withheld", "SWWithheldAmt", "@n_13.2", 12, 2, 1, ""},
};

class Form1099BHooks : public VariantHooks {
public:
    // Passes the address of a static object, so the pointer stays valid for as long as the hooks
    // exist.
    Form1099BHooks() : VariantHooks(&Form1099BStates(), nullptr) {}
    void BindNames(ControlTotalsRun& run) override {
        VariantHooks::BindNames(run);
        rt::threadBindings().bindRef("DispBox2Type", dispBox2Type_);
    }
    void OpenReport(ControlTotalsRun& run) override {
        // Works on the captions as they stand in the opened report, and a second call on the same
        // report would append the years again.
        SetForm1099BYearCaptions(run.report(), static_cast<long>(dict::GLO::DisplayTaxYear));
        // The same six lines as printLines in Form1099BMember.
        run.recipient().SetMaxPrintLines(6);
        VariantHooks::OpenReport(run);
    }
    void AfterTotals(ControlTotalsRun& run) override {
        const dict::Record& r = run.record();
        // Set from the current record before the inherited step runs, so that step already finds
        // this form's text and not the previous one's.
        dispBox2Type_ = Form1099BBox2Type(static_cast<long>(r.getLong("Box2Chk1")), static_cast<long>(r.getLong("Box2Chk2")),
                                          static_cast<long>(r.getLong("Box2Chk3")));
        VariantHooks::AfterTotals(run);
    }

    std::vector<std::string> FieldsRead(const ControlTotalsRun& run) const override {
        std::vector<std::string> f = VariantHooks::FieldsRead(run);
        // Added to the inherited list, not put in its place: these are the three boxes AfterTotals
        // reads for the Box 2 text.
        f.insert(f.end(), {"Box2Chk1", "Box2Chk2", "Box2Chk3"});
        return f;
    }

private:
    rt::String<22> dispBox2Type_;
};
}  // namespace

std::string Form1099BBox2Type(long shortTerm, long longTerm, long ordinary) {
    // Short-term wins when both boxes are ticked: 1, 1, 1 gives "Ordinary Short-term". With the
    // ordinary box alone the result is "Ordinary " with its trailing blank, and with no box it is
    // empty.
    std::string text = shortTerm != 0 ? "Short-term" : longTerm != 0 ? "Long-term" : "";
    if (ordinary != 0) text = "Ordinary " + text;
    // The longest text built here has 19 characters, so the limit of 22, the size of
    // dispBox2Type_, leaves it whole.
    return std::string(rt::utf8First(text, 22));
}

void SetForm1099BYearCaptions(re::Report& report, long taxYear) {
    // For tax year 2023, Box 8 gets a blank and "2023", Box 9 gets "2022" and Box 10 "2023". The
    // last two are joined without a blank, so any gap has to be in the layout's own caption.
    const std::string year = std::to_string(taxYear), before = std::to_string(taxYear - 1);
    for (const char* label : {"?STRINGHDRBOX8", "?STRINGTOTALBOX8"}) report.setText(label, report.text(label) + " " + year);
    for (const char* label : {"?STRINGHDRBOX9", "?STRINGTOTALBOX9"}) report.setText(label, report.text(label) + before);
    for (const char* label : {"?STRINGHDRBOX10", "?STRINGTOTALBOX10"}) report.setText(label, report.text(label) + year);
}

// Static because the hooks keep its address. SWWithheldAmt is also summed in slot 10 of the
// member, over the same field.
const StateTotalsMember& Form1099BStates() {
    static const StateTotalsMember states{"SWState", "SWStateID", "SWWithheldAmt", "", "(not specified)"};
    return states;
}

const ControlTotalsMember& Form1099BMember() {
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m = CatalogMember("Form1099B_RptEx");
        // "Basis rpt to IRS" counts the Box 12 basis-reported box and "From collectibles" the Box 3
        // collectibles box; the QOF box counts nowhere. The second-notice slot 16 adds the byte
        // itself, not a test for 1.
        m.totals = {
            {1, Adds::BoxAmount, "Box1dAmt"},       {2, Adds::BoxAmount, "Box1eAmt"},   {3, Adds::BoxAmount, "Box1gAmt"},
            {4, Adds::BoxAmount, "Box4Amt"},        {5, Adds::BoxAmount, "Box8Amt"},    {6, Adds::BoxAmount, "Box9Amt"},
            {7, Adds::BoxAmount, "Box10Amt"},       {8, Adds::BoxAmount, "Box11Amt"},   {9, Adds::BoxAmount, "Box13Amt"},
            {10, Adds::BoxAmount, "SWWithheldAmt"}, {11, Adds::BoxAmount, "Box1fAmt"},  {15, Adds::BlankField, "RcpTIN"},
            {17, Adds::CheckedBox, "Box6Chk1"},     {18, Adds::CheckedBox, "Box6Chk2"}, {19, Adds::CheckedBox, "Box5Chk"},
            {20, Adds::CheckedBox, "Box2Chk1"},     {21, Adds::CheckedBox, "Box2Chk2"}, {22, Adds::CheckedBox, "Box7Chk"},
            {23, Adds::CheckedBox, "Box12Chk"},     {24, Adds::CheckedBox, "Box2Chk3"}, {25, Adds::CheckedBox, "Box3Chk1"},
            {26, Adds::CheckedBox, "FatcaChk"},     {16, Adds::FieldValue, "TinNotice"},
        };
        // The shared part goes first and the form's own boxes follow; DescriptorText then needs
        // the table that CatalogMember has set.
        std::vector<DescriptorRow> rows = firstRows();
        rows.insert(rows.end(), kOwnRows.begin(), kOwnRows.end());
        m.fieldDescriptor = DescriptorText(m.table, rows);
        m.printLines = 6;
        // A new object per call keeps the Box 2 text out of the shared constant member.
        m.makeHooks = [] { return std::make_unique<Form1099BHooks>(); };
        return m;
    }();
    return member;
}

void Form1099B_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1099BMember(), job); }

KEL_REPORT_PROCEDURE(Form1099B_RptEx);

}  // namespace kel::reports
