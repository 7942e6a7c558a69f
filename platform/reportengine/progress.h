#pragma once
// The reports' progress window (P1$PROGRESSWINDOW): a kel::ui::WindowProgress built from its
// layout, the runtime window of the report's event loop, shown through the UI layer's progress
// window (kel::ui::Progress: a progress bar on a terminal, transcript entries when scripted).
//
//   auto pw = progressWindow(findWindow("KelRpt$KelRpt002", "P1$PROGRESSWINDOW"));
//   kel::rt::Window& w = pw->window();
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
//   (setHidden, for HideProgressDisplay) still runs its loop, shows nothing and never reports a
//   cancel.
// - A window layout without ?PROGRESS:THERMOMETER is a LayoutError naming the resource.
#include <memory>
#include <string>

#include "platform/reportengine/layout.h"
#include "platform/runtime/window.h"
#include "platform/ui/window_progress.h"

namespace kel::re {

inline constexpr const char* kThermometer = "?PROGRESS:THERMOMETER";
inline constexpr const char* kPercentText = "?PROGRESS:PCTTEXT";
inline constexpr const char* kUserText = "?PROGRESS:USERSTRING";
inline constexpr const char* kCancelButton = "?PROGRESS:CANCEL";

std::unique_ptr<kel::ui::WindowProgress> progressWindow(const WindowLayout& layout,
                                                        std::string promptId = "report.progress");

}  // namespace kel::re
