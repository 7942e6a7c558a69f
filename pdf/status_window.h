#pragma once
// StatusWindow (P4$STATUSWINDOW of pdfrpt41): the generation run's window, "Please Wait...", with
// ?STATUSMESSAGE ("Generating PDF"), the progress bar ?PROGRESS1 (0..100), the text ?LOC:PCTDONE
// and the button ?CANCEL. The run's event loop runs on window(); unless hidden, the UI's progress
// window (prompt id "pdf.status") shows it, and a cancel asked for there arrives as one Accepted
// event of ?CANCEL. A hidden window runs the same loop and shows nothing.
#include <memory>
#include <string>

#include "platform/runtime/window.h"

namespace kel::ui {
class Progress;
}

namespace kel::pdf {

inline constexpr const char* kStatusMessage = "?STATUSMESSAGE";
inline constexpr const char* kStatusProgress = "?PROGRESS1";
inline constexpr const char* kStatusPctDone = "?LOC:PCTDONE";
inline constexpr const char* kStatusCancel = "?CANCEL";

class StatusWindow : private kel::rt::WindowObserver {
public:
    explicit StatusWindow(bool hidden);
    ~StatusWindow() override;
    StatusWindow(const StatusWindow&) = delete;
    StatusWindow& operator=(const StatusWindow&) = delete;

    kel::rt::Window& window() { return window_; }
    bool hidden() const { return hidden_; }

private:
    void opened(const kel::rt::Window&) override;
    void changed(const kel::rt::Window&, const kel::rt::Control*) override;
    void delivered(const kel::rt::Window&, const kel::rt::WindowEvent&) override;
    void closed(const kel::rt::Window&) override;

    kel::rt::Window window_;
    bool hidden_;
    bool cancelPosted_ = false;
    std::unique_ptr<kel::ui::Progress> ui_;
};

}  // namespace kel::pdf
