#pragma once
// The running totals of the 941 and 945 balancing reports: the level block (BoxTotal1), the EIN or,
// in the state pass, the state of the EIN (BoxTotalT), the pass (BoxTotalG) and the net "Totals"
// line (BoxTotal2), in numbered slots from 1. The database has summed the rows; these tables add
// the rows up per block, form the two "Corr Difference" categories (new value minus old value) and
// the 945 row totals.
//
// 941: a slot is the category code plus the amount column (1..8); a state row's code is its slot.
// 945: a slot is the row's category code itself; the row totals have slots of their own.
//
// All arithmetic is exact. A sum that does not fit its slot throws rt::DecimalOverflow and the
// slot keeps its old value; a row whose code is not a number, or would reach outside the table,
// throws kel::Error naming the code.
#include <array>
#include <string_view>

#include "platform/runtime/decimal.h"
#include "reports/balancing/result_rows.h"

namespace kel::reports::balancing {

// The category code of a row: LEVEL3 (federal) or LEVEL4 (state) read as a number.
int CategoryCode(std::string_view text);

struct Totals941 {
    using Slot = rt::Dec<13, 2>;
    std::array<Slot, 66> BoxTotal1{}, BoxTotalT{}, BoxTotalG{};  // slots 1..65 (65 never used)
    std::array<Slot, 9> BoxTotal2{};                              // slots 1..8

    void ClearPass();
    void AddFederalRow(const Entry941& row);  // code from LEVEL3, columns 1..8
    void AddStateRow(const Entry941& row);    // code from LEVEL4, column 1
    // The level block ends: both differences, BoxTotal2 from BoxTotalT (Comprehensive: originals,
    // late originals and both differences; Default: originals only).
    void FinishLevelTotals(bool comprehensive);
};

struct Totals945 {
    using Slot = rt::Dec<17, 2>;
    std::array<Slot, 51> BoxTotal1{}, BoxTotalT{}, BoxTotalG{};  // slots 1..50
    std::array<Slot, 6> BoxTotal2{};                              // 1099-INT, -MISC, -R, W-2G, all

    void ClearPass();
    void AddFederalRow(const Entry945& row);  // code from LEVEL3
    void AddStateRow(const Entry945& row);    // code from LEVEL4
    void FinishLevelTotals945();
    void FinishEinTotals945(bool comprehensive);
};

// The row-total slot of BoxTotal1 that a 945 code adds to, or 0 for none.
int RowTotalSlot945(int code);

}  // namespace kel::reports::balancing
