#pragma once
// Numbers as the PDF writer and its canvas put them in a file. Internal to platform/pdfmake.
#include <cmath>
#include <string>

namespace kel::pdfmake {

// Four decimals at most, trailing zeros cut ("12.5", "-0.0625"); a value that is no finite number
// is written as 0.
void appendNumber(std::string& out, double v);
// Six decimals (six significant digits below 0.1), trailing zeros cut: text positions.
void appendPrecise(std::string& out, double v);
void appendInt(std::string& out, long long v);

// std::round and std::llround (halves away from zero), without the library call for the values
// a page holds: below 2^52 a truncation to an integer is exact, and so is the fraction it leaves.
inline double roundHalfAway(double v) {
    if (!(std::fabs(v) < 4503599627370496.0)) return std::round(v);
    const double whole = static_cast<double>(static_cast<long long>(v));
    const double frac = v - whole;
    if (frac >= 0.5) return whole + 1;
    if (frac <= -0.5) return whole - 1;
    return std::copysign(whole, v);
}
inline long long llroundHalfAway(double v) {
    if (!(std::fabs(v) < 4503599627370496.0)) return std::llround(v);
    const long long whole = static_cast<long long>(v);
    const double frac = v - static_cast<double>(whole);
    return frac >= 0.5 ? whole + 1 : frac <= -0.5 ? whole - 1 : whole;
}

}  // namespace kel::pdfmake
