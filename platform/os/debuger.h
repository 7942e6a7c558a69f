#pragma once
// Debuger: the debug log. The library keeps one object, opened at load under the name "KelRpt";
// every trace line of the system is one call
//
//     debuger.Write(text, "", 1, 0, GLO::ShowDebug);
//
// and reaches the log only when that last argument is nonzero at the moment of the call, so
// switching the setting takes effect with the next line.
//
// Where the lines go: the file set with Debuger::setLogFile() (the host takes it from the settings
// file), appended; with no file set, the debug output of kel::os::debugOutput() (stderr unless
// redirected). Each line is
//
//     2019-03-31 17:05:09.123 KelRpt [tid] text text2
//
// with text2 and its blank left out when text2 is empty. Line breaks inside the texts become
// blanks, so one call is one line and a text cannot forge another line.
//
// Secrets: a line never carries a password. Every text registered with Debuger::redact() is
// replaced by "********" wherever it stands as a whole word (not run together with a letter,
// digit or '_' before or after it, so a short secret leaves longer words and numbers that merely
// contain its characters readable; the fields and prompts that hold a secret mask it whole
// themselves), and the value of an obvious "Password=...",
// "PWD=...", "password: ..." form (any letter case, up to the next ';', ',', '&', blank or
// quote) is masked the same way, registered or not.
//
// Thread-safe: one object may be written from every thread; each line is appended with one write
// so lines never interleave, also between processes sharing the file. Writing never throws and
// never stops a report: a log file that cannot be opened is reported once through debugOutput()
// and the lines go there.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/runtime/values.h"

namespace kel::os {

class Debuger {
public:
    Debuger() = default;
    ~Debuger();
    Debuger(const Debuger&) = delete;
    Debuger& operator=(const Debuger&) = delete;

    // Opens the log under `name` (the name starts every line). `level` and `limit` are accepted
    // and kept (level(), limit()); they change nothing in what is written. A second Init renames.
    void Init(std::string_view name, kel::rt::BYTE level, kel::rt::LONG limit);
    // Closes the log: Write does nothing until the next Init.
    void Kill();
    // Appends one line made of `text` and `text2` when `showDebug` is nonzero and the log is open.
    // `kind` and `option` are accepted and change nothing in what is written (the system passes
    // 1 and 0).
    void Write(std::string_view text, std::string_view text2, kel::rt::BYTE kind, kel::rt::BYTE option,
               kel::rt::BYTE showDebug);

    bool isOpen() const;
    std::string name() const;
    kel::rt::BYTE level() const;
    kel::rt::LONG limit() const;

    // Process-wide: the file every Debuger object appends to; empty = debug output. The host calls
    // it from the settings before the first report. Thread-safe.
    static void setLogFile(const std::string& path);
    static std::string logFile();

    // Process-wide: registers a secret (a PDF password, an upload login) whose every occurrence as
    // a whole word is masked in every later line of every Debuger object. Empty texts are ignored. Thread-safe.
    static void redact(std::string_view secret);
    // Answers `line` with the registered secrets and the password forms masked: what Write writes.
    static std::string masked(std::string_view line);

private:
    mutable std::mutex mutex_;
    bool open_ = false;
    std::string name_;
    kel::rt::BYTE level_ = 0;
    kel::rt::LONG limit_ = 0;
};

}  // namespace kel::os
