#pragma once
// How an exported entry ends: never by an exception, and with an outcome the host can read.
//
// What a caller may rely on:
// - Guarded(entry, work) runs `work` and returns normally whatever it throws. A thrown failure
//   ends the call on the failure path: its message goes through the UI (stop icon, one OK
//   button, prompt id "entry.failed") unless the failure was shown already (a report that is not
//   available shows its own message), GlobalResponse becomes RequestCancelled, the debug log gets
//   "KelRpt:<entry> failed: <message>", and the outcome of the call records the failure. A UI
//   that fails while showing the message (a strict script with no answer) only loses the message.
// - Before `work` runs, a host that has installed no UI gets the library's headless default
//   (InstallDefaultInterface).
// - A refusal or failure that the library shows the user and then returns from (an unknown
//   request code) calls NoteFailure(text) (the layers below entry call kel::rt::noteFailure,
//   platform/runtime/outcome.h): the call's outcome is then failed with the first such text.
//   A failure noted as not shown (a PDF or band log that could not be written) is also shown
//   and traced as above when the call returns.
// - A call that did not fail either produced output (a report previewed, printed or written as a
//   PDF, an export file written: the layers below note it, kel::rt::noteProduced) or had nothing
//   to produce (no record matched, the user cancelled). Where the library's messages do not say
//   why nothing was produced (a parameter text read as a session without logs), NoteNothing(text)
//   says it; the first such text is the outcome's message.
// - LastOutcome() is the outcome of the last guarded call on this thread (the entries run on the
//   host's main thread); each guarded call starts with a clean one.
#include <string>
#include <string_view>

namespace kel::dict {
class IniClass;
}

namespace kel::entry {

struct EntryOutcome {
    bool failed = false;
    bool produced = false;  // not failed, and some output was made
    // failed: the first failure's text; neither failed nor produced: why nothing was produced,
    // when the library noted it (else empty); produced: empty.
    std::string message;
};

void NoteFailure(std::string_view message);
void NoteNothing(std::string_view why);
EntryOutcome LastOutcome();

// The headless default interface for a host that installed none, chosen and configured by the
// settings' [Interface] section (include/kelrpt.h documents the keys). Does nothing when the host
// installed a UI. `settings` null: the keys of the last settings object given, or none; a
// settings object replaces a default installed before it.
void InstallDefaultInterface(const kel::dict::IniClass* settings);
// Removes the default interface again (at KELRPT:KILL) when it is still the one in use.
void RemoveDefaultInterface();

// `settings`: the host's settings object when the entry is given one (KELRPT:INIT).
template <class Work>
void Guarded(const char* entry, Work&& work, const kel::dict::IniClass* settings = nullptr) noexcept;

namespace detail {
void beginCall();
void failCall(const char* entry, std::string_view message, bool shown) noexcept;
// Shows the failure noted during the call that nobody was shown (kel::rt::noteFailure).
void endCall(const char* entry) noexcept;
}  // namespace detail

}  // namespace kel::entry

#include "reports/base/report_registry.h"
#include "platform/runtime/halt.h"

template <class Work>
void kel::entry::Guarded(const char* entry, Work&& work, const kel::dict::IniClass* settings) noexcept {
    try {
        detail::beginCall();
        InstallDefaultInterface(settings);
        work();
        detail::endCall(entry);
    } catch (const kel::base::ReportNotAvailable& e) {
        detail::failCall(entry, e.what(), true);
    } catch (const kel::rt::Halted& e) {
        detail::failCall(entry, e.message(), false);
    } catch (const kel::Error& e) {
        detail::failCall(entry, e.what(), false);
    } catch (const std::exception& e) {
        detail::failCall(entry, std::string("internal error: ") + e.what(), false);
    } catch (...) {
        detail::failCall(entry, "an unknown failure", false);
    }
}
