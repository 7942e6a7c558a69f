#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/os/env.h"
#include "platform/os/env_install.h"
#include "platform/os/os.h"
#include "platform/runtime/error.h"
#include "platform/runtime/ini.h"
#include "scratch_dir.h"

using kel::test::ScratchDir;

namespace {
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

TEST(AtomicWrite, WritesNewAndReplacesOldKeepingItsMode) {
    ScratchDir dir;
    std::string path = dir.file("settings.ini");
    kel::os::writeFileAtomically(path, std::string("a\0b", 3));
    EXPECT_EQ(slurp(path), std::string("a\0b", 3));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    kel::os::writeFileAtomically(path, [](std::ostream& out) {
        for (int i = 0; i < 100000; ++i) out << "line " << i << "\n";
    });
    std::string text = slurp(path);
    EXPECT_EQ(text.substr(0, 7), "line 0\n");
    EXPECT_NE(text.find("line 99999\n"), std::string::npos);
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"settings.ini"});
}

TEST(AtomicWrite, AFailureLeavesTheOldFileAndNoTemporaryFile) {
    ScratchDir dir;
    std::string path = dir.file("report.pdf");
    kel::os::writeFileAtomically(path, "old");

    EXPECT_THROW(kel::os::writeFileAtomically(path, [](std::ostream& out) {
                     out << "half a new file";
                     throw std::runtime_error("disk gone");
                 }),
                 std::runtime_error);
    EXPECT_THROW(kel::os::writeFileAtomically(path, [](std::ostream& out) {
                     out << "written";
                     out.setstate(std::ios::badbit);
                 }),
                 kel::Error);
    {
        kel::os::AtomicFile abandoned(path);
        abandoned.stream() << "never committed";
    }
    EXPECT_EQ(slurp(path), "old");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"report.pdf"});
}

TEST(AtomicWrite, ReportsAFolderThatIsNotThereAndASecondCommit) {
    ScratchDir dir;
    std::string path = dir.file("no/such/folder/x.pdf");
    try {
        kel::os::writeFileAtomically(path, "x");
        FAIL() << "no error";
    } catch (const kel::Error& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    kel::os::AtomicFile f(dir.file("x.txt"));
    f.stream() << "x";
    f.commit();
    EXPECT_THROW(f.commit(), kel::Error);
    EXPECT_EQ(slurp(dir.file("x.txt")), "x");
}

TEST(ScratchFile, WritesTheBytesAndReportsEveryFailureByPath) {
    ScratchDir dir;
    std::string path = dir.file("page0001.wmf");
    kel::os::writeScratchFile(path, std::string("x\0y", 3));
    EXPECT_EQ(slurp(path), std::string("x\0y", 3));
    kel::os::writeScratchFile(path, "longer than that");
    EXPECT_EQ(slurp(path), "longer than that");
    // Written again over itself: nothing of the longer old file is left at its end.
    kel::os::writeScratchFile(path, "short");
    EXPECT_EQ(slurp(path), "short");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"page0001.wmf"});

    auto failure = [](const std::string& target) {
        try {
            kel::os::writeScratchFile(target, std::string(1 << 16, 'p'));
        } catch (const kel::Error& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    std::string missing = dir.file("no/such/folder/page0002.wmf");
    EXPECT_NE(failure(missing).find(missing), std::string::npos);
    // A device that is always full: the write fails, and the name is not removed.
    if (::access("/dev/full", W_OK) == 0) {
        EXPECT_NE(failure("/dev/full").find("/dev/full"), std::string::npos);
        struct stat st{};
        EXPECT_EQ(::stat("/dev/full", &st), 0);
    }
}

// Whole files however they answer: a regular file of its size (empty, one byte, past a page, with
// NULs), a file of /proc that says its size is 0 and answers a piece per read, and failures.
TEST(ReadWholeFile, ReadsEveryByteOfRegularAndSizelessFiles) {
    ScratchDir dir;
    std::string big(70000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 % 251);
    for (const std::string& content : {std::string(), std::string("x"), std::string("a\0b", 3), big}) {
        const std::string path = dir.file("f" + std::to_string(content.size()));
        { std::ofstream(path, std::ios::binary) << content; }
        std::vector<unsigned char> bytes{1, 2, 3};  // what it held goes
        ASSERT_TRUE(kel::os::readWholeFile(path, bytes)) << content.size();
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
    }
    // A file of /proc answers a few whole lines per read, each read short of what was asked: all
    // of it is read, to its last line.
    std::vector<unsigned char> maps;
    ASSERT_TRUE(kel::os::readWholeFile("/proc/self/smaps", maps));
    EXPECT_GT(maps.size(), 4096u);
    EXPECT_EQ(maps.back(), '\n');

    std::vector<unsigned char> none{1};
    EXPECT_FALSE(kel::os::readWholeFile(dir.file("missing"), none));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(kel::os::readWholeFile(dir.path(), none));  // a folder opens but does not read
}

// A disk that fills up part way, a sync or a rename that fails: the old file stays, no temporary
// file is left, and the error says why - whether the room ends before the first byte, inside the
// stream's buffer or after it.
TEST(AtomicWrite, AFullDiskOrAFailedSyncOrRenameLeavesTheOldFileAndSaysSo) {
    ScratchDir dir;
    const std::string path = dir.file("export.tsv");
    kel::os::writeFileAtomically(path, "old");
    const std::string big(200000, 'x');
    using Faults = kel::os::FaultEnv::Faults;
    const struct {
        Faults faults;
        const char* says;
    } cases[] = {
        {{dir.path(), 0, 0, 0}, "write failed: No space left on device"},
        {{dir.path(), 10, 0, 0}, "write failed: No space left on device"},
        {{dir.path(), 65536, 0, 0}, "write failed: No space left on device"},
        {{dir.path(), 150000, 0, 0}, "write failed: No space left on device"},
        {{dir.path(), -1, 0, EIO}, "cannot flush to disk: Input/output error"},
        {{dir.path(), -1, EXDEV, 0}, "rename failed: Invalid cross-device link"},
    };
    for (const auto& c : cases) {
        kel::os::FaultEnv faulty(kel::os::realEnv(), c.faults);
        kel::os::internal::ScopedEnv use(faulty);
        try {
            kel::os::writeFileAtomically(path, big);
            ADD_FAILURE() << "written: " << c.says;
        } catch (const kel::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        EXPECT_EQ(slurp(path), "old") << c.says;
        EXPECT_EQ(dir.names(), std::vector<std::string>{"export.tsv"}) << c.says;
    }
    // With room enough the same write goes through; a full disk elsewhere does not touch it.
    for (const Faults& f : {Faults{dir.path(), 300000, 0, 0}, Faults{dir.path() + "-other", 0, EIO, EIO}}) {
        kel::os::FaultEnv faulty(kel::os::realEnv(), f);
        kel::os::internal::ScopedEnv use(faulty);
        kel::os::writeFileAtomically(path, big + f.folder);
        EXPECT_EQ(slurp(path), big + f.folder);
    }
}

// A settings file is saved as every kept file is: through a hidden partial file that carries the
// process id (listed with the cleanup of the ending signals, and known to a later run's leftover
// removal), and a full disk leaves the old file whole and no partial file.
TEST(AtomicWrite, SettingsFilesAreSavedThroughTheSameRoad) {
    ScratchDir dir;
    const std::string path = dir.file("settings.ini");
    kel::os::writeFileAtomically(path, "[A]\nK=old\n");
    kel::rt::IniFile ini = kel::rt::IniFile::load(path);
    ini.put("A", "K", std::string(100000, 'n'));

    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE), 0);
    ini.save();
    std::vector<std::string> created;
    alignas(inotify_event) char buf[8192];
    const ssize_t n = ::read(watch, buf, sizeof buf);
    for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (e->len > 0) created.emplace_back(e->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    ::close(watch);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].rfind(".settings.ini.kelrpt-" + std::to_string(::getpid()) + "-", 0), 0u) << created[0];
    EXPECT_EQ(kel::rt::IniFile::load(path).get("A", "K", ""), std::string(100000, 'n'));

    ini.put("A", "K", "new");
    {
        kel::os::FaultEnv full(kel::os::realEnv(), {dir.path(), 3, 0, 0});
        kel::os::internal::ScopedEnv use(full);
        EXPECT_THROW(ini.save(), kel::Error);
    }
    EXPECT_EQ(kel::rt::IniFile::load(path).get("A", "K", ""), std::string(100000, 'n'));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"settings.ini"});
}
