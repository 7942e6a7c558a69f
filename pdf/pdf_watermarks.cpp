/*
 * Turns watermark definitions into calls on an open document. Definitions in WMQ are applied
 * first, then the single-page copies that PlaceCopy has gathered in OUTPUTQ, so PlaceCopy must run
 * before Apply.
 */
#include "pdf/pdf_watermarks.h"

#include <cstdlib>

#include "pdf/pdf_tools.h"

namespace kel::pdf {

using kel::rt::LONG;

std::string StandardFontName(std::string_view font) {
    static constexpr const char* kNames[13] = {
        "Courier New Bold", "Courier New Italic", "Courier New Bold Italic", "Helvetica", "Helvetica Bold",
        "Helvetica Italic", "Helvetica Bold Italic", "Times New Roman", "Times New Roman Bold",
        "Times New Roman Italic", "Times New Roman Bold Italic", "Symbol", "Zapf Dingbats"};
    // The runtime's numeric value of a text: its leading number, 0 when it doesn't start with one.
    const std::string t(font);
    // The copy supplies the terminator strtol needs. Reading stops at the first non-digit: "12pt"
    // gives 12 and so "Symbol", while "4" gives "Helvetica".
    const long n = std::strtol(t.c_str(), nullptr, 10);
    if (n == 0) return t;
    if (n >= 1 && n <= 13) return kNames[n - 1];
    return "Arial";
}

void PdfWatermarksClass::PlaceCopy(LONG index, LONG page) {
    if (index < 1 || index > Records()) return;
    // A copy, so the definition keeps its own PAGENO and can be placed again on other pages.
    WatermarkEntry e = WMQ[static_cast<std::size_t>(index - 1)];
    if (e.PLACETYPE != kPlaceSinglePage) return;
    e.PAGENO = page;
    OUTPUTQ.push_back(e);
}

namespace {

void applyOne(PdfToolsClass& doc, const WatermarkEntry& w, LONG page) {
    if (w.WMKTYPE == 0) {
        doc.AddTextWatermark(w.TEXTMODE, w.COLOR, w.ANGLE, w.FONTSIZE, w.LINEWIDTH, w.PLACETYPE, w.ORDERTYPE, w.ALIGN,
                             w.HOFFSET, w.VOFFSET, w.OPACITY, page, w.NAMETEXT.view(), w.FONTNAME.view());
    } else if (w.WMKTYPE == 1) {
        doc.AddImageWatermark(w.IMAGEPAGE, w.IMAGEWIDTH, w.IMAGEHEIGHT, w.KEEPASPECT, w.ANGLE, w.PLACETYPE,
                              w.ORDERTYPE, w.ALIGN, w.HOFFSET, w.VOFFSET, w.OPACITY, page, w.NAMETEXT.view());
    }
}

}  // namespace

void PdfWatermarksClass::Apply(PdfToolsClass& document) {
    for (const auto& w : WMQ) {
        // Page 0 marks a definition that is drawn only through its copies in OUTPUTQ.
        if (w.PLACETYPE == kPlaceSinglePage && w.PAGENO == 0) continue;  // waits for markers
        LONG page = 0;
        if (w.PLACETYPE == kPlaceSinglePage) page = w.PAGENO == -1 ? document.GetPageCount() : w.PAGENO;
        applyOne(document, w, page);
    }
    // The copies are single-page entries by PlaceCopy's check, so the page is always passed.
    for (const auto& w : OUTPUTQ) applyOne(document, w, w.PAGENO == -1 ? document.GetPageCount() : w.PAGENO);
}

}  // namespace kel::pdf
