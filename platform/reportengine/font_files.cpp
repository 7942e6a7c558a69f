/*
 * Asks fontconfig which file draws a face, and which other file draws a letter that face lacks.
 * Both questions start from the same pattern, built by facePattern, so they agree on family and
 * style. The fallback lists and the answers per letter live in one map behind a mutex and stay for
 * the life of the process, while matchFontFile asks afresh at each call.
 */
#include "platform/reportengine/font_files.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace kel::re {
namespace {

// The caller owns the pattern and destroys it; null means that it could not be created.
FcPattern* facePattern(const std::string& family, bool italic, bool bold) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Text that is not bold asks for medium, as cairo's own selection does; another weight could
    // match a different file from the one cairo draws with.
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_MEDIUM);
    // Both substitutions must be done before FcFontMatch or FcFontSort, which expect a completed
    // pattern.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

FontFile fileOf(FcPattern* font) {
    FontFile out;
    FcChar8* name = nullptr;
    // The string belongs to the pattern, so it is copied into the result before the caller
    // destroys the pattern.
    if (FcPatternGetString(font, FC_FILE, 0, &name) == FcResultMatch && name) out.path = reinterpret_cast<char*>(name);
    if (FcPatternGetInteger(font, FC_INDEX, 0, &out.index) != FcResultMatch) out.index = 0;
    return out;
}

// A face's fallback list: each font's file and character set, in fontconfig's order, and the
// answers given so far.
struct Fallbacks {
    std::vector<std::pair<FontFile, FcCharSet*>> fonts;
    std::unordered_map<char32_t, FontFile> answers;
};

Fallbacks makeFallbacks(const std::string& family, bool italic, bool bold) {
    Fallbacks out;
    FcPattern* pattern = facePattern(family, italic, bold);
    if (!pattern) return out;
    FcResult result = FcResultNoMatch;
    // FcTrue trims the list: a font that adds no character to those before it is left out, which
    // keeps the search per letter short.
    FcFontSet* set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    FcPatternDestroy(pattern);
    if (!set) return out;
    for (int i = 0; i < set->nfont; ++i) {
        FcCharSet* chars = nullptr;
        const FontFile file = fileOf(set->fonts[i]);
        if (file.path.empty() || FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch || !chars)
            continue;
        // The copy takes a reference of its own, so the character set outlives the font set
        // destroyed below.
        out.fonts.emplace_back(file, FcCharSetCopy(chars));  // kept as long as the process
    }
    FcFontSetDestroy(set);
    return out;
}

}  // namespace

FontFile matchFontFile(const std::string& family, bool italic, bool bold) {
    FcPattern* pattern = facePattern(family, italic, bold);
    if (!pattern) return {};
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FontFile file;
    if (match) {
        file = fileOf(match);
        FcPatternDestroy(match);
    }
    return file;
}

FontFile fallbackFontFile(const std::string& family, bool italic, bool bold, char32_t letter) {
    static std::mutex mutex;
    static std::map<std::tuple<std::string, bool, bool>, Fallbacks> faces;
    const std::lock_guard<std::mutex> lock(mutex);
    auto key = std::make_tuple(family, italic, bold);
    auto it = faces.find(key);
    // The list is built under the lock at the first question about a face, so other threads wait
    // for it instead of building it twice.
    if (it == faces.end()) it = faces.emplace(key, makeFallbacks(family, italic, bold)).first;
    Fallbacks& f = it->second;
    if (auto known = f.answers.find(letter); known != f.answers.end()) return known->second;
    FontFile file;
    for (const auto& [font, chars] : f.fonts) {
        if (FcCharSetHasChar(chars, letter)) {
            file = font;
            break;
        }
    }
    // An empty answer is kept too, so a letter no font holds does not search the whole list again.
    f.answers.emplace(letter, file);
    return file;
}

}  // namespace kel::re
