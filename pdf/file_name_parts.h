#pragma once
// FileNamePartsClass: one file path split into drive, directory, name and extension, each part
// readable, testable and replaceable, and merged back by plain concatenation.
//
// Both "/" (this system's separator) and "\" separate folders, so a Windows-style name such as
// D:\Out\Report.PDF splits as its owner expects and /var/pdf/Report.pdf splits into the directory
// /var/pdf/ and the name Report. A folder given without a closing separator gets the one its path
// already uses ("\" when it holds only backslashes, else "/").
//
// What a caller may rely on:
// - DIRECTORY, when not blank, ends with a separator; EXT, when not blank, begins with a dot;
//   DRIVE, when set through SetDrive, is a letter and a colon. So GetPath() is the parts joined.
// - Refused setters answer 255 and change nothing.
// - Lengths: a path is cut to kMaxPath characters, the directory to kMaxPath - 1, a name and an
//   extension to 255 each (the file system's limit for one name), a drive to 2.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/runtime/values.h"

namespace kel::pdf {

class FileNamePartsClass {
public:
    static constexpr std::size_t kMaxPath = 4096;  // the system's longest path
    static constexpr std::size_t kMaxPart = 255;

    static constexpr kel::rt::SHORT kDriveBit = 0x10;
    static constexpr kel::rt::SHORT kDirectoryBit = 0x08;
    static constexpr kel::rt::SHORT kNameBit = 0x04;
    static constexpr kel::rt::SHORT kExtensionBit = 0x02;

    kel::rt::SHORT FLAGS = 0;
    std::string DRIVE;
    std::string DIRECTORY;
    std::string NAME;
    std::string EXT;

    kel::rt::SHORT SetPath(std::string_view path, kel::rt::BYTE isFolder);
    std::string GetPath() const;

    kel::rt::BYTE SetDrive(std::string_view drive);
    kel::rt::BYTE SetDirectory(std::string_view directory);
    void SetName(std::string_view name);
    kel::rt::BYTE SetExtension(std::string_view extension);

    const std::string& GetDrive() const { return DRIVE; }
    const std::string& GetDirectory() const { return DIRECTORY; }
    const std::string& GetName() const { return NAME; }

    kel::rt::BYTE HasDrive() const { return DRIVE.empty() ? 0 : 1; }
    kel::rt::BYTE HasDirectory() const { return DIRECTORY.empty() ? 0 : 1; }
    kel::rt::BYTE HasExtension() const { return EXT.empty() ? 0 : 1; }

    static kel::rt::SHORT UpdateFlag(kel::rt::SHORT flags, kel::rt::SHORT bit, kel::rt::BYTE on);
};

// The text without leading and trailing blanks (the runtime's CLIP(LEFT(text))).
std::string_view trimBlanks(std::string_view text);
// The long form of a path. This file system has no short (8.3) names, so it is the path itself;
// a name that does not exist yet passes unchanged.
std::string longPathName(std::string_view path);

}  // namespace kel::pdf
