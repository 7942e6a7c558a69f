// The headless window model: controls, the event queue and the deterministic timer.
#include "platform/runtime/window.h"

#include <algorithm>

#include "platform/runtime/expr.h"  // namesEqual

namespace kel::rt {

std::string_view eventName(EventKind kind) {
    switch (kind) {
        case EventKind::OpenWindow: return "OpenWindow";
        case EventKind::Timer: return "Timer";
        case EventKind::Accepted: return "Accepted";
        case EventKind::CloseWindow: return "CloseWindow";
        case EventKind::CloseDown: return "CloseDown";
    }
    return "?";
}

// An empty label matches whatever control the event carries, so is(EventKind::Accepted) alone is
// true for any accepted control.
bool WindowEvent::is(EventKind k, std::string_view label) const {
    return kind == k && (label.empty() || namesEqual(control, label));
}

int Control::percent() const {
    // This test also keeps a zero or negative span out of the division below. The sums run in 64
    // bits because the span, or a difference times 100, can exceed an int. The result is cut, not
    // rounded: progress 2 in a range of 0 to 3 gives 66.
    if (rangeHigh <= rangeLow) return 0;
    const long long span = static_cast<long long>(rangeHigh) - rangeLow;
    return static_cast<int>((static_cast<long long>(progress) - rangeLow) * 100 / span);
}

Control& Control::setRange(int low, int high) {
    // Refusing first leaves the control as it was, and std::clamp below requires low <= high.
    if (low > high)
        throw kel::Error("control " + label + ": a progress range from " + std::to_string(low) + " to " +
                         std::to_string(high));
    rangeLow = low;
    rangeHigh = high;
    progress = std::clamp(progress, low, high);
    return *this;
}

Window::Window(std::string label, std::string title) : label_(std::move(label)), title_(std::move(title)) {}

Window::~Window() = default;

void Window::setTitle(std::string title) {
    if (title == title_) return;
    title_ = std::move(title);
    announce(nullptr);
}

Control& Window::addControl(std::string label, std::string text) {
    if (find(label)) throw kel::Error("window " + label_ + ": the control " + label + " exists already");
    // Each control has its own allocation, so the reference returned here stays valid while
    // controls_ grows.
    auto c = std::make_unique<Control>();
    c->label = std::move(label);
    c->text = std::move(text);
    controls_.push_back(std::move(c));
    return *controls_.back();
}

Control* Window::find(std::string_view label) {
    for (auto& c : controls_)
        if (namesEqual(c->label, label)) return c.get();
    return nullptr;
}

Control& Window::control(std::string_view label) {
    if (Control* c = find(label)) return *c;
    throw kel::Error("window " + label_ + " has no control " + std::string(label));
}

const Control& Window::control(std::string_view label) const {
    return const_cast<Window*>(this)->control(label);
}

void Window::announce(const Control* c) {
    // Changes made before open() or after the close are stored without a call, so an observer that
    // needs the starting state has to read it in opened().
    if (observer_ && state_ == State::Open) observer_->changed(*this, c);
}

void Window::setText(std::string_view label, std::string text) {
    Control& c = control(label);
    if (c.text == text) return;
    c.text = std::move(text);
    announce(&c);
}

void Window::setValue(std::string_view label, std::string value) {
    Control& c = control(label);
    if (c.value == value) return;
    c.value = std::move(value);
    announce(&c);
}

void Window::setPicture(std::string_view label, std::string picture) {
    Control& c = control(label);
    if (c.picture == picture) return;
    c.picture = std::move(picture);
    announce(&c);
}

void Window::setHidden(std::string_view label, bool hidden) {
    Control& c = control(label);
    if (c.hidden == hidden) return;
    c.hidden = hidden;
    announce(&c);
}

void Window::setDisabled(std::string_view label, bool disabled) {
    Control& c = control(label);
    if (c.disabled == disabled) return;
    c.disabled = disabled;
    announce(&c);
}

void Window::setProgress(std::string_view label, int value) {
    Control& c = control(label);
    // Clamping comes before the comparison: with a range of 0 to 100 and progress at 100, a value
    // of 130 becomes 100 and nothing is announced.
    value = std::clamp(value, c.rangeLow, c.rangeHigh);
    if (c.progress == value) return;
    c.progress = value;
    announce(&c);
}

void Window::open() {
    if (state_ != State::New)
        throw kel::Error("window " + label_ + (state_ == State::Open ? " is open already" : " was closed"));
    state_ = State::Open;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // The lock ends with this block, before opened() is called: mu_ is not recursive, and an
        // observer that asks for pending() there would lock it a second time.
        queue_.push_front(WindowEvent{EventKind::OpenWindow, {}});
    }
    if (observer_) observer_->opened(*this);
}

void Window::finishClose() {
    if (state_ == State::Closed) return;
    // A window that was never opened also becomes Closed, but without a closed() call, and open()
    // then throws. state_ changes before the observer is called, so a close() made during that
    // call returns at once.
    const bool wasOpen = state_ == State::Open;
    state_ = State::Closed;
    timer_ = 0;
    {
        std::lock_guard<std::mutex> lock(mu_);
        queue_.clear();
    }
    if (wasOpen && observer_) observer_->closed(*this);
}

void Window::close() { finishClose(); }

void Window::setTimer(int hundredths) {
    if (hundredths < 0) throw kel::Error("window " + label_ + ": a negative timer");
    timer_ = hundredths;
}

void Window::post(EventKind kind, std::string control) {
    if (kind == EventKind::Accepted) {
        // Labels are fixed before the loop runs, so reading them here needs no lock.
        bool known = false;
        for (const auto& c : controls_) known = known || namesEqual(c->label, control);
        if (!known)
            throw kel::Error("window " + label_ + ": an accepted event for the unknown control \"" +
                             control + "\"");
    }
    {
        std::lock_guard<std::mutex> lock(mu_);
        queue_.push_back(WindowEvent{kind, std::move(control)});
    }
    posted_.notify_all();
}

std::size_t Window::pending() const {
    std::lock_guard<std::mutex> lock(mu_);
    return queue_.size();
}

bool Window::accept() {
    if (state_ == State::New) throw kel::Error("window " + label_ + ": accept() before open()");
    if (state_ == State::Closed) return false;
    // A close that is due goes ahead of the queue: events posted after the CloseWindow are not
    // delivered, because finishClose() drops them.
    if (closing_) {
        closing_ = false;
        finishClose();
        return false;
    }
    std::unique_lock<std::mutex> lock(mu_);
    if (queue_.empty() && timer_ == 0 && observer_) {
        // idle() may call post(), which locks mu_ itself, so the lock is given up around the call
        // and the queue is tested again afterwards.
        lock.unlock();
        observer_->idle(*this);
        lock.lock();
    }
    if (queue_.empty()) {
        if (timer_ != 0) {
            lock.unlock();
            ++ticks_;
            current_ = WindowEvent{EventKind::Timer, {}};
            if (observer_) observer_->delivered(*this, current_);
            return true;
        }
        if (!waitForPosts_)
            throw kel::Error("window " + label_ +
                             " waits for an event that cannot come: its timer is off and nothing is posted");
        // The predicate is tested under the lock before sleeping and after each wake-up, so a
        // post() that came just before is not missed and a spurious wake-up does not reach the
        // empty queue.
        posted_.wait(lock, [this] { return !queue_.empty(); });
    }
    current_ = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    // Set before the handler sees the event, so that keepOpen() called from the handler clears it
    // and the next accept() goes on.
    if (current_.kind == EventKind::CloseWindow || current_.kind == EventKind::CloseDown) closing_ = true;
    if (observer_) observer_->delivered(*this, current_);
    return true;
}

}  // namespace kel::rt
