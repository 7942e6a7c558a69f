#include "reports/forms/form8966/form8966.h"

#include <memory>
#include <utility>
#include <vector>

#include "entry/report_registry.h"
#include "platform/dict/tin.h"
#include "platform/runtime/bind.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"

namespace kel::reports {

namespace {

constexpr int kText = 1, kNumber = 2, kEntry = 1, kCheck = 2, kDrop = 3;

DescriptorRow Text(std::string description, std::string field, int width, int length = 0) {
    return {std::move(description), std::move(field), "@s" + std::to_string(width), length ? length : width, kText, kEntry, ""};
}
DescriptorRow Number(std::string description, std::string field, std::string picture, int length) {
    return {std::move(description), std::move(field), std::move(picture), length, kNumber, kEntry, ""};
}
DescriptorRow Check(std::string description, std::string field, std::string box) {
    return {std::move(description), std::move(field), "@n3", 1, kNumber, kCheck, std::move(box)};
}

// The Country fields lead the list; the form's own follow in the form's order.
std::vector<DescriptorRow> Rows() {
    // A number's drop list needs a stored value per choice (the query wizard refuses it
    // otherwise): the TIN types 0, 1 and 2 the description names.
    const std::string tinTypes = "Not Specified|#0|Federal EIN|#1|SSN, ITIN or ATIN|#2";
    const std::string tinText = "TIN (EIN, SSN or internal 'applied-nnn' number)";
    const std::string tinTypeText = "Format of TIN: blank = unknown, 1 = EIN, 2 = SSN/ITIN/ATIN";
    std::vector<DescriptorRow> rows = {
        Text("2 char from IRS/SSA docs", "COU:CountryCode", 2),
        Number("Key value to make entries with duplicate Country codes unique", "COU:CountryKey", "@n3", 1),
        Text("CountryName", "COU:CountryName", 25),
        Number("HasTaxTreaty", "COU:HasTaxTreaty", "@n3", 1),
        Text("UserPostalName", "COU:UserPostalName", 25),
        Number("0- all programs, 5- W2, 6- 1042s", "COU:ProgID", "@n3", 1),
        Text("Filer Department code", "FilerDept", 15),
        Text("Filer Contact Phone for Dept", "FlrPhone", 22),
        Text("Filer Form Category", "FormCategory", 12),
        Text("Filer Form Source", "FormSource", 12),
        Text("Filer Form Batch ID", "FormBatchID", 12),
        Number("Date form was created", "DateCreated", "@D17B", 4),
        Number("Date the form was deleted for keeping accurate record counts", "DateDeleted", "@n-14", 4),
        Number("Date of last user edit", "DateLastEdit", "@d17b", 4),
        Number("Time of last user edit", "TimeLastEdit", "@T7B", 4),
        Number("Form Status code", "FormStatus", "@n3", 1),
        Number("Error Status", "ErrorStatus", "@n3", 1),
        Check("Has Notes", "HasNotes", "Has Notes"),
        Check("Do not print recipient copies to mail", "DoNotPrint", "Do not print recipient copies for mailing"),
        Check("Do not file the form with IRS or SSA", "DoNotFile", "Do not file this form with the IRS or SSA"),
        Number("Date printed/finalized", "DatePrinted", "@D17B", 4),
        Number("Date filed/1096 generated", "DateFiled", "@D17B", 4),
        Number("Date upload file created", "DateUploaded", "@D17b", 4),
        Number("Date MagMedia file created", "DateMagMedia", "@d17b", 4),
        Check("Voided form", "Void", "Void"),
        Number("Date the form was voided", "DateVoided", "@D17B", 4),
        Check("Form has been corrected (original copy)", "Corrected", "Corrected"),
        Number("IRS Correction Type", "TypeOfCorrection", "@n3", 1),
        Number("Date of correction", "DateCorrected", "@D17B", 4),
        Number("Date correction was filed", "DateCorrectedFiled", "@D17B", 4),
        Number("Date Imported", "DateImported", "@D17B", 4),
        Text("Recipient TIN", "RcpTIN", 11),
        {"Recipient TIN Type/format", "RcpTinType", "@n1B", 1, kNumber, kDrop,
         "Unformatted|#0|EIN (nn-nnnnnnn)|#1|SSN (nnn-nn-nnnn)|#2"},
        Text("Form Account Number", "RcpAccount", 40),
        Text("Recipient Country Name", "RcpCountryName", 40),
        Text("Recipient Foreign Country Code", "RcpCountryCode", 2),
        {"Recipient Address Type (blank, C or O)", "RcpAddressType", "@s1", 1, kText, kDrop, " U.S.A.|Canada|Other"},
        Text("Recipient Last or Company Name", "RcpLName", 40),
        Text("Recipient First Name", "RcpFName", 40),
        Text("Middle Initial", "RcpMidInit", 1),
        Text("Name Suffix", "RcpSuffix", 4),
        Text("Recipient Name 3", "RcpName3", 40),
        Text("Recipient Name 4", "RcpName4", 40),
        Text("Recipient Street Address", "RcpAdd1", 40),
        Text("Recipient Suite/Apt/Location", "RcpAdd2", 40),
        Text("Recipient City (or foreign address)", "RcpCity", 40),
        Text("Recipient State or Province", "RcpState", 2, 23),
        Text("Recipient Zip or Postal code", "RcpZip", 10, 15),
        Text("Email address", "RcpEmail", 65),
        Number("Recipient Date of Birth", "RcpDOB", "@d2b", 4),
        Number("Flag to identify Pooled recipient", "RcpIsPooled", "@n3", 1),
        Text("Tax State", "TaxState", 2),
        {"Status USA", "StatusUSA", "@s1", 1, kText, kDrop, "-select-|US citizen|Resident alien|Non-resident alien|Other"},
        Text(tinText, "NqiTIN", 11),
        {tinTypeText, "NqiTinType", "@n1B", 1, kNumber, kDrop, tinTypes},
        Text("NQI/Flow-through entity's name line 1", "NqiName1", 40),
        Text("NQI/Flow-through entity's name line 2", "NqiName2", 40),
        Text("NQI/Flow-through entity's name line 3", "NqiName3", 40),
        Text("NQI/Flow-through entity's country name", "NqiCountryName", 40),
        Text("Only if CountryFlag not blank/U.S., OC gives user full size of State and Postal", "NqiCountryCode", 2),
        {"U=USA(''),C=Canada ('CA'),O=Other ('OC')", "NqiAddressType", "@s1", 1, kText, kDrop, "U.S.A.|Canada|Other"},
        Text("NQI/Flow-through entity's street address", "NqiAdd1", 40),
        Text("NQI/Flow-through entity's suite/apt/location", "NqiAdd2", 40),
        Text("NQI/Flow-through entity's city", "NqiCity", 40),
        Text("U.S or Canada.: State/Province (max 2 char), Other: Full size, no restrictions", "NqiState", 2, 23),
        Text("U.S or Canada.: 10 char Zip/Postal, Other: Full size, no restrictions", "NqiZip", 10, 15),
        Text("QI/FTE Global Intermediary Identification Number", "NqiGIIN", 19),
        Text("QI/FTE foreign TIN", "NqiForeignTIN", 22),
        Text(tinText, "OwnerTIN", 11),
        {tinTypeText, "OwnerTinType", "@n1B", 1, kNumber, kDrop, tinTypes},
        Text("Insured name", "OwnerName", 80),
        Text("Insured Address", "OwnerAddr", 80),
        Check("Part 5 Box 1: Recalcitrant acct. holders with U.S. Indicia", "Box1Chk1", "Recalcitrant acct. holders with U.S. Indicia"),
        Check("Part 5 Box 1: Dormant accounts", "Box1Chk2", "Dormant accounts"),
        Check("Part 5 Box 1: Recalcitrant acct. holders that are U.S. persons", "Box1Chk3",
              "Recalcitrant acct. holders that are U.S. persons"),
        Check("Part 5 Box 1: Recalcitrant acct. holders without U.S. Indicia", "Box1Chk4",
              "Recalcitrant acct. holders without U.S. Indicia"),
        Check("Part 5 Box 1: Non-participating FFI", "Box1Chk5", "Non-participating FFI"),
        Check("Part 5 Box 1: Recalcitrant acct. holders that are passive NFFEs", "Box1Chk6",
              "Recalcitrant acct. holders that are passive NFFEs"),
        Text("Currency Code", "Box2Str", 3),
        Number("Box 5 Tax Rate", "Box2Num", "@n20", 20),
        Number("Account Balance", "Box3AmtP4", "@N(_23.2)B", 17),
        Number("Aggregate Paymen t amount", "Box3AmtP5", "@N(_23.2)B", 17),
        Number("Aggregate Account balance", "Box4Amt", "@N(_23.2)B", 17),
        Number("Interest", "Box4aAmt", "@N(_23.2)B", 17),
        Number("Dividends", "Box4bAmt", "@N(_23.2)B", 17),
        Number("Gross Proceeds/Redemptions", "Box4cAmt", "@N(_23.2)B", 17),
        Number("Other", "Box4dAmt", "@N(_23.2)B", 17),
        Check("Part 2 Box 5: Owner-documented FFI w/specified U.S. owner(s)", "Box5Chk1",
              "Owner-documented FFI w/specified U.S. owner(s)"),
        Check("Part 2 Box 5: Non-particpating FFI", "Box5Chk2", "Non-particpating FFI"),
        Check("Part 2 Box 5: Direct Reporting FFI", "Box5Chk3", "Direct Reporting FFI"),
        Check("Part 2 Box 5: Passive NFFE with substantial U.S. owner(s)", "Box5Chk4",
              "Passive NFFE with substantial U.S. owner(s)"),
        Check("Part 2 Box 5: Specified U.S. Person", "Box5Chk5", "Specified U.S. Person"),
        Text("Currency Code", "Box5Str", 3),
    };
    return rows;
}

std::string clipRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The first ticked flag's text, in the table's order.
std::string Category(const dict::Record& r, const std::vector<std::pair<const char*, const char*>>& order) {
    for (const auto& [flag, text] : order)
        if (!r.isNull(flag) && r.getLong(flag) != 0) return text;
    return "Not Applicable";
}

class Form8966Hooks : public ControlTotalsHooks {
public:
    void BindNames(ControlTotalsRun&) override {
        rt::BindScopes& b = rt::threadBindings();
        b.bindRef("NqiName", texts_.NqiName);
        b.bindRef("NqiAddress", texts_.NqiAddress);
        b.bindRef("Box1Str", texts_.Box1Str);
        b.bindRef("Box5Str", texts_.Box5Str);
        ownerTin_.Init();
    }
    // No user-rights test (standardSkips is off): the shared skips it keeps.
    bool KeepForm(ControlTotalsRun& run) override {
        const dict::Record& r = run.record();
        const rt::BYTE mode = run.job().ReportMode;
        if ((mode == 3 || mode == 4) && r.getLong("CorrectionParentID") != 0) return false;
        if ((mode == 14 || mode == 15) && run.job().IsCorrections && r.getLong("FormStatus") < 10) return false;
        return r.getLong("Void") == 0;
    }
    void AfterTotals(ControlTotalsRun& run) override {
        dict::Record& r = run.record();
        texts_ = Form8966DetailTexts(r);
        ownerTin_.Process(r.getText("OwnerTIN"), static_cast<std::uint8_t>(r.getLong("OwnerTinType")));
        r.setText("OwnerTIN", ownerTin_.GetFormatted());
    }

private:
    Form8966Texts texts_;
    dict::TinClass ownerTin_;
};

}  // namespace

Form8966Texts Form8966DetailTexts(const dict::Record& r) {
    const auto join = [&](std::string& text, const char* field, const char* separator, bool clip) {
        std::string part = r.getText(field);
        if (part.find_first_not_of(' ') == std::string::npos) return;
        if (clip) part = clipRight(part);
        if (!text.empty()) text += separator;
        text += part;
    };
    Form8966Texts t;
    for (const char* f : {"NqiName1", "NqiName2", "NqiName3"}) join(t.NqiName, f, "\r\n", true);
    join(t.NqiAddress, "NqiAdd1", "\r\n", false);
    join(t.NqiAddress, "NqiAdd2", "\r\n", true);
    join(t.NqiAddress, "NqiCity", "\r\n", true);
    join(t.NqiAddress, "NqiState", ", ", true);
    join(t.NqiAddress, "NqiZip", " ", true);
    if (t.NqiName.size() > 120) t.NqiName.resize(120);
    if (t.NqiAddress.size() > 160) t.NqiAddress.resize(160);
    t.Box1Str = Category(r, {{"Box1Chk1", "Recalcitrant acct. holders with U.S. Indicia"},
                             {"Box1Chk4", "Recalcitrant acct. holders without U.S. Indicia"},
                             {"Box1Chk2", "Dormant Accounts"},
                             {"Box1Chk5", "Non-participating FFI"},
                             {"Box1Chk3", "Recalcitrant acct. holders that are U.S. persons"},
                             {"Box1Chk6", "Recalcitrant acct. holders that are passive NFFEs"}});
    t.Box5Str = Category(r, {{"Box5Chk1", "Owner-Documented FFI with specified US owner(s)"},
                             {"Box5Chk4", "Passive NFFE with substantial US owner(s)"},
                             {"Box5Chk2", "Non-Participating FFI"},
                             {"Box5Chk5", "Specified US Person"},
                             {"Box5Chk3", "Direct Reporting NFFE"}});
    return t;
}

const ControlTotalsMember& Form8966Member() {
    static const std::string descriptor = DescriptorText("Form8966", Rows());
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m;
        m.procedureName = "Form8966_RptEx";
        m.formType = 38;
        m.table = "Form8966";
        m.queryLabel = "FORM8966";
        m.formText = "8966";
        m.layoutModule = "KelRpt$KelRpt037";
        m.reportLabel = "P63$REPORT";
        m.windowLabel = "P63$PROGRESSWINDOW";
        m.printLines = 7;
        m.pdfButtonText = "Print to PDF now";
        m.standardSkips = false;  // no user-rights test; KeepForm keeps the other skips
        m.fieldDescriptor = descriptor;
        m.totals = {{2, TotalsSlot::Adds::BoxAmount, "Box2Num"},   {3, TotalsSlot::Adds::BoxAmount, "Box3AmtP4"},
                    {4, TotalsSlot::Adds::BoxAmount, "Box3AmtP5"}, {5, TotalsSlot::Adds::BoxAmount, "Box4Amt"},
                    {6, TotalsSlot::Adds::BoxAmount, "Box4aAmt"},  {7, TotalsSlot::Adds::BoxAmount, "Box4bAmt"},
                    {8, TotalsSlot::Adds::BoxAmount, "Box4cAmt"},  {9, TotalsSlot::Adds::BoxAmount, "Box4dAmt"},
                    {26, TotalsSlot::Adds::BlankField, "RcpTIN"}};
        m.makeHooks = [] { return std::make_unique<Form8966Hooks>(); };
        return m;
    }();
    return member;
}

void Form8966_RptEx(TypeRptJobParms& job) { RunControlTotals(Form8966Member(), job); }

}  // namespace kel::reports

KEL_REPORT_PROCEDURE("Form8966_RptEx", kel::reports::Form8966_RptEx);
