/*
 * Builds a progress window from a layout: the callback copies the state of the layout's controls
 * and its timer into the runtime window, and the names passed last tell WindowProgress which
 * controls to show.
 */
#include "platform/reportengine/progress.h"

namespace kel::re {

std::unique_ptr<kel::ui::WindowProgress> progressWindow(const WindowLayout& layout, std::string promptId) {
    // The callback holds the layout by reference, so the layout must outlive it.
    return std::make_unique<kel::ui::WindowProgress>(
        layout.label, layout.caption,
        [&layout](kel::rt::Window& window) {
            (void)layout.control(kThermometer);  // a layout without it is a LayoutError
            for (const auto& c : layout.controls) {
                kel::rt::Control& rc = window.addControl(c.label, c.text);
                rc.hidden = c.hidden;
                rc.disabled = c.disabled;
                if (c.kind == WindowControlKind::Progress) rc.setRange(c.rangeLow, c.rangeHigh);
            }
            window.setTimer(layout.timer);
        },
        std::move(promptId),
        kel::ui::ProgressControls{kThermometer, kPercentText, kUserText, kCancelButton, layout.module});
}

}  // namespace kel::re
