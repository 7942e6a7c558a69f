/*
 * Turns the rows of one SQL statement into typed queue entries. RunStatement sends the statement,
 * binds the result columns once by name and hands the same ResultColumns view to the callback
 * after each successful read; the Add routines copy the view's current values into an entry and
 * decide whether to keep it. SortByLevels then orders a filled queue by its level texts. The view
 * points into the statement file's record, so a callback must copy what it needs before it
 * returns.
 */
#include "reports/balancing/result_rows.h"

#include <algorithm>
#include <cctype>

#include "platform/runtime/text.h"
#include "platform/runtime/values.h"

namespace kel::reports::balancing {
namespace {

bool sameName(std::string_view a, std::string_view b) { return kel::rt::equalsIgnoringCase(a, b); }

std::string cut254(std::string s) {
    return std::string(rt::utf8First(s, 254));
}

template <class E>
void copyLevels(E& e, const ResultColumns& row) {
    e.LEVEL1 = cut254(row.level(1));
    e.LEVEL2 = cut254(row.level(2));
    e.LEVEL3 = cut254(row.level(3));
    e.LEVEL4 = cut254(row.level(4));
}

template <class E>
void addFederal(std::vector<E>& queue, const ResultColumns& row, bool anyColumnKeeps) {
    E e;
    copyLevels(e, row);
    bool keep = false;
    // All columns are copied before the row is kept or dropped, so an amount too large for the
    // entry throws even on a row that would be dropped. With C1 = 0 and C2 = 5.00 the 941 keeps
    // the row, while the 945 drops it because only C1 counts there.
    for (int c = 1; c <= E::kColumns; ++c) {
        rt::Decimal v = row.column(c);
        if (!v.isZero() && (anyColumnKeeps || c == 1)) keep = true;
        e.COLUMN[static_cast<std::size_t>(c)] = v;
    }
    if (keep) queue.push_back(std::move(e));
}

template <class E>
void addState(std::vector<E>& queue, const ResultColumns& row, int columns) {
    E e;
    copyLevels(e, row);
    // Columns above the given count stay 0 in the entry: a 941 state row fills COLUMN[1] alone, a
    // 945 state row fills all six.
    for (int c = 1; c <= columns; ++c) e.COLUMN[static_cast<std::size_t>(c)] = row.column(c);
    if (!row.column(1).isZero()) queue.push_back(std::move(e));
}

}  // namespace

// Keeps a pointer to the record, which must outlive this object. Binding stores field positions; a
// column not found stays at -1, and if a name occurs twice the later field wins.
ResultColumns::ResultColumns(const dict::Record& record, int maxColumn) : record_(&record) {
    for (std::size_t i = 0; i < record.size(); ++i) {
        const std::string& name = record.fields()[i].name;
        // The first field without a name ends the search, so fields after it are not bound.
        if (name.empty()) break;
        for (int n = 1; n <= 4; ++n)
            if (sameName(name, "Level" + std::to_string(n))) level_[static_cast<std::size_t>(n)] = static_cast<int>(i);
        for (int n = 1; n <= maxColumn && n <= 8; ++n)
            if (sameName(name, "C" + std::to_string(n))) column_[static_cast<std::size_t>(n)] = static_cast<int>(i);
    }
}

std::string ResultColumns::level(int n) const {
    int i = level_.at(static_cast<std::size_t>(n));
    return i < 0 ? std::string() : record_->getText(record_->fields()[static_cast<std::size_t>(i)].name);
}

rt::Decimal ResultColumns::column(int n) const {
    int i = column_.at(static_cast<std::size_t>(n));
    return i < 0 ? rt::Decimal() : record_->getDecimal(record_->fields()[static_cast<std::size_t>(i)].name);
}

bool ResultColumns::bound(const std::string& name) const {
    for (int n = 1; n <= 4; ++n)
        if (sameName(name, "Level" + std::to_string(n))) return level_[static_cast<std::size_t>(n)] >= 0;
    for (int n = 1; n <= 8; ++n)
        if (sameName(name, "C" + std::to_string(n))) return column_[static_cast<std::size_t>(n)] >= 0;
    return false;
}

void RunStatement(const std::string& sql, int maxColumn, const std::function<void(const ResultColumns&)>& row) {
    dict::StatementFile file;
    file.setDriver("SQLite");
    file.setOwner(dict::connectString());
    if (file.run(sql) != dict::kNoError) throw BalancingSqlError(dict::lastError().driverMessage);
    // Bound after run(), when the record describes this statement's columns, and reused for each
    // row because next() refills the same record.
    const ResultColumns columns(file.record(), maxColumn);
    for (;;) {
        int rc = file.next();
        if (rc == dict::kRecordNotAvailable) break;
        if (rc != dict::kNoError) {
            // Copied before close(), so closing cannot replace the error text.
            std::string text = dict::lastError().driverMessage;
            file.close();
            throw BalancingSqlError(text);
        }
        row(columns);
    }
    file.close();
}

void AddFederalRow(std::vector<Entry941>& queue, const ResultColumns& row) { addFederal(queue, row, true); }
void AddStateRow(std::vector<Entry941>& queue, const ResultColumns& row) { addState(queue, row, 1); }
void AddFederalRow(std::vector<Entry945>& queue, const ResultColumns& row) { addFederal(queue, row, false); }
void AddStateRow(std::vector<Entry945>& queue, const ResultColumns& row) { addState(queue, row, Entry945::kColumns); }

void AddSplitRow(std::vector<SplitEntry>& queue, const ResultColumns& row) {
    SplitEntry e;
    copyLevels(e, row);
    e.COLUMN = row.column(1);
    queue.push_back(std::move(e));
}

template <class E>
void SortByLevels(std::vector<E>& queue, int levels) {
    std::stable_sort(queue.begin(), queue.end(), [levels](const E& a, const E& b) {
        const std::string* left[] = {&a.LEVEL1, &a.LEVEL2, &a.LEVEL3, &a.LEVEL4};
        const std::string* right[] = {&b.LEVEL1, &b.LEVEL2, &b.LEVEL3, &b.LEVEL4};
        // The first level that differs decides. With levels = 3, rows that differ only in LEVEL4
        // count as equal and stay in arrival order.
        for (int i = 0; i < levels && i < 4; ++i) {
            auto o = rt::compareBlankPadded(*left[i], *right[i]);
            if (o != 0) return o < 0;
        }
        return false;
    });
}

// The template body is visible only in this source file, so each entry type that callers sort
// needs an instantiation here, or linking fails.
template void SortByLevels(std::vector<Entry941>&, int);
template void SortByLevels(std::vector<Entry945>&, int);
template void SortByLevels(std::vector<SplitEntry>&, int);

}  // namespace kel::reports::balancing
