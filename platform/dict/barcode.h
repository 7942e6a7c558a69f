#pragma once
// BarcodeClass: the page barcode of a report, a text as Code 39 writes it, for the report's
// barcode control to draw (the characters and their bars are platform/runtime's code39.h).
//
// What a caller may rely on:
// - Init takes the text without trailing blanks; lower-case letters are encoded as their capitals
//   (standard Code 39 has no lower case); any other character outside the set, or a '*', is a
//   kel::Error naming the character and its place. A blank text gives no bars (Empty()).
// - With checkDigit the modulo-43 check character is added before the stop character.
#include <string>
#include <string_view>

namespace kel::dict {

class BarcodeClass {
public:
    void Init(std::string_view text, bool checkDigit = false);
    void Kill();

    bool Empty() const { return encoded_.empty(); }
    // The characters encoded, start and stop included ("*ABC*").
    const std::string& EncodedText() const { return encoded_; }

private:
    std::string encoded_;
};

}  // namespace kel::dict
