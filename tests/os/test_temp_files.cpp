/*
 * Checks where temporary files and folders are made, what they are called, who may open them and
 * when they go: on request, when a signal ends the process, or when a later run finds what a dead
 * process left. The tests point TMPDIR at a ScratchDir through ScopedEnv, or pass that folder
 * directly, so a listing of it shows what was left. The signal tests fork: the child makes a path,
 * sends it through a pipe and pauses; the parent reads it, sends the signal, reaps the child and
 * only then looks at the disk. That order matters, since a check before the reaping would race
 * with the child's removal.
 */
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/os/os.h"
#include "scratch_dir.h"

using kel::test::ScopedEnv;
using kel::test::ScratchDir;

TEST(TempFolder, FollowsTmpdirWhenItIsAFolderElseTmp) {
    ScratchDir dir;
    {
        // The value ends in a slash and the expected answer does not, so tempFolder has to strip
        // it; the tests below append "/" and a name themselves.
        ScopedEnv env("TMPDIR", (dir.path() + "/").c_str());
        EXPECT_EQ(kel::os::tempFolder(), dir.path());
    }
    {
        // A TMPDIR that names nothing on disk is passed over, neither created nor returned.
        ScopedEnv env("TMPDIR", (dir.path() + "/missing").c_str());
        EXPECT_EQ(kel::os::tempFolder(), "/tmp");
    }
    {
        ScopedEnv env("TMPDIR", nullptr);
        EXPECT_EQ(kel::os::tempFolder(), "/tmp");
    }
}

TEST(TempFile, KeepsPrefixAndSuffixAndCreatesAPrivateFile) {
    ScratchDir dir;
    ScopedEnv env("TMPDIR", dir.path().c_str());
    // Both calls get the same prefix and suffix, so only the characters between them can make the
    // two names differ.
    std::string a = kel::os::makeTempFile("KR", ".wmf");
    std::string b = kel::os::makeTempFile("KR", ".wmf");
    EXPECT_NE(a, b);
    for (const auto& p : {a, b}) {
        std::string name = p.substr(dir.path().size() + 1);
        ASSERT_EQ(p.substr(0, dir.path().size() + 1), dir.path() + "/");
        EXPECT_EQ(name.substr(0, 2), "KR");
        EXPECT_EQ(name.substr(name.size() - 4), ".wmf");
        // "KR" gives 2 characters, the unique part 6 and ".wmf" 4, so a name has 12.
        EXPECT_EQ(name.size(), 2u + 6u + 4u);
        struct stat st{};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The file already exists and is empty: the name is reserved on disk by the call, not
        // merely computed.
        EXPECT_EQ(st.st_size, 0);
        // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // The third argument names the folder explicitly, and an empty suffix is accepted.
    std::string noSuffix = kel::os::makeTempFile("pdf", "", dir.path());
    EXPECT_EQ(noSuffix.substr(dir.path().size() + 1, 3), "pdf");
}

TEST(TempFile, RefusesPathsAsNamePartsAndReportsAMissingFolder) {
    ScratchDir dir;
    // A slash in either part would make the name a path: "../x" would put the file in the parent
    // of the given folder.
    EXPECT_THROW(kel::os::makeTempFile("../x", ".pdf", dir.path()), kel::Error);
    EXPECT_THROW(kel::os::makeTempFile("x", "/.pdf", dir.path()), kel::Error);
    // The catch block is needed because the text of the error matters too: it has to name the
    // folder that was not there.
    try {
        kel::os::makeTempFile("x", ".pdf", dir.path() + "/nowhere");
        FAIL() << "no error for a missing folder";
    } catch (const kel::Error& e) {
        EXPECT_NE(std::string(e.what()).find(dir.path() + "/nowhere"), std::string::npos) << e.what();
    }
    // Holds for all three refusals above: none may leave a file behind.
    EXPECT_TRUE(dir.names().empty());
}

namespace {
// The override lasts for this one call, because env goes out of scope once the path has been made.
std::string scratchIn(const std::string& tmp) {
    kel::test::ScopedEnv env("TMPDIR", tmp.c_str());
    return kel::os::makeScratchFolder("kelrpt-preview-");
}
}  // namespace

TEST(ScratchFolder, IsPrivateAndGoesWhenRemovedOrWhenASignalEndsTheRun) {
    kel::test::ScratchDir dir;
    const std::string folder = scratchIn(dir.path());
    // rfind with position 0 tries only the start of the string, so an answer of 0 means "starts
    // with".
    EXPECT_EQ(folder.rfind(dir.path() + "/kelrpt-preview-", 0), 0u) << folder;
    struct stat st {};
    // lstat does not follow a link, so the mode checked is that of the folder itself.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A page inside makes the folder non-empty, so its removal has to be recursive.
    std::ofstream(folder + "/page0001.png") << "png";
    kel::os::removeScratchFolder(folder);
    EXPECT_FALSE(std::filesystem::exists(folder));

    for (int sig : {SIGTERM, SIGINT}) {
        int fds[2];
        // The pipe carries the path and also tells the parent that the child is ready.
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must never return into the test runner, so this branch pauses and otherwise
        // leaves through _exit.
        if (child == 0) {
            ::close(fds[0]);
            const std::string f = scratchIn(dir.path());
            // The unnamed stream is closed at the end of the statement, so the page is on disk
            // before the path is sent.
            std::ofstream(f + "/page0001.png") << "png";
            (void)!::write(fds[1], f.c_str(), f.size());
            ::close(fds[1]);
            ::pause();
            ::_exit(0);
        }
        ::close(fds[1]);
        char buf[4096];
        // Blocks until the child writes. The parent has closed its own write end, so a child that
        // dies early gives 0 here instead of a wait without end.
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        ::close(fds[0]);
        ASSERT_GT(n, 0);
        const std::string f(buf, static_cast<std::size_t>(n));
        // Checked before the signal; otherwise a folder that was never made would pass as removed.
        EXPECT_TRUE(std::filesystem::exists(f + "/page0001.png"));
        ::kill(child, sig);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The child has to die of the signal itself. A handler that removes the folder and then
        // exits normally would fail here, since the caller could no longer see why the run ended.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_FALSE(std::filesystem::exists(f)) << f << " left after signal " << sig;
    }
}

TEST(PrivateUserFolder, IsTheUsersOwnAndRefusesALinkOrAnotherOwner) {
    kel::test::ScratchDir dir;
    kel::test::ScopedEnv env("TMPDIR", dir.path().c_str());
    // The name is the prefix, a dash and the numeric user id: user 1000 gets kelrpt-spool-1000.
    const std::string own = dir.path() + "/kelrpt-spool-" + std::to_string(::getuid());
    EXPECT_EQ(kel::os::privateUserFolder("kelrpt-spool"), own);
    ::chmod(own.c_str(), 0777);  // widened by someone: narrowed again
    // The first call made the folder; this one finds it, takes it again and sets its mode back.
    EXPECT_EQ(kel::os::privateUserFolder("kelrpt-spool"), own);
    struct stat st {};
    ASSERT_EQ(::stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::filesystem::remove(own);
    std::filesystem::create_directory(dir.file("target"));
    // The link leads to a real folder of the same user and is still refused, so the check has to
    // look at the entry itself and not at what it points to.
    std::filesystem::create_directory_symlink(dir.file("target"), own);
    EXPECT_THROW(kel::os::privateUserFolder("kelrpt-spool"), kel::Error);
    // Removes the link and leaves its target, which frees the name for the next case.
    std::filesystem::remove(own);
    std::ofstream(own) << "a file";
    EXPECT_THROW(kel::os::privateUserFolder("kelrpt-spool"), kel::Error);
    std::filesystem::remove(own);
    if (::getuid() == 0) {  // only root can give a folder away
        std::filesystem::create_directory(own);
        // User 1 is not the running root user. Root could write there anyway, so only an explicit
        // comparison of owners can refuse the folder.
        ASSERT_EQ(::chown(own.c_str(), 1, 1), 0);
        try {
            kel::os::privateUserFolder("kelrpt-spool");
            ADD_FAILURE() << "another user's folder was taken";
        } catch (const kel::Error& e) {
            EXPECT_NE(std::string(e.what()).find("belongs to another user"), std::string::npos) << e.what();
        }
    }
}

namespace {
// Runs `make` in a child process that then waits; answers the path it made. The parent ends the
// child with `sig` and answers whether the path is gone.
bool goneAfterSignal(const std::function<std::string()>& make, int sig, std::string& path) {
    int fds[2];
    // A failed pipe or fork answers false and leaves path as the caller passed it.
    if (::pipe(fds) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::close(fds[0]);
        // Called after the fork, so whatever is noted for removal belongs to the child and the
        // parent can't remove it by accident.
        const std::string p = make();
        (void)!::write(fds[1], p.c_str(), p.size());
        ::close(fds[1]);
        ::pause();
        ::_exit(0);
    }
    ::close(fds[1]);
    char buf[4096];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    ::close(fds[0]);
    // Nothing read means that the child ended before it had a path; the empty string then makes
    // the answer false.
    path = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    // Taken before the signal, so that "gone" can't be claimed for a path that never existed.
    const bool made = !path.empty() && std::filesystem::exists(path);
    ::kill(child, sig);
    int status = 0;
    ::waitpid(child, &status, 0);
    // True only if the path was there, the child died of exactly this signal and the path is no
    // longer there.
    return made && WIFSIGNALED(status) && WTERMSIG(status) == sig && !std::filesystem::exists(path);
}

// A process id that no process has: a child that has ended and been reaped.
pid_t goneProcess() {
    // Until it is reaped, an ended child is a zombie whose id still counts as in use; waitpid is
    // what frees the id.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}
}  // namespace

// A signal lands on one thread while another may still be writing pages into the folder: the
// folder still goes, whatever that thread added while it was being emptied.
TEST(ScratchFolder, GoesWhenASignalEndsTheRunWhileAnotherThreadWritesIntoIt) {
    ScratchDir dir;
    // How the two threads interleave differs from run to run, so several rounds give the race more
    // chances to show.
    for (int round = 0; round < 5; ++round) {
        std::string f;
        const bool gone = goneAfterSignal(
            [&] {
                const std::string folder = scratchIn(dir.path());
                // Static, because the writer goes on using it after this lambda has returned; the
                // folder name is captured by copy for the same reason.
                static std::atomic<long> written{0};
                written = 0;
                std::thread writer([folder] {
                    // If the signal were handled on the writer's own thread, writing would stop
                    // during the removal and there would be no race to test.
                    sigset_t all;
                    sigfillset(&all);
                    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);  // the signal lands on the other thread
                    // The loop has no end of its own; the death of the process stops it.
                    for (long i = 0;; ++i) {
                        const std::string name = folder + "/page" + std::to_string(i) + ".wmf";
                        const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY, 0600);
                        if (fd >= 0) ::close(fd);
                        written = i;
                        // Keeps the number of files near 200: at i = 201 page1 is removed, at 202
                        // page2. The folder keeps changing without growing for as long as the loop
                        // runs.
                        if (i > 200 && fd >= 0) ::unlink((folder + "/page" + std::to_string(i - 200) + ".wmf").c_str());
                    }
                });
                // The thread never finishes, so it can't be joined, and destroying a joinable
                // std::thread would terminate the process.
                writer.detach();
                while (written < 50) ::usleep(100);
                // Reached only once the count is at least 50, so the signal arrives while files
                // are being written.
                return folder;
            },
            SIGTERM, f);
        EXPECT_TRUE(gone) << f << " left in round " << round;
        // The folder must not live on under its name with "~" added either.
        EXPECT_FALSE(std::filesystem::exists(f + "~")) << f << "~ left in round " << round;
        // Matters only after a failed round: the leftovers go, so they don't pile up in the
        // scratch folder.
        std::filesystem::remove_all(f);
        std::filesystem::remove_all(f + "~");
    }
}

TEST(TempFile, EveryTemporaryFileOfTheRunGoesWhenASignalEndsIt) {
    ScratchDir dir;
    ScopedEnv env("TMPDIR", dir.path().c_str());
    struct Case {
        const char* what;
        std::function<std::string()> make;
    };
    const std::vector<Case> cases = {
        {"a temporary file", [] { return kel::os::makeTempFile("kelrpt-print-", ".pdf"); }},
        {"the partial file of an atomic write",
         [&] {
             static std::unique_ptr<kel::os::AtomicFile> open;  // kept open, as a PDF being committed is
             open = std::make_unique<kel::os::AtomicFile>(dir.file("Report.pdf"));
             open->stream() << "%PDF-1.4";
             open->stream().flush();
             // The partial file is what has to disappear, so its path is the answer and not that
             // of Report.pdf.
             return open->tempPath();
         }},
        {"a page folder", [] { return kel::os::makeScratchFolder("kelrpt-pages-"); }},
    };
    for (const Case& c : cases)
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
            std::string path;
            EXPECT_TRUE(goneAfterSignal(c.make, sig, path)) << c.what << " " << path << " after signal " << sig;
        }
    // Covers all nine runs, three kinds of path by three signals, and shows that no Report.pdf
    // appeared either.
    EXPECT_TRUE(dir.names().empty());
}

TEST(TempFile, NamesCarryTheProcessSoALaterRunRemovesWhatAKilledOneLeft) {
    ScratchDir dir;
    ScopedEnv env("TMPDIR", dir.path().c_str());
    const std::string folder = kel::os::makeScratchFolder("kelrpt-pages-");
    // Process 4321 would give kelrpt-pages-4321- followed by the unique part.
    EXPECT_EQ(folder.rfind(dir.path() + "/kelrpt-pages-" + std::to_string(::getpid()) + "-", 0), 0u) << folder;
    {
        // The partial file lies in the folder of its target and starts with a dot; its name holds
        // the target's name and the process id.
        kel::os::AtomicFile f(dir.file("Report.pdf"));
        const std::string name = f.tempPath().substr(dir.path().size() + 1);
        EXPECT_EQ(name.rfind(".Report.pdf.kelrpt-" + std::to_string(::getpid()) + "-", 0), 0u) << name;
    }
    kel::os::removeScratchFolder(folder);

    // The parent process is surely running and is not this process, so its id stands for another
    // run still at work.
    const std::string gone = std::to_string(goneProcess()), alive = std::to_string(::getppid());
    struct Case {
        std::string name;
        bool folder;
        bool removed;
    };
    // Folders are named by prefix, process id and unique part; partial files by a dot, the
    // target's name, ".kelrpt-", id and unique part, with "-journal" allowed after it. The rows
    // that stay show what takes a name out of the pattern: a living process, no id, a further
    // ending or no leading dot.
    const std::vector<Case> cases = {
        {"kelrpt-pages-" + gone + "-aB3dE9", true, true},
        {"kelrpt-preview-" + gone + "-Zz0000", true, true},
        {"kelspool" + gone + "-x1Y2z3", true, true},
        {".ABC.PDF.kelrpt-" + gone + "-Qw3rTy", false, true},
        {".demo.db.kelrpt-" + gone + "-Qw3rTy-journal", false, true},
        {"kelrpt-pages-" + alive + "-aB3dE9", true, false},       // its run still runs
        {".ABC.PDF.kelrpt-" + alive + "-Qw3rTy", false, false},
        {"kelrpt-pages-aB3dE9", true, false},                     // no process in the name
        {".ABC.PDF.aB3dE9", false, false},
        {"kelrpt-pages-" + gone + "-aB3dE9.keep", false, false},  // not one of our names
        {"ABC.PDF", false, false},
        {"my.kelrpt-" + gone + "-Qw3rTy", false, false},          // not hidden: the user's own
    };
    for (const Case& c : cases) {
        if (c.folder) {
            std::filesystem::create_directory(dir.file(c.name));
            // With a page inside, the folder goes only if the removal is recursive.
            std::ofstream(dir.file(c.name) + "/page0001.wmf") << "page";
        } else {
            std::ofstream(dir.file(c.name)) << "data";
        }
    }
    std::filesystem::create_directory(dir.file("target"));
    // The link's name fits the pattern and its process is dead, so only its being a link keeps it.
    // Following it would delete target/keep.
    std::filesystem::create_directory_symlink(dir.file("target"), dir.file("kelrpt-pages-" + gone + "-L1nk00"));
    std::ofstream(dir.file("target/keep")) << "kept";
    kel::os::removeLeftovers(dir.path());
    for (const Case& c : cases) EXPECT_EQ(!std::filesystem::exists(dir.file(c.name)), c.removed) << c.name;
    // is_symlink looks at the link itself, where exists would look at its target.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("kelrpt-pages-" + gone + "-L1nk00")));  // a link is left alone
    EXPECT_TRUE(std::filesystem::exists(dir.file("target/keep")));
}
