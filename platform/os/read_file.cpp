#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/os/os.h"

namespace kel::os {

bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    // Its size where it has one (files of /proc say 0 and are read to their end).
    const std::size_t size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    // A byte more than the size: a file read whole answers short, and no second read is needed to
    // see its end.
    bytes.resize(size > 0 ? size + 1 : 4096);
    std::size_t have = 0;
    int err = 0;
    for (;;) {
        if (have == bytes.size()) bytes.resize(bytes.size() * 2);
        const std::size_t asked = bytes.size() - have;
        const ssize_t n = ::read(fd, bytes.data() + have, asked);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
        // A regular file read to its size answers short only at its end.
        if (size > 0 && have >= size && static_cast<std::size_t>(n) < asked) break;
    }
    ::close(fd);
    bytes.resize(have);
    if (err != 0) {
        bytes.clear();
        errno = err;
        return false;
    }
    return true;
}

}  // namespace kel::os
