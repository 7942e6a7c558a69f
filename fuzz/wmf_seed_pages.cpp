// Writes a few page images into the folder given as argv[1]: the starting corpus of the page
// reader's fuzz target, made the way the report engine makes its pages.
#include <cstdio>
#include <string>

#include "platform/reportengine/wmf_writer.h"

using namespace kel::re;

// Builds three pages in memory and writes each to its own .wmf file in the given folder: one of
// text, one of lines and rectangles, one of bitmaps with a line of text. Each page is written
// before the next is begun, so an exception leaves the earlier files in place. The exit code is 2
// for a wrong argument count, 1 for an exception and 0 once the three files are written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wmf_seed_pages DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    try {
        WmfWriter text(8500, 11000);
        text.text(500, 500, "Form 1098-E control totals", WmfFont::fromPoints("Arial", 12, 700));
        text.text(WmfBox{0, 10500, 8000, 10700}, "Page 1 of ?PP?", WmfFont::fromPoints("Arial", 8), TextAlign::Right);
        text.text(WmfBox{0, 1000, 8500, 1200}, "Centred", WmfFont::fromPoints("Courier New", 10), TextAlign::Centre,
                  {0, 0, 128});
        text.write(dir + "/text.wmf");

        WmfWriter shapes(11000, 8500);
        shapes.line(500, 500, 10500, 500, 20);
        shapes.line(500, 600, 10500, 600, 0, {255, 0, 0});
        shapes.rectangle({1000, 1000, 4000, 2000});
        shapes.rectangle({5000, 1000, 8000, 2000}, -1, {}, true, {200, 200, 200});
        shapes.write(dir + "/shapes.wmf");

        WmfWriter images(8500, 11000);
        // Rows are packed without padding: 2 pixels of 24 bits take 6 bytes, so two rows need
        // exactly these 12.
        images.image({1000, 1000, 2000, 2000}, WmfBitmap{2, 2, 24, {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9}});
        // At one bit a pixel, a row of 12 fills 2 bytes and leaves the low four bits of the second
        // unused, hence 0xA0 and 0x50.
        images.image({3000, 1000, 6000, 1500}, WmfBitmap{12, 2, 1, {0xAA, 0xA0, 0x55, 0x50}});
        images.text(1000, 3000, "Barcode", WmfFont::fromPoints("Arial Narrow", 9, 400, true, true));
        images.write(dir + "/images.wmf");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wmf_seed_pages: %s\n", e.what());
        return 1;
    }
    return 0;
}
