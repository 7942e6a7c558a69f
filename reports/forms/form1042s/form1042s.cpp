/*
 * Fits the 1042-S into the shared control-totals run: it supplies the summed columns, the query
 * wizard's field list, the filter and headings of each report mode, and the texts printed from the
 * current form. Form1042SMember gathers these into one member, built at its first call, and the
 * report procedure hands that member to RunControlTotals. The member's makeHooks creates a
 * Form1042SHooks, which holds the state of the printing. AfterTotals fills its intermediary name
 * and address, and the bound names NqiName and NqiAddress read them afterwards, so those names are
 * only current once AfterTotals has run for the form.
 */
#include "reports/base/job_record.h"
#include "platform/runtime/values.h"
#include "reports/forms/form1042s/form1042s.h"

#include <memory>
#include <string>
#include <string_view>

#include "reports/base/report_registry.h"
#include "platform/dict/globals.h"
#include "platform/dict/tin.h"
#include "platform/glo/glo.h"
#include "platform/runtime/ini.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"
#include "reports/forms/selection.h"
#include "reports/forms/variant_hooks.h"

namespace kel::reports {

namespace Mode = base::ReportMode;

namespace GLO = dict::GLO;

namespace {

// The query wizard's Country rows come first; the form's rows follow: the common rows the 1042-S
// record has, in its own order, with its own rows between them.
std::vector<DescriptorRow> FormRows() {
    // JoinRows keeps the order of the parts, so moving a part moves its fields in the wizard. A
    // literal row follows the member order of DescriptorRow: "PayerType", "@n3", 1, 2, 1 is a
    // one-byte number shown as a plain entry, without options. CommonRows throws kel::Error for a
    // name no common row has, so a misspelt common field stops the building of the member, while a
    // misspelt name in a literal row goes into the text as it stands.
    return JoinRows({
        CountryDescriptorRows(),
        CommonRows({"FilerDept", "FlrPhone", "FormCategory", "FormSource", "FormBatchID"}),
        {{"Payer Type", "PayerType", "@n3", 1, 2, 1, ""}},
        CommonRows({"DateCreated", "DateDeleted", "DateLastEdit"}),
        {{"Authorization Code", "AuthCode", "@s20", 20, 1, 1, ""}},
        CommonRows({"FormStatus", "ErrorStatus"}),
        {
            {"State Status", "StateStatus", "@n3", 1, 2, 1, ""},
            {"State Filing Type", "StateFilingType", "@n3", 1, 2, 1, ""},
            {"State Correction Filed", "StateCorrFiled", "@n3", 1, 2, 1, ""},
        },
        CommonRows({"HasNotes"}),
        {
            {"Aggregate Master", "AgMaster", "@n3", 1, 2, 1, ""},
            {"Print Message Code", "PrintMsgCode", "@n3", 1, 2, 1, ""},
        },
        CommonRows({"DatePrinted"}),
        {{"Date filed/1042-T generated", "DateFiled", "@D17B", 4, 2, 1, ""}},
        CommonRows({"DateUploaded"}),
        {{"Service Bureau Mag Process", "SBMagProcess", "@n3", 1, 2, 1, ""}},
        CommonRows({"DateMagMedia"}),
        {{"Flags if record was generated into mag file with State CFS code", "MagGenAsCFS", "@n3", 1, 2, 2,
          "Designated as CFS in Federal File"}},
        CommonRows({"Void", "DateVoided", "Corrected", "TypeOfCorrection", "DateCorrected", "DateCorrectedFiled"}),
        {
            {"Correction impacts Federal", "CorrImpactFed", "@s1", 1, 1, 1, ""},
            {"Correction impacts State", "CorrImpactState", "@s1", 1, 1, 1, ""},
        },
        CommonRows({"DateImported"}),
        {{"Accounting Date", "AcctgDate", "@D2B", 4, 2, 1, ""}},
        CommonRows({"RcpTIN", "RcpTinType", "RcpAccount"}),
        {
            {"Recipient Country Name", "RcpCountryName", "@s25", 25, 1, 1, ""},
            {"Recipient Country Code", "RcpCountryCode", "@s2", 2, 1, 1, ""},
        },
        CommonRows({"RcpAddressType"}),
        {
            {"Recipient Tax Country Name", "RcpTaxCountryName", "@s25", 25, 1, 1, ""},
            {"Recipient Tax Country Code", "RcpTaxCountryCode", "@s2", 2, 1, 1, ""},
        },
        CommonRows({"RcpLName", "RcpFName", "RcpMidInit", "RcpSuffix", "RcpName3", "RcpName4", "RcpAdd1", "RcpAdd2",
                    "RcpCity", "RcpState", "RcpZip", "RcpEmail"}),
        {
            {"Recipient Foreign TIN", "RcpForeignTIN", "@s22", 22, 1, 1, ""},
            {"Recipient GIIN", "RcpGIIN", "@s19", 19, 1, 1, ""},
            {"Recipient Date of Birth", "RcpDOB", "@d2b", 4, 2, 1, ""},
            {"Recipient Chapter 3 status code", "RcpCh3Status", "@s2", 2, 1, 1, ""},
            {"Recipient Chapter 4 status code", "RcpCh4Status", "@s2", 2, 1, 1, ""},
            {"Recipient LOB code", "RcpLobStr", "@s2", 2, 1, 1, ""},
        },
        CommonRows({"TaxState"}),
        {
            {"Form is pro-rata basis reporting", "FormIsProRata", "@n3", 1, 2, 2, "Pro-rata basis reporting"},
            {"Unique Form Identifier", "FormUniqueID", "@n_10b", 10, 2, 1, ""},
            {"Amendment number", "CorrSequenceNum", "@n3", 1, 2, 1, ""},
            {"Filer Chapter 3 status code", "FlrCh3Status", "@s2", 2, 1, 1, ""},
            {"Filer Chapter 4 status code", "FlrCh4Status", "@s2", 2, 1, 1, ""},
            {"Intermediary TIN", "NqiTIN", "@s11", 11, 1, 1, ""},
            // A number field's choices carry their stored values (the wizard refuses a number choice
            // without one): the TIN types 0, 1 and 2 the field holds.
            {"Format of TIN: blank = unknown, 1 = EIN, 2 = SSN/ITIN/ATIN", "NqiTinType", "@n1B", 1, 2, 3,
             "Not Specified|#0|Federal EIN|#1|SSN, ITIN or ATIN|#2"},
            {"Intermediary Name 1", "NqiName1", "@s40", 40, 1, 1, ""},
            {"Intermediary Name 2", "NqiName2", "@s40", 40, 1, 1, ""},
            {"Intermediary Name 3", "NqiName3", "@s40", 40, 1, 1, ""},
            {"Intermediary Country Name", "NqiCountryName", "@s25", 25, 1, 1, ""},
            {"Intermediary Country Code", "NqiCountryCode", "@s2", 2, 1, 1, ""},
            {"U=USA(''),C=Canada ('CA'),O=Other ('OC')", "NqiAddressType", "@s1", 1, 1, 3, "U.S.A.|Canada|Other"},
            {"Intermediary Street Address", "NqiAdd1", "@s40", 40, 1, 1, ""},
            {"Intermediary Suite/Apt/Location", "NqiAdd2", "@s40", 40, 1, 1, ""},
            {"Intermediary City", "NqiCity", "@s40", 40, 1, 1, ""},
            {"Intermediary State or Province", "NqiState", "@s2", 23, 1, 1, ""},
            {"Intermediary Zip or Postal code", "NqiZip", "@s10", 15, 1, 1, ""},
            {"Intermediary GIIN", "NqiGIIN", "@s19", 19, 1, 1, ""},
            {"Intermediary Foreign TIN", "NqiForeignTIN", "@s22", 22, 1, 1, ""},
            {"Intermediary Chapter 3 status code", "NqiCh3Status", "@s2", 2, 1, 1, ""},
            {"Intermediary Chapter 4 status code", "NqiCh4Status", "@s2", 2, 1, 1, ""},
            {"User Checkbox 1", "AuxChk1", "@n3", 1, 2, 2, "Aux Chk 1"},
            {"User Checkbox 2", "AuxChk2", "@n3", 1, 2, 2, "Aux Chk 2"},
            {"User Checkbox 3", "AuxChk3", "@n3", 1, 2, 2, "Aux Chk 3"},
            {"User Amount 1", "AuxAmt1", "@n_13.2", 12, 2, 1, ""},
            {"User Amount 2", "AuxAmt2", "@n_13.2", 12, 2, 1, ""},
            {"User Amount 3", "AuxAmt3", "@n_13.2", 12, 2, 1, ""},
            {"User Amount 4", "AuxAmt4", "@n_13.2", 12, 2, 1, ""},
            {"Tax not deposited under escrow procedure checkbox", "BoxNotEscrowChk", "@n3", 1, 2, 2, "Not escrow deposit"},
            {"Subsequent Year Checkbox", "BoxSubYearWHChk", "@n3", 1, 2, 2, "7c: Subsequent Year WH:"},
            {"Box 1 Income Code", "Box1Str", "@s2", 2, 1, 1, ""},
            {"Box 2 Gross Amount", "Box2Amt", "@n_15.2", 14, 2, 1, ""},
            {"Box 3: Chapter 3 indicator", "Box3Chk", "@n3", 1, 2, 2, "Box 3 Checkbox"},
            {"Box 3a Exemption Code", "Box3aStr", "@s2", 2, 1, 1, ""},
            {"Box 3b Tax Rate", "Box3bNum", "@n5.2", 4, 2, 1, ""},
            {"Box 4 Chapter 4 indicator", "Box4Chk", "@n3", 1, 2, 2, "Box 4 Checkbox"},
            {"Box 4a Exemption Code", "Box4aStr", "@s2", 2, 1, 1, ""},
            {"Box 4b Tax Rate", "Box4bNum", "@n5.2", 4, 2, 1, ""},
            {"Box 5 Withholding allowance", "Box5Amt", "@n_15.2", 14, 2, 1, ""},
            {"Box 6 Net income", "Box6Amt", "@n_15.2", 14, 2, 1, ""},
            {"Box 7 Federal tax withheld", "Box7Amt", "@n_15.2", 14, 2, 1, ""},
            {"Box 8 Tax withheld by other agents", "Box8Amt", "@n_15.2", 14, 2, 1, ""},
            {"Box 9 amount assumed by WHA", "Box9Amt", "@n_15.2", 14, 2, 1, ""},
            {"Box 10 Total withholding credit", "Box10Amt", "@n_15.2", 14, 2, 1, ""},
            {"Box 11 Amount repaid", "Box11Amt", "@n_15.2", 14, 2, 1, ""},
            {"Primary Withholding Agent Name", "PWAgentName", "@s40", 40, 1, 1, ""},
            {"Primary Withholding Agent EIN", "PWAgentTIN", "@s11", 11, 1, 1, ""},
            {"Payer Name", "PayerName", "@s40", 40, 1, 1, ""},
            {"Payer TIN", "PayerTIN", "@s11", 11, 1, 1, ""},
            {"Payer TIN Type", "PayerTinType", "@n1B", 1, 2, 1, ""},
            {"Payer GIIN", "PayerGIIN", "@s19", 19, 1, 1, ""},
            {"Payer Chapter 3 status code", "PayerCh3Status", "@s2", 2, 1, 1, ""},
            {"Payer Chapter 4 status code", "PayerCh4Status", "@s2", 2, 1, 1, ""},
            {"Box 21 State w/h", "SWWithheldAmt", "@n_15.2", 14, 2, 1, ""},
            {"Box 22 State tax no.", "SWStateID", "@s20", 20, 1, 1, ""},
            {"Box 23 State", "SWState", "@s2", 2, 1, 1, ""},
        },
    });
}

// Returns an owned string, so the result can be appended to and can outlive the text behind the
// view.
std::string clipped(std::string_view s) { return std::string(rt::clipText(s)); }

// Separates the lines within the name and address texts. Its two characters count towards the 120
// and 160 character limits below.
constexpr const char* kCrLf = "\r\n";

// The run's form count is not on this layout (the automatic PDF path hands it back); slot 30
// counts the forms of the filer.
const std::vector<TotalsSlot> kTotals = {
    {2, TotalsSlot::Adds::BoxAmount, "Box2Amt"},   {3, TotalsSlot::Adds::BoxAmount, "Box5Amt"},
    {4, TotalsSlot::Adds::BoxAmount, "Box6Amt"},   {5, TotalsSlot::Adds::BoxAmount, "Box7Amt"},
    {6, TotalsSlot::Adds::BoxAmount, "Box8Amt"},   {7, TotalsSlot::Adds::BoxAmount, "Box9Amt"},
    {8, TotalsSlot::Adds::BoxAmount, "Box10Amt"},  {9, TotalsSlot::Adds::BoxAmount, "Box11Amt"},
    {10, TotalsSlot::Adds::BoxAmount, "SWWithheldAmt"},
    {30, TotalsSlot::Adds::EveryForm, ""},         {31, TotalsSlot::Adds::BlankField, "RcpTIN"},
    {27, TotalsSlot::Adds::Positive, "Box3Chk"},   {28, TotalsSlot::Adds::Positive, "Box4Chk"},
    {29, TotalsSlot::Adds::Positive, "BoxNotEscrowChk"},
};

// Holds what differs from VariantHooks for this form. makeHooks returns a new object at each call,
// so the two texts and the TIN object are not shared between hooks objects.
class Form1042SHooks : public VariantHooks {
public:
    // The base class gets the address of the state columns. Form1042SStates returns a
    // function-local static, so that address stays valid until the program exits.
    Form1042SHooks() : VariantHooks(&Form1042SStates(), nullptr) {}

    // Binds two names that expressions can use for the intermediary's texts, in the bindings of
    // the calling thread.
    void BindNames(ControlTotalsRun&) override {
        rt::BindScopes& b = rt::threadBindings();
        // The lambdas capture this and read the member when they are called, not when they are
        // bound. One binding therefore serves form after form, and the hooks object has to live as
        // long as the names can still be evaluated.
        b.bindVariable("NqiName", [this] { return rt::ExprValue(nqiName_); });
        b.bindVariable("NqiAddress", [this] { return rt::ExprValue(nqiAddress_); });
    }

    // Mode 2 takes statuses 0, 10 and 20; modes 3, 4, 17, 19 and 48 add no status clause; mode 13
    // is the Form 1042-T session; mode 10 has no session clause here.
    void ViewTexts(ControlTotalsRun& run, std::string& filter, std::string&) override {
        // Field names in a filter carry the table as prefix: a table Form1042S gives
        // Form1042S:FormStatus.
        const std::string p = run.member().table + ":";
        switch (run.job().ReportMode) {
            case Mode::AllPending: {
                const std::string s = p + "FormStatus";
                // The status clause has to be stored before the next line, because FilerFilter
                // takes it back from run.queryFilter() and combines it with the filer's clause.
                run.setQueryFilter(s + " = 0 OR " + s + " = 10 OR " + s + " = 20");
                filter = FilerFilter(run.member().table, run.queryFilter());
                break;
            }
            case Mode::AllForFiler:
            case Mode::Originals:
            case Mode::PendingCorrections:
            case Mode::AllCorrections:
            case Mode::EFileJob:
            case Mode::Form1096Session:
                // These modes select by filer alone. The empty text replaces any query filter the
                // run held before, so an earlier clause cannot narrow the totals.
                run.setQueryFilter("");
                filter = FilerFilter(run.member().table, "");
                break;
            // Selects by the session's ReturnID without a filer clause and leaves the run's query
            // filter alone. With session 57 the filter ends in "ReturnID = 57".
            case Mode::Form1042TSession: filter = p + "ReturnID = " + std::to_string(run.filterSessionID()); break;
            // Every other mode keeps the filter text the caller passed in.
            default: break;
        }
    }

    // Tests the current record by conditions that ViewTexts does not put in its filter: void,
    // correction and pro-rata. Returning false leaves the form out.
    bool KeepForm(ControlTotalsRun& run) override {
        const BYTE mode = run.job().ReportMode;
        const dict::Record& r = run.record();
        // An upload log's count is that of the forms uploaded: a voided form is left out, as
        // every other form's report leaves it out.
        if (mode == Mode::UploadPrintLog || mode == Mode::UploadFileLog) return r.getLong("Void") == 0;
        // The session type matters in modes 2 and 3 only. Any other mode that reaches this line
        // keeps the form, voided ones included.
        if (mode != Mode::AllPending && mode != Mode::AllForFiler) return true;
        // A form counts as a correction here when it has a parent form, whatever its Corrected
        // flag says. With session type 1, a form with parent 0, pro-rata 0 and Void 1 is left out;
        // the same form with Void 0 is kept.
        return Form1042SSessionTypeKeeps(GLO::FilterSessionType, r.getLong("CorrectionParentID") != 0,
                                         r.getLong("FormIsProRata") != 0, r.getLong("Void") != 0);
    }

    void OpenReport(ControlTotalsRun& run) override {
        // The base class goes first, so the titles and query texts set below have the last word
        // over anything it sets.
        VariantHooks::OpenReport(run);
        re::Report& r = run.report();
        const std::string id = std::to_string(run.job().SessionID);
        switch (run.job().ReportMode) {
            // The heading names the session type from the same global that KeepForm tests in modes
            // 2 and 3, so the printed description and the selection change together.
            case Mode::AllPending: run.setReportQuery("All PENDING " + glo::GetSessionType(GLO::FilterSessionType, 0) + " Forms"); break;
            case Mode::AllForFiler: run.setReportQuery("All " + glo::GetSessionType(GLO::FilterSessionType, 0) + " Forms for this Filer"); break;
            case Mode::QueryWizard:
                // The text is a fallback: a query description the run already has is kept.
                if (Blank(run.reportQuery())) run.setReportQuery("All 1042-S forms for current Filer");
                break;
            case Mode::PrintSession:
                r.setText("?STRINGTITLE", "Print Session Summary");
                run.setReportQuery("All forms in Print Session " + id + " (reset forms excluded)");
                break;
            case Mode::Form1042TSession:
                r.setText("?STRINGTITLE", "Form 1042-T Session Summary");
                run.setReportQuery("All forms in Form 1042-T Session " + id);
                break;
            case Mode::Form1096Session:
                r.setText("?STRINGTITLE", kLayoutTitle);
                run.setReportQuery("**UNKNOWN Report Mode: 10");
                break;
            default: break;
        }
        // The member never shows the combined-filing image.
        if (run.job().SvcBureau) {
            // Only service bureau jobs read the INI file. An empty SystemINI name falls back to
            // WIN.INI, and the image name is put straight after ResourcePath with no separator
            // added between them.
            const rt::IniFile ini = rt::IniFile::load(GLO::SystemINI.empty() ? std::string("WIN.INI") : GLO::SystemINI);
            r.setText("?IMAGESB", dict::FilePath::ResourcePath + ini.get("SvcBureau", "ApprovalImage", ""));
        }
    }

    // Prepares the current record for print. It rewrites TIN fields in the record itself, so code
    // that needs the TINs as stored has to read them before this point.
    void AfterTotals(ControlTotalsRun& run) override {
        // The base class runs before the TINs are replaced and so still sees them as they were
        // stored.
        VariantHooks::AfterTotals(run);
        dict::Record& r = run.record();
        // Both texts are rebuilt from the current record at each call, which also clears what the
        // previous form left in them.
        nqiName_ = Form1042SNqiName(r.getText("NqiName1"), r.getText("NqiName2"), r.getText("NqiName3"));
        nqiAddress_ = Form1042SNqiAddress(r.getText("NqiAdd1"), r.getText("NqiAdd2"), r.getText("NqiCity"),
                                          r.getText("NqiState"), r.getText("NqiZip"));
        // The first pair is written with its type because a braced list alone gives the compiler
        // nothing to deduce the element type from; the other two entries then convert to it.
        for (const auto& [tin, type] : {std::pair{"PayerTIN", "PayerTinType"}, {"PWAgentTIN", "PWAgentTinType"},
                                        {"NqiTIN", "NqiTinType"}}) {
            // One TIN object serves the three numbers in turn, so GetFormatted has to follow its
            // own Process call directly. The stored type is passed along because the layout of the
            // number depends on it, and the result replaces the raw TIN in the record.
            tin_.Process(r.getText(tin), static_cast<std::uint8_t>(r.getLong(type)));
            r.setText(tin, tin_.GetFormatted());
        }
        // The amendment number and its label appear from 1 upwards: 0 hides both, 1 shows both.
        // The flag is set in either case, so a form with an amendment number shows it again after
        // one without.
        const bool hide = r.getLong("CorrSequenceNum") < 1;
        re::Report& rep = run.report();
        rep.setHidden("?FORM1042S:CORRSEQUENCENUM", hide);
        rep.setHidden("?STRINGAMENDMENT", hide);
    }

    // Lists the record fields these hooks read, on top of those the base class names.
    std::vector<std::string> FieldsRead(const ControlTotalsRun& run) const override {
        std::vector<std::string> f = VariantHooks::FieldsRead(run);
        // The first three names serve KeepForm, the others AfterTotals. A field that either method
        // starts to read belongs in this list too.
        f.insert(f.end(), {"Void", "CorrectionParentID", "FormIsProRata", "NqiName1", "NqiName2", "NqiName3", "NqiAdd1",
                           "NqiAdd2", "NqiCity", "NqiState", "NqiZip", "PayerTIN", "PayerTinType", "PWAgentTIN",
                           "PWAgentTinType", "NqiTIN", "NqiTinType", "CorrSequenceNum"});
        return f;
    }

private:
    static constexpr const char* kLayoutTitle = "Report Title (set in Embed)";
    dict::TinClass tin_;  // the third TIN object: payer, agent and intermediary
    // Empty until the first AfterTotals, then holding the texts of the latest form for the bound
    // names.
    std::string nqiName_, nqiAddress_;
};

}  // namespace

// Blank lines are skipped without leaving an empty line: "Alpha Ltd", blank and "Beta Dept" give
// two lines, 9 + 2 + 9 = 20 characters.
std::string Form1042SNqiName(const std::string& name1, const std::string& name2, const std::string& name3) {
    std::string text;
    for (const std::string* part : {&name1, &name2, &name3}) {
        if (Blank(*part)) continue;
        // The break is added only when a line is already there, so the text does not begin with an
        // empty line when name1 is blank.
        if (!text.empty()) text += kCrLf;
        text += clipped(*part);
    }
    // The limit can bite: three full names of 40 characters with two breaks make 124, and the last
    // four characters of the third name are dropped.
    return std::string(rt::utf8First(text, 120));
}

// Builds the lines in the same way as Form1042SNqiName, then puts state and ZIP on the last of
// them.
std::string Form1042SNqiAddress(const std::string& add1, const std::string& add2, const std::string& city,
                                const std::string& state, const std::string& zip) {
    std::string text;
    for (const std::string* part : {&add1, &add2, &city}) {
        if (Blank(*part)) continue;
        if (!text.empty()) text += kCrLf;
        text += clipped(*part);
    }
    // The separator depends on what has been written so far, so the state has to be added before
    // the ZIP. "Toronto" and "ON" give "Toronto, ON"; with no line before it the text is just
    // "ON", and a ZIP on its own also stands without a leading blank.
    if (!Blank(state)) text += (text.empty() ? "" : ", ") + clipped(state);
    if (!Blank(zip)) text += (text.empty() ? "" : " ") + clipped(zip);
    // Fields filled to their descriptor lengths come to 124 for the three lines, 25 for separator
    // and state and 16 for separator and ZIP. That is 165, so the last five characters of the ZIP
    // are cut.
    return std::string(rt::utf8First(text, 160));
}

// Types 1 and 4 take unvoided originals, 2 and 3 corrections without pro-rata, 5 and 6 pro-rata
// corrections. The void flag counts for types 1 and 4 only: a voided correction passes under type
// 2. Any other number, 0 included, keeps every form.
bool Form1042SSessionTypeKeeps(int sessionType, bool correction, bool proRata, bool voided) {
    switch (sessionType) {
        case 1: return !correction && !proRata && !voided;
        case 4: return !correction && proRata && !voided;
        case 2:
        case 3: return correction && !proRata;
        case 5:
        case 6: return correction && proRata;
        default: return true;
    }
}

const StateTotalsMember& Form1042SStates() {
    // One object for the whole program, because both the hooks' base class and callers hold on to
    // it by address or reference.
    static const StateTotalsMember states{"SWState", "SWStateID", "SWWithheldAmt", "Box2Amt", "(not specified)"};
    return states;
}

// Returns the same member at each call. The first call copies kTotals, a static of this source
// file, so it must not come from another file's static initialisation, where kTotals could still
// be empty.
const ControlTotalsMember& Form1042SMember() {
    static const ControlTotalsMember member = [] {
        // Starts from the catalog's entry; the assignments below replace single settings and leave
        // the others as the catalog gave them.
        ControlTotalsMember m = CatalogMember("Form1042S_RptEx");
        m.formText = "Form 1042-S";  // the page header's text, not the form's name
        // Needs m.table, which CatalogMember has filled by now, as the prefix of the form's own
        // fields. The Country rows carry their own COU: prefix.
        m.fieldDescriptor = DescriptorText(m.table, FormRows());
        m.printLines = 7;
        m.standardSkips = false;
        // Belongs together with CountryDescriptorRows at the head of FormRows: the rows offer the
        // fields, and this setting lets a filter see the record behind them.
        m.bindsCountry = true;  // the wizard's COU: fields
        m.totals = kTotals;
        m.correctionTypeOnly = true;
        // A factory rather than an object, since the member is shared and constant while the hooks
        // change with each form.
        m.makeHooks = [] { return std::make_unique<Form1042SHooks>(); };
        return m;
    }();
    return member;
}

void Form1042S_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1042SMember(), job); }

KEL_REPORT_PROCEDURE(Form1042S_RptEx);

}  // namespace kel::reports
