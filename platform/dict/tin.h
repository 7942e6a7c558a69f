#pragma once
// TinClass: formats a taxpayer identification number for print and display.
//
// TIN types (the `RcpTinType` / `FLR:TINTYPE` codes): 0 unformatted, 1 EIN (nn-nnnnnnn),
// 2 SSN (nnn-nn-nnnn).
//
// What a caller may rely on (GetFormatted after Process):
// - A blank TIN comes back blank (the reports' missing-TIN counts test for that).
// - Nine digits, written with or without dashes and blanks, come back as 12-3456789 for an EIN and
//   123-45-6789 for an SSN; with type 0 (or an unknown type) as the nine digits alone.
// - Any other text (an "Applied For" entry, too few or too many digits, letters) comes back as it
//   was given, without leading and trailing blanks: the formatter never invents digits.
// - The answer never holds more than 11 characters, the width of every TIN field.
#include <cstdint>
#include <string>
#include <string_view>

namespace kel::dict {

enum TinType : std::uint8_t { TinUnformatted = 0, TinEIN = 1, TinSSN = 2 };

class TinClass {
public:
    static constexpr std::size_t kWidth = 11;

    // Starts over: no TIN, type 0.
    void Init();
    void Process(std::string_view tin, std::uint8_t tinType);
    std::string GetFormatted() const { return formatted_; }
    void Kill() { Init(); }

    // The formatting rule on its own, for callers that hold no object.
    static std::string Format(std::string_view tin, std::uint8_t tinType);

private:
    std::string formatted_;
};

}  // namespace kel::dict
