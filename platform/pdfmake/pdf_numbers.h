#pragma once
// Numbers as the PDF writer and its canvas put them in a file. Internal to platform/pdfmake.
#include <string>

namespace kel::pdfmake {

// Four decimals at most, trailing zeros cut ("12.5", "-0.0625"); a value that is no finite number
// is written as 0.
void appendNumber(std::string& out, double v);
// Six decimals (six significant digits below 0.1), trailing zeros cut: text positions.
void appendPrecise(std::string& out, double v);
void appendInt(std::string& out, long long v);

}  // namespace kel::pdfmake
