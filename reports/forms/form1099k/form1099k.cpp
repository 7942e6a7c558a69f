/*
 * Prepares this form's control totals and supplies two texts that the report shows by name: the
 * filer's role and the form's transaction type. The member holds the data common to all runs,
 * while the hooks object holds the two texts of one run. The filer text is set when the run opens
 * and again at each filer break; the transaction type is set after each form's totals. The choice
 * between the two check boxes is made both in the slots and in Form1099KTransType, and the two
 * must agree.
 */
#include "reports/forms/form1099k/form1099k.h"
#include "platform/runtime/values.h"

#include <memory>
#include <string_view>
#include <vector>

#include "reports/base/library.h"
#include "reports/base/report_registry.h"
#include "platform/dict/filer.h"
#include "platform/runtime/bind.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"
#include "reports/forms/variant_hooks.h"

namespace kel::reports {

namespace {

// The list is written out in this form's own order. CommonRow fetches a shared row by its field
// name, so a row newly added to the common rows does not appear here until it is named.
std::vector<DescriptorRow> Rows() {
    std::vector<DescriptorRow> rows = {
        TextRow("Department", "FilerDept", 15),
        CommonRow("FlrPhone"),
        TextRow("Form Category", "FormCategory", 12),
        TextRow("Form Source", "FormSource", 12),
        TextRow("Form Batch ID", "FormBatchID", 20),
        NumberRow("Date form was created", "DateCreated", "@d17b", 4),
        CommonRow("DateDeleted"),
        CommonRow("DateLastEdit"),
        CommonRow("FormStatus"),
        NumberRow("Form Error Status", "ErrorStatus", "@n3", 1),
        NumberRow("Form Has Notes", "HasNotes", "@n3", 1),
        NumberRow("Date Printed/finalized", "DatePrinted", "@n-14", 4),
        CommonRow("DateFiled"),
        CommonRow("DateUploaded"),
        NumberRow("Date electronic file created", "DateMagMedia", "@d17b", 4),
        CommonRow("Void"),
        NumberRow("Date the form was voided", "DateVoided", "@d17b", 4),
        CheckRow("Original form has been Corrected", "Corrected", "Corrected"),
        CommonRow("TypeOfCorrection"),
        NumberRow("Date of correction", "DateCorrected", "@d17b", 4),
        NumberRow("Date correction was filed", "DateCorrectedFiled", "@d17b", 4),
        NumberRow("Date of Import Session", "DateImported", "@d17b", 4),
        CommonRow("RcpTIN"),
        CommonRow("RcpAccount"),
        TextRow("Recipient Address Type (blank, C or O)", "RcpAddressType", 1),
        TextRow("Foreign recipient's Country Code", "RcpCountryCode", 2),
        TextRow("Recipient Last Name/Company Name", "RcpLName", 40),
        CommonRow("RcpFName"),
        TextRow("Recipient middle initial", "RcpMidInit", 1),
        CommonRow("RcpName2"),
        CommonRow("RcpName3"),
        CommonRow("RcpName4"),
        CommonRow("RcpAdd1"),
        CommonRow("RcpAdd2"),
        TextRow("Recipient City", "RcpCity", 40),
        TextRow("Recipient State or Province", "RcpState", 23),
        TextRow("Recipient Zip or Postal code", "RcpZip", 15),
        CommonRow("RcpEmail"),
        TextRow("Status USA", "StatusUSA", 1),
        CheckRow("2nd TIN Notice", "TinNotice", "2nd Tin Notice"),
        NumberRow("Box 1a: Gross amount of payment card/3rd party network transactions", "Box1Amt", "@n_13.2b", 12),
        NumberRow("Box 1b: Card not present", "Box1bAmt", "@n_13.2b", 12),
        NumberRow("Box 2 MCC", "Box2Num", "@n4", 2),
        NumberRow("Box 3 Trans Num", "Box3Num", "@n_11b", 13),
        NumberRow("Box 4 Amount", "Box4Amt", "@n_13.2b", 12),
    };
    const char* months[] = {"Jan.", "Feb.", "Mar.", "Apr.", "May", "Jun.", "Jul.", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};
    for (int i = 0; i < 12; ++i) {
        // Turns 0 to 11 into "a" to "l": i = 0 gives Box5aAmt for Jan. and i = 11 gives Box5lAmt
        // for Dec.
        const std::string letter(1, static_cast<char>('a' + i));
        rows.push_back(NumberRow("Box 5" + letter + ": Payments for " + months[i], "Box5" + letter + "Amt", "@n_13.2", 12));
    }
    rows.push_back(TextRow("Box 6 State", "SWState", 2));
    rows.push_back(TextRow("Box 7 State ID", "SWStateID", 20));
    rows.push_back(NumberRow("Box 8 State w/h", "SWWithheldAmt", "@n16.2B", 12));
    rows.push_back(CheckRow("Checkbox Pay card", "BoxPayCardChk", "Box Pay Card Chk:"));
    rows.push_back(CheckRow("Checkbox 3rd party", "Box3rdPartyChk", "Box 3rd Party Chk:"));
    return rows;
}

// A null check box counts as 0, that is, as not checked.
long value(const dict::Record& r, const char* field) { return r.isNull(field) ? 0 : r.getLong(field); }

// Boxes 1a, 1b, 5a to 5l, 4 and 8, the sum of Box 3's transaction numbers, and the counts of the
// totals band; a form with both check boxes counts as a third-party form. Slot 35 (the
// transactions count) is printed but never added to.
std::vector<TotalsSlot> Totals() {
    using Adds = TotalsSlot::Adds;
    std::vector<TotalsSlot> t = {{1, Adds::BoxAmount, "Box1Amt"}, {2, Adds::BoxAmount, "Box1bAmt"}};
    // The months take slots 3 to 14: Box5aAmt goes to 3 and Box5lAmt to 14. Slot 15 is then free
    // for Box 4, so a longer loop would collide with it.
    for (int i = 0; i < 12; ++i) t.push_back({3 + i, Adds::BoxAmount, "Box5" + std::string(1, static_cast<char>('a' + i)) + "Amt"});
    // The last entry names Box3rdPartyChk as well, which keeps a form with both boxes out of the
    // payment-card count. With payment card 1 and third party 1, slot 33 rises and slot 34 does
    // not.
    t.insert(t.end(), {{20, Adds::FieldValue, "Box3Num"},
                       {15, Adds::BoxAmount, "Box4Amt"},
                       {16, Adds::BoxAmount, "SWWithheldAmt"},
                       {31, Adds::BlankField, "RcpTIN"},
                       {32, Adds::Zero, "Box2Num"},
                       {33, Adds::NonZero, "Box3rdPartyChk"},
                       {34, Adds::NonZero, "BoxPayCardChk", "", "Box3rdPartyChk"}});
    return t;
}

class Form1099KHooks : public VariantHooks {
public:
    Form1099KHooks() : VariantHooks(&Form1099KStates(), nullptr) {}

    void Opened(ControlTotalsRun& run) override {
        VariantHooks::Opened(run);
        FilerType();
    }
    void BindNames(ControlTotalsRun& run) override {
        VariantHooks::BindNames(run);
        rt::BindScopes& b = rt::threadBindings();
        // The bindings refer to these two members, so the code below assigns to the same strings
        // instead of binding again. The hooks object must therefore outlive the bindings.
        b.bindRef("FlrType", flrType_);
        b.bindRef("DispTransType", dispTransType_);
    }
    // The first form to print is in the buffer: its state ID chooses the type size of the run.
    void OpenReport(ControlTotalsRun& run) override {
        VariantHooks::OpenReport(run);
        // Clipping comes before the length test, so that padding does not count. An ID of 15
        // characters still gets size 8; one of 16 gets size 6.
        const std::string id(rt::clipText(run.record().getText("SWStateID")));
        run.report().setFontSize("?FORM1099K:SWSTATEID", id.size() > 15 ? 6 : 8);
    }
    void AfterTotals(ControlTotalsRun& run) override {
        const dict::Record& r = run.record();
        // Set before the base class does its work after the totals, so that the bound text already
        // belongs to the current form and not to the one before it.
        dispTransType_ = Form1099KTransType(value(r, "BoxPayCardChk"), value(r, "Box3rdPartyChk"));
        VariantHooks::AfterTotals(run);
    }
    // The next filer's header: the line is read again from the current-filer object.
    void FilerBreak(ControlTotalsRun& run) override {
        VariantHooks::FilerBreak(run);
        FilerType();
    }

    std::vector<std::string> FieldsRead(const ControlTotalsRun& run) const override {
        std::vector<std::string> f = VariantHooks::FieldsRead(run);
        // Names the record fields that this class reads by itself, in OpenReport and AfterTotals.
        // Keep the list in step when a hook starts to read another field.
        f.insert(f.end(), {"SWStateID", "BoxPayCardChk", "Box3rdPartyChk"});
        return f;
    }

private:
    void FilerType() {
        const dict::FilerClass* filer = base::Filer();
        // Without a current filer the type is taken as 0, and the header shows "*Unknown Payment
        // Entity Value: 0" instead of a null pointer being followed.
        flrType_ = filer ? Form1099KFilerType(filer->PayEntityType, filer->PSEName) : Form1099KFilerType(0, "");
    }

    std::string flrType_;
    // Nine blanks stand here until the first form has been totalled.
    std::string dispTransType_ = std::string(9, ' ');
};

}  // namespace

std::string Form1099KFilerType(rt::BYTE payEntityType, const std::string& pseName) {
    std::string line;
    switch (payEntityType) {
        case 1: line = "Payment Settlement Entity (PSE) "; break;
        case 2: line = "EPF"; break;
        case 3: line = "TPP"; break;
        default: line = "*Unknown Payment Entity Value: " + std::to_string(payEntityType); break;
    }
    // Types 1 and unknown leave the name out even when there is one. For type 2 and the name
    // "Acme" the line becomes "EPF with PSE: Acme".
    if (payEntityType == 2 || payEntityType == 3) line += " with PSE: " + (pseName.empty() ? std::string("*INVALID/MISSING*") : pseName);
    // The cut applies to the whole line, not to the name. "EPF with PSE: " takes 14 characters,
    // which leaves 41 for the name.
    line = std::string(rt::utf8First(line, 55));
    return line;
}

std::string Form1099KTransType(long payCardChk, long thirdPartyChk) {
    // Tested first so that it wins when both boxes are set. Swapping the two tests would make the
    // form's text disagree with the counts in slots 33 and 34.
    if (thirdPartyChk != 0) return "3rd Party";
    if (payCardChk != 0) return "Pay Card";
    return "-?-";
}

const StateTotalsMember& Form1099KStates() {
    static const StateTotalsMember states{"SWState", "SWStateID", "SWWithheldAmt", "", "(not specified)"};
    return states;
}

const ControlTotalsMember& Form1099KMember() {
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m = CatalogMember("Form1099K_RptEx");
        m.printLines = 6;
        m.fieldDescriptor = DescriptorText(m.table, Rows());
        // Totals is called once here, and the finished slots are reused by later runs.
        m.totals = Totals();
        m.makeHooks = [] { return std::make_unique<Form1099KHooks>(); };
        return m;
    }();
    return member;
}

void Form1099K_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1099KMember(), job); }

KEL_REPORT_PROCEDURE(Form1099K_RptEx);

}  // namespace kel::reports
