#pragma once
// The state withholding breakdown of the control-totals reports whose forms carry a state
// withholding box (1099-G, and the 1099-OID, -INT, -R, -B, -DIV, W-2G, -MISC, 1042-S and -K
// reports): after each filer's totals band one line per state and state ID with the withheld
// amount, the form count and, in some forms, a state income amount; after the grand totals of a
// run over several filers the same breakdown over the whole run.
//
// One StateTotals object belongs to one report run. The run calls it at four places:
//
//   StateTotals states(kForm1099GStates);
//   states.AddForm(form.record());           // per form taken in, after its totals, before its
//                                            // detail band (also with PrintTotalsOnly)
//   states.FilerBreak(report);               // after the ending filer's totals band
//   states.LastFilerTotals(report, filers);  // after the last filer's totals band
//   states.GrandTotals(report);              // after the grand totals band
//
// What a caller may rely on:
// - StateQ holds the open filer's rows, StateTotalQ the closed filers'; both in ascending order
//   of (StateAbbrev, StateID) compared as the runtime compares texts, at most one row per pair.
//   A blank state sorts first. Every form is added, whatever its state, state ID or amount.
// - PrintStateTotals prints ?STATEDETAILHDR, then ?STATEDETAIL once per StateQ row, with the
//   line's controls set by label (?STATEDISPLAY, ?STATEQ:STATEID, ?STATEQ:INCOMEAMT,
//   ?STATEQ:WITHHELDAMT, ?STATEQ:ITEMCOUNT), so they show the row whatever resolver the report
//   uses for its other controls. It answers 0 (it never ends the run).
// - The state text is the member's not-specified text for a blank state, else the abbreviation,
//   " - " and the state's name from States (read by STA:BY_STATEABBR each line, never cached),
//   cut to the 25 characters StateDisplay holds; a state that States does not hold (or whose
//   read fails) prints as "XX - (not found)".
// - Sums are DECIMAL(13,2) like the queues' packed fields: a sum that would not fit throws
//   TotalsOverflow (reports/run/totals.h) naming the state, its ID and both operands, which the
//   run reports as it reports a totals slot that overflows; nothing wraps.
#include <string>
#include <string_view>

#include "platform/dict/dict.h"
#include "platform/reportengine/report.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/values.h"

namespace kel::reports {

struct StateQRecord {
    rt::String<2> StateAbbrev;
    rt::CString<26> StateID;
    rt::Dec<13, 2> IncomeAmt;
    rt::Dec<13, 2> WithheldAmt;
    rt::LONG ItemCount = 0;
};
using StateQueue = rt::Queue<StateQRecord>;

// The member's part of the variant: which fields of its form record feed the breakdown and the
// text of a blank state. An empty incomeField: the form has no state income amount, IncomeAmt
// stays 0 (and its layout hides the income column).
struct StateTotalsMember {
    std::string stateField;
    std::string stateIdField;
    std::string withheldField;
    std::string incomeField;
    std::string notSpecifiedText = "(not specified)";
};

class StateTotals {
public:
    explicit StateTotals(StateTotalsMember member);

    const StateTotalsMember& member() const { return member_; }
    const StateQueue& StateQ() const { return stateQ_; }
    const StateQueue& StateTotalQ() const { return stateTotalQ_; }
    const rt::CString<26>& StateDisplay() const { return stateDisplay_; }

    // The per-form step: the form's state, state ID, withheld (and income) amount from `form`
    // through the member's field names.
    void AddForm(const dict::Record& form);
    // The same step with the values given.
    void Add(std::string_view state, std::string_view stateId, const rt::Decimal& withheld,
             const rt::Decimal& income = rt::Decimal());

    // Prints the breakdown of StateQ (header and lines). Answers 0.
    rt::BYTE PrintStateTotals(re::Report& report);

    // Filer break, after the ending filer's totals band: its breakdown when it has rows, its rows
    // carried into StateTotalQ, StateQ emptied (also when it held no rows).
    void FilerBreak(re::Report& report);
    // End of the run, after the last filer's totals band: with one filer its breakdown; with more,
    // its breakdown and then StateTotalQ carried into StateQ, so StateQ holds the whole run (both
    // only when StateQ holds rows). With no filer nothing.
    void LastFilerTotals(re::Report& report, rt::LONG filerCount);
    // After the grand totals band of a run over several filers: the run's breakdown.
    void GrandTotals(re::Report& report);

    // The state text of a line as StateDisplay holds it (see above): at most 25 characters; a
    // short state name keeps the blanks of its 30-character field up to that width.
    std::string StateText(std::string_view stateAbbrev) const;

    // Empties StateTotalQ, then StateQ (the end of the report procedure).
    void Release();

private:
    static void Carry(const StateQueue& from, StateQueue& into);

    StateTotalsMember member_;
    StateQueue stateQ_;
    StateQueue stateTotalQ_;
    rt::CString<26> stateDisplay_;
};

// The (StateAbbrev, StateID) key of both queues.
const rt::QueueKey<StateQRecord>& StateQKey();

}  // namespace kel::reports
