#pragma once
// The result rows of the balancing reports: one statement sent through a statement file, its
// columns bound by name (ignoring letter case), and every row copied into one of the three result
// queues, ResultQueue (federal), ResultQueueCorr (state) and ResultQueueSpl (split forms).
//
// What a caller may rely on:
// - Amounts come from the database as exact cents and stay exact decimals; a sum that does not
//   fit the queue's amount column throws rt::DecimalOverflow (nothing wraps or is cut).
// - A statement the database refuses, or a read that fails, throws BalancingSqlError with the
//   database's own text; rows read before the failure stay in the queue, and the report then
//   ends without output.
// - A result column the report does not know (FilerID ...) is not bound; one it knows that the
//   statement leaves out reads as an empty text and as 0.
// - Texts longer than 254 characters are cut to 254 in the LEVEL fields.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/dict/dict.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/error.h"
#include "platform/runtime/values.h"

namespace kel::reports::balancing {

class BalancingSqlError : public kel::Error {
public:
    using kel::Error::Error;
};

// One entry of ResultQueue or ResultQueueCorr: Columns amounts of DECIMAL(Digits,2).
template <int Columns, int Digits>
struct ResultEntry {
    static constexpr int kColumns = Columns;
    rt::LONG TCOUNT = 0;
    std::string LEVEL1, LEVEL2, LEVEL3, LEVEL4;
    std::array<rt::Dec<Digits, 2>, Columns + 1> COLUMN{};  // COLUMN[1..Columns]; [0] unused
};
using Entry941 = ResultEntry<8, 13>;  // 8 x DECIMAL(13,2)
using Entry945 = ResultEntry<6, 17>;  // 6 x DECIMAL(17,2)

// One entry of ResultQueueSpl: form name, PCode, recipient TIN, recipient account, the amount.
struct SplitEntry {
    std::string LEVEL1, LEVEL2, LEVEL3, LEVEL4;
    rt::Dec<17, 2> COLUMN;
};

// The column references of the current row: Level1..Level4 and C1..C<maxColumn>, bound by name.
class ResultColumns {
public:
    ResultColumns(const dict::Record& record, int maxColumn);  // BindResultColumns
    std::string level(int n) const;    // n 1..4; "" when unbound
    rt::Decimal column(int n) const;   // n 1..maxColumn; 0 when unbound
    bool bound(const std::string& name) const;

private:
    const dict::Record* record_;
    std::array<int, 5> level_{-1, -1, -1, -1, -1};
    std::array<int, 9> column_{-1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// The statement-file run: sends `sql`, binds the columns and calls `row` for every result row.
// Throws BalancingSqlError as above.
void RunStatement(const std::string& sql, int maxColumn, const std::function<void(const ResultColumns&)>& row);

// The row routines. Federal: the 941 keeps a row when any amount is not 0, the 945 when C1 is not
// 0; state rows (941: C1 only) and 945 rows are kept when C1 is not 0; split rows always.
void AddFederalRow(std::vector<Entry941>& queue, const ResultColumns& row);
void AddStateRow(std::vector<Entry941>& queue, const ResultColumns& row);
void AddFederalRow(std::vector<Entry945>& queue, const ResultColumns& row);
void AddStateRow(std::vector<Entry945>& queue, const ResultColumns& row);
void AddSplitRow(std::vector<SplitEntry>& queue, const ResultColumns& row);

// Sorted ascending by LEVEL1, LEVEL2, LEVEL3 (and LEVEL4 when `levels` is 4), compared as texts
// with the runtime's blank-padded comparison; equal entries keep their order.
template <class E>
void SortByLevels(std::vector<E>& queue, int levels);

}  // namespace kel::reports::balancing
