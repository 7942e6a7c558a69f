/*
 * Configures the shared control-totals procedure for this form and adapts the report layout to the
 * settings. When the report opens, the hooks read whether the extra amount is shown and under what
 * title, then hide or retitle its controls; the auxiliary check box is hidden outside SQL mode.
 * After each form's totals they fill two lines from its optional text. Hiding affects the layout
 * alone: the slots of the hidden columns stay in the totals list. The state and transaction data
 * are static objects that the hooks share between runs.
 */
#include "reports/forms/form1099misc/form1099misc.h"

#include <memory>
#include <optional>

#include "reports/base/report_registry.h"
#include "platform/dict/globals.h"
#include "platform/glo/glo.h"
#include "platform/runtime/ini.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"
#include "reports/forms/variant_hooks.h"

namespace kel::reports {

namespace {

// The form has no RcpCountryCode row in its list: the common rows without it, then its own.
std::vector<DescriptorRow> Rows() {
    std::vector<DescriptorRow> rows;
    // Filtering a copy leaves the common rows as they are for the other forms.
    for (const DescriptorRow& r : CommonDescriptorRows())
        if (r.field != "RcpCountryCode") rows.push_back(r);
    const std::vector<DescriptorRow> own = {
        {"2nd TIN Notice", "TinNotice", "@n3", 1, 2, 2, "2nd Tin Notice"},
        {"FATCA filing requirement checkbox", "FatcaChk", "@n3", 1, 2, 2, "FATCA"},
        {"Box 1 Amount", "Box1Amt", "@n16.2B", 12, 2, 1, ""},
        {"Box 2 Amount", "Box2Amt", "@n16.2B", 12, 2, 1, ""},
        {"Box 3 Amount", "Box3Amt", "@n16.2B", 12, 2, 1, ""},
        {"Box 4 Amount", "Box4Amt", "@n16.2B", 12, 2, 1, ""},
        {"Box 5 Amount", "Box5Amt", "@n16.2B", 12, 2, 1, ""},
        {"Box 6 Amount", "Box6Amt", "@n16.2B", 12, 2, 1, ""},
        {"Box 7 Amount", "Box7Amt", "@n16.2B", 12, 2, 1, ""},
        {"Box 8 Amount", "Box8Amt", "@n16.2B", 12, 2, 1, ""},
        {"Box 9 Checkbox", "Box9Chk", "@n3", 1, 2, 2, "Box 9"},
        {"Box 10 Amount", "Box10Amt", "@n16.2B", 12, 2, 1, ""},
        {"Box 13 Amount", "Box13Amt", "@n16.2B", 12, 2, 1, ""},
        {"Box 14 Amount", "Box14Amt", "@n16.2B", 12, 2, 1, ""},
        {"Box 15a Amount", "Box15aAmt", "@n16.2B", 12, 2, 1, ""},
        {"Box 15b Amount", "Box15bAmt", "@n16.2B", 12, 2, 1, ""},
        {"Box 16 Amount", "SWWithheldAmt", "@n16.2B", 12, 2, 1, ""},
        {"Box 17 State Abbrev", "SWState", "@s2", 2, 1, 1, ""},
        {"Box 17 State ID", "SWStateID", "@s20", 20, 1, 1, ""},
        {"Box 18 Amount", "SWIncomeAmt", "@n16.2B", 12, 2, 1, ""},
        {"Extra Amount", "XtraAmt1", "@n16.2B", 12, 2, 1, ""},
    };
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}

using Adds = TotalsSlot::Adds;

// The amounts in 2-place decimal arithmetic, the check boxes whose byte is added as it stands (1
// when checked), the forms without a recipient TIN.
const std::vector<TotalsSlot> kTotals = {
    {1, Adds::BoxAmount, "Box1Amt"},        {2, Adds::BoxAmount, "Box2Amt"},      {3, Adds::BoxAmount, "Box3Amt"},
    {4, Adds::BoxAmount, "Box4Amt"},        {5, Adds::BoxAmount, "Box5Amt"},      {6, Adds::BoxAmount, "Box6Amt"},
    {7, Adds::BoxAmount, "Box7Amt"},        {8, Adds::BoxAmount, "Box8Amt"},      {10, Adds::BoxAmount, "Box10Amt"},
    {13, Adds::BoxAmount, "Box13Amt"},      {14, Adds::BoxAmount, "Box14Amt"},    {16, Adds::BoxAmount, "SWWithheldAmt"},
    {18, Adds::BoxAmount, "SWIncomeAmt"},   {21, Adds::BoxAmount, "Box15aAmt"},   {22, Adds::BoxAmount, "Box15bAmt"},
    {23, Adds::BoxAmount, "XtraAmt1"},      {9, Adds::FieldValue, "Box9Chk"},     {12, Adds::FieldValue, "AuxChk1"},
    {25, Adds::FieldValue, "TinNotice"},    {26, Adds::FieldValue, "FatcaChk"},   {20, Adds::BlankField, "RcpTIN"},
};

class Form1099MiscHooks : public VariantHooks {
public:
    Form1099MiscHooks() : VariantHooks(&Form1099MiscStates(), &Form1099MiscTransactions()) {}

    void OpenReport(ControlTotalsRun& run) override {
        VariantHooks::OpenReport(run);  // the transaction count shows in SQL mode only
        re::Report& r = run.report();
        // Read before the extra amount's controls are touched, because a bad setting throws and
        // nothing here catches it.
        const Form1099MiscSettings::Column extra = Form1099MiscSettings::Read();
        if (!extra.show) {
            // The column appears in the header, form, transaction and totals parts, so its
            // controls are hidden together. The number in ?TOTALFORBOX_23 is the slot of XtraAmt1
            // and must follow if the slot changes.
            for (const char* label : {"?HEADERXTRAAMT1", "?PROMPTXTRAAMT1", "?FORM1099MISC:XTRAAMT1", "?TOTALSXTRAAMT1",
                                      "?TOTALFORBOX_23", "?PROMPTAGXTRAAMT1", "?AG1099MISC:XTRAAMT1"})
                r.setHidden(label, true);
        } else {
            // The title is added to the text already in the control, so running this twice on one
            // report would show it twice.
            r.setText("?HEADERXTRAAMT1", r.text("?HEADERXTRAAMT1") + " " + extra.title);
            r.setText("?TOTALSXTRAAMT1", r.text("?TOTALSXTRAAMT1") + " " + extra.title);
        }
        // Slot 12, which counts AuxChk1, is the one behind ?TOTALFORBOX_12.
        if (dict::GLO::UseSQL == 0)
            for (const char* label : {"?HEADERAUXCHK1", "?FORM1099MISC:AUXCHK1", "?TOTALSAUXCHK1", "?TOTALFORBOX_12"})
                r.setHidden(label, true);
    }
    // Every form, also with PrintTotalsOnly: its state row, then its two optional-text lines
    // (blank when it has none, whatever the previous form had).
    void AfterTotals(ControlTotalsRun& run) override {
        VariantHooks::AfterTotals(run);
        // The function returns five lines, but the report has controls for the first two.
        const auto lines = Form1099MiscTextLines(run.record().getText("OptionalText"));
        run.report().setValue("?TEXTLINES_1", std::string(lines[0].view()));
        run.report().setValue("?TEXTLINES_2", std::string(lines[1].view()));
    }
    std::vector<std::string> FieldsRead(const ControlTotalsRun& run) const override {
        std::vector<std::string> f = VariantHooks::FieldsRead(run);
        // AfterTotals reads this field by name from the record, so it is added to the base class's
        // list.
        f.push_back("OptionalText");
        return f;
    }
};
}  // namespace

Form1099MiscSettings::Column Form1099MiscSettings::Read() {
    // Starts from the built-in settings; the INI file below replaces them one by one, so a missing
    // key keeps its default.
    Column c{ShowXtraAmt1 != 0, TitleXtraAmt1};
    if (dict::GLO::SystemINI.empty()) return c;
    const rt::IniFile ini = rt::IniFile::load(dict::GLO::SystemINI);
    if (const std::optional<std::string> show = ini.get("Preferences", "ShowXtraAmt1")) {
        const std::string digits = Trimmed(*show);
        // After trimming, nothing but digits is accepted: "-1", "yes" and an empty value throw,
        // and the message quotes the value as it was written.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
            throw kel::Error("settings: [Preferences] ShowXtraAmt1=" + *show + " is not a number");
        // Looks for a digit other than 0 instead of converting, so a very long number cannot
        // overflow. "0" and "000" hide the column; "2" and "010" show it.
        c.show = digits.find_first_not_of('0') != std::string::npos;
    }
    // Used as stored, without trimming. A key that is present but empty replaces the default title
    // too.
    if (const std::optional<std::string> title = ini.get("Preferences", "TitleXtraAmt1")) c.title = *title;
    return c;
}

std::array<rt::String<30>, 5> Form1099MiscTextLines(std::string_view optionalText) {
    std::array<rt::String<30>, 5> lines{};
    // Text that is blank after trimming skips the split, and the lines stay blank as initialized.
    // Otherwise the text is split with a request for 2 lines of 30.
    if (!Trimmed(optionalText).empty()) glo::TextToStrings(2, 30, optionalText, lines, 0);
    return lines;
}

const StateTotalsMember& Form1099MiscStates() {
    static const StateTotalsMember states{"SWState", "SWStateID", "SWWithheldAmt", "SWIncomeAmt", "(not specified in Box 17)"};
    return states;
}

const TransactionLinesMember& Form1099MiscTransactions() {
    static const TransactionLinesMember lines = [] {
        TransactionLinesMember t = CatalogTransactionLines("Form1099Misc_RptEx");
        // Left out of kTotals, because the transaction listing does the adding here.
        t.counterSlot = 19;
        // The same sixteen fields have BoxAmount slots in kTotals. An amount added to the form
        // belongs in both lists if its transactions are to show it.
        t.amountFields = {"Box1Amt",  "Box2Amt",   "Box3Amt",   "Box4Amt",       "Box5Amt",     "Box6Amt",
                          "Box7Amt",  "Box8Amt",   "Box10Amt",  "Box13Amt",      "Box14Amt",    "Box15aAmt",
                          "Box15bAmt", "SWWithheldAmt", "SWIncomeAmt", "XtraAmt1"};
        t.runs = TransactionLinesMember::Runs::AfterFindings;
        t.countLine = TransactionLinesMember::CountLine::Sql;
        return t;
    }();
    return lines;
}

const ControlTotalsMember& Form1099MiscMember() {
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m = CatalogMember("Form1099Misc_RptEx");
        m.printLines = 7;
        // Follows CatalogMember because it needs the table set there.
        m.fieldDescriptor = DescriptorText(m.table, Rows());
        // Copies the slots, so kTotals must already be constructed: the first call may not come
        // from another file's static initialization.
        m.totals = kTotals;
        m.makeHooks = [] { return std::make_unique<Form1099MiscHooks>(); };
        return m;
    }();
    return member;
}

void Form1099Misc_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1099MiscMember(), job); }

KEL_REPORT_PROCEDURE(Form1099Misc_RptEx);

}  // namespace kel::reports
