#include "platform/reportengine/barcode.h"

#include <cctype>

#include "platform/runtime/error.h"

namespace kel::re {
namespace {

struct Pattern {
    char c;
    const char* elements;  // bar, space, bar, ... (9): 'n' narrow, 'w' wide
};

constexpr Pattern kPatterns[] = {
    {'0', "nnnwwnwnn"}, {'1', "wnnwnnnnw"}, {'2', "nnwwnnnnw"}, {'3', "wnwwnnnnn"}, {'4', "nnnwwnnnw"},
    {'5', "wnnwwnnnn"}, {'6', "nnwwwnnnn"}, {'7', "nnnwnnwnw"}, {'8', "wnnwnnwnn"}, {'9', "nnwwnnwnn"},
    {'A', "wnnnnwnnw"}, {'B', "nnwnnwnnw"}, {'C', "wnwnnwnnn"}, {'D', "nnnnwwnnw"}, {'E', "wnnnwwnnn"},
    {'F', "nnwnwwnnn"}, {'G', "nnnnnwwnw"}, {'H', "wnnnnwwnn"}, {'I', "nnwnnwwnn"}, {'J', "nnnnwwwnn"},
    {'K', "wnnnnnnww"}, {'L', "nnwnnnnww"}, {'M', "wnwnnnnwn"}, {'N', "nnnnwnnww"}, {'O', "wnnnwnnwn"},
    {'P', "nnwnwnnwn"}, {'Q', "nnnnnnwww"}, {'R', "wnnnnnwwn"}, {'S', "nnwnnnwwn"}, {'T', "nnnnwnwwn"},
    {'U', "wwnnnnnnw"}, {'V', "nwwnnnnnw"}, {'W', "wwwnnnnnn"}, {'X', "nwnnwnnnw"}, {'Y', "wwnnwnnnn"},
    {'Z', "nwwnwnnnn"}, {'-', "nwnnnnwnw"}, {'.', "wwnnnnwnn"}, {' ', "nwwnnnwnn"}, {'*', "nwnnwnwnn"},
    {'$', "nwnwnwnnn"}, {'/', "nwnwnnnwn"}, {'+', "nwnnnwnwn"}, {'%', "nnnwnwnwn"},
};

void add(Code39& out, const char* elements) {
    for (int i = 0; i < 9; ++i) {
        int w = elements[i] == 'w' ? 3 : 1;
        if (i % 2 == 0) out.bars.push_back(Bar{out.modules, w});
        out.modules += w;
    }
    out.modules += 1;  // the narrow gap between characters
}

}  // namespace

const char* code39Pattern(char c) {
    for (const auto& p : kPatterns)
        if (p.c == c) return p.elements;
    return nullptr;
}

Code39 code39(std::string_view text) {
    Code39 out;
    add(out, code39Pattern('*'));
    for (char raw : text) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
        const char* p = c == '*' ? nullptr : code39Pattern(c);
        if (!p) throw kel::Error("barcode text \"" + std::string(text) + "\": Code 39 has no character '" + raw + "'");
        add(out, p);
    }
    add(out, code39Pattern('*'));
    out.modules -= 1;
    return out;
}

}  // namespace kel::re
