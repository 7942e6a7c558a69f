#pragma once
// The hooks through which a member takes part in the two variants of the shared procedure: the
// state withholding breakdown (state_totals.h) and the transaction lines (transaction_lines.h).
// A member with either, or both, makes one VariantHooks per run:
//
//   m.makeHooks = [] { return std::make_unique<VariantHooks>(&Form1099GStates(), nullptr); };
//
// and a member with a step of its own derives from it and calls the base in the hooks it
// overrides. What each hook does:
// - Opened: the transaction file is made ready for reading (UseFile).
// - OpenReport: the totals band's transaction count line is hidden as the member's rule says.
//   (The breakdown's header band has no setting of its own in this report engine.)
// - AfterTotals: the form goes into StateQ.
// - AfterDetail / AfterFindings: the form's transaction lines, where the member lists them;
//   each listed row adds 1 to the member's counter slot of TotalForBox.
// - FilerBreak, LastFilerTotals, GrandTotals: the breakdowns and the carrying of rows.
// - Release: both queues are emptied.
#include <memory>
#include <optional>

#include "reports/forms/control_totals.h"
#include "reports/forms/state_totals.h"
#include "reports/forms/transaction_lines.h"

namespace kel::reports {

class VariantHooks : public ControlTotalsHooks {
public:
    // Either may be null: the member has no such variant. The members are not copied; they must
    // outlive the run (members are static data).
    VariantHooks(const StateTotalsMember* states, const TransactionLinesMember* lines);

    void Opened(ControlTotalsRun& run) override;
    void OpenReport(ControlTotalsRun& run) override;
    void AfterTotals(ControlTotalsRun& run) override;
    void AfterDetail(ControlTotalsRun& run) override;
    void AfterFindings(ControlTotalsRun& run) override;
    void FilerBreak(ControlTotalsRun& run) override;
    void LastFilerTotals(ControlTotalsRun& run) override;
    void GrandTotals(ControlTotalsRun& run) override;
    void Release(ControlTotalsRun& run) override;
    // The state breakdown's fields; the form's TaxRecID for its transaction lines.
    std::vector<std::string> FieldsRead(const ControlTotalsRun& run) const override;

    StateTotals* states() { return states_ ? &*states_ : nullptr; }
    TransactionLines* lines() { return lines_ ? &*lines_ : nullptr; }

private:
    void ListTransactions(ControlTotalsRun& run);

    std::optional<StateTotals> states_;
    std::optional<TransactionLines> lines_;
};

}  // namespace kel::reports
