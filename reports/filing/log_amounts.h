#pragma once
// The log amounts of an e-file log record and the one table that says, per form type, which of
// its nineteen amounts goes into which of the e-file log report's 24 amount columns; column 25
// counts the forms (payees).
//
// What callers may rely on:
// - A form type without a row (20 W-2, 21, 22 1042-S, any unlisted code) adds nothing, not even
//   its form count.
// - Amounts 1 to 16 hold cents as whole amounts and go in divided by 100 (990.00 adds 9.90);
//   amounts 17 to 19 go in as they are. The arithmetic is exact: a fraction of a cent left by the
//   division is rounded half away from zero to the column's two places, once per addition.
// - A sum that does not fit a column (DECIMAL(13,2)) throws rt::DecimalOverflow and leaves the
//   totals set as it was.
#include <array>
#include <span>

#include "platform/runtime/decimal.h"
#include "platform/runtime/values.h"

namespace kel::reports::filing {

using rt::BYTE;
using rt::LONG;

inline constexpr int kLogAmounts = 19;
inline constexpr int kAmountColumns = 24;
inline constexpr int kFormCountColumn = 25;

// One e-file log's control totals: Amount[1..19] (slot 0 unused) and the payee count.
struct LogAmounts {
    BYTE FormType = 0;
    LONG PayeeCount = 0;
    std::array<rt::Decimal, kLogAmounts + 1> Amount{};
};

// One totals set: columns 1..25 (slot 0 unused), each DECIMAL(13,2).
using BoxTotals = std::array<rt::Dec<13, 2>, kFormCountColumn + 1>;

// One cell of the table: column `column` takes amount `amount`.
struct LogColumn {
    int column;
    int amount;
};
// The cells of a form type in the table's order; empty for a form type without a row.
std::span<const LogColumn> LogColumnsOf(BYTE formType);
// True when the form type has a row (type 28 has one without cells: only its form count).
bool HasLogColumns(BYTE formType);

// Adds the log into one totals set (all or nothing).
void AddLogToBoxTotals(BoxTotals& totals, const LogAmounts& log);
// Every column 0.
void ClearBoxTotals(BoxTotals& totals);

}  // namespace kel::reports::filing
