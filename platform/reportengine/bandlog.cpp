#include "platform/reportengine/bandlog.h"


#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/os/debuger.h"
#include "platform/os/env.h"
#include "platform/runtime/text.h"
#include "platform/reportengine/wmf_writer.h"
#include "platform/runtime/error.h"

namespace kel::re {
namespace {

struct ProcessLog {
    std::mutex mu;
    std::string path;
};

ProcessLog& processLog() {
    static ProcessLog p;
    return p;
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
    if (what.empty()) return;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// A text as JSON: the texts are UTF-8, but a value taken from a record may hold stray bytes;
// those are shown as their CP1252 characters rather than failing the whole log.
std::string safeUtf8(const std::string& text) {
    try {
        (void)rt::utf8ToCp1252(text);
        return text;
    } catch (const kel::Error&) {
        return rt::cp1252ToUtf8(text);
    }
}

// Opens `path` for writing (appended to or emptied), created 0600; an existing regular file is
// made 0600 too. 0 or why it cannot be opened.
int openPrivate(const std::string& path, os::WriteMode how, std::unique_ptr<os::WritableFile>& file) {
    os::Env& env = os::env();
    if (const int err = env.openForWriting(path, how, 0600, file); err != 0) return err;
    const os::FileInfo st = env.info(path);
    if (st.regular && (st.mode & 0777) != 0600)
        if (const int err = file->setMode(0600); err != 0) {
            file.reset();
            return err;
        }
    return 0;
}

}  // namespace

void BandLog::add(BandLogEntry entry) { entries_.push_back(std::move(entry)); }

void BandLog::replacePageCountMark(int total) {
    std::string with = std::to_string(total);
    for (auto& e : entries_)
        for (auto& [label, text] : e.controls) replaceAll(text, kPageCountMark, with);
}

std::string BandLog::jsonLines() const {
    std::string out;
    for (const auto& e : entries_) {
        nlohmann::ordered_json line;
        line["page"] = e.page;
        line["band"] = safeUtf8(e.band);
        if (e.repeated) line["repeated"] = true;
        nlohmann::ordered_json controls = nlohmann::ordered_json::array();
        for (const auto& [label, text] : e.controls) {
            nlohmann::ordered_json c;
            c["label"] = safeUtf8(label);
            c["text"] = safeUtf8(maskSecrets(text));
            controls.push_back(std::move(c));
        }
        line["controls"] = std::move(controls);
        out += line.dump();
        out += '\n';
    }
    return out;
}

void BandLog::flushTo(const std::string& path) {
    std::string text = jsonLines();
    // The owner's alone, like the transcript and the debug log: the lines hold recipients' TINs.
    std::unique_ptr<os::WritableFile> f;
    if (const int err = openPrivate(path, os::WriteMode::Append, f); err != 0)
        throw kel::Error("band log " + path + ": cannot open: " + std::strerror(err));
    int err = f->append(text.data(), text.size());
    const int closed = f->close();
    if (err == 0) err = closed;
    if (err != 0) throw kel::Error("band log " + path + ": write failed: " + std::strerror(err));
    entries_.clear();
}

// One list of secrets serves the band log and the debug log, so a password registered with either
// is masked in both.
void registerSecret(const std::string& secret) { kel::os::Debuger::redact(secret); }

std::string maskSecrets(const std::string& text) { return kel::os::Debuger::masked(text); }

void setProcessBandLog(const std::string& path) {
    ProcessLog& p = processLog();
    std::lock_guard<std::mutex> lock(p.mu);
    if (!path.empty()) {
        std::unique_ptr<os::WritableFile> f;
        if (const int err = openPrivate(path, os::WriteMode::Truncate, f); err != 0)
            throw kel::Error("band log " + path + ": cannot create: " + std::strerror(err));
        f->close();
    }
    p.path = path;
}

std::string processBandLog() {
    ProcessLog& p = processLog();
    std::lock_guard<std::mutex> lock(p.mu);
    return p.path;
}

}  // namespace kel::re
