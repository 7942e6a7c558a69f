/*
 * Adds the amounts of a log to running column totals, with one static table deciding which amount
 * goes into which column for each form type. Both the lookups and the addition go through rowOf,
 * so they agree on which form types have a row. Callers clear a totals set before its first log
 * and then add the logs one by one.
 */
#include "reports/filing/log_amounts.h"

#include <algorithm>
#include <vector>

namespace kel::reports::filing {

namespace {

struct Row {
    BYTE formType;
    std::vector<LogColumn> cells;
};

// Column n takes amount n: identity(3) gives {1, 1}, {2, 2}, {3, 3}.
std::vector<LogColumn> identity(int n) {
    std::vector<LogColumn> cells;
    for (int c = 1; c <= n; ++c) cells.push_back({c, c});
    return cells;
}

// Built at first use and kept until the program ends, so pointers and spans into it stay valid. A
// row may skip a column (type 19 has no column 4) or use an amount twice (type 3 puts amount 4 in
// columns 3 and 5). Cells must stay within columns 1 to 24, since 25 holds the form count.
const std::vector<Row>& table() {
    static const std::vector<Row> rows = {
        {1, {{1, 1}, {2, 6}, {3, 3}, {4, 4}, {5, 2}}},
        {2, {{1, 2}, {2, 4}}},
        {3, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 4}, {6, 9}, {7, 10}, {8, 11}, {9, 12}, {10, 7}}},
        {4, {{1, 2}, {2, 3}, {3, 7}}},
        {5, {{1, 1}, {2, 2}, {3, 3}, {4, 6}, {5, 7}, {6, 8}, {7, 9}, {8, 10}, {9, 11}, {10, 12}, {11, 13}, {12, 14},
             {13, 15}, {14, 16}, {15, 17}}},
        {6, {{1, 1}}},
        {7, {{1, 1}, {2, 2}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 9}, {8, 17}}},
        {8, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 8}, {8, 9}, {9, 10}, {10, 11}, {11, 14}, {12, 13},
             {15, 17}}},
        {9, {{1, 1}, {2, 2}}},
        {10, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 10}, {10, 11}, {11, 12}, {12, 13},
              {13, 14}, {14, 17}, {15, 18}, {16, 19}}},
        {11, {{1, 1}, {2, 2}, {3, 4}}},
        {12, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 10}, {6, 11}, {7, 6}, {8, 7}, {9, 5}, {10, 12}}},
        {13, identity(10)},
        {14, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 8}, {8, 9}, {9, 11}, {10, 17}, {11, 18}}},
        {15, {{1, 2}, {2, 5}}},
        {16, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 7}}},
        {17, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 8}, {8, 9}, {9, 10}, {10, 11}, {11, 12}, {12, 13},
              {13, 7}}},
        {18, identity(5)},
        {19, {{1, 1}, {2, 2}, {3, 7}, {5, 17}}},
        {23, identity(4)},
        {24, {{1, 2}}},
        {25, identity(13)},
        {26, identity(2)},
        {27, {{1, 4}, {2, 6}}},
        {28, {}},
        {29, {{1, 3}, {2, 4}}},
        {30, {{1, 3}, {2, 4}, {3, 5}, {4, 8}}},
        {31, identity(13)},
        {32, {{1, 1}, {2, 2}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}, {10, 11}, {11, 12}, {12, 13},
              {13, 14}, {14, 15}, {15, 16}}},
    };
    return rows;
}

const Row* rowOf(BYTE formType) {
    for (const Row& r : table())
        if (r.formType == formType) return &r;
    return nullptr;
}

}  // namespace

std::span<const LogColumn> LogColumnsOf(BYTE formType) {
    const Row* r = rowOf(formType);
    // Type 28 gives an empty span too; HasLogColumns tells the two cases apart.
    if (r == nullptr) return {};
    return r->cells;
}

bool HasLogColumns(BYTE formType) { return rowOf(formType) != nullptr; }

void AddLogToBoxTotals(BoxTotals& totals, const LogAmounts& log) {
    const Row* row = rowOf(log.FormType);
    if (row == nullptr) return;
    BoxTotals sum = totals;  // all or nothing
    for (const LogColumn& cell : row->cells) {
        const rt::Decimal& amount = log.Amount.at(static_cast<std::size_t>(cell.amount));
        // The digits stay and the decimal point moves: 990.00 is 99000 with 2 places and becomes
        // 99000 with 4, which is 9.9000. Nothing is lost before the rounding below.
        rt::Decimal add = cell.amount <= 16 ? rt::Decimal::fromScaled(amount.scaled(), amount.places() + 2) : amount;
        // Rounding comes before adding, so two logs with 12.50 give 0.13 each, 0.26 together and
        // not 0.25.
        sum.at(static_cast<std::size_t>(cell.column)) += add.round(2);
    }
    // Outside the loop, so a row without cells still counts its forms.
    sum[kFormCountColumn] += rt::Decimal(log.PayeeCount);
    totals = sum;
}

void ClearBoxTotals(BoxTotals& totals) { totals.fill(rt::Dec<13, 2>()); }

}  // namespace kel::reports::filing
