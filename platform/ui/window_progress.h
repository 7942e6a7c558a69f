#pragma once
// WindowProgress: a runtime window with a progress bar, shown in the UI's progress window
// (Ui::openProgress: a bar on a terminal, transcript entries when scripted). The reports' progress
// window and the PDF run's status window are both such windows.
//
// What callers may rely on:
// - window() is the runtime window the caller's loop runs on, with the controls `build` gave it
//   (the bar among them, else kel::Error). When the window opens, the UI's progress window opens with the window's title and the text of the
//   `text` control (empty when that is hidden), unless hidden (setHidden): a hidden window still
//   runs its loop and takes every change, shows nothing and never reports a cancel. The UI's window
//   closes with the window, when hidden, or with this object.
// - The UI is told only when what it shows changes: the bar's whole percent (0 while the bar is
//   hidden) and its text, the `barText` control's text, or while that is empty (or hidden, or
//   absent) the `text` control's; with updateOnOpen also once as the window opens.
// - A cancel asked for in the UI posts one Accepted event of the `cancel` button to the window as
//   soon as the UI reports it (so ahead of the next timer tick), unless that button is disabled,
//   hidden or absent.
#include <functional>
#include <memory>
#include <string>

#include "platform/runtime/window.h"

namespace kel::ui {

class Progress;

// The labels of the window's controls that the progress window shows.
struct ProgressControls {
    std::string bar;      // the progress control (it must be in the window)
    std::string barText;  // the text shown with the bar: a percentage, a page count
    std::string text;     // the window's own text
    std::string cancel;   // the button a cancel in the UI presses
    // For a UI that draws windows: the window layout's module the window is built from (empty
    // for a window built in code); the window's label then names the layout.
    std::string windowModule;
    // Whether the UI's first update is the window's state as it opens (the reports' window), or
    // its first change (the PDF status window): how many updates a transcript counts.
    bool updateOnOpen = true;
};

class WindowProgress : private kel::rt::WindowObserver {
public:
    WindowProgress(std::string label, std::string title, const std::function<void(kel::rt::Window&)>& build,
                   std::string promptId, ProgressControls controls);
    ~WindowProgress() override;
    WindowProgress(const WindowProgress&) = delete;
    WindowProgress& operator=(const WindowProgress&) = delete;

    kel::rt::Window& window() { return window_; }
    const kel::rt::Window& window() const { return window_; }

    bool hidden() const { return hidden_; }
    void setHidden(bool hidden);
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
    std::string textOf(const std::string& label);

    kel::rt::Window window_;
    std::string promptId_;
    ProgressControls controls_;
    std::unique_ptr<Progress> ui_;
    bool hidden_ = false;
    bool cancelPosted_ = false;
    int shownPercent_ = -1;
    std::string shownText_;
};

}  // namespace kel::ui
