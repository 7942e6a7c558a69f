/*
 * Keeps a withholding breakdown by state and state ID and prints it for each filer and for the
 * whole run. Forms are added to stateQ_, which holds the current filer's rows; at a filer break
 * these are printed, merged into stateTotalQ_ and cleared. At the end the last filer's rows are
 * printed first, then the earlier filers' rows are merged back into stateQ_, from which the grand
 * totals print. A sum that does not fit leaves as TotalsOverflow for the caller to handle.
 */
#include "reports/forms/state_totals.h"

#include "reports/run/totals.h"

#include <utility>

namespace kel::reports {

// Lookups and ordered inserts must share this key, or a lookup could miss a row and the state
// would appear twice. It also sets the printing order: abbreviation first, then state ID.
const rt::QueueKey<StateQRecord>& StateQKey() {
    static const rt::QueueKey<StateQRecord> key = rt::sortKeys<StateQRecord>(
        rt::queueField(&StateQRecord::StateAbbrev), rt::queueField(&StateQRecord::StateID));
    return key;
}

namespace {
// sum += amount for one column of a state's row; a sum that does not fit the row's 13 digits is
// a totals overflow, reported as the totals slots report theirs.
void addTo(rt::Dec<13, 2>& sum, const rt::Decimal& amount, const StateQRecord& row, const char* column) {
    try {
        sum += amount;
    } catch (const rt::DecimalOverflow&) {
        throw TotalsOverflow("state withholding breakdown: the " + std::string(column) + " total of state \"" +
                             std::string(row.StateAbbrev.view()) + "\" (" + std::string(rt::clipText(row.StateID.view())) +
                             ") does not fit 13 digits (" + sum.toString() + " + " + amount.toString() + ")");
    }
}
}  // namespace

StateTotals::StateTotals(StateTotalsMember member) : member_(std::move(member)) {}

void StateTotals::AddForm(const dict::Record& form) {
    // A member without an income field gets zero here, and Add tests the same setting to leave the
    // income column alone.
    const rt::Decimal income = member_.incomeField.empty() ? rt::Decimal() : form.getDecimal(member_.incomeField);
    Add(form.getText(member_.stateField), form.getText(member_.stateIdField), form.getDecimal(member_.withheldField),
        income);
}

void StateTotals::Add(std::string_view state, std::string_view stateId, const rt::Decimal& withheld,
                      const rt::Decimal& income) {
    StateQRecord probe;
    // The key goes through the row's own fixed-width fields, so it is compared in the form in
    // which rows are stored.
    probe.StateAbbrev = state;
    probe.StateID = stateId;
    if (std::size_t at = stateQ_.find(probe, StateQKey())) {
        // The sums are made on a copy that is put back only when both have succeeded, so an
        // overflow leaves the stored row as it was.
        StateQRecord row = *stateQ_.at(at);
        addTo(row.WithheldAmt, withheld, row, "withheld");
        if (!member_.incomeField.empty()) addTo(row.IncomeAmt, income, row, "income");
        row.ItemCount += 1;
        (void)stateQ_.put(at, row);
        return;
    }
    // A new row is also filled through addTo, since a single amount can already be too wide for
    // the column.
    addTo(probe.WithheldAmt, withheld, probe, "withheld");
    if (!member_.incomeField.empty()) addTo(probe.IncomeAmt, income, probe, "income");
    probe.ItemCount = 1;
    stateQ_.addInOrder(probe, StateQKey());
}

std::string StateTotals::StateText(std::string_view stateAbbrev) const {
    const rt::String<2> abbrev(stateAbbrev);
    if (abbrev.empty()) return member_.notSpecifiedText;
    dict::File& states = dict::file("States");
    dict::Record& sta = states.record();
    sta.clear();
    sta.setText("StateAbbr", abbrev.clip());
    // Any failed read counts as not found: the line still prints, naming the code it could not find.
    if (states.fetch("BY_STATEABBR") != dict::kNoError) return std::string(abbrev.view()) + " - (not found)";
    // The name as the 30-character field holds it, so a long name is cut where the field's width
    // puts it (at most its first 20 characters show).
    const rt::String<30> name(sta.getText("StateName"));
    // 25 characters fit beside the terminator; the abbreviation and " - " take 5 and leave 20 for
    // the name.
    const rt::CString<26> display(std::string(abbrev.view()) + " - " + std::string(name.view()));
    return display.str();
}

rt::BYTE StateTotals::PrintStateTotals(re::Report& report) {
    report.printBand("?STATEDETAILHDR");
    for (std::size_t i = 1; i <= stateQ_.records(); ++i) {
        StateQRecord row;
        (void)stateQ_.get(i, row);
        stateDisplay_ = StateText(row.StateAbbrev.view());
        report.setValue("?STATEDISPLAY", std::string(stateDisplay_.view()));
        report.setValue("?STATEQ:STATEID", std::string(row.StateID.view()));
        report.setValue("?STATEQ:INCOMEAMT", rt::ExprValue(row.IncomeAmt.value()));
        report.setValue("?STATEQ:WITHHELDAMT", rt::ExprValue(row.WithheldAmt.value()));
        report.setValue("?STATEQ:ITEMCOUNT", rt::ExprValue(static_cast<int64_t>(row.ItemCount)));
        report.printBand("?STATEDETAIL");
    }
    return 0;
}

// Merges row by row and leaves the source as it is. A CA row of 10.00 from 2 forms merged into one
// of 5.00 from 1 form gives 15.00 from 3; a key not yet present is inserted whole.
void StateTotals::Carry(const StateQueue& from, StateQueue& into) {
    for (const StateQRecord& row : from) {
        if (std::size_t at = into.find(row, StateQKey())) {
            StateQRecord sum = *into.at(at);
            addTo(sum.IncomeAmt, row.IncomeAmt.value(), sum, "income");
            addTo(sum.WithheldAmt, row.WithheldAmt.value(), sum, "withheld");
            sum.ItemCount += row.ItemCount;
            (void)into.put(at, sum);
        } else {
            into.addInOrder(row, StateQKey());
        }
    }
}

void StateTotals::FilerBreak(re::Report& report) {
    if (!stateQ_.empty()) {
        PrintStateTotals(report);
        // Merged before the queue is freed below, because this is the only copy of the finished
        // filer's rows.
        Carry(stateQ_, stateTotalQ_);
    }
    stateQ_.free();
}

void StateTotals::LastFilerTotals(re::Report& report, rt::LONG filerCount) {
    if (filerCount < 1 || stateQ_.empty()) return;
    // Printed before the merge, since afterwards stateQ_ no longer shows the last filer alone.
    PrintStateTotals(report);
    if (filerCount > 1) Carry(stateTotalQ_, stateQ_);
}

void StateTotals::GrandTotals(re::Report& report) {
    if (!stateQ_.empty()) PrintStateTotals(report);
}

void StateTotals::Release() {
    stateTotalQ_.free();
    stateQ_.free();
}

}  // namespace kel::reports
