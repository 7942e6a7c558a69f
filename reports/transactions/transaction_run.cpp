// The transaction summary report on the shared report run: its print options (ReportOrder 29,
// the transaction lines asked for), the view over the form and transaction tables with the
// mode's clause, the breaks and totals per row, the grand totals, and the registrations of the
// seven members with the router.
#include "reports/transactions/transaction_run.h"
#include "platform/runtime/values.h"

#include "reports/base/job_record.h"
#include "reports/base/library.h"
#include "platform/runtime/outcome.h"
#include "reports/base/report_registry.h"
#include "reports/base/warnings.h"
#include "platform/dict/globals.h"
#include "platform/dict/managers.h"
#include "platform/glo/glo.h"
#include "platform/runtime/text.h"
#include "platform/ui/ui.h"
#include "reports/run/bind_record.h"

namespace kel::reports::transactions {

namespace GLO = dict::GLO;

namespace {

RunParameters parametersOf(const TransactionMember& m) {
    RunParameters p;
    p.procedureName = m.procedureName;
    p.layoutModule = m.layoutModule;
    p.reportLabel = m.reportLabel;
    p.windowLabel = m.windowLabel;
    p.recordsName = m.formTable;
    p.pdfButtonText = "Print to PDF now";
    p.pdfButtonIcon = "MakePDF.ICO";
    return p;
}

std::string cutTo(std::string s, std::size_t width) {
    return std::string(rt::utf8First(s, width));
}

// The number in column N of a one-row count.
std::int64_t CountOf(const std::string& sql, const std::vector<dict::Value>& params) {
    dict::StatementFile st;
    st.runOrThrow(sql, params);
    return st.next() == dict::kNoError ? st.record().getLong("N") : 0;
}

// Modes 36 and 37 of the family members select transaction rows by their import log, with a
// condition on the rows alone. When the rows selected are at least half as many as the forms,
// walking the forms in key order and looking up each one's rows reads them in the report's order
// at once; a smaller selection is found first and sorted. The forms are counted only up to
// twice the rows, so the counting costs no more than reading the rows does.
bool WalkForms(const TransactionMember& m, BYTE mode, const SqlClause& clause) {
    if (m.selection != Selection::Family || (mode != 36 && mode != 37)) return false;
    try {
        const std::int64_t rows = CountOf("SELECT COUNT(*) AS N FROM Quorvel." + m.agTable + " AS B WHERE " + clause.text, clause.params);
        if (rows == 0) return false;
        const std::int64_t bound = 2 * rows + 1;
        const std::int64_t forms = CountOf("SELECT COUNT(*) AS N FROM (SELECT TOP " + std::to_string(bound) + " A.TaxRecID FROM Quorvel." +
                                               m.formTable + " AS A) AS T",
                                           {});
        return forms < bound;
    } catch (const dict::DictError& e) {
        base::Trace(m.procedureName + ": counting the rows of the selection failed (" + e.what() + "); they are sorted");
        return false;
    }
}

}  // namespace

TransactionRun::TransactionRun(const TransactionMember& m, TypeRptJobParms& job)
    : ReportRun(parametersOf(m)), member(m), JobParm(job), form(dict::file(m.formTable)), ag(dict::file(m.agTable)) {}

TransactionRun::~TransactionRun() = default;

void RunTransactionReport(const TransactionMember& member, TypeRptJobParms& job) {
    TransactionRun run(member, job);
    run.Run();
}

BYTE TransactionRun::Prepare() {
    if (member.makeHooks) hooks_ = member.makeHooks();
    const std::string bracketed =
        member.selection == Selection::W2 ? base::filterState(JobParm) : std::string(GLO::CustomNote.view());
    ReportModeDesc = SelectionText(member.selection, JobParm.ReportMode, JobParm.SessionID, bracketed);
    return 0;
}

BYTE TransactionRun::ChoosePreview() {
    JobParm.ReportOrder = base::ReportOrder::Transactions;
    JobParm.PrintTransactions = 1;
    if (glo::SetPrintOptions(JobParm) == 0) return ProcedureReturn();
    setShowPreview(JobParm.PreviewMode != 0);
    breaks.setTotalsOnly(JobParm.PrintTotalsOnly != 0);
    return 0;
}

BYTE TransactionRun::BeforeReading() {
    if (!ModeServed(member.selection, JobParm.ReportMode)) {
        ui::Message m;
        m.id = "report.badmode";
        m.caption = dict::SYSTEMID::RECORD.Caption;
        m.text = BadModeText(member.selection, glo::GetAgTableName(JobParm.FormType), JobParm.ReportMode);
        m.icon = ui::Hand;
        m.buttons = ui::OK;
        ui::current().message(m);
        kel::rt::noteFailure(m.text);
        return ProcedureReturn();
    }
    filesOpened_ = true;
    dict::Access(member.formTable).open();
    dict::Access("Filers").open();
    dict::Access(member.agTable).useFile(2);
    BindNames();
    setRecordsToProcess(static_cast<LONG>(form.records()));
    return 0;
}

void TransactionRun::BindNames() {
    BindRecordFields(member.formTable, form.record());
    BindRecordFields(member.agTable, ag.record());
    BindRecordFields("FLR", dict::file("Filers").record());
    rt::BindScopes& b = rt::threadBindings();
    b.bindRef("ReportModeDesc", ReportModeDesc);
    b.bindRef("FlrPCodeHdr", FlrPCodeHdr);
    b.bindRef("FlrAddressLine", FilerAddress);
    b.bindRef("RcpFullName", RcpFullName);
    b.bindRef("AgDetailStat", AgDetailStat);
    b.bindRef("AgTransQtr", AgTransQtr);
    for (int i = 1; i <= kSlots; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        b.bindVariable("TotalForBox_" + std::to_string(i), [this, slot] { return rt::ExprValue(breaks.TotalForBox[slot].value()); });
        b.bindVariable("GrandTotals_" + std::to_string(i), [this, slot] { return rt::ExprValue(breaks.GrandTotals[slot].value()); });
    }
}

void TransactionRun::OpenSource() {
    const std::optional<SqlClause> clause = SelectionClause(member.selection, JobParm.ReportMode, JobParm.SessionID, member.formType);
    view_ = std::make_unique<dict::View>(member.formTable, member.agTable, dict::View::Join::Transactions);
    try {
        // The form key's order (filer, recipient TIN, form), each form's rows by sequence number.
        view_->setOrder(member.formTable + ":FilerID, " + member.formTable + ":RcpTIN, " + member.formTable + ":TaxRecID, " +
                        member.agTable + ":SeqID");
        view_->setFilter("SQL(" + clause->text + ")");
        view_->setSqlParams(clause->params);
        view_->setWalkMainTable(WalkForms(member, JobParm.ReportMode, *clause));
        ChooseFieldsRead(*view_);
        // The rows are only read: a thread of the view reads them from the database while this
        // one prints the ones before.
        view_->setReadAhead(true);
    } catch (const dict::DictError& e) {
        base::Trace(member.procedureName + ": the view refused its clause: " + e.what());
        base::ShowWarning(36);
        return;  // no clause, no rows: an unfiltered view would list rows the title does not name
    }
    if (view_->open() != dict::kNoError) {
        SourceFailed();
        base::ShowWarning(36);
    }
}

// Of the hundred or so fields of a form and of its row the run reads a few: those the layout's
// controls show, those the breaks and lines read, and the member's hooks'. A transaction field
// the form has too is read in both, as a non-master form's values are copied into its first row
// (RecipientHeader).
void TransactionRun::ChooseFieldsRead(dict::View& view) {
    std::vector<std::string> formFields{"FilerID", "TaxRecID", "RcpTIN", "RcpTinType", "AgMaster", "RcpLName", "RcpFName"};
    std::vector<std::string> agFields{"Status", "AcctgDate"};
    for (const AmountColumn& c : member.amounts) agFields.push_back(c.field);
    const dict::Record& formRecord = form.record();
    const dict::Record& agRecord = ag.record();
    auto add = [&](std::string_view name) {
        const std::size_t colon = name.find(':');
        if (colon == std::string_view::npos) return;
        const std::string_view prefix = name.substr(0, colon), field = name.substr(colon + 1);
        if (rt::equalsIgnoringCase(prefix, member.formTable) || rt::equalsIgnoringCase(prefix, formRecord.prefix())) {
            if (formRecord.has(field)) formFields.emplace_back(field);
        } else if (rt::equalsIgnoringCase(prefix, member.agTable) || rt::equalsIgnoringCase(prefix, agRecord.prefix())) {
            if (agRecord.has(field)) agFields.emplace_back(field);
        }
    };
    const re::ReportLayout& layout = report().layout();
    for (const re::Band* band : {&layout.header, &layout.footer})
        for (const re::Control& c : band->controls) add(c.use);
    for (const re::Band& band : layout.bands)
        for (const re::Control& c : band.controls) add(c.use);
    if (hooks_)
        for (const std::string& name : hooks_->FieldsRead()) add(name);
    for (const std::string& f : std::vector<std::string>(agFields))
        if (formRecord.has(f)) formFields.push_back(f);
    view.setFieldsRead(formFields, agFields);
}

int TransactionRun::NextRecord() {
    if (!view_ || !view_->isOpen()) return dict::kRecordNotAvailable;
    return view_->next();
}

void TransactionRun::ReportOpening() {
    pageBeforeFilers_ = !(JobParm.PrintTotalsOnly != 0 && JobParm.PrintTransactions == 0);
    report().setCaption(ReportTitle(glo::GetFormName(JobParm.FormType), JobParm.ReportMode, JobParm.SessionID));
    if (hooks_) hooks_->OpenReport(*this);
}

BYTE TransactionRun::DetailStep() {
    const dict::Record& row = ag.record();
    try {
        breaks.CheckBreaks(static_cast<LONG>(form.record().getLong(fields_.filerID)),
                           static_cast<LONG>(form.record().getLong(fields_.taxRecID)), *this);
        if (fields_.amounts.empty())
            for (const AmountColumn& c : member.amounts) fields_.amounts.emplace_back(c.field);
        amounts_.resize(member.amounts.size());
        for (std::size_t i = 0; i < member.amounts.size(); ++i)
            amounts_[i] = {member.amounts[i].slot, row.getDecimal(fields_.amounts[i])};
        const TransactionBreaks::Line line = breaks.AddTransaction(static_cast<BYTE>(row.getLong(fields_.status)),
                                                                   static_cast<LONG>(row.getLong(fields_.acctgDate)), amounts_,
                                                                   JobParm.PrintTransactions != 0);
        AgDetailStat = line.AgDetailStat;
        AgTransQtr = line.AgTransQtr;
        if (line.counted && hooks_) hooks_->AfterAmounts(*this);
    } catch (const TotalsOverflow& e) {
        return TotalsOverflowReported(e);
    }
    if (JobParm.PrintTransactions != 0) PrintBand("?DETAILBAND");
    return 0;
}

BYTE TransactionRun::EndOfData() {
    breaks.EndOfReport();
    try {
        breaks.PrintFilerFooter(*this);
        if (reportOpen()) {
            PrintBand("?GRANDTOTALS");
            if (hooks_) hooks_->AfterGrandTotals(*this);
        }
    } catch (const TotalsOverflow& e) {
        return TotalsOverflowReported(e);
    }
    return 0;
}

void TransactionRun::CloseFiles() {
    if (!filesOpened_) return;
    if (view_) view_->close();
    dict::Access(member.formTable).close();
    dict::Access("Filers").close();
    dict::Access(member.agTable).close();
}

void TransactionRun::FilerHeader(LONG filerID, bool totalsOnly) {
    dict::File& filers = dict::file("Filers");
    dict::Record& f = filers.record();
    f.clear();
    f.setLong("FilerID", filerID);
    if (filers.fetch("BY_FILERID") != dict::kNoError) {
        f.clear();
        f.setLong("FilerID", filerID);
    }
    f.setText("TIN", FormattedTin(f.getText("TIN"), static_cast<BYTE>(f.getLong("TinType"))));
    FilerAddress = FilerAddressLine(f.getText("City"), f.getText("State"), f.getText("Zip"),
                                    f.has("AddressType") ? f.getText("AddressType") : std::string());
    if (!totalsOnly) FlrPCodeHdr = cutTo("PCode: " + f.getText("PCode"), 25);
    if (pageBeforeFilers_ && filersPrinted_ > 0) PrintBand("?FILERPAGEBREAK");
    ++filersPrinted_;
    PrintBand("?FILERHDR");
}

void TransactionRun::RecipientHeader(bool printBand) {
    dict::Record& r = form.record();
    r.setText("RcpTIN", FormattedTin(r.getText("RcpTIN"), static_cast<BYTE>(r.getLong("RcpTinType"))));
    if (r.getLong("AgMaster") == 0) {
        // A form that is not an aggregation master holds its own values: its first row shows them.
        dict::Record& t = ag.record();
        // A field neither record read (ChooseFieldsRead) is used by no step: it is not copied, so
        // the form's unread fields are not loaded for it.
        for (std::size_t i = 0; i < t.size(); ++i) {
            const int at = r.find(t.fields()[i].name);
            if (at >= 0 && !(r.unread(static_cast<std::size_t>(at)) && t.unread(i))) t.setValue(i, r.value(static_cast<std::size_t>(at)));
        }
    }
    RcpFullName = RecipientFullName(r.getText("RcpLName"), r.getText("RcpFName"));
    if (printBand) PrintBand("?TAXRECID:HDR");
}

void TransactionRun::RecipientFooter(LONG taxRecID) { PrintFor("TaxRecID", taxRecID, "?TAXRECID:FTR"); }

void TransactionRun::FilerFooter(LONG filerID) { PrintFor("FilerID", filerID, "?FILERFTR"); }

void TransactionRun::PrintFor(const char* field, LONG value, const char* band) {
    // The record already holds the next row: the band shows the ending form's or filer's number.
    dict::Record& r = form.record();
    const std::size_t at = static_cast<std::size_t>(r.find(field));
    const dict::Value own = r.value(at);
    r.setLong(field, value);
    PrintBand(band);
    r.setValue(at, own);
}

namespace {
// The router reaches the seven members by their procedure names.
const bool kRegistered = [] {
    for (const TransactionMember* m : {&Ag5498Member(), &Ag1099RMember(), &Ag1099MiscMember(), &Ag1099IntMember(),
                                       &AgW2GMember(), &Ag1099LtcMember(), &AgW2Member()})
        base::registerReportProcedure(m->procedureName, [m](TypeRptJobParms& job) { RunTransactionReport(*m, job); });
    return true;
}();
}  // namespace

}  // namespace kel::reports::transactions
