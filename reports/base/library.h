#pragma once
// The library's start-up, shut-down and library-wide objects: the error object in use, the debug
// log with the one trace-line form, and the host's filer object.
//
// What a caller may rely on:
// - At load the library's own error object is bound to the loading thread's error status and is
//   the error object in use; the debug log is open under the name "KelRpt".
// - KELRPT::INIT acts once per load (later calls change nothing, whatever they pass): the host's
//   error object, when given, becomes the one in use; it is handed to the dictionary's 95 file
//   managers in their start-up order on the calling thread; then the dictionary's and the
//   global-procedures library's INIT run with both arguments as received.
// - KELRPT::INITDLL halts ("DaxRpt:InitDLL failed") when either object is null, keeping nothing;
//   otherwise it keeps the filer object (a later call replaces it) and traces a missing version
//   manager.
// - KELRPT::KILL acts once per load: the dictionary's KILL, then the global-procedures library's.
// - Trace(text) is Debuger.Write(text, "", 1, 0, GLO:ShowDebug) with the flag as it is now.
// Not locked: the entries run on the host's main thread before and after the reports.
#include <string_view>

#include "platform/dict/errorclass.h"
#include "platform/dict/filer.h"
#include "platform/os/debuger.h"

namespace kel::base {

namespace KELRPT {
void INIT(kel::dict::ErrorClass* errors, kel::dict::IniClass* settings);
void INITDLL(kel::dict::FilerClass* filer, kel::dict::ProductClass* product);
void KILL();
}  // namespace KELRPT

void Trace(std::string_view text);
kel::os::Debuger& DebugLog();
kel::dict::ErrorClass& ErrorsInUse();
// The filer object of the last KELRPT::INITDLL, or null before it.
kel::dict::FilerClass* Filer();

// Back to the state right after load (flags clear, own error object in use, no filer): for tests,
// which load the library once and need each case to start from the beginning.
void ResetLibraryForTests();

}  // namespace kel::base
