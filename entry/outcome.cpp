#include "entry/outcome.h"

#include <unistd.h>

#include <cctype>

#include <memory>
#include <mutex>
#include <optional>

#include "reports/base/library.h"
#include "platform/dict/errorclass.h"
#include "platform/dict/globals.h"
#include "platform/runtime/outcome.h"
#include "platform/runtime/text.h"
#include "platform/ui/desktop/desktop.h"
#include "platform/ui/ui.h"

namespace kel::entry {
using namespace kel::base;
namespace {

// The [Interface] keys of the last settings object given to InstallDefaultInterface.
struct InterfaceSettings {
    std::string answers, transcript;
    bool terminal = false;
    std::string kind;  // "desktop", "terminal", "headless" or empty
};

std::mutex gInterfaceMutex;
std::optional<InterfaceSettings> gSettings;
const kel::ui::Ui* gDefault = nullptr;  // the interface this library installed, while in use

// Every prompt of the default interface leaves a line in the debug log with its answer, so a
// host shows what was asked and taken on the user's behalf.
class TracedUi : public kel::ui::Ui {
public:
    explicit TracedUi(std::unique_ptr<kel::ui::Ui> inner) : inner_(std::move(inner)) {}

    unsigned message(const kel::ui::Message& m) override {
        unsigned b = inner_->message(m);
        trace("message", m.id, m.caption, m.text, "button " + std::to_string(b));
        return b;
    }
    std::optional<std::string> enterText(const kel::ui::TextPrompt& p) override {
        auto a = inner_->enterText(p);
        trace("text", p.id, p.caption, p.text, a ? "\"" + *a + "\"" : "cancelled");
        return a;
    }
    std::optional<std::int64_t> enterNumber(const kel::ui::NumberPrompt& p) override {
        auto a = inner_->enterNumber(p);
        trace("number", p.id, p.caption, p.text, a ? std::to_string(*a) : "cancelled");
        return a;
    }
    std::optional<std::size_t> choose(const kel::ui::ChoicePrompt& p) override {
        auto a = inner_->choose(p);
        trace("choice", p.id, p.caption, p.text,
              a && *a < p.options.size() ? "\"" + p.options[*a] + "\"" : "cancelled");
        return a;
    }
    std::optional<std::string> chooseFile(const kel::ui::FilePrompt& p) override {
        auto a = inner_->chooseFile(p);
        trace("file", p.id, p.caption, p.text, a ? "\"" + *a + "\"" : "cancelled");
        return a;
    }
    std::optional<kel::ui::DialogAnswer> dialog(const kel::ui::Dialog& d) override {
        auto a = inner_->dialog(d);
        // The fields may hold secrets; the button says enough.
        trace("dialog", d.id, d.caption, d.text, a ? "button " + std::to_string(a->button) : "cancelled");
        return a;
    }
    std::unique_ptr<kel::ui::Progress> openProgress(const kel::ui::ProgressPrompt& p) override {
        return inner_->openProgress(p);
    }
    void refuse(const std::string& id, const std::string& reason) override {
        trace("refused", id, "", reason, "refused");
        inner_->refuse(id, reason);
    }

private:
    static void trace(const char* kind, const std::string& id, const std::string& caption, const std::string& text,
                      const std::string& answer) {
        // Written whatever GLO:ShowDebug says: with no interface of its own, the host's debug
        // output is where its user sees what was asked and answered.
        DebugLog().Write("KelRpt:Prompt " + std::string(kind) + " " + id + " \"" + caption + "\": " + text + " -> " + answer,
                         "", 1, 0, 1);
    }
    std::unique_ptr<kel::ui::Ui> inner_;
};

std::unique_ptr<kel::ui::Ui> makeDefault(const InterfaceSettings& s) {
    using kel::ui::Scripted;
    if (!s.kind.empty() && s.kind != "desktop" && s.kind != "terminal" && s.kind != "headless")
        throw kel::Error("[Interface] Kind=" + s.kind + " names no interface (desktop, terminal or headless)");
    std::shared_ptr<kel::ui::Transcript> transcript;
    if (!s.transcript.empty()) transcript = kel::ui::Transcript::toFile(s.transcript);
    // The user sees the windows: no trace of the prompts is needed.
    if (s.kind == "desktop") return kel::ui::openDesktop(transcript);
    if ((s.terminal || s.kind == "terminal") && ::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO))
        return std::make_unique<TracedUi>(kel::ui::Terminal::onStdio(transcript));
    if (!s.answers.empty())
        return std::make_unique<TracedUi>(Scripted::fromFile(s.answers, Scripted::Mode::Defaults, transcript));
    return std::make_unique<TracedUi>(Scripted::empty(Scripted::Mode::Defaults, transcript));
}

bool isOn(const std::string& v) { return v == "1" || v == "yes" || v == "Yes" || v == "true" || v == "on"; }

}  // namespace

void NoteFailure(std::string_view message) { kel::rt::noteFailure(message); }
void NoteNothing(std::string_view why) { kel::rt::noteNothing(why); }

EntryOutcome LastOutcome() {
    EntryOutcome o;
    if (auto failure = kel::rt::notedFailure()) {
        o.failed = true;
        o.message = *failure;
    } else if (kel::rt::producedOutput()) {
        o.produced = true;
    } else if (auto why = kel::rt::notedNothing()) {
        o.message = *why;
    }
    return o;
}

void InstallDefaultInterface(const kel::dict::IniClass* settings) {
    std::lock_guard<std::mutex> lock(gInterfaceMutex);
    if (settings != nullptr) {
        InterfaceSettings s;
        s.answers = settings->Fetch("Interface", "Answers", "");
        s.transcript = settings->Fetch("Interface", "Transcript", "");
        s.terminal = isOn(settings->Fetch("Interface", "Terminal", ""));
        s.kind = kel::rt::lowerAscii(settings->Fetch("Interface", "Kind", ""));
        gSettings = s;
    }
    if (kel::ui::installed()) {
        const bool ours = gDefault != nullptr && &kel::ui::current() == gDefault;
        if (!ours || settings == nullptr) return;
    }
    const InterfaceSettings s = gSettings.value_or(InterfaceSettings{});
    std::unique_ptr<kel::ui::Ui> ui;
    try {
        ui = makeDefault(s);
    } catch (...) {
        // A transcript or answers file that cannot be used must not leave the host without an
        // interface: the plain default takes over and the failure goes on to the caller.
        auto plain = std::make_unique<TracedUi>(kel::ui::Scripted::empty(kel::ui::Scripted::Mode::Defaults));
        gDefault = plain.get();
        kel::ui::setCurrent(std::move(plain));
        throw;
    }
    gDefault = ui.get();
    kel::ui::setCurrent(std::move(ui));
}

void RemoveDefaultInterface() {
    std::lock_guard<std::mutex> lock(gInterfaceMutex);
    if (gDefault != nullptr && kel::ui::installed() && &kel::ui::current() == gDefault) kel::ui::setCurrent(nullptr);
    gDefault = nullptr;
    gSettings.reset();
}

namespace detail {

void beginCall() { kel::rt::clearNotedFailure(); }

namespace {
// Traces the failure and, unless it was shown already, shows it (prompt "entry.failed").
void tellFailure(const char* entry, std::string_view message, bool shown) {
    Trace("KelRpt:" + std::string(entry) + " failed: " + std::string(message));
    if (shown) return;
    kel::ui::Message m;
    m.id = "entry.failed";
    m.caption = kel::dict::SYSTEMID::RECORD.Caption;
    m.text = std::string(message);
    m.icon = kel::ui::Hand;
    m.buttons = kel::ui::OK;
    kel::ui::current().message(m);
}
}  // namespace

void failCall(const char* entry, std::string_view message, bool shown) noexcept {
    try {
        NoteFailure(message);
        kel::dict::GlobalResponse = kel::dict::RequestCancelled;
        kel::rt::takeUnshownFailure();  // the failure that ends the call is the one shown
        tellFailure(entry, message, shown);
    } catch (...) {
        // The outcome holds the failure; a UI that cannot show it has nothing more to say.
    }
}

void endCall(const char* entry) noexcept {
    try {
        if (auto unshown = kel::rt::takeUnshownFailure()) tellFailure(entry, *unshown, false);
    } catch (...) {
        // As in failCall: the outcome holds the failure.
    }
}

}  // namespace detail
}  // namespace kel::entry
