/*
 * Builds a fixed table of paper sizes in points on first use and looks rows up by numeric code.
 * The inch and millimetre helpers convert the figures while makeTable runs, PaperSizeTable keeps
 * the single result, and findPaperSize searches it and returns a pointer into it.
 */
#include "pdf/paper_size_table.h"

#include <cmath>

namespace kel::pdf {
namespace {

double in(double inches) { return inches * 72.0; }
// Scaling by 1000, rounding and dividing back keeps three decimals: 210 mm is 595.27559... points
// and becomes 595.276. The inch sizes need no such step; 8.5 in is exactly 612.
double mm(double millimetres) { return std::round(millimetres * 72.0 / 25.4 * 1000.0) / 1000.0; }

// The code 0 row must stay last, because findPaperSize leaves out the last index. Sizes written as
// plain numbers are already points, so 720 is 10 inches.
std::array<PaperSize, 42> makeTable() {
    return {{
        {1, in(8.5), in(11), "Letter 8 1/2 x 11 in"},
        {2, in(8.5), in(11), "Letter Small 8 1/2 x 11 in"},
        {3, in(11), in(17), "Tabloid 11 x 17 in"},
        {4, in(17), in(11), "Ledger 17 x 11 in"},
        {5, in(8.5), in(14), "Legal 8 1/2 x 14 in"},
        {6, in(5.5), in(8.5), "Statement 5 1/2 x 8 1/2 in"},
        {7, in(7.25), in(10.5), "Executive 7 1/4 x 10 1/2 in"},
        {8, mm(297), mm(420), "A3 297 x 420 mm"},
        {9, mm(210), mm(297), "A4 210 x 297 mm"},
        {10, mm(210), mm(297), "A4 Small 210 x 297 mm"},
        {11, mm(148), mm(210), "A5 148 x 210 mm"},
        {12, mm(250), mm(354), "B4 250 x 354"},
        {13, mm(182), mm(257), "B5 182 x 257 mm"},
        {14, in(8.5), in(13), "Folio 8 1/2 x 13 in"},
        {15, mm(215), mm(275), "Quarto 215 x 275 mm"},
        {16, in(10), in(14), "10x14 in"},
        {17, in(11), in(17), "11x17 in"},
        {18, in(8.5), in(11), "Note 8 1/2 x 11 in"},
        {19, in(3.875), in(8.875), "Envelope #9 3 7/8 x 8 7/8"},
        {20, in(4.125), in(9.5), "Envelope #10 4 1/8 x 9 1/2"},
        {21, in(4.5), in(10.375), "Envelope #11 4 1/2 x 10 3/8"},
        {22, in(4.75), in(11), "Envelope #12 4 \xBE x 11"},
        {23, in(5), in(11.5), "Envelope #14 5 x 11 1/2"},
        {24, 720, 720, "C size sheet"},
        {25, 720, 720, "D size sheet"},
        {26, 720, 720, "E size sheet"},
        {27, mm(110), mm(220), "Envelope DL 110 x 220mm"},
        {28, mm(162), mm(229), "Envelope C5 162 x 229 mm"},
        {29, mm(324), mm(458), "Envelope C3  324 x 458 mm"},
        {30, mm(229), mm(324), "Envelope C4  229 x 324 mm"},
        {31, mm(114), mm(162), "Envelope C6  114 x 162 mm"},
        {32, mm(114), mm(229), "Envelope C65 114 x 229 mm"},
        {33, mm(250), mm(353), "Envelope B4  250 x 353 mm"},
        {34, mm(176), mm(250), "Envelope B5  176 x 250 mm"},
        {35, mm(176), mm(125), "Envelope B6  176 x 125 mm"},
        {36, mm(110), mm(230), "Envelope 110 x 230 mm"},
        {37, in(3.875), in(7.5), "Envelope Monarch 3.875 x 7.5 in"},
        {38, in(3.625), in(6.5), "6 3/4 Envelope 3 5/8 x 6 1/2 in"},
        {39, in(14.875), in(11), "US Std Fanfold 14 7/8 x 11 in"},
        {40, in(8.5), in(12), "German Std Fanfold 8 1/2 x 12 in"},
        {41, in(8.5), in(13), "German Legal Fanfold 8 1/2 x 13 in"},
        {0, 0, 0, "User-Defined Paper Size"},
    }};
}

}  // namespace

const std::array<PaperSize, 42>& PaperSizeTable() {
    // Built once, even if several threads make the first call together, and const afterwards, so
    // pointers to its rows stay valid until static objects are destroyed at exit.
    static const std::array<PaperSize, 42> table = makeTable();
    return table;
}

const PaperSize* findPaperSize(int code) {
    const auto& t = PaperSizeTable();
    // Stopping after index 40 keeps the user-defined row out of reach, so code 0 gives null
    // instead of a zero-sized page.
    for (std::size_t i = 0; i < 41; ++i) {
        if (t[i].code == code) return &t[i];
    }
    return nullptr;
}

}  // namespace kel::pdf
