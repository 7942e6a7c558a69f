#pragma once
// Queue<Record>: the runtime's in-memory list of records (QUEUE), positions 1-based as the
// runtime counts them.
//
//   struct StateRow { String<2> StateAbbrev; CString<26> StateID; Decimal WithheldAmt; LONG ItemCount; };
//   Queue<StateRow> stateQ;
//   const auto key = sortKeys<StateRow>(queueField(&StateRow::StateAbbrev), queueField(&StateRow::StateID));
//   if (std::size_t at = stateQ.find(row, key)) { ... stateQ.put(at, changed); }
//   else stateQ.addInOrder(row, key);
//
// What a caller may rely on:
// - Positions run from 1 to records(). An operation on a position outside that range changes
//   nothing and answers kQueueEntryNotFound (the runtime's error 30 "Entry Not Found"); every
//   other answer is 0. Answers are [[nodiscard]].
// - pointer() is the position of the last entry added, got, found or put (0 before any), as the
//   runtime's POINTER(queue); remove() of an entry leaves it at the position that followed.
// - Keys are lists of (field, descending) pairs, compared field by field in the order given.
//   Fields are compared as the runtime compares them: texts (std::string, String<N>,
//   CString<N>, anything convertible to std::string_view) blank-padded as values.h says,
//   letter case counting; numbers (integers, Decimal) by value.
// - sort() is stable: entries with equal keys keep their order. addInOrder() inserts after the
//   last entry whose key is not greater, so equal keys stay in the order they were added.
// - find() answers the position of the first entry whose key fields equal those of `probe`
//   (the other fields of `probe` are ignored), or 0; it never changes the queue.
// - Not thread-safe: a queue belongs to one report run (or is a process-wide global guarded by
//   its owner).
#include <algorithm>
#include <compare>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/runtime/values.h"

namespace kel::rt {

inline constexpr int kQueueEntryNotFound = 30;

// One field of a queue key: a comparison of two records on that field, and its direction.
template <class Record>
struct QueueKeyField {
    std::function<int(const Record&, const Record&)> compare;  // <0, 0, >0, ascending
    bool descending = false;
};

template <class Record>
using QueueKey = std::vector<QueueKeyField<Record>>;

namespace queue_detail {

template <class T>
int compareField(const T& a, const T& b) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        const auto c = compareBlankPadded(std::string_view(a), std::string_view(b));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    } else if constexpr (requires { a.view(); }) {
        const auto c = compareBlankPadded(a.view(), b.view());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    } else {
        const auto c = a <=> b;
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
}

}  // namespace queue_detail

// A key field from a data member (&Row::StateAbbrev) or any projection Record -> value.
template <class Record, class Projection>
QueueKeyField<Record> queueField(Projection projection, bool descending = false) {
    return QueueKeyField<Record>{
        [projection](const Record& a, const Record& b) {
            const auto& x = std::invoke(projection, a);
            const auto& y = std::invoke(projection, b);
            return queue_detail::compareField(x, y);
        },
        descending};
}

template <class Record, class Member>
QueueKeyField<Record> queueField(Member Record::*member, bool descending = false) {
    return queueField<Record>([member](const Record& r) -> const Member& { return r.*member; },
                              descending);
}

template <class Record, class... Fields>
QueueKey<Record> sortKeys(Fields... fields) {
    return QueueKey<Record>{std::move(fields)...};
}

template <class Record>
class Queue {
public:
    using value_type = Record;

    // RECORDS(queue).
    std::size_t records() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    // POINTER(queue).
    std::size_t pointer() const noexcept { return pointer_; }

    // ADD(queue): appends; answers the new position.
    std::size_t add(Record r) {
        entries_.push_back(std::move(r));
        return pointer_ = entries_.size();
    }
    // ADD(queue, position): inserts before `position` (records()+1 appends).
    [[nodiscard]] int add(std::size_t position, Record r) {
        if (position < 1 || position > entries_.size() + 1) return kQueueEntryNotFound;
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(position - 1), std::move(r));
        pointer_ = position;
        return 0;
    }
    // ADD(queue, key): inserts at the key position (see above); answers the new position.
    std::size_t addInOrder(Record r, const QueueKey<Record>& key) {
        const auto at = std::upper_bound(entries_.begin(), entries_.end(), r,
                                         [&](const Record& a, const Record& b) { return less(a, b, key); });
        const auto pos = static_cast<std::size_t>(at - entries_.begin());
        entries_.insert(at, std::move(r));
        return pointer_ = pos + 1;
    }

    // GET(queue, position): copies the entry into `into`.
    [[nodiscard]] int get(std::size_t position, Record& into) {
        if (!valid(position)) return kQueueEntryNotFound;
        into = entries_[position - 1];
        pointer_ = position;
        return 0;
    }
    // The entry at `position`, or nullptr outside 1..records(); does not move pointer().
    const Record* at(std::size_t position) const {
        return valid(position) ? &entries_[position - 1] : nullptr;
    }
    Record* at(std::size_t position) { return valid(position) ? &entries_[position - 1] : nullptr; }

    // GET(queue, key): the first entry whose key fields equal those of `probe`.
    std::size_t find(const Record& probe, const QueueKey<Record>& key) const {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (compare(entries_[i], probe, key) == 0) return i + 1;
        return 0;
    }
    [[nodiscard]] int get(const Record& probe, const QueueKey<Record>& key, Record& into) {
        const std::size_t pos = find(probe, key);
        if (pos == 0) return kQueueEntryNotFound;
        return get(pos, into);
    }

    // PUT(queue): replaces the entry at `position` / at pointer().
    [[nodiscard]] int put(std::size_t position, Record r) {
        if (!valid(position)) return kQueueEntryNotFound;
        entries_[position - 1] = std::move(r);
        pointer_ = position;
        return 0;
    }
    [[nodiscard]] int put(Record r) { return put(pointer_, std::move(r)); }

    // DELETE(queue): removes the entry at `position` / at pointer().
    [[nodiscard]] int remove(std::size_t position) {
        if (!valid(position)) return kQueueEntryNotFound;
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position - 1));
        pointer_ = position <= entries_.size() ? position : 0;
        return 0;
    }
    [[nodiscard]] int remove() { return remove(pointer_); }

    // FREE(queue): removes every entry.
    void free() noexcept {
        entries_.clear();
        pointer_ = 0;
    }

    // SORT(queue, +field, -field, ...): stable.
    void sort(const QueueKey<Record>& key) {
        std::stable_sort(entries_.begin(), entries_.end(),
                         [&](const Record& a, const Record& b) { return less(a, b, key); });
    }

    // In position order.
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    // <0, 0, >0 of two records under a key, directions applied.
    static int compare(const Record& a, const Record& b, const QueueKey<Record>& key) {
        for (const auto& f : key) {
            const int c = f.compare(a, b);
            if (c != 0) return f.descending ? -c : c;
        }
        return 0;
    }

private:
    static bool less(const Record& a, const Record& b, const QueueKey<Record>& key) {
        return compare(a, b, key) < 0;
    }
    bool valid(std::size_t position) const { return position >= 1 && position <= entries_.size(); }

    std::vector<Record> entries_;
    std::size_t pointer_ = 0;
};

}  // namespace kel::rt
