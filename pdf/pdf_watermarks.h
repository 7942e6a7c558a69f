#pragma once
// PdfWatermarksClass: text and image watermark definitions for a finished PDF, and the copies of
// them that page markers place on single pages. Apply adds them to an open tools document.
#include <string>
#include <vector>

#include "platform/runtime/values.h"

namespace kel::pdf {

class PdfToolsClass;

inline constexpr kel::rt::LONG kPlaceSinglePage = 5;

struct WatermarkEntry {
    kel::rt::String<40> DESCRIPTION;
    kel::rt::BYTE WMKTYPE = 0;  // 0 text, 1 image
    kel::rt::LONG PLACETYPE = 0;
    kel::rt::BYTE ORDERTYPE = 0;
    kel::rt::LONG OPACITY = 0;
    kel::rt::LONG ALIGN = 0;
    kel::rt::REAL HOFFSET = 0, VOFFSET = 0;
    kel::rt::LONG PAGENO = 0;  // -1 = the last page
    kel::rt::CString<128> FONTNAME;
    kel::rt::LONG FONTSIZE = 0;
    kel::rt::LONG TEXTMODE = 0;
    kel::rt::REAL LINEWIDTH = 0;
    kel::rt::LONG COLOR = 0;
    kel::rt::LONG IMAGEPAGE = 0, IMAGEWIDTH = 0, IMAGEHEIGHT = 0, KEEPASPECT = 0, ANGLE = 0;
    kel::rt::String<255> NAMETEXT;
};

class PdfWatermarksClass {
public:
    std::vector<WatermarkEntry> WMQ;
    std::vector<WatermarkEntry> OUTPUTQ;

    kel::rt::LONG Records() const { return static_cast<kel::rt::LONG>(WMQ.size()); }
    void PlaceCopy(kel::rt::LONG index, kel::rt::LONG page);
    // The answers of the library calls are not examined (the extras are best effort).
    void Apply(PdfToolsClass& document);
};

// Maps a standard font number (1..13; another non-zero number: "Arial") to its name; a text whose
// numeric value is 0 (a font name, or blank) is kept.
std::string StandardFontName(std::string_view font);

}  // namespace kel::pdf
