#pragma once
// Draws a page image (a placeable metafile, see wmf_reader.h) onto a canvas (canvas.h: cairo, or
// the PDF creation library's own writer): the records the engine's writer emits and the common
// ones a page from another program holds (window and viewport origin and extent, saved states,
// TEXTOUT and EXTTEXTOUT with or without a spacing array, polylines, polygons, ellipses,
// rectangles, round rectangles, pixel-block fills and DIB images). A record it doesn't know is
// skipped; a page the reader refuses is a WmfError and nothing is drawn.
// Texts are drawn as real text, so a PDF holds selectable text: read as UTF-8 under a font of
// wmf::kUtf8Charset (the engine's own pages), else as CP1252; a control character (a tab, a line
// end) shows as a blank; a text record's clip rectangle cuts what runs past it. Font faces go to
// fontconfig, with the Liberation families named for Arial, Arial Narrow, Courier New and Times
// New Roman, and a letter a face lacks comes from the fallback font fontconfig answers for it.
#include <span>
#include <string>
#include <vector>

#include <cairo.h>

#include "platform/reportengine/canvas.h"
#include "platform/reportengine/wmf_reader.h"

namespace kel::re {

// Plays `page` onto `cr` so that its bounding box fills the rectangle (0, 0)-(width, height) of
// cr's current user space (for a PDF page in points: the page's widthPoints() x heightPoints();
// for a bitmap at d dots per inch: widthPoints() * d / 72 ...). cr's state is saved and restored
// around the page; the page draws nothing outside that rectangle.
void playPage(const WmfPage& page, cairo_t* cr, double width, double height);
// The same onto any canvas (canvas.h); a canvas that failed is a kel::Error.
void playPage(const WmfPage& page, Canvas& canvas, double width, double height);

// Reads a page image's bytes and plays each record as it is read (walkWmf), as playPage plays
// the page readWmf reads from them, keeping none of the records. A fault of the page image is a
// WmfError (what the records before it drew is on the canvas, which is restored); a fault in
// drawing is a kel::Error that is no WmfError.
void playPageBytes(std::span<const std::uint8_t> bytes, const std::string& name, Canvas& canvas, double width,
                   double height);

// Reads `wmfPath` (readWmfFile) and plays it as above.
void playPageFile(const std::string& wmfPath, cairo_t* cr, double width, double height);

// What a page draws, in the page's own units from its top left corner (thousandths of an inch for
// the engine's pages): each text's ink extents measured with the fonts it is drawn in (within the
// text's clip rectangle: what shows of it), each straight line, each outlined rectangle (filled
// and pen-less ones, such as barcode bars, are left out).
struct DrawnText {
    std::string text;
    double left = 0, top = 0, right = 0, bottom = 0;
    bool clipped = false;  // its clip rectangle cut some of its ink off
};
struct DrawnSegment {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
struct DrawnFrame {
    double left = 0, top = 0, right = 0, bottom = 0;
};
struct PageDrawing {
    std::vector<DrawnText> texts;
    std::vector<DrawnSegment> lines;
    std::vector<DrawnFrame> frames;
};
// Plays `page` (onto a recording surface) and answers what it drew. Errors as playPage.
PageDrawing measurePage(const WmfPage& page);

// Renders the page image `wmfPath` to a PNG of its own size at `dpi` dots per inch on a white
// background, written atomically to `pngPath`. Errors: WmfError (bad page), kel::Error (the PNG
// can't be written; no file of that name is left behind).
void renderPng(const std::string& wmfPath, const std::string& pngPath, double dpi);

}  // namespace kel::re
