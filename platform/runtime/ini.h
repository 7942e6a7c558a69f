#pragma once
// Settings files in the INI form the system reads and writes (GLO:SystemINI, the balancing
// wizard's settings):
//
//   ; a comment
//   [Section]
//   Key=Value
//
// What a caller may rely on:
// - Section and key names are case-insensitive ([PDF] and [pdf] are one section); values are
//   texts, kept as written apart from the blanks around them (no quotes are removed).
// - load() of a file that does not exist answers an empty file (every get() answers its default);
//   any other failure to read it is a kel::Error. A file that is not an INI text - a NUL or other
//   control byte, a "[" line without "]", a line that is neither a section, a key=value, a
//   comment (";" or "#") nor blank, a key before the first section - is an IniError naming the
//   file and the 1-based line. Nothing is ever read as "empty" because it could not be read.
// - A path of any length the system accepts is used as given (no fixed-size name buffers): a long
//   settings path never falls back to the defaults.
// - The first of two equal sections or keys is the one get() answers and put() changes
//   (later duplicates are kept in the file as they are).
// - save() writes the whole file to a temporary name in the same folder and renames it over the
//   file: a reader sees the old file or the new one, never half of one; on failure the old file
//   is untouched, the temporary file removed and a kel::Error thrown. Where the program's atomic
//   writes are linked in (platform/os registers them, setSaveWriter), save() is one of them: its
//   temporary file is listed with the cleanup that the ending signals run, as every kept file's. Lines that were not
//   changed keep their text, comments and order; the line ending of the loaded file (LF or
//   CR LF) is kept.
// - Not thread-safe; one IniFile per user.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/error.h"

namespace kel::rt {

class IniError : public kel::Error {
public:
    IniError(const std::string& file, std::size_t line, const std::string& detail);
    const std::string& file() const noexcept { return file_; }
    std::size_t line() const noexcept { return line_; }  // 1-based

private:
    std::string file_;
    std::size_t line_;
};

// Writes `bytes` over `path` atomically, or throws kel::Error naming the path.
using SaveWriter = void (*)(const std::string& path, std::string_view bytes);
// The writer every IniFile::save() uses from now on (nullptr: save()'s own temporary file).
void setSaveWriter(SaveWriter writer) noexcept;

class IniFile {
public:
    // An empty file without a path (save() needs saveAs()).
    IniFile() = default;

    // Reads `path` (see above); the path is kept for save().
    static IniFile load(const std::filesystem::path& path);
    // Reads INI text; `name` names the input in errors.
    static IniFile fromText(std::string_view text, const std::string& name = "INI text");

    const std::filesystem::path& path() const noexcept { return path_; }

    // The value of `key` in `section`, or nullopt / `fallback` when either is absent.
    std::optional<std::string> get(std::string_view section, std::string_view key) const;
    std::string get(std::string_view section, std::string_view key, std::string_view fallback) const;

    // Sets the value: changes the key's line in place, or adds the key after the last key of the
    // section, or adds the section at the end of the file. Section and key names may not be
    // empty or hold "]", "=", a line break or a NUL; a value may not hold a line break or a NUL
    // nor start with a blank (kel::Error): what is written must read back the same. Trailing
    // blanks of the value are dropped (they never count in the runtime's texts).
    void put(std::string_view section, std::string_view key, std::string_view value);

    // Removes the key (every line of it in the section); answers false when it was not there.
    bool remove(std::string_view section, std::string_view key);
    // Removes the section header and everything up to the next section.
    bool removeSection(std::string_view section);

    bool hasSection(std::string_view section) const;
    // The names as first written in the file, in file order, without duplicates.
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;

    // The file's text as save() writes it.
    std::string text() const;

    // Atomic write to path() / to `path` (which then becomes path()).
    void save() const;
    void saveAs(const std::filesystem::path& path);

private:
    enum class Kind { Other, Section, Key };  // Other: blank or comment, kept verbatim
    struct Line {
        Kind kind = Kind::Other;
        std::string raw;      // the line as read (without its line ending), or as put() wrote it
        std::string section;  // Kind::Section: the name
        std::string key;      // Kind::Key: the name as written
        std::string value;    // Kind::Key
    };

    // Index of the section's header line, or npos.
    std::size_t findSection(std::string_view section) const;
    // One past the section's last line (the next header or the end).
    std::size_t sectionEnd(std::size_t header) const;
    static void checkName(std::string_view what, std::string_view name);

    std::filesystem::path path_;
    std::vector<Line> lines_;
    bool crlf_ = false;
    bool bom_ = false;
};

}  // namespace kel::rt
