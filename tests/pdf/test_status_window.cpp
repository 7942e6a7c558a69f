// The PDF run's status window: what its UI window is told, and a cancel from the UI.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pdf/status_window.h"
#include "platform/ui/ui.h"

using namespace kel;

namespace {

std::shared_ptr<ui::Transcript> script(const std::string& answers) {
    auto t = ui::Transcript::inMemory();
    ui::setCurrent(ui::Scripted::fromJson(answers, "answers", ui::Scripted::Mode::Strict, t));
    return t;
}

// The transcript's record of the closed progress window.
nlohmann::json closing(const std::shared_ptr<ui::Transcript>& t) {
    for (const auto& l : t->lines())
        if (l.find("progress.close") != std::string::npos) return nlohmann::json::parse(l);
    return {};
}

// The UI hears of a change only when what it shows moves: the bar's percent or its text, which is
// the page text, or the status message while there is no page text yet. A new status message
// behind a page text changes nothing shown.
TEST(StatusWindow, TheUiIsToldOnlyWhatChanges) {
    auto t = script(R"({"answers": []})");
    {
        pdf::StatusWindow status(false);
        rt::Window& w = status.window();
        w.open();                                                  // opens at 0%, "Generating PDF"
        w.setText(pdf::kStatusMessage, "Generating PDF: a.pdf");  // 1: the message while no page
        w.setText(pdf::kStatusPctDone, "Page 1 of 2");             // 2
        w.setProgress(pdf::kStatusProgress, 50);                    // 3
        for (const char* next : {"Generating PDF: b.pdf", "Generating PDF: c.pdf"})
            w.setText(pdf::kStatusMessage, next);                  // behind the page text: nothing
        w.close();
    }
    const nlohmann::json closed = closing(t);
    ASSERT_FALSE(closed.is_null());
    EXPECT_EQ(closed.value("updates", -1), 3) << closed.dump();
    EXPECT_EQ(closed.value("text", std::string()), "Page 1 of 2") << closed.dump();
    EXPECT_EQ(closed.value("percent", -1), 50) << closed.dump();
    ui::setCurrent(nullptr);
}

TEST(StatusWindow, ACancelFromTheUiIsOnePressOfCancelAndAHiddenWindowShowsNothing) {
    auto t = script(R"({"answers": [{"id": "pdf.status", "cancelAt": 50, "repeat": true}]})");
    {
        pdf::StatusWindow status(false);
        rt::Window& w = status.window();
        w.open();
        int presses = 0, pressedAt = -1;
        w.setTimer(1);
        while (w.accept()) {
            const rt::WindowEvent& e = w.event();
            if (e.kind == rt::EventKind::Timer) {
                const int next = w.control(pdf::kStatusProgress).progress + 10;
                w.setProgress(pdf::kStatusProgress, next);
                if (next >= 100) w.post(rt::EventKind::CloseWindow);
            } else if (e.is(rt::EventKind::Accepted, pdf::kStatusCancel)) {
                ++presses;
                if (pressedAt < 0) pressedAt = w.control(pdf::kStatusProgress).progress;
            }
        }
        EXPECT_EQ(pressedAt, 50);  // ahead of the next tick
        EXPECT_EQ(presses, 1);
    }
    {
        pdf::StatusWindow status(true);
        EXPECT_TRUE(status.hidden());
        status.window().open();
        status.window().setProgress(pdf::kStatusProgress, 90);
        status.window().close();
    }
    int opened = 0;
    for (const auto& l : t->lines()) opened += l.find("progress.open") != std::string::npos;
    EXPECT_EQ(opened, 1);
    ui::setCurrent(nullptr);
}

}  // namespace
