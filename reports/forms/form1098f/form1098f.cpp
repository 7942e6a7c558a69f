/*
 * Supplies the shared control-totals run with what is particular to Form 1098-F. Form1098FMember
 * starts from the catalog entry and adds labels, the wizard's field list, the totals slots and a
 * factory for the hooks; Form1098F_RptEx hands that member to RunControlTotals with the job.
 * During a run the hooks bind the name Box8Codes once, and AfterTotals refills the text behind it
 * from the current form record. The field names Box8Str1 to Box8Str8 are put together in three
 * places, the wizard rows, AfterTotals and FieldsRead, and have to agree.
 */
#include "reports/forms/form1098f/form1098f.h"

#include <memory>
#include <string_view>
#include <vector>

#include "reports/base/report_registry.h"
#include "platform/runtime/bind.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"

namespace kel::reports {

namespace {

using Adds = TotalsSlot::Adds;

// A row whose length and data type follow from its picture: a text picture is its width in
// characters; the numbers are the bytes (BYTE 1, SHORT 2, LONG dates and times 4) or the digits
// of a DECIMAL(12,2).
DescriptorRow Row(std::string description, std::string field, std::string picture, int control = 1, std::string options = "") {
    // The picture is copied while the other strings are moved, because the tests below still read
    // it. Length 0 is a placeholder that every branch replaces; data type 2, a number, stands
    // unless the picture is a text one.
    DescriptorRow r{std::move(description), std::move(field), picture, 0, 2, control, std::move(options)};
    if (picture.size() > 2 && (picture[1] == 's' || picture[1] == 'S')) {
        // Data type 1 marks text.
        r.dataType = 1;
        // The digits after "@s" are the width: "@s20" gives "20" and so 20. A text picture without
        // digits there would make stoi throw while the list is being built.
        r.length = std::stoi(picture.substr(2));
    } else if (picture == "@n3" || picture == "@n1B") {
        r.length = 1;
    } else if (picture == "@n-7") {
        r.length = 2;
    } else if (picture == "@n_13.2") {
        r.length = 12;
    } else {
        // This is also where an unlisted picture ends up: an amount written as "@n16.2B" would get
        // 4 rather than 12, so a new picture of another size needs its own branch above.
        r.length = 4;  // dates, times, "@n-14"
    }
    return r;
}

// The complete list in this form's own order, which is why it does not go through WithCommonRows.
// CommonRow fetches a shared row by its field name; Row makes those whose text, picture or control
// is given here.
std::vector<DescriptorRow> Rows() {
    // Rows without a control argument get control 1. For a check box the options hold its label,
    // for a drop list the choices separated by bars.
    constexpr int kCheck = 2, kDrop = 3;
    std::vector<DescriptorRow> rows = {
        CommonRow("FilerDept"),
        CommonRow("FlrPhone"),
        CommonRow("FormCategory"),
        CommonRow("FormSource"),
        Row("Filer Form Batch ID", "FormBatchID", "@s20"),
        Row("Payer Type/Code", "PayerType", "@n3"),
        CommonRow("DateCreated"),
        CommonRow("DateDeleted"),
        CommonRow("DateLastEdit"),
        Row("TimeLastEdit", "TimeLastEdit", "@T7B"),
        Row("Authority Code", "AuthCode", "@s2"),
        CommonRow("FormStatus"),
        CommonRow("ErrorStatus"),
        Row("State Status Indicator", "StateStatus", "@n3"),
        Row("State Filing Type", "StateFilingType", "@n3"),
        Row("State Correction Exists", "StateCorrFiled", "@n3"),
        CommonRow("HasNotes"),
        Row("Do not print recipient copies to mail", "DoNotPrint", "@n3", kCheck, "Do not print recipient copies for mailing"),
        Row("Do not file the form with IRS or SSA", "DoNotFile", "@n3", kCheck, "Do not file this form with the IRS or SSA"),
        Row("Do not merge/aggregate this form", "DoNotMerge", "@n3", kCheck, "Do not merge/aggregate this form"),
        Row("Aggregation Master Form", "AgMaster", "@n3"),
        Row("Special Print Msg", "PrintMsgCode", "@n3"),
        Row("Print Local or send to print vendor", "PrintLocal", "@n3"),
        Row("Comes from Import", "ProcessDate", "@n-14"),
        Row("Custom Code 1", "CustCode1", "@s5"),
        Row("Custom Code 2", "CustCode2", "@s5"),
        CommonRow("DatePrinted"),
        CommonRow("DateFiled"),
        CommonRow("DateUploaded"),
        Row("Date MagMedia file created", "DateMagMedia", "@D17B"),
        Row("Flags if record was generated into mag file with State CFS code", "MagGenAsCFS", "@n3", kCheck,
            "Designated as CFS in Federal File"),
        CommonRow("Void"),
        CommonRow("DateVoided"),
        CommonRow("Corrected"),
        CommonRow("TypeOfCorrection"),
        CommonRow("DateCorrected"),
        Row("Impact of the correction at the Federal level", "CorrImpactFed", "@s1"),
        CommonRow("DateImported"),
        Row("Tax Form Accounting Date", "AcctgDate", "@D2B"),
        Row("Print/Export Checkbox", "PrintExportFlag", "@n3"),
        Row("Print As Correction Checkbox", "PrintAsCorrFlag", "@n3"),
        CommonRow("RcpTIN"),
        // A number's drop list needs a stored value per choice (the query wizard refuses it
        // otherwise): the TIN types 0, 1 and 2 the field holds, in the other forms' texts.
        Row("Tin type/format (blank=?,1=EIN,2=SSN)", "RcpTinType", "@n1B", kDrop,
            "Unformatted|#0|EIN (nn-nnnnnnn)|#1|SSN (nnn-nn-nnnn)|#2"),
        CommonRow("RcpAccount"),
        CommonRow("RcpAddressType"),
        CommonRow("RcpCountryCode"),
        CommonRow("RcpLName"),
        CommonRow("RcpFName"),
        CommonRow("RcpMidInit"),
        CommonRow("RcpSuffix"),
        CommonRow("RcpName2"),
        CommonRow("RcpName3"),
        CommonRow("RcpName4"),
        CommonRow("RcpAdd1"),
        CommonRow("RcpAdd2"),
        CommonRow("RcpCity"),
        Row("Recipient State or Province", "RcpState", "@s23"),
        Row("Recipient Zip or Postal code", "RcpZip", "@s15"),
        Row("Recipient Email address", "RcpEmail", "@s65"),
        CommonRow("TaxState"),
        Row("TIN validation status code", "TinStatus", "@n-7"),
        Row("Date of the last TIN validation check (if exists)", "TinCheckDate", "@D2b"),
        Row("How the TIN was validated (bulk TIN or interactive TIN check)", "TinCheckVia", "@n3"),
        Row("DMF list validation status code", "DMFStatus", "@n-7"),
        Row("Type: Individual, LLC, Corporation, etc.", "RcpType", "@s2", kDrop, "Unknown|Individual|Corporation|LLC"),
        CommonRow("StatusUSA"),
        Row("Public ID for personal form access via the Internet", "PubLink", "@s45"),
        Row("User Checkbox 1", "AuxChk1", "@n3", kCheck, "Aux Chk 1"),
        Row("User Checkbox 2", "AuxChk2", "@n3", kCheck, "Aux Chk 2"),
        Row("User Checkbox 3", "AuxChk3", "@n3", kCheck, "Aux Chk 3"),
        Row("User Amount 1", "AuxAmt1", "@n_13.2"),
        Row("User Amount 2", "AuxAmt2", "@n_13.2"),
        Row("User Amount 3", "AuxAmt3", "@n_13.2"),
        Row("User Amount 4", "AuxAmt4", "@n_13.2"),
        Row("Alternate/expanded account number", "AltRcpAccount", "@s60"),
        Row("Box 1 Amount", "Box1Amt", "@n_13.2"),
        Row("Box 2 Amount", "Box2Amt", "@n_13.2"),
        Row("Box 3 Amount", "Box3Amt", "@n_13.2"),
        Row("Box 4: Date of order/agreement", "Box4Date", "@d2B"),
        Row("Box 5: Jurisdiction", "Box5Str", "@s40"),
        Row("Box 6: Case Number", "Box6Str", "@s40"),
        Row("Box 7: Name or description of matter/suit/agreement", "Box7Str", "@s40"),
    };
    // Counts from 1 because the record's fields do: the rows run from Box8Str1 to Box8Str8 and
    // close the list.
    for (int i = 1; i <= 8; ++i)
        rows.push_back(Row("Box 8: Code #" + std::to_string(i), "Box8Str" + std::to_string(i), "@s1"));
    return rows;
}

class Form1098FHooks : public ControlTotalsHooks {
public:
    // The name is tied to the member itself, so later assignments in AfterTotals need no new
    // binding. The hooks object has to live as long as the name is in use.
    void BindNames(ControlTotalsRun&) override { rt::threadBindings().bindRef("Box8Codes", box8Codes_); }
    // Replaces the whole text for each form, so a code from the form before cannot linger in a
    // position that is blank now.
    void AfterTotals(ControlTotalsRun& run) override {
        const dict::Record& r = run.record();
        std::array<std::string, 8> codes;
        // Array index 0 takes Box8Str1 and index 7 takes Box8Str8, which keeps code 1 in the first
        // position.
        for (int i = 0; i < 8; ++i) codes[static_cast<std::size_t>(i)] = r.getText("Box8Str" + std::to_string(i + 1));
        box8Codes_ = Form1098FBox8Codes(codes);
    }

    // Declares the record fields AfterTotals reads beyond the totals; a field added there belongs
    // in this list too.
    std::vector<std::string> FieldsRead(const ControlTotalsRun&) const override {
        std::vector<std::string> f;
        for (int i = 1; i <= 8; ++i) f.push_back("Box8Str" + std::to_string(i));
        return f;
    }

private:
    // Eight blanks from the start, so the bound text has its full width even before the first
    // AfterTotals.
    std::string box8Codes_ = std::string(8, ' ');
};

}  // namespace

std::string Form1098FBox8Codes(const std::array<std::string, 8>& codes) {
    // Starting from blanks lets the loop skip empty codes without shifting the rest: "A", "", "C"
    // and five empty codes give "A", a blank, "C" and five blanks. Of a longer code just the first
    // character is used.
    std::string out(8, ' ');
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (!codes[i].empty()) out[i] = codes[i][0];
    return out;
}

const ControlTotalsMember& Form1098FMember() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls skip the work.
    static const ControlTotalsMember member = [] {
        // Has to come first: the assignments below overwrite parts of the catalog entry, and
        // DescriptorText needs its table.
        ControlTotalsMember m = CatalogMember("Form1098F_RptEx");
        m.reportLabel = "P80$REPORT";
        m.windowLabel = "P80$PROGRESSWINDOW";
        m.fieldDescriptor = DescriptorText(m.table, Rows());
        // Boxes 1 to 3, the filer's form count and its forms without a recipient TIN (the TIN is the
        // formatted one by now). The count in slot 30 is per filer; TotalFormCount runs over the report.
        m.totals = {
            {1, Adds::BoxAmount, "Box1Amt"}, {2, Adds::BoxAmount, "Box2Amt"},  {3, Adds::BoxAmount, "Box3Amt"},
            {30, Adds::EveryForm, ""},       {31, Adds::BlankField, "RcpTIN"},
        };
        // Each call makes a new hooks object, so the Box 8 text is held per object and not in the
        // shared constant member.
        m.makeHooks = [] { return std::make_unique<Form1098FHooks>(); };
        return m;
    }();
    return member;
}

void Form1098F_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1098FMember(), job); }

KEL_REPORT_PROCEDURE(Form1098F_RptEx);

}  // namespace kel::reports
