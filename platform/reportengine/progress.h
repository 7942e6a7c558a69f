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
// - When the window opens, the UI's progress window opens (prompt id "report.progress", the
//   caption, the user text ?PROGRESS:USERSTRING) unless the window is hidden (setWindowHidden,
//   for HideProgressDisplay): a hidden window still runs its loop and takes every change, shows
//   nothing and never reports a cancel. It closes with the window (or the destructor).
// - The UI is told only when what it shows changes: the thermometer's whole percent (0 while the
//   thermometer is hidden) or the percentage text ?PROGRESS:PCTTEXT.
// - A cancel asked for in the UI posts one Accepted event of ?PROGRESS:CANCEL to the window as
//   soon as the UI reports it (so ahead of the next timer tick), unless the button is disabled
//   (SvcBureau) or hidden.
// - A window layout without ?PROGRESS:THERMOMETER is a LayoutError naming the resource.
#include <memory>
#include <string>

#include "platform/reportengine/layout.h"
#include "platform/runtime/window.h"

namespace kel::ui {
class Progress;
}

namespace kel::re {

inline constexpr const char* kThermometer = "?PROGRESS:THERMOMETER";
inline constexpr const char* kPercentText = "?PROGRESS:PCTTEXT";
inline constexpr const char* kUserText = "?PROGRESS:USERSTRING";
inline constexpr const char* kCancelButton = "?PROGRESS:CANCEL";

class ProgressWindow : private kel::rt::WindowObserver {
public:
    explicit ProgressWindow(const WindowLayout& layout, std::string promptId = "report.progress");
    ~ProgressWindow() override;
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    kel::rt::Window& window() { return window_; }
    const kel::rt::Window& window() const { return window_; }

    bool windowHidden() const { return hidden_; }
    void setWindowHidden(bool hidden);
    // The UI's window is open now.
    bool shown() const { return ui_ != nullptr; }

private:
    void opened(const kel::rt::Window&) override;
    void changed(const kel::rt::Window&, const kel::rt::Control*) override;
    void delivered(const kel::rt::Window&, const kel::rt::WindowEvent&) override;
    void closed(const kel::rt::Window&) override;
    void show();
    void refresh();
    void hideUi();
    void postCancel();

    std::string resource_;
    std::string module_;
    std::string promptId_;
    kel::rt::Window window_;
    std::unique_ptr<kel::ui::Progress> ui_;
    bool hidden_ = false;
    bool cancelPosted_ = false;
    int shownPercent_ = -1;
    std::string shownText_;
};

}  // namespace kel::re
