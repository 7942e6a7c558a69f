#pragma once
// The TrueType fonts the PDF writer embeds: the file fontconfig gives for a family and style
// (the one cairo draws PNG pages with), read once per process with FreeType for the metrics a
// page is laid out with, by WinAnsi (cp1252) code. Internal to platform/pdfmake.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kel::pdfmake {

struct FontProgram {
    std::string file;            // where fontconfig found it
    std::string postScriptName;  // without spaces, as a PDF name
    double unitsPerEm = 1000;
    double ascent = 0, descent = 0;             // em, both positive (the face's own, unhinted)
    std::array<int, 4> bbox{};                  // font units
    int italicAngle = 0, capHeight = 0;         // degrees; font units
    bool fixedPitch = false, italic = false;
    std::array<double, 256> advance{};          // em, by code
    std::array<std::uint16_t, 256> glyph{};     // glyph index, by code
    std::array<std::array<double, 4>, 256> ink{};  // xMin, yMin, xMax, yMax in em (y upward)
    std::vector<unsigned char> data;            // the whole file
};

// The Unicode code point of a cp1252 byte (the five bytes cp1252 leaves undefined answer the C1
// control of the same number).
std::uint32_t winAnsiCodePoint(unsigned char code);

// The font for (family, italic, bold). A face fontconfig answers with a font that is not
// TrueType is taken from "Liberation Sans" in the same style instead. Throws kel::Error when no
// TrueType font can be read. Safe from any thread; the answer lives as long as the process.
const FontProgram& fontProgram(const std::string& family, bool italic, bool bold);

// A TrueType file that keeps only the outlines of `used` glyphs (and the glyphs they are built
// from); glyph numbers, metrics and the character map stay as they were, so a reader finds every
// kept glyph where the whole font had it. Answers the whole file when its tables can't be read.
std::vector<unsigned char> subsetFont(const FontProgram& font, const std::vector<bool>& used);

}  // namespace kel::pdfmake
