/*
 * Shows prompts, pages and progress as Qt windows and records the answers in a transcript. A
 * prompt call takes the Impl mutex, runs its window through onGuiThread() and then writes the
 * record on the calling thread, so one Desktop shows its prompts one after another. A page window
 * can stay open between dialog() calls: windowKey tells whose it is, and refuse() leaves a reason
 * in Impl for the next dialog() with the same id. A progress window is a separate object that
 * shares the transcript, and its updates do not take the mutex.
 */
#include "platform/ui/desktop/desktop.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "platform/os/os.h"
#include "platform/reportengine/layout.h"
#include "platform/ui/desktop/desktop_impl.h"
#include "platform/ui/prompt_json.h"

using nlohmann::json;

namespace kel::ui {
namespace desktop {

// The length is passed along, so a zero byte inside the string does not end it; ss() keeps it the
// same way on the way back.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string ss(const QString& s) {
    QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// Each '|' in a prompt text becomes a line break: "Done|3 pages" shows as two lines.
QString textOf(const std::string& text) {
    QStringList lines;
    for (const std::string& l : linesOf(text)) lines << qs(l);
    return lines.join('\n');
}

namespace {
// Held while the application is looked up or made, so that two threads asking at the same moment
// cannot both construct one.
std::mutex gAppMutex;
QApplication* gApp = nullptr;  // made here when the host runs none; kept for the process
// QApplication keeps references to argc and argv for as long as it lives, so these are statics and
// not locals of application().
int gArgc = 1;
char gArg0[] = "kelrpt";
char* gArgv[] = {gArg0, nullptr};

bool hasDisplay() {
    // One non-empty variable is enough, and a variable set to an empty text counts as unset. Only
    // the settings are looked at; no connection is tried.
    for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* s = std::getenv(v);
        if (s != nullptr && *s != '\0') return true;
    }
    return false;
}
}  // namespace

QApplication& application() {
    std::lock_guard<std::mutex> lock(gAppMutex);
    // An application the host already runs is used as it is. Otherwise the thread that gets here
    // first constructs it and is the GUI thread from then on.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    if (QCoreApplication::instance() != nullptr)
        throw kel::Error("the desktop interface needs a QApplication, and the host runs a Qt application without widgets");
    // Qt aborts the process when it cannot reach a display, so this is tested while an exception
    // can still report it.
    if (!hasDisplay())
        throw kel::Error("the desktop interface has no display to show its windows on (DISPLAY is not set; "
                         "QT_QPA_PLATFORM=offscreen draws without one)");
    // Without a session's runtime folder Qt makes one of its own in the temporary folder and
    // leaves it there; ours is a scratch folder of the run, removed at exit and by the signals.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0')
        ::setenv("XDG_RUNTIME_DIR", kel::os::makeScratchFolder("kelrpt-qt-").c_str(), 1);
    gApp = new QApplication(gArgc, gArgv);
    return *gApp;
}

void onGuiThread(const std::function<void()>& f) {
    QApplication& app = application();
    // A blocking queued call to the own thread would wait for itself forever, so there f runs
    // directly. From another thread the caller sleeps until f has ended, which needs a GUI thread
    // that processes events. That wait is also what lets the callers' lambdas capture locals by
    // reference.
    if (QThread::currentThread() == app.thread()) {
        f();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        &app,
        [&] {
            // An exception must not travel through Qt's event handling, so it is kept here and
            // thrown again on the thread that asked.
            try {
                f();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) std::rethrow_exception(failure);
}

void markShown(QWidget& w) {
    // The counter has no lock because the calls in this file come from inside onGuiThread(). A
    // page window that is used again gets a new number, so the property changes even when the
    // widget stays the same.
    static qulonglong seq = 0;
    w.setProperty("kel.prompt", ++seq);
}

PromptWindow::PromptWindow(QWidget* parent) : QDialog(parent) {}

// The style draws the focus frame only once the keys have moved the focus in a window, and
// activating a window forgets that: a new window would hide where its first field's typing goes
// (a drop list shows no caret). Active, it shows the frame from the start.
void PromptWindow::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    if (e->type() != QEvent::ActivationChange || !isActiveWindow()) return;
    setAttribute(Qt::WA_KeyboardFocusChange, true);
    // The attribute alone repaints nothing; the focused field has to be drawn again for its frame
    // to appear.
    if (QWidget* f = focusWidget()) f->update();
}

void PromptWindow::reject() {
    // The base reject() is left out on purpose of the wait loop: Esc does not hide the window by
    // itself, the handler decides, and with no handler set nothing happens.
    if (onEscape) onEscape();
}

// Finds the button that Esc stands for. Standard buttons are matched by the Cancel flag, custom
// ones by their text without '&', blanks at the ends and case. The whole list is searched for
// "cancel" before "close", so "&Close|&Cancel" gives 2 and not 1.
unsigned escapeButton(const Message& m, const std::vector<Button>& buttons) {
    for (const char* name : {"cancel", "close"}) {
        for (const Button& b : buttons) {
            if (m.buttonTexts.empty() ? std::string_view(name) == "cancel" && b.value == Cancel
                                      : QString::fromStdString(plainLabel(b.label)).trimmed().toLower() == name)
                return b.value;
        }
    }
    // A single button can be taken by Esc whatever it says. With several and no match the answer
    // is 0, which no button from buttonsOf() has as its value, and callers read it as no Esc
    // button.
    return buttons.size() == 1 ? buttons.front().value : 0;
}

QString buttonText(const Message& m, const Button& b) {
    // Custom labels keep their '&', which Qt reads as the shortcut mark too; the standard names
    // get theirs below.
    if (!m.buttonTexts.empty()) return qs(b.label);
    switch (b.value) {
    case OK: return QStringLiteral("&OK");
    case Yes: return QStringLiteral("&Yes");
    case No: return QStringLiteral("&No");
    case Cancel: return QStringLiteral("&Cancel");
    default: return qs(b.label);
    }
}

}  // namespace desktop

using namespace desktop;

namespace {

QMessageBox::Icon qtIcon(Icon icon) {
    switch (icon) {
    case Icon::Stop: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Exclamation: return QMessageBox::Warning;
    case Icon::Information: return QMessageBox::Information;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

// Runs a prompt window until `done` is set; the window stays as it is afterwards.
void runUntil(QWidget& w, const bool& done) {
    // Each pass handles the waiting events and then sleeps until more arrive, so waiting costs no
    // processor time. The handlers that set `done` run on this same thread inside the loop, which
    // is why a plain bool is enough.
    QEventLoop loop;
    QMetaObject::Connection c = QObject::connect(&w, &QObject::destroyed, &loop, &QEventLoop::quit);
    while (!done) loop.processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(c);
}

class DesktopProgress;

}  // namespace

struct Desktop::Impl {
    std::shared_ptr<Transcript> transcript;
    std::mutex mutex;
    // The window a layout's dialogs keep open, its layout key, and the refusal it shows next.
    std::unique_ptr<PromptWindow> window;
    std::string windowKey;
    std::string refusedId, refusedReason;

    // The key is cleared even when no window is open, so a key never remains without its window.
    // Callers run this inside onGuiThread().
    void closeWindow() {
        if (window) {
            window->hide();
            window.reset();
        }
        windowKey.clear();
    }
    // Boxes are placed over the open page only while it is visible; otherwise they get no parent
    // and stand on their own.
    QWidget* parent() { return window && window->isVisible() ? window.get() : nullptr; }
    void record(std::string_view kind, json rec) {
        rec["by"] = "desktop";
        detail::record(transcript.get(), kind, std::move(rec));
    }
};

Desktop::Desktop(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Desktop::~Desktop() {
    try {
        // The last owner may let go on another thread, while widgets have to be deleted on the one
        // they belong to. A failure is swallowed because an exception leaving a destructor would
        // terminate the process.
        onGuiThread([&] { impl_->closeWindow(); });
    } catch (...) {
        // The windows go with the application; nothing more to close.
    }
}

std::unique_ptr<Desktop> Desktop::create(std::shared_ptr<Transcript> transcript) {
    // Called first so that a missing display is reported here, before there is a Desktop, and not
    // at the first prompt.
    application();
    auto impl = std::make_unique<Impl>();
    impl->transcript = std::move(transcript);
    return std::unique_ptr<Desktop>(new Desktop(std::move(impl)));
}

std::unique_ptr<Ui> openDesktop(std::shared_ptr<Transcript> transcript) { return Desktop::create(std::move(transcript)); }

void Desktop::closeWindows() {
    // Waits for a prompt that is still being answered, so a page is not closed under its own
    // dialog() call.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    onGuiThread([&] { impl_->closeWindow(); });
}

// Writes the same kind of record as message() does, for an answer that is passed in; no window is
// shown.
void Desktop::recordAnswer(const Message& m, unsigned answer) {
    json rec = detail::describe(m);
    rec["answer"] = answer;
    impl_->record("message", rec);
}

void Desktop::recordAnswer(const Dialog& d, const DialogAnswer& answer) {
    json rec = detail::describe(d);
    // The fields are written whatever the button is, whereas dialog() leaves them out of the
    // record of a cancelled page.
    rec["answer"] = json{{"button", answer.button}, {"fields", answer.fields}};
    impl_->record("dialog", rec);
}

unsigned Desktop::message(const Message& m) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Worked out before going to the GUI thread: buttonsOf() throws for a button without text, and
    // then no box has been made yet.
    const std::vector<Button> buttons = buttonsOf(m);
    const unsigned def = defaultButtonOf(m);
    unsigned answer = 0;
    onGuiThread([&] {
        QMessageBox box(impl_->parent());
        box.setObjectName(qs(m.id));
        box.setWindowTitle(qs(m.caption));
        box.setText(textOf(m.text));
        // Without this Qt guesses the format, and a text that looks like markup would be rendered
        // instead of shown as written.
        box.setTextFormat(Qt::PlainText);
        box.setIcon(qtIcon(m.icon));
        std::map<QAbstractButton*, unsigned> values;
        const unsigned esc = escapeButton(m, buttons);
        for (const Button& b : buttons) {
            // All buttons get the same role, so the role tells Qt nothing about which one cancels;
            // the default and Esc buttons are therefore named explicitly below.
            QPushButton* pb = box.addButton(buttonText(m, b), QMessageBox::ActionRole);
            pb->setObjectName(qs("button:" + plainLabel(b.label)));
            // clickedButton() answers a widget, so this map leads back from the widget to the
            // value the caller knows.
            values[pb] = b.value;
            if (b.value == def) box.setDefaultButton(pb);
            if (b.value == esc) box.setEscapeButton(pb);
        }
        markShown(box);
        box.exec();
        auto it = values.find(box.clickedButton());
        // Closed without a button (only where Esc presses one): that button.
        answer = it != values.end() ? it->second : (esc ? esc : def);
    });
    json rec = detail::describe(m);
    rec["answer"] = answer;
    impl_->record("message", rec);
    return answer;
}

namespace {
// A one-field entry window: a text, the field, OK and Cancel; `check` says why a value does not
// fit (shown in the window). Answers the value, or nullopt when cancelled.
std::optional<QString> askEntry(QWidget* parent, const std::string& id, const std::string& caption,
                                const std::string& text, QWidget* field, const std::function<QString()>& value,
                                const std::function<QString(const QString&)>& check) {
    // The window lives on the stack and owns what is put into its layouts, `field` included. The
    // caller's field pointer is therefore dead once this function returns, and the value has to be
    // read in the OK handler.
    PromptWindow w(parent);
    w.setObjectName(qs(id));
    w.setWindowTitle(qs(caption));
    w.setModal(true);
    w.setMinimumWidth(w.fontMetrics().averageCharWidth() * 48);
    auto* v = new QVBoxLayout(&w);
    auto* label = new QLabel(textOf(text));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    v->addWidget(label);
    field->setObjectName(QStringLiteral("field"));
    v->addWidget(field);
    auto* status = new QLabel;
    status->setObjectName(QStringLiteral("status"));
    status->setStyleSheet(QStringLiteral("color: #b00000"));
    status->setWordWrap(true);
    status->hide();
    v->addWidget(status);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* ok = new QPushButton(QStringLiteral("&OK"));
    ok->setObjectName(QStringLiteral("button:OK"));
    // As the default button, OK is also pressed by Enter in a line edit.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"));
    cancel->setObjectName(QStringLiteral("button:Cancel"));
    row->addWidget(ok);
    row->addWidget(cancel);
    v->addLayout(row);
    bool done = false;
    std::optional<QString> answer;
    // The handlers capture locals by reference, which holds because runUntil() keeps this function
    // on the stack until `done` is set. A value that does not fit shows the reason and leaves
    // `done` false, so the window stays open for another try. An empty `check` accepts any value.
    QObject::connect(ok, &QPushButton::clicked, &w, [&] {
        QString why = check ? check(value()) : QString();
        if (!why.isEmpty()) {
            status->setText(why);
            status->show();
            field->setFocus();
            return;
        }
        answer = value();
        done = true;
    });
    QObject::connect(cancel, &QPushButton::clicked, &w, [&] { done = true; });
    // Esc acts like Cancel: `answer` stays empty, which keeps a cancelled window apart from an
    // empty text confirmed with OK.
    w.onEscape = [&] { done = true; };
    field->setFocus();
    markShown(w);
    w.show();
    runUntil(w, done);
    return answer;
}
}  // namespace

std::optional<std::string> Desktop::enterText(const TextPrompt& p) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::optional<std::string> out;
    onGuiThread([&] {
        auto* edit = new QLineEdit(qs(p.initial));
        // A maxLength of 0 leaves Qt's own limit in place. Larger values are cut to 32767 before
        // the conversion, so a size_t beyond the range of int cannot turn negative: 40000 becomes
        // 32767.
        if (p.maxLength > 0) edit->setMaxLength(static_cast<int>(std::min<std::size_t>(p.maxLength, 32767)));
        edit->selectAll();
        auto a = askEntry(impl_->parent(), p.id, p.caption, p.text, edit, [edit] { return edit->text(); }, nullptr);
        if (a) out = ss(*a);
    });
    json rec = detail::describe(p);
    rec["answer"] = out ? json(*out) : json(nullptr);
    impl_->record("text", rec);
    return out;
}

std::optional<std::int64_t> Desktop::enterNumber(const NumberPrompt& p) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::optional<std::int64_t> out;
    onGuiThread([&] {
        // The initial number is selected as a whole, so the first key typed replaces it.
        auto* edit = new QLineEdit(QString::number(p.initial));
        edit->selectAll();
        // With limits of 1 and 10, " 7 " passes, "7.5" is not a whole number and 12 is outside the
        // limits. Digits that do not fit 64 bits fail the conversion too and get the first
        // message. Both limits are themselves allowed.
        auto check = [&](const QString& v) -> QString {
            bool ok = false;
            qlonglong n = v.trimmed().toLongLong(&ok);
            if (!ok) return QStringLiteral("\"%1\" is not a whole number").arg(v.trimmed());
            if (n < p.min || n > p.max) return QStringLiteral("%1 is not between %2 and %3").arg(n).arg(p.min).arg(p.max);
            return {};
        };
        auto a = askEntry(impl_->parent(), p.id, p.caption, p.text, edit, [edit] { return edit->text(); }, check);
        // The same trimmed text has passed `check`, so this second conversion cannot fail.
        if (a) out = a->trimmed().toLongLong();
    });
    json rec = detail::describe(p);
    rec["answer"] = out ? json(*out) : json(nullptr);
    impl_->record("number", rec);
    return out;
}

std::optional<std::size_t> Desktop::choose(const ChoicePrompt& p) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::optional<std::size_t> out;
    onGuiThread([&] {
        auto* list = new QComboBox;
        for (const std::string& o : p.options) list->addItem(qs(o));
        // An initial index outside the options is ignored, and the list stays on the entry Qt
        // selected, its first.
        if (p.initial < p.options.size()) list->setCurrentIndex(static_cast<int>(p.initial));
        auto a = askEntry(impl_->parent(), p.id, p.caption, p.text, list,
                          [list] { return QString::number(list->currentIndex()); }, nullptr);
        // The value travels through askEntry() as the index in text form. A list without options
        // has index -1, so pressing OK there gives no answer, the same as Cancel.
        if (a && a->toInt() >= 0) out = static_cast<std::size_t>(a->toInt());
    });
    json rec = detail::describe(p);
    rec["answer"] = out ? json(*out) : json(nullptr);
    impl_->record("choice", rec);
    return out;
}

std::optional<std::string> Desktop::chooseFile(const FilePrompt& p) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::optional<std::string> out;
    onGuiThread([&] {
        QFileDialog fd(impl_->parent(), qs(p.caption));
        fd.setObjectName(qs(p.id));
        // Qt's own dialog: the same on every desktop, and drivable by the tests.
        fd.setOption(QFileDialog::DontUseNativeDialog, true);
        // The answer is a path, never checked here: whoever asked decides about a file that is
        // there already (its own box would also be one that no prompt id or script answers).
        fd.setOption(QFileDialog::DontConfirmOverwrite, true);
        fd.setAcceptMode(p.mode == FilePrompt::Mode::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Saving may name a file that does not exist yet; opening accepts existing files only.
        fd.setFileMode(p.mode == FilePrompt::Mode::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (!p.filter.empty()) {
            // "PDF files|*.pdf|All files|*.*": pairs of a name and its patterns.
            std::vector<std::string> parts = linesOf(p.filter);
            QStringList filters;
            // Qt wants "name (patterns)" with blanks between patterns, so "Images|*.png;*.jpg"
            // becomes "Images (*.png *.jpg)". The condition i + 1 < size keeps the pair's second
            // half inside the vector.
            for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
                filters << qs(parts[i]) + " (" + qs(parts[i + 1]).replace(';', ' ') + ")";
            // A last part without a partner is handed to Qt as it stands: three parts give one
            // pair and this one.
            if (parts.size() % 2 == 1) filters << qs(parts.back());
            fd.setNameFilters(filters);
        }
        if (!p.initial.empty()) fd.selectFile(qs(p.initial));
        markShown(fd);
        if (fd.exec() == QDialog::Accepted && !fd.selectedFiles().isEmpty()) out = ss(fd.selectedFiles().front());
    });
    json rec = detail::describe(p);
    rec["answer"] = out ? json(*out) : json(nullptr);
    impl_->record("file", rec);
    return out;
}

std::optional<DialogAnswer> Desktop::dialog(const Dialog& d) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    DialogAnswer out;
    bool cancelled = false;
    onGuiThread([&] {
        // A layout's window stays open between its pages; so does a tagged list's, whose actions
        // show the page again.
        const std::string key = !d.windowModule.empty() ? d.windowModule + " " + d.windowLabel
                                : d.list != nullptr     ? "list " + d.id
                                                        : std::string();
        // Only a page with the same non-empty key takes over the open window. Anything else closes
        // it first, so a prompt without a key starts with a fresh window.
        if (key.empty() || key != impl_->windowKey) impl_->closeWindow();
        if (!impl_->window) {
            // Not modal itself: it stays open between its pages, and the boxes shown over it
            // (modal, its children) take the input while they show.
            impl_->window = std::make_unique<PromptWindow>();
            impl_->windowKey = key;
        }
        PromptWindow& w = *impl_->window;
        std::string refusal;
        // The reason is used only when this is the page that was refused. Both fields are cleared
        // in either case, so a reason shows at most once and never turns up later on another page.
        if (impl_->refusedId == d.id) refusal = impl_->refusedReason;
        impl_->refusedId.clear();
        impl_->refusedReason.clear();
        bool done = false;
        PageHooks hooks;
        // The result is copied out before `done` ends the loop, so the answer does not depend on
        // the page's widgets afterwards.
        hooks.pressed = [&](const PageResult& r) {
            out.button = r.button;
            out.fields = r.fields;
            done = true;
        };
        const unsigned esc = buildPage(w, d, refusal, hooks);
        w.onEscape = [&] {
            // A page without an Esc button ignores the key and keeps waiting.
            if (esc == 0) return;
            out.button = esc;
            // Esc gives back the fields the page started with, so what was typed on it is dropped.
            out.fields = detail::initialFields(d);
            done = true;
        };
        markShown(w);
        // A window kept from the page before is visible already; it is only filled anew and
        // activated.
        if (!w.isVisible()) w.show();
        w.activateWindow();
        runUntil(w, done);
        // The handler refers to locals of this call, and a window with a key outlives the call, so
        // it must not keep the handler.
        w.onEscape = nullptr;
        if (key.empty()) impl_->closeWindow();
    });
    // Only standard buttons are compared with Cancel. A custom button's value is its position,
    // which may equal the flag by number without meaning it.
    cancelled = d.buttonTexts.empty() && out.button == Cancel;
    json rec = detail::describe(d);
    rec["answer"] = cancelled ? json{{"button", out.button}} : json{{"button", out.button}, {"fields", out.fields}};
    impl_->record("dialog", rec);
    if (cancelled) return std::nullopt;
    return out;
}

void Desktop::refuse(const std::string& id, const std::string& reason) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Recorded before the GUI thread is involved, so the refusal precedes the record of the page
    // that is asked again.
    impl_->record("refused", json{{"id", id}, {"reason", reason}});
    onGuiThread([&] {
        // While the refused page is still on screen no box appears: the reason waits for the
        // caller's next dialog() with the same id. In the other case the box below blocks until it
        // is answered.
        if (impl_->window && impl_->window->isVisible() && impl_->window->objectName() == qs(id)) {
            // The page is asked again: it shows why, in its own window.
            impl_->refusedId = id;
            impl_->refusedReason = reason;
            return;
        }
        QMessageBox box(QMessageBox::Warning, QString(), textOf(reason), QMessageBox::Ok, impl_->parent());
        box.setObjectName(qs(id + ".refused"));
        markShown(box);
        box.exec();
    });
}

// ---- progress windows -----------------------------------------------------------------------

namespace {

class DesktopProgress : public detail::RecordedProgress {
public:
    DesktopProgress(ProgressPrompt p, std::shared_ptr<Transcript> t) : RecordedProgress(std::move(p), std::move(t), "desktop") {
        // p has been moved into the base by now, so build() reads prompt_ and not the parameter.
        onGuiThread([&] { build(); });
    }
    ~DesktopProgress() override {
        try {
            // In a destructor the call reaches this class's own close(), so a window still open is
            // taken down with the object.
            close();
        } catch (...) {
            // Closing a window that Qt already took away.
        }
    }

    void update(int percent, std::string_view text) override {
        take(percent, text);
        onGuiThread([&] {
            // bar_ and pct_ are children of the window and go with it. window_ is a QPointer that
            // turns null at that moment, so testing it covers them as well.
            if (!window_) return;
            // A thermometer that the layout hides appears with the first progress above 0.
            if (percent_ > 0 && !bar_->isVisible()) bar_->show();
            bar_->setValue(percent_);
            // An empty text keeps the one shown before, so a caller can move the bar alone.
            if (!text.empty()) pct_->setText(qs(std::string(text)));
            // A job running on the GUI thread leaves Qt no turn of its own; without this the bar
            // is not redrawn and a click on Cancel is not noticed.
            QCoreApplication::processEvents();
        });
    }
    bool cancelRequested() override {
        // Gives a click that is still waiting the chance to run its handler before the flag is
        // read.
        onGuiThread([&] { QCoreApplication::processEvents(); });
        return cancel_;
    }
    void close() override {
        // The destructor comes through here too, after a close() by the caller, so startClose()
        // decides whether there is still something to do.
        if (!startClose()) return;
        onGuiThread([&] {
            if (window_) window_->hide();
            // If Qt has deleted the window already, the pointer is null and the delete does
            // nothing.
            delete window_.data();
        });
        recordClose();
    }

private:
    void build() {
        const kel::re::WindowLayout* layout = nullptr;
        try {
            layout = prompt_.windowModule.empty() ? &kel::re::findWindow("KelRpt$KelRptShared", "PROGRESSWINDOW")
                                                  : &kel::re::findWindow(prompt_.windowModule, prompt_.windowLabel);
        } catch (const kel::Error&) {
            // A prompt that names a layout which cannot be found gets the shared progress window
            // instead. If that one is missing as well, the error leaves build() and the
            // constructor.
            layout = &kel::re::findWindow("KelRpt$KelRptShared", "PROGRESSWINDOW");
        }
        auto* w = new PromptWindow;
        window_ = w;
        w->setObjectName(qs(prompt_.id));
        w->setWindowTitle(qs(prompt_.caption.empty() ? layout->caption : prompt_.caption));
        // The window is shown without a loop of its own, so this setting is what keeps input away
        // from the application's other windows meanwhile.
        w->setWindowModality(Qt::ApplicationModal);
        QFont font(qs(layout->font.name), layout->font.size);
        w->setFont(font);
        // The factors come from the font actually used, so the controls grow together with their
        // text.
        const Scale sc = scaleOf(font);
        auto rect = [&](const kel::re::WindowControl& c) {
            // Layout units are multiplied and the fraction is dropped: with sc.x at 1.5, a width
            // of 15 units is int(22.5) = 22 pixels.
            return QRect(int(c.x * sc.x), int(c.y * sc.y), int(c.width * sc.x), int(c.height * sc.y));
        };
        w->setFixedSize(int(layout->width * sc.x), int(layout->height * sc.y));
        for (const kel::re::WindowControl& c : layout->controls) {
            // The labels are compared exactly, capitals included; a control with another label is
            // left out of the window.
            if (c.label == "?PROGRESS:THERMOMETER") {
                bar_ = new QProgressBar(w);
                bar_->setObjectName(QStringLiteral("thermometer"));
                bar_->setRange(0, 100);
                bar_->setTextVisible(false);
                bar_->setGeometry(rect(c));
                bar_->setVisible(!c.hidden);
            } else if (c.label == "?PROGRESS:USERSTRING") {
                user_ = new QLabel(qs(prompt_.text), w);
                user_->setObjectName(QStringLiteral("usertext"));
                user_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
                user_->setGeometry(rect(c));
            } else if (c.label == "?PROGRESS:PCTTEXT") {
                pct_ = new QLabel(w);
                pct_->setObjectName(QStringLiteral("pcttext"));
                pct_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
                pct_->setGeometry(rect(c));
            } else if (c.label == "?PROGRESS:CANCEL") {
                auto* b = new QPushButton(qs(c.text), w);
                b->setObjectName(QStringLiteral("button:Cancel"));
                b->setGeometry(rect(c));
                b->setVisible(!c.hidden);
                // Both the prompt and the layout have to allow it before the button can be
                // pressed.
                b->setEnabled(prompt_.cancelEnabled && !c.disabled);
                QObject::connect(b, &QPushButton::clicked, w, [this] { requestCancel(); });
            }
        }
        // A layout may lack these two; stand-alone widgets are made for them so that update() can
        // use both pointers without testing them.
        if (bar_ == nullptr) bar_ = new QProgressBar(w);
        if (pct_ == nullptr) pct_ = new QLabel(w);
        w->onEscape = [this] {
            // Esc follows the same permission as the button. It only asks for the cancel; the
            // window stays until close().
            if (prompt_.cancelEnabled) requestCancel();
        };
        markShown(*w);
        w->show();
        // Lets the window be drawn now, since the first update() may come only after a long step.
        QCoreApplication::processEvents();
    }
    QPointer<PromptWindow> window_;
    QProgressBar* bar_ = nullptr;
    QLabel* user_ = nullptr;
    QLabel* pct_ = nullptr;
};

}  // namespace

std::unique_ptr<Progress> Desktop::openProgress(const ProgressPrompt& p) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // A page still open from earlier prompts is closed first, so it does not stand behind the
    // progress window.
    onGuiThread([&] { impl_->closeWindow(); });
    impl_->record("progress.open", detail::describe(p));
    // The progress object holds its own share of the transcript, so it can go on recording after
    // this Desktop is gone.
    return std::make_unique<DesktopProgress>(p, impl_->transcript);
}

}  // namespace kel::ui
