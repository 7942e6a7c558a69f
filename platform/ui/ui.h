#pragma once
// kel::ui: every message box, dialog, wizard page and progress window of the system goes through
// the one interface Ui. No code outside platform/ui reads a terminal or a script.
//
// Implementations:
//   Scripted  answers from a JSON answers file (format below) and records every prompt and its
//             answer in a transcript. Mode::Strict (tests): a prompt with no answer throws
//             Unanswered. Mode::Defaults (the CLI, headless): it takes the default and says so
//             on stderr, one line per prompt.
//   Terminal  asks on a terminal: the text, the buttons by number; a progress bar with its
//             percentage on stderr.
//   Desktop   every prompt a real window on Qt 6 Widgets (platform/ui/desktop/desktop.h, target
//             kel_ui_desktop): dialogs drawn from their window layouts, tagged lists as tables.
//
// ---- Refused answers ----------------------------------------------------------------------------
// A page or dialog that cannot take the answer it got (Next while its condition does not hold,
// Finish with a choice missing, two values that do not go together) calls refuse(id, reason)
// instead of showing itself again without a word. The terminal says why and the caller asks
// again; a script would give the same answer again, so the scripted UI writes the refusal to the
// transcript and ends the run at once: refuse() throws Refused "<id>: <reason>".
// A field's own check (Field::check: a date that is not in the calendar) is applied by the UI
// while the field is answered: the terminal asks the field again with the reason, a scripted
// value that the check refuses is a ScriptError.
//
// Every prompt carries a stable prompt id chosen by the caller ("warning.35",
// "report.printoptions", "report.pdfname"), a caption and a text. Answers files key on these.
//
// ---- Answers file ------------------------------------------------------------------------------
// A JSON object {"answers": [ ... ]} (or just the array). Each answer is an object; it matches a
// prompt when every key it gives matches:
//   "id"            the prompt id, exactly               "idRegex"       RE2 regex, searched
//   "caption"       a substring of the caption           "captionRegex"  regex, searched
//   "text"          a substring of the text              "textRegex"     regex, searched
//   "kind"          "message", "text", "number", "choice", "file", "dialog" or "progress"
// and says how often it may be used:
//   "times"         how many prompts it answers (default 1), or "repeat": true for every one.
// The first answer in file order that matches and is not used up answers the prompt. What it
// answers, by kind of prompt:
//   message   "button": 1, 2, 4, 64 or a button's number when the buttons are a text, or a name:
//             "OK", "Yes", "No", "Cancel", or the button's text with or without '&' ("&Retry").
//             A button that the box does not show is an error (ScriptError), never a guess.
//   text      "value": "text", or "cancel": true
//   number    "value": 42 (or "42"), or "cancel": true; outside the prompt's range is an error
//   choice    "value": "the option's text", or "index": 0-based number, or "cancel": true
//   file      "path": "/where/it.pdf", "proposed": true (the name the dialog proposes, as a
//             user pressing Enter; an error when it proposes none), or "cancel": true
//   dialog    "fields": {"Name": "value", ...} (fields not named keep their initial values; a
//             name the dialog does not have, or a value its field refuses, is an error),
//             "button" as for a message box
//             (default the dialog's default button), or "cancel": true
//   progress  "cancelAt": percent (cancel is requested once an update reaches it), or
//             "cancelAfter": n (after n updates). A progress window needs no answer.
// Regexes are matched in time linear in the text (RE2: no back-references or look-arounds).
// An unknown key, a wrong type or a value that does not fit the prompt is a ScriptError naming
// the file and the answer's position in the list. A file that is not valid JSON is a ScriptError
// naming the file, the line, the column and the byte offset.
//
// ---- Transcript ----------------------------------------------------------------------------------
// One JSON object per line, in the order the prompts were shown:
//   {"seq":1,"kind":"message","id":"warning.35","caption":"...","text":"...","icon":"exclamation",
//    "buttons":[{"value":1,"label":"OK"}],"default":1,"answer":1,"by":"answer 3"}
// "by" is "answer N" (1-based, its place in the answers file), "default" (taken because nothing
// answered), "unanswered" (Strict: written just before Unanswered is thrown; "answer" is null),
// or "terminal". A refused answer writes {"seq":..,"kind":"refused","id":"...","reason":"..."}.
// A cancelled entry or file dialog has "answer": null. Progress windows write "progress.open", "progress.cancel" (when a
// cancel is first requested) and "progress.close" (with the last percent and text and the number
// of updates); updates in between are not written, so a long run keeps a short transcript.
//
// ---- Threads ------------------------------------------------------------------------------------
// setCurrent() is called by the host (or a test) before any report runs; current() may then be
// used from every thread, and both implementations serialise their prompts.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/error.h"

namespace kel::os {
class WritableFile;
}  // namespace kel::os

namespace kel::ui {

// ---- errors -------------------------------------------------------------------------------------
// A prompt that a Strict scripted UI has no answer for, or that a terminal whose input has ended
// cannot answer (no Cancel to take). The message names the kind, the prompt id and the caption.
class Unanswered : public kel::Error {
public:
    explicit Unanswered(const std::string& what) : kel::Error(what) {}
};
// An answers file that cannot be read, does not parse, or answers something that does not fit.
class ScriptError : public kel::Error {
public:
    explicit ScriptError(const std::string& what) : kel::Error(what) {}
};
// An answer the prompt's owner refused, from a UI that cannot answer otherwise (see refuse()).
class Refused : public kel::Error {
public:
    explicit Refused(const std::string& what) : kel::Error(what) {}
};

// ---- message boxes ------------------------------------------------------------------------------
// The runtime's answers: the button pressed. Combine flags for the buttons shown.
constexpr unsigned OK = 1;
constexpr unsigned Yes = 2;
constexpr unsigned No = 4;
constexpr unsigned Cancel = 64;

enum class Icon { None, Stop, Question, Exclamation, Information };
constexpr Icon Hand = Icon::Stop;  // the stock "hand" icon is the stop icon

struct Message {
    std::string id;
    std::string caption;
    std::string text;           // '|' starts a new line
    Icon icon = Icon::None;
    unsigned buttons = OK;      // OK|Yes|No|Cancel flags; used when buttonTexts is empty
    std::string buttonTexts;    // "&Yes|&No": buttons numbered 1, 2, ... in this order
    unsigned defaultButton = 0; // a flag, or a number for buttonTexts; 0 = the first button
};

// One button as shown: its answer value and its label ("OK", "&Yes").
struct Button {
    unsigned value;
    std::string label;
};
// The buttons of a message in the order shown. Flags show in the order OK, Yes, No, Cancel; no
// flag at all shows OK. Throws kel::Error for an empty label in buttonTexts ("&Yes||&No").
std::vector<Button> buttonsOf(const Message& m);
// The default button's value: defaultButton when it is one of the buttons, else the first.
unsigned defaultButtonOf(const Message& m);
// The lines of a message text: split at '|'.
std::vector<std::string> linesOf(std::string_view text);
// A label without its '&' accelerator marks ("&Yes" -> "Yes", "&&" -> "&").
std::string plainLabel(std::string_view label);
const char* iconName(Icon icon);

// ---- entry dialogs --------------------------------------------------------------------------
struct TextPrompt {
    std::string id, caption, text;
    std::string initial;       // the default answer
    std::size_t maxLength = 0; // 0 = no limit; a longer answer is cut (as an entry field does)
};
struct NumberPrompt {
    std::string id, caption, text;
    std::int64_t initial = 0;
    std::int64_t min = INT64_MIN, max = INT64_MAX;
};
struct ChoicePrompt {
    std::string id, caption, text;
    std::vector<std::string> options;
    std::size_t initial = 0;   // index of the default option
};
struct FilePrompt {
    enum class Mode { Open, Save };
    std::string id, caption, text;
    Mode mode = Mode::Save;
    std::string initial;       // proposed path (Save) or starting folder/file (Open)
    std::string filter;        // e.g. "PDF files|*.pdf"; shown, not enforced
};

// A dialog or wizard page with named fields, answered as texts. A wizard is a series of dialogs,
// one id per page ("balancing.wizard.1", ...).
struct Field {
    enum class Kind { Text, Number, Check, Choice };
    std::string name;
    std::string label;
    Kind kind = Kind::Text;
    std::string value;                // initial value ("1"/"0" for a check box)
    std::vector<std::string> options; // Choice: the allowed values
    bool secret = false;              // a password: its value never reaches a transcript
    // Empty when a value fits the field, else the reason it does not ("\"2/30/2024\" is not a
    // date"); none: every value of the kind fits. The initial value must fit.
    std::function<std::string(const std::string&)> check = nullptr;
    // Choice, for a UI that draws the window from a layout and reacts to its owner (Dialog::live):
    // values whose radio the layout hides and the owner's live state may show; the window offers
    // one only while it shows. The other UIs offer only `options`.
    std::vector<std::string> windowOptions = {};
};
class TaggedList;
// A page's state while it is shown, as its owner says it follows from the values so far: the
// fields whose value changes (by name), the layout's controls that take input or not and that
// show or not (by label, "?USERPASSWORD", "?FILEDONLY"), and whether Next takes a click (none:
// as the page offers it).
struct PageState {
    std::map<std::string, std::string> values = {};
    std::map<std::string, bool> enabled = {};
    std::map<std::string, bool> shown = {};
    std::optional<bool> nextAllowed = std::nullopt;
};
struct Dialog {
    std::string id, caption, text;
    std::vector<Field> fields;
    unsigned buttons = OK | Cancel;
    std::string buttonTexts;
    unsigned defaultButton = 0;
    // For a UI that draws windows (Desktop): the window layout the dialog is drawn from
    // ("KelRpt$KelRpt032", "P22$WINDOW"; empty: a plain dialog), and the tagged list whose fields
    // the dialog carries (TaggedList::fields()), drawn as a table. The other UIs ignore both.
    std::string windowModule = {};
    std::string windowLabel = {};
    const TaggedList* list = nullptr;
    // With a window layout: the pages of its sheets the dialog is, outer first
    // ({"?TABQUICKOPTIONS", "?TABOPTIONS94X"}; the controls of other pages do not show), the texts
    // the owner gave the layout's controls ("?CURRENTFORM"), and the controls the layout hides
    // that show now ("?FILEDONLY"). The dialog's text is then what the other UIs show.
    std::vector<std::string> windowPages = {};
    std::map<std::string, std::string> windowTexts = {};
    std::vector<std::string> windowShown = {};
    // For a UI that reacts in its window while the dialog is shown (Desktop; the others take the
    // answer whole and ignore it): asked when the page is drawn (`changed` empty) and after each
    // change of a field in the window (`changed` its name), with every field's value as the window
    // holds it; the window then shows the state answered. It shows no prompt and keeps no state:
    // the answer still goes through the owner's checks (refuse()) as from every UI. None: the
    // window reacts to nothing but the layout's own rules.
    std::function<PageState(const std::map<std::string, std::string>& fields, const std::string& changed)> live = nullptr;
};
struct DialogAnswer {
    unsigned button = 0;                       // the button pressed
    std::map<std::string, std::string> fields; // every field, by name
};

// ---- progress windows -----------------------------------------------------------------------
struct ProgressPrompt {
    std::string id, caption, text;
    // For a UI that draws windows: the window layout ("KelRpt$KelRpt002", "P1$PROGRESSWINDOW")
    // and whether its Cancel button takes a click (a disabled one never asks to cancel).
    std::string windowModule = {};
    std::string windowLabel = {};
    bool cancelEnabled = true;
};
// An open progress window. REQUIRES: used by the thread that opened it.
class Progress {
public:
    virtual ~Progress() = default;
    // percent is clamped to 0..100; an empty text keeps the last one.
    virtual void update(int percent, std::string_view text = {}) = 0;
    // True once the user (or the script) asked to cancel; stays true.
    virtual bool cancelRequested() = 0;
    // Closes the window; also done by the destructor. A second close does nothing.
    virtual void close() = 0;
};

// ---- the interface --------------------------------------------------------------------------
class Ui {
public:
    virtual ~Ui() = default;
    // Answers the button pressed (one of buttonsOf(m)'s values).
    virtual unsigned message(const Message& m) = 0;
    // Answers the text entered, or nullopt when cancelled.
    virtual std::optional<std::string> enterText(const TextPrompt& p) = 0;
    // Answers a number within [min, max], or nullopt when cancelled.
    virtual std::optional<std::int64_t> enterNumber(const NumberPrompt& p) = 0;
    // Answers the index of the option chosen, or nullopt when cancelled.
    virtual std::optional<std::size_t> choose(const ChoicePrompt& p) = 0;
    // Answers the path chosen, or nullopt when cancelled. Never checks or creates the file.
    virtual std::optional<std::string> chooseFile(const FilePrompt& p) = 0;
    // Answers the button and every field's value, or nullopt when cancelled (Cancel pressed).
    virtual std::optional<DialogAnswer> dialog(const Dialog& d) = 0;
    // Opens a progress window. Never answers null.
    virtual std::unique_ptr<Progress> openProgress(const ProgressPrompt& p) = 0;
    // The answer just given to prompt `id` was refused for `reason` (see "Refused answers"):
    // returns when the user is told and may answer again; throws Refused when not.
    virtual void refuse(const std::string& id, const std::string& reason) = 0;
};

// The process-wide UI. Until setCurrent() is called it is a Strict scripted UI with no answers,
// so an early prompt fails loudly instead of being answered by chance.
Ui& current();
// Installs `ui` (null restores the Strict empty one) and answers the previous one.
// REQUIRES: no other thread is inside a prompt.
std::unique_ptr<Ui> setCurrent(std::unique_ptr<Ui> ui);
// True when setCurrent() has installed an interface (false at start and after setCurrent(null)).
bool installed();

// Shortcut for current().refuse(id, reason).
void refuse(const std::string& id, const std::string& reason);

// Shortcut for current().message(...).
unsigned message(std::string id, std::string text, std::string caption, Icon icon = Icon::None,
                 unsigned buttons = OK, unsigned defaultButton = 0);

// ---- transcript -----------------------------------------------------------------------------
// The JSON-lines record of prompts and answers, shared by the implementations. Writes and flushes
// each line as it happens, so a run that stops half way still shows what it asked. Thread-safe.
// The file is readable by its owner only (0600), and no line carries a secret: the values of
// secret fields are written as "********", and so is every text registered with the debug log's
// list of secrets (kel::os::Debuger::redact, the band log's registerSecret).
class Transcript {
public:
    // Truncates or creates `path` (mode 0600); throws kel::Error when it cannot be opened.
    static std::shared_ptr<Transcript> toFile(const std::string& path);
    // Lines are kept in memory (tests, the self-check).
    static std::shared_ptr<Transcript> inMemory();
    ~Transcript();

    // Writes one record (a JSON object text without the line break), adding "seq". A line the file
    // does not take (disk full, I/O error) throws kel::Error naming the file: a transcript is never
    // silently shorter than the run.
    void write(std::string_view kind, std::string jsonObjectWithoutSeq);
    std::vector<std::string> lines() const;  // the in-memory lines (all lines written so far)
    const std::string& path() const { return path_; }

private:
    Transcript() = default;
    mutable std::mutex mutex_;
    std::string path_;
    std::unique_ptr<kel::os::WritableFile> file_;  // through the file-system interface
    std::vector<std::string> lines_;
    std::uint64_t seq_ = 0;
};

// ---- scripted -------------------------------------------------------------------------------
class Scripted : public Ui {
public:
    enum class Mode { Strict, Defaults };
    // Reads and checks the answers file; throws ScriptError (file, line, column) on any fault.
    static std::unique_ptr<Scripted> fromFile(const std::string& path, Mode mode,
                                              std::shared_ptr<Transcript> transcript = nullptr);
    // The same from a JSON text; `name` stands for the file in messages.
    static std::unique_ptr<Scripted> fromJson(std::string_view json, std::string name, Mode mode,
                                              std::shared_ptr<Transcript> transcript = nullptr);
    // No answers: Strict fails on every prompt; Defaults takes every default (headless CLI).
    static std::unique_ptr<Scripted> empty(Mode mode, std::shared_ptr<Transcript> transcript = nullptr);
    ~Scripted() override;

    unsigned message(const Message& m) override;
    std::optional<std::string> enterText(const TextPrompt& p) override;
    std::optional<std::int64_t> enterNumber(const NumberPrompt& p) override;
    std::optional<std::size_t> choose(const ChoicePrompt& p) override;
    std::optional<std::string> chooseFile(const FilePrompt& p) override;
    std::optional<DialogAnswer> dialog(const Dialog& d) override;
    std::unique_ptr<Progress> openProgress(const ProgressPrompt& p) override;
    void refuse(const std::string& id, const std::string& reason) override;

    // Descriptions ("answer 2 (id warning.35)") of answers not used at all, for tests that want
    // every scripted answer consumed. Repeating answers count as used once they answered once.
    std::vector<std::string> unusedAnswers() const;
    // Where "took the default" notes go in Mode::Defaults (default std::cerr).
    void setNoteStream(std::ostream* out);

    struct Impl;

private:
    explicit Scripted(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// ---- terminal -------------------------------------------------------------------------------
class Terminal : public Ui {
public:
    // Asks on `out` and reads answers line by line from `in`; the progress bar goes to `bar`.
    // `pollFd` >= 0 is polled (without blocking) during progress for a line "c" that asks to
    // cancel; -1 never cancels. End of input is Cancel: it presses Cancel where a box or dialog
    // shows one (a flag or a button labelled "Cancel"), else "Close", else the only button, and
    // cancels entry prompts; a box with several buttons and none of these throws Unanswered. A
    // value a field does not take (not a number, refused by its check) is asked again with the
    // reason.
    Terminal(std::istream& in, std::ostream& out, std::ostream& bar, int pollFd = -1,
             std::shared_ptr<Transcript> transcript = nullptr);
    // Standard input, standard error for questions and the bar, polling standard input.
    static std::unique_ptr<Terminal> onStdio(std::shared_ptr<Transcript> transcript = nullptr);
    ~Terminal() override;

    unsigned message(const Message& m) override;
    std::optional<std::string> enterText(const TextPrompt& p) override;
    std::optional<std::int64_t> enterNumber(const NumberPrompt& p) override;
    std::optional<std::size_t> choose(const ChoicePrompt& p) override;
    std::optional<std::string> chooseFile(const FilePrompt& p) override;
    std::optional<DialogAnswer> dialog(const Dialog& d) override;
    std::unique_ptr<Progress> openProgress(const ProgressPrompt& p) override;
    void refuse(const std::string& id, const std::string& reason) override;

private:
    std::optional<std::string> readLine();
    std::istream& in_;
    std::ostream& out_;
    std::ostream& bar_;
    int pollFd_;
    std::shared_ptr<Transcript> transcript_;
    std::mutex mutex_;
};

}  // namespace kel::ui
