// The reports' progress window: its loop on the runtime window, the UI's progress window, Cancel.
#include <gtest/gtest.h>

#include "platform/reportengine/layout.h"
#include "platform/reportengine/progress.h"
#include "platform/ui/ui.h"

using namespace kel;

namespace {

// One run's result. cancelledAt stays -1 when no Cancel arrived, so a Cancel at 0 would still be
// told apart from none.
struct LoopRun {
    int ticks = 0;
    int cancelledAt = -1;  // the thermometer's value when Cancel arrived
};

// Ticks the thermometer up by 10 per timer event until Cancel arrives or 100 is reached.
LoopRun runLoop(ui::WindowProgress& pw) {
    LoopRun r;
    rt::Window& w = pw.window();
    w.open();
    // Closing is posted as an event rather than done by leaving the loop, so the window goes
    // through its own close before accept() ends the loop.
    while (w.accept()) {
        const rt::WindowEvent& e = w.event();
        if (e.kind == rt::EventKind::Timer) {
            ++r.ticks;
            // The next value comes from the control itself, not from a counter: starting at 0, ten
            // ticks reach 100.
            int next = w.control(re::kThermometer).progress + 10;
            w.setProgress(re::kThermometer, next);
            w.setText(re::kPercentText, std::to_string(next) + "% Completed");
            if (next >= 100) w.post(rt::EventKind::CloseWindow);
        } else if (e.is(rt::EventKind::Accepted, re::kCancelButton)) {
            r.cancelledAt = w.control(re::kThermometer).progress;
            w.post(rt::EventKind::CloseWindow);
        }
    }
    return r;
}

// Installs a scripted UI as the current one for the whole process, so each test that calls this
// sets it back to null at its end. The transcript is shared with the UI and stays readable after
// the windows are gone.
std::shared_ptr<ui::Transcript> script(const std::string& answers) {
    auto t = ui::Transcript::inMemory();
    ui::setCurrent(ui::Scripted::fromJson(answers, "answers", ui::Scripted::Mode::Strict, t));
    return t;
}

// Counts lines that contain the text, so two matches in one line count once.
int linesWith(const std::shared_ptr<ui::Transcript>& t, const std::string& what) {
    int n = 0;
    for (const auto& l : t->lines()) n += l.find(what) != std::string::npos;
    return n;
}

const re::WindowLayout& layout() { return re::findWindow("KelRpt$KelRpt002", "P1$PROGRESSWINDOW"); }

}  // namespace

// The script cancels at 40, so the loop must see the Cancel button accepted while the thermometer
// still reads 40, and one open and one close must be recorded.
TEST(ProgressWindow, CancelFromTheUiReachesTheLoopAsTheCancelButton) {
    auto t = script(R"({"answers": [{"id": "report.progress", "cancelAt": 40}]})");
    auto pw = re::progressWindow(layout());
    EXPECT_EQ(pw->window().title(), "Progress...");
    EXPECT_GT(pw->window().timer(), 0);
    pw->window().setHidden(re::kThermometer, false);  // the run shows it when the window opens
    LoopRun r = runLoop(*pw);
    EXPECT_EQ(r.cancelledAt, 40);
    EXPECT_FALSE(pw->shown());
    EXPECT_EQ(linesWith(t, "progress.open"), 1);
    EXPECT_EQ(linesWith(t, "progress.close"), 1);
    ui::setCurrent(nullptr);
}

// Both halves have a script that would cancel at 20; a full run of ten ticks with cancelledAt at
// -1 shows that it never reached the loop.
TEST(ProgressWindow, DisabledCancelIsNeverPostedAndAHiddenWindowShowsNothing) {
    auto t = script(R"({"answers": [{"id": "report.progress", "cancelAt": 20, "repeat": true}]})");
    {
        auto pw = re::progressWindow(layout());
        pw->window().setHidden(re::kThermometer, false);
        pw->window().setDisabled(re::kCancelButton, true);
        LoopRun r = runLoop(*pw);
        EXPECT_EQ(r.cancelledAt, -1);
        EXPECT_EQ(r.ticks, 10);
    }
    EXPECT_EQ(linesWith(t, "progress.open"), 1);
    {
        auto pw = re::progressWindow(layout());
        pw->setHidden(true);
        LoopRun r = runLoop(*pw);
        EXPECT_EQ(r.cancelledAt, -1);
        EXPECT_EQ(r.ticks, 10);
    }
    // Still 1, the line left by the first window: the hidden one added none.
    EXPECT_EQ(linesWith(t, "progress.open"), 1);
    ui::setCurrent(nullptr);
}
