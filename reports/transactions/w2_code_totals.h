#pragma once
// The two summaries at the end of the W-2 transaction report: Box 12 totals by code and state
// unemployment wages by region code, over the whole run (all filers), printed four cells to a
// line after the grand totals.
//
// What a caller may rely on:
// - Box 12: a code is the W-2's text cut to two characters; a blank code is skipped with its
//   amount; the same code in two positions of one W-2 adds both amounts to one entry; a zero
//   amount still makes an entry.
// - Region: the transaction's region code cut to eight characters, or "*BLANK!*" when it is
//   empty or blank; each booking adds its SU wages and one count.
// - Entries come out in plain character order of their codes ("*BLANK!*" before digits and
//   letters, "D" before "DD").
// - Totals are DECIMAL(17,2); a sum that does not fit throws TotalsOverflow and changes nothing.
// - Lines hold four cells; the last line the remaining one to four. No entry: one line whose
//   first cell is "No Box 12 Codes" / "No Region Codes" with a zero amount.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/decimal.h"
#include "platform/runtime/values.h"

namespace kel::reports::transactions {

using CodeTotal = rt::Dec<17, 2>;

struct CodeCell {
    std::string text;  // "Code DD:", "1,204 in R1:", "3 *BLANK!*:"
    rt::Decimal amount;
};
using CodeLine = std::vector<CodeCell>;  // one to four cells

class Box12CodeTotals {
public:
    void Add(std::string_view code, const rt::Decimal& amount);
    std::vector<CodeLine> Lines() const;
    bool empty() const { return codes_.empty(); }

private:
    std::map<std::string, CodeTotal> codes_;
};

class RegionCodeTotals {
public:
    static constexpr std::string_view kBlankMarker = "*BLANK!*";
    void Add(std::string_view regionCode, const rt::Decimal& suWages);
    std::vector<CodeLine> Lines() const;
    bool empty() const { return codes_.empty(); }

private:
    struct Entry {
        CodeTotal total;
        rt::LONG count = 0;
    };
    std::map<std::string, Entry> codes_;
};

}  // namespace kel::reports::transactions
