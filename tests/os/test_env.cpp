// The file-system interface: the in-memory one behaves as a disk does, the fault-injecting one
// fails what it was told to, and the library's own file operations run on whichever is installed.
#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/env.h"
#include "platform/os/env_install.h"
#include "platform/os/os.h"
#include "platform/runtime/error.h"
#include "scratch_dir.h"

namespace {
using kel::os::Env;
using kel::os::WritableFile;
using kel::os::WriteMode;

int put(Env& e, const std::string& path, const std::string& text, WriteMode how = WriteMode::Truncate) {
    std::unique_ptr<WritableFile> f;
    if (int err = e.openForWriting(path, how, 0644, f); err != 0) return err;
    int err = f->append(text.data(), text.size());
    const int closed = f->close();
    return err != 0 ? err : closed;
}

std::string get(const std::string& path) {
    std::string s;
    return kel::os::readWhole(path, s) == 0 ? s : "<unreadable>";
}

std::vector<std::string> sorted(Env& e, const std::string& folder) {
    std::vector<std::string> names;
    EXPECT_EQ(e.list(folder, names), 0) << folder;
    std::sort(names.begin(), names.end());
    return names;
}

// Each step on a fresh memory file system holding /d/a ("one") and /d/sub/b ("two"): what the
// step answers, and what the file system holds afterwards.
TEST(MemoryEnv, AnswersAsADiskDoes) {
    const struct {
        const char* what;
        std::function<int(Env&)> step;
        int answers;
        std::vector<std::string> inD;  // the names in /d afterwards
    } cases[] = {
        {"a file in a folder that is not there", [](Env& e) { return put(e, "/none/x", "1"); }, ENOENT, {"a", "sub"}},
        {"a file under a file", [](Env& e) { return put(e, "/d/a/x", "1"); }, ENOTDIR, {"a", "sub"}},
        {"writing a folder", [](Env& e) { return put(e, "/d/sub", "1"); }, EISDIR, {"a", "sub"}},
        {"a new file, written relative", [](Env& e) { return put(e, "d/./c", "3"); }, 0, {"a", "c", "sub"}},
        {"a folder that is there", [](Env& e) { return e.makeFolder("/d/sub", 0700); }, EEXIST, {"a", "sub"}},
        {"removing a folder as a file", [](Env& e) { return e.remove("/d/sub"); }, EISDIR, {"a", "sub"}},
        {"removing a folder that holds a file", [](Env& e) { return e.removeFolder("/d/sub"); }, ENOTEMPTY, {"a", "sub"}},
        {"removing a file", [](Env& e) { return e.remove("/d/a"); }, 0, {"sub"}},
        {"renaming over a file", [](Env& e) { return e.rename("/d/sub/b", "/d/a"); }, 0, {"a", "sub"}},
        {"renaming a file over a folder", [](Env& e) { return e.rename("/d/a", "/d/sub"); }, EISDIR, {"a", "sub"}},
        {"renaming a folder into itself", [](Env& e) { return e.rename("/d/sub", "/d/sub/in"); }, EINVAL, {"a", "sub"}},
        {"renaming a folder with its files", [](Env& e) { return e.rename("/d/sub", "/d/moved"); }, 0, {"a", "moved"}},
        {"a tree removed", [](Env& e) { return e.removeTree("/d"); }, 0, {}},
    };
    for (const auto& c : cases) {
        auto mem = kel::os::newMemoryEnv();
        kel::os::internal::ScopedEnv use(*mem);
        ASSERT_EQ(mem->makeFolders("/d/sub"), 0);
        ASSERT_EQ(put(*mem, "/d/a", "one"), 0);
        ASSERT_EQ(put(*mem, "/d/sub/b", "two"), 0);
        EXPECT_EQ(c.step(*mem), c.answers) << c.what;
        if (c.inD.empty()) {
            EXPECT_FALSE(mem->exists("/d")) << c.what;
            continue;
        }
        EXPECT_EQ(sorted(*mem, "/d"), c.inD) << c.what;
    }
    // What the renames carried.
    auto mem = kel::os::newMemoryEnv();
    kel::os::internal::ScopedEnv use(*mem);
    ASSERT_EQ(mem->makeFolders("/d/sub"), 0);
    ASSERT_EQ(put(*mem, "/d/sub/b", "two"), 0);
    ASSERT_EQ(mem->rename("/d/sub", "/d/moved"), 0);
    EXPECT_EQ(get("/d/moved/b"), "two");
    EXPECT_EQ(mem->info("/d/moved/b").size, 3u);
    EXPECT_FALSE(mem->exists("/d/sub/b"));
    // Append adds; Replace cuts the old content to the new length.
    ASSERT_EQ(put(*mem, "/d/f", "abcdef"), 0);
    ASSERT_EQ(put(*mem, "/d/f", "gh", WriteMode::Append), 0);
    EXPECT_EQ(get("/d/f"), "abcdefgh");
    ASSERT_EQ(put(*mem, "/d/f", "xy", WriteMode::Replace), 0);
    EXPECT_EQ(get("/d/f"), "xy");
}

// The library's own files - atomic writes, scratch files, temporary files and folders, the debug
// output - go where the installed Env puts them: here into memory, with nothing on the disk.
TEST(MemoryEnv, TheLibrarysFileOperationsRunOnTheInstalledEnv) {
    kel::test::ScratchDir disk;
    const std::string folder = disk.path() + "/out";
    auto mem = kel::os::newMemoryEnv();
    {
        kel::os::internal::ScopedEnv use(*mem);
        ASSERT_EQ(mem->makeFolders(folder), 0);
        kel::os::writeFileAtomically(folder + "/kept.txt", "kept");
        kel::os::writeScratchFile(folder + "/page.wmf", "page");
        kel::os::setDebugOutputFile(folder + "/debug.log");
        kel::os::debugOutput("a line");
        kel::os::setDebugOutputFile("");
        const std::string scratch = kel::os::makeScratchFolder("kelrpt-envtest-");
        const std::string temp = kel::os::makeTempFile("t", ".pdf", folder);
        EXPECT_TRUE(mem->isFolder(scratch));
        EXPECT_TRUE(mem->isFile(temp));
        EXPECT_EQ(get(folder + "/kept.txt"), "kept");
        EXPECT_EQ(get(folder + "/page.wmf"), "page");
        EXPECT_EQ(get(folder + "/debug.log"), "a line\n");
        kel::os::removeScratchFolder(scratch);
        kel::os::removeTempFile(temp);
        EXPECT_FALSE(mem->exists(scratch));
        EXPECT_EQ(sorted(*mem, folder), (std::vector<std::string>{"debug.log", "kept.txt", "page.wmf"}));
        // A failed atomic write in memory leaves no partial file either.
        EXPECT_THROW(kel::os::writeFileAtomically(folder + "/none/x", "x"), kel::Error);
    }
    EXPECT_EQ(disk.names(), std::vector<std::string>{});
    EXPECT_FALSE(kel::os::env().exists(folder));  // the real one is back
}

// The fault-injecting Env: one room shared by every file of its folder, ENOSPC once it is used
// up (what fits is written first), nothing held back from other folders, sync and rename
// failures where asked.
TEST(FaultEnv, FailsWritesAfterTheRoomAndOnlyInItsFolder) {
    auto mem = kel::os::newMemoryEnv();
    ASSERT_EQ(mem->makeFolders("/full"), 0);
    ASSERT_EQ(mem->makeFolders("/free"), 0);
    kel::os::FaultEnv faulty(*mem, {"/full/", 5, EXDEV, EIO});
    kel::os::internal::ScopedEnv use(faulty);
    EXPECT_EQ(put(faulty, "/full/a", "abc"), 0);
    EXPECT_EQ(put(faulty, "/full/b", "defg"), ENOSPC);
    EXPECT_EQ(get("/full/b"), "de");
    EXPECT_EQ(faulty.writeRoomLeft(), 0);
    EXPECT_EQ(put(faulty, "/free/c", "a longer text"), 0);
    EXPECT_EQ(put(faulty, "/fullness", "not under /full"), 0);
    EXPECT_EQ(faulty.rename("/full/a", "/full/z"), EXDEV);
    EXPECT_EQ(faulty.rename("/free/c", "/free/d"), 0);
    EXPECT_EQ(faulty.syncFolder("/full"), EIO);
    EXPECT_EQ(faulty.syncFolder("/free"), 0);
    std::unique_ptr<WritableFile> f;
    ASSERT_EQ(faulty.openForWriting("/full/s", WriteMode::Truncate, 0600, f), 0);
    EXPECT_EQ(f->sync(), EIO);
}
}  // namespace
