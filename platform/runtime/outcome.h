#pragma once
// How a call ended although it returned: the failures the library showed or traced and then
// went on from (a report whose PDF could not be written, a refused request), whether it made
// any output, and why it made none when its messages did not say. The exported entries start
// each call with nothing noted and read it all when the call ends (entry/outcome.h), so the host
// learns whether the call produced what it was asked for, failed, or had nothing to produce.
// Per thread: the entries run on the host's thread.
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

// The call made output: a report shown in the previewer, printed or written as a PDF, an export
// file written.
void noteProduced();
bool producedOutput();
// Why the call has nothing to produce, where its messages do not say it (a parameter text read
// as a session without logs); the first text noted is kept.
void noteNothing(std::string_view why);
std::optional<std::string> notedNothing();

// Forgets everything noted above.
void clearNotedFailure();

}  // namespace kel::rt
