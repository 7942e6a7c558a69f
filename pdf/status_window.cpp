#include "pdf/status_window.h"

#include "platform/ui/ui.h"

namespace kel::pdf {

StatusWindow::StatusWindow(bool hidden) : window_("P4$STATUSWINDOW", "Please Wait..."), hidden_(hidden) {
    window_.addControl(kStatusMessage, "Generating PDF");
    window_.addControl(kStatusProgress).setRange(0, 100);
    window_.addControl(kStatusPctDone).picture = "@s30";
    window_.addControl(kStatusCancel, "Cancel");
    window_.setObserver(this);
}

StatusWindow::~StatusWindow() {
    window_.setObserver(nullptr);
    if (ui_) ui_->close();
}

void StatusWindow::opened(const kel::rt::Window&) {
    if (hidden_) return;
    ui_ = kel::ui::current().openProgress({"pdf.status", window_.title(), window_.control(kStatusMessage).text});
}

void StatusWindow::changed(const kel::rt::Window&, const kel::rt::Control* control) {
    if (!ui_ || !control) return;
    if (control->label == kStatusProgress || control->label == kStatusPctDone || control->label == kStatusMessage) {
        const std::string& pct = window_.control(kStatusPctDone).text;
        ui_->update(window_.control(kStatusProgress).percent(),
                    pct.empty() ? window_.control(kStatusMessage).text : pct);
    }
}

void StatusWindow::delivered(const kel::rt::Window&, const kel::rt::WindowEvent&) {
    if (ui_ && !cancelPosted_ && ui_->cancelRequested()) {
        cancelPosted_ = true;
        window_.post(kel::rt::EventKind::Accepted, kStatusCancel);
    }
}

void StatusWindow::closed(const kel::rt::Window&) {
    if (ui_) ui_->close();
    ui_.reset();
}

}  // namespace kel::pdf
