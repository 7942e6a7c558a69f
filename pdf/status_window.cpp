#include "pdf/status_window.h"

namespace kel::pdf {
namespace {

kel::rt::Window& build(kel::rt::Window& window) {
    window.addControl(kStatusMessage, "Generating PDF");
    window.addControl(kStatusProgress).setRange(0, 100);
    window.addControl(kStatusPctDone).picture = "@s30";
    window.addControl(kStatusCancel, "Cancel");
    return window;
}

}  // namespace

StatusWindow::StatusWindow(bool hidden)
    : window_("P4$STATUSWINDOW", "Please Wait..."),
      shown_(build(window_), "pdf.status", {kStatusProgress, kStatusPctDone, kStatusMessage, kStatusCancel, false}) {
    shown_.setHidden(hidden);
}

}  // namespace kel::pdf
