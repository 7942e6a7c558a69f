/*
 * Reads whole files up to a size limit and checks how deeply a JSON text nests. readOutsideFile()
 * goes through readFileBounded(), which picks the registered reader or the POSIX one; both report
 * errno values, and only readOutsideFile() turns them into exceptions. The nesting check is
 * separate and scans text already in memory, so parseOutsideJson() can run it before the parser.
 */
#include "platform/runtime/limits.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/runtime/error.h"

namespace kel::rt {

namespace {
std::atomic<FileReader> gReader{nullptr};

// Without a registered reader: POSIX calls.
int readDirectly(const std::string& path, std::size_t limit, std::string& bytes) {
    bytes.clear();
    // outside Env: the file read without the os layer (below it)
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st {};
    int err = 0;
    // outside Env: the file read without the os layer (below it)
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) err = EISDIR;
    char buf[65536];
    // Any error set in the body ends the loop; EINTR sets none, so that read is repeated.
    while (err == 0) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno != EINTR) err = errno;
            continue;
        }
        // Tested before appending, so bytes never grows past the limit; a file of exactly limit
        // bytes is accepted.
        if (bytes.size() + static_cast<std::size_t>(n) > limit) err = EFBIG;
        else bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // A caller never sees part of a file.
    if (err != 0) bytes.clear();
    return err;
}
}  // namespace

void setFileReader(FileReader reader) noexcept { gReader.store(reader); }

int readFileBounded(const std::string& path, std::size_t limit, std::string& bytes) {
    // Loaded once, so the pointer tested is the pointer called.
    const FileReader reader = gReader.load();
    return reader != nullptr ? reader(path, limit, bytes) : readDirectly(path, limit, bytes);
}

std::string readOutsideFile(const std::string& path, std::string_view what, std::size_t limit) {
    const std::string name = std::string(what) + " " + path;
    std::string bytes;
    const int err = readFileBounded(path, limit, bytes);
    if (err == EISDIR) throw kel::Error(name + ": is a folder, not a file");
    if (err == EFBIG) throw kel::Error(name + ": larger than " + std::to_string(limit) + " bytes; refused");
    if (err != 0) throw kel::Error(name + ": cannot be read: " + std::strerror(err));
    return bytes;
}

void checkJsonNesting(std::string_view text, const std::string& name, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so the \" in "a\"[" does not end the string and its
            // bracket stays uncounted.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                throw kel::Error(name + ": nested deeper than " + std::to_string(limit) + " levels (at byte " +
                                 std::to_string(i) + ")");
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A stray closing bracket at depth 0 is ignored; the unsigned count would wrap.
            --depth;
        }
    }
}

}  // namespace kel::rt
