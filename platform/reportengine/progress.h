#pragma once
// The reports' progress window (P1$PROGRESSWINDOW): the runtime window of the report's event
// loop, built from its layout, and shown through the UI layer's progress window
// (kel::ui::Progress: a progress bar on a terminal, transcript entries when scripted).
//
//   ProgressWindow pw(findWindow("KelRpt$KelRpt002", "P1$PROGRESSWINDOW"));
//   kel::rt::Window& w = pw.window();
//   w.open();
//   while (w.accept()) {
//       if (w.event().kind == kel::rt::EventKind::Timer) w.setProgress("?PROGRESS:THERMOMETER", pct);
//       if (w.event().is(kel::rt::EventKind::Accepted, "?PROGRESS:CANCEL")) ...
//   }
//
// What callers may rely on:
// - window() has one control per layout control (label, text, hidden, disabled, range), the
//   layout's caption as its title and the layout's timer; the report's loop runs on it.
// - It is shown as kel::ui::WindowProgress shows a window (prompt id "report.progress"): the
//   thermometer ?PROGRESS:THERMOMETER, the percentage text ?PROGRESS:PCTTEXT, the user text
//   ?PROGRESS:USERSTRING, the button ?PROGRESS:CANCEL (disabled for SvcBureau). A hidden window
//   (setWindowHidden, for HideProgressDisplay) still runs its loop, shows nothing and never
//   reports a cancel.
// - A window layout without ?PROGRESS:THERMOMETER is a LayoutError naming the resource.
#include <string>

#include "platform/reportengine/layout.h"
#include "platform/runtime/window.h"
#include "platform/ui/window_progress.h"

namespace kel::re {

inline constexpr const char* kThermometer = "?PROGRESS:THERMOMETER";
inline constexpr const char* kPercentText = "?PROGRESS:PCTTEXT";
inline constexpr const char* kUserText = "?PROGRESS:USERSTRING";
inline constexpr const char* kCancelButton = "?PROGRESS:CANCEL";

class ProgressWindow : public kel::ui::WindowProgress {
public:
    explicit ProgressWindow(const WindowLayout& layout, std::string promptId = "report.progress");

    bool windowHidden() const { return hidden(); }
    void setWindowHidden(bool hidden) { setHidden(hidden); }
};

}  // namespace kel::re
