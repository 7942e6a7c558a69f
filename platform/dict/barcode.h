#pragma once
// BarcodeClass: a text as a Code 39 bar code, for the report's barcode control to draw.
//
// Code 39 encodes 0-9, A-Z, '-', '.', ' ', '$', '/', '+' and '%'; each character is nine elements,
// bar and space alternating from a bar, three of them wide; characters are separated by one narrow
// space and the whole is framed by the start/stop character '*'.
//
// What a caller may rely on:
// - Init takes the text without trailing blanks; lower-case letters are encoded as their capitals
//   (standard Code 39 has no lower case); any other character outside the set, or a '*', is a
//   kel::Error naming the character and its place. A blank text gives no bars (Empty()).
// - With checkDigit the modulo-43 check character is added before the stop character.
// - Pattern() is the element widths, 'n' narrow and 'w' wide, one character per element, with the
//   narrow gaps between characters included: bar, space, bar, ... ending with a bar.
// - Bars() are the dark bars as offsets and widths in the caller's unit for a narrow element of
//   the given width and a wide/narrow ratio (2.0 to 3.0 by the standard; 3.0 by default).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kel::dict {

class BarcodeClass {
public:
    struct Bar {
        double x;
        double width;
    };

    void Init(std::string_view text, bool checkDigit = false);
    void Kill();

    bool Empty() const { return encoded_.empty(); }
    // The characters encoded, start and stop included ("*ABC*").
    const std::string& EncodedText() const { return encoded_; }
    std::string Pattern() const;
    std::vector<Bar> Bars(double narrowWidth, double ratio = 3.0) const;
    // The width of the whole code for the same narrow width and ratio.
    double Width(double narrowWidth, double ratio = 3.0) const;

    // The nine-element pattern of one character ('n'/'w'), or a kel::Error for a character outside
    // the set.
    static std::string CharPattern(char c);
    // The modulo-43 value of a character of the set.
    static int CharValue(char c);

private:
    std::string encoded_;
};

}  // namespace kel::dict
