/*
 * Checks how a path is split into drive, directory, name and extension, how it is put together
 * again and which parts the setters accept. SetPath fills the parts and answers flags telling
 * which are present; the setters then replace single parts, answering 0 when they accept and 255
 * when they refuse.
 */
#include <gtest/gtest.h>

#include "pdf/file_name_parts.h"

using kel::pdf::FileNamePartsClass;

namespace {

struct SplitCase {
    const char* path;
    int isFolder;
    const char *drive, *dir, *name, *ext;
    // One bit per part: 0x10 drive, 0x08 directory, 0x04 name, 0x02 extension. A full path has all
    // four, 0x1E.
    int flags;
};

TEST(FileNameParts, SplitsWindowsAndSlashPaths) {
    // C:\PDF appears twice: as a folder its last part joins the directory and gains a separator,
    // as a file it is the name. Only the last dot starts the extension, so a.b.pdf gives a.b and
    // .pdf.
    const SplitCase cases[] = {
        {"  D:\\Out\\Report.PDF  ", 0, "D:", "\\Out\\", "Report", ".PDF", 0x1E},
        {"C:\\PDF", 1, "C:", "\\PDF\\", "", "", 0x18},
        {"C:\\PDF", 0, "C:", "\\", "PDF", "", 0x1C},
        {"Report", 0, "", "", "Report", "", 0x04},
        {"..\\Report", 0, "", "..\\", "Report", "", 0x0C},
        {"", 1, "", "", "", "", 0},
        {"/var/pdf/Report.pdf", 0, "", "/var/pdf/", "Report", ".pdf", 0x0E},
        {"/var/pdf", 1, "", "/var/pdf/", "", "", 0x08},
        {"./out/a.b.pdf", 0, "", "./out/", "a.b", ".pdf", 0x0E},
    };
    for (const auto& c : cases) {
        FileNamePartsClass p;
        EXPECT_EQ(p.SetPath(c.path, static_cast<kel::rt::BYTE>(c.isFolder)), c.flags) << c.path;
        EXPECT_EQ(p.DRIVE, c.drive) << c.path;
        EXPECT_EQ(p.DIRECTORY, c.dir) << c.path;
        EXPECT_EQ(p.NAME, c.name) << c.path;
        EXPECT_EQ(p.EXT, c.ext) << c.path;
    }
    FileNamePartsClass p;
    p.SetPath("  D:\\Out\\Report.PDF  ", 0);
    // The blanks around the path are gone for good, not only left out of the parts.
    EXPECT_EQ(p.GetPath(), "D:\\Out\\Report.PDF");
    p.SetPath("Report", 0);
    EXPECT_EQ(p.HasDrive() + p.HasDirectory() + p.HasExtension(), 0);
}

TEST(FileNameParts, TemporaryNameTakesPdfExtension) {
    FileNamePartsClass p;
    p.SetPath("C:\\Temp\\pdf1A2.tmp", 0);
    EXPECT_EQ(p.SetExtension(".pdf"), 0);
    EXPECT_EQ(p.GetPath(), "C:\\Temp\\pdf1A2.pdf");
}

TEST(FileNameParts, SettersRefuseMalformedParts) {
    FileNamePartsClass p;
    p.SetPath("D:\\Out\\Report.PDF", 0);
    // An extension needs its dot; the refused call leaves the old one in place.
    EXPECT_EQ(p.SetExtension("pdf"), 255);
    EXPECT_EQ(p.EXT, ".PDF");
    // Empty is allowed and removes the extension, which also clears its bit.
    EXPECT_EQ(p.SetExtension(""), 0);
    EXPECT_EQ(p.FLAGS & 0x02, 0);

    struct { const char* drive; int answer; } drives[] = {{"c:", 0}, {"1:", 255}, {"C", 255}, {" C:", 255}, {"E:\\x\\", 0}};
    for (const auto& d : drives) EXPECT_EQ(p.SetDrive(d.drive), d.answer) << d.drive;
    EXPECT_EQ(p.DRIVE, "E:");  // a drive followed by a directory keeps only the drive

    // A directory has to end in a separator and start with a separator or a dot; one with a drive
    // in front is refused.
    struct { const char* dir; int answer; } dirs[] = {{"Out\\", 255}, {"\\Out", 255}, {"C:\\Out\\", 255},
                                                      {".\\", 0}, {"\\Out\\", 0}, {"..\\", 0}, {"/tmp/", 0}};
    for (const auto& d : dirs) EXPECT_EQ(p.SetDirectory(d.dir), d.answer) << d.dir;
}

TEST(FileNameParts, UpdateFlag) {
    // Clearing 0x08 in 0x1E leaves 0x16; setting 0x10 in 0x04 gives 0x14.
    EXPECT_EQ(FileNamePartsClass::UpdateFlag(0x1E, 0x08, 0), 0x16);
    EXPECT_EQ(FileNamePartsClass::UpdateFlag(0x04, 0x10, 1), 0x14);
}

TEST(FileNameParts, LongPathsAreNotCutAtTheOldLimit) {
    // The directory has 302 characters and the file name 10, so 312 must come back whole.
    const std::string dir = "/" + std::string(300, 'd') + "/";
    FileNamePartsClass p;
    p.SetPath(dir + "Report.pdf", 0);
    EXPECT_EQ(p.GetPath(), dir + "Report.pdf");
}

}  // namespace
