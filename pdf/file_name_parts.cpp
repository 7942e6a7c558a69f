#include "pdf/file_name_parts.h"

#include <cctype>

#include "platform/runtime/text.h"

namespace kel::pdf {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string_view cut(std::string_view s, std::size_t n) { return s.substr(0, std::min(s.size(), n)); }

}  // namespace

std::string_view trimBlanks(std::string_view text) { return kel::rt::trimSpaces(text); }

std::string longPathName(std::string_view path) { return std::string(path); }

kel::rt::SHORT FileNamePartsClass::UpdateFlag(kel::rt::SHORT flags, kel::rt::SHORT bit, kel::rt::BYTE on) {
    return static_cast<kel::rt::SHORT>(on == 1 ? (flags | bit) : (flags & ~bit));
}

kel::rt::SHORT FileNamePartsClass::SetPath(std::string_view path, kel::rt::BYTE isFolder) {
    std::string p(cut(trimBlanks(path), kMaxPath));
    if (isFolder != 0 && !p.empty() && !isSeparator(p.back())) {
        const bool windowsStyle = p.find('\\') != std::string::npos && p.find('/') == std::string::npos;
        p.push_back(windowsStyle ? '\\' : '/');
        p = std::string(cut(p, kMaxPath));
    }
    DRIVE.clear();
    DIRECTORY.clear();
    NAME.clear();
    EXT.clear();
    std::string_view rest = p;
    if (rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':') {
        DRIVE = std::string(rest.substr(0, 2));
        rest.remove_prefix(2);
    }
    const auto lastSep = rest.find_last_of("/\\");
    if (lastSep != std::string_view::npos) {
        DIRECTORY = std::string(cut(rest.substr(0, lastSep + 1), kMaxPath - 1));
        rest.remove_prefix(lastSep + 1);
    }
    const auto dot = rest.rfind('.');
    if (dot != std::string_view::npos) {
        NAME = std::string(cut(rest.substr(0, dot), kMaxPart));
        EXT = std::string(cut(rest.substr(dot), kMaxPart));
    } else {
        NAME = std::string(cut(rest, kMaxPart));
    }
    FLAGS = 0;
    if (!DRIVE.empty()) FLAGS |= kDriveBit;
    if (!DIRECTORY.empty()) FLAGS |= kDirectoryBit;
    if (!NAME.empty()) FLAGS |= kNameBit;
    if (!EXT.empty()) FLAGS |= kExtensionBit;
    return FLAGS;
}

std::string FileNamePartsClass::GetPath() const { return DRIVE + DIRECTORY + NAME + EXT; }

kel::rt::BYTE FileNamePartsClass::SetDrive(std::string_view drive) {
    const auto t = trimBlanks(drive);
    if (!t.empty()) {
        if (drive.size() < 2 || !std::isalpha(static_cast<unsigned char>(drive[0])) || drive[1] != ':') return 255;
        DRIVE = std::string(drive.substr(0, 2));
    } else {
        DRIVE.clear();
    }
    FLAGS = UpdateFlag(FLAGS, kDriveBit, DRIVE.empty() ? 0 : 1);
    return 0;
}

kel::rt::BYTE FileNamePartsClass::SetDirectory(std::string_view directory) {
    const auto t = cut(trimBlanks(directory), kMaxPath - 1);
    if (!t.empty() && (!(t.front() == '.' || isSeparator(t.front())) || !isSeparator(t.back()))) return 255;
    DIRECTORY = std::string(t);
    FLAGS = UpdateFlag(FLAGS, kDirectoryBit, DIRECTORY.empty() ? 0 : 1);
    return 0;
}

void FileNamePartsClass::SetName(std::string_view name) {
    NAME = std::string(cut(trimBlanks(name), kMaxPart));
    FLAGS = UpdateFlag(FLAGS, kNameBit, NAME.empty() ? 0 : 1);
}

kel::rt::BYTE FileNamePartsClass::SetExtension(std::string_view extension) {
    const auto t = cut(trimBlanks(extension), kMaxPart);
    if (!t.empty() && t.front() != '.') return 255;
    EXT = std::string(t);
    FLAGS = UpdateFlag(FLAGS, kExtensionBit, EXT.empty() ? 0 : 1);
    return 0;
}

}  // namespace kel::pdf
