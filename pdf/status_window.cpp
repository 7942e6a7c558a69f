/*
 * Builds the progress window's controls in a callback given to the base class, then applies the
 * caller's hidden flag.
 */
#include "pdf/status_window.h"

namespace kel::pdf {

StatusWindow::StatusWindow(bool hidden)
    : kel::ui::WindowProgress(
          "P4$STATUSWINDOW", "Please Wait...",
          [](kel::rt::Window& window) {
              // The base receives these control names again below; both lists must agree.
              window.addControl(kStatusMessage, "Generating PDF");
              window.addControl(kStatusProgress).setRange(0, 100);
              window.addControl(kStatusPctDone).picture = "@s30";
              window.addControl(kStatusCancel, "Cancel");
          },
          "pdf.status", {kStatusProgress, kStatusPctDone, kStatusMessage, kStatusCancel, "", false}) {
    setHidden(hidden);
}

}  // namespace kel::pdf
