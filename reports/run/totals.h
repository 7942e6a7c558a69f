#pragma once
// Totals slots of a report family: `Count` slots numbered 1..Count (slot 0 unused) of
// DECIMAL(Digits, Places). A family picks its count and width:
//
//   using Totals = TotalsSlots<50, 21>::Array;     // control totals: 50 x DECIMAL(21,2)
//   using FilerTotals = TotalsSlots<35, 13>::Array; // 35 x DECIMAL(13,2), its grand totals (15,2)
//
// What the helpers guarantee:
// - A sum that would not fit its slot throws TotalsOverflow naming the slot, its digits and both
//   operands; the slot keeps its old value. Nothing wraps.
// - AddSlots is all or nothing: when one slot overflows, no slot of `into` has changed.
// - A slot number outside 1..Count throws std::out_of_range (a programming fault of the family).
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/runtime/decimal.h"
#include "platform/runtime/error.h"

namespace kel::reports {

// A total that would not fit its slot: reported, never wrapped.
class TotalsOverflow : public kel::Error {
public:
    using kel::Error::Error;
};

template <int Count, int Digits, int Places = 2>
struct TotalsSlots {
    static_assert(Count > 0 && Digits > Places && Places >= 0);
    static constexpr int kCount = Count;
    using Slot = rt::Dec<Digits, Places>;
    using Array = std::array<Slot, Count + 1>;  // slot 0 unused: slots are 1..Count
};

// slots[slot] += amount; TotalsOverflow naming the slot when the sum does not fit.
template <int Digits, int Places, std::size_t N>
void AddToSlot(std::array<rt::Dec<Digits, Places>, N>& slots, int slot, const rt::Decimal& amount,
               std::string_view what) {
    try {
        slots.at(static_cast<std::size_t>(slot)) += amount;
    } catch (const rt::DecimalOverflow&) {
        throw TotalsOverflow(std::string(what) + ": the total of slot " + std::to_string(slot) + " does not fit " +
                             std::to_string(Digits) + " digits (" + slots[static_cast<std::size_t>(slot)].toString() +
                             " + " + amount.toString() + ")");
    }
}

// into[i] += from[i] for every slot 1..N-1 (the grand-total step); TotalsOverflow as above. The
// two arrays may differ in width (filer totals of 13 digits into grand totals of 15).
template <int D1, int P1, int D2, int P2, std::size_t N>
void AddSlots(std::array<rt::Dec<D1, P1>, N>& into, const std::array<rt::Dec<D2, P2>, N>& from, std::string_view what) {
    std::array<rt::Dec<D1, P1>, N> sum = into;  // all or nothing: a failed addition leaves `into` as it was
    for (std::size_t i = 1; i < N; ++i) AddToSlot(sum, static_cast<int>(i), from[i].value(), what);
    into = sum;
}

}  // namespace kel::reports
