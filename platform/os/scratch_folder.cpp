// What a run puts in temporary places (its private folders, its temporary files, the hidden
// partial files of atomic writes), removed when the run ends, also by a signal; and the sweep of
// what an earlier run that was killed outright left behind.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/os/cleanup_slots.h"
#include "platform/os/env.h"
#include "platform/os/os.h"
#include "platform/runtime/error.h"

namespace kel::os {
namespace {

// The folders and files still to remove. A fixed table of plain C texts, so the signal handler can
// walk it without allocating; slots are filled and cleared under the mutex, and the handler only
// reads. gUsed: 0 free, 1 a folder, 2 a file.
constexpr std::size_t kSlots = 256;
constexpr std::size_t kPathMax = 4096;
constexpr sig_atomic_t kFree = 0, kFolder = 1, kFile = 2;
char gPaths[kSlots][kPathMax];
volatile sig_atomic_t gUsed[kSlots];
std::mutex gMutex;

// The plain files in a folder removed (one pass over its listing).
void removeFilesIn(const char* folder) {
    if (DIR* d = ::opendir(folder)) {  // outside Env: cleanup at exit or on a signal: no allocation, no lock
        char path[kPathMax];
        while (struct dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            const std::size_t n = std::strlen(folder), m = std::strlen(e->d_name);
            if (n + 1 + m + 1 > sizeof path) continue;
            std::memcpy(path, folder, n);
            path[n] = '/';
            std::memcpy(path + n + 1, e->d_name, m + 1);
            ::unlink(path);  // outside Env: cleanup at exit or on a signal: no allocation, no lock
        }
        ::closedir(d);
    }
}

// Removes a folder and the plain files in it (what the run puts there: page PNGs, page images).
// Uses only calls that a signal handler may make in practice (no allocation). A signal stops only
// the thread it lands on, and another may still be writing pages into the folder: the folder is
// moved aside first, so no new file can be made in it by its name, and a file that was being made
// as it moved is removed by a later pass.
void removeFlat(const char* folder) {
    char aside[kPathMax];
    const char* target = folder;
    const std::size_t n = std::strlen(folder);
    if (n + 2 <= sizeof aside) {
        std::memcpy(aside, folder, n);
        aside[n] = '~';
        aside[n + 1] = '\0';
        if (::rename(folder, aside) == 0) target = aside;  // outside Env: cleanup at exit or on a signal: no allocation, no lock
    }
    for (int pass = 0; pass < 64; ++pass) {
        removeFilesIn(target);
        if (::rmdir(target) == 0 || (errno != ENOTEMPTY && errno != EEXIST)) return;  // outside Env: cleanup at exit or on a signal: no allocation, no lock
    }
}

void removeAll() {
    for (std::size_t i = 0; i < kSlots; ++i) {
        const sig_atomic_t kind = gUsed[i];
        if (kind == kFolder) removeFlat(gPaths[i]);
        if (kind == kFile) ::unlink(gPaths[i]);  // outside Env: cleanup at exit or on a signal: no allocation, no lock
        gUsed[i] = kFree;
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

// Enters `path` in the table. False when the table is full (the path then goes only when its
// owner removes it, not at a signal) or the path is too long for a slot.
bool enter(const std::string& path, sig_atomic_t kind) {
    if (path.size() >= kPathMax) return false;
    installCleanup();
    std::lock_guard<std::mutex> lock(gMutex);
    for (std::size_t i = 0; i < kSlots; ++i)
        if (gUsed[i] == kFree) {
            std::memcpy(gPaths[i], path.c_str(), path.size() + 1);
            gUsed[i] = kind;
            return true;
        }
    return false;
}

void leave(const std::string& path) {
    std::lock_guard<std::mutex> lock(gMutex);
    for (std::size_t i = 0; i < kSlots; ++i)
        if (gUsed[i] != kFree && path == gPaths[i]) {
            gUsed[i] = kFree;
            break;
        }
}

// ---- leftovers of runs that are gone ---------------------------------------------------------

bool digitsAt(const std::string& s, std::size_t& at, long& value) {
    const std::size_t start = at;
    value = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9' && at - start < 10) value = value * 10 + (s[at++] - '0');
    return at > start && at - start < 10;
}

bool randomPart(const std::string& s, std::size_t at) {
    if (s.size() < at + 6) return false;
    for (std::size_t i = at; i < at + 6; ++i)
        if (!std::isalnum(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// The process a leftover's name names: a scratch folder "kelrpt-WORD-PID-XXXXXX" or
// "kelspoolPID-XXXXXX", or a hidden partial file ".NAME.kelrpt-PID-XXXXXX" (with a database's
// journal suffix); 0 for any other name.
long leftoverPid(const std::string& name) {
    long pid = 0;
    std::size_t at = 0;
    if (name.rfind("kelspool", 0) == 0) {
        at = 8;
    } else if (name.rfind("kelrpt-", 0) == 0) {
        at = name.find('-', 7);
        if (at == std::string::npos || at == 7) return 0;
        for (std::size_t i = 7; i < at; ++i)
            if (!std::islower(static_cast<unsigned char>(name[i]))) return 0;
        ++at;
    } else if (name.size() > 1 && name[0] == '.') {
        const std::size_t mark = name.rfind(".kelrpt-");
        if (mark == std::string::npos || mark == 0) return 0;
        at = mark + 8;
        if (!digitsAt(name, at, pid) || at >= name.size() || name[at] != '-' || !randomPart(name, at + 1)) return 0;
        const std::string rest = name.substr(at + 7);
        return rest.empty() || rest == "-journal" || rest == "-wal" || rest == "-shm" ? pid : 0;
    } else {
        return 0;
    }
    if (!digitsAt(name, at, pid) || at >= name.size() || name[at] != '-' || !randomPart(name, at + 1)) return 0;
    return name.size() == at + 7 ? pid : 0;
}

bool processGone(long pid) {
    if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

namespace internal {

int reserveSlot(SlotKind kind, const std::string& pattern) {
    if (pattern.size() >= kPathMax) return -1;
    installCleanup();
    std::lock_guard<std::mutex> lock(gMutex);
    for (std::size_t i = 0; i < kSlots; ++i)
        if (gUsed[i] == kFree) {
            std::memcpy(gPaths[i], pattern.c_str(), pattern.size() + 1);
            gUsed[i] = kind == SlotKind::Folder ? kFolder : kFile;  // listed before the name exists
            return static_cast<int>(i);
        }
    return -1;
}

char* slotBuffer(int slot) { return gPaths[slot]; }

void releaseSlot(int slot) {
    std::lock_guard<std::mutex> lock(gMutex);
    gUsed[slot] = kFree;
}

}  // namespace internal

std::string makeScratchFolder(std::string_view prefix) {
    if (prefix.find('/') != std::string_view::npos)
        throw kel::Error("temporary folder: prefix \"" + std::string(prefix) + "\" must not contain '/'");
    // The name carries the process id, so a later run can tell a folder whose run was killed.
    std::string pattern = tempFolder() + "/" + std::string(prefix) + std::to_string(::getpid()) + "-XXXXXX";
    if (pattern.size() >= kPathMax) throw kel::Error("temporary folder: " + pattern + ": the name is too long");
    // The slot is listed before mkdtemp makes the folder in it: a signal at any moment finds it.
    internal::ReservedName reserved(internal::SlotKind::Folder, pattern);
    const int slot = reserved.slot();
    char* name = reserved.name();
    // Mode 0700, a new name: nobody else's folder or link.
    if (const int err = env().createUniqueFolder(name); err != 0) {
        if (slot >= 0) internal::releaseSlot(slot);
        throw kel::Error("temporary folder: cannot create " + pattern + ": " + std::strerror(err));
    }
    return std::string(name);
}

void removeScratchFolder(const std::string& path) {
    leave(path);
    Env& e = env();
    std::vector<std::string> names;
    if (e.list(path, names) == 0)
        for (const std::string& name : names) (void)e.remove(path + "/" + name);
    (void)e.removeFolder(path);
}

void forgetScratchFolder(const std::string& path) { leave(path); }

void registerTempFile(const std::string& path) { (void)enter(path, kFile); }

void forgetTempFile(const std::string& path) { leave(path); }

void removeTempFile(const std::string& path) {
    leave(path);
    (void)env().remove(path);
}

void removeLeftovers(const std::string& folder) {
    Env& e = env();
    const std::string where = folder.empty() ? std::string(".") : folder;
    std::vector<std::string> names;
    try {
        std::vector<std::string> all;
        if (e.list(where, all) != 0) return;
        for (std::string& name : all)
            if (leftoverPid(name) != 0) names.push_back(std::move(name));
    } catch (...) {
        return;
    }
    const uid_t uid = ::getuid();
    for (const std::string& name : names) {
        if (!processGone(leftoverPid(name))) continue;
        const std::string path = where + "/" + name;
        const FileInfo what = e.info(path, false);
        if (!what.exists || what.owner != uid) continue;  // another user's stays theirs
        if (what.folder) {
            (void)e.removeTree(path);  // links inside are removed, never followed
        } else if (what.regular) {
            (void)e.remove(path);
        }
    }
}

std::string privateUserFolder(std::string_view name) {
    if (name.find('/') != std::string_view::npos || name.empty())
        throw kel::Error("private folder: name \"" + std::string(name) + "\" must be one name");
    const uid_t uid = ::getuid();
    const std::string path = tempFolder() + "/" + std::string(name) + "-" + std::to_string(uid);
    Env& e = env();
    if (const int err = e.makeFolder(path, 0700); err != 0 && err != EEXIST)
        throw kel::Error("private folder " + path + ": cannot be created: " + std::strerror(err));
    const FileInfo st = e.info(path, false);
    if (!st.exists) throw kel::Error("private folder " + path + ": " + std::strerror(ENOENT));
    if (st.link || !st.folder)
        throw kel::Error("private folder " + path + ": is not a folder (a link or a file is in its place); refused");
    if (st.owner != uid)
        throw kel::Error("private folder " + path + ": belongs to another user (uid " + std::to_string(st.owner) +
                         "); refused");
    if ((st.mode & 077) != 0)
        if (const int err = e.setMode(path, 0700); err != 0)
            throw kel::Error("private folder " + path + ": cannot be made private: " + std::strerror(err));
    return path;
}

}  // namespace kel::os
