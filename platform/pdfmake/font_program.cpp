#include "platform/pdfmake/font_program.h"

#include <fstream>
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

#include "platform/reportengine/cp1252.h"
#include "platform/runtime/error.h"

namespace kel::pdfmake {
namespace {

std::uint32_t codePoint(unsigned char byte) {
    const std::string u = re::cp1252ToUtf8(std::string(1, static_cast<char>(byte)));
    const auto* s = reinterpret_cast<const unsigned char*>(u.data());
    if (u.size() == 1) return s[0];
    if (u.size() == 2) return ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
    if (u.size() == 3) return ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
    return 0;
}

// The file fontconfig matches for the face, as cairo's own font selection asks for it.
std::string matchFile(const std::string& family, bool italic, bool bold) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return {};
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_MEDIUM);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::string file;
    if (match) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch && name) file = reinterpret_cast<char*>(name);
        FcPatternDestroy(match);
    }
    return file;
}

bool readFile(const std::string& path, std::vector<unsigned char>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad() && bytes->size() > 12 && bytes->size() < (64u << 20);
}

// Reads a TrueType (glyf) font; false when the file is something else.
bool load(const std::string& file, FontProgram* font) {
    if (file.empty() || !readFile(file, &font->data)) return false;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    FT_Face face = nullptr;
    bool ok = FT_New_Memory_Face(library, font->data.data(), static_cast<FT_Long>(font->data.size()), 0, &face) == 0;
    FT_ULong glyfLength = 0;
    ok = ok && FT_IS_SFNT(face) && FT_IS_SCALABLE(face) && face->units_per_EM > 0 &&
         FT_Load_Sfnt_Table(face, TTAG_glyf, 0, nullptr, &glyfLength) == 0 && glyfLength > 0 &&
         FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
    if (ok) {
        font->file = file;
        const double em = face->units_per_EM;
        font->unitsPerEm = em;
        font->ascent = face->ascender / em;
        font->descent = -face->descender / em;
        font->bbox = {static_cast<int>(face->bbox.xMin), static_cast<int>(face->bbox.yMin),
                      static_cast<int>(face->bbox.xMax), static_cast<int>(face->bbox.yMax)};
        font->fixedPitch = FT_IS_FIXED_WIDTH(face);
        font->italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        if (const auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST)))
            font->italicAngle = static_cast<int>(post->italicAngle / 65536);
        font->capHeight = face->ascender;
        if (const auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version >= 2)
            font->capHeight = os2->sCapHeight;
        std::string name;
        if (const char* ps = FT_Get_Postscript_Name(face)) name = ps;
        for (char c : name)
            if (c > 32 && c < 127 && c != '/' && c != '(' && c != ')' && c != '<' && c != '>' && c != '[' &&
                c != ']' && c != '{' && c != '}' && c != '%' && c != '#')
                font->postScriptName += c;
        if (font->postScriptName.empty()) font->postScriptName = "Font";
        for (int code = 0; code < 256; ++code) {
            const FT_UInt gid = FT_Get_Char_Index(face, winAnsiCodePoint(static_cast<unsigned char>(code)));
            font->glyph[code] = static_cast<std::uint16_t>(gid);
            if (FT_Load_Glyph(face, gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) continue;
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            font->advance[code] = m.horiAdvance / em;
            font->ink[code] = {m.horiBearingX / em, (m.horiBearingY - m.height) / em, (m.horiBearingX + m.width) / em,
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

std::uint32_t winAnsiCodePoint(unsigned char code) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = codePoint(static_cast<unsigned char>(c));
        return t;
    }();
    return table[code];
}

const FontProgram& fontProgram(const std::string& family, bool italic, bool bold) {
    static std::mutex mutex;
    static std::map<std::tuple<std::string, bool, bool>, std::unique_ptr<FontProgram>> fonts;
    std::lock_guard lock(mutex);
    auto& slot = fonts[{family, italic, bold}];
    if (!slot) {
        auto font = std::make_unique<FontProgram>();
        if (!load(matchFile(family, italic, bold), font.get()) &&
            !load(matchFile("Liberation Sans", italic, bold), font.get()))
            throw kel::Error("no TrueType font for \"" + family + "\"" + (bold ? " bold" : "") + (italic ? " italic" : ""));
        slot = std::move(font);
    }
    return *slot;
}

std::vector<unsigned char> subsetFont(const FontProgram& font, const std::vector<bool>& used) {
    const std::vector<unsigned char>& b = font.data;
    const std::uint16_t tableCount = u16(b, 4);
    std::map<std::uint32_t, Table> tables;
    for (std::size_t i = 0; i < tableCount; ++i) {
        const std::size_t at = 12 + 16 * i;
        const Table t{u32(b, at + 8), u32(b, at + 12)};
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
    const bool longLoca = u16(b, head->second.offset + 50) == 1;
    const std::size_t glyphs = u16(b, maxp->second.offset + 4);
    if (loca->second.length < (glyphs + 1) * (longLoca ? 4 : 2)) return b;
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
        if (to - from < 10 || static_cast<std::int16_t>(u16(b, from)) >= 0) continue;
        std::size_t at = from + 10;
        for (int parts = 0; parts < 64 && at + 4 <= to; ++parts) {
            const std::uint16_t flags = u16(b, at);
            want(u16(b, at + 2));
            at += 4 + ((flags & 0x0001) ? 4 : 2);
            if (flags & 0x0008) at += 2;
            else if (flags & 0x0040) at += 4;
            else if (flags & 0x0080) at += 8;
            if (!(flags & 0x0020)) break;
        }
    }

    std::vector<unsigned char> newGlyf, newLoca;
    for (std::size_t g = 0; g < glyphs; ++g) {
        put32(newLoca, static_cast<std::uint32_t>(newGlyf.size()));
        if (!keep[g]) continue;
        const auto [from, to] = glyphRange(g);
        newGlyf.insert(newGlyf.end(), b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
        while (newGlyf.size() % 4) newGlyf.push_back(0);
    }
    put32(newLoca, static_cast<std::uint32_t>(newGlyf.size()));

    // The tables a PDF reader and a rasteriser need; layout and signature tables go.
    static const char* const kept[] = {"OS/2", "cmap", "cvt ", "fpgm", "gasp", "glyf", "head", "hhea",
                                       "hmtx", "loca", "maxp", "name", "post", "prep"};
    std::vector<std::pair<std::uint32_t, std::vector<unsigned char>>> out;
    for (const char* name : kept) {
        const auto it = tables.find(tag(name));
        if (it == tables.end()) continue;
        std::vector<unsigned char> data;
        if (it->first == tag("glyf")) data = newGlyf;
        else if (it->first == tag("loca")) data = newLoca;
        else data.assign(b.begin() + it->second.offset, b.begin() + it->second.offset + it->second.length);
        if (it->first == tag("head")) {
            data[50] = 0, data[51] = 1;                           // long loca offsets
            data[8] = data[9] = data[10] = data[11] = 0;          // checkSumAdjustment, set below
        }
        out.emplace_back(it->first, std::move(data));
    }
    std::vector<unsigned char> file;
    const auto n = static_cast<std::uint16_t>(out.size());
    std::uint16_t power = 1, log2 = 0;
    while (power * 2 <= n) power *= 2, ++log2;
    put32(file, 0x00010000);
    put16(file, n);
    put16(file, static_cast<std::uint16_t>(power * 16));
    put16(file, log2);
    put16(file, static_cast<std::uint16_t>(n * 16 - power * 16));
    std::size_t offset = 12 + 16 * out.size(), headAt = 0;
    for (const auto& [t, data] : out) {
        put32(file, t);
        put32(file, checksum(data.data(), data.size()));
        put32(file, static_cast<std::uint32_t>(offset));
        put32(file, static_cast<std::uint32_t>(data.size()));
        if (t == tag("head")) headAt = offset;
        offset += (data.size() + 3) & ~std::size_t{3};
    }
    for (const auto& [t, data] : out) {
        file.insert(file.end(), data.begin(), data.end());
        while (file.size() % 4) file.push_back(0);
    }
    const std::uint32_t adjust = 0xB1B0AFBAu - checksum(file.data(), file.size());
    for (int k = 0; k < 4; ++k) file[headAt + 8 + k] = static_cast<unsigned char>(adjust >> (24 - 8 * k));
    return file;
}

}  // namespace kel::pdfmake
