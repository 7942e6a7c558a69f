#pragma once
// Failures a call ended with although it returned: what the library showed or traced and then
// went on from (a report whose PDF could not be written, a refused request). The exported
// entries start each call with none and read them when it ends (entry/outcome.h), so the host
// learns that the call failed. Per thread: the entries run on the host's thread.
#include <optional>
#include <string>
#include <string_view>

namespace kel::rt {

// Keeps the first failure noted since the last clear. `shown`: the user has seen it already (a
// message the library showed); a failure nobody was shown (a PDF or band log that could not be
// written) is shown when the exported call ends.
void noteFailure(std::string_view message, bool shown = true);
std::optional<std::string> notedFailure();
// The first failure noted unshown since the last clear or take, and forgets it: the caller shows it.
std::optional<std::string> takeUnshownFailure();
void clearNotedFailure();

}  // namespace kel::rt
