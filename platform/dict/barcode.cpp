#include "platform/dict/barcode.h"

#include <array>
#include <cstring>

#include "platform/runtime/error.h"

namespace kel::dict {

namespace {

// The 43 characters in the order of their check values, and the start/stop character last.
constexpr std::string_view kChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";

// Element widths of each character, 1 = wide, in the order of kChars: bar, space, bar, ... bar.
constexpr std::array<std::string_view, 44> kWidths = {
    "000110100", "100100001", "001100001", "101100000", "000110001", "100110000", "001110000",
    "000100101", "100100100", "001100100",  // 0-9
    "100001001", "001001001", "101001000", "000011001", "100011000", "001011000", "000001101",
    "100001100", "001001100", "000011100",  // A-J
    "100000011", "001000011", "101000010", "000010011", "100010010", "001010010", "000000111",
    "100000110", "001000110", "000010110",  // K-T
    "110000001", "011000001", "111000000", "010010001", "110010000", "011010000",  // U-Z
    "010000101", "110000100", "011000100",  // - . space
    "010101000", "010100010", "010001010", "000101010",  // $ / + %
    "010010100",  // *
};

std::size_t indexOf(char c) {
    std::size_t i = kChars.find(c);
    if (i == std::string_view::npos)
        throw kel::Error(std::string("Code 39 has no character '") + c + "'");
    return i;
}

}  // namespace

std::string BarcodeClass::CharPattern(char c) {
    std::string out;
    for (char w : kWidths[indexOf(c)]) out += (w == '1') ? 'w' : 'n';
    return out;
}

int BarcodeClass::CharValue(char c) {
    std::size_t i = indexOf(c);
    if (c == '*') throw kel::Error("Code 39: '*' is the start/stop character and has no check value");
    return static_cast<int>(i);
}

void BarcodeClass::Init(std::string_view text, bool checkDigit) {
    encoded_.clear();
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    if (text.empty()) return;
    std::string body;
    int sum = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '*' || kChars.find(c) == std::string_view::npos)
            throw kel::Error("BarcodeClass.Init: character '" + std::string(1, text[i]) + "' at position " +
                             std::to_string(i + 1) + " of \"" + std::string(text) +
                             "\" cannot be written in Code 39");
        sum += CharValue(c);
        body += c;
    }
    if (checkDigit) body += kChars[static_cast<std::size_t>(sum % 43)];
    encoded_ = "*" + body + "*";
}

void BarcodeClass::Kill() { encoded_.clear(); }

std::string BarcodeClass::Pattern() const {
    std::string out;
    for (std::size_t i = 0; i < encoded_.size(); ++i) {
        if (i > 0) out += 'n';  // the gap between two characters
        out += CharPattern(encoded_[i]);
    }
    return out;
}

std::vector<BarcodeClass::Bar> BarcodeClass::Bars(double narrowWidth, double ratio) const {
    if (!(narrowWidth > 0) || !(ratio >= 2.0 && ratio <= 3.0))
        throw kel::Error("BarcodeClass.Bars: narrow width must be positive and the ratio 2.0 to 3.0");
    std::vector<Bar> bars;
    const std::string pattern = Pattern();
    double x = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        double w = pattern[i] == 'w' ? narrowWidth * ratio : narrowWidth;
        if (i % 2 == 0) bars.push_back({x, w});
        x += w;
    }
    return bars;
}

double BarcodeClass::Width(double narrowWidth, double ratio) const {
    std::vector<Bar> bars = Bars(narrowWidth, ratio);
    return bars.empty() ? 0.0 : bars.back().x + bars.back().width;
}

}  // namespace kel::dict
