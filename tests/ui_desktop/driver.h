#pragma once
// Drives the desktop interface's windows from inside their modal loops: an action waits (on a
// timer of the window's own event loop) until the window of a prompt id shows, then clicks or
// types into it as a user would.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kel::test {

// The visible top-level window whose object name is `id`; null when none shows.
inline QWidget* shownWindow(const QString& id) {
    QWidget* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == id) found = w;
    return found;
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
                std::_Exit(1);
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start(5);
}

// A key as the user types it into the window: the window is the active one first (shortcuts
// and mnemonics go to the active window only).
inline void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    w->window()->activateWindow();
    QApplication::processEvents();
    QTest::keyClick(w, k, mods);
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
    void start(int timeoutMs = 60000) {
        timer_ = std::make_unique<QTimer>();
        QObject::connect(timer_.get(), &QTimer::timeout, [this, timeoutMs] {
            if (next_ >= steps_.size()) {
                timer_->stop();
                return;
            }
            waited_ += 5;
            if (waited_ > timeoutMs) {
                std::fprintf(stderr, "step %zu: the window %s never showed\n", next_ + 1, steps_[next_].id.toUtf8().constData());
                std::_Exit(1);
            }
            QWidget* w = nullptr;
            for (QWidget* c : QApplication::topLevelWidgets())
                if (c->isVisible() && c->objectName() == steps_[next_].id && c->property("kel.prompt").toULongLong() > last_) w = c;
            if (w == nullptr) return;
            last_ = w->property("kel.prompt").toULongLong();
            waited_ = 0;
            const std::size_t i = next_++;
            steps_[i].act(w);
        });
        timer_->start(5);
    }
    bool done() const { return next_ >= steps_.size(); }
    std::size_t stepsRun() const { return next_; }

private:
    struct Step {
        QString id;
        Action act;
    };
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    qulonglong last_ = 0;
    int waited_ = 0;
    std::unique_ptr<QTimer> timer_;
};

}  // namespace kel::test
