#pragma once
// StateQTRReport: the host's quarterly state withholding rows, sorted by state, EIN/TIN key and
// recipient TIN, one page per state, one group per filer with its totals, optionally one line
// per row, and the grand totals. Driven from the caller's queue alone.
//
// What callers may rely on:
// - CheckStateQtrQueue refuses, naming the row (1-based) and the field, a null queue with rows,
//   a negative count, a state that is not two letters, a text field without its terminating
//   zero, and an amount whose packed decimal does not read; a refused queue prints nothing and
//   is left unsorted.
// - SortStateQtrQueue sorts the caller's rows in place (stable: rows with equal keys keep their
//   order) and changes nothing else in them.
// - StateQtrPrinter prints the body exactly once: PrintEntry for each row in sorted order, then
//   PrintEnd.
#include <optional>
#include <string>

#include "kelrpt.h"
#include "platform/dict/tin.h"
#include "platform/reportengine/report.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/values.h"

namespace kel::reports::filing {

// The refusal text, or nothing when the queue can be printed.
std::optional<std::string> CheckStateQtrQueue(const KelRptStateQTRQueue* queue);
void SortStateQtrQueue(KelRptStateQTRQueue& queue);

// The amounts of a row.
rt::Decimal TaxableWages(const TypeStateQTRQueue& row);
rt::Decimal TaxWithheld(const TypeStateQTRQueue& row);

class StateQtrPrinter {
public:
    StateQtrPrinter(re::Report& report, rt::BYTE detailFlag, rt::LONG recordsToProcess);
    void PrintEntry(const TypeStateQTRQueue& row);
    void PrintEnd();

private:
    void PrintGroupTotals();
    void PrintFilerHeader();

    re::Report& report_;
    rt::BYTE DetailFlag;
    rt::LONG RecordsToProcess;
    bool first_ = true;
    std::string PrevState = "  ";
    rt::LONG PrevFilerID = 0;
    std::string SAVEHEADER;
    rt::LONG RECCOUNT = 0;
    rt::Dec<13, 2> TAXABLEWAGEST, TAXWITHHELDT, TAXABLEWAGESGT, TAXWITHHELDGT;
    dict::TinClass tin_;
};

// The exported report procedure.
void StateQTRReport(KelRptStateQTRQueue* queue, rt::BYTE detailFlag);

}  // namespace kel::reports::filing
