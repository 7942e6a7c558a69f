#pragma once
// Tag sets: sets of record identifiers, numbered like the form types (tag set 10 holds tagged
// 1099-MISC TaxRecIDs) or by the wizards' lists (75 filers, 78 form types, 82 e-file sessions).
//
// The working sets (the :PTRM procedures) live in memory, one copy for the process, locked, so a
// set tagged on one thread is seen by a report on another. Values are kept in ascending order,
// each once; FSTTAG/NXTTAG walk them in that order with a cursor per thread and set, so two
// threads walking one set do not disturb each other. A set that was never used is empty.
//
// Saved tag sets (the _ procedures) are stored in the database (tables TagSet_ and TagFile_) and
// addressed by their TagSet_ number (TagSetID). Their failures (no database, SQL errors, a set
// number that does not exist) throw DictError; they never answer "empty" for a failure.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/values.h"

namespace kel::dict {

using kel::rt::BYTE;
using kel::rt::LONG;

// ---- working sets -------------------------------------------------------------------------------
namespace NEWTAG {
void PTRM(LONG set);  // empties the set
}
namespace CNTTAG {
LONG PTRM(LONG set);  // the number of values
}
namespace FSTTAG {
LONG PTRM(LONG set);  // the lowest value, 0 when the set is empty; starts this thread's walk
}
namespace NXTTAG {
LONG PTRM(LONG set);  // the next value of this thread's walk, 0 at the end
}
namespace GETTAG {
BYTE PTRM(LONG set, LONG value);  // 1 when the value is tagged
}
namespace SETTAG {
void PTRM(LONG set, LONG value, std::string_view text = {});  // tags (keeps the text, 10 chars)
}
namespace CLRTAG {
void PTRM(LONG set, LONG value);  // untags
}
namespace RVSTAG {
void PTRM(LONG set, LONG value, std::string_view text = {});  // flips
}
// The text given with a value's SETTAG (blank when none or not tagged).
std::string TagText(LONG set, LONG value);
// Every value of the set, ascending.
std::vector<LONG> TagValues(LONG set);
// Empties every working set (KELDCT::KILL, tests).
void ClearAllTags();

// ---- saved sets ---------------------------------------------------------------------------------
// The saved set of list `setNo` named `name` for `user`: its TagSetID, created when `create` and
// it does not exist yet (0 when it does not exist and `create` is false). With `create` its row is
// also held for the caller's Transaction: a writer of the same set in another process waits
// until that transaction ends, so it never works from a state this one is changing.
LONG SavedTagSet(LONG setNo, std::string_view name, std::string_view user, bool create);
// Names of the saved sets of a list, with their TagSetIDs, ordered by name.
struct SavedTagSetInfo {
    LONG TagSetID = 0;
    std::string Name;
    std::string UserName;
    LONG DateSaved = 0;
};
std::vector<SavedTagSetInfo> SavedTagSets(LONG setNo);
// Stamps the saved set with today's date and the time (after a save).
void StampSavedTagSet(LONG tagSetID);

LONG FSTTAG_(LONG tagSetID);   // lowest value, 0 when none; starts this thread's walk
LONG NXTTAG_(LONG tagSetID);   // next value of the walk, 0 at the end
// Adds the value (a value already saved stays once). The text is accepted for the callers'
// sake; saved sets keep only the values.
void SETTAG_(LONG tagSetID, LONG value, std::string_view text = {});
void NEWTAG_(LONG tagSetID);   // removes every value of the saved set
LONG CNTTAG_(LONG tagSetID);
BYTE GETTAG_(LONG tagSetID, LONG value);

// Copies between the two kinds: the saved set's values added to a working set, and a working
// set's values added to a saved set (in one transaction). Answer the number of values copied.
LONG LoadTags(LONG tagSetID, LONG workingSet);
LONG SaveTags(LONG workingSet, LONG tagSetID);

}  // namespace kel::dict

namespace kel::dict::ST {
// ST::SELECTTAGSET(group, mode): lets the user pick a saved tag set of a group ("Filers" 75,
// "Form Types" 78, "eFile Sessions" 82, or the set number as text). Mode "L" (load) offers the
// saved sets (prompt id "tags.select.load"; with none, the message "tags.select.none");
// mode "S" (save) offers them and "(New tag set)", which asks for a name ("tags.select.name") and
// creates the set for UserName_. The thread's GlobalResponse becomes RequestCompleted with the
// picked set as the current record of TagSet_ (file("TagSet_").record()), or RequestCancelled.
// Answers the TagSetID, 0 when cancelled. An unknown group or mode is a DictError.
kel::rt::LONG SELECTTAGSET(std::string_view group, std::string_view mode);
}  // namespace kel::dict::ST
