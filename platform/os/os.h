#pragma once
// kel::os: the few things the system asks of the operating system.
//
//  - temporary files: the temp folder and a fresh, created temporary file name in it;
//  - opening a file with the user's default program (never through a shell; off when headless);
//  - debug output, the one-line channel that developers watch (stderr unless redirected);
//  - atomic writes: a file is either its old self or completely the new one, never half-written;
//  - the process-wide headless flag.
//
// Every failure is thrown as kel::Error with a message naming the path and the reason (errno text),
// except where an operation states that it answers an outcome instead.
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/error.h"

namespace kel::os {

// ---- headless -------------------------------------------------------------------------------
// True when the process must not start anything on the user's desktop (no viewer, no dialog
// window). The host sets it once at start-up (--headless); false until then. Thread-safe.
void setHeadless(bool on);
bool headless();

// ---- temporary files ----------------------------------------------------------------------------
// The folder for temporary files: $TMPDIR when it is set and names an existing directory, else
// "/tmp". Answers the path without a trailing '/'. Never creates anything.
std::string tempFolder();

// Creates a new, empty temporary file and answers its full path. The file name is
// prefix + six random characters + suffix (mkstemps), so a caller's suffix such as ".wmf" or
// ".pdf" and its prefix are kept exactly. The file is created with mode 0600 and closed; the
// caller owns it and removes it (removeTempFile); until then it is registered with the cleanup
// that exit and the ending signals run. `folder` empty means tempFolder().
// Throws kel::Error when the prefix or suffix contains '/' (they are name parts, not paths) or
// when the file cannot be created (the folder and errno text are named).
std::string makeTempFile(std::string_view prefix, std::string_view suffix = "",
                         const std::string& folder = "");

// ---- open with the default program --------------------------------------------------------------
enum class OpenOutcome {
    Opened,    // the opener started and did not report a failure within a short wait
    Headless,  // not done: the process is headless, nothing was started
    Failed,    // not done: the file is missing, the opener is missing or it reported failure
};
struct OpenResult {
    OpenOutcome outcome = OpenOutcome::Failed;
    std::string message;  // why it was not done; empty when Opened
    bool done() const { return outcome == OpenOutcome::Opened; }
};

// Opens `path` with the desktop's default program for its type: runs `xdg-open PATH` through
// posix_spawnp with an argument vector (no shell, so no character of the path is interpreted).
// A relative path starting with '-' is passed as "./-..." so it cannot be taken for an option.
// The opener's standard output goes to stderr, so a command's results on stdout stay clean.
// Waits up to about two seconds for the opener: an exit status other than 0 in that time is a
// failure; an opener still running afterwards is taken as started and reaped in the background.
// Never throws for the outcomes above; answers Headless without starting anything when headless().
OpenResult openWithDefaultProgram(const std::string& path);
// Opens `path` with the named program, the same way: `program PATH` through posix_spawnp (found on
// PATH unless it names a file), no shell, the same wait and outcomes. An empty program name is a
// failure.
OpenResult openWithProgram(const std::string& program, const std::string& path);

// ---- debug output -------------------------------------------------------------------------------
// Writes `text` as one line to the debug output: the file named by setDebugOutputFile(), else the
// file named by the environment variable KEL_DEBUG_OUTPUT when it is set and not empty, else
// stderr. Line breaks inside the text become blanks, so one call is always one line. Appends;
// lines from several threads never interleave. A file that cannot be opened or written is
// reported once on stderr and the line goes to stderr; debug output itself never throws.
void debugOutput(std::string_view text);
// Redirects debug output to `path` (appended); empty goes back to the default above. Thread-safe.
void setDebugOutputFile(const std::string& path);

// ---- scratch files ------------------------------------------------------------------------------
// Writes `bytes` to `path`, a file of one run's own temporary folder (a page image): a plain
// write, neither synced nor renamed, since nobody keeps the file past the run. Every write and the
// close are checked: on a failure the partial file is removed and kel::Error names the path.
void writeScratchFile(const std::string& path, std::string_view bytes);

// The whole of `path` into `bytes` (what it held is replaced): a regular file in one read where it
// has not grown since it was opened; anything else (a pipe, a device) read to its end. False when
// it cannot be opened or a read fails (errno tells why); `bytes` is empty then.
bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes);

// ---- atomic writes ------------------------------------------------------------------------------
// Writes `bytes` to `path` atomically: to a new temporary file in the same folder (the hidden
// ".NAME.kelrpt-PID-XXXXXX", registered with the cleanup of the ending signals), flushed to disk
// (fsync), then renamed over `path`. A reader sees the old file or the complete new one. On any
// failure the temporary file is removed, `path` is left as it was, and kel::Error names the path.
// The new file gets the mode of the file it replaces, or 0666 less the umask for a new file.
void writeFileAtomically(const std::string& path, std::string_view bytes);

// Streaming form: `fill` writes the content to the stream. If `fill` throws or the stream fails,
// nothing replaces `path` and the temporary file is removed; the exception goes on to the caller.
void writeFileAtomically(const std::string& path, const std::function<void(std::ostream&)>& fill);

// The same as an object, for content produced over a longer run (a PDF written page by page):
// write to stream(), then commit(). Destroying it without commit() removes the temporary file and
// leaves `path` untouched. REQUIRES: one thread at a time uses an AtomicFile.
class AtomicFile {
public:
    explicit AtomicFile(std::string path);  // creates the temporary file; throws kel::Error
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    std::ostream& stream();
    // Flushes, syncs and renames over the target. Throws kel::Error (after removing the temporary
    // file) when any write failed or the rename fails. A second commit() is an error.
    void commit();
    const std::string& path() const { return path_; }
    const std::string& tempPath() const { return tempPath_; }
    // The system's error number (ENOSPC ...) of the first write, sync, close or rename of the file
    // that failed; 0 while none did.
    int error() const;

private:
    struct Impl;
    std::string path_;
    std::string tempPath_;
    std::unique_ptr<Impl> impl_;
};

// ---- private temporary folders ----------------------------------------------------------------
// A new folder of this run in tempFolder(): prefix + the process id + '-' + six random
// characters, mode 0700 (mkdtemp), so its name is never one another user planted and a later run
// can tell that its run is gone. It is removed with the files in it when the process exits, when
// SIGTERM, SIGINT or SIGHUP ends it (unless the host handles those signals itself), or at
// removeScratchFolder(). Throws kel::Error naming the folder when it cannot be made (also when
// 256 folders and files of the run are registered at once).
std::string makeScratchFolder(std::string_view prefix);
void removeScratchFolder(const std::string& path);
// Takes a folder off the list without removing it (its owner has removed it its own way).
void forgetScratchFolder(const std::string& path);

// A temporary file of the run (makeTempFile's files and the hidden partial files of atomic
// writes are registered by them): unlinked at exit and by the signals above unless it is taken
// off the list first. registerTempFile of a name the list cannot take leaves it to its owner.
void registerTempFile(const std::string& path);
void forgetTempFile(const std::string& path);   // off the list, the file stays
void removeTempFile(const std::string& path);   // off the list and unlinked

// Removes from `folder` what runs of this user that no longer exist left there after being
// killed outright (SIGKILL, a power cut): scratch folders whose name carries a process id
// ("kelrpt-pages-PID-XXXXXX", "kelspoolPID-XXXXXX") and hidden partial files of atomic writes
// (".NAME.kelrpt-PID-XXXXXX"). A name whose process still runs, another user's entry and a
// symbolic link are left alone. Never throws; a folder that cannot be read is skipped.
void removeLeftovers(const std::string& folder);

// The per-user folder tempFolder()/<name>-<uid>, created 0700 when missing. One that is a
// symbolic link, not a folder, or owned by another user is refused (kel::Error); one of ours
// with wider rights is made 0700. Kept after the run (what it holds is the user's).
std::string privateUserFolder(std::string_view name);

}  // namespace kel::os
