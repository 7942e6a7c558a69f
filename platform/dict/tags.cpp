/*
 * Keeps two kinds of tag set behind similar calls: maps in memory shared by all threads, and
 * database rows reached through small SQL statements. Each working-set call takes the one mutex
 * itself, and that mutex is not recursive, so none of them may be called while it is held. A walk
 * begins with the first-value call, which sets a cursor of the calling thread that the next-value
 * call moves on. LoadTags and SaveTags join the two kinds by going through the same public calls,
 * without holding the mutex.
 */
#include "platform/dict/tags.h"

#include <map>
#include <mutex>

#include "platform/dict/dict.h"
#include "platform/runtime/dates.h"

namespace kel::dict {

namespace {

std::mutex tagsMutex;
// Outer key is the set number, inner key the tagged value, mapped to its text. The ordered inner
// map is what makes the walks and TagValues ascending.
std::map<LONG, std::map<LONG, std::string>> workingSets;  // guarded by tagsMutex
thread_local std::map<LONG, LONG> workingCursor;          // last value answered per set
// The same for saved sets, keyed by TagSetID. It needs no lock because each thread has its own.
thread_local std::map<LONG, LONG> savedCursor;

std::string tagText(std::string_view text) {
    // The cut to 10 comes before the blanks are dropped, so a blank left at the end by the cut
    // goes too: "ABCDEFGHI JK" becomes "ABCDEFGHI " and then "ABCDEFGHI".
    std::string t(text.substr(0, 10));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

// Runs a statement with bound values to its end; answers the first column of the first row as a
// LONG (0 when there is no row). Throws DictError with the driver's text on failure.
std::int64_t runScalar(std::string_view sql, std::vector<Value> params) {
    // Also used for INSERT, UPDATE and DELETE, whose missing row simply gives 0.
    StatementFile st;
    if (st.run(sql, std::move(params)) != kNoError) throw DictError("tag sets: " + lastError().driverMessage);
    int rc = st.next();
    if (rc == kRecordNotAvailable) return 0;
    if (rc != kNoError) throw DictError("tag sets: " + lastError().driverMessage);
    // The value is taken out before the loop below, because each next() reads into the same
    // record.
    std::int64_t v = st.record().size() ? st.record().getLong(st.record().fields().front().name) : 0;
    // The remaining rows are read so that a failure after the first row is still noticed. The loop
    // ends on any code but kNoError, and the check after it tells the normal end from an error.
    while (st.next() == kNoError) {
    }
    if (lastError().code != kRecordNotAvailable && lastError().code != kNoError)
        throw DictError("tag sets: " + lastError().driverMessage);
    return v;
}

// Keeps a wrong TagSetID from looking like an empty set: the saved-set calls that use this throw
// instead of answering 0.
void requireSavedSet(LONG tagSetID) {
    if (runScalar("SELECT COUNT(*) FROM TagSet_ WHERE TagSetID = ?", {std::int64_t{tagSetID}}) == 0)
        throw DictError("saved tag set " + std::to_string(tagSetID) + " does not exist");
}

}  // namespace

// ---- working sets -------------------------------------------------------------------------------
void NEWTAG::PTRM(LONG set) {
    std::lock_guard<std::mutex> lock(tagsMutex);
    // Cursors are left alone, so a walk goes on from its old value if the set is filled again;
    // FSTTAG starts it afresh.
    workingSets.erase(set);
}

LONG CNTTAG::PTRM(LONG set) {
    std::lock_guard<std::mutex> lock(tagsMutex);
    auto it = workingSets.find(set);
    return it == workingSets.end() ? 0 : static_cast<LONG>(it->second.size());
}

LONG FSTTAG::PTRM(LONG set) {
    std::lock_guard<std::mutex> lock(tagsMutex);
    auto it = workingSets.find(set);
    // An emptied set and one never used are treated alike. The cursor is dropped so that a
    // following NXTTAG answers 0 as well.
    if (it == workingSets.end() || it->second.empty()) {
        workingCursor.erase(set);
        return 0;
    }
    workingCursor[set] = it->second.begin()->first;
    return it->second.begin()->first;
}

LONG NXTTAG::PTRM(LONG set) {
    std::lock_guard<std::mutex> lock(tagsMutex);
    auto cur = workingCursor.find(set);
    auto it = workingSets.find(set);
    if (cur == workingCursor.end() || it == workingSets.end()) return 0;
    // The search is for the first value above the cursor, not for the cursor's own entry, so the
    // walk survives changes to the set. With 3, 7 and 9 and the cursor at 3 the answer is 7; if 7
    // was untagged meanwhile it is 9.
    auto next = it->second.upper_bound(cur->second);
    if (next == it->second.end()) {
        // Without a cursor, further calls keep answering 0 until FSTTAG starts a new walk.
        workingCursor.erase(cur);
        return 0;
    }
    cur->second = next->first;
    return next->first;
}

BYTE GETTAG::PTRM(LONG set, LONG value) {
    std::lock_guard<std::mutex> lock(tagsMutex);
    auto it = workingSets.find(set);
    return it != workingSets.end() && it->second.count(value) ? 1 : 0;
}

void SETTAG::PTRM(LONG set, LONG value, std::string_view text) {
    std::lock_guard<std::mutex> lock(tagsMutex);
    // Creates the set on first use. Tagging a value again replaces its text, with a blank one when
    // none is given.
    workingSets[set][value] = tagText(text);
}

void CLRTAG::PTRM(LONG set, LONG value) {
    std::lock_guard<std::mutex> lock(tagsMutex);
    auto it = workingSets.find(set);
    if (it != workingSets.end()) it->second.erase(value);
}

void RVSTAG::PTRM(LONG set, LONG value, std::string_view text) {
    std::lock_guard<std::mutex> lock(tagsMutex);
    // One lock covers both the test and the change, so two threads flipping the same value cannot
    // both act on the same state.
    auto& s = workingSets[set];
    auto it = s.find(value);
    if (it != s.end())
        s.erase(it);
    else
        s[value] = tagText(text);
}

std::string TagText(LONG set, LONG value) {
    std::lock_guard<std::mutex> lock(tagsMutex);
    auto it = workingSets.find(set);
    if (it == workingSets.end()) return {};
    auto v = it->second.find(value);
    return v == it->second.end() ? std::string() : v->second;
}

// Answers a copy, so the caller can loop over it without the lock. SaveTags depends on this, as it
// runs SQL for each value.
std::vector<LONG> TagValues(LONG set) {
    std::lock_guard<std::mutex> lock(tagsMutex);
    std::vector<LONG> out;
    auto it = workingSets.find(set);
    if (it != workingSets.end())
        for (const auto& [value, text] : it->second) out.push_back(value);
    return out;
}

void ClearAllTags() {
    std::lock_guard<std::mutex> lock(tagsMutex);
    workingSets.clear();
    // Only the calling thread's cursors can be cleared here. Those of other threads stay, but
    // NXTTAG answers 0 for them while their set is gone.
    workingCursor.clear();
}

// ---- saved sets ---------------------------------------------------------------------------------
LONG SavedTagSet(LONG setNo, std::string_view name, std::string_view user, bool create) {
    // The key is matched with COALESCE, so a row whose Name or UserName is null is found by an
    // empty text.
    const std::vector<Value> key = {std::int64_t{setNo}, std::string(name), std::string(user)};
    std::int64_t id = runScalar(
        "SELECT TagSetID FROM TagSet_ WHERE SetNo = ? AND COALESCE(Name,'') = ? AND COALESCE(UserName,'') = ?", key);
    if (id == 0 && create) {
        // Another process may be creating the same set: its row is the one, and this insert
        // (waiting for that process to end) adds nothing.
        runScalar("INSERT INTO TagSet_ (SetNo, Name, UserName, DateSaved, TimeSaved) VALUES (?, ?, ?, ?, ?) "
                  "ON CONFLICT DO NOTHING",
                  {std::int64_t{setNo}, std::string(name), std::string(user), std::int64_t{kel::rt::today()},
                   std::int64_t{kel::rt::clock()}});
        // The number is read back by key rather than taken from the insert, which may have added
        // nothing because the row was already there.
        id = runScalar(
            "SELECT TagSetID FROM TagSet_ WHERE SetNo = ? AND COALESCE(Name,'') = ? AND COALESCE(UserName,'') = ?", key);
    }
    // The row held until the transaction ends (on a database file the transaction's lock does it).
    if (id != 0 && create) runScalar("UPDATE TagSet_ SET TagCount = TagCount WHERE TagSetID = ?", {std::int64_t{id}});
    return static_cast<LONG>(id);
}

std::vector<SavedTagSetInfo> SavedTagSets(LONG setNo) {
    StatementFile st;
    if (st.run("SELECT TagSetID, Name, UserName, DateSaved FROM TagSet_ WHERE SetNo = ? ORDER BY Name, TagSetID",
               {std::int64_t{setNo}}) != kNoError)
        throw DictError("tag sets: " + lastError().driverMessage);
    std::vector<SavedTagSetInfo> out;
    int rc;
    while ((rc = st.next()) == kNoError) {
        SavedTagSetInfo info;
        info.TagSetID = static_cast<LONG>(st.record().getLong("TagSetID"));
        info.Name = st.record().getText("Name");
        info.UserName = st.record().getText("UserName");
        info.DateSaved = static_cast<LONG>(st.record().getLong("DateSaved"));
        out.push_back(std::move(info));
    }
    // The loop stops at the end and on failure alike. Only kRecordNotAvailable means the list is
    // complete, so a partial list is never answered.
    if (rc != kRecordNotAvailable) throw DictError("tag sets: " + lastError().driverMessage);
    return out;
}

void StampSavedTagSet(LONG tagSetID) {
    requireSavedSet(tagSetID);
    // TagCount is recounted from TagFile_ in the same statement, so this has to run after the
    // values have been written.
    runScalar("UPDATE TagSet_ SET DateSaved = ?, TimeSaved = ?, "
              "TagCount = (SELECT COUNT(*) FROM TagFile_ WHERE TagFile_.TagSetID = TagSet_.TagSetID) "
              "WHERE TagSetID = ?",
              {std::int64_t{kel::rt::today()}, std::int64_t{kel::rt::clock()}, std::int64_t{tagSetID}});
}

LONG FSTTAG_(LONG tagSetID) {
    requireSavedSet(tagSetID);
    std::int64_t v = runScalar("SELECT MIN(RecID) FROM TagFile_ WHERE TagSetID = ?", {std::int64_t{tagSetID}});
    // MIN over no rows is null, which reads as 0 here, but 0 may also be a stored RecID. The
    // second query tells the two apart and is needed only when the answer is 0.
    if (v == 0 && runScalar("SELECT COUNT(*) FROM TagFile_ WHERE TagSetID = ? AND RecID = 0",
                            {std::int64_t{tagSetID}}) == 0) {
        savedCursor.erase(tagSetID);
        return 0;
    }
    savedCursor[tagSetID] = static_cast<LONG>(v);
    return static_cast<LONG>(v);
}

LONG NXTTAG_(LONG tagSetID) {
    auto cur = savedCursor.find(tagSetID);
    // No walk was started or it has ended, so no statement is run and the set is not checked for
    // existence.
    if (cur == savedCursor.end()) return 0;
    const std::vector<Value> p = {std::int64_t{tagSetID}, std::int64_t{cur->second}};
    // Counting first keeps the end of the walk apart from a next value of 0, which can follow
    // negative values. Each step asks the database again, so values added above the cursor during
    // the walk are still met.
    if (runScalar("SELECT COUNT(*) FROM TagFile_ WHERE TagSetID = ? AND RecID > ?", p) == 0) {
        savedCursor.erase(cur);
        return 0;
    }
    LONG v = static_cast<LONG>(runScalar("SELECT MIN(RecID) FROM TagFile_ WHERE TagSetID = ? AND RecID > ?", p));
    cur->second = v;
    return v;
}

void SETTAG_(LONG tagSetID, LONG value, std::string_view /*text*/) {
    requireSavedSet(tagSetID);
    const std::vector<Value> p = {std::int64_t{tagSetID}, std::int64_t{value}};
    // Looking first keeps a value from being stored twice.
    if (runScalar("SELECT COUNT(*) FROM TagFile_ WHERE TagSetID = ? AND RecID = ?", p) == 0)
        runScalar("INSERT INTO TagFile_ (TagSetID, RecID) VALUES (?, ?)", p);
}

void NEWTAG_(LONG tagSetID) {
    requireSavedSet(tagSetID);
    runScalar("DELETE FROM TagFile_ WHERE TagSetID = ?", {std::int64_t{tagSetID}});
    savedCursor.erase(tagSetID);
}

LONG CNTTAG_(LONG tagSetID) {
    requireSavedSet(tagSetID);
    return static_cast<LONG>(runScalar("SELECT COUNT(*) FROM TagFile_ WHERE TagSetID = ?", {std::int64_t{tagSetID}}));
}

BYTE GETTAG_(LONG tagSetID, LONG value) {
    requireSavedSet(tagSetID);
    return runScalar("SELECT COUNT(*) FROM TagFile_ WHERE TagSetID = ? AND RecID = ?",
                     {std::int64_t{tagSetID}, std::int64_t{value}}) != 0
               ? 1
               : 0;
}

LONG LoadTags(LONG tagSetID, LONG workingSet) {
    LONG n = 0;
    StatementFile st;
    requireSavedSet(tagSetID);
    if (st.run("SELECT RecID FROM TagFile_ WHERE TagSetID = ? ORDER BY RecID", {std::int64_t{tagSetID}}) != kNoError)
        throw DictError("tag sets: " + lastError().driverMessage);
    // All values are read before the first is tagged, so a failure while reading leaves the
    // working set as it was.
    std::vector<LONG> values;
    int rc;
    while ((rc = st.next()) == kNoError) values.push_back(static_cast<LONG>(st.record().getLong("RecID")));
    if (rc != kRecordNotAvailable) throw DictError("tag sets: " + lastError().driverMessage);
    for (LONG v : values) {
        // No text is passed, so a value already tagged in the working set loses its text. It is
        // still counted in the answer.
        SETTAG::PTRM(workingSet, v);
        ++n;
    }
    return n;
}

LONG SaveTags(LONG workingSet, LONG tagSetID) {
    // Covers the existence check, every insert and the stamp; commit is reached only when all of
    // them have succeeded. Values already in the saved set stay, so a caller that wants to replace
    // them must empty it with NEWTAG_ first.
    Transaction tx;
    requireSavedSet(tagSetID);
    LONG n = 0;
    for (LONG v : TagValues(workingSet)) {
        SETTAG_(tagSetID, v);
        ++n;
    }
    StampSavedTagSet(tagSetID);
    tx.commit();
    return n;
}

}  // namespace kel::dict
