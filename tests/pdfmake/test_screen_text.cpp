// A text measured by the page player's screen canvas (a cairo image at screen resolutions) is as
// wide as the PDF writer makes it: a line that fits its frame in the PDF fits it on the screen.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>

#include "platform/pdfmake/pdf_canvas.h"
#include "platform/reportengine/canvas.h"

namespace {

struct Case {
    const char* family;
    bool bold;
    double points;  // the font size
    const char* text;
    double frame;   // the text's frame on the page, points (0: none given)
};

// The upload summary's bold line in its 4.75-inch frame, and other lines of the reports' faces.
const Case kCases[] = {
    {"Liberation Sans", true, 8, "If you need to contact Technical Support for assistance, you can do any of the following:", 4.75 * 72},
    {"Liberation Sans", false, 8, "Total Number of Forms Reported and Amounts Shown in Boxes of All Payees", 0},
    {"Liberation Sans", true, 10, "Balancing Report - Summary of Forms Filed by Payer TIN and Form Type", 0},
    {"Liberation Serif", false, 12, "The quick brown fox jumps over the lazy dog 0123456789", 0},
    {"Liberation Mono", false, 8, "123-45-6789  JOHN Q PUBLIC       1,234,567.89", 0},
};

// The resolutions a screen shows pages at: 100%, fitted pages of a small and of a large window,
// zoomed in.
const double kDpis[] = {96, 72, 84.5, 110, 120, 144};

double screenAdvance(const Case& c, double dpi) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64);
    cairo_t* cr = cairo_create(surface);
    double advance = 0;
    {
        kel::re::CairoCanvas canvas(cr);
        canvas.scale(dpi / 72, dpi / 72);  // user space in points, as the player's page
        canvas.selectFont(c.family, false, c.bold);
        canvas.setFontSize(c.points);
        advance = canvas.textAdvance(c.text);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return advance;
}

double pdfAdvance(const Case& c) {
    kel::pdfmake::PdfCanvas canvas;
    canvas.selectFont(c.family, false, c.bold);
    canvas.setFontSize(c.points);
    return canvas.textAdvance(c.text);
}

TEST(ScreenText, MeasuresAsWideAsThePdf) {
    for (const Case& c : kCases) {
        const double pdf = pdfAdvance(c);
        ASSERT_GT(pdf, 0) << c.text;
        if (c.frame > 0) {
            EXPECT_LT(pdf, c.frame) << c.text;
        }
        for (const double dpi : kDpis) {
            const double screen = screenAdvance(c, dpi);
            // A hundredth of a point over a whole line: far below a pixel at any of these sizes.
            EXPECT_NEAR(screen, pdf, 0.01) << c.text << " at " << dpi << " dpi";
            if (c.frame > 0) {
                EXPECT_LT(screen, c.frame) << c.text << " at " << dpi << " dpi";
            }
        }
    }
}

}  // namespace
