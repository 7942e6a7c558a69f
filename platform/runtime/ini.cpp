// INI settings files: reading, editing in place, atomic saving.
#include "platform/runtime/ini.h"
#include "platform/runtime/limits.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/runtime/expr.h"  // namesEqual

namespace kel::rt {

namespace {

// Strips spaces and tabs only; fromText() takes the CR off a line before calling this. The result
// points into the argument's memory, so it must be copied before that text goes away.
std::string_view trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// Copies the text at once, since strerror() may reuse its buffer on the next call.
std::string errnoText(int err) { return std::strerror(err); }

// Null means that save() writes its own temporary file. The pointer is atomic, so a save() running
// during a registration sees either the old writer or the new one.
std::atomic<SaveWriter> gSaveWriter{nullptr};

}  // namespace

void setSaveWriter(SaveWriter writer) noexcept { gSaveWriter.store(writer); }

IniError::IniError(const std::string& file, std::size_t line, const std::string& detail)
    : kel::Error("settings file \"" + file + "\" line " + std::to_string(line) + ": " + detail),
      file_(file),
      line_(line) {}

// Works in two passes: the first checks every byte, the second sorts each line into a Line. The
// path stays empty here; load() fills it in.
IniFile IniFile::fromText(std::string_view text, const std::string& name) {
    IniFile ini;
    // The mark is taken off so that a "[" right behind it is still the first character of its
    // line; bom_ makes text() write it back. On a text shorter than three bytes substr() just
    // answers what there is.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        ini.bom_ = true;
        text.remove_prefix(3);
    }
    // Bytes first, over the whole text: a binary file is reported as not text, not as a
    // structure error on whatever line happens to come first.
    std::size_t byteLine = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because a plain char may be negative: byte 0xC3 would become -61 and fail the
        // test for control bytes below 0x20.
        const auto u = static_cast<unsigned char>(text[i]);
        if (u == '\n') {
            ++byteLine;
            continue;
        }
        // A CR passes only directly before an LF. Anywhere else, the very end of the text
        // included, it falls through and is refused as control byte 0x0D.
        if (u == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (u == 0) throw IniError(name, byteLine, "not a text file (a NUL byte)");
        if ((u < 0x20 && u != '\t') || u == 0x7F) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "not a text file (control byte 0x%02X)", u);
            throw IniError(name, byteLine, buf);
        }
    }
    std::size_t lineNo = 0;
    std::size_t at = 0;
    bool first = true;
    bool inSection = false;
    while (at < text.size()) {
        ++lineNo;
        // A last line without a line feed runs to the end of the text and ends the loop. A text
        // that does end in one gives no extra blank line: "[A]\n" is one Line.
        std::size_t nl = text.find('\n', at);
        std::string_view raw = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        at = nl == std::string_view::npos ? text.size() : nl + 1;
        // Every line loses its CR, but the first line alone decides crlf_, and text() then uses
        // that one ending for the whole file.
        if (!raw.empty() && raw.back() == '\r') {
            raw.remove_suffix(1);
            if (first) ini.crlf_ = true;
        }
        first = false;
        Line line;
        // Taken before trimming, so indentation and spacing survive a save as long as put() does
        // not change the line.
        line.raw = std::string(raw);
        const std::string_view t = trim(raw);
        // A comment is recognised only at the start of a line: "Key=a;b" keeps the value "a;b".
        if (t.empty() || t[0] == ';' || t[0] == '#') {
            line.kind = Kind::Other;
        } else if (t[0] == '[') {
            // The first "]" closes the name, so "[PDF] ; note" is section PDF, while "[a]b]" fails
            // below on the rest "b]".
            const auto close = t.find(']');
            if (close == std::string_view::npos)
                throw IniError(name, lineNo, "a section name without its closing ']'");
            const std::string_view rest = trim(t.substr(close + 1));
            if (!rest.empty() && rest[0] != ';' && rest[0] != '#')
                throw IniError(name, lineNo, "text after the section name's ']'");
            // For "[PDF]" close is 4, so three characters are taken from index 1.
            const std::string_view sec = trim(t.substr(1, close - 1));
            if (sec.empty()) throw IniError(name, lineNo, "an empty section name");
            line.kind = Kind::Section;
            line.section = std::string(sec);
            inSection = true;
        } else {
            // Only the first "=" splits the line: "Url=a=b" gives key "Url" and value "a=b".
            const auto eq = t.find('=');
            if (eq == std::string_view::npos)
                throw IniError(name, lineNo, "neither a [section], a key=value, a comment nor blank");
            const std::string_view key = trim(t.substr(0, eq));
            if (key.empty()) throw IniError(name, lineNo, "a value without a key name");
            if (!inSection) throw IniError(name, lineNo, "a key before the first [section]");
            line.kind = Kind::Key;
            line.key = std::string(key);
            line.value = std::string(trim(t.substr(eq + 1)));
        }
        ini.lines_.push_back(std::move(line));
    }
    return ini;
}

// A missing file is the one failure that is not thrown. The empty result still carries the path,
// so a later save() creates the file there.
IniFile IniFile::load(const std::filesystem::path& path) {
    const std::string name = path.string();
    std::string bytes;
    if (const int err = readFileBounded(name, kMaxOutsideFileBytes, bytes); err != 0) {
        if (err == ENOENT) {
            IniFile empty;
            empty.path_ = path;
            return empty;
        }
        const std::string what = "settings file \"" + name + "\"";
        if (err == EISDIR) throw kel::Error(what + ": is a folder, not a file");
        if (err == EFBIG) throw kel::Error(what + ": larger than " + std::to_string(kMaxOutsideFileBytes) + " bytes; refused");
        throw kel::Error(what + ": cannot be opened: " + errnoText(err));
    }
    IniFile ini = fromText(bytes, name);
    ini.path_ = path;
    return ini;
}

// Answers the first match in file order, which is what makes the first of two equal sections
// count. Only the wanted name is trimmed, as the stored names already are.
std::size_t IniFile::findSection(std::string_view section) const {
    const std::string_view want = trim(section);
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Kind::Section && namesEqual(lines_[i].section, want)) return i;
    return std::string::npos;
}

// The header must be a real index: npos + 1 would wrap to 0 and scan from the top. Callers test
// for npos first.
std::size_t IniFile::sectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != Kind::Section) ++i;
    return i;
}

// A key that is present without a value, "Key=", answers an empty text and not nullopt.
std::optional<std::string> IniFile::get(std::string_view section, std::string_view key) const {
    const std::size_t h = findSection(section);
    if (h == std::string::npos) return std::nullopt;
    const std::string_view want = trim(key);
    for (std::size_t i = h + 1, e = sectionEnd(h); i < e; ++i)
        if (lines_[i].kind == Kind::Key && namesEqual(lines_[i].key, want)) return lines_[i].value;
    return std::nullopt;
}

// The fallback stands in for an absent key only; "Key=" still answers the empty text.
std::string IniFile::get(std::string_view section, std::string_view key, std::string_view fallback) const {
    auto v = get(section, key);
    return v ? std::move(*v) : std::string(fallback);
}

// Refuses names that would read back as something else: "]" would end a section header early, "="
// would split a key too soon, and a key starting with "[", ";" or "#" would be taken for a header
// or a comment. The character set is given with its length of 5, since otherwise its NUL would end
// it.
void IniFile::checkName(std::string_view what, std::string_view name) {
    const std::string_view t = trim(name);
    if (t.empty()) throw kel::Error("settings: an empty " + std::string(what) + " name");
    if (t.find_first_of(std::string_view("]=\r\n\0", 5)) != std::string_view::npos ||
        (what == "key" && (t[0] == '[' || t[0] == ';' || t[0] == '#')))
        throw kel::Error("settings: the " + std::string(what) + " name \"" + std::string(t) +
                         "\" cannot be written to an INI file");
}

// All checks come before the first change, so a refused call leaves the lines as they were.
void IniFile::put(std::string_view section, std::string_view key, std::string_view value) {
    checkName("section", section);
    checkName("key", key);
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw kel::Error("settings: the value of \"" + std::string(key) +
                         "\" holds a line break or NUL and cannot be written to an INI file");
    // Trailing blanks never count in the runtime's texts (a STRING(n) value carries them);
    // leading blanks would be lost on reading, so they are refused rather than dropped.
    const std::string_view v = trim(value);
    if (!value.empty() && (value[0] == ' ' || value[0] == '\t'))
        throw kel::Error("settings: the value of \"" + std::string(key) +
                         "\" starts with blanks, which an INI file does not keep");
    // A new section goes at the end of the file. Its header is then the last line, so the key loop
    // below finds nothing and the key is inserted right behind it.
    std::size_t h = findSection(section);
    if (h == std::string::npos) {
        Line sec;
        sec.kind = Kind::Section;
        sec.section = std::string(trim(section));
        sec.raw = "[" + sec.section + "]";
        lines_.push_back(std::move(sec));
        h = lines_.size() - 1;
    }
    const std::size_t e = sectionEnd(h);
    const std::string_view want = trim(key);
    // Starts at the header, so a section without keys gets its first key directly below it.
    // Otherwise the key follows the last one: with the header at 0, a key at 1, a blank line at 2
    // and the next header at 3, it is inserted at 2 and the blank line still separates the
    // sections.
    std::size_t lastKey = h;
    for (std::size_t i = h + 1; i < e; ++i) {
        Line& l = lines_[i];
        if (l.kind != Kind::Key) continue;
        if (namesEqual(l.key, want)) {
            // Setting an equal value leaves the line alone, so "Key = 1" keeps its spacing. A
            // changed value rewrites it as "Key=2", with the key spelled as in the file.
            if (l.value != v) {
                l.value = std::string(v);
                l.raw = l.key + "=" + l.value;
            }
            return;
        }
        lastKey = i;
    }
    Line k;
    k.kind = Kind::Key;
    k.key = std::string(want);
    k.value = std::string(v);
    k.raw = k.key + "=" + k.value;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastKey + 1), std::move(k));
}

bool IniFile::remove(std::string_view section, std::string_view key) {
    const std::size_t h = findSection(section);
    if (h == std::string::npos) return false;
    const std::string_view want = trim(key);
    bool removed = false;
    // Goes from the section's end up to the line after the header, so that an erase shifts only
    // lines already visited. Every duplicate must go, or get() would start answering the next one.
    for (std::size_t i = sectionEnd(h); i-- > h + 1;) {
        if (lines_[i].kind == Kind::Key && namesEqual(lines_[i].key, want)) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        }
    }
    return removed;
}

bool IniFile::removeSection(std::string_view section) {
    const std::size_t h = findSection(section);
    if (h == std::string::npos) return false;
    // Comments above the next header lie inside this range and go too. Only the first section of
    // that name is removed; a later duplicate then becomes the one findSection() answers.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(h),
                 lines_.begin() + static_cast<std::ptrdiff_t>(sectionEnd(h)));
    return true;
}

bool IniFile::hasSection(std::string_view section) const {
    return findSection(section) != std::string::npos;
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> out;
    for (const auto& l : lines_) {
        if (l.kind != Kind::Section) continue;
        bool seen = false;
        for (const auto& s : out) seen = seen || namesEqual(s, l.section);
        if (!seen) out.push_back(l.section);
    }
    return out;
}

// Lists the first section of that name only, which matches what get() can reach.
std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    const std::size_t h = findSection(section);
    if (h == std::string::npos) return out;
    for (std::size_t i = h + 1, e = sectionEnd(h); i < e; ++i) {
        if (lines_[i].kind != Kind::Key) continue;
        bool seen = false;
        for (const auto& k : out) seen = seen || namesEqual(k, lines_[i].key);
        if (!seen) out.push_back(lines_[i].key);
    }
    return out;
}

// Every line gets an ending, so a file whose last line had none gains one.
std::string IniFile::text() const {
    std::string out;
    if (bom_) out += "\xEF\xBB\xBF";
    const char* eol = crlf_ ? "\r\n" : "\n";
    for (const auto& l : lines_) {
        out += l.raw;
        out += eol;
    }
    return out;
}

void IniFile::save() const {
    if (path_.empty()) throw kel::Error("settings: save() of a settings file that has no file name");
    const std::string name = path_.string();
    const std::string bytes = text();
    // A registered writer does the whole job, and what it throws goes straight to the caller.
    if (const SaveWriter writer = gSaveWriter.load()) {
        writer(name, bytes);
        return;
    }
    // The temporary file must share the target's folder, because rename() cannot cross file
    // systems. The dot and ".XXXXXX" add 8 characters, so a 247-character name still fits into 255
    // and a 248-character one takes the short form.
    const std::filesystem::path dir = path_.parent_path();
    std::string tmpl = (dir.empty() ? std::string() : dir.string() + "/") + "." +
                       path_.filename().string() + ".XXXXXX";
    // A long file name plus the suffix may exceed the name limit of the folder; fall back to a
    // short temporary name in the same folder, which keeps the rename atomic.
    if (path_.filename().string().size() + 8 > 255)
        tmpl = (dir.empty() ? std::string() : dir.string() + "/") + ".ini.XXXXXX";
    // mkstemp() writes the chosen name over the X's, so it needs a writable buffer ending in NUL.
    // The buffer then holds the real name for unlink() and rename().
    std::vector<char> tmp(tmpl.begin(), tmpl.end());
    tmp.push_back('\0');
    const int fd = ::mkstemp(tmp.data());  // outside Env: the settings save without the os layer (below it)
    if (fd < 0)
        throw kel::Error("settings file \"" + name + "\": cannot create a temporary file beside it: " +
                         errnoText(errno));
    // The error number comes in as a value because close() and unlink() may overwrite errno. This
    // always throws, so code after a call to it does not run.
    auto failWith = [&](const std::string& what, int err) {
        ::close(fd);
        ::unlink(tmp.data());  // outside Env: the settings save without the os layer (below it)
        throw kel::Error("settings file \"" + name + "\": " + what + ": " + errnoText(err));
    };
    // Keep the permissions of the file being replaced; a new file gets the usual 0666 less umask.
    struct stat st {};
    // mkstemp() creates the file for its owner alone; without setting the mode, each save would
    // shut out other users.
    mode_t mode;
    if (::stat(name.c_str(), &st) == 0) {  // outside Env: the settings save without the os layer (below it)
        mode = st.st_mode & 07777;
    } else {
        // umask() can be read only by setting it, hence the second call that puts it back.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // outside Env: the settings save without the os layer (below it)
    if (::fchmod(fd, mode) != 0) failWith("cannot set the permissions of the temporary file", errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write() may take fewer bytes than asked, so the loop goes on from done until all are
        // written.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            failWith("cannot be written", errno);
        }
        done += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so that the real name is not given to content that has yet to
    // reach the disk.
    if (::fsync(fd) != 0) failWith("cannot be flushed to disk", errno);
    // failWith() is not used from here on, as it would close the descriptor again.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.data());  // outside Env: the settings save without the os layer (below it)
        throw kel::Error("settings file \"" + name + "\": cannot be written: " + errnoText(err));
    }
    if (::rename(tmp.data(), name.c_str()) != 0) {  // outside Env: the settings save without the os layer (below it)
        const int err = errno;
        ::unlink(tmp.data());  // outside Env: the settings save without the os layer (below it)
        throw kel::Error("settings file \"" + name + "\": cannot replace it: " + errnoText(err));
    }
}

void IniFile::saveAs(const std::filesystem::path& path) {
    const std::filesystem::path old = path_;
    // Set first because save() takes its target from path_; any failure puts the old path back.
    path_ = path;
    try {
        save();
    } catch (...) {
        path_ = old;
        throw;
    }
}

}  // namespace kel::rt
