#include "platform/reportengine/progress.h"

namespace kel::re {
namespace {

// The window of the layout, its controls as the layout gives them; a layout without the
// thermometer is a LayoutError.
kel::rt::Window& build(kel::rt::Window& window, const WindowLayout& layout) {
    (void)layout.control(kThermometer);
    for (const auto& c : layout.controls) {
        kel::rt::Control& rc = window.addControl(c.label, c.text);
        rc.hidden = c.hidden;
        rc.disabled = c.disabled;
        if (c.kind == WindowControlKind::Progress) rc.setRange(c.rangeLow, c.rangeHigh);
    }
    window.setTimer(layout.timer);
    return window;
}

}  // namespace

ProgressWindow::ProgressWindow(const WindowLayout& layout, std::string promptId)
    : window_(layout.label, layout.caption),
      shown_(build(window_, layout), std::move(promptId), {kThermometer, kPercentText, kUserText, kCancelButton}) {}

}  // namespace kel::re
