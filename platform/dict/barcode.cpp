#include "platform/dict/barcode.h"

#include "platform/reportengine/barcode.h"
#include "platform/runtime/error.h"

namespace kel::dict {

namespace {

// The 43 characters in the order of their check values, and the start/stop character last.
constexpr std::string_view kChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";

std::size_t indexOf(char c) {
    std::size_t i = kChars.find(c);
    if (i == std::string_view::npos)
        throw kel::Error(std::string("Code 39 has no character '") + c + "'");
    return i;
}

}  // namespace

std::string BarcodeClass::CharPattern(char c) {
    return kel::re::code39Pattern(kChars[indexOf(c)]);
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
