// kel_screens: runs one host command with the desktop interface and answers its windows by
// clicks and keys from an answers file (the demo's), as a user following it would; writes a PNG
// of every new kind of window (one per prompt id) into a folder. scripts/screens runs it for the
// main job's requests on a virtual display.
//
//   kel_screens --png-dir DIR [--answers FILE] [--ini FILE] COMMAND [ARGS...]
//
// An answer is found for a window as the scripted interface finds it (by "id", first unused in
// file order, "times" and "repeat" honoured); a window no answer matches takes its default
// button (Enter); a progress window is only photographed.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "host/command.h"
#include "platform/preview/desktop/desktop_preview.h"
#include "platform/ui/desktop/desktop.h"
#include "platform/ui/ui.h"

namespace kel::host {
Context gScreensContext;
const Context& context() { return gScreensContext; }
}  // namespace kel::host

namespace {

using nlohmann::json;

struct Answer {
    json a;
    int left = 1;  // uses left; -1 for ever
    // A tagged list's answer is given in steps (the locator, then the action, then the button),
    // each showing the page again: how far it got.
    int stage = 0;
};

std::vector<Answer> gAnswers;
QString gPngDir;
std::set<QString> gShot;
qulonglong gLast = 0;

Answer* answerFor(const QString& id) {
    for (Answer& a : gAnswers) {
        if (a.left == 0 || !a.a.contains("id")) continue;
        if (QString::fromStdString(a.a["id"].get<std::string>()) == id) return &a;
    }
    return nullptr;
}

void used(Answer* a) {
    if (a && a->left > 0) --a->left;
}

QString plain(QString s) { return s.remove('&').trimmed(); }

void activate(QWidget* w) {
    QElapsedTimer t;
    t.start();
    w->activateWindow();
    while (QApplication::activeWindow() != w && t.elapsed() < 3000) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

void shoot(QWidget* w) {
    const QString id = w->objectName();
    if (id.isEmpty() || gShot.count(id)) return;
    gShot.insert(id);
    QApplication::processEvents();
    w->grab().save(gPngDir + "/" + id + ".png");
}

bool press(QWidget* w, const QString& label) {
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        if (!b->isVisible() || !b->isEnabled()) continue;
        if (plain(b->text()).compare(plain(label), Qt::CaseInsensitive) == 0 ||
            b->objectName().compare("button:" + plain(label), Qt::CaseInsensitive) == 0) {
            QTest::mouseClick(b, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

QString buttonOf(const json& a) {
    if (!a.contains("button")) return {};
    if (a["button"].is_string()) return QString::fromStdString(a["button"].get<std::string>());
    switch (a["button"].get<int>()) {
    case 1: return "OK";
    case 2: return "Yes";
    case 4: return "No";
    case 64: return "Cancel";
    default: return {};
    }
}

void setField(QWidget* w, const std::string& name, const std::string& value) {
    if (auto* r = w->findChild<QRadioButton*>(QString::fromStdString("field:" + name + "=" + value))) {
        QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(4, r->height() / 2));
        return;
    }
    QWidget* f = w->findChild<QWidget*>(QString::fromStdString("field:" + name));
    if (auto* c = qobject_cast<QComboBox*>(f)) c->setCurrentIndex(c->findText(QString::fromStdString(value)));
    else if (auto* c = qobject_cast<QCheckBox*>(f)) c->setChecked(value == "1");
    else if (auto* e = qobject_cast<QLineEdit*>(f)) {
        e->selectAll();
        QTest::keyClicks(e, QString::fromStdString(value));
    }
}

bool isProgress(const QString& id) { return id.endsWith(".progress") || id == "pdf.status"; }

// Waits until the previewer's window has drawn its page (at `dpi`; 0: at any) and the first
// thumbnails of its strip: each page drawn sets the window's "kel.page" and "kel.dpi", each
// thumbnail "kel.thumbnails", whose change events end the wait. A page that is never drawn ends
// the wait after a minute.
void waitDrawn(QWidget* w, double dpi) {
    auto* pageOf = w->findChild<QLabel*>("pageOf");  // "Page n of N"
    const qulonglong thumbnails = std::min<qulonglong>(pageOf ? pageOf->text().section(' ', 3).toULongLong() : 0, 5);
    auto ready = [w, dpi, thumbnails] {
        return w->property("kel.page").toInt() != 0 && (dpi <= 0 || w->property("kel.dpi").toDouble() == dpi) &&
               w->property("kel.thumbnails").toULongLong() >= thumbnails;
    };
    if (ready()) return;
    QEventLoop loop;
    struct Drawn : QObject {
        std::function<void()> changed;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::DynamicPropertyChange) changed();
            return false;
        }
    } drawn;
    drawn.changed = [&] {
        if (ready()) loop.quit();
    };
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    w->installEventFilter(&drawn);
    loop.exec();
    w->removeEventFilter(&drawn);
    if (!ready()) std::fprintf(stderr, "kel_screens: the previewer drew no page in a minute\n");
}

// The previewer's window, once its page is drawn, at fit page and at 100%: a pair for each report
// (by its caption: preview.action-1099-INT_Ext_Report-fitpage.png; the same caption in a later
// run: preview.action-Balancing_Report-2-fitpage.png).
void shootPreview(QWidget* w) {
    static std::set<QString> reports;
    QString report = w->property("kel.report").toString();
    for (QChar& c : report)
        if (!c.isLetterOrNumber() && c != '-') c = '_';
    if (report.isEmpty()) report = "report";
    if (!reports.insert(report).second) return;
    // Another run's report of the same caption (the 945 balancing report after the 1099 one)
    // keeps its pair: this one takes the next number.
    QString base = gPngDir + "/preview.action-" + report + "-";
    for (int n = 2; QFileInfo::exists(base + "fitpage.png"); ++n) base = gPngDir + "/preview.action-" + report + "-" + QString::number(n) + "-";
    waitDrawn(w, 0);
    QApplication::processEvents();  // the scroll bars follow the page's size
    w->grab().save(base + "fitpage.png");
    press(w, "100%");
    waitDrawn(w, 96);
    QApplication::processEvents();
    w->grab().save(base + "100.png");
    press(w, "Fit Page");
    waitDrawn(w, 0);
}

// The previewer's answer pressed in its window: a button's number as the other interfaces number
// the previewer's buttons (1 Print, 2 Close, 3 the extra button, then Next Page and Previous
// Page) or its text; none: Close, the default. Next and Previous turn the page and take the next
// answer. Print's dialog is photographed and printed with what it proposes.
void answerPreview(QWidget* w) {
    QStringList labels = {"Print", "Close"};
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        const QString name = b->objectName().mid(QString("button:").size());
        if (b->objectName().startsWith("button:") && !QStringList{"First", "Previous", "Next", "Last", "Fit Page", "Fit Width", "100%",
                                                                  "Zoom Out", "Zoom In", "Print", "Close"}.contains(name))
            labels << name;  // the report's extra button
    }
    auto* pageOf = w->findChild<QLabel*>("pageOf");  // "Page n of N"
    if (pageOf && pageOf->text().section(' ', 3).toULongLong() > 1) labels << "Next Page" << "Previous Page";
    for (int turns = 0; turns < 1000; ++turns) {
        Answer* ans = answerFor("preview.action");
        used(ans);
        QString label = "Close";
        if (ans && ans->a.contains("button")) {
            const json& b = ans->a["button"];
            if (b.is_number_integer() && b.get<int>() >= 1 && b.get<int>() <= labels.size()) label = labels[b.get<int>() - 1];
            else if (b.is_string()) label = plain(QString::fromStdString(b.get<std::string>()));
        }
        if (label.compare("Next Page", Qt::CaseInsensitive) == 0 || label.compare("Previous Page", Qt::CaseInsensitive) == 0) {
            press(w, label.section(' ', 0, 0));
            waitDrawn(w, 0);
            continue;
        }
        if (label.compare("Print", Qt::CaseInsensitive) == 0) {
            // The dialog runs inside the click: a timer of its own answers it.
            auto* t = new QTimer;
            QObject::connect(t, &QTimer::timeout, [t] {
                for (QWidget* d : QApplication::topLevelWidgets()) {
                    if (!d->isVisible() || d->objectName() != "preview.print") continue;
                    t->stop();
                    t->deleteLater();
                    shoot(d);
                    for (QPushButton* b : d->findChildren<QPushButton*>())
                        if (plain(b->text()) == "Print") return QTest::mouseClick(b, Qt::LeftButton);
                    QTest::keyClick(d, Qt::Key_Return);
                    return;
                }
            });
            t->start(10);
        }
        if (!press(w, label)) press(w, "Close");
        return;
    }
}

void answerWindow(QWidget* w) {
    const QString id = w->objectName();
    if (isProgress(id)) return;  // photographed once it shows some progress
    activate(w);
    if (id == "preview.action") {
        shootPreview(w);
        shoot(w);
        return answerPreview(w);
    }
    shoot(w);
    // A page that refuses its default answer comes back for ever: the run ends here instead.
    static QString lastDefault;
    static int repeats = 0;
    if (answerFor(id) == nullptr) {
        repeats = id == lastDefault ? repeats + 1 : 0;
        lastDefault = id;
        if (repeats > 20) {
            std::fprintf(stderr, "kel_screens: %s is asked again and again and no answer is left for it\n", id.toUtf8().constData());
            std::_Exit(1);
        }
    }
    Answer* ans = answerFor(id);
    const json a = ans ? ans->a : json::object();
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        used(ans);
        const QString b = buttonOf(a);
        if (b.isEmpty() || !press(box, b)) QTest::keyClick(box, Qt::Key_Return);
        return;
    }
    if (auto* edit = w->findChild<QLineEdit*>("fileNameEdit")) {  // the file dialog
        used(ans);
        if (a.contains("path")) edit->setText(QString::fromStdString(a["path"].get<std::string>()));
        QTest::keyClick(edit, Qt::Key_Return);
        return;
    }
    if (auto* field = w->findChild<QWidget*>("field")) {  // an entry prompt
        used(ans);
        if (auto* c = qobject_cast<QComboBox*>(field)) {
            if (a.contains("index")) c->setCurrentIndex(a["index"].get<int>());
            if (a.contains("value")) c->setCurrentIndex(c->findText(QString::fromStdString(a["value"].get<std::string>())));
        } else if (auto* e = qobject_cast<QLineEdit*>(field); e && a.contains("value")) {
            e->setText(QString::fromStdString(a["value"].is_string() ? a["value"].get<std::string>() : a["value"].dump()));
        }
        if (!press(w, "OK")) QTest::keyClick(w, Qt::Key_Return);
        return;
    }
    // A dialog or wizard page.
    const json fields = a.value("fields", json::object());
    if (w->findChild<QWidget*>("list") != nullptr && ans) {
        // The list's fields one after the other, each showing the page again.
        const QString button = buttonOf(a);
        if (ans->stage == 0) {
            ans->stage = 1;
            if (fields.contains("Locate") && !fields["Locate"].get<std::string>().empty()) {
                auto* loc = w->findChild<QLineEdit*>("locator");
                loc->setFocus();
                QTest::keyClicks(loc, QString::fromStdString(fields["Locate"].get<std::string>()));
                return;
            }
        }
        if (ans->stage == 1) {
            const std::string action = fields.value("Action", std::string());
            if (auto* b = action.empty() ? nullptr : w->findChild<QPushButton*>(QString::fromStdString("action:" + action))) {
                ans->stage = button == "Apply" || button.isEmpty() ? 0 : 2;
                if (ans->stage == 0) used(ans);
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
        used(ans);
        ans->stage = 0;
        if (button == "Apply") {
            gLast = 0;  // nothing to press: the next answer takes this page
            return;
        }
        if (button.isEmpty() || !press(w, button)) QTest::keyClick(w, Qt::Key_Return);
        return;
    }
    used(ans);
    for (auto it = fields.begin(); it != fields.end(); ++it)
        setField(w, it.key(), it.value().is_string() ? it.value().get<std::string>() : it.value().dump());
    const QString b = buttonOf(a);
    if (b.isEmpty() || !press(w, b)) QTest::keyClick(w, Qt::Key_Return);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string answersPath, iniPath;
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        if (args[i] == "--png-dir" && i + 1 < args.size()) gPngDir = QString::fromStdString(args[++i]);
        else if (args[i] == "--answers" && i + 1 < args.size()) answersPath = args[++i];
        else if (args[i] == "--ini" && i + 1 < args.size()) iniPath = args[++i];
        else break;
    }
    if (gPngDir.isEmpty() || i >= args.size()) {
        std::cerr << "usage: kel_screens --png-dir DIR [--answers FILE] [--ini FILE] COMMAND [ARGS...]\n";
        return 2;
    }
    try {
        if (!answersPath.empty()) {
            std::ifstream in(answersPath);
            json j = json::parse(in);
            if (j.is_object()) j = j["answers"];
            for (const json& a : j) {
                Answer an{a};
                if (a.value("repeat", false)) an.left = -1;
                else if (a.contains("times")) an.left = a["times"].get<int>();
                gAnswers.push_back(an);
            }
        }
        QDir().mkpath(gPngDir);
        kel::preview::useDesktopPreviewer();  // this program links the previewer as an archive
        kel::host::Context& ctx = kel::host::gScreensContext;
        ctx.iniPath = iniPath;
        ctx.out = &std::cout;
        ctx.err = &std::cerr;
        kel::ui::setCurrent(kel::ui::Desktop::create());
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->isVisible() && isProgress(w->objectName()) && !gShot.count(w->objectName())) {
                    auto* pct = w->findChild<QLabel*>("pcttext");
                    if (pct && !pct->text().trimmed().isEmpty()) shoot(w);
                }
            }
            for (QWidget* w : QApplication::topLevelWidgets()) {
                const qulonglong seq = w->property("kel.prompt").toULongLong();
                if (!w->isVisible() || seq <= gLast) continue;
                // The newest prompt only: a box shown over a wizard is answered, not the wizard.
                bool newer = false;
                for (QWidget* o : QApplication::topLevelWidgets())
                    if (o != w && o->isVisible() && o->property("kel.prompt").toULongLong() > seq) newer = true;
                if (newer) continue;
                gLast = seq;
                answerWindow(w);
                return;
            }
        });
        timer.start(0);
        const kel::host::Command* c = kel::host::findCommand(args[i]);
        if (c == nullptr) throw kel::Error("unknown command " + args[i]);
        const int status = c->run(ctx, std::vector<std::string>(args.begin() + static_cast<long>(i) + 1, args.end()));
        kel::ui::setCurrent(nullptr);
        return status;
    } catch (const std::exception& e) {
        std::cerr << "kel_screens: " << e.what() << "\n";
        return 1;
    }
}
