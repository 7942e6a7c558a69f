#pragma once
// Bounds on outside input: the files a user or another program hands the system (settings,
// answers, job records) and the nesting and length of the texts inside them. Input beyond a
// bound is refused with a message naming it, never read until memory or the stack runs out.
//
// - kMaxOutsideFileBytes (16 MiB): the largest settings, answers or job file read. A larger file,
//   or one that never ends (/dev/zero), is refused after that many bytes.
// - kMaxNesting (64): the deepest nesting of arrays and objects in a JSON text, and of
//   parentheses and operators in an expression or filter.
// - kMaxPatternLength (256): the longest regular expression an answers file may give.
#include <cstddef>
#include <string>
#include <string_view>

namespace kel::rt {

inline constexpr std::size_t kMaxOutsideFileBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxNesting = 64;
inline constexpr std::size_t kMaxPatternLength = 256;

// How files are read here: where platform/os is part of the program it registers its file-system
// interface (setFileReader) and every read below goes through it; without it, POSIX calls.
// A reader answers 0 with the whole content in `bytes`, or an errno value: EISDIR for a folder,
// EFBIG for a file of more than `limit` bytes (read no further than that), else why it failed.
using FileReader = int (*)(const std::string& path, std::size_t limit, std::string& bytes);
void setFileReader(FileReader reader) noexcept;
// The reader in use (the registered one, else the POSIX one): 0 or the errno value, as above.
int readFileBounded(const std::string& path, std::size_t limit, std::string& bytes);

// The whole content of `path`, `what` naming the file in messages ("answers file"). Throws
// kel::Error for a file that cannot be opened or read, a folder, or more than `limit` bytes.
std::string readOutsideFile(const std::string& path, std::string_view what, std::size_t limit = kMaxOutsideFileBytes);

// Throws kel::Error "<name>: nested deeper than N levels (at byte B)" when the arrays and
// objects of a JSON text nest deeper than `limit`. Brackets inside strings do not count; the
// text need not be valid JSON (the parser reports that).
void checkJsonNesting(std::string_view text, const std::string& name, std::size_t limit = kMaxNesting);

}  // namespace kel::rt
