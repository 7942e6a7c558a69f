#include "reports/forms/form1099k/form1099k.h"

#include <memory>
#include <string_view>
#include <vector>

#include "entry/library.h"
#include "entry/report_registry.h"
#include "platform/dict/filer.h"
#include "platform/runtime/bind.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"
#include "reports/forms/variant_hooks.h"

namespace kel::reports {

namespace {

constexpr int kEntry = 1, kCheck = 2;

std::vector<DescriptorRow> Rows() {
    auto text = [](const char* d, const char* f, int width) {
        return DescriptorRow{d, f, "@s" + std::to_string(width), width, 1, kEntry, ""};
    };
    auto number = [](const char* d, const char* f, const char* picture, int length, int control = kEntry, const char* options = "") {
        return DescriptorRow{d, f, picture, length, 2, control, options};
    };
    std::vector<DescriptorRow> rows = {
        text("Department", "FilerDept", 15),
        text("Filer Contact Phone for Dept", "FlrPhone", 22),
        text("Form Category", "FormCategory", 12),
        text("Form Source", "FormSource", 12),
        text("Form Batch ID", "FormBatchID", 20),
        number("Date form was created", "DateCreated", "@d17b", 4),
        number("Date the form was deleted for keeping accurate record counts", "DateDeleted", "@n-14", 4),
        number("Date of last user edit", "DateLastEdit", "@d17b", 4),
        number("Form Status code", "FormStatus", "@n3", 1),
        number("Form Error Status", "ErrorStatus", "@n3", 1),
        number("Form Has Notes", "HasNotes", "@n3", 1),
        number("Date Printed/finalized", "DatePrinted", "@n-14", 4),
        number("Date filed/1096 generated", "DateFiled", "@D17B", 4),
        number("Date upload file created", "DateUploaded", "@D17b", 4),
        number("Date electronic file created", "DateMagMedia", "@d17b", 4),
        number("Voided form", "Void", "@n3", 1, kCheck, "Void"),
        number("Date the form was voided", "DateVoided", "@d17b", 4),
        number("Original form has been Corrected", "Corrected", "@n3", 1, kCheck, "Corrected"),
        number("IRS Correction Type", "TypeOfCorrection", "@n3", 1),
        number("Date of correction", "DateCorrected", "@d17b", 4),
        number("Date correction was filed", "DateCorrectedFiled", "@d17b", 4),
        number("Date of Import Session", "DateImported", "@d17b", 4),
        text("Recipient TIN", "RcpTIN", 11),
        text("Form Account Number", "RcpAccount", 25),
        text("Recipient Address Type (blank, C or O)", "RcpAddressType", 1),
        text("Foreign recipient's Country Code", "RcpCountryCode", 2),
        text("Recipient Last Name/Company Name", "RcpLName", 40),
        text("Recipient First Name", "RcpFName", 40),
        text("Recipient middle initial", "RcpMidInit", 1),
        text("Recipient Name Line 2", "RcpName2", 40),
        text("Recipient Name 3", "RcpName3", 40),
        text("Recipient Name 4", "RcpName4", 40),
        text("Recipient Street Address", "RcpAdd1", 40),
        text("Recipient Suite/Apt/Location", "RcpAdd2", 40),
        text("Recipient City", "RcpCity", 40),
        text("Recipient State or Province", "RcpState", 23),
        text("Recipient Zip or Postal code", "RcpZip", 15),
        text("Email address", "RcpEmail", 65),
        text("Status USA", "StatusUSA", 1),
        number("2nd TIN Notice", "TinNotice", "@n3", 1, kCheck, "2nd Tin Notice"),
        number("Box 1a: Gross amount of payment card/3rd party network transactions", "Box1Amt", "@n_13.2b", 12),
        number("Box 1b: Card not present", "Box1bAmt", "@n_13.2b", 12),
        number("Box 2 MCC", "Box2Num", "@n4", 2),
        number("Box 3 Trans Num", "Box3Num", "@n_11b", 13),
        number("Box 4 Amount", "Box4Amt", "@n_13.2b", 12),
    };
    const char* months[] = {"Jan.", "Feb.", "Mar.", "Apr.", "May", "Jun.", "Jul.", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};
    for (int i = 0; i < 12; ++i) {
        const std::string letter(1, static_cast<char>('a' + i));
        rows.push_back({"Box 5" + letter + ": Payments for " + months[i], "Box5" + letter + "Amt", "@n_13.2", 12, 2, kEntry, ""});
    }
    rows.push_back(text("Box 6 State", "SWState", 2));
    rows.push_back(text("Box 7 State ID", "SWStateID", 20));
    rows.push_back(number("Box 8 State w/h", "SWWithheldAmt", "@n16.2B", 12));
    rows.push_back(number("Checkbox Pay card", "BoxPayCardChk", "@n3", 1, kCheck, "Box Pay Card Chk:"));
    rows.push_back(number("Checkbox 3rd party", "Box3rdPartyChk", "@n3", 1, kCheck, "Box 3rd Party Chk:"));
    return rows;
}

long value(const dict::Record& r, const char* field) { return r.isNull(field) ? 0 : r.getLong(field); }

// Boxes 1a, 1b, 5a to 5l, 4 and 8, the sum of Box 3's transaction numbers, and the counts of the
// totals band. Slot 35 (the transactions count) is printed but never added to.
void Totals(ControlTotalsRun& run) {
    const dict::Record& r = run.record();
    const std::string& what = run.member().formText;
    AddToSlot(run.totalForBox(), 1, r.getDecimal("Box1Amt"), what);
    AddToSlot(run.totalForBox(), 2, r.getDecimal("Box1bAmt"), what);
    for (int i = 0; i < 12; ++i)
        AddToSlot(run.totalForBox(), 3 + i, r.getDecimal("Box5" + std::string(1, static_cast<char>('a' + i)) + "Amt"), what);
    AddToSlot(run.totalForBox(), 20, rt::Decimal(static_cast<std::int64_t>(value(r, "Box3Num"))), what);
    AddToSlot(run.totalForBox(), 15, r.getDecimal("Box4Amt"), what);
    AddToSlot(run.totalForBox(), 16, r.getDecimal("SWWithheldAmt"), what);
    run.countForm();
    if (Blank(r.getText("RcpTIN"))) AddToSlot(run.totalForBox(), 31, 1, what);
    if (value(r, "Box2Num") == 0) AddToSlot(run.totalForBox(), 32, 1, what);
    if (value(r, "Box3rdPartyChk") != 0) AddToSlot(run.totalForBox(), 33, 1, what);
    else if (value(r, "BoxPayCardChk") != 0) AddToSlot(run.totalForBox(), 34, 1, what);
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
        b.bindRef("FlrType", flrType_);
        b.bindRef("DispTransType", dispTransType_);
    }
    // The first form to print is in the buffer: its state ID chooses the type size of the run.
    void OpenReport(ControlTotalsRun& run) override {
        VariantHooks::OpenReport(run);
        const std::string id(rt::clipText(run.record().getText("SWStateID")));
        run.report().setFontSize("?FORM1099K:SWSTATEID", id.size() > 15 ? 6 : 8);
    }
    void AfterTotals(ControlTotalsRun& run) override {
        const dict::Record& r = run.record();
        dispTransType_ = Form1099KTransType(value(r, "BoxPayCardChk"), value(r, "Box3rdPartyChk"));
        VariantHooks::AfterTotals(run);
    }
    // The next filer's header: the line is read again from the current-filer object.
    void FilerBreak(ControlTotalsRun& run) override {
        VariantHooks::FilerBreak(run);
        FilerType();
    }

private:
    void FilerType() {
        const dict::FilerClass* filer = entry::Filer();
        flrType_ = filer ? Form1099KFilerType(filer->PayEntityType, filer->PSEName) : Form1099KFilerType(0, "");
    }

    std::string flrType_;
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
    if (payEntityType == 2 || payEntityType == 3) line += " with PSE: " + (pseName.empty() ? std::string("*INVALID/MISSING*") : pseName);
    if (line.size() > 55) line.resize(55);
    return line;
}

std::string Form1099KTransType(long payCardChk, long thirdPartyChk) {
    if (thirdPartyChk != 0) return "3rd Party";
    if (payCardChk != 0) return "Pay Card";
    return "-?-";
}

const StateTotalsMember& Form1099KStates() {
    static const StateTotalsMember states{"SWState", "SWStateID", "SWWithheldAmt", "", "(not specified)"};
    return states;
}

const ControlTotalsMember& Form1099KMember() {
    static const std::string descriptor = DescriptorText("Form1099K", Rows());
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m;
        m.procedureName = "Form1099K_RptEx";
        m.formType = 32;
        m.table = "Form1099K";
        m.queryLabel = "FORM1099K";
        m.formText = "1099-K";
        m.layoutModule = "KelRpt$KelRpt037";
        m.printLines = 6;
        m.fieldDescriptor = descriptor;
        m.totalsStep = Totals;
        m.makeHooks = [] { return std::make_unique<Form1099KHooks>(); };
        return m;
    }();
    return member;
}

void Form1099K_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1099KMember(), job); }

}  // namespace kel::reports

KEL_REPORT_PROCEDURE("Form1099K_RptEx", kel::reports::Form1099K_RptEx);
