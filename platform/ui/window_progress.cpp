/*
 * Mirrors a runtime window into the UI's progress window by observing it. Opening leads to show(),
 * a change to refresh(), and both changes and delivered events to postCancel(), which carries a
 * cancel the other way, as an event on the runtime window. They share ui_, which is null while
 * nothing is shown; refresh() and postCancel() do nothing then.
 */
#include "platform/ui/window_progress.h"

#include "platform/ui/ui.h"

namespace kel::ui {

WindowProgress::WindowProgress(std::string label, std::string title,
                               const std::function<void(kel::rt::Window&)>& build, std::string promptId,
                               ProgressControls controls)
    : window_(std::move(label), std::move(title)), promptId_(std::move(promptId)), controls_(std::move(controls)) {
    // build runs before the observer is set, so its changes reach no callback here. The lookup
    // after it discards its result and serves to fail early when the bar is missing.
    build(window_);
    (void)window_.control(controls_.bar);
    window_.setObserver(this);
}

WindowProgress::~WindowProgress() {
    // Detached first, so the window cannot call back while the members are being destroyed.
    window_.setObserver(nullptr);
    hideUi();
}

void WindowProgress::hideUi() {
    if (!ui_) return;
    ui_->close();
    ui_.reset();
}

void WindowProgress::setHidden(bool hidden) {
    hidden_ = hidden;
    if (hidden) hideUi();
    else if (window_.isOpen()) show();
}

// The text of a control that is there and shown; empty otherwise.
std::string WindowProgress::textOf(const std::string& label) {
    const kel::rt::Control* c = label.empty() ? nullptr : window_.find(label);
    return c && !c->hidden ? c->text : std::string();
}

void WindowProgress::show() {
    if (ui_ || hidden_) return;
    ProgressPrompt p;
    p.id = promptId_;
    p.caption = window_.title();
    p.text = textOf(controls_.text);
    if (!controls_.windowModule.empty()) {
        p.windowModule = controls_.windowModule;
        p.windowLabel = window_.label();
    }
    const kel::rt::Control* cancel = controls_.cancel.empty() ? nullptr : window_.find(controls_.cancel);
    p.cancelEnabled = cancel != nullptr && !cancel->disabled && !cancel->hidden;
    ui_ = current().openProgress(p);
    // With -1 as the last percent, refresh() sends even a 0. The other branch records the bar's
    // percent without sending it: from 0, the first update waits for another percent or text.
    shownPercent_ = -1;
    shownText_ = p.text;
    if (controls_.updateOnOpen) {
        refresh();
    } else {
        const kel::rt::Control& bar = window_.control(controls_.bar);
        shownPercent_ = bar.hidden ? 0 : bar.percent();
    }
}

void WindowProgress::refresh() {
    if (!ui_) return;
    const kel::rt::Control& bar = window_.control(controls_.bar);
    const int percent = bar.hidden ? 0 : bar.percent();
    std::string text = textOf(controls_.barText);
    if (text.empty()) text = textOf(controls_.text);
    if (percent == shownPercent_ && text == shownText_) return;
    shownPercent_ = percent;
    shownText_ = text;
    ui_->update(percent, text);
}

void WindowProgress::opened(const kel::rt::Window&) { show(); }

void WindowProgress::changed(const kel::rt::Window&, const kel::rt::Control*) {
    refresh();
    postCancel();
}

void WindowProgress::delivered(const kel::rt::Window&, const kel::rt::WindowEvent&) { postCancel(); }

// The UI's cancel becomes a press of the Cancel button, queued ahead of the next timer tick.
void WindowProgress::postCancel() {
    if (!ui_ || cancelPosted_) return;
    const kel::rt::Control* cancel = controls_.cancel.empty() ? nullptr : window_.find(controls_.cancel);
    // While the button cannot be pressed the request is not read, and a later callback looks
    // again.
    if (!cancel || cancel->disabled || cancel->hidden) return;
    if (ui_->cancelRequested()) {
        // Nothing clears this flag, so one object posts at most one cancel, even if shown again.
        cancelPosted_ = true;
        window_.post(kel::rt::EventKind::Accepted, controls_.cancel);
    }
}

void WindowProgress::closed(const kel::rt::Window&) { hideUi(); }

}  // namespace kel::ui
