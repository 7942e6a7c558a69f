#pragma once
// The TrueType fonts the PDF writer embeds: the file fontconfig gives for a family and style
// (the one cairo draws PNG pages with), read once per process with FreeType for the metrics a
// page is laid out with, by glyph, and its character map; for a letter the file lacks, the
// fallback font's file that fontconfig answers (re::fallbackFontFile). Internal to
// platform/pdfmake.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/reportengine/font_files.h"

namespace kel::pdfmake {

struct FontProgram {
    std::string file;            // where fontconfig found it
    int index = 0;               // the face's number in the file (a collection holds several)
    std::string postScriptName;  // without spaces, as a PDF name
    double unitsPerEm = 1000;
    double ascent = 0, descent = 0;             // em, both positive (the face's own, unhinted)
    std::array<int, 4> bbox{};                  // font units
    int italicAngle = 0, capHeight = 0;         // degrees; font units
    bool fixedPitch = false, italic = false;
    std::unordered_map<char32_t, std::uint16_t> cmap;  // letter to glyph
    std::array<std::uint16_t, 256> latin{};            // the same for the letters below 256
    std::vector<double> advance;                // em, by glyph
    std::vector<std::array<double, 4>> ink;     // by glyph: xMin, yMin, xMax, yMax in em (y upward)
    std::vector<unsigned char> data;            // the whole file

    // The letter's glyph; 0 (the font's box) when the font lacks it.
    std::uint16_t glyph(char32_t letter) const {
        if (letter < latin.size()) return latin[letter];
        const auto it = cmap.find(letter);
        return it == cmap.end() ? 0 : it->second;
    }
};

// A family and style as a page asks for it: its font, and for a letter that font lacks the font
// that draws it instead.
class FontFace {
public:
    FontFace(std::string family, bool italic, bool bold, const FontProgram& main)
        : family_(std::move(family)), italic_(italic), bold_(bold), main_(main) {}
    const FontProgram& main() const { return main_; }
    // The font that draws `letter` and its glyph there: the main font's when it has one, else
    // the fallback font's, else the main font's box (glyph 0). Safe from any thread.
    const FontProgram& draw(char32_t letter, std::uint16_t& glyph) const {
        glyph = main_.glyph(letter);
        return glyph != 0 ? main_ : drawFallback(letter, glyph);
    }

private:
    const FontProgram& drawFallback(char32_t letter, std::uint16_t& glyph) const;

    std::string family_;
    bool italic_, bold_;
    const FontProgram& main_;
    mutable std::mutex mutex_;
    mutable std::unordered_map<char32_t, const FontProgram*> fallbacks_;  // null: none has it
};

// The font face for (family, italic, bold). A face fontconfig answers with a font that is not
// TrueType is taken from "Liberation Sans" in the same style instead. Throws kel::Error when no
// TrueType font can be read. Safe from any thread; the answer lives as long as the process.
const FontFace& fontFace(const std::string& family, bool italic, bool bold);

// The font of a face of a TrueType file, read once per process; null when it is not one.
// Thread-safe.
const FontProgram* fontFile(const re::FontFile& file);

// A TrueType file that keeps only the outlines of `used` glyphs (and the glyphs they are built
// from); glyph numbers and metrics stay as they were, so a reader finds every kept glyph where
// the whole font had it, by its number (the character map is left out). Answers the whole file
// when its tables can't be read.
std::vector<unsigned char> subsetFont(const FontProgram& font, const std::vector<bool>& used);

}  // namespace kel::pdfmake
