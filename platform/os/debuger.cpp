/*
 * Builds log lines with a time, name and thread id, masks secrets in them, and appends them to a
 * log file or passes them to debugOutput. Each Debuger has its own name and open state under its
 * own mutex, while the log file and the list of secrets are shared by all of them under a second
 * one. A line is written only between Init and Kill, and a secret is masked by value only in lines
 * written after redact was told of it.
 */
#include "platform/os/debuger.h"
#include "platform/os/env.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <regex>
#include <vector>

#include "platform/os/os.h"

namespace kel::os {
namespace {

constexpr const char* kMask = "********";

struct Shared {
    std::mutex mutex;
    std::string logFile;
    std::string reportedFile;      // a failing log file is reported once
    std::vector<std::string> secrets;  // longest first, so a secret inside another is covered
};

// Built on first use, so it is ready even when called while other static objects are being
// initialised.
Shared& shared() {
    static Shared s;
    return s;
}

// Values of "Password=..." forms: the key stays readable, the value is masked. A quoted value is
// masked up to its closing quote; an unquoted one up to the next separator.
const std::regex& passwordForm() {
    // Group 1 is the key with its separator, group 2 the value: "pwd=abc;x=1" becomes
    // "pwd=********;x=1". The closing quote is optional, so a quoted value that was never closed
    // is masked to the end of the text.
    static const std::regex re(R"(((?:password|passwd|pwd)\s*[=:]\s*)("[^"]*"?|'[^']*'?|[^;,&\s"']+))",
                               std::regex::icase | std::regex::ECMAScript);
    return re;
}

// A letter, digit or '_' (any byte of a multi-byte UTF-8 letter counts as a letter).
bool wordByte(char c) {
    // isalnum is undefined for a negative char, hence the cast.
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u) || u == '_';
}

// Replaces each occurrence of `what` that stands as a whole word: not run together with a letter
// or digit before or after it. A short secret ("098") thus leaves the longer words and numbers
// that merely contain its characters alone ("1098-E"), which masking them would give away.
void replaceWords(std::string& s, const std::string& what, const char* with) {
    // The searched text must not be empty, since its first and last bytes are read; redact keeps
    // empty secrets out of the list.
    size_t at = 0;
    const size_t withLen = std::strlen(with);
    while ((at = s.find(what, at)) != std::string::npos) {
        // A border is needed only where the secret's own edge is a word byte, so "#12" is still
        // found in "a#12".
        const bool startsWord = at == 0 || !wordByte(s[at - 1]) || !wordByte(what.front());
        const size_t end = at + what.size();
        const bool endsWord = end == s.size() || !wordByte(s[end]) || !wordByte(what.back());
        if (startsWord && endsWord) {
            s.replace(at, what.size(), with);
            // Continuing behind the mask keeps a secret made of asterisks from matching the mask
            // itself without end.
            at += withLen;
        } else {
            // One byte on, not a whole length, so an overlapping hit is still found: "1-1" in
            // "21-1-1" fails at 1 but matches at 3.
            ++at;
        }
    }
}

std::string timestamp() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

bool appendLine(const std::string& path, const std::string& line, int& err) {
    std::unique_ptr<WritableFile> file;
    // A log file created here gets at most owner read and write rights.
    err = env().openForWriting(path, WriteMode::Append, 0600, file);
    if (err != 0) return false;
    err = file->append(line.data(), line.size());
    const int closed = file->close();
    if (err == 0) err = closed;
    return err == 0;
}

}  // namespace

Debuger::~Debuger() = default;

// Calling it again replaces the values and reopens after Kill. Level and limit are only stored for
// their getters; Write consults neither.
void Debuger::Init(std::string_view name, kel::rt::BYTE level, kel::rt::LONG limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = std::string(name);
    level_ = level;
    limit_ = limit;
    open_ = true;
}

void Debuger::Kill() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
}

bool Debuger::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}
std::string Debuger::name() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return name_;
}
kel::rt::BYTE Debuger::level() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return level_;
}
kel::rt::LONG Debuger::limit() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return limit_;
}

// Applies to every Debuger from its next line on; an empty path sends lines to debugOutput.
void Debuger::setLogFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(shared().mutex);
    shared().logFile = path;
}

std::string Debuger::logFile() {
    std::lock_guard<std::mutex> lock(shared().mutex);
    return shared().logFile;
}

void Debuger::redact(std::string_view secret) {
    if (secret.empty()) return;
    std::lock_guard<std::mutex> lock(shared().mutex);
    auto& list = shared().secrets;
    std::string s(secret);
    if (std::find(list.begin(), list.end(), s) != list.end()) return;
    list.push_back(std::move(s));
    // With "12" and "12-34" both listed, masking "12" first would leave "********-34" readable, so
    // the longer one has to come first.
    std::stable_sort(list.begin(), list.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

// Known secrets go first, then the values of password keys, which are masked even if redact never
// heard of them. A value already masked in the first pass simply gets the same mask again.
std::string Debuger::masked(std::string_view line) {
    std::string s(line);
    {
        std::lock_guard<std::mutex> lock(shared().mutex);
        for (const auto& secret : shared().secrets) replaceWords(s, secret, kMask);
    }
    std::string out;
    // The matches point into s, so s must stay unchanged until the loop is done; the result is
    // built in a separate string.
    auto begin = std::sregex_iterator(s.begin(), s.end(), passwordForm());
    size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        size_t at = static_cast<size_t>(m.position(0));
        out.append(s, last, at - last);
        out += m.str(1);
        std::string value = m.str(2);
        if (!value.empty() && (value[0] == '"' || value[0] == '\'')) {
            char q = value[0];
            // The size test keeps a lone opening quote from counting as its own closing one.
            bool closed = value.size() > 1 && value.back() == q;
            out += q;
            out += kMask;
            if (closed) out += q;
        } else {
            out += kMask;
        }
        last = at + static_cast<size_t>(m.length(0));
    }
    out.append(s, last, std::string::npos);
    return out;
}

void Debuger::Write(std::string_view text, std::string_view text2, kel::rt::BYTE /*kind*/,
                    kel::rt::BYTE /*option*/, kel::rt::BYTE showDebug) {
    if (showDebug == 0) return;
    std::string name;
    {
        // The name is copied and the lock dropped here, so slow file work does not hold up Init,
        // Kill or the getters.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!open_) return;
        name = name_;
    }
    std::string body(text);
    if (!text2.empty()) {
        body += ' ';
        body += text2;
    }
    // debugOutput flattens line breaks too, but the log file is written without it.
    for (char& c : body) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    std::string line = timestamp() + " " + name + " [" + std::to_string(::gettid()) + "] " + masked(body);

    std::string file = logFile();
    if (file.empty()) {
        debugOutput(line);
        return;
    }
    int err = 0;
    // The line break is added only for the file, as debugOutput appends its own.
    if (appendLine(file, line + "\n", err)) return;
    bool report = false;
    {
        std::lock_guard<std::mutex> lock(shared().mutex);
        if (shared().reportedFile != file) {
            shared().reportedFile = file;
            // The decision is made under the lock and the report sent after it, so debugOutput's
            // own mutex is never taken while this one is held.
            report = true;
        }
    }
    if (report) debugOutput("debug log: cannot write " + file + ": " + std::strerror(err));
    // The line itself still goes out after a failure, whether or not the failure was reported.
    debugOutput(line);
}

}  // namespace kel::os
