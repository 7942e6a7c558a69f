/*
 * Keeps the IDs of tagged records in the database as saved sets under one fixed name, and loads
 * them from there into the library's working sets. ChangeHostTags is the writing side: it checks
 * the table against the set number and each ID to be tagged against the table, then edits the
 * saved set within one transaction. LoadHostTags is the reading side: it lists the saved sets and
 * loads each under its set number. The two share no variables, only the database rows.
 */
#include "entry/host_tags.h"

#include <algorithm>
#include <cctype>

#include "platform/dict/dict.h"
#include "platform/dict/tablename.h"
#include "platform/dict/tags.h"
#include "platform/runtime/text.h"

namespace kel::entry {
namespace {

using kel::dict::StatementFile;

// COALESCE lets a null user name count as no user, just like an empty one. The rows are all read
// and the statement closed before the caller loads the first set.
std::vector<std::pair<long, long>> hostSets() {  // (TagSetID, SetNo)
    StatementFile st;
    st.runOrThrow("SELECT TagSetID, SetNo FROM TagSet_ WHERE Name = ? AND COALESCE(UserName, '') = '' ORDER BY SetNo",
                  {std::string(kHostTagsName)});
    std::vector<std::pair<long, long>> out;
    while (st.next() == kel::dict::kNoError)
        out.emplace_back(static_cast<long>(st.record().getLong("TagSetID")), static_cast<long>(st.record().getLong("SetNo")));
    // The loop stops on the last row and on a failure alike. Only the error code tells them apart,
    // so a broken read is not taken for a short list.
    if (kel::dict::lastError().code != kel::dict::kRecordNotAvailable)
        throw kel::dict::DictError("host tags: " + kel::dict::lastError().driverMessage);
    st.close();
    return out;
}

void requireRecord(const kel::dict::TableDef& def, long id) {
    StatementFile st;
    // SQL cannot bind table or column names, so these come from the table definition and only the
    // ID is a parameter.
    st.runOrThrow("SELECT COUNT(*) AS Found FROM " + def.name + " WHERE " + def.primaryColumn + " = ?", {std::int64_t{id}});
    const bool found = st.next() == kel::dict::kNoError && st.record().getLong("Found") != 0;
    st.close();
    if (!found) throw kel::Error("tags: " + def.name + " has no record " + std::to_string(id));
}

// The tables whose record IDs a set holds: the form table of its form type, filers in 75, the
// form types of an e-file session (46), a state e-file session (47) and the log wizard (78), the
// e-file sessions in 82. Set 47 is also the 1098-F form type's.
std::vector<std::string> tablesOfSet(long set) {
    std::vector<std::string> tables;
    // The range is checked before the cast to BYTE: 303 would otherwise wrap to 47 and be given
    // that form type's table.
    if (set > 0 && set <= 255)
        if (std::string form = kel::dict::GetTableName(static_cast<kel::rt::BYTE>(set)); !form.empty()) tables.push_back(form);
    switch (set) {
        case 46:
        case 47:
        case 78: tables.push_back("SysForms"); break;
        case 75: tables.push_back("Filers"); break;
        case 82: tables.push_back("Form4804"); break;
        default: break;
    }
    return tables;
}

bool sameName(const std::string& a, const std::string& b) { return kel::rt::equalsIgnoringCase(a, b); }

void requireTableOfSet(long set, const std::string& table) {
    const std::vector<std::string> tables = tablesOfSet(set);
    if (tables.empty()) throw kel::Error("tags: tag set " + std::to_string(set) + " holds no table's records");
    if (std::none_of(tables.begin(), tables.end(), [&](const std::string& t) { return sameName(t, table); })) {
        std::string names;
        for (const std::string& t : tables) names += (names.empty() ? "" : " or ") + t;
        throw kel::Error("tags: tag set " + std::to_string(set) + " holds records of " + names + ", not of " + table);
    }
}

}  // namespace

void LoadHostTags() {
    for (const auto& [tagSetID, setNo] : hostSets())
        kel::dict::LoadTags(static_cast<kel::rt::LONG>(tagSetID), static_cast<kel::rt::LONG>(setNo));
}

long ChangeHostTags(long set, const std::string& table, const std::vector<long>& ids, bool tag) {
    const kel::dict::TableDef& def = kel::dict::file(table).def();
    if (def.primaryColumn.empty()) throw kel::Error("tags: " + def.name + " has no record IDs to tag");
    // All of it or nothing, and one writer of the set at a time.
    kel::dict::Transaction tx;
    requireTableOfSet(set, def.name);
    // A record that is gone may still be untagged.
    if (tag)
        for (long id : ids) requireRecord(def, id);
    const auto setID = kel::dict::SavedTagSet(static_cast<kel::rt::LONG>(set), kHostTagsName, "", true);
    if (tag) {
        for (long id : ids) kel::dict::SETTAG_(setID, static_cast<kel::rt::LONG>(id));
    } else {
        // Untagging rebuilds the set from what remains. With 3, 5 and 8 held and 5 untagged, kept
        // is 3 and 8; with no IDs given, kept stays empty and so does the set. The walk must
        // finish before NEWTAG_ clears what it reads.
        std::vector<long> kept;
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
    const long held = kel::dict::CNTTAG_(setID);
    tx.commit();
    return held;
}

}  // namespace kel::entry
