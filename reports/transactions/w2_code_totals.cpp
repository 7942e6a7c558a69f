/*
 * Sums W-2 amounts per Box 12 code and per region code, and lays the sums out as lines of label
 * and total cells. Add puts one amount into the entry of its code. Lines reads the entries without
 * changing them, so its result covers only the amounts added before the call.
 */
#include "reports/transactions/w2_code_totals.h"

#include "platform/runtime/picture.h"
#include "reports/run/totals.h"

namespace kel::reports::transactions {
namespace {

constexpr std::size_t kCellsPerLine = 4;

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

void addTo(CodeTotal& total, const rt::Decimal& amount, const std::string& what) {
    try {
        total += amount;
    } catch (const rt::DecimalOverflow&) {
        // The run's DetailStep catches TotalsOverflow, so the overflow is passed on as that type,
        // naming the code and both operands.
        throw TotalsOverflow(what + ": the total does not fit 17 digits (" + total.toString() + " + " + amount.toString() + ")");
    }
}

std::vector<CodeLine> inLines(std::vector<CodeCell> cells, const char* none) {
    // With no cells, one line still comes back, its single cell holding the text of `none`.
    if (cells.empty()) return {CodeLine{CodeCell{none, rt::Decimal()}}};
    std::vector<CodeLine> lines;
    // Nine cells give lines of 4, 4 and 1; the min stops the last line at the end.
    for (std::size_t i = 0; i < cells.size(); i += kCellsPerLine)
        lines.emplace_back(cells.begin() + static_cast<std::ptrdiff_t>(i),
                           cells.begin() + static_cast<std::ptrdiff_t>(std::min(cells.size(), i + kCellsPerLine)));
    return lines;
}

}  // namespace

void Box12CodeTotals::Add(std::string_view code, const rt::Decimal& amount) {
    std::string key(code.substr(0, 2));
    // An amount with a blank code is dropped and enters no total.
    if (blank(key)) return;
    key = std::string(rt::clipText(key));
    addTo(codes_[key], amount, "Box 12 code " + key);
}

std::vector<CodeLine> Box12CodeTotals::Lines() const {
    std::vector<CodeCell> cells;
    for (const auto& [code, total] : codes_) cells.push_back({"Code " + code + ":", total.value()});
    return inLines(std::move(cells), "No Box 12 Codes");
}

void RegionCodeTotals::Add(std::string_view regionCode, const rt::Decimal& suWages) {
    std::string key = blank(regionCode) ? std::string(kBlankMarker) : std::string(regionCode.substr(0, 8));
    key = std::string(rt::clipText(key));
    Entry& e = codes_[key];
    // Adding to a copy keeps the entry's total and count unchanged when addTo throws.
    CodeTotal total = e.total;
    addTo(total, suWages, "Region code " + key);
    e.total = total;
    ++e.count;
}

std::vector<CodeLine> RegionCodeTotals::Lines() const {
    std::vector<CodeCell> cells;
    for (const auto& [code, e] : codes_) {
        std::string count = rt::formatPicture("@N12", static_cast<std::int64_t>(e.count));
        count = std::string(rt::clipText(count.substr(count.find_first_not_of(' '))));
        // Three rows of code KS read "3 in KS:"; a code starting with an asterisk gets no "in".
        cells.push_back({count + (code.front() == '*' ? "" : " in") + " " + code + ":", e.total.value()});
    }
    return inLines(std::move(cells), "No Region Codes");
}

}  // namespace kel::reports::transactions
