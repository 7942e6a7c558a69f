/*
 * Answers prompts from a JSON answers file instead of asking a person. load() checks the whole
 * file up front and keeps its answers in file order; a prompt method then describes its prompt,
 * takes the first answer that fits and matches, checks it against the prompt, records it in the
 * transcript and returns it. With no answer, Strict mode throws and Defaults mode takes the
 * prompt's own default, while a progress window simply runs without cancelling. One mutex guards
 * the use counts and the note stream, and the prompt methods hold it from start to end.
 */
#include <errno.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>

#include "platform/runtime/limits.h"
#include "platform/ui/prompt_json.h"
#include "platform/ui/ui.h"

#include <re2/re2.h>
#include "platform/runtime/text.h"

using nlohmann::json;

namespace kel::ui {
namespace {

// What an answer must give for a kind of prompt; an answer is considered only for prompts it fits.
enum class Kind { Message, Text, Number, Choice, File, Dialog, Progress };

// These words are read from an answer's "kind" key and also name the records that answered() and
// unanswered() write, so changing one changes both the answers format and the transcript.
const char* kindName(Kind k) {
    switch (k) {
        case Kind::Message: return "message";
        case Kind::Text: return "text";
        case Kind::Number: return "number";
        case Kind::Choice: return "choice";
        case Kind::File: return "file";
        case Kind::Dialog: return "dialog";
        case Kind::Progress: return "progress";
    }
    return "?";
}

// Wording for messages only; nothing is parsed from it. hint() puts "a " before it, so a title
// should read well after that.
const char* kindTitle(Kind k) {
    switch (k) {
        case Kind::Message: return "message box";
        case Kind::Text: return "text entry";
        case Kind::Number: return "number entry";
        case Kind::Choice: return "choice";
        case Kind::File: return "file dialog";
        case Kind::Dialog: return "dialog";
        case Kind::Progress: return "progress window";
    }
    return "?";
}

std::optional<Kind> kindFromName(const std::string& s) {
    // The list is written out by hand: a kind added to the enum but not here could not be named in
    // an answers file.
    for (Kind k : {Kind::Message, Kind::Text, Kind::Number, Kind::Choice, Kind::File, Kind::Dialog, Kind::Progress}) {
        if (s == kindName(k)) return k;
    }
    return std::nullopt;
}

// One condition on a prompt. The regex forms share the key of the plain ones ("captionRegex" is
// stored as key "caption" with regex set), so matches() picks the subject in one place. `re` is
// set only when regex is true; it is a shared pointer because an RE2 object cannot be copied or
// moved.
struct Matcher {
    std::string key;      // "id", "caption", "text"
    bool regex = false;
    std::string pattern;
    std::shared_ptr<const re2::RE2> re;  // matched in time linear in the text, without recursion
};

// One entry of the answers file: which prompts it is for (matchers, kind), how often it may serve
// (times, used) and, in `body`, the entry as written, from which the prompt methods read the
// answer itself.
struct Answer {
    std::size_t number = 0;  // 1-based place in the file
    std::vector<Matcher> matchers;
    std::optional<Kind> kind;
    std::int64_t times = 1;  // -1: every prompt
    std::int64_t used = 0;
    json body;

    std::string describe() const {
        std::string d = "answer " + std::to_string(number);
        // Also for an answer being refused because its "id" is not a text.
        if (body.contains("id")) d += " (id " + (body["id"].is_string() ? body["id"].get<std::string>() : body["id"].dump()) + ")";
        return d;
    }
    // With times 2 the answer serves while used is 0 or 1 and is used up at 2. A times of -1 never
    // runs out.
    bool usedUp() const { return times >= 0 && used >= times; }

    bool fits(Kind k) const {
        // An explicit "kind" decides alone, whatever keys the answer has. A prompt method can
        // therefore get an answer without the key it needs and must check for that itself.
        if (kind) return *kind == k;
        // Without "kind", the keys present tell which prompts are meant. {"value": "3"} fits text,
        // number and choice prompts; {"button": "OK"} fits a message box or a dialog, but adding
        // "fields" leaves only the dialog.
        bool button = body.contains("button"), value = body.contains("value"), index = body.contains("index"),
             path = body.contains("path") || body.contains("proposed"), fields = body.contains("fields"), cancel = body.contains("cancel"),
             progress = body.contains("cancelAt") || body.contains("cancelAfter");
        switch (k) {
            case Kind::Message: return button && !fields;
            // A bare "cancel" fits text, number, choice, file and dialog prompts. Next to a key
            // that belongs to another kind it does not count here: {"index": 0, "cancel": true} is
            // for a choice only.
            case Kind::Text: return value || (cancel && !button && !path && !fields && !progress && !index);
            case Kind::Number: return value || (cancel && !button && !path && !fields && !progress && !index);
            case Kind::Choice: return value || index || (cancel && !button && !path && !fields && !progress);
            case Kind::File: return path || (cancel && !button && !value && !fields && !progress && !index);
            case Kind::Dialog: return fields || button || (cancel && !value && !path && !progress && !index);
            case Kind::Progress: return progress;
        }
        return false;
    }
};

// All matchers must hold, so an answer without any matches every prompt. A plain "id" must be
// equal, while a plain "caption" or "text" need only occur in the prompt's: "Save" matches the
// caption "Save as" but not the id "Save2". A regex may match anywhere in the subject unless it is
// anchored, for an id too.
bool matches(const Answer& a, const std::string& id, const std::string& caption, const std::string& text) {
    for (const auto& m : a.matchers) {
        const std::string& subject = m.key == "id" ? id : m.key == "caption" ? caption : text;
        if (m.regex) {
            if (!re2::RE2::PartialMatch(subject, *m.re)) return false;
        } else if (m.key == "id") {
            if (subject != m.pattern) return false;
        } else if (subject.find(m.pattern) == std::string::npos) {
            return false;
        }
    }
    return true;
}

// Line and column (1-based) of a byte offset, for syntax errors a person can find.
std::pair<std::size_t, std::size_t> lineColumn(std::string_view text, std::size_t offset) {
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return {line, col};
}

// load() refuses a key that is not listed here, so that a misspelt one is reported rather than
// ignored. A new key that gives an answer also belongs in load()'s givesAnswer list.
const std::set<std::string>& knownKeys() {
    static const std::set<std::string> keys{"id",     "idRegex", "caption", "captionRegex", "text",   "textRegex",
                                            "kind",   "times",   "repeat",  "button",       "value",  "index",
                                            "cancel", "path",    "fields",  "cancelAt",     "cancelAfter", "comment",
                                            "proposed"};
    return keys;
}

// The largest count of a "{n}", "{n,}" or "{n,m}" repeat in a regex (0 when none): each count
// copies the repeated part, so large ones grow the compiled pattern beyond any use.
constexpr std::size_t kMaxRepeatCount = 100;
std::size_t largestRepeatCount(std::string_view pattern) {
    std::size_t largest = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // An escaped character is stepped over, so a literal "\{500}" is not taken for a count.
        if (pattern[i] == '\\') {
            ++i;
            continue;
        }
        if (pattern[i] != '{') continue;
        std::size_t n = 0;
        // Each number between the braces is measured by itself. For "a{2,500}" n grows to 2, the
        // comma resets it, then it grows through 5 and 50 to 500, which is the result.
        for (std::size_t j = i + 1; j < pattern.size() && (std::isdigit(static_cast<unsigned char>(pattern[j])) ||
                                                          pattern[j] == ','); ++j) {
            if (pattern[j] == ',') {
                n = 0;
                continue;
            }
            // Capped at each digit, so a very long row of digits cannot overflow n; the capped
            // value is still far above the limit.
            n = std::min<std::size_t>(n * 10 + static_cast<std::size_t>(pattern[j] - '0'), 1000000000);
            largest = std::max(largest, n);
        }
    }
    return largest;
}

// Whether a regex holds a back-reference of more than two digits ("\\8888"): no answers file
// needs one, and the engine's own reading of such a number overflows.
bool longBackReference(std::string_view pattern) {
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != '\\') continue;
        // Counts the digits right after the backslash: "\12" has two and passes, "\123" has three
        // and is reported. For an escaped backslash the count is 0 and both characters are passed
        // over, so digits that follow it are plain text.
        std::size_t digits = 0;
        while (i + 1 + digits < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i + 1 + digits]))) ++digits;
        if (digits > 2) return true;
        ++i;  // the escaped character
    }
    return false;
}

// Whether a regex repeats a repeated part: a quantifier right after another ("a**", "a+*"; a lazy
// "*?" is fine) or a quantified group that holds a quantifier ("(a+)+"). Matching is linear
// whatever the pattern, but no answers file needs such a pattern, and refusing it names the
// mistake more plainly than the engine's own message would.
bool backtracksWithoutBound(std::string_view pattern) {
    auto quantifier = [](char c) { return c == '*' || c == '+' || c == '?' || c == '{'; };
    // For "(a+)+" the "(" pushes false, the first "+" turns it to true, the ")" pops it into
    // lastClosedGroupHadQuantifier, and the second "+" finds that set and reports the pattern. In
    // "(a+)b+" the "b" clears the flag first, so the pattern passes.
    std::vector<bool> groupHasQuantifier;  // one per open group
    bool lastWasQuantifier = false, lastClosedGroupHadQuantifier = false;
    bool inClass = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            ++i;
            lastWasQuantifier = lastClosedGroupHadQuantifier = false;
            continue;
        }
        // Inside a character class "*", "+" and "(" are ordinary characters, so nothing there is
        // counted up to the closing bracket.
        if (inClass) {
            if (c == ']') inClass = false;
            continue;
        }
        if (c == '[') {
            inClass = true;
            lastWasQuantifier = lastClosedGroupHadQuantifier = false;
            continue;
        }
        if (quantifier(c)) {
            if (c == '{') {
                // Jumps to the closing brace, so that the count is not read as pattern text. In
                // "a{2,3}+" the next character seen is then the "+", right after a quantifier, and
                // the pattern is refused.
                const std::size_t close = pattern.find('}', i);
                if (close != std::string_view::npos) i = close;
            }
            // A "?" after "+", "*" or a count makes that quantifier lazy instead of repeating it,
            // so "a+?" passes. It leaves lastWasQuantifier false.
            const bool lazy = c == '?' && lastWasQuantifier && i > 0 && pattern[i - 1] != '?';
            if (!lazy && (lastWasQuantifier || lastClosedGroupHadQuantifier)) return true;
            if (!groupHasQuantifier.empty()) groupHasQuantifier.back() = true;
            lastWasQuantifier = !lazy;
            lastClosedGroupHadQuantifier = false;
            continue;
        }
        lastWasQuantifier = false;
        lastClosedGroupHadQuantifier = false;
        if (c == '(') {
            groupHasQuantifier.push_back(false);
        } else if (c == ')' && !groupHasQuantifier.empty()) {
            lastClosedGroupHadQuantifier = groupHasQuantifier.back();
            groupHasQuantifier.pop_back();
            // Passes the mark on to the enclosing group, so that "((a+))+" is found as well as
            // "(a+)+".
            if (lastClosedGroupHadQuantifier && !groupHasQuantifier.empty()) groupHasQuantifier.back() = true;
        }
    }
    return false;
}

// An answer pattern compiled for matching in linear time (RE2: no backtracking, no recursion),
// with a bounded program size. `refuse` is called with the engine's reason and must not return.
template <class Refuse>
std::shared_ptr<const re2::RE2> compilePattern(const std::string& pattern, Refuse&& refuse) {
    re2::RE2::Options options;
    // The reason reaches the user through `refuse`, so RE2 need not also print it to its log.
    options.set_log_errors(false);
    // 8 MiB for the compiled program and the matching state. A pattern that does not fit makes
    // ok() false, just as a syntax error does, and is refused below.
    options.set_max_mem(8 << 20);
    auto re = std::make_shared<const re2::RE2>(pattern, options);
    if (!re->ok()) refuse(re->error());
    return re;
}

// "-12", "3.5": the numbers a number field of a dialog takes from an answers file.
bool plainNumber(std::string_view v) {
    // An optional minus, then digits, then optionally a point with digits after it. "-12" and
    // "3.5" pass; "", "-", "+1", ".5", "5." and "1e5" do not.
    std::size_t i = !v.empty() && v[0] == '-' ? 1 : 0;
    const std::size_t intStart = i;
    while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]))) ++i;
    if (i == intStart) return false;
    if (i == v.size()) return true;
    if (v[i] != '.') return false;
    const std::size_t fracStart = ++i;
    while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]))) ++i;
    return i == v.size() && i > fracStart;
}

}  // namespace

// The state behind Scripted. The answers are fixed once load() has run, apart from their use
// counts, which take() changes under the mutex. load() itself takes no lock, because fromJson()
// calls it before any Scripted holds this object.
struct Scripted::Impl {
    std::string name;  // the answers file, for messages
    Mode mode = Mode::Strict;
    std::shared_ptr<Transcript> transcript;
    std::vector<Answer> answers;
    // Not owned: a stream set by setNoteStream() must live as long as prompts may be answered.
    // Null turns the notes off.
    std::ostream* notes = &std::cerr;
    std::mutex mutex;

    // Never returns, so callers go on after it as if the checked condition held, without an else
    // or a return.
    [[noreturn]] void fail(const Answer& a, const std::string& why) const {
        throw ScriptError("answers file " + name + ": " + a.describe() + ": " + why);
    }

    void load(std::string_view text) {
        // The answers are copied and compared recursively: their nesting is bounded first.
        try {
            kel::rt::checkJsonNesting(text, "answers file " + name);
        } catch (const kel::Error& e) {
            throw ScriptError(e.what());
        }
        json doc;
        try {
            doc = json::parse(text.begin(), text.end());
        } catch (const json::parse_error& e) {
            // The parser counts bytes from 1, so the offset is one less. It is limited to the
            // text's size because an error at the end of the input lies past the last byte.
            std::size_t at = e.byte == 0 ? 0 : std::min(e.byte - 1, text.size());
            // The parser stops at the end of the token it could not use; point at its start.
            if (at < text.size() && text[at] == '"' && at > 0) {
                // The token is a string and `at` is on its closing quote. For ["a" "b"] the parser
                // stops at offset 7 and this goes back to offset 5, so column 6 is reported. An
                // opening quote on an earlier line is not taken, as it would belong to something
                // else.
                std::size_t open = text.rfind('"', at - 1);
                if (open != std::string_view::npos && text.substr(open, at - open).find('\n') == std::string_view::npos) at = open;
            } else {
                // Steps back to the first letter or digit of a word or number, so that a stray 23
                // is reported at its 2.
                while (at > 0 && at < text.size() && std::isalnum(static_cast<unsigned char>(text[at])) &&
                       std::isalnum(static_cast<unsigned char>(text[at - 1]))) {
                    --at;
                }
            }
            auto [line, col] = lineColumn(text, at);
            std::string what = e.what();
            // nlohmann's text begins with its own "[json.exception.parse_error.101] parse error at
            // line L, column C: "; keep only the reason after it.
            auto colon = what.find(": ", what.find("column"));
            std::string reason = colon == std::string::npos ? what : what.substr(colon + 2);
            throw ScriptError("answers file " + name + ": not valid JSON at line " + std::to_string(line) +
                              ", column " + std::to_string(col) + " (byte " + std::to_string(at) + "): " + reason);
        } catch (const json::exception& e) {
            // A number beyond what a number can hold ("1e400").
            throw ScriptError("answers file " + name + ": not valid JSON: " + e.what());
        }
        const json* list = &doc;
        // Two forms are accepted: a bare list of answers, or an object with the list under
        // "answers" and perhaps a "comment". `list` points into `doc`, which must stay unchanged
        // while the loop below runs.
        if (doc.is_object()) {
            for (auto it = doc.begin(); it != doc.end(); ++it) {
                if (it.key() != "answers" && it.key() != "comment") {
                    throw ScriptError("answers file " + name + ": unknown key \"" + it.key() +
                                      "\" at the top (expected \"answers\")");
                }
            }
            if (!doc.contains("answers")) throw ScriptError("answers file " + name + ": no \"answers\" list");
            list = &doc["answers"];
        }
        if (!list->is_array()) throw ScriptError("answers file " + name + ": \"answers\" is not a list");
        std::size_t n = 0;
        for (const auto& item : *list) {
            Answer a;
            // Number and body are set before the first check because fail() names the answer from
            // them. Numbers start at 1: the second entry is "answer 2" in messages and in the
            // transcript.
            a.number = ++n;
            a.body = item;
            if (!item.is_object()) fail(a, "is not an object");
            for (auto it = item.begin(); it != item.end(); ++it) {
                if (!knownKeys().count(it.key())) fail(a, "unknown key \"" + it.key() + "\"");
            }
            auto needString = [&](const char* key) {
                if (item.contains(key) && !item[key].is_string()) fail(a, std::string("\"") + key + "\" must be a text");
            };
            // Done before anything is read from these keys, so the get<std::string>() calls
            // further down cannot meet another type.
            for (const char* key : {"id", "idRegex", "caption", "captionRegex", "text", "textRegex", "kind", "path", "comment"}) {
                needString(key);
            }
            // A plain key and its regex form may both be given, as "caption" with "captionRegex";
            // each adds a matcher and both must hold.
            for (const char* key : {"id", "caption", "text"}) {
                if (item.contains(key)) a.matchers.push_back({key, false, item[key].get<std::string>(), {}});
                std::string rk = std::string(key) + "Regex";
                if (item.contains(rk)) {
                    Matcher m{key, true, item[rk].get<std::string>(), {}};
                    // Patterns are bounded in length and in repeat counts, so that compiling
                    // one stays small; matching takes time linear in the prompt's text.
                    if (m.pattern.size() > kel::rt::kMaxPatternLength)
                        fail(a, "\"" + rk + "\" is longer than " + std::to_string(kel::rt::kMaxPatternLength) +
                                    " characters");
                    // These three checks read the pattern as text and come before
                    // compilePattern(), so the engine never sees a pattern they refuse. A count of
                    // 100 passes, 101 does not.
                    if (auto n = largestRepeatCount(m.pattern); n > kMaxRepeatCount)
                        fail(a, "\"" + rk + "\" repeats " + std::to_string(n) + " times; at most " +
                                    std::to_string(kMaxRepeatCount));
                    if (longBackReference(m.pattern))
                        fail(a, "\"" + rk + "\" refers back to a group by a number of more than two digits");
                    if (backtracksWithoutBound(m.pattern))
                        fail(a, "\"" + rk + "\" repeats a repeated part (as in \"(a+)+\" or \"a**\"), which no "
                                    "answers file needs");
                    // fail() throws out of this callback, which is how it keeps compilePattern()'s
                    // rule that `refuse` must not return.
                    m.re = compilePattern(m.pattern, [&](const std::string& why) {
                        fail(a, "\"" + rk + "\" is not a valid regex: " + why);
                    });
                    a.matchers.push_back(std::move(m));
                }
            }
            if (item.contains("kind")) {
                a.kind = kindFromName(item["kind"].get<std::string>());
                if (!a.kind) fail(a, "unknown kind \"" + item["kind"].get<std::string>() + "\"");
            }
            if (item.contains("times")) {
                if (!item["times"].is_number_integer() || item["times"].get<std::int64_t>() < 1) {
                    fail(a, "\"times\" must be a whole number of at least 1");
                }
                a.times = item["times"].get<std::int64_t>();
            }
            if (item.contains("repeat")) {
                if (!item["repeat"].is_boolean()) fail(a, "\"repeat\" must be true or false");
                if (item.contains("times")) fail(a, "gives both \"times\" and \"repeat\"");
                // "repeat": false is allowed and leaves times at 1, the same as leaving the key
                // out.
                if (item["repeat"].get<bool>()) a.times = -1;
            }
            if (item.contains("cancel") && !item["cancel"].is_boolean()) fail(a, "\"cancel\" must be true or false");
            // The parser gives whole numbers from 0 up the unsigned type, so -1 and 1.5 are
            // refused here. "index" and "cancelAfter" are checked the same way.
            if (item.contains("button") && !item["button"].is_number_unsigned() && !item["button"].is_string()) {
                fail(a, "\"button\" must be a number or a button's text");
            }
            if (item.contains("value") && !item["value"].is_string() && !item["value"].is_number()) {
                fail(a, "\"value\" must be a text or a number");
            }
            if (item.contains("index") && !item["index"].is_number_unsigned()) fail(a, "\"index\" must be a number from 0");
            if (item.contains("fields")) {
                if (!item["fields"].is_object()) fail(a, "\"fields\" must be an object");
                // Only the value types can be checked now. Whether the dialog has such a field,
                // and whether the value suits it, is known when the dialog is shown.
                for (const auto& [k, v] : item["fields"].items()) {
                    if (!v.is_string() && !v.is_number() && !v.is_boolean()) {
                        fail(a, "field \"" + k + "\" must be a text, a number or true/false");
                    }
                }
            }
            if (item.contains("cancelAt") &&
                (!item["cancelAt"].is_number() || item["cancelAt"].get<double>() < 0 || item["cancelAt"].get<double>() > 100)) {
                fail(a, "\"cancelAt\" must be a percent from 0 to 100");
            }
            if (item.contains("cancelAfter") && !item["cancelAfter"].is_number_unsigned()) {
                fail(a, "\"cancelAfter\" must be a number of updates");
            }
            if (item.contains("proposed") && !(item["proposed"].is_boolean() && item["proposed"].get<bool>())) {
                fail(a, "\"proposed\" must be true");
            }
            if (item.contains("proposed") && item.contains("path")) fail(a, "\"proposed\" and \"path\" exclude each other");
            bool givesAnswer = false;
            for (const char* key : {"button", "value", "index", "cancel", "path", "fields", "cancelAt", "cancelAfter",
                                    "proposed"}) {
                givesAnswer = givesAnswer || item.contains(key);
            }
            if (!givesAnswer) {
                fail(a, "gives no answer (button, value, index, path, proposed, fields, cancel, cancelAt or cancelAfter)");
            }
            // Only load() adds answers, before the first prompt, so the vector does not grow
            // afterwards and the pointers that take() returns stay valid.
            answers.push_back(std::move(a));
        }
    }

    // The answer for a prompt, marked used; null when none fits. REQUIRES: mutex held.
    Answer* take(Kind k, const std::string& id, const std::string& caption, const std::string& text) {
        // The first answer in file order wins, so specific answers belong before general ones.
        // With an answer for id "a" (times 1) followed by a repeating one without matchers, the
        // first prompt "a" gets the former and a second prompt "a" the latter.
        for (auto& a : answers) {
            if (a.usedUp() || !a.fits(k) || !matches(a, id, caption, text)) continue;
            ++a.used;
            return &a;
        }
        return nullptr;
    }

    // Why nothing answered, for the Unanswered message: an answer that names the prompt but gives
    // an answer of another kind is the usual slip.
    std::string hint(Kind k, const std::string& id, const std::string& caption, const std::string& text) const {
        for (const auto& a : answers) {
            // An answer without matchers is passed over, as it matches every prompt and so says
            // nothing about this one.
            if (a.matchers.empty() || !matches(a, id, caption, text)) continue;
            if (a.usedUp()) return "; " + a.describe() + " matched but is used up";
            if (!a.fits(k)) return "; " + a.describe() + " matched but does not answer a " + kindTitle(k);
        }
        return "";
    }

    // No answer: Strict throws, Defaults notes the default taken. REQUIRES: mutex held.
    void unanswered(Kind k, json rec, const std::string& id, const std::string& caption, const std::string& text,
                    const std::string& defaultTaken, json defaultAnswer) {
        // In Strict mode the prompt is recorded before the throw, so the transcript ends with the
        // prompt that stopped the run. Since this branch does not return, what callers do after
        // unanswered() happens in Defaults mode only.
        if (mode == Mode::Strict) {
            rec["answer"] = nullptr;
            rec["by"] = "unanswered";
            detail::record(transcript.get(), kindName(k), rec);
            throw Unanswered(std::string("no scripted answer for ") + kindTitle(k) + " " + id + " (caption \"" + caption +
                             "\", text \"" + text + "\")" + hint(k, id, caption, text));
        }
        rec["answer"] = std::move(defaultAnswer);
        rec["by"] = "default";
        detail::record(transcript.get(), kindName(k), rec);
        if (notes != nullptr) {
            const char* prog = program_invocation_short_name;
            *notes << (prog && *prog ? prog : "ui") << ": no scripted answer for " << kindTitle(k) << " " << id
                   << " (\"" << caption << "\"): took " << defaultTaken << std::endl;
        }
    }

    void answered(Kind k, json rec, const Answer& a, json answer) {
        rec["answer"] = std::move(answer);
        // The number is the answer's place in the file, so a reader of the transcript can find the
        // entry that was used.
        rec["by"] = "answer " + std::to_string(a.number);
        detail::record(transcript.get(), kindName(k), rec);
    }

    unsigned buttonOf(const Answer& a, const Message& m, const char* what) const {
        auto buttons = buttonsOf(m);
        // "kind" can make an answer without a button fit a message box.
        if (!a.body.contains("button")) fail(a, "gives no \"button\" for " + std::string(what) + " " + m.id);
        const json& b = a.body.at("button");
        std::string shown;
        // Lists the buttons as "value label" for the error messages below, so that the writer of
        // the file sees what could have been given.
        for (const auto& x : buttons) shown += (shown.empty() ? "" : ", ") + std::to_string(x.value) + " " + plainLabel(x.label);
        if (b.is_number_unsigned()) {
            // Read with 64 bits, so that a number too large for a button value, such as
            // 4294967297, does not wrap round to 1 and press a button.
            auto v = b.get<std::uint64_t>();
            for (const auto& x : buttons) {
                if (x.value == v) return x.value;
            }
            fail(a, "button " + std::to_string(v) + " is not on " + what + " " + m.id + " (buttons: " + shown + ")");
        }
        // Both sides go through plainLabel() and lowerAscii(), so "ok" finds "OK". A text made
        // only of digits may also give the button's value: "1" finds the button labelled "1" or
        // the one with value 1, whichever comes first.
        std::string want = rt::lowerAscii(plainLabel(b.get<std::string>()));
        bool digits = !want.empty() && std::all_of(want.begin(), want.end(), [](unsigned char c) { return std::isdigit(c); });
        for (const auto& x : buttons) {
            if (rt::lowerAscii(plainLabel(x.label)) == want || (digits && std::to_string(x.value) == want)) return x.value;
        }
        fail(a, "button \"" + b.get<std::string>() + "\" is not on " + what + " " + m.id + " (buttons: " + shown + ")");
    }
};

namespace {
std::string labelOf(const Message& m, unsigned value) {
    for (const auto& b : buttonsOf(m)) {
        if (b.value == value) return plainLabel(b.label);
    }
    // A value without a button is shown as its number, so a message can still be made.
    return std::to_string(value);
}

// A progress window that nobody sees. It keeps its own share of the transcript and copies of the
// two limits, so it uses nothing of the Scripted that opened it. Its methods take no lock.
class ScriptedProgress : public detail::RecordedProgress {
public:
    ScriptedProgress(ProgressPrompt p, std::shared_ptr<Transcript> t, std::optional<double> cancelAt,
                     std::optional<std::uint64_t> cancelAfter)
        : RecordedProgress(std::move(p), std::move(t)), cancelAt_(cancelAt), cancelAfter_(cancelAfter) {}
    // A window dropped without close() still writes its "progress.close" record. The call resolves
    // to this class's close(), as the object is no longer anything more derived by now.
    ~ScriptedProgress() override { close(); }

    void update(int percent, std::string_view text) override {
        take(percent, text);
        // Checked after take(), so the clamped percent and the new count are compared. With
        // cancelAt 50 an update to 49 does nothing and one to 50 cancels; with cancelAfter 3 the
        // third update cancels. A limit of 0 takes effect at the first update, not at opening.
        // Later updates still pass the test, but requestCancel() acts once.
        if ((cancelAt_ && percent_ >= *cancelAt_) || (cancelAfter_ && updates_ >= *cancelAfter_)) requestCancel();
    }
    bool cancelRequested() override { return cancel_; }
    void close() override {
        // startClose() is true once, so an explicit close() followed by the destructor writes a
        // single record.
        if (startClose()) recordClose();
    }

private:
    std::optional<double> cancelAt_;
    std::optional<std::uint64_t> cancelAfter_;
};
}  // namespace

Scripted::Scripted(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Scripted::~Scripted() = default;

std::unique_ptr<Scripted> Scripted::fromJson(std::string_view text, std::string name, Mode mode,
                                             std::shared_ptr<Transcript> transcript) {
    auto impl = std::make_unique<Impl>();
    impl->name = std::move(name);
    impl->mode = mode;
    impl->transcript = std::move(transcript);
    // Throws ScriptError on a bad file before a Scripted exists, so a caller never holds one with
    // only part of its answers.
    impl->load(text);
    return std::unique_ptr<Scripted>(new Scripted(std::move(impl)));
}

std::unique_ptr<Scripted> Scripted::fromFile(const std::string& path, Mode mode, std::shared_ptr<Transcript> transcript) {
    std::string text;
    try {
        text = kel::rt::readOutsideFile(path, "answers file");
    } catch (const kel::Error& e) {
        // Reading errors come out as the same type as format errors, so a caller needs to catch
        // only ScriptError for a bad answers file.
        throw ScriptError(e.what());
    }
    return fromJson(text, path, mode, std::move(transcript));
}

std::unique_ptr<Scripted> Scripted::empty(Mode mode, std::shared_ptr<Transcript> transcript) {
    // An empty list is valid, so every prompt goes the way of a missing answer: Strict throws at
    // the first one, Defaults takes each prompt's default. "(none)" stands where messages would
    // give the file's name.
    return fromJson("[]", "(none)", mode, std::move(transcript));
}

void Scripted::setNoteStream(std::ostream* out) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->notes = out;
}

std::vector<std::string> Scripted::unusedAnswers() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<std::string> out;
    for (const auto& a : impl_->answers) {
        // Lists only answers that never served. One with "times": 3 that served once is not among
        // them.
        if (a.used == 0) out.push_back(a.describe());
    }
    return out;
}

unsigned Scripted::message(const Message& m) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // The prompt methods below follow the same order: describe, take, check, record, return. A
    // failed check throws before answered(), so an unsuitable answer leaves no record, although
    // take() has already counted it as used.
    json rec = detail::describe(m);
    if (Answer* a = impl_->take(Kind::Message, m.id, m.caption, m.text)) {
        unsigned v = impl_->buttonOf(*a, m, "message box");
        impl_->answered(Kind::Message, rec, *a, v);
        return v;
    }
    // The default is worked out first because unanswered() needs it for both the note and the
    // record.
    unsigned v = defaultButtonOf(m);
    impl_->unanswered(Kind::Message, rec, m.id, m.caption, m.text, "the default button " + labelOf(m, v), v);
    return v;
}

std::optional<std::string> Scripted::enterText(const TextPrompt& p) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    json rec = detail::describe(p);
    if (Answer* a = impl_->take(Kind::Text, p.id, p.caption, p.text)) {
        // "cancel" is looked at before the value, so an answer with both cancels. The null answer
        // in the record tells this from an empty text.
        if (a->body.value("cancel", false)) {
            impl_->answered(Kind::Text, rec, *a, nullptr);
            return std::nullopt;
        }
        const json& v = a->body["value"];
        // Also reached when "kind": "text" made an answer without a "value" fit: the lookup then
        // gives null, which is not a text.
        if (!v.is_string()) impl_->fail(*a, "\"value\" for text entry " + p.id + " must be a text");
        std::string s = v.get<std::string>();
        // A text that is too long is cut, not refused, and the cut text is what gets recorded. The
        // limit counts bytes: with maxLength 3, "abcd" becomes "abc".
        if (p.maxLength != 0 && s.size() > p.maxLength) s.resize(p.maxLength);
        impl_->answered(Kind::Text, rec, *a, s);
        return s;
    }
    impl_->unanswered(Kind::Text, rec, p.id, p.caption, p.text, "the initial text \"" + p.initial + "\"", p.initial);
    return p.initial;
}

std::optional<std::int64_t> Scripted::enterNumber(const NumberPrompt& p) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    json rec = detail::describe(p);
    if (Answer* a = impl_->take(Kind::Number, p.id, p.caption, p.text)) {
        if (a->body.value("cancel", false)) {
            impl_->answered(Kind::Number, rec, *a, nullptr);
            return std::nullopt;
        }
        const json& v = a->body["value"];
        std::int64_t n = 0;
        // Only whole numbers: 3.5 and also 3.0 are floating-point values in JSON and go to the
        // refusal at the end.
        if (v.is_number_integer()) {
            n = v.get<std::int64_t>();
        } else if (v.is_string()) {
            const std::string& s = v.get_ref<const std::string&>();
            std::size_t used = 0;
            try {
                n = std::stoll(s, &used);
            } catch (const std::exception&) {
                // stoll() throws when there is no number at the start or when it does not fit in
                // 64 bits. Both then count as nothing read.
                used = 0;
            }
            // The whole text must have been used: for "12x" stoll() reads 2 of 3 characters and
            // the answer is refused, not taken as 12.
            if (used == 0 || used != s.size()) impl_->fail(*a, "\"value\" \"" + s + "\" is not a whole number");
        } else {
            impl_->fail(*a, "\"value\" for number entry " + p.id + " must be a whole number");
        }
        // Both ends belong to the range. The value is refused rather than moved to the nearest
        // limit, so a mistake in the file is seen.
        if (n < p.min || n > p.max) {
            impl_->fail(*a, "value " + std::to_string(n) + " is outside " + std::to_string(p.min) + ".." +
                                std::to_string(p.max) + " for number entry " + p.id);
        }
        impl_->answered(Kind::Number, rec, *a, n);
        return n;
    }
    impl_->unanswered(Kind::Number, rec, p.id, p.caption, p.text, "the initial number " + std::to_string(p.initial),
                      p.initial);
    return p.initial;
}

std::optional<std::size_t> Scripted::choose(const ChoicePrompt& p) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    json rec = detail::describe(p);
    if (Answer* a = impl_->take(Kind::Choice, p.id, p.caption, p.text)) {
        if (a->body.value("cancel", false)) {
            impl_->answered(Kind::Choice, rec, *a, nullptr);
            return std::nullopt;
        }
        std::size_t index = 0;
        // An index counts from 0 and goes before a "value" when both are given.
        if (a->body.contains("index")) {
            index = a->body["index"].get<std::size_t>();
            if (index >= p.options.size()) {
                impl_->fail(*a, "index " + std::to_string(index) + " is past the " + std::to_string(p.options.size()) +
                                    " options of choice " + p.id);
            }
        } else {
            const json& v = a->body["value"];
            // A number is compared by its JSON text, so "value": 10 finds the option "10". The
            // comparison is exact, including case, and the first of several equal options is
            // taken.
            std::string want = v.is_string() ? v.get<std::string>() : v.dump();
            auto it = std::find(p.options.begin(), p.options.end(), want);
            if (it == p.options.end()) impl_->fail(*a, "\"" + want + "\" is not an option of choice " + p.id);
            index = static_cast<std::size_t>(it - p.options.begin());
        }
        impl_->answered(Kind::Choice, rec, *a, index);
        return index;
    }
    // Must come before the default below, which reads p.options[d] and needs at least one option.
    if (p.options.empty()) {
        impl_->unanswered(Kind::Choice, rec, p.id, p.caption, p.text, "cancel (no options)", nullptr);
        return std::nullopt;
    }
    // An initial index past the end falls back to the first option: with 3 options, initial 2
    // stays 2 and initial 3 becomes 0.
    std::size_t d = p.initial < p.options.size() ? p.initial : 0;
    impl_->unanswered(Kind::Choice, rec, p.id, p.caption, p.text, "the default option \"" + p.options[d] + "\"", d);
    return d;
}

std::optional<std::string> Scripted::chooseFile(const FilePrompt& p) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    json rec = detail::describe(p);
    if (Answer* a = impl_->take(Kind::File, p.id, p.caption, p.text)) {
        if (a->body.value("cancel", false)) {
            impl_->answered(Kind::File, rec, *a, nullptr);
            return std::nullopt;
        }
        if (a->body.contains("proposed")) {
            // As a user pressing Enter: the proposed name, which a save dialog must have.
            if (p.initial.empty()) impl_->fail(*a, "\"proposed\": file dialog " + p.id + " proposes no name");
            impl_->answered(Kind::File, rec, *a, p.initial);
            return p.initial;
        }
        // An answer fits without a path when it has "kind": "file" or gives "cancel": false, so
        // the key is checked before it is read.
        if (!a->body.contains("path")) impl_->fail(*a, "gives no \"path\" for file dialog " + p.id);
        std::string path = a->body["path"].get<std::string>();
        if (path.empty()) impl_->fail(*a, "\"path\" is empty");
        impl_->answered(Kind::File, rec, *a, path);
        return path;
    }
    // Pressing Enter in a save dialog accepts the proposed name; with none, nothing is chosen.
    if (p.mode == FilePrompt::Mode::Save && !p.initial.empty()) {
        impl_->unanswered(Kind::File, rec, p.id, p.caption, p.text, "the proposed path \"" + p.initial + "\"", p.initial);
        return p.initial;
    }
    impl_->unanswered(Kind::File, rec, p.id, p.caption, p.text, "cancel (nothing to open)", nullptr);
    return std::nullopt;
}

std::optional<DialogAnswer> Scripted::dialog(const Dialog& d) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    json rec = detail::describe(d);
    Message asMessage = detail::buttonsAsMessage(d);
    // Cancel has its meaning only among the standard buttons. When the dialog has its own button
    // texts, the same value is an ordinary button and its fields are returned.
    auto cancelled = [&](unsigned button) {
        return d.buttonTexts.empty() && button == Cancel;
    };
    if (Answer* a = impl_->take(Kind::Dialog, d.id, d.caption, d.text)) {
        if (a->body.value("cancel", false)) {
            impl_->answered(Kind::Dialog, rec, *a, nullptr);
            return std::nullopt;
        }
        DialogAnswer out;
        // Starts from the initial values, so an answer needs to name only the fields it changes.
        out.fields = detail::initialFields(d);
        out.button = a->body.contains("button") ? impl_->buttonOf(*a, asMessage, "dialog") : defaultButtonOf(asMessage);
        if (a->body.contains("fields")) {
            for (const auto& item : a->body["fields"].items()) {
                const std::string name = item.key();
                const json& v = item.value();
                // An unknown name is refused here; otherwise the assignment below would add a
                // field that the dialog does not have.
                auto f = std::find_if(d.fields.begin(), d.fields.end(), [&](const Field& x) { return x.name == name; });
                if (f == d.fields.end()) impl_->fail(*a, "dialog " + d.id + " has no field \"" + name + "\"");
                // Fields hold texts: true becomes "1", false "0" and the number 3 "3". The checks
                // below see that form, so a check box takes true, 1 and "1" alike.
                std::string value = v.is_string() ? v.get<std::string>() : v.is_boolean() ? (v.get<bool>() ? "1" : "0") : v.dump();
                if (f->kind == Field::Kind::Check && value != "0" && value != "1") {
                    impl_->fail(*a, "check box \"" + name + "\" takes 1, 0, true or false, not \"" + value + "\"");
                }
                // A choice field that lists no options takes any value.
                if (f->kind == Field::Kind::Choice && !f->options.empty() &&
                    std::find(f->options.begin(), f->options.end(), value) == f->options.end()) {
                    impl_->fail(*a, "\"" + value + "\" is not an option of field \"" + name + "\"");
                }
                if (f->kind == Field::Kind::Number && !plainNumber(value)) {
                    impl_->fail(*a, "field \"" + name + "\" takes a number, not \"" + value + "\"");
                }
                if (f->check) {
                    // An empty result means the value is accepted, otherwise it is the reason for
                    // refusing. The check runs with the mutex held, so it must not call back into
                    // this Scripted, which would lock the same mutex again.
                    if (std::string why = f->check(value); !why.empty())
                        impl_->fail(*a, "field \"" + name + "\" of dialog " + d.id + " refuses \"" + value + "\": " + why);
                }
                out.fields[name] = value;
            }
        }
        // Tested after the fields, so a wrong field value is reported even when the button is
        // Cancel. The record then holds the button but no fields, as the caller gets none.
        if (cancelled(out.button)) {
            impl_->answered(Kind::Dialog, rec, *a, json{{"button", out.button}});
            return std::nullopt;
        }
        impl_->answered(Kind::Dialog, rec, *a, json{{"button", out.button}, {"fields", out.fields}});
        return out;
    }
    DialogAnswer out;
    // The initial values are taken as they are; the field checks above apply only to values from
    // the answers file.
    out.fields = detail::initialFields(d);
    out.button = defaultButtonOf(asMessage);
    impl_->unanswered(Kind::Dialog, rec, d.id, d.caption, d.text,
                      "the default button " + labelOf(asMessage, out.button) + " with the initial values",
                      json{{"button", out.button}, {"fields", out.fields}});
    // The default button can itself be Cancel, and the dialog then ends as if cancelled although
    // its record lists the fields.
    if (cancelled(out.button)) return std::nullopt;
    return out;
}

// A script cannot answer a refused page differently: the run ends here, saying why.
void Scripted::refuse(const std::string& id, const std::string& reason) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Written before the throw, so the transcript shows the reason. The mode plays no part:
    // Defaults throws here as well.
    detail::record(impl_->transcript.get(), "refused", json{{"id", id}, {"reason", reason}});
    throw Refused(id + ": " + reason);
}

std::unique_ptr<Progress> Scripted::openProgress(const ProgressPrompt& p) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    json rec = detail::describe(p);
    // Both limits stay empty when no answer fits, and the window then never asks to cancel. This
    // is no error even in Strict mode, so unanswered() is not called and the record has no "by".
    std::optional<double> at;
    std::optional<std::uint64_t> after;
    if (Answer* a = impl_->take(Kind::Progress, p.id, p.caption, p.text)) {
        if (a->body.contains("cancelAt")) at = a->body["cancelAt"].get<double>();
        if (a->body.contains("cancelAfter")) after = a->body["cancelAfter"].get<std::uint64_t>();
        rec["by"] = "answer " + std::to_string(a->number);
    }
    detail::record(impl_->transcript.get(), "progress.open", rec);
    // The transcript is shared, not borrowed, so the window can still write its closing record
    // after this Scripted is gone.
    return std::make_unique<ScriptedProgress>(p, impl_->transcript, at, after);
}

}  // namespace kel::ui
