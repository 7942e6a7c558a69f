// INI settings files: reading, editing, refusing what is not an INI text, atomic saving.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/runtime/ini.h"

namespace fs = std::filesystem;

namespace kel::rt {
namespace {

// Gives each test an empty folder of its own, so a test can count directory entries and look for
// leftovers without seeing files of another run.
class Ini : public ::testing::Test {
protected:
    void SetUp() override {
        std::string t = (fs::temp_directory_path() / "kel_ini_XXXXXX").string();
        // mkdtemp overwrites the six X's in the buffer it is given, so it needs a writable string,
        // and dir_ can be set only after the call.
        ASSERT_NE(::mkdtemp(t.data()), nullptr);
        dir_ = t;
    }
    void TearDown() override { fs::remove_all(dir_); }

    static void write(const fs::path& p, const std::string& bytes) {
        // The unnamed stream is closed at the end of this statement, so the bytes are on disk
        // before a test loads the file. Binary mode keeps "\r\n" as written.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // Returns the raw bytes, line ends included. A file that cannot be opened gives an empty
    // string, the same as an empty file.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // directory_iterator promises no order, so callers compare a list of one name or just the
    // size.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
        return out;
    }

    fs::path dir_;
};

TEST_F(Ini, EditsKeepUntouchedLinesAndReadBack) {
    const fs::path p = dir_ / "KelRpt.ini";
    write(p,
          "; settings of the reports\r\n"
          "[Balancing]\r\n"
          "LastFiler = 17\r\n"
          "  ; the wizard's choice\r\n"
          "GroupBy=2\r\n"
          "\r\n"
          "[PDF]\r\n"
          "Folder=/home/user/pdf files\r\n");
    IniFile ini = IniFile::load(p);
    EXPECT_EQ(ini.get("balancing", "LASTFILER", "0"), "17");  // names in any letter case
    EXPECT_EQ(ini.get("Balancing", "Missing", "dflt"), "dflt");
    EXPECT_FALSE(ini.get("NoSuch", "GroupBy").has_value());
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Balancing", "PDF"}));
    EXPECT_EQ(ini.keys("BALANCING"), (std::vector<std::string>{"LastFiler", "GroupBy"}));

    ini.put("BALANCING", "groupby", "3");             // in place, spelling of the file kept
    // Trailing blanks are dropped: "1   " is saved as "SortDesc=1". Leading blanks are refused
    // instead, as the " leading" case below shows.
    ini.put("Balancing", "SortDesc", "1   ");         // new key after the section's last key
    ini.put("Debug", "LogFile", "/tmp/kel log.txt");  // new section at the end
    EXPECT_TRUE(ini.remove("pdf", "folder"));
    EXPECT_FALSE(ini.remove("pdf", "folder"));
    ini.save();

    // Comparing all the bytes pins the layout too: "LastFiler = 17" keeps its blanks, the new key
    // goes before the empty line that ends its section, [PDF] keeps its header without keys, and
    // added lines end in "\r\n" like the rest.
    EXPECT_EQ(read(p),
              "; settings of the reports\r\n"
              "[Balancing]\r\n"
              "LastFiler = 17\r\n"
              "  ; the wizard's choice\r\n"
              "GroupBy=3\r\n"
              "SortDesc=1\r\n"
              "\r\n"
              "[PDF]\r\n"
              "[Debug]\r\n"
              "LogFile=/tmp/kel log.txt\r\n");
    const IniFile again = IniFile::load(p);
    EXPECT_EQ(again.get("debug", "logfile", ""), "/tmp/kel log.txt");
    EXPECT_EQ(again.get("Balancing", "SortDesc", ""), "1");
    EXPECT_TRUE(again.hasSection("pdf"));
    EXPECT_TRUE(again.keys("pdf").empty());

    IniFile cut = again;
    EXPECT_TRUE(cut.removeSection("BALANCING"));
    EXPECT_EQ(cut.sections(), (std::vector<std::string>{"PDF", "Debug"}));
    // What cannot be read back the same is refused, not mangled.
    EXPECT_THROW(cut.put("A]", "k", "v"), kel::Error);
    // Written out, this would be "k=1=v", which splits at the first '=' into key "k" and value
    // "1=v".
    EXPECT_THROW(cut.put("A", "k=1", "v"), kel::Error);
    EXPECT_THROW(cut.put("A", "k", "two\nlines"), kel::Error);
    // Blanks after '=' are skipped on reading ("LastFiler = 17" gives "17"), so a leading blank
    // would be lost.
    EXPECT_THROW(cut.put("A", "k", " leading"), kel::Error);
    EXPECT_THROW(cut.put("", "k", "v"), kel::Error);
}

TEST_F(Ini, MissingFileReadsEmptyAndSaveCreatesIt) {
    const fs::path p = dir_ / "absent.ini";
    IniFile ini = IniFile::load(p);
    EXPECT_TRUE(ini.sections().empty());
    EXPECT_EQ(ini.get("Any", "Key", "default"), "default");
    ini.put("Run", "Count", "1");
    ini.put("DISPLAY STRINGS 2.0", "ProgWinPctText", "0% Completed|of the forms");
    ini.save();
    // With no earlier lines to follow, the new file gets plain "\n" ends.
    EXPECT_EQ(read(p), "[Run]\nCount=1\n[DISPLAY STRINGS 2.0]\nProgWinPctText=0% Completed|of the forms\n");
    EXPECT_EQ(IniFile::load(p).get("display strings 2.0", "PROGWINPCTTEXT", ""), "0% Completed|of the forms");
}

TEST_F(Ini, WhatIsNotAnIniTextIsRefusedWithFileAndLine) {
    const struct {
        // A std::string, because the first case holds a NUL: its length is passed as 13 (4 + 4 + 5
        // bytes), where a plain literal would stop at the NUL.
        std::string bytes;
        std::size_t line;
        const char* detail;
    } cases[] = {
        {std::string("[A]\nK=1\nX=\0\x01\x02", 13), 3, "NUL"},
        {"\x89PNG\r\n\x1a\n", 2, "control byte"},
        {"[A]\nK=1\n[B\n", 3, "']'"},
        {"[A]\njust words\n", 2, "neither"},
        {"K=1\n[A]\n", 1, "before the first [section]"},
        {"[A]\n=1\n", 2, "without a key"},
        {"[A] trailing\n", 1, "after the section"},
    };
    for (const auto& c : cases) {
        const fs::path p = dir_ / "bad.ini";
        write(p, c.bytes);
        try {
            // Only IniError is caught; an exception of another type leaves the loop and fails the
            // test.
            IniFile::load(p);
            FAIL() << "accepted line " << c.line;
        } catch (const IniError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_NE(std::string(e.what()).find(p.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.detail), std::string::npos) << e.what();
        }
    }
    // A folder where the file should be is not "empty" either.
    fs::create_directory(dir_ / "folder.ini");
    EXPECT_THROW(IniFile::load(dir_ / "folder.ini"), kel::Error);
}

TEST_F(Ini, SaveReplacesTheFileByRenameAndLeavesNothingBehindOnFailure) {
    const fs::path p = dir_ / "s.ini";
    write(p, "[A]\nK=old\n");
    ::chmod(p.c_str(), 0640);
    struct stat before {};
    ASSERT_EQ(::stat(p.c_str(), &before), 0);
    IniFile ini = IniFile::load(p);
    ini.put("A", "K", "new");
    ini.save();
    struct stat after {};
    ASSERT_EQ(::stat(p.c_str(), &after), 0);
    // Both files exist at the moment of the rename, so they cannot share an inode number.
    EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed over the old, not rewritten
    // The replacement is a new file, so the mode has to be carried over from the old one.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(read(p), "[A]\nK=new\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"s.ini"});

    // Replacing a folder fails at the rename: an error, the folder untouched, no temporary left.
    fs::create_directory(dir_ / "taken.ini");
    EXPECT_THROW(ini.saveAs(dir_ / "taken.ini"), kel::Error);
    // A failed saveAs must leave the object bound to its old path, so that a later save() still
    // goes there.
    EXPECT_EQ(ini.path(), p);
    EXPECT_TRUE(fs::is_directory(dir_ / "taken.ini"));
    EXPECT_EQ(entries().size(), 2u);
    // A folder that does not exist: an error, nothing created.
    EXPECT_THROW(ini.saveAs(dir_ / "no" / "such.ini"), kel::Error);
    EXPECT_FALSE(fs::exists(dir_ / "no"));
    // A default-built object has no path to save to.
    EXPECT_THROW(IniFile().save(), kel::Error);
}

TEST_F(Ini, LongPathIsUsedAsGiven) {
    fs::path deep = dir_;
    // Six folders of 61 characters with their slash, plus a file name of 244 and its slash, make
    // 611 before dir_ is added, yet each single name stays below the usual limit of 255.
    for (int i = 0; i < 6; ++i) deep /= std::string(60, static_cast<char>('a' + i));
    fs::create_directories(deep);
    const fs::path p = deep / (std::string(240, 'k') + ".ini");
    ASSERT_GT(p.string().size(), 600u);
    IniFile ini = IniFile::load(p);
    ini.put("System", "SQLConnectString", "Quorvel.db");
    ini.save();
    EXPECT_EQ(IniFile::load(p).get("system", "sqlconnectstring", "fallback"), "Quorvel.db");
}

}  // namespace
}  // namespace kel::rt
