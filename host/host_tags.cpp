/*
 * Changes the host's tag sets and loads them into the working sets. ChangeHostTags checks the
 * records, gets the set's ID from SavedTagSet, alters the tags and stamps the set. LoadHostTags
 * lists the sets by kHostTagsName and a blank user name, the same pair ChangeHostTags passes, and
 * loads each under its number.
 */
#include "host/host_tags.h"

#include <algorithm>

#include "platform/dict/dict.h"
#include "platform/dict/tags.h"

namespace kel::host {
namespace {

using kel::dict::StatementFile;

std::vector<std::pair<long, long>> hostSets() {  // (TagSetID, SetNo)
    StatementFile st;
    st.runOrThrow("SELECT TagSetID, SetNo FROM TagSet_ WHERE Name = ? AND COALESCE(UserName, '') = '' ORDER BY SetNo",
                  {std::string(kHostTagsName)});
    std::vector<std::pair<long, long>> out;
    while (st.next() == kel::dict::kNoError)
        out.emplace_back(static_cast<long>(st.record().getLong("TagSetID")), static_cast<long>(st.record().getLong("SetNo")));
    // Any code but kNoError ends the loop, so this tells the normal end of the rows from a failed
    // read, which would otherwise pass for a shorter list.
    if (kel::dict::lastError().code != kel::dict::kRecordNotAvailable)
        throw kel::dict::DictError("host tags: " + kel::dict::lastError().driverMessage);
    st.close();
    return out;
}

void requireRecord(const kel::dict::TableDef& def, long id) {
    StatementFile st;
    // Names cannot be bound as parameters, so they come from the table's definition; only the ID
    // is bound.
    st.runOrThrow("SELECT COUNT(*) AS Found FROM " + def.name + " WHERE " + def.primaryColumn + " = ?", {std::int64_t{id}});
    const bool found = st.next() == kel::dict::kNoError && st.record().getLong("Found") != 0;
    st.close();
    if (!found) throw kel::Error("tags: " + def.name + " has no record " + std::to_string(id));
}

}  // namespace

void LoadHostTags() {
    for (const auto& [tagSetID, setNo] : hostSets())
        kel::dict::LoadTags(static_cast<kel::rt::LONG>(tagSetID), static_cast<kel::rt::LONG>(setNo));
}

long ChangeHostTags(long set, const std::string& table, const std::vector<long>& ids, bool tag) {
    const kel::dict::TableDef& def = kel::dict::file(table).def();
    if (def.primaryColumn.empty()) throw kel::Error("tags: " + def.name + " has no record IDs to tag");
    // Every ID is checked before the first change, so one unknown ID leaves the set as it was,
    // also when untagging.
    for (long id : ids) requireRecord(def, id);
    const auto setID = kel::dict::SavedTagSet(static_cast<kel::rt::LONG>(set), kHostTagsName, "", true);
    if (tag) {
        for (long id : ids) kel::dict::SETTAG_(setID, static_cast<kel::rt::LONG>(id));
    } else {
        std::vector<long> kept;
        // Without IDs kept stays empty and the whole set is cleared. With 3, 5 and 8 tagged and ID
        // 5 given, kept holds 3 and 8, which are tagged again after NEWTAG_.
        if (!ids.empty()) {
            const long count = kel::dict::CNTTAG_(setID);
            long v = kel::dict::FSTTAG_(setID);
            for (long n = 0; n < count; ++n, v = kel::dict::NXTTAG_(setID))
                if (std::find(ids.begin(), ids.end(), v) == ids.end()) kept.push_back(v);
        }
        kel::dict::NEWTAG_(setID);
        for (long id : kept) kel::dict::SETTAG_(setID, static_cast<kel::rt::LONG>(id));
    }
    kel::dict::StampSavedTagSet(setID);
    // The size of the set after the change, not the number of IDs given.
    return kel::dict::CNTTAG_(setID);
}

}  // namespace kel::host
