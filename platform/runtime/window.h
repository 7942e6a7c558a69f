#pragma once
// A headless model of the runtime's modal windows: the report progress windows, wait windows and
// wizard windows. A Window holds its controls by label ("?Progress:Thermometer",
// "?Progress:PctText", "?Progress:Cancel"), an event queue and a timer; a procedure runs its
// event loop as the runtime's ACCEPT loop:
//
//   Window progress("Progress", "Printing");
//   progress.addControl("?Progress:Thermometer").setRange(0, 100);
//   progress.addControl("?Progress:Cancel", "Cancel");
//   progress.setTimer(1);
//   progress.open();
//   while (progress.accept()) {
//       const WindowEvent& e = progress.event();
//       if (progress.keyCode() == KeyCode::Esc) { progress.clearKeyCode(); progress.post(EventKind::Accepted, "?Progress:Cancel"); continue; }
//       if (e.kind == EventKind::Timer) { ... read 25 forms ...; progress.setProgress("?Progress:Thermometer", pct); }
//       if (e.is(EventKind::Accepted, "?Progress:Cancel")) { ... progress.post(EventKind::CloseWindow); }
//   }
//
// The timer is deterministic: while the timer is set (setTimer(n), n > 0), every accept() that
// finds no posted event answers one Timer event at once, whatever n is. So a report's timer loop
// runs as fast as the machine allows, and a test drives it tick by tick, posting a Cancel between
// two ticks exactly where it wants one.
//
// What a caller may rely on:
// - accept() answers posted events first, in the order posted (FIFO), then a Timer event when the
//   timer is set. open() posts OpenWindow ahead of everything. accept() answers false once the
//   window is closed: after a CloseWindow or CloseDown event has been taken and the handler did
//   not call keepOpen(), the next accept() closes the window and answers false.
// - When nothing is posted and the timer is off, accept() first lets the observer's idle() post
//   something (a UI layer answering a wizard); if that posts nothing, it waits for post() from
//   another thread when setWaitForPosts(true) was called, and otherwise throws kel::Error: a
//   headless window that can never get another event is a program fault, not a hang.
// - post() may be called from any thread (a UI layer's Cancel button); everything else belongs
//   to the thread that runs the loop, and the observer is called on that thread.
// - Control labels are case-insensitive. control() of a label the window does not have throws
//   kel::Error (a misspelt label is a program fault); find() answers nullptr instead.
// - setProgress() keeps the value inside the control's range and tells the observer only when
//   the value actually changed, so a UI redraws once per change, not once per record.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/error.h"

namespace kel::rt {

enum class EventKind {
    OpenWindow,   // the window has opened: the first event of its loop
    Timer,        // one tick of the window's timer
    Accepted,     // a control was accepted (a button pressed); WindowEvent::control names it
    CloseWindow,  // the window is asked to close (its close box, Esc on a window without Cancel)
    CloseDown,    // the application is shutting down: the window closes
};

std::string_view eventName(EventKind kind);  // "OpenWindow", "Timer", ...

struct WindowEvent {
    EventKind kind = EventKind::OpenWindow;
    std::string control;  // Accepted: the control's label as posted; empty otherwise
    // True for this kind and, when `label` is given, this control (case-insensitive).
    bool is(EventKind k, std::string_view label = {}) const;
};

// The last key pressed, as the runtime's KEYCODE() keeps it until cleared.
enum class KeyCode { None, Esc, Enter };

class Window;

struct Control {
    std::string label;     // "?Progress:Thermometer"
    std::string text;      // the text shown (a prompt, a button's caption, a string control)
    std::string picture;   // the display picture of an entry or string control ("@n3", "@s40")
    std::string value;     // the control's value as text (an entry's contents, a check box "1")
    bool hidden = false;
    bool disabled = false;
    // A progress control (thermometer): progress within [rangeLow, rangeHigh].
    int progress = 0;
    int rangeLow = 0;
    int rangeHigh = 100;

    // progress as a whole percentage of the range (0..100); 0 for an empty range.
    int percent() const;
    // Sets the range (low <= high, else kel::Error) and pulls progress inside it.
    Control& setRange(int low, int high);
};

// How a UI layer follows a window (platform/ui implements it; the window knows nothing of it).
class WindowObserver {
public:
    virtual ~WindowObserver() = default;
    virtual void opened(const Window&) {}
    // A control's text, value, picture, hidden, disabled or progress changed; or, with
    // control == nullptr, the window's title.
    virtual void changed(const Window&, const Control* /*control*/) {}
    // An event is being answered by accept().
    virtual void delivered(const Window&, const WindowEvent&) {}
    // accept() has nothing to answer: the observer may post() an event now.
    virtual void idle(Window&) {}
    virtual void closed(const Window&) {}
};

class Window {
public:
    explicit Window(std::string label, std::string title = {});
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& label() const noexcept { return label_; }
    const std::string& title() const noexcept { return title_; }
    void setTitle(std::string title);

    // The observer stays owned by the caller and must outlive the window or be reset (nullptr).
    void setObserver(WindowObserver* observer) noexcept { observer_ = observer; }

    // Adds a control; a label the window already has is kel::Error.
    Control& addControl(std::string label, std::string text = {});
    Control& control(std::string_view label);
    const Control& control(std::string_view label) const;
    Control* find(std::string_view label);
    const std::vector<std::unique_ptr<Control>>& controls() const noexcept { return controls_; }

    // Changes that the observer hears of (a direct change through control() is not announced).
    void setText(std::string_view label, std::string text);
    void setValue(std::string_view label, std::string value);
    void setPicture(std::string_view label, std::string picture);
    void setHidden(std::string_view label, bool hidden);
    void setDisabled(std::string_view label, bool disabled);
    void setProgress(std::string_view label, int value);

    // Opens the window: posts OpenWindow ahead of anything posted before. Opening an open or a
    // closed window is kel::Error.
    void open();
    bool isOpen() const noexcept { return state_ == State::Open; }
    // Closes the window at once (without an event); the loop's next accept() answers false.
    void close();

    // The timer: 0 is off, any other value on (in the runtime, hundredths of a second between
    // ticks; here one tick per empty pump).
    void setTimer(int hundredths);
    int timer() const noexcept { return timer_; }
    // Timer events answered so far.
    std::size_t ticks() const noexcept { return ticks_; }

    // POST: queues an event (any thread). Accepted needs a control label the window has.
    void post(EventKind kind, std::string control = {});
    // Posted events not yet taken.
    std::size_t pending() const;

    // ACCEPT: takes the next event (see above); false when the window has closed.
    bool accept();
    // The event the last accept() answered. REQUIRES: accept() answered true.
    const WindowEvent& event() const noexcept { return current_; }
    // Called while handling CloseWindow: the window stays open (the runtime's CYCLE there).
    void keepOpen() noexcept { closing_ = false; }

    void setWaitForPosts(bool wait) noexcept { waitForPosts_ = wait; }

    // The last key pressed (a UI layer calls pressKey; the loop reads it before each event).
    void pressKey(KeyCode key) noexcept { keyCode_ = key; }
    KeyCode keyCode() const noexcept { return keyCode_; }
    void clearKeyCode() noexcept { keyCode_ = KeyCode::None; }

private:
    enum class State { New, Open, Closed };

    void announce(const Control* c);
    void finishClose();

    std::string label_;
    std::string title_;
    WindowObserver* observer_ = nullptr;
    std::vector<std::unique_ptr<Control>> controls_;
    State state_ = State::New;
    int timer_ = 0;
    std::size_t ticks_ = 0;
    bool closing_ = false;
    bool waitForPosts_ = false;
    KeyCode keyCode_ = KeyCode::None;
    WindowEvent current_;

    mutable std::mutex mu_;  // guards queue_
    std::condition_variable posted_;
    std::deque<WindowEvent> queue_;
};

}  // namespace kel::rt
