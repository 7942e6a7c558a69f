/*
 * Writes each diagnostic text as one line to a file, or to stderr when no file is named or the
 * file fails. A path set by call outranks the KEL_DEBUG_OUTPUT environment variable, which is read
 * anew for every line while no path is set. One mutex is held from choosing the path to the last
 * write, so lines from different threads of the process do not mix.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/os/env.h"
#include "platform/os/os.h"

namespace kel::os {
namespace {

std::mutex gMutex;
std::string gFile;          // set by setDebugOutputFile
// Setting an empty path clears this, which hands the choice back to the environment variable.
bool gFileSet = false;
std::string gReportedPath;  // a failing file is reported once, not on every line

// write may take only part of the data or be interrupted by a signal, so it repeats until nothing
// is left. The callers ignore a false result, having no further place to report to.
bool writeAll(int fd, const std::string& s) {
    const char* p = s.data();
    size_t left = s.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void setDebugOutputFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(gMutex);
    gFile = path;
    gFileSet = !path.empty();
}

void debugOutput(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    line += '\n';

    std::lock_guard<std::mutex> lock(gMutex);
    std::string path = gFile;
    if (!gFileSet) {
        const char* env = std::getenv("KEL_DEBUG_OUTPUT");
        path = (env != nullptr) ? env : "";
    }
    if (!path.empty()) {
        std::unique_ptr<WritableFile> file;
        int err = env().openForWriting(path, WriteMode::Append, 0666, file);
        if (err == 0) {
            err = file->append(line.data(), line.size());
            const int closed = file->close();
            // An append error outranks the close error, but either sends the line to stderr as
            // well.
            if (err == 0) err = closed;
        }
        if (err == 0) return;
        // Only the latest failing path is remembered, so a failure on another path is reported
        // anew.
        if (gReportedPath != path) {
            gReportedPath = path;
            writeAll(2, "debug output: cannot write " + path + ": " + std::strerror(err) +
                            "; writing to stderr\n");
        }
    }
    writeAll(2, line);
}

}  // namespace kel::os
