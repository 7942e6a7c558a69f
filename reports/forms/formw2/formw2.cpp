/*
 * Runs two W-2 control reports, a plain one and an SQL one, from the same building code: one flag
 * picks the catalog entry, the field list, four totals slots and whether transaction lines are
 * printed. The hooks settle the payer-type filter at the start, sift the forms in KeepForm and
 * gather Box 12 amounts by code in AfterTotals. Those code totals stay in the hooks object from
 * form to form, are printed four to a line with a filer's totals and are then cleared for the next
 * filer.
 */
#include "reports/base/job_record.h"
#include "platform/runtime/values.h"
#include "reports/forms/formw2/formw2.h"

#include <algorithm>
#include <map>
#include <memory>
#include <initializer_list>
#include <optional>

#include "reports/base/library.h"
#include "reports/base/report_registry.h"
#include "platform/dict/globals.h"
#include "platform/dict/managers.h"
#include "platform/dict/tags.h"
#include "platform/glo/glo.h"
#include "platform/runtime/ini.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"
#include "reports/forms/selection.h"
#include "reports/forms/transaction_lines.h"

namespace kel::reports {

namespace Mode = base::ReportMode;

namespace GLO = dict::GLO;

namespace {

// The order of the W-2 list: 80 fields.
constexpr std::string_view kOrder[] = {
    "FilerDept", "FlrPhone", "FormCategory", "FormSource", "FormBatchID", "DateCreated", "DateDeleted", "DateLastEdit",
    "FormStatus", "ErrorStatus", "StateStatus", "StateFilingType", "StateCorrFiled", "HasNotes", "DatePrinted",
    "DateFiled", "DateUploaded", "DateMagMedia", "Void", "DateVoided", "Corrected", "TypeOfCorrection",
    "DateCorrected", "DateCorrectedFiled", "DateImported", "AcctgDate", "RcpTIN", "RcpTinType", "RcpControlNo",
    "RcpAccount", "RcpAddressType", "RcpCountryCode", "RcpLName", "RcpFName", "RcpMidInit", "RcpSuffix", "RcpAdd1",
    "RcpAdd2", "RcpCity", "RcpState", "RcpZip", "RcpEmail", "TaxState", "Box1Amt", "Box2Amt", "Box3Amt", "Box4Amt",
    "Box5Amt", "Box6Amt", "Box7Amt", "Box8Amt", "Box10Amt", "Box11Amt", "Box11Chk", "Box12aAmt", "Box12bAmt",
    "Box12cAmt", "Box12dAmt", "Box12aStr", "Box12bStr", "Box12cStr", "Box12dStr", "Box13Chk1", "Box13Chk2",
    "Box13Chk3", "Box14Str", "SWState1", "SWStateID1", "SWIncomeAmt1", "SWWithheldAmt1", "LWIncomeAmt1",
    "LWWithheldAmt1", "LWLocality1", "SWState2", "SWStateID2", "SWIncomeAmt2", "SWWithheldAmt2", "LWIncomeAmt2",
    "LWWithheldAmt2", "LWLocality2"};

// The SQL report's order is the W-2 order with four changes: no middle initial, the second name
// line after the suffix, no second state line (its last seven fields), and the auxiliary amounts
// 3 and 4 at the end.
std::vector<std::string_view> Order(bool sql) {
    // Works on a copy, so the plain order stays whole. The SQL list ends up with 75 fields: 80
    // less the middle initial, plus the second name, less seven, plus two.
    std::vector<std::string_view> order(std::begin(kOrder), std::end(kOrder));
    if (!sql) return order;
    std::erase(order, "RcpMidInit");
    // Relies on RcpSuffix being in the list: if it were not found, the position one past the end
    // would be invalid.
    order.insert(std::find(order.begin(), order.end(), "RcpSuffix") + 1, "RcpName2");
    // Cuts from SWState2 to the end of the list, so a field added to kOrder behind the second
    // state line would vanish from the SQL report as well.
    order.erase(std::find(order.begin(), order.end(), "SWState2"), order.end());
    order.insert(order.end(), {"AuxAmt3", "AuxAmt4"});
    return order;
}

// The W-2 list: the shared rows it has, in its own order, with its own rows between them. The SQL
// report's list has the second name line, the two auxiliary state amounts and no second state
// line.
std::vector<DescriptorRow> Rows(bool sql) {
    // Gives the box amounts one picture and length. The word Amount is added here, so "Box 1"
    // becomes "Box 1 Amount".
    const auto amount = [](const std::string& field, const std::string& what) {
        return NumberRow(what + " Amount", field, "@n_12.2B", 11);
    };
    // Rows are keyed by field name, and their order here has no effect, because Order decides the
    // sequence. An entry whose field is missing from that order is simply not used.
    std::map<std::string, DescriptorRow> own = {
        {"StateStatus", {"State Filing Status", "StateStatus", "@n3", 1, 2, 1, ""}},
        {"StateFilingType", {"Type of State Filing activity - same as MagLogSt equates", "StateFilingType", "@n3", 1, 2, 1, ""}},
        {"StateCorrFiled", {"True if filed, False if not filed yet", "StateCorrFiled", "@n3", 1, 2, 1, ""}},
        {"TypeOfCorrection", {"SSA Correction Type", "TypeOfCorrection", "@n3", 1, 2, 1, ""}},
        {"AcctgDate", {"Accounting Date", "AcctgDate", "@D17B", 4, 2, 1, ""}},
        {"RcpControlNo", {"Form Control Number", "RcpControlNo", "@s25", 25, 1, 1, ""}},
        {"Box11Chk", {"Box 11 is Sec 457 checkbox", "Box11Chk", "@n3", 1, 2, 2, "Box 11 Chk"}},
        {"Box13Chk1", {"Box 13 Statutory checkbox", "Box13Chk1", "@n3", 1, 2, 2, "Box 13 Chk 1"}},
        {"Box13Chk2", {"Box 13 Retirement checkbox", "Box13Chk2", "@n3", 1, 2, 2, "Box 13 Chk 2"}},
        {"Box13Chk3", {"Box 13 3rd party checkbox", "Box13Chk3", "@n3", 1, 2, 2, "Box 13 Chk 3"}},
        {"Box14Str", TextRow("Box 14", "Box14Str", 64)},
        {"LWLocality1", {"Box 20 (1) Locality", "LWLocality1", "@s8", 20, 1, 1, ""}},
        {"LWLocality2", {"Box 20 (2) Locality", "LWLocality2", "@s8", 20, 1, 1, ""}},
    };
    // The SQL report replaces some entries before the list is put together, so the plain report's
    // wording is untouched.
    if (sql) {
        own["StateStatus"].description = "State Filing status";
        own["AcctgDate"] = {"Tax Form Accounting Date", "AcctgDate", "@D2B", 4, 2, 1, ""};
        for (auto [f, what] : {std::pair{"DateFiled", "Date filed/W-3 generated"},
                               std::pair{"DateMagMedia", "Date electronic filing created"},
                               std::pair{"RcpSuffix", "Recipient Name Suffix"},
                               std::pair{"RcpAdd1", "Recipient Address (Street/Delivery)"}}) {
            // Takes a copy of the shared row, so the new description applies to this list only.
            own[f] = CommonRow(f);
            own[f].description = what;
        }
        own["AuxAmt3"] = {"Aux 3: State unemployment", "AuxAmt3", "@n_12.2B", 11, 2, 1, ""};
        own["AuxAmt4"] = {"Aux 4: State disability/SDI", "AuxAmt4", "@n_12.2B", 11, 2, 1, ""};
    }
    // Box 9 is absent here, as it is in kOrder.
    for (int b : {1, 2, 3, 4, 5, 6, 7, 8, 10, 11}) {
        const std::string f = "Box" + std::to_string(b) + "Amt";
        own[f] = amount(f, "Box " + std::to_string(b));
    }
    for (char c : std::string("abcd")) {
        const std::string f = std::string("Box12") + c + "Amt";
        own[f] = amount(f, std::string("Box 12") + c);
        own[std::string("Box12") + c + "Str"] = TextRow(std::string("Box 12") + c + " Code", std::string("Box12") + c + "Str", 2);
    }
    // Both state lines are built for both reports. The SQL order has no second line, so those rows
    // stay unused there.
    for (const char* line : {"1", "2"}) {
        const std::string l = line;
        own["SWState" + l] = TextRow("Box 15 (" + l + ") State", "SWState" + l, 2);
        own["SWStateID" + l] = TextRow("Box 15 (" + l + ") State ID", "SWStateID" + l, 20);
        own["SWIncomeAmt" + l] = amount("SWIncomeAmt" + l, "Box 16 (" + l + ")");
        own["SWWithheldAmt" + l] = amount("SWWithheldAmt" + l, "Box 17 (" + l + ")");
        own["LWIncomeAmt" + l] = amount("LWIncomeAmt" + l, "Box 18 (" + l + ")");
        own["LWWithheldAmt" + l] = amount("LWWithheldAmt" + l, "Box 19 (" + l + ")");
    }
    std::vector<DescriptorRow> rows;
    // The form's own row wins over the shared row of the same name. A field found in neither place
    // has no other source, so a new name in the order needs a row in one of them.
    for (std::string_view f : Order(sql)) {
        if (auto it = own.find(std::string(f)); it != own.end()) rows.push_back(it->second);
        else rows.push_back(CommonRow(f));
    }
    return rows;
}

// The totals table of both reports: the amounts added per printed form; slots 23 to 26 hold the
// second state line, or in the SQL report the four auxiliary amounts; Box 13's check boxes add
// their stored byte; slot 29 counts the forms whose TIN begins with "A".
std::vector<TotalsSlot> Totals(bool sql) {
    using Adds = TotalsSlot::Adds;
    std::vector<TotalsSlot> t;
    // Boxes 1 to 11 use their own number as slot. Slots 12 to 15 are left out on purpose: the Box
    // 12 lines borrow them when a filer's totals are printed.
    for (const auto& [slot, field] : std::initializer_list<std::pair<int, const char*>>{
             {1, "Box1Amt"},       {2, "Box2Amt"},         {3, "Box3Amt"},       {4, "Box4Amt"},         {5, "Box5Amt"},
             {6, "Box6Amt"},       {7, "Box7Amt"},         {8, "Box8Amt"},       {10, "Box10Amt"},       {11, "Box11Amt"},
             {19, "SWIncomeAmt1"}, {20, "SWWithheldAmt1"}, {21, "LWIncomeAmt1"}, {22, "LWWithheldAmt1"}})
        t.push_back({slot, Adds::BoxAmount, field});
    const char* const second[] = {"SWIncomeAmt2", "SWWithheldAmt2", "LWIncomeAmt2", "LWWithheldAmt2"};
    const char* const aux[] = {"AuxAmt1", "AuxAmt2", "AuxAmt3", "AuxAmt4"};
    // Slot 23 takes the first name of the chosen array and slot 26 the last, so both arrays must
    // keep four names in step with the layout.
    for (int i = 0; i < 4; ++i) t.push_back({23 + i, Adds::BoxAmount, sql ? aux[i] : second[i]});
    // Box13Chk1 goes to slot 16, Box13Chk2 to 17 and Box13Chk3 to 18.
    for (int i = 0; i < 3; ++i) t.push_back({16 + i, Adds::FieldValue, "Box13Chk" + std::to_string(i + 1)});
    t.push_back({29, Adds::Prefixed, "RcpTIN", "A"});
    return t;
}

// The SQL report's transaction rows (the form's transaction table), counted in slot 31.
const TransactionLinesMember& W2Transactions() {
    static const TransactionLinesMember m = [] {
        TransactionLinesMember t = CatalogTransactionLines("FormW2_RptExSQL");
        // AfterDetail adds to the same slot number written out as 31, so the two must be changed
        // together. The totals table does not use it.
        t.counterSlot = 31;
        t.amountFields = {"Box1Amt",   "Box2Amt",   "Box3Amt",   "Box4Amt",   "Box5Amt",   "Box6Amt",   "Box7Amt",
                          "Box8Amt",   "Box9Amt",   "Box10Amt",  "Box11Amt",  "Box12aAmt", "Box12bAmt", "Box12cAmt",
                          "Box12dAmt", "Box16Amt1", "Box17Amt1", "Box18Amt1", "Box19Amt1", "AuxAmt1",   "AuxAmt2",
                          "AuxAmt3",   "AuxAmt4"};
        t.valueFields = {"AcctgDate", "AuxStr3", "Box15Str2_1"};
        t.liveRow = TransactionLinesMember::LiveRow::Blank;
        t.countLine = TransactionLinesMember::CountLine::PrintTransactions;
        return t;
    }();
    return m;
}

// Serves both reports. Box 12 totals build up in codes_ across the forms of a filer, and lines_
// holds a value only in the SQL report, which is how the other methods tell whether transaction
// lines apply.
class FormW2Hooks : public ControlTotalsHooks {
public:
    explicit FormW2Hooks(bool sql) : sql_(sql) {
        if (sql_) lines_.emplace(W2Transactions());
    }

    // Decides whether forms are filtered by payer type and makes sure a type is set when they are.
    // It returns 1 when the selection gives 0, and 0 otherwise.
    rt::BYTE Starting(ControlTotalsRun& run) override {
        const rt::BYTE mode = run.job().ReportMode;
        // Session modes and the e-file job switch the filter off, so KeepForm then passes forms of
        // differing payer types.
        UsePayerTypeFilter = IsSessionMode(mode) || mode == Mode::EFileJob ? 0 : 1;
        // A payer type that is already set is kept and nothing is asked.
        if (GLO::FilterPayerType == 0 && UsePayerTypeFilter == 1) {
            // The set is started afresh before the payer type is chosen, except in the tagged mode,
            // whose forms are the ones the set holds.
            if (mode != Mode::Tagged) dict::NEWTAG::PTRM(run.member().formType);
            // With exactly one active payer type there is nothing to choose, so it is taken
            // directly. With none or several the selection function is called.
            if (GLO::ActivePayerTypes.entries().size() == 1)
                GLO::FilterPayerType = GLO::ActivePayerTypes.entries().front().PayerType;
            else if (glo::SetFilterPayerType() == 0)
                return 1;
        }
        return 0;
    }
    // Both reports put the W-2 transaction table to use, the SQL report through its transaction
    // lines and the plain one directly, although the plain one prints no rows.
    void Opened(ControlTotalsRun&) override {
        if (lines_) lines_->Open();
        else dict::Access(W2Transactions().table).useFile(2);
    }
    // The rows are found by the form's TaxRecID. The callback adds 1 to slot 31 each time it is
    // called, and the print options are passed on for the transaction code to apply.
    void AfterDetail(ControlTotalsRun& run) override {
        if (!lines_) return;
        lines_->PrintTransactionLines(run.report(), run.record().getLong("TaxRecID"), run.job().PrintTotalsOnly != 0,
                                      run.job().PrintTransactions != 0, true,
                                      [&run] { AddToSlot(run.totalForBox(), 31, 1, run.member().formText); });
    }
    // The name is bound to the member, which AfterTotals fills again for each form.
    void BindNames(ControlTotalsRun&) override { rt::threadBindings().bindRef("DispPayerType", DispPayerType); }

    // Replaces the filter or the order only in the cases listed and otherwise leaves the texts as
    // they came in.
    void ViewTexts(ControlTotalsRun& run, std::string& filter, std::string& order) override {
        const std::string p = run.member().table + ":";
        const std::string id = std::to_string(run.filterSessionID());
        switch (run.job().ReportMode) {
            case Mode::Form1096Session: filter = FilerFilter(run.member().table, run.queryFilter()); break;  // no Form 1096 session here
            // For session 12 this asks for ReturnID = 12 and FormStatus = 3, both names prefixed
            // with the table.
            case Mode::W3Session: filter = p + "ReturnID = " + id + " AND " + p + "FormStatus = 3"; break;
            case Mode::W3cSession:
                // The brackets around the two statuses matter: AND binds tighter than OR, so
                // without them forms of status 23 from other sessions would be let in.
                filter = "(" + p + "ReturnID = " + id + ") AND (" + p + "FormStatus = 13 OR " + p + "FormStatus = 23)";
                break;
            default: break;
        }
        // FilerID comes first so that a filer's forms stay together, which totals per filer depend
        // on. Control number and last name sort within the filer.
        if (run.job().ReportOrder == 26) order = p + "FilerID," + p + "RcpControlNo," + p + "RcpLName";
    }

    // The member has no user-rights test (standardSkips is off): the shared skips it keeps, then
    // the payer-type filter right after the voided-form rule.
    bool KeepForm(ControlTotalsRun& run) override {
        const dict::Record& r = run.record();
        const rt::BYTE mode = run.job().ReportMode;
        // Forms that correct another form, seen by their non-zero parent ID, are left out in these
        // two modes.
        if ((mode == Mode::AllForFiler || mode == Mode::Originals) && r.getLong("CorrectionParentID") != 0) return false;
        // Log reports on corrections take only forms with a status of 10 or more, so 9 is dropped
        // and 10 stays.
        if ((mode == Mode::UploadPrintLog || mode == Mode::UploadFileLog) && run.job().IsCorrections && r.getLong("FormStatus") < 10) return false;
        if (r.getLong("Void") != 0) return false;
        // Starting has set the flag before forms are tested. With the flag at 0 the payer type is
        // not compared.
        return UsePayerTypeFilter == 0 || r.getLong("PayerType") == GLO::FilterPayerType;
    }

    // Sets titles and the description of the selection by report mode, then fonts and the service
    // bureau image. Modes without a case keep the description they already have.
    void OpenReport(ControlTotalsRun& run) override {
        re::Report& r = run.report();
        const std::string pt = glo::GetPayerType(GLO::FilterPayerType, 1);
        const std::string name(rt::clipText(dict::ThreadMan::PrimaryFormName.view()));
        const std::string session = std::to_string(run.job().SessionID);
        switch (run.job().ReportMode) {
            case Mode::AllPending: run.setReportQuery("All PENDING " + pt + " " + name + " Forms"); break;
            case Mode::AllForFiler: run.setReportQuery("All " + pt + " " + name + " Forms for this Filer"); break;
            // The comparison uses the exact shared wording. If that wording changes elsewhere, it
            // is taken for the user's own description and stays.
            case Mode::QueryWizard:
                // The shared text for a wizard query without a description gives way to this one.
                if (rt::clipText(run.reportQuery()).empty() ||
                    std::string(rt::clipText(run.reportQuery())) == "All " + name + " forms for current Filer")
                    run.setReportQuery("All " + pt + " " + name + " Forms for this Filer");
                break;
            case Mode::Form1096Session:  // no Form 1096 session in this report: the row of an unknown mode
                r.setText("?STRINGTITLE", LayoutTitle);
                run.setReportQuery("**UNKNOWN Report Mode: 10");
                break;
            case Mode::W3Session:
                r.setText("?STRINGTITLE", "Form W-3 Session Summary");
                run.setReportQuery("All forms in Form W-3 Session " + session);
                break;
            case Mode::W3cSession:
                r.setText("?STRINGTITLE", "Form W-3c Session Summary");
                run.setReportQuery("All forms in Form W-3c Session " + session);
                break;
            default: break;
        }
        // Goes with the same test in ViewTexts, so the subtitle states the order that is really
        // used.
        if (run.job().ReportOrder == 26) {
            r.setText("?STRINGSUBTITLE", "Report Order: Control No., then Last Name");
            r.setFontWeight("?FORMW2:RCPCONTROLNO", 700);
        }
        if (lines_) lines_->SetCountLine(r, true, run.job().PrintTransactions != 0);
        // The state ID font is chosen once, from the form in the buffer when the report opens.
        for (const char* n : {"1", "2"}) {
            // The SQL report leaves these two controls alone, and its list has no second state
            // line.
            if (sql_) break;
            const std::string id(rt::clipText(run.record().getText(std::string("SWStateID") + n)));
            // An ID of 15 characters still gets size 8, one of 16 gets size 7. Trailing blanks are
            // clipped first so that they do not count.
            r.setFontSize(std::string("?FORMW2:SWSTATEID") + n, id.size() > 15 ? 7 : 8);
        }
        if (run.job().SvcBureau) {
            // WIN.INI stands in when no system INI file is set.
            const rt::IniFile ini = rt::IniFile::load(GLO::SystemINI.empty() ? std::string("WIN.INI") : GLO::SystemINI);
            // The file name is added straight to ResourcePath, so that path has to bring its own
            // closing separator.
            r.setText("?IMAGESB", dict::FilePath::ResourcePath + ini.get("SvcBureau", "ApprovalImage", ""));
        }
    }

    // Every printed form, also with PrintTotalsOnly: its Box 12 entries and its payer type.
    void AfterTotals(ControlTotalsRun& run) override {
        dict::Record& r = run.record();
        // Visits the four entries Box12a to Box12d of the form.
        for (char c : std::string("abcd")) {
            const std::string codeField = std::string("Box12") + c + "Str";
            std::string code = r.getText(codeField);
            const rt::Decimal amount = r.getDecimal(std::string("Box12") + c + "Amt");
            // An entry with neither code nor amount is passed over, so its field in the record
            // stays as it is.
            if (Trimmed(code).empty() && amount == rt::Decimal()) continue;
            // Add also rewrites the code it is given, for instance " D" to "D ". Writing it back
            // keeps the form's code equal to the one its total is filed under.
            codes_.Add(code, amount);
            r.setText(codeField, code);
        }
        // The text is cut to five characters, the size of the bound string.
        DispPayerType = std::string(rt::utf8First(glo::GetPayerType(static_cast<rt::BYTE>(r.getLong("PayerType")), 1), 5));
    }

    void LastFilerTotals(ControlTotalsRun& run) override { PrintBox12Totals(run); }
    // Covers the fields the hooks take from the record: the two state IDs for the fonts in
    // OpenReport, TaxRecID for the transaction lines, the skip fields for KeepForm and the Box 12
    // pairs for AfterTotals.
    std::vector<std::string> FieldsRead(const ControlTotalsRun&) const override {
        std::vector<std::string> f = {"TaxRecID", "CorrectionParentID", "FormStatus", "Void", "PayerType", "SWStateID1", "SWStateID2"};
        for (char c : std::string("abcd")) {
            f.push_back(std::string("Box12") + c + "Str");
            f.push_back(std::string("Box12") + c + "Amt");
        }
        return f;
    }
    // Drops code totals still held if the run ends before a filer's totals were printed.
    void Release(ControlTotalsRun&) override { codes_.Clear(); }

    static constexpr const char* LayoutTitle = "Report Title (set in Embed)";
    rt::BYTE UsePayerTypeFilter = 1;
    rt::String<5> DispPayerType;

private:
    void ClearCodeLine(ControlTotalsRun& run) {
        // Clears code texts 1 to 4 and, with 11 + k, slots 12 to 15. Without this a last line with
        // fewer than four codes would repeat cells of the line before.
        for (int k = 1; k <= 4; ++k) {
            run.report().setText("?STRINGCODE" + std::to_string(k), "");
            run.totalForBox()[static_cast<std::size_t>(11 + k)] = rt::Decimal();
        }
    }
    // Prints a title, the code lines and a closing band for one filer, then empties the code list.
    void PrintBox12Totals(ControlTotalsRun& run) {
        re::Report& r = run.report();
        r.printBand("?BOX12TITLE");
        const auto& e = codes_.entries();
        // A filer without Box 12 entries still gets one line, reading "No Codes" with zero
        // amounts. The loop below then has nothing to do.
        if (e.empty()) {
            ClearCodeLine(run);
            r.setText("?STRINGCODE1", "No Codes");
            r.printBand("?BOX12LINE");
        }
        // Four codes go on a line: six codes give one line of four and a second with two filled
        // cells and two empty ones.
        for (std::size_t i = 0; i < e.size(); i += 4) {
            ClearCodeLine(run);
            for (std::size_t k = 0; k < 4 && i + k < e.size(); ++k) {
                r.setText("?STRINGCODE" + std::to_string(k + 1), "Code: " + e[i + k].Code);
                // Here k starts at 0, so the amounts land in slots 12 to 15, the ones
                // ClearCodeLine has just reset.
                run.totalForBox()[12 + k] = e[i + k].Total;
            }
            r.printBand("?BOX12LINE");
            base::Trace("Print(Rpt:Box12Line)");
        }
        r.printBand("?ERRORLINE");
        // The clearing comes last because the entries printed above are read by reference from
        // this same list.
        codes_.Clear();
    }

    Box12Codes codes_;
    bool sql_ = false;
    std::optional<TransactionLines> lines_;
};

// Builds the member for one of the two reports. The catalog call comes first, since the descriptor
// needs the table name it supplies.
ControlTotalsMember W2Member(bool sql) {
    ControlTotalsMember m = CatalogMember(sql ? "FormW2_RptExSQL" : "FormW2_RptEx");
    m.printLines = 7;
    m.pdfButtonText = "Print to PDF now";
    m.pdfButtonIcon = "Makepdf.ico";
    m.standardSkips = false;  // no user-rights test; KeepForm keeps the other skips
    m.fieldDescriptor = DescriptorText(m.table, Rows(sql));
    m.totals = Totals(sql);
    m.correctionTypeOnly = true;  // no state text, no C/G prefix
    // The flag is captured by value, because the factory is called long after this function has
    // returned.
    m.makeHooks = [sql] { return std::make_unique<FormW2Hooks>(sql); };
    return m;
}

}  // namespace

// Adds an amount to the total of its code and changes the caller's code to the form it is filed
// under. Entries stay sorted by code without duplicates.
void Box12Codes::Add(std::string& code, const rt::Decimal& amount) {
    if (Trimmed(code).empty() && amount == rt::Decimal()) return;
    if (Trimmed(code).empty()) {
        code = "??";
    } else {
        // Leading blanks go first, then the code is made exactly two characters long: "D" becomes
        // "D " and "DD1" becomes "DD". Differently padded codes thus share one total.
        const auto b = code.find_first_not_of(' ');
        code = code.substr(b);
        code.resize(2, ' ');
    }
    // Finds the first entry not below the code, which is either its own entry or the place where a
    // new one keeps the list sorted.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), code,
                               [](const Box12Code& e, const std::string& c) { return e.Code < c; });
    // The test for the end must stand before the comparison, since there is no entry to look at
    // there. A new code starts at zero.
    if (it == entries_.end() || it->Code != code) it = entries_.insert(it, Box12Code{code, rt::Decimal()});
    // The sum is checked before it is stored, so on overflow the exception leaves the earlier
    // total unchanged.
    const rt::Decimal sum = it->Total + amount;
    if (!sum.fits(17, 2))
        throw TotalsOverflow("W-2: the Box 12 total of code " + code + " does not fit 17 digits (" + it->Total.toString() +
                             " + " + amount.toString() + ")");
    it->Total = sum;
}

// The two reports keep separate static members, each built on first use, because their tables,
// totals and hooks differ by the flag.
const ControlTotalsMember& FormW2Member() {
    static const ControlTotalsMember member = W2Member(false);
    return member;
}

const ControlTotalsMember& FormW2SqlMember() {
    static const ControlTotalsMember member = W2Member(true);
    return member;
}

void FormW2_RptEx(TypeRptJobParms& job) { RunControlTotals(FormW2Member(), job); }
void FormW2_RptExSQL(TypeRptJobParms& job) { RunControlTotals(FormW2SqlMember(), job); }

KEL_REPORT_PROCEDURE(FormW2_RptEx);
KEL_REPORT_PROCEDURE(FormW2_RptExSQL);

}  // namespace kel::reports
