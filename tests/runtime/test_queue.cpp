// Queues: positions, multi-field stable sorts, keyed get and insert in key order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/decimal.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/values.h"

namespace kel::rt {
namespace {

// The state rows of the withholding breakdown: key StateAbbrev then StateID, compared as text.
struct StateRow {
    String<2> StateAbbrev;
    CString<26> StateID;
    Decimal WithheldAmt;
    LONG ItemCount = 0;
};

// Result rows of the balancing reports: sorted on text levels.
struct ResultRow {
    std::string Level1, Level2;
    LONG Id = 0;
};

std::vector<LONG> ids(const Queue<ResultRow>& q) {
    std::vector<LONG> out;
    for (const auto& r : q) out.push_back(r.Id);
    return out;
}

TEST(Queue, PositionsAreOneBasedAndOutOfRangeAnswersEntryNotFound) {
    Queue<ResultRow> q;
    ResultRow r;
    EXPECT_EQ(q.get(1, r), kQueueEntryNotFound);
    EXPECT_EQ(q.add({"A", "", 1}), 1u);
    EXPECT_EQ(q.add({"B", "", 2}), 2u);
    EXPECT_EQ(q.add(1, {"Z", "", 3}), 0);  // before the first
    EXPECT_EQ(ids(q), (std::vector<LONG>{3, 1, 2}));
    EXPECT_EQ(q.records(), 3u);
    for (std::size_t bad : {std::size_t{0}, std::size_t{4}}) {
        EXPECT_EQ(q.get(bad, r), kQueueEntryNotFound);
        EXPECT_EQ(q.put(bad, {"x", "", 9}), kQueueEntryNotFound);
        EXPECT_EQ(q.remove(bad), kQueueEntryNotFound);
    }
    EXPECT_EQ(q.add(5, {"x", "", 9}), kQueueEntryNotFound);
    EXPECT_EQ(ids(q), (std::vector<LONG>{3, 1, 2}));  // failed calls changed nothing
    ASSERT_EQ(q.get(2, r), 0);
    EXPECT_EQ(r.Id, 1);
    EXPECT_EQ(q.pointer(), 2u);
    r.Level2 = "changed";
    EXPECT_EQ(q.put(r), 0);  // at the pointer
    EXPECT_EQ(q.at(2)->Level2, "changed");
    EXPECT_EQ(q.remove(), 0);
    EXPECT_EQ(ids(q), (std::vector<LONG>{3, 2}));
    q.free();
    EXPECT_EQ(q.records(), 0u);
    EXPECT_EQ(q.pointer(), 0u);
}

TEST(Queue, SortsOnSeveralFieldsAscendingAndDescendingStably) {
    Queue<ResultRow> q;
    // Level texts as the report's SQL hands them: padded and unpadded spellings of one value.
    for (const ResultRow& r : std::vector<ResultRow>{{"20-111", "B", 1},
                                                     {"10-222", "A", 2},
                                                     {"20-111 ", "A", 3},
                                                     {"10-222", "B", 4},
                                                     {"20-111", "A", 5},
                                                     {"10-222", "a", 6}}) {
        q.add(r);
    }
    q.sort(sortKeys<ResultRow>(queueField(&ResultRow::Level1), queueField(&ResultRow::Level2)));
    // "A" < "B" < "a" (case counts); "20-111 " equals "20-111"; 3 before 5 as added.
    EXPECT_EQ(ids(q), (std::vector<LONG>{2, 4, 6, 3, 5, 1}));
    q.sort(sortKeys<ResultRow>(queueField(&ResultRow::Level1, true), queueField(&ResultRow::Level2)));
    EXPECT_EQ(ids(q), (std::vector<LONG>{3, 5, 1, 2, 4, 6}));
    // A projection as key: descending on the Id's parity, then ascending Id.
    q.sort(sortKeys<ResultRow>(queueField<ResultRow>([](const ResultRow& r) { return r.Id % 2; }, true),
                               queueField(&ResultRow::Id)));
    EXPECT_EQ(ids(q), (std::vector<LONG>{1, 3, 5, 2, 4, 6}));
}

TEST(Queue, KeyedGetAndInsertInKeyOrderKeepOneRowPerPair) {
    Queue<StateRow> stateQ;
    const auto key = sortKeys<StateRow>(queueField(&StateRow::StateAbbrev), queueField(&StateRow::StateID));
    // Forms in reading order: (state, state ID, withheld).
    const struct {
        const char* state;
        const char* id;
        const char* amt;
    } forms[] = {{"NY", "123", "10.00"}, {"CA", "9", "1.50"},  {"NY", "045", "2.25"},
                 {"CA", "9", "3.00"},    {"  ", "", "0.10"},   {"NY", "123", "0.01"}};
    for (const auto& f : forms) {
        StateRow probe;
        probe.StateAbbrev = f.state;
        probe.StateID = f.id;
        StateRow row;
        if (stateQ.get(probe, key, row) == 0) {
            row.WithheldAmt += Decimal::parse(f.amt);
            ++row.ItemCount;
            ASSERT_EQ(stateQ.put(row), 0);
        } else {
            probe.WithheldAmt = Decimal::parse(f.amt);
            probe.ItemCount = 1;
            stateQ.addInOrder(probe, key);
        }
    }
    ASSERT_EQ(stateQ.records(), 4u);
    std::vector<std::string> got;
    for (const auto& r : stateQ)
        got.push_back(std::string(r.StateAbbrev.view()) + "|" + std::string(r.StateID.view()) + "|" +
                      r.WithheldAmt.toString() + "|" + std::to_string(r.ItemCount));
    EXPECT_EQ(got, (std::vector<std::string>{"  ||0.10|1", "CA|9|4.50|2", "NY|045|2.25|1", "NY|123|10.01|2"}));
    StateRow probe;
    probe.StateAbbrev = "TX";
    EXPECT_EQ(stateQ.find(probe, key), 0u);
    probe.StateAbbrev = "NY";
    probe.StateID = "045";
    EXPECT_EQ(stateQ.find(probe, key), 3u);
    // Equal keys added in order go after the ones already there.
    Queue<ResultRow> q;
    const auto byLevel = sortKeys<ResultRow>(queueField(&ResultRow::Level1));
    q.addInOrder({"B", "", 1}, byLevel);
    q.addInOrder({"A", "", 2}, byLevel);
    EXPECT_EQ(q.addInOrder({"B", "", 3}, byLevel), 3u);
    EXPECT_EQ(q.addInOrder({"A", "", 4}, byLevel), 2u);
    EXPECT_EQ(ids(q), (std::vector<LONG>{2, 4, 1, 3}));
}

}  // namespace
}  // namespace kel::rt
