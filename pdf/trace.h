#pragma once
// Trace lines of the PDF output. Each is one Write on the debug log with the text, an empty second
// text, 1, 0 and GLO:ShowDebug, so the setting decides at the moment of the call whether it is
// written. Callers never put a password into a trace text; the passwords a run uses are also
// registered with Debuger::redact, so a slip is masked.
#include <string_view>

namespace kel::os {
class Debuger;
}

namespace kel::pdf {

// The debug log the PDF output writes to; null (the default) = its own log named "KelRpt", which
// goes where every Debuger goes (Debuger::setLogFile). The log must outlive its use here.
void setDebugLog(kel::os::Debuger* log);

void trace(std::string_view text);

}  // namespace kel::pdf
