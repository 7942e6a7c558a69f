// The headless window model: a report's timer loop driven tick by tick, Cancel and Esc, the
// event queue's order and its refusals.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/halt.h"
#include "platform/runtime/window.h"

namespace kel::rt {
namespace {

// Records what a UI layer would see, and lets a test act at a given tick.
class Recorder : public WindowObserver {
public:
    std::vector<std::string> events;
    std::vector<int> progress;
    std::function<void(Window&, std::size_t tick)> onTick;

    void delivered(const Window& w, const WindowEvent& e) override {
        events.push_back(std::string(eventName(e.kind)) + (e.control.empty() ? "" : " " + e.control));
        if (e.kind == EventKind::Timer && onTick) onTick(const_cast<Window&>(w), w.ticks());
    }
    void changed(const Window&, const Control* c) override {
        if (c && c->label == "?Progress:Thermometer") progress.push_back(c->progress);
    }
};

// The progress loop of a report: RecordsPerCycle records per tick, the thermometer following the
// records read, Cancel (or Esc, routed to Cancel) ending the run. Answers the records processed.
int runReport(Window& w, int recordsToProcess, int recordsPerCycle) {
    int processed = 0;
    while (w.accept()) {
        if (w.keyCode() == KeyCode::Esc) {
            w.clearKeyCode();
            w.post(EventKind::Accepted, "?Progress:Cancel");
            continue;
        }
        const WindowEvent& e = w.event();
        if (e.kind == EventKind::Timer) {
            for (int i = 0; i < recordsPerCycle && processed < recordsToProcess; ++i) {
                ++processed;
                w.setProgress("?Progress:Thermometer", processed * 100 / recordsToProcess);
            }
            if (processed == recordsToProcess) {
                w.setTimer(0);
                w.post(EventKind::CloseWindow);
            }
        } else if (e.is(EventKind::Accepted, "?PROGRESS:CANCEL")) {
            w.setTimer(0);
            w.post(EventKind::CloseWindow);
        }
    }
    return processed;
}

struct Progress {
    Window w{"Progress", "Printing"};
    Recorder rec;
    Progress() {
        w.addControl("?Progress:Thermometer").setRange(0, 100);
        w.addControl("?Progress:PctText", "0% Completed");
        w.addControl("?Progress:Cancel", "Cancel");
        w.setObserver(&rec);
        w.setTimer(1);
        w.open();
    }
};

TEST(Window, TimerLoopRunsTickByTickToTheEnd) {
    Progress p;
    EXPECT_EQ(runReport(p.w, 100, 25), 100);
    EXPECT_EQ(p.w.ticks(), 4u);
    EXPECT_EQ(p.rec.events,
              (std::vector<std::string>{"OpenWindow", "Timer", "Timer", "Timer", "Timer", "CloseWindow"}));
    // One change per percentage step, ending at 100.
    ASSERT_EQ(p.rec.progress.size(), 100u);
    EXPECT_EQ(p.rec.progress.back(), 100);
    EXPECT_FALSE(p.w.isOpen());
    EXPECT_FALSE(p.w.accept());
}

TEST(Window, CancelPostedAtTickThreeStopsTheLoop) {
    Progress p;
    p.rec.onTick = [](Window& w, std::size_t tick) {
        if (tick == 3) w.post(EventKind::Accepted, "?Progress:Cancel");
    };
    EXPECT_EQ(runReport(p.w, 1000, 25), 75);  // tick 3's records are read, then Cancel acts
    EXPECT_EQ(p.w.ticks(), 3u);
    EXPECT_EQ(p.rec.events.back(), "CloseWindow");
    EXPECT_EQ(p.rec.events[p.rec.events.size() - 2], "Accepted ?Progress:Cancel");
}

TEST(Window, EscIsSeenBeforeTheNextEventAndRoutedToCancel) {
    Progress p;
    p.rec.onTick = [](Window& w, std::size_t tick) {
        if (tick == 2) w.pressKey(KeyCode::Esc);
    };
    // Tick 2 already carries the key code: nothing of it is processed.
    EXPECT_EQ(runReport(p.w, 1000, 25), 25);
    EXPECT_EQ(p.w.keyCode(), KeyCode::None);
}

TEST(Window, QueueOrderKeepOpenAndRefusals) {
    Window w("Wizard");
    w.addControl("?Finish", "&Finish");
    EXPECT_THROW(w.accept(), kel::Error);  // not open
    w.post(EventKind::Accepted, "?FINISH");
    w.open();  // OpenWindow goes ahead of what was posted before
    ASSERT_TRUE(w.accept());
    EXPECT_EQ(w.event().kind, EventKind::OpenWindow);
    w.post(EventKind::CloseWindow);
    ASSERT_TRUE(w.accept());
    EXPECT_TRUE(w.event().is(EventKind::Accepted, "?Finish"));
    ASSERT_TRUE(w.accept());
    EXPECT_EQ(w.event().kind, EventKind::CloseWindow);
    w.keepOpen();  // "No" to "Are you SURE you wish to Cancel now?"
    // Timer off, nothing posted and no one to post: an error, not a hang.
    EXPECT_THROW(w.accept(), kel::Error);
    EXPECT_TRUE(w.isOpen());
    EXPECT_THROW(w.post(EventKind::Accepted, "?Nope"), kel::Error);
    EXPECT_THROW(w.control("?Nope"), kel::Error);
    EXPECT_THROW(w.addControl("?finish"), kel::Error);
    // Another thread (a UI layer) posts the close while the loop waits.
    w.setWaitForPosts(true);
    std::thread ui([&] { w.post(EventKind::CloseDown); });
    ASSERT_TRUE(w.accept());
    ui.join();
    EXPECT_EQ(w.event().kind, EventKind::CloseDown);
    EXPECT_FALSE(w.accept());
    EXPECT_FALSE(w.isOpen());
    EXPECT_THROW(w.open(), kel::Error);
}

TEST(Window, ControlChangesAreAnnouncedOnlyWhenTheyChange) {
    Progress p;
    struct Count : WindowObserver {
        int n = 0;
        void changed(const Window&, const Control*) override { ++n; }
    } count;
    p.w.setObserver(&count);
    p.w.setProgress("?progress:thermometer", 40);
    p.w.setProgress("?Progress:Thermometer", 40);
    p.w.setProgress("?Progress:Thermometer", 250);  // kept inside the range
    EXPECT_EQ(p.w.control("?Progress:Thermometer").progress, 100);
    p.w.setText("?Progress:PctText", "40% Completed");
    p.w.setText("?Progress:PctText", "40% Completed");
    p.w.setHidden("?Progress:Cancel", true);
    p.w.setDisabled("?Progress:Cancel", false);  // no change
    p.w.setTitle("Previewing");
    EXPECT_EQ(count.n, 5);
    Control& t = p.w.control("?Progress:Thermometer");
    t.setRange(1000, 3000);
    p.w.setProgress("?Progress:Thermometer", 1500);
    EXPECT_EQ(t.percent(), 25);
    EXPECT_THROW(t.setRange(5, 4), kel::Error);
}

// A halt inside a window's loop leaves it as an exception carrying message and level; level 0
// still ends the program with a failure status.
TEST(Halt, LeavesTheLoopAsAnExceptionWithANonZeroStatus) {
    Progress p;
    p.rec.onTick = [](Window&, std::size_t tick) {
        if (tick == 2) Halt(0, "DaxRpt:InitDLL failed");
    };
    try {
        runReport(p.w, 1000, 25);
        FAIL() << "Halt returned";
    } catch (const Halted& h) {
        EXPECT_EQ(h.message(), "DaxRpt:InitDLL failed");
        EXPECT_STREQ(h.what(), "DaxRpt:InitDLL failed");
        EXPECT_EQ(h.level(), 0);
        EXPECT_EQ(h.exitStatus(), 1);
    }
    EXPECT_EQ(Halted(3, "x").exitStatus(), 3);
    EXPECT_EQ(Halted(300, "x").exitStatus(), 1);
    EXPECT_EQ(Halted(-2, "x").exitStatus(), 1);
}

}  // namespace
}  // namespace kel::rt
