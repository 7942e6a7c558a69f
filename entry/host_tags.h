#pragma once
// The host's tag sets: the records a user tagged for the tag-set report modes (forms in the set
// of their form type for modes 7, 20 and 47; filers in set 75). The application keeps them in
// memory while it runs; kelrpt, started once per command, keeps them in the database as saved
// tag sets named kHostTagsName (one per set number, no user) and loads them into the library's
// working sets whenever it starts the library.
#include <string>
#include <vector>

#include "platform/runtime/values.h"

namespace kel::entry {

inline constexpr const char* kHostTagsName = "kelrpt host tags";

// Loads every host tag set into the working set of its number. DictError on a database failure.
void LoadHostTags();

// Tags (or, with tag false, untags) `ids` in host set `set`. `table` must be the set's own
// table (the form table of form type `set`; Filers for 75; SysForms for 46, 47 and 78; Form4804
// for 82), and every ID tagged a record of it (kel::Error naming the first one that is not); an
// ID untagged may name a record that is gone. Untagging with no IDs empties the set. Answers the
// number of records the set holds afterwards.
long ChangeHostTags(long set, const std::string& table, const std::vector<long>& ids, bool tag);

}  // namespace kel::entry
