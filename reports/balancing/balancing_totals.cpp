/*
 * Spreads rows the database has summed over numbered slots. A row's amount is assigned to the
 * level block and added to the running EIN or state block and to the pass. When a level ends, its
 * finish method derives the correction differences from the level block and adds them to both
 * wider tables, so it must run once per level, after the level's rows. Only ClearPass empties the
 * tables, and it empties all of them, so resetting the narrower blocks in between is left to the
 * caller.
 */
#include "reports/balancing/balancing_totals.h"

#include <string>

#include "platform/runtime/error.h"

namespace kel::reports::balancing {
namespace {

template <class A>
void clear(A& a) {
    for (auto& s : a) s = rt::Decimal();
}

[[noreturn]] void outside(std::string_view code) {
    throw kel::Error("balancing row: the category code " + std::string(code) + " lies outside the totals");
}

}  // namespace

int CategoryCode(std::string_view text) {
    // At most three digits keep std::stoi from overflowing. A sign or a blank is refused, while
    // "007" reads as 7.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string_view::npos)
        throw kel::Error("balancing row: the category code \"" + std::string(text) + "\" is not a number");
    return std::stoi(std::string(text));
}

void Totals941::ClearPass() {
    clear(BoxTotal1);
    clear(BoxTotalT);
    clear(BoxTotalG);
    clear(BoxTotal2);
}

void Totals941::AddFederalRow(const Entry941& row) {
    const int code = CategoryCode(row.LEVEL3);
    // The columns fill slots code + 1 to code + 8: code 0 fills 1 to 8, and 56, the highest
    // accepted, ends at 64. CategoryCode returns no negative number, so a lower check is not
    // needed.
    if (code + 8 > 64) outside(row.LEVEL3);
    for (int c = 1; c <= 8; ++c) {
        const rt::Decimal amount = row.COLUMN[static_cast<std::size_t>(c)];
        const std::size_t s = static_cast<std::size_t>(code + c);
        BoxTotal1[s] = amount;
        BoxTotalT[s] += amount;
        BoxTotalG[s] += amount;
    }
}

void Totals941::AddStateRow(const Entry941& row) {
    const int code = CategoryCode(row.LEVEL4);
    if (code < 1 || code > 64) outside(row.LEVEL4);
    const rt::Decimal amount = row.COLUMN[1];
    const std::size_t s = static_cast<std::size_t>(code);
    BoxTotal1[s] = amount;
    BoxTotalT[s] += amount;
    BoxTotalG[s] += amount;
}

void Totals941::FinishLevelTotals(bool comprehensive) {
    std::array<rt::Decimal, 9> before{}, after{};
    for (std::size_t c = 1; c <= 8; ++c) {
        // For column 1, slot 33 less slot 25 goes to slot 17, and slot 49 less slot 41 goes to
        // slot 57.
        before[c] = BoxTotal1[32 + c] - BoxTotal1[24 + c];
        after[c] = BoxTotal1[48 + c] - BoxTotal1[40 + c];
        BoxTotal1[16 + c] = before[c];
        BoxTotal1[56 + c] = after[c];
        BoxTotalT[16 + c] += before[c];
        BoxTotalT[56 + c] += after[c];
    }
    for (std::size_t c = 1; c <= 8; ++c)
        BoxTotal2[c] = comprehensive ? BoxTotalT[c] + BoxTotalT[8 + c] + BoxTotalT[16 + c] + BoxTotalT[56 + c]
                                     : rt::Decimal(BoxTotalT[c]);
    for (std::size_t c = 1; c <= 8; ++c) {
        BoxTotalG[16 + c] += before[c];
        BoxTotalG[56 + c] += after[c];
    }
}

void Totals945::ClearPass() {
    clear(BoxTotal1);
    clear(BoxTotalT);
    clear(BoxTotalG);
    clear(BoxTotal2);
}

int RowTotalSlot945(int code) {
    if (code < 5) return 13;
    if (code < 9) return 14;
    if (code >= 26 && code < 30) return 16;
    if (code >= 30 && code < 34) return 17;
    if (code >= 35 && code < 39) return 47;
    if (code >= 39 && code < 43) return 48;
    return 0;
}

namespace {
void add945(Totals945& t, const Entry945& row, const std::string& codeText) {
    const int code = CategoryCode(codeText);
    if (code < 1 || code > 49) outside(codeText);
    const rt::Decimal amount = row.COLUMN[1];
    const std::size_t s = static_cast<std::size_t>(code);
    t.BoxTotal1[s] = amount;
    // Code 27, for example, also adds to slot 16. Only the level block is totalled here;
    // FinishEinTotals945 forms the wider row totals from the summed slots.
    if (int total = RowTotalSlot945(code)) t.BoxTotal1[static_cast<std::size_t>(total)] += amount;
    t.BoxTotalT[s] += amount;
    t.BoxTotalG[s] += amount;
}
}  // namespace

void Totals945::AddFederalRow(const Entry945& row) { add945(*this, row, row.LEVEL3); }
void Totals945::AddStateRow(const Entry945& row) { add945(*this, row, row.LEVEL4); }

void Totals945::FinishLevelTotals945() {
    auto& b = BoxTotal1;
    b[9] = b[30] - b[26];
    b[10] = b[32] - b[28];
    b[11] = b[31] - b[27];
    b[12] = b[33] - b[29];
    b[43] = b[39] - b[35];
    b[44] = b[40] - b[36];
    b[45] = b[41] - b[37];
    b[46] = b[42] - b[38];
    b[15] = b[9] + b[10] + b[11] + b[12];
    b[49] = b[43] + b[44] + b[45] + b[46];
    for (auto* table : {&BoxTotalT, &BoxTotalG}) {
        auto& t = *table;
        for (std::size_t s : {9, 10, 11, 12, 43, 44, 45, 46}) t[s] += b[s];
        t[23] += b[15];
        t[49] += b[49];
    }
}

// Runs once per EIN or state block, after its last level is finished, because slots 23 and 49 are
// filled by FinishLevelTotals945. The sums are assigned to BoxTotalT but added to BoxTotalG, so a
// second call for the same block would count them twice in the pass.
void Totals945::FinishEinTotals945(bool comprehensive) {
    auto& t = BoxTotalT;
    auto sum4 = [&](std::size_t from) { return t[from] + t[from + 1] + t[from + 2] + t[from + 3]; };
    t[21] = sum4(1);
    t[22] = sum4(5);
    t[24] = sum4(26);
    t[25] = sum4(30);
    t[47] = sum4(35);
    t[48] = sum4(39);
    if (comprehensive) {
        BoxTotal2[1] = t[1] + t[5] + t[9] + t[43];
        BoxTotal2[2] = t[3] + t[7] + t[11] + t[44];
        BoxTotal2[3] = t[2] + t[6] + t[10] + t[45];
        BoxTotal2[4] = t[4] + t[8] + t[12] + t[46];
        BoxTotal2[5] = t[21] + t[22] + t[23] + t[49];
    } else {
        BoxTotal2[1] = t[1];
        BoxTotal2[2] = t[3];
        BoxTotal2[3] = t[2];
        BoxTotal2[4] = t[4];
        BoxTotal2[5] = t[21];
    }
    for (std::size_t s : {21, 22, 24, 25, 47, 48}) BoxTotalG[s] += t[s];
}

}  // namespace kel::reports::balancing
