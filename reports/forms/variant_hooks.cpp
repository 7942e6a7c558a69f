/*
 * Connects the report run's hooks to the state breakdown and the transaction lines, either of
 * which may be absent. Each hook passes the run's current record, report and settings to the part
 * concerned and does nothing when that part was not configured. Forms gathered in AfterTotals are
 * what the later filer and grand total hooks print, so the run has to call them in that order.
 */
#include "reports/forms/variant_hooks.h"

#include "platform/dict/globals.h"
#include "reports/forms/control_totals_run.h"

namespace kel::reports {

// A null pointer leaves its optional empty, which is the test the hooks make before they use a
// part.
VariantHooks::VariantHooks(const StateTotalsMember* states, const TransactionLinesMember* lines) {
    if (states) states_.emplace(*states);
    if (lines) lines_.emplace(*lines);
}

void VariantHooks::Opened(ControlTotalsRun&) {
    if (lines_) lines_->Open();
}

void VariantHooks::OpenReport(ControlTotalsRun& run) {
    if (lines_) lines_->SetCountLine(run.report(), dict::GLO::UseSQL != 0, run.job().PrintTransactions != 0);
}

void VariantHooks::AfterTotals(ControlTotalsRun& run) {
    if (states_) states_->AddForm(run.record());
}

// Dereferences lines_ without a test, so callers check it first. The callback holds the run by
// reference, which is enough because it is called only while PrintTransactionLines runs.
void VariantHooks::ListTransactions(ControlTotalsRun& run) {
    const int slot = lines_->member().counterSlot;
    lines_->PrintTransactionLines(run.report(), run.record().getLong("TaxRecID"), run.job().PrintTotalsOnly != 0,
                                  run.job().PrintTransactions != 0, dict::GLO::UseSQL != 0,
                                  [&run, slot] { AddToSlot(run.totalForBox(), slot, 1, run.member().formText); });
}

// The member's runs value matches either this hook or AfterFindings, not both, so a form's rows
// are listed and counted once.
void VariantHooks::AfterDetail(ControlTotalsRun& run) {
    if (lines_ && lines_->member().runs == TransactionLinesMember::Runs::AfterDetailBand) ListTransactions(run);
}

void VariantHooks::AfterFindings(ControlTotalsRun& run) {
    if (lines_ && lines_->member().runs == TransactionLinesMember::Runs::AfterFindings) ListTransactions(run);
}

void VariantHooks::FilerBreak(ControlTotalsRun& run) {
    if (states_) states_->FilerBreak(run.report());
}

void VariantHooks::LastFilerTotals(ControlTotalsRun& run) {
    if (states_) states_->LastFilerTotals(run.report(), run.filerCount());
}

void VariantHooks::GrandTotals(ControlTotalsRun& run) {
    if (states_) states_->GrandTotals(run.report());
}

std::vector<std::string> VariantHooks::FieldsRead(const ControlTotalsRun&) const {
    std::vector<std::string> names;
    if (states_) {
        const StateTotalsMember& m = states_->member();
        // An empty name means the form has no such field: without an incomeField, a member with
        // the other three set yields three names, plus TaxRecID when it also has lines.
        for (const std::string* f : {&m.stateField, &m.stateIdField, &m.withheldField, &m.incomeField})
            if (!f->empty()) names.push_back(*f);
    }
    if (lines_) names.push_back("TaxRecID");
    return names;
}

void VariantHooks::Release(ControlTotalsRun&) {
    if (states_) states_->Release();
}

}  // namespace kel::reports
