#pragma once
// Drives the desktop interface's windows from inside their modal loops: an action waits (on a
// timer of the window's own event loop) until the window of a prompt id shows, then clicks or
// types into it as a user would.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdlib.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kel::test {

// The folders scratchFolder made, for endWalk to remove.
inline std::vector<std::string>& scratchFolders() {
    static std::vector<std::string> made;
    return made;
}

// A folder of the test's own, made afresh in TMPDIR (else /tmp) as PREFIX-XXXXXX; empty when it
// cannot be made. A walk that has to end the program at once (endWalk) removes it too.
inline std::string scratchFolder(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) return {};
    scratchFolders().push_back(name.data());
    return name.data();
}

// Ends a walk that cannot go on (a window that never shows, or one no one answers) at once, from
// inside the windows' modal loops: the test's folders are removed, then the ending signal lets
// the library remove its own temporary files before the program ends.
[[noreturn]] inline void endWalk() {
    std::fflush(stderr);
    for (const std::string& folder : scratchFolders()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::raise(SIGTERM);
    std::_Exit(1);
}

// The visible top-level window whose object name is `id`; null when none shows.
inline QWidget* shownWindow(const QString& id) {
    QWidget* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == id) found = w;
    return found;
}

// Makes `w` the active window as a user's click on it would, and waits until it is (keys,
// shortcuts and mnemonics go to the active window only).
inline void activate(QWidget* w) {
    QElapsedTimer t;
    t.start();
    w->activateWindow();
    while (QApplication::activeWindow() != w && t.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (QApplication::activeWindow() != w) w->activateWindow();
    }
}

// A key as the user types it into the window: the window is the active one first (shortcuts
// and mnemonics go to the active window only).
inline void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    activate(w->window());
    QTest::keyClick(w, k, mods);
}

// Once the window `id` shows, `act` runs on it (from the event loop the prompt runs). A window
// that never shows ends the test program: a prompt left open would wait for ever.
inline void whenShown(const QString& id, std::function<void(QWidget*)> act, int timeoutMs = 10000) {
    auto* timer = new QTimer;
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, id, act, waited, timeoutMs] {
        QWidget* w = shownWindow(id);
        if (w == nullptr) {
            *waited += 5;
            if (*waited > timeoutMs) {
                std::fprintf(stderr, "the window %s never showed\n", id.toUtf8().constData());
                endWalk();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        // Keys go to the active window only: the prompt is that first, as for a user.
        activate(w);
        act(w);
    });
    timer->start(5);
}

inline QPushButton* button(QWidget* w, const QString& plain) {
    return w->findChild<QPushButton*>("button:" + plain);
}

inline QString labelText(QWidget* w, const QString& name) {
    auto* l = w->findChild<QLabel*>(name);
    return l ? l->text() : QString("<no label " + name + ">");
}

}  // namespace kel::test

namespace kel::test {

// A series of steps, each answering the next new prompt window of its id (a window shown again
// for another page counts as new: see desktop::markShown), in order, from the event loop the
// prompts run. done() tells whether every step ran.
class Script {
public:
    using Action = std::function<void(QWidget*)>;
    Script& then(QString id, Action act) {
        steps_.push_back({std::move(id), std::move(act)});
        return *this;
    }
    // `intervalMs` 0 looks at every pass of the event loop (a progress window, whose report lets
    // the loop run only while it updates the window).
    void start(int timeoutMs = 60000, int intervalMs = 5) {
        timer_ = std::make_unique<QTimer>();
        waited_.start();
        QObject::connect(timer_.get(), &QTimer::timeout, [this, timeoutMs] {
            if (next_ >= steps_.size()) {
                // After the last step a new prompt that no one answers would wait for ever (and
                // with it the test program): one still showing after the timeout ends the program.
                const QWidget* extra = newPrompt({});
                if (extra == nullptr) {
                    waited_.restart();
                } else if (waited_.elapsed() > timeoutMs) {
                    std::fprintf(stderr, "after the last step the window %s showed and no one answered it\n",
                                 extra->objectName().toUtf8().constData());
                    endWalk();
                }
                return;
            }
            if (waited_.elapsed() > timeoutMs) {
                std::fprintf(stderr, "step %zu: the window %s never showed\n", next_ + 1, steps_[next_].id.toUtf8().constData());
                endWalk();
            }
            QWidget* w = newPrompt(steps_[next_].id);
            if (w == nullptr) return;
            last_ = w->property("kel.prompt").toULongLong();
            waited_.restart();
            const std::size_t i = next_++;
            activate(w);
            steps_[i].act(w);
        });
        timer_->start(intervalMs);
    }
    bool done() const { return next_ >= steps_.size(); }
    std::size_t stepsRun() const { return next_; }

private:
    // A shown prompt window newer than the last one answered, of the id `id` (empty: any).
    QWidget* newPrompt(const QString& id) const {
        QWidget* w = nullptr;
        for (QWidget* c : QApplication::topLevelWidgets())
            if (c->isVisible() && (id.isEmpty() || c->objectName() == id) && c->property("kel.prompt").toULongLong() > last_) w = c;
        return w;
    }
    struct Step {
        QString id;
        Action act;
    };
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    qulonglong last_ = 0;
    QElapsedTimer waited_;
    std::unique_ptr<QTimer> timer_;
};

}  // namespace kel::test
