#pragma once
// StatusWindow (P4$STATUSWINDOW of pdfrpt41): the generation run's window, "Please Wait...", with
// ?STATUSMESSAGE ("Generating PDF"), the progress bar ?PROGRESS1 (0..100), the text ?LOC:PCTDONE
// and the button ?CANCEL. The run's event loop runs on window(); unless hidden, it is shown as
// kel::ui::WindowProgress shows a window (prompt id "pdf.status": the bar, the page text, or the
// status message while there is none), and a cancel asked for there arrives as one Accepted
// event of ?CANCEL. A hidden window runs the same loop and shows nothing.
#include "platform/runtime/window.h"
#include "platform/ui/window_progress.h"

namespace kel::pdf {

inline constexpr const char* kStatusMessage = "?STATUSMESSAGE";
inline constexpr const char* kStatusProgress = "?PROGRESS1";
inline constexpr const char* kStatusPctDone = "?LOC:PCTDONE";
inline constexpr const char* kStatusCancel = "?CANCEL";

class StatusWindow : public kel::ui::WindowProgress {
public:
    explicit StatusWindow(bool hidden);
};

}  // namespace kel::pdf
