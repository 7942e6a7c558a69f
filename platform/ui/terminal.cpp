/*
 * Puts prompts to the user as lines of text and reads the answers from an input stream. A prompt
 * method holds the mutex, describes the prompt as a JSON record, prints a heading, reads lines
 * through one shared reader, then adds "answer" and "by" to the record and writes it before it
 * returns or throws. An empty line stands for the default, while end of input is a separate
 * outcome that cancels or picks a button. A progress window is an object of its own that shares
 * the streams and the transcript, and reads input only when polling shows some is ready.
 */
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>

#include "platform/runtime/text.h"
#include "platform/ui/prompt_json.h"
#include "platform/ui/ui.h"

using nlohmann::json;

namespace kel::ui {
namespace {

// A number as a number field takes it: digits, a leading minus, a decimal part after a point.
bool isNumberText(const std::string& s) {
    // Starts behind a leading minus. For "-12.5" i goes from 1 to 3 over the digits, past the
    // point to 4, then to 5, the length, so the text passes.
    std::size_t i = s.empty() || s[0] != '-' ? 0 : 1;
    // Advances the shared i over a run of digits and reports whether it moved. Both sides of the
    // point need at least one digit, so "-", ".5" and "5." are refused.
    auto digits = [&] {
        std::size_t from = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        return i > from;
    };
    if (!digits()) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    // Anything left over refuses the text: "12a" stops at 2 of 3, and "1e3" at 1 of 3.
    return i == s.size();
}

// The button that end of input presses: Cancel where it is shown (the flag, or a button labelled
// "Cancel"), else "Close" (what closing the window does), else the only button; 0 when the box
// shows several and none of them cancels.
unsigned endOfInputButton(const Message& m, const std::vector<Button>& buttons) {
    // The names form the outer loop, so a Cancel that stands after a Close still wins. Boxes built
    // from flags can match only in the "cancel" round, by value, since no flag means close.
    for (const char* name : {"cancel", "close"})
        for (const auto& b : buttons)
            if (m.buttonTexts.empty() ? std::string_view(name) == "cancel" && b.value == Cancel
                                      : rt::lowerAscii(plainLabel(b.label)) == name)
                return b.value;
    return buttons.size() == 1 ? buttons.front().value : 0;
}

// Never returns. Callers write their transcript record first, because nothing after this call
// runs.
[[noreturn]] void inputEnded(const char* kind, const std::string& id, const std::string& caption) {
    throw Unanswered(std::string("end of input: the ") + kind + " " + id + " (\"" + caption +
                     "\") shows no Cancel to take");
}

void heading(std::ostream& out, const std::string& caption, const std::string& text) {
    out << "\n";
    if (!caption.empty()) out << "== " << caption << " ==\n";
    for (const auto& line : linesOf(text)) out << line << "\n";
}

// A bar of fixed width redrawn in place with '\r'; redrawn only when what it shows changes.
class TerminalProgress : public Progress {
public:
    TerminalProgress(ProgressPrompt p, std::ostream& bar, std::istream& in, int pollFd, std::shared_ptr<Transcript> t)
        : prompt_(std::move(p)), bar_(bar), in_(in), pollFd_(pollFd), transcript_(std::move(t)) {
        // Reads from prompt_ because p has already been moved from. This is the text shown until
        // an update brings another.
        text_ = prompt_.text;
        if (pollFd_ >= 0) bar_ << "(type c and Enter to cancel)\n";
        draw();
    }
    ~TerminalProgress() override { close(); }

    void update(int percent, std::string_view text) override {
        int p = std::clamp(percent, 0, 100);
        std::string t = text.empty() ? text_ : std::string(text);
        // Counted before the comparison below, so the number in the transcript is that of calls,
        // not of redraws.
        ++updates_;
        if (p == percent_ && t == text_) return;
        percent_ = p;
        text_ = std::move(t);
        draw();
    }

    bool cancelRequested() override {
        // Once cancel is set no more input is consumed, so "progress.cancel" is recorded at most
        // once per window.
        if (cancel_ || pollFd_ < 0) return cancel_;
        // The timeout of 0 makes poll return at once. The getline below, which can wait, is
        // reached only when input is reported ready. A line other than "c" or "cancel" is consumed
        // and dropped.
        pollfd pfd{pollFd_, POLLIN, 0};
        if (::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN)) {
            std::string line;
            const auto wanted = [&] { return rt::lowerAscii(rt::trimWhitespace(line)); };
            if (std::getline(in_, line) && (wanted() == "c" || wanted() == "cancel")) {
                cancel_ = true;
                detail::record(transcript_.get(), "progress.cancel",
                               json{{"id", prompt_.id}, {"percent", percent_}, {"text", text_}, {"updates", updates_}});
            }
        }
        return cancel_;
    }

    void close() override {
        if (closed_) return;
        // Set before the output, so that if something below throws, the destructor's call returns
        // at once instead of closing again.
        closed_ = true;
        bar_ << "\n" << std::flush;
        detail::record(transcript_.get(), "progress.close",
                       json{{"id", prompt_.id}, {"percent", percent_}, {"text", text_}, {"updates", updates_},
                            {"cancelled", cancel_}});
    }

private:
    void draw() {
        constexpr int kWidth = 30;
        // Integer division rounds down: 50 gives 15 marks and 99 gives 29, so the bar is full only
        // at 100. The clamp in update() keeps both string lengths below from going negative.
        int filled = percent_ * kWidth / 100;
        std::string line = "\r" + prompt_.caption + " [" + std::string(static_cast<size_t>(filled), '#') +
                           std::string(static_cast<size_t>(kWidth - filled), '.') + "] ";
        std::string pct = std::to_string(percent_) + "%";
        // Pads the percentage to four characters so the text behind it does not shift: "7%" gets
        // two spaces, "100%" none. The min keeps the unsigned subtraction from wrapping.
        line += std::string(4 - std::min<size_t>(4, pct.size()), ' ') + pct + " " + text_;
        // Blank out what a longer previous line left behind.
        size_t shown = line.size();
        // After a line of 50 characters, one of 45 gets 5 spaces. The unpadded 45 is then
        // remembered, since the spaces have already cleared the rest.
        if (shown < lastWidth_) line += std::string(lastWidth_ - shown, ' ');
        lastWidth_ = shown;
        bar_ << line << std::flush;
    }

    ProgressPrompt prompt_;
    std::ostream& bar_;
    std::istream& in_;
    int pollFd_;
    std::shared_ptr<Transcript> transcript_;
    int percent_ = 0;
    std::string text_;
    std::uint64_t updates_ = 0;
    size_t lastWidth_ = 0;
    bool cancel_ = false;
    bool closed_ = false;
};

}  // namespace

// The streams are held by reference and must outlive this object. A pollFd of 0 or more has to
// belong to the same input as `in`, because progress polls the one and then reads from the other.
Terminal::Terminal(std::istream& in, std::ostream& out, std::ostream& bar, int pollFd, std::shared_ptr<Transcript> transcript)
    : in_(in), out_(out), bar_(bar), pollFd_(pollFd), transcript_(std::move(transcript)) {}

Terminal::~Terminal() = default;

std::unique_ptr<Terminal> Terminal::onStdio(std::shared_ptr<Transcript> transcript) {
    return std::make_unique<Terminal>(std::cin, std::cerr, std::cerr, STDIN_FILENO, std::move(transcript));
}

std::optional<std::string> Terminal::readLine() {
    // Questions end in "> " without a line break, so they are flushed before the wait for input.
    out_ << std::flush;
    std::string line;
    // No value means end of input or a failed stream. An empty line comes back as an empty string,
    // and callers rely on that difference to tell cancelling from taking the default.
    if (!std::getline(in_, line)) return std::nullopt;
    // Input with "\r\n" line ends would otherwise leave a '\r' that keeps an empty line from
    // counting as empty.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

unsigned Terminal::message(const Message& m) {
    // Held until the answer is in, so prompts from several threads do not mix; another thread's
    // prompt waits for this one.
    std::lock_guard<std::mutex> lock(mutex_);
    json rec = detail::describe(m);
    auto buttons = buttonsOf(m);
    unsigned def = defaultButtonOf(m);
    heading(out_, m.caption, m.text);
    while (true) {
        for (const auto& b : buttons) out_ << "[" << b.value << "] " << plainLabel(b.label) << (b.value == def ? " (default)" : "") << "  ";
        out_ << "> ";
        auto line = readLine();
        // 0 means no answer yet, which works because button values start at 1.
        unsigned answer = 0;
        if (!line) {
            answer = endOfInputButton(m, buttons);
            if (answer == 0) {
                // The question is recorded with a null answer before the throw, so the transcript
                // shows where the input ran out.
                rec["answer"] = nullptr;
                rec["by"] = "terminal";
                detail::record(transcript_.get(), "message", rec);
                inputEnded("message box", m.id, m.caption);
            }
        } else {
            std::string want = rt::lowerAscii(rt::trimWhitespace(*line));
            if (want.empty()) answer = def;
            for (const auto& b : buttons) {
                // A button can be named by number or by label, without regard to case or '&':
                // "&Retry" numbered 1 is taken for "1", "retry" or "RETRY".
                if (want == std::to_string(b.value) || want == rt::lowerAscii(plainLabel(b.label))) answer = b.value;
            }
        }
        if (answer != 0) {
            rec["answer"] = answer;
            rec["by"] = "terminal";
            detail::record(transcript_.get(), "message", rec);
            return answer;
        }
        out_ << "Please answer with a button's number or text.\n";
    }
}

std::optional<std::string> Terminal::enterText(const TextPrompt& p) {
    std::lock_guard<std::mutex> lock(mutex_);
    json rec = detail::describe(p);
    heading(out_, p.caption, p.text);
    out_ << "[" << p.initial << "] (Enter keeps it, end of input cancels) > ";
    auto line = readLine();
    std::optional<std::string> answer;
    if (line) {
        // The line is not trimmed here, so spaces are part of the answer and a line of spaces does
        // not select the initial text.
        answer = line->empty() ? p.initial : *line;
        // The cut is counted in bytes and applies to the initial text too: with a limit of 4,
        // "abcdef" becomes "abcd".
        if (p.maxLength != 0 && answer->size() > p.maxLength) answer->resize(p.maxLength);
    }
    rec["answer"] = answer ? json(*answer) : json(nullptr);
    rec["by"] = "terminal";
    detail::record(transcript_.get(), "text", rec);
    return answer;
}

std::optional<std::int64_t> Terminal::enterNumber(const NumberPrompt& p) {
    std::lock_guard<std::mutex> lock(mutex_);
    json rec = detail::describe(p);
    heading(out_, p.caption, p.text);
    std::optional<std::int64_t> answer;
    while (true) {
        out_ << "[" << p.initial << "] > ";
        auto line = readLine();
        if (!line) break;
        std::string s(rt::trimWhitespace(*line));
        if (s.empty()) {
            answer = p.initial;
            break;
        }
        try {
            std::size_t used = 0;
            std::int64_t n = std::stoll(s, &used);
            // stoll stops at the first character it cannot use, so "12abc" gives 12 with used 2 of
            // 5 and is asked again. Text without a number, or one too large, throws and ends in
            // the same question.
            if (used == s.size() && n >= p.min && n <= p.max) {
                answer = n;
                break;
            }
        } catch (const std::exception&) {
        }
        out_ << "Please enter a whole number from " << p.min << " to " << p.max << ".\n";
    }
    rec["answer"] = answer ? json(*answer) : json(nullptr);
    rec["by"] = "terminal";
    detail::record(transcript_.get(), "number", rec);
    return answer;
}

std::optional<std::size_t> Terminal::choose(const ChoicePrompt& p) {
    std::lock_guard<std::mutex> lock(mutex_);
    json rec = detail::describe(p);
    heading(out_, p.caption, p.text);
    std::optional<std::size_t> answer;
    for (std::size_t i = 0; i < p.options.size(); ++i) {
        out_ << "  " << (i + 1) << ". " << p.options[i] << (i == p.initial ? " (default)" : "") << "\n";
    }
    // With no options nothing is asked, and the prompt is recorded and returned as if cancelled.
    while (!p.options.empty()) {
        out_ << "> ";
        auto line = readLine();
        if (!line) break;
        std::string s(rt::trimWhitespace(*line));
        if (s.empty()) {
            // A default beyond the list falls back to the first option.
            answer = p.initial < p.options.size() ? p.initial : 0;
            break;
        }
        try {
            std::size_t used = 0;
            long n = std::stol(s, &used);
            // The test for n >= 1 comes before the cast, since a negative number would turn into a
            // huge unsigned one. The list is shown from 1, so answer "3" returns index 2.
            if (used == s.size() && n >= 1 && static_cast<std::size_t>(n) <= p.options.size()) {
                answer = static_cast<std::size_t>(n - 1);
                break;
            }
        } catch (const std::exception&) {
        }
        out_ << "Please answer with an option's number.\n";
    }
    rec["answer"] = answer ? json(*answer) : json(nullptr);
    rec["by"] = "terminal";
    detail::record(transcript_.get(), "choice", rec);
    return answer;
}

std::optional<std::string> Terminal::chooseFile(const FilePrompt& p) {
    std::lock_guard<std::mutex> lock(mutex_);
    json rec = detail::describe(p);
    heading(out_, p.caption, p.text);
    out_ << (p.mode == FilePrompt::Mode::Save ? "Save as" : "Open") << " [" << p.initial << "] > ";
    auto line = readLine();
    std::optional<std::string> answer;
    if (line) {
        std::string s(rt::trimWhitespace(*line));
        if (s.empty()) s = p.initial;
        // Enter without a proposed path leaves no answer, the same result as end of input.
        if (!s.empty()) answer = s;
    }
    rec["answer"] = answer ? json(*answer) : json(nullptr);
    rec["by"] = "terminal";
    detail::record(transcript_.get(), "file", rec);
    return answer;
}

std::optional<DialogAnswer> Terminal::dialog(const Dialog& d) {
    std::lock_guard<std::mutex> lock(mutex_);
    json rec = detail::describe(d);
    heading(out_, d.caption, d.text);
    DialogAnswer out;
    // Filled before the questions, because a field left with Enter, or not reached before the
    // input ends, is not written below.
    out.fields = detail::initialFields(d);
    bool ended = false;
    for (const auto& f : d.fields) {
        if (ended) break;
        while (true) {
            out_ << "  " << (f.label.empty() ? f.name : f.label);
            if (!f.options.empty()) {
                out_ << " (";
                for (std::size_t i = 0; i < f.options.size(); ++i) out_ << (i ? "/" : "") << f.options[i];
                out_ << ")";
            }
            if (f.kind == Field::Kind::Check) out_ << " (1/0)";
            out_ << " [" << f.value << "] > ";
            auto line = readLine();
            if (!line) {
                // Leaves this field and, through the test at the top of the loop, the remaining
                // ones; the button question is skipped as well.
                ended = true;
                break;
            }
            std::string s(rt::trimWhitespace(*line));
            // Enter keeps the initial value without running the checks, which is why the initial
            // value itself has to fit.
            if (s.empty()) break;
            std::string why;
            if (f.kind == Field::Kind::Check && s != "0" && s != "1") why = "\"" + s + "\": type 1 (checked) or 0.";
            if (f.kind == Field::Kind::Choice && !f.options.empty() &&
                std::find(f.options.begin(), f.options.end(), s) == f.options.end())
                why = "\"" + s + "\" is not one of the choices shown.";
            if (f.kind == Field::Kind::Number && !isNumberText(s)) why = "\"" + s + "\" is not a number.";
            // The field's own check runs only on text that passed the test for its kind. It is
            // called with the mutex held, so it must not open a prompt on this terminal.
            if (why.empty() && f.check) why = f.check(s);
            if (why.empty()) {
                out.fields[f.name] = s;
                break;
            }
            out_ << "  " << why << "\n";
        }
    }
    // The dialog's buttons are put into a Message so that the helpers for message boxes also serve
    // here.
    Message asMessage = detail::buttonsAsMessage(d);
    auto buttons = buttonsOf(asMessage);
    unsigned def = defaultButtonOf(asMessage);
    while (!ended) {
        for (const auto& b : buttons) out_ << "[" << b.value << "] " << plainLabel(b.label) << (b.value == def ? " (default)" : "") << "  ";
        out_ << "> ";
        auto line = readLine();
        if (!line) {
            ended = true;
            break;
        }
        std::string want = rt::lowerAscii(rt::trimWhitespace(*line));
        unsigned answer = want.empty() ? def : 0;
        for (const auto& b : buttons) {
            if (want == std::to_string(b.value) || want == rt::lowerAscii(plainLabel(b.label))) answer = b.value;
        }
        if (answer != 0) {
            out.button = answer;
            break;
        }
        out_ << "Please answer with a button's number or text.\n";
    }
    if (ended) {
        // End of input need not cancel a dialog. If OK is the only button, it is pressed, and the
        // answer holds the values typed so far with the initial ones for the rest.
        out.button = endOfInputButton(asMessage, buttons);
        if (out.button == 0) {
            rec["answer"] = nullptr;
            rec["by"] = "terminal";
            detail::record(transcript_.get(), "dialog", rec);
            inputEnded("dialog", d.id, d.caption);
        }
    }
    rec["by"] = "terminal";
    // Only the Cancel flag makes the result empty. With texts such as "&Next|&Cancel", Cancel is
    // button 2 and is returned with the fields, so the caller has to test for it.
    bool cancelled = d.buttonTexts.empty() && out.button == Cancel;
    rec["answer"] = cancelled ? json{{"button", out.button}} : json{{"button", out.button}, {"fields", out.fields}};
    detail::record(transcript_.get(), "dialog", rec);
    if (cancelled) return std::nullopt;
    return out;
}

// The user is told why and answers the page again.
void Terminal::refuse(const std::string& id, const std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    detail::record(transcript_.get(), "refused", json{{"id", id}, {"reason", reason}, {"by", "terminal"}});
    out_ << "\n";
    for (const auto& line : linesOf(reason)) out_ << "! " << line << "\n";
}

std::unique_ptr<Progress> Terminal::openProgress(const ProgressPrompt& p) {
    std::lock_guard<std::mutex> lock(mutex_);
    json rec = detail::describe(p);
    rec["by"] = "terminal";
    detail::record(transcript_.get(), "progress.open", rec);
    // The window keeps references to the streams and a share of the transcript, but none to this
    // Terminal, so the streams must outlive it.
    return std::make_unique<TerminalProgress>(p, bar_, in_, pollFd_, transcript_);
}

}  // namespace kel::ui
