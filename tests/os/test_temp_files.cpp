#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/os/os.h"
#include "scratch_dir.h"

using kel::test::ScopedEnv;
using kel::test::ScratchDir;

TEST(TempFolder, FollowsTmpdirWhenItIsAFolderElseTmp) {
    ScratchDir dir;
    {
        ScopedEnv env("TMPDIR", (dir.path() + "/").c_str());
        EXPECT_EQ(kel::os::tempFolder(), dir.path());
    }
    {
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
    std::string a = kel::os::makeTempFile("KR", ".wmf");
    std::string b = kel::os::makeTempFile("KR", ".wmf");
    EXPECT_NE(a, b);
    for (const auto& p : {a, b}) {
        std::string name = p.substr(dir.path().size() + 1);
        ASSERT_EQ(p.substr(0, dir.path().size() + 1), dir.path() + "/");
        EXPECT_EQ(name.substr(0, 2), "KR");
        EXPECT_EQ(name.substr(name.size() - 4), ".wmf");
        EXPECT_EQ(name.size(), 2u + 6u + 4u);
        struct stat st{};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    std::string noSuffix = kel::os::makeTempFile("pdf", "", dir.path());
    EXPECT_EQ(noSuffix.substr(dir.path().size() + 1, 3), "pdf");
}

TEST(TempFile, RefusesPathsAsNamePartsAndReportsAMissingFolder) {
    ScratchDir dir;
    EXPECT_THROW(kel::os::makeTempFile("../x", ".pdf", dir.path()), kel::Error);
    EXPECT_THROW(kel::os::makeTempFile("x", "/.pdf", dir.path()), kel::Error);
    try {
        kel::os::makeTempFile("x", ".pdf", dir.path() + "/nowhere");
        FAIL() << "no error for a missing folder";
    } catch (const kel::Error& e) {
        EXPECT_NE(std::string(e.what()).find(dir.path() + "/nowhere"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(dir.names().empty());
}
