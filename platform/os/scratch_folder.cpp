// Private temporary folders of the run, removed when the run ends, also by a signal.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/os/os.h"
#include "platform/runtime/error.h"

namespace kel::os {
namespace {

// The folders still to remove. A fixed table of plain C texts, so the signal handler can walk it
// without allocating; slots are filled and cleared under the mutex, and the handler only reads.
constexpr std::size_t kSlots = 64;
constexpr std::size_t kPathMax = 4096;
char gFolders[kSlots][kPathMax];
volatile sig_atomic_t gUsed[kSlots];
std::mutex gMutex;

// Removes a folder and the plain files in it (what the run puts there: page PNGs, page images).
// Uses only calls that a signal handler may make in practice (no allocation).
void removeFlat(const char* folder) {
    if (DIR* d = ::opendir(folder)) {
        char path[kPathMax];
        while (struct dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            const std::size_t n = std::strlen(folder), m = std::strlen(e->d_name);
            if (n + 1 + m + 1 > sizeof path) continue;
            std::memcpy(path, folder, n);
            path[n] = '/';
            std::memcpy(path + n + 1, e->d_name, m + 1);
            ::unlink(path);
        }
        ::closedir(d);
    }
    ::rmdir(folder);
}

void removeAll() {
    for (std::size_t i = 0; i < kSlots; ++i)
        if (gUsed[i]) {
            removeFlat(gFolders[i]);
            gUsed[i] = 0;
        }
}

void onSignal(int sig) {
    removeAll();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Once per process: removal at exit and on the signals that end a run from outside. A handler
// the host installed itself is kept (the host then ends the run its own way; exit still cleans).
void installCleanup() {
    static const bool done = [] {
        std::atexit(removeAll);
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction old {};
            if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
                struct sigaction sa {};
                sa.sa_handler = onSignal;
                sigemptyset(&sa.sa_mask);
                ::sigaction(sig, &sa, nullptr);
            }
        }
        return true;
    }();
    (void)done;
}

}  // namespace

std::string makeScratchFolder(std::string_view prefix) {
    if (prefix.find('/') != std::string_view::npos)
        throw kel::Error("temporary folder: prefix \"" + std::string(prefix) + "\" must not contain '/'");
    std::string pattern = tempFolder() + "/" + std::string(prefix) + "XXXXXX";
    if (pattern.size() >= kPathMax) throw kel::Error("temporary folder: " + pattern + ": the name is too long");
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr)  // mode 0700, a new name: nobody else's folder or link
        throw kel::Error("temporary folder: cannot create " + pattern + ": " + std::strerror(errno));
    installCleanup();
    std::lock_guard<std::mutex> lock(gMutex);
    for (std::size_t i = 0; i < kSlots; ++i)
        if (!gUsed[i]) {
            std::memcpy(gFolders[i], buf.data(), buf.size());
            gUsed[i] = 1;
            return buf.data();
        }
    // More folders alive than the table holds: the oldest is removed to make room.
    removeFlat(gFolders[0]);
    std::memcpy(gFolders[0], buf.data(), buf.size());
    return buf.data();
}

void removeScratchFolder(const std::string& path) {
    std::lock_guard<std::mutex> lock(gMutex);
    for (std::size_t i = 0; i < kSlots; ++i)
        if (gUsed[i] && path == gFolders[i]) {
            gUsed[i] = 0;
            break;
        }
    removeFlat(path.c_str());
}

std::string privateUserFolder(std::string_view name) {
    if (name.find('/') != std::string_view::npos || name.empty())
        throw kel::Error("private folder: name \"" + std::string(name) + "\" must be one name");
    const uid_t uid = ::getuid();
    const std::string path = tempFolder() + "/" + std::string(name) + "-" + std::to_string(uid);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw kel::Error("private folder " + path + ": cannot be created: " + std::strerror(errno));
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        throw kel::Error("private folder " + path + ": " + std::strerror(errno));
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
        throw kel::Error("private folder " + path + ": is not a folder (a link or a file is in its place); refused");
    if (st.st_uid != uid)
        throw kel::Error("private folder " + path + ": belongs to another user (uid " + std::to_string(st.st_uid) +
                         "); refused");
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        throw kel::Error("private folder " + path + ": cannot be made private: " + std::strerror(errno));
    return path;
}

}  // namespace kel::os
