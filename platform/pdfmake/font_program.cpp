/*
 * Loads TrueType fonts for layout and cuts them down for embedding. fontFace turns a family and
 * style into a face whose main font comes from fontFile, which reads each file and index once
 * through load; drawFallback asks the same cache for letters the main font lacks. Programs and
 * faces sit in static maps that are never erased from, so the references and pointers handed out
 * stay good. subsetFont works apart from FreeType: it walks the raw tables in a loaded program's
 * bytes, picks the glyphs to keep and writes a new font file with fresh offsets and checksums.
 */
#include "platform/pdfmake/font_program.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include "platform/os/env.h"
#include "platform/reportengine/font_files.h"
#include "platform/runtime/error.h"

namespace kel::pdfmake {
namespace {

// A file of 12 bytes or fewer has no room for more than the font header, and one of 64 MiB or more
// is refused, though by then it has been read.
bool readFile(const std::string& path, std::vector<unsigned char>* bytes) {
    if (os::readWhole(path, *bytes) != 0) return false;
    return bytes->size() > 12 && bytes->size() < (64u << 20);
}

// Reads a TrueType (glyf) font; false when the file is something else.
bool load(const re::FontFile& file, FontProgram* font) {
    if (file.path.empty() || file.index < 0 || !readFile(file.path, &font->data)) return false;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    FT_Face face = nullptr;
    // FreeType reads from this memory without copying it, so font->data must stay unchanged until
    // FT_Done_Face.
    bool ok = FT_New_Memory_Face(library, font->data.data(), static_cast<FT_Long>(font->data.size()), file.index, &face) == 0;
    FT_ULong glyfLength = 0;
    // Asking for the glyf table with no buffer only fetches its length. A font with CFF outlines
    // has no such table and is turned down here, as is one without a Unicode character map.
    ok = ok && FT_IS_SFNT(face) && FT_IS_SCALABLE(face) && face->units_per_EM > 0 &&
         FT_Load_Sfnt_Table(face, TTAG_glyf, 0, nullptr, &glyfLength) == 0 && glyfLength > 0 &&
         FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
    if (ok) {
        font->file = file.path;
        font->index = file.index;
        const double em = face->units_per_EM;
        font->unitsPerEm = em;
        font->ascent = face->ascender / em;
        // FreeType gives the descender as a negative number below the baseline; the sign is turned
        // so that -200 of 1000 units is stored as 0.2.
        font->descent = -face->descender / em;
        font->bbox = {static_cast<int>(face->bbox.xMin), static_cast<int>(face->bbox.yMin),
                      static_cast<int>(face->bbox.xMax), static_cast<int>(face->bbox.yMax)};
        font->fixedPitch = FT_IS_FIXED_WIDTH(face);
        font->italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        // The angle is 16.16 fixed point: -786432 / 65536 gives -12 degrees.
        if (const auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST)))
            font->italicAngle = static_cast<int>(post->italicAngle / 65536);
        // The ascender stands in for the capital height, since OS/2 tables before version 2 have
        // no sCapHeight field.
        font->capHeight = face->ascender;
        if (const auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version >= 2)
            font->capHeight = os2->sCapHeight;
        std::string name;
        if (const char* ps = FT_Get_Postscript_Name(face)) name = ps;
        // Drops spaces, control characters, non-ASCII bytes and characters with a meaning in PDF
        // syntax, so the result can be written as a PDF name without escapes.
        for (char c : name)
            if (c > 32 && c < 127 && c != '/' && c != '(' && c != ')' && c != '<' && c != '>' && c != '[' &&
                c != ']' && c != '{' && c != '}' && c != '%' && c != '#')
                font->postScriptName += c;
        if (font->postScriptName.empty()) font->postScriptName = "Font";
        FT_UInt gid = 0;
        // FreeType ends the walk by setting gid to 0. Glyph numbers above 16 bits are passed over
        // because the map stores 16.
        for (FT_ULong c = FT_Get_First_Char(face, &gid); gid != 0; c = FT_Get_Next_Char(face, c, &gid))
            if (gid < 0x10000) font->cmap.emplace(static_cast<char32_t>(c), static_cast<std::uint16_t>(gid));
        // Copies the first 256 letters into an array, so that glyph() answers them without a hash
        // lookup; 0 marks a letter the font lacks.
        for (char32_t c = 0; c < font->latin.size(); ++c) {
            const auto it = font->cmap.find(c);
            font->latin[c] = it == font->cmap.end() ? 0 : it->second;
        }
        const auto glyphs = static_cast<std::size_t>(std::min<FT_Long>(face->num_glyphs, 0x10000));
        font->advance.assign(glyphs, 0);
        font->ink.assign(glyphs, {});
        for (std::size_t g = 0; g < glyphs; ++g) {
            // Unscaled loading leaves the metrics in font units, so dividing by em is enough. A
            // glyph that fails to load keeps zero advance and ink.
            if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) continue;
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            font->advance[g] = m.horiAdvance / em;
            // The vertical bearing is the top edge, so the bottom is top minus height: 700 and 900
            // in a 1000-unit font give 0.7 and -0.2.
            font->ink[g] = {m.horiBearingX / em, (m.horiBearingY - m.height) / em, (m.horiBearingX + m.width) / em,
                            m.horiBearingY / em};
        }
    }
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!ok) font->data.clear();
    return ok;
}

// ---- TrueType tables --------------------------------------------------------------------------

std::uint16_t u16(const std::vector<unsigned char>& b, std::size_t at) {
    // Reading past the end answers 0, so a short file never causes an access outside the buffer;
    // callers still have to check ranges where 0 would mislead them.
    return at + 2 <= b.size() ? static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]) : 0;
}
std::uint32_t u32(const std::vector<unsigned char>& b, std::size_t at) {
    return at + 4 <= b.size() ? (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
                                    (std::uint32_t{b[at + 2]} << 8) | b[at + 3]
                              : 0;
}
void put16(std::vector<unsigned char>& b, std::uint16_t v) {
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}
void put32(std::vector<unsigned char>& b, std::uint32_t v) {
    put16(b, static_cast<std::uint16_t>(v >> 16));
    put16(b, static_cast<std::uint16_t>(v));
}
// Adds the bytes as big-endian 32-bit words, wrapping on overflow. A short last word is filled
// with zeros, so a table sums the same with or without its padding.
std::uint32_t checksum(const unsigned char* p, std::size_t n) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < n ? p[i + k] : 0);
        sum += word;
    }
    return sum;
}

struct Table {
    std::uint32_t offset = 0, length = 0;
};

}  // namespace

const FontProgram* fontFile(const re::FontFile& file) {
    static std::mutex mutex;
    static std::map<re::FontFile, std::unique_ptr<FontProgram>> fonts;
    std::lock_guard lock(mutex);
    // The entry goes in as null before loading and stays null on failure, so a file that is not
    // TrueType is not read again.
    auto [it, added] = fonts.try_emplace(file);
    if (added) {
        auto font = std::make_unique<FontProgram>();
        if (load(file, font.get())) it->second = std::move(font);
    }
    return it->second.get();
}

const FontFace& fontFace(const std::string& family, bool italic, bool bold) {
    static std::mutex mutex;
    static std::map<std::tuple<std::string, bool, bool>, std::unique_ptr<FontFace>> faces;
    std::lock_guard lock(mutex);
    auto& slot = faces[{family, italic, bold}];
    if (!slot) {
        // fontFile takes its own lock while this one is held. It never calls back into fontFace,
        // and that order must stay so to avoid a deadlock.
        const FontProgram* main = fontFile(re::matchFontFile(family, italic, bold));
        if (!main) main = fontFile(re::matchFontFile("Liberation Sans", italic, bold));
        if (!main)
            throw kel::Error("no TrueType font for \"" + family + "\"" + (bold ? " bold" : "") + (italic ? " italic" : ""));
        slot = std::make_unique<FontFace>(family, italic, bold, *main);
    }
    return *slot;
}

// draw calls this with glyph already set to 0, which is why returning main_ without touching glyph
// gives the main font's box.
const FontProgram& FontFace::drawFallback(char32_t letter, std::uint16_t& glyph) const {
    const FontProgram* font = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto [it, added] = fallbacks_.try_emplace(letter, nullptr);
        if (added) {
            const re::FontFile file = re::fallbackFontFile(family_, italic_, bold_, letter);
            if (!file.path.empty()) it->second = fontFile(file);
            // The answered font may itself lack the letter; null is then remembered, so the search
            // is made once per letter and face.
            if (it->second && it->second->glyph(letter) == 0) it->second = nullptr;
        }
        font = it->second;
    }
    if (!font) return main_;
    glyph = font->glyph(letter);
    return *font;
}

std::vector<unsigned char> subsetFont(const FontProgram& font, const std::vector<bool>& used) {
    const std::vector<unsigned char>& b = font.data;
    // A collection's header gives each face's table directory; a face's tables lie anywhere in
    // the file.
    std::size_t directory = 0;
    if (u32(b, 0) == 0x74746366) {  // 'ttcf'
        if (font.index < 0 || static_cast<std::uint32_t>(font.index) >= u32(b, 8)) return b;
        // The face offsets follow a 12-byte header, 4 bytes each: face 2 has its offset at byte
        // 20.
        directory = u32(b, 12 + 4 * static_cast<std::size_t>(font.index));
        if (directory + 12 > b.size()) return b;
    }
    const std::uint16_t tableCount = u16(b, directory + 4);
    std::map<std::uint32_t, Table> tables;
    for (std::size_t i = 0; i < tableCount; ++i) {
        const std::size_t at = directory + 12 + 16 * i;
        const Table t{u32(b, at + 8), u32(b, at + 12)};
        // The length is compared with what remains after the offset, because the sum of the two
        // 32-bit values could wrap and pass.
        if (at + 16 > b.size() || t.offset > b.size() || t.length > b.size() - t.offset) return b;
        tables[u32(b, at)] = t;
    }
    auto tag = [](const char* s) {
        return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
               (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint8_t(s[3]);
    };
    const auto head = tables.find(tag("head")), loca = tables.find(tag("loca")), glyf = tables.find(tag("glyf")),
               maxp = tables.find(tag("maxp"));
    if (head == tables.end() || loca == tables.end() || glyf == tables.end() || maxp == tables.end() ||
        head->second.length < 54 || maxp->second.length < 6)
        return b;
    // This head field tells whether loca holds 32-bit byte offsets or 16-bit halves of them.
    const bool longLoca = u16(b, head->second.offset + 50) == 1;
    const std::size_t glyphs = u16(b, maxp->second.offset + 4);
    // loca has one entry more than there are glyphs, so the last glyph has an end too.
    if (loca->second.length < (glyphs + 1) * (longLoca ? 4 : 2)) return b;
    // A glyph's outline runs from its own loca entry to the next. Short entries 150 and 160 mean
    // bytes 300 to 320 of glyf. Reversed or overlong ranges count as empty.
    auto glyphRange = [&](std::size_t g) -> std::pair<std::size_t, std::size_t> {
        const std::size_t at = loca->second.offset;
        std::size_t from = longLoca ? u32(b, at + 4 * g) : 2u * u16(b, at + 2 * g);
        std::size_t to = longLoca ? u32(b, at + 4 * g + 4) : 2u * u16(b, at + 2 * g + 2);
        if (to < from || to > glyf->second.length) return {0, 0};
        return {glyf->second.offset + from, glyf->second.offset + to};
    };

    // The glyphs to keep: those used, glyph 0, and the parts of composite glyphs.
    std::vector<bool> keep(glyphs, false);
    std::vector<std::size_t> pending;
    // Marking a glyph before queueing it puts each in the queue at most once, so composites that
    // refer to each other can't loop for ever.
    auto want = [&](std::size_t g) {
        if (g < glyphs && !keep[g]) {
            keep[g] = true;
            pending.push_back(g);
        }
    };
    want(0);
    for (std::size_t g = 0; g < used.size(); ++g)
        if (used[g]) want(g);
    while (!pending.empty()) {
        const std::size_t g = pending.back();
        pending.pop_back();
        const auto [from, to] = glyphRange(g);
        // An outline starts with a 10-byte header whose first field, the contour count, is
        // negative for a composite; simple and empty glyphs have no parts to follow.
        if (to - from < 10 || static_cast<std::int16_t>(u16(b, from)) >= 0) continue;
        std::size_t at = from + 10;
        for (int parts = 0; parts < 64 && at + 4 <= to; ++parts) {
            const std::uint16_t flags = u16(b, at);
            want(u16(b, at + 2));
            // Steps over one part: 4 bytes of flags and glyph number, 2 or 4 of arguments, then 2,
            // 4 or 8 of scale. Flags 0x0021 advance 8 bytes and, through 0x0020, announce another
            // part.
            at += 4 + ((flags & 0x0001) ? 4 : 2);
            if (flags & 0x0008) at += 2;
            else if (flags & 0x0040) at += 4;
            else if (flags & 0x0080) at += 8;
            if (!(flags & 0x0020)) break;
        }
    }

    std::vector<unsigned char> newGlyf, newLoca;
    // A dropped glyph gets an offset but no bytes, so it is empty and later glyphs keep their
    // numbers. If glyph 0 takes 30 bytes, padded to 32, and glyph 1 is dropped, the offsets begin
    // 0, 32, 32.
    for (std::size_t g = 0; g < glyphs; ++g) {
        put32(newLoca, static_cast<std::uint32_t>(newGlyf.size()));
        if (!keep[g]) continue;
        const auto [from, to] = glyphRange(g);
        newGlyf.insert(newGlyf.end(), b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
        while (newGlyf.size() % 4) newGlyf.push_back(0);
    }
    put32(newLoca, static_cast<std::uint32_t>(newGlyf.size()));

    // The tables a PDF reader and a rasteriser need; layout and signature tables go.
    static const char* const kept[] = {"OS/2", "cvt ", "fpgm", "gasp", "glyf", "head", "hhea",
                                       "hmtx", "loca", "maxp", "name", "post", "prep"};
    std::vector<std::pair<std::uint32_t, std::vector<unsigned char>>> out;
    // The table directory must be sorted by tag for binary search. The list is in byte order
    // already, capitals first, and out keeps that order.
    for (const char* name : kept) {
        const auto it = tables.find(tag(name));
        if (it == tables.end()) continue;
        std::vector<unsigned char> data;
        if (it->first == tag("glyf")) data = newGlyf;
        else if (it->first == tag("loca")) data = newLoca;
        else data.assign(b.begin() + it->second.offset, b.begin() + it->second.offset + it->second.length);
        if (it->first == tag("head")) {
            // newLoca was written with 32-bit entries whatever the source used. The earlier check
            // for 54 bytes of head makes these writes safe in range.
            data[50] = 0, data[51] = 1;                           // long loca offsets
            data[8] = data[9] = data[10] = data[11] = 0;          // checkSumAdjustment, set below
        }
        if (it->first == tag("post") && data.size() >= 32) {
            // Glyph names go: a reader finds the glyphs by number.
            data.resize(32);
            data[0] = 0, data[1] = 3, data[2] = 0, data[3] = 0;  // version 3.0
        }
        if (it->first == tag("hmtx")) {
            // The metrics of the glyphs left out are zero (a large font's table packs to little).
            const auto hhea = tables.find(tag("hhea"));
            const std::size_t metrics = hhea != tables.end() && hhea->second.length >= 36 ? u16(b, hhea->second.offset + 34) : 0;
            for (std::size_t g = 0; g < glyphs; ++g) {
                if (keep[g]) continue;
                // The first entries take 4 bytes, advance and bearing; the rest are bearings of 2
                // bytes. With 3 full entries, glyph 5 lies at 12 + 4 = 16.
                const std::size_t at = g < metrics ? 4 * g : 4 * metrics + 2 * (g - metrics);
                const std::size_t width = g < metrics ? 4 : 2;
                for (std::size_t k = at; k < at + width && k < data.size(); ++k) data[k] = 0;
            }
        }
        out.emplace_back(it->first, std::move(data));
    }
    std::vector<unsigned char> file;
    const auto n = static_cast<std::uint16_t>(out.size());
    // Finds the largest power of two not above the table count for the header's search fields: 13
    // tables give power 8 and log2 3, so 128, 3 and 80 are written.
    std::uint16_t power = 1, log2 = 0;
    while (power * 2 <= n) power *= 2, ++log2;
    put32(file, 0x00010000);
    put16(file, n);
    put16(file, static_cast<std::uint16_t>(power * 16));
    put16(file, log2);
    put16(file, static_cast<std::uint16_t>(n * 16 - power * 16));
    // Table data begins right after the directory, at byte 220 for 13 tables. The offsets are
    // worked out before any data is written.
    std::size_t offset = 12 + 16 * out.size(), headAt = 0;
    for (const auto& [t, data] : out) {
        put32(file, t);
        put32(file, checksum(data.data(), data.size()));
        put32(file, static_cast<std::uint32_t>(offset));
        put32(file, static_cast<std::uint32_t>(data.size()));
        if (t == tag("head")) headAt = offset;
        // Rounds up to a multiple of 4, so 54 bytes take 56. This must match the padding in the
        // next loop, or the directory would point to the wrong places.
        offset += (data.size() + 3) & ~std::size_t{3};
    }
    for (const auto& [t, data] : out) {
        file.insert(file.end(), data.begin(), data.end());
        while (file.size() % 4) file.push_back(0);
    }
    // The sum is taken while the field in head is still zero; storing the difference there makes
    // the whole file add up to the constant the format requires. It has to be the last change to
    // the bytes.
    const std::uint32_t adjust = 0xB1B0AFBAu - checksum(file.data(), file.size());
    for (int k = 0; k < 4; ++k) file[headAt + 8 + k] = static_cast<unsigned char>(adjust >> (24 - 8 * k));
    return file;
}

}  // namespace kel::pdfmake
