#include "platform/reportengine/progress.h"

#include "platform/ui/ui.h"

namespace kel::re {

ProgressWindow::ProgressWindow(const WindowLayout& layout, std::string promptId)
    : resource_(layout.module + " " + layout.label), module_(layout.module), promptId_(std::move(promptId)),
      window_(layout.label, layout.caption) {
    (void)layout.control(kThermometer);
    for (const auto& c : layout.controls) {
        kel::rt::Control& rc = window_.addControl(c.label, c.text);
        rc.hidden = c.hidden;
        rc.disabled = c.disabled;
        if (c.kind == WindowControlKind::Progress) rc.setRange(c.rangeLow, c.rangeHigh);
    }
    window_.setTimer(layout.timer);
    window_.setObserver(this);
}

ProgressWindow::~ProgressWindow() {
    window_.setObserver(nullptr);
    hideUi();
}

void ProgressWindow::hideUi() {
    if (!ui_) return;
    ui_->close();
    ui_.reset();
}

void ProgressWindow::setWindowHidden(bool hidden) {
    hidden_ = hidden;
    if (hidden) hideUi();
    else if (window_.isOpen()) show();
}

void ProgressWindow::show() {
    if (ui_ || hidden_) return;
    const kel::rt::Control* user = window_.find(kUserText);
    kel::ui::ProgressPrompt p;
    p.id = promptId_;
    p.caption = window_.title();
    p.text = user && !user->hidden ? user->text : std::string();
    p.windowModule = module_;
    p.windowLabel = window_.label();
    const kel::rt::Control* cancel = window_.find(kCancelButton);
    p.cancelEnabled = cancel != nullptr && !cancel->disabled && !cancel->hidden;
    ui_ = kel::ui::current().openProgress(p);
    shownPercent_ = -1;
    shownText_.clear();
    refresh();
}

void ProgressWindow::refresh() {
    if (!ui_) return;
    const kel::rt::Control& t = window_.control(kThermometer);
    int percent = t.hidden ? 0 : t.percent();
    const kel::rt::Control* pct = window_.find(kPercentText);
    std::string text = pct && !pct->hidden ? pct->text : std::string();
    if (percent == shownPercent_ && text == shownText_) return;
    shownPercent_ = percent;
    shownText_ = text;
    ui_->update(percent, text);
}

void ProgressWindow::opened(const kel::rt::Window&) { show(); }

void ProgressWindow::changed(const kel::rt::Window&, const kel::rt::Control*) {
    refresh();
    postCancel();
}

void ProgressWindow::delivered(const kel::rt::Window&, const kel::rt::WindowEvent&) { postCancel(); }

// The UI's cancel becomes a press of the Cancel button, queued ahead of the next timer tick.
void ProgressWindow::postCancel() {
    if (!ui_ || cancelPosted_) return;
    const kel::rt::Control* cancel = window_.find(kCancelButton);
    if (!cancel || cancel->disabled || cancel->hidden) return;
    if (ui_->cancelRequested()) {
        cancelPosted_ = true;
        window_.post(kel::rt::EventKind::Accepted, kCancelButton);
    }
}

void ProgressWindow::closed(const kel::rt::Window&) { hideUi(); }

}  // namespace kel::re
