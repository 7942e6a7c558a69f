/*
 * Prints the Form 8966 control report through the shared control-totals procedure, with a field
 * list written out in full and hooks that prepare what a form's detail shows. BindNames ties the
 * report's names to texts held in the hooks object, KeepForm decides which forms count, and
 * AfterTotals refills those texts for the current form. The texts come from Form8966DetailTexts,
 * which depends on the record alone. The member data is built once and shared by later runs, while
 * the texts and the TIN formatter belong to one hooks object.
 */
#include "reports/forms/form8966/form8966.h"
#include "platform/runtime/values.h"

#include <memory>
#include <utility>
#include <vector>

#include "reports/base/report_registry.h"
#include "platform/dict/tin.h"
#include "platform/runtime/bind.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"

namespace kel::reports {

namespace {

// Codes for the rows written out without a helper: kText and kNumber go in the fifth column as the
// kind of value, kDrop in the sixth as the kind of control.
constexpr int kText = 1, kNumber = 2, kDrop = 3;

// The Country fields lead the list; the form's own follow in the form's order.
std::vector<DescriptorRow> Rows() {
    // A number's drop list needs a stored value per choice (the query wizard refuses it
    // otherwise): the TIN types 0, 1 and 2 the TIN type field holds.
    const std::string tinTypes = "Not Specified|#0|Federal EIN|#1|SSN, ITIN or ATIN|#2";
    // These two labels serve both the intermediary's and the owner's TIN rows, so a change of
    // wording shows in both places.
    const std::string tinText = "TIN (EIN, SSN or internal 'applied-nnn' number)";
    const std::string tinTypeText = "Format of TIN: blank = unknown, 1 = EIN, 2 = SSN/ITIN/ATIN";
    // Shared rows and the form's own alternate here, so each shared row is fetched by field name
    // at its place. The address type is a text field, so its drop list carries no stored values,
    // unlike the TIN type lists.
    return JoinRows({CountryDescriptorRows(), {
        CommonRow("FilerDept"),
        CommonRow("FlrPhone"),
        CommonRow("FormCategory"),
        CommonRow("FormSource"),
        CommonRow("FormBatchID"),
        CommonRow("DateCreated"),
        CommonRow("DateDeleted"),
        CommonRow("DateLastEdit"),
        NumberRow("Time of last user edit", "TimeLastEdit", "@T7B", 4),
        CommonRow("FormStatus"),
        CommonRow("ErrorStatus"),
        CommonRow("HasNotes"),
        CheckRow("Do not print recipient copies to mail", "DoNotPrint", "Do not print recipient copies for mailing"),
        CheckRow("Do not file the form with IRS or SSA", "DoNotFile", "Do not file this form with the IRS or SSA"),
        CommonRow("DatePrinted"),
        CommonRow("DateFiled"),
        CommonRow("DateUploaded"),
        CommonRow("DateMagMedia"),
        CommonRow("Void"),
        CommonRow("DateVoided"),
        CommonRow("Corrected"),
        CommonRow("TypeOfCorrection"),
        CommonRow("DateCorrected"),
        CommonRow("DateCorrectedFiled"),
        CommonRow("DateImported"),
        CommonRow("RcpTIN"),
        CommonRow("RcpTinType"),
        TextRow("Form Account Number", "RcpAccount", 40),
        TextRow("Recipient Country Name", "RcpCountryName", 40),
        CommonRow("RcpCountryCode"),
        CommonRow("RcpAddressType"),
        CommonRow("RcpLName"),
        CommonRow("RcpFName"),
        CommonRow("RcpMidInit"),
        CommonRow("RcpSuffix"),
        CommonRow("RcpName3"),
        CommonRow("RcpName4"),
        CommonRow("RcpAdd1"),
        CommonRow("RcpAdd2"),
        CommonRow("RcpCity"),
        CommonRow("RcpState"),
        CommonRow("RcpZip"),
        CommonRow("RcpEmail"),
        NumberRow("Recipient Date of Birth", "RcpDOB", "@d2b", 4),
        NumberRow("Flag to identify Pooled recipient", "RcpIsPooled", "@n3", 1),
        CommonRow("TaxState"),
        CommonRow("StatusUSA"),
        TextRow(tinText, "NqiTIN", 11),
        {tinTypeText, "NqiTinType", "@n1B", 1, kNumber, kDrop, tinTypes},
        TextRow("NQI/Flow-through entity's name line 1", "NqiName1", 40),
        TextRow("NQI/Flow-through entity's name line 2", "NqiName2", 40),
        TextRow("NQI/Flow-through entity's name line 3", "NqiName3", 40),
        TextRow("NQI/Flow-through entity's country name", "NqiCountryName", 40),
        TextRow("Only if CountryFlag not blank/U.S., OC gives user full size of State and Postal", "NqiCountryCode", 2),
        {"U=USA(''),C=Canada ('CA'),O=Other ('OC')", "NqiAddressType", "@s1", 1, kText, kDrop, "U.S.A.|Canada|Other"},
        TextRow("NQI/Flow-through entity's street address", "NqiAdd1", 40),
        TextRow("NQI/Flow-through entity's suite/apt/location", "NqiAdd2", 40),
        TextRow("NQI/Flow-through entity's city", "NqiCity", 40),
        TextRow("U.S or Canada.: State/Province (max 2 char), Other: Full size, no restrictions", "NqiState", 2, 23),
        TextRow("U.S or Canada.: 10 char Zip/Postal, Other: Full size, no restrictions", "NqiZip", 10, 15),
        TextRow("QI/FTE Global Intermediary Identification Number", "NqiGIIN", 19),
        TextRow("QI/FTE foreign TIN", "NqiForeignTIN", 22),
        TextRow(tinText, "OwnerTIN", 11),
        {tinTypeText, "OwnerTinType", "@n1B", 1, kNumber, kDrop, tinTypes},
        TextRow("Insured name", "OwnerName", 80),
        TextRow("Insured Address", "OwnerAddr", 80),
        CheckRow("Part 5 Box 1: Recalcitrant acct. holders with U.S. Indicia", "Box1Chk1", "Recalcitrant acct. holders with U.S. Indicia"),
        CheckRow("Part 5 Box 1: Dormant accounts", "Box1Chk2", "Dormant accounts"),
        CheckRow("Part 5 Box 1: Recalcitrant acct. holders that are U.S. persons", "Box1Chk3",
                 "Recalcitrant acct. holders that are U.S. persons"),
        CheckRow("Part 5 Box 1: Recalcitrant acct. holders without U.S. Indicia", "Box1Chk4",
                 "Recalcitrant acct. holders without U.S. Indicia"),
        CheckRow("Part 5 Box 1: Non-participating FFI", "Box1Chk5", "Non-participating FFI"),
        CheckRow("Part 5 Box 1: Recalcitrant acct. holders that are passive NFFEs", "Box1Chk6",
                 "Recalcitrant acct. holders that are passive NFFEs"),
        TextRow("Currency Code", "Box2Str", 3),
        NumberRow("Box 5 Tax Rate", "Box2Num", "@n20", 20),
        NumberRow("Account Balance", "Box3AmtP4", "@N(_23.2)B", 17),
        NumberRow("Aggregate Paymen t amount", "Box3AmtP5", "@N(_23.2)B", 17),
        NumberRow("Aggregate Account balance", "Box4Amt", "@N(_23.2)B", 17),
        NumberRow("Interest", "Box4aAmt", "@N(_23.2)B", 17),
        NumberRow("Dividends", "Box4bAmt", "@N(_23.2)B", 17),
        NumberRow("Gross Proceeds/Redemptions", "Box4cAmt", "@N(_23.2)B", 17),
        NumberRow("Other", "Box4dAmt", "@N(_23.2)B", 17),
        CheckRow("Part 2 Box 5: Owner-documented FFI w/specified U.S. owner(s)", "Box5Chk1",
                 "Owner-documented FFI w/specified U.S. owner(s)"),
        CheckRow("Part 2 Box 5: Non-particpating FFI", "Box5Chk2", "Non-particpating FFI"),
        CheckRow("Part 2 Box 5: Direct Reporting FFI", "Box5Chk3", "Direct Reporting FFI"),
        CheckRow("Part 2 Box 5: Passive NFFE with substantial U.S. owner(s)", "Box5Chk4",
                 "Passive NFFE with substantial U.S. owner(s)"),
        CheckRow("Part 2 Box 5: Specified U.S. Person", "Box5Chk5", "Specified U.S. Person"),
        TextRow("Currency Code", "Box5Str", 3),
    }});
}

// Returns a string of its own, so the caller can assign the result back to the variable it passed
// in.
std::string clipRight(std::string_view s) { return std::string(rt::clipText(s)); }

// The first ticked flag's text, in the table's order.
std::string Category(const dict::Record& r, const std::vector<std::pair<const char*, const char*>>& order) {
    // A null flag is skipped before its value is read, and a value other than 0 counts as ticked.
    // When several are ticked only the first in the given order shows, so the order of the list is
    // a ranking.
    for (const auto& [flag, text] : order)
        if (!r.isNull(flag) && r.getLong(flag) != 0) return text;
    // Reached when no listed flag is ticked, so the text is never empty.
    return "Not Applicable";
}

// Holds the texts and the TIN formatter of the form being printed. The bound names depend on these
// members, so the object must live as long as the bindings are used.
class Form8966Hooks : public ControlTotalsHooks {
public:
    // Binding happens once, and AfterTotals later assigns into the same members, which is how the
    // names follow the current form. Binding to a local or a temporary would leave them pointing
    // at nothing.
    void BindNames(ControlTotalsRun&) override {
        rt::BindScopes& b = rt::threadBindings();
        b.bindRef("NqiName", texts_.NqiName);
        b.bindRef("NqiAddress", texts_.NqiAddress);
        b.bindRef("Box1Str", texts_.Box1Str);
        // This name gives the Box 5 category text, whereas the record field Box5Str in the row
        // list is a currency code.
        b.bindRef("Box5Str", texts_.Box5Str);
        // The formatter is set up here, ahead of the first Process call in AfterTotals.
        ownerTin_.Init();
    }
    // No user-rights test (standardSkips is off): the shared skips it keeps.
    bool KeepForm(ControlTotalsRun& run) override {
        const dict::Record& r = run.record();
        const rt::BYTE mode = run.job().ReportMode;
        // In modes 3 and 4 a form that has a parent, and so corrects another one, is left out.
        if ((mode == 3 || mode == 4) && r.getLong("CorrectionParentID") != 0) return false;
        // When corrections are asked for in modes 14 and 15, a form needs a status of at least 10:
        // status 9 is dropped and 10 is kept.
        if ((mode == 14 || mode == 15) && run.job().IsCorrections && r.getLong("FormStatus") < 10) return false;
        // A voided form is dropped whatever the mode.
        return r.getLong("Void") == 0;
    }
    // Refreshes what the detail shows for the current form. The whole text structure is replaced,
    // so nothing of the previous form's name or address stays behind.
    void AfterTotals(ControlTotalsRun& run) override {
        dict::Record& r = run.record();
        texts_ = Form8966DetailTexts(r);
        // The owner's TIN is formatted by OwnerTinType, not by the recipient's TIN type.
        ownerTin_.Process(r.getText("OwnerTIN"), static_cast<std::uint8_t>(r.getLong("OwnerTinType")));
        // The formatted TIN overwrites the one in the record buffer, so code that reads OwnerTIN
        // from this record afterwards gets the formatted text and not the stored one.
        r.setText("OwnerTIN", ownerTin_.GetFormatted());
    }

    // Names the fields that KeepForm, AfterTotals and Form8966DetailTexts take from the record. A
    // field newly read in one of them belongs in this list too.
    std::vector<std::string> FieldsRead(const ControlTotalsRun&) const override {
        std::vector<std::string> f = {"CorrectionParentID", "FormStatus", "Void", "OwnerTIN", "OwnerTinType", "NqiName1",
                                      "NqiName2", "NqiName3", "NqiAdd1", "NqiAdd2", "NqiCity", "NqiState", "NqiZip"};
        // Gives Box1Chk1 to Box1Chk6, and the next loop Box5Chk1 to Box5Chk5, the same flags the
        // two category tables test.
        for (int i = 1; i <= 6; ++i) f.push_back("Box1Chk" + std::to_string(i));
        for (int i = 1; i <= 5; ++i) f.push_back("Box5Chk" + std::to_string(i));
        return f;
    }

private:
    Form8966Texts texts_;
    dict::TinClass ownerTin_;
};

}  // namespace

// Builds the four texts from the record without changing it. Name and address are first joined in
// full and then cut to their limits.
Form8966Texts Form8966DetailTexts(const dict::Record& r) {
    // Appends one field to a text. The separator belongs to the part that follows it, so a skipped
    // part takes its separator along and no empty line or stray comma is left.
    const auto join = [&](std::string& text, const char* field, const char* separator, bool clip) {
        std::string part = r.getText(field);
        // An empty field and one of blanks alone are both skipped.
        if (part.find_first_not_of(' ') == std::string::npos) return;
        if (clip) part = clipRight(part);
        if (!text.empty()) text += separator;
        text += part;
    };
    Form8966Texts t;
    for (const char* f : {"NqiName1", "NqiName2", "NqiName3"}) join(t.NqiName, f, "\r\n", true);
    // The first street line keeps its trailing blanks, so they stand before the line break that
    // follows.
    join(t.NqiAddress, "NqiAdd1", "\r\n", false);
    join(t.NqiAddress, "NqiAdd2", "\r\n", true);
    join(t.NqiAddress, "NqiCity", "\r\n", true);
    // State and ZIP continue the line before them. With "1 Main St", no second line, city "Oslo",
    // no state and ZIP "0150", the text is "1 Main St", a line break, then "Oslo 0150".
    join(t.NqiAddress, "NqiState", ", ", true);
    join(t.NqiAddress, "NqiZip", " ", true);
    // The limit counts the line breaks. Three names of 40 characters with two CR LF pairs make
    // 124, so the last four characters of the third name are cut.
    t.NqiName = std::string(rt::utf8First(t.NqiName, 120));
    t.NqiAddress = std::string(rt::utf8First(t.NqiAddress, 160));
    // The ranking is 1, 4, 2, 5, 3, 6 and not the order of the field numbers: with Box1Chk3 and
    // Box1Chk4 both ticked, the text of Box1Chk4 shows.
    t.Box1Str = Category(r, {{"Box1Chk1", "Recalcitrant acct. holders with U.S. Indicia"},
                             {"Box1Chk4", "Recalcitrant acct. holders without U.S. Indicia"},
                             {"Box1Chk2", "Dormant Accounts"},
                             {"Box1Chk5", "Non-participating FFI"},
                             {"Box1Chk3", "Recalcitrant acct. holders that are U.S. persons"},
                             {"Box1Chk6", "Recalcitrant acct. holders that are passive NFFEs"}});
    // Ranked 1, 4, 2, 5, 3. These printed texts are separate from the check box texts in the row
    // list, so a change there does not reach the report.
    t.Box5Str = Category(r, {{"Box5Chk1", "Owner-Documented FFI with specified US owner(s)"},
                             {"Box5Chk4", "Passive NFFE with substantial US owner(s)"},
                             {"Box5Chk2", "Non-Participating FFI"},
                             {"Box5Chk5", "Specified US Person"},
                             {"Box5Chk3", "Direct Reporting NFFE"}});
    return t;
}

const ControlTotalsMember& Form8966Member() {
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m = CatalogMember("Form8966_RptEx");
        m.reportLabel = "P63$REPORT";
        m.windowLabel = "P63$PROGRESSWINDOW";
        m.printLines = 7;
        m.pdfButtonText = "Print to PDF now";
        m.standardSkips = false;  // no user-rights test; KeepForm keeps the other skips
        m.bindsCountry = true;  // the wizard's COU: fields
        // Built after CatalogMember, which supplies the table name. The row list is complete in
        // itself, so no common rows are added here.
        m.fieldDescriptor = DescriptorText(m.table, Rows());
        // Slots here are not box numbers: Box 3 takes slots 3 and 4, and Box 4 with its parts a to
        // d takes 5 to 9. Blank recipient TINs are counted in slot 26.
        m.totals = {{2, TotalsSlot::Adds::BoxAmount, "Box2Num"},   {3, TotalsSlot::Adds::BoxAmount, "Box3AmtP4"},
                    {4, TotalsSlot::Adds::BoxAmount, "Box3AmtP5"}, {5, TotalsSlot::Adds::BoxAmount, "Box4Amt"},
                    {6, TotalsSlot::Adds::BoxAmount, "Box4aAmt"},  {7, TotalsSlot::Adds::BoxAmount, "Box4bAmt"},
                    {8, TotalsSlot::Adds::BoxAmount, "Box4cAmt"},  {9, TotalsSlot::Adds::BoxAmount, "Box4dAmt"},
                    {26, TotalsSlot::Adds::BlankField, "RcpTIN"}};
        // Each call gets its own texts and TIN formatter, so these are not shared between hooks
        // objects although the member is.
        m.makeHooks = [] { return std::make_unique<Form8966Hooks>(); };
        return m;
    }();
    return member;
}

void Form8966_RptEx(TypeRptJobParms& job) { RunControlTotals(Form8966Member(), job); }

KEL_REPORT_PROCEDURE(Form8966_RptEx);

}  // namespace kel::reports
