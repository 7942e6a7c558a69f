// The content stream the PDF canvas writes: a move stands in it only where a segment follows it
// (a text's starting point alone paints nothing), and what it drew stays as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/pdfmake/pdf_canvas.h"
#include "platform/pdfmake/pdf_numbers.h"

using kel::pdfmake::PdfCanvas;

namespace {

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST(PdfCanvas, AMoveIsWrittenOnlyWhereASegmentFollowsIt) {
    struct Case {
        const char* what;
        void (*draw)(PdfCanvas&);
        const char* stream;  // the operators expected, whole
    };
    const Case cases[] = {
        {"moves, then a line from the last",
         [](PdfCanvas& c) {
             c.moveTo(10, 20);
             c.moveTo(30, 40);
             c.lineTo(50, 60);
             c.stroke();
         },
         "30 40 m\n50 60 l\nS\n"},
        {"a move alone is no path",
         [](PdfCanvas& c) {
             c.moveTo(10, 20);
             c.stroke();
             c.moveTo(1, 2);
             c.fill();
         },
         ""},
        {"a rectangle after a move starts its own subpath",
         [](PdfCanvas& c) {
             c.moveTo(10, 20);
             c.rectangle(1, 2, 3, 4);
             c.stroke();
         },
         "1 2 3 4 re\nS\n"},
        {"a closed point keeps its move",
         [](PdfCanvas& c) {
             c.moveTo(7, 8);
             c.closePath();
             c.stroke();
         },
         "7 8 m\nh\nS\n"},
        {"a relative line after a move",
         [](PdfCanvas& c) {
             c.moveTo(5, 5);
             c.relLineTo(10, 0);
             c.closePath();
             c.fill();
         },
         "5 5 m\n15 5 l\nh\nf\n"},
        {"a move before a clip",
         [](PdfCanvas& c) {
             c.moveTo(5, 5);
             c.rectangle(0, 0, 9, 9);
             c.clip();
         },
         "q\n0 0 9 9 re\nW n\nQ\n"},
    };
    for (const Case& k : cases) {
        PdfCanvas c;
        c.setLineWidth(1);
        k.draw(c);
        std::string stream = c.finish();
        // The stroke state written before a first stroke is not what this is about.
        for (const char* state : {"0 0 0 RG\n", "1 w\n"}) {
            const auto at = stream.find(state);
            if (at != std::string::npos) stream.erase(at, std::string(state).size());
        }
        EXPECT_EQ(stream, k.stream) << k.what;
    }
}

TEST(PdfCanvas, TextsApartAroundAMoveAloneStayApart) {
    // Two texts with a stroked move alone between them: two text objects, as before the move
    // went unwritten; two texts with nothing between them share one.
    auto texts = [](bool strokeBetween) {
        PdfCanvas c;
        c.moveTo(10, 20);
        c.showText("A");
        if (strokeBetween) {
            c.moveTo(0, 0);
            c.stroke();
        }
        c.moveTo(20, 20);
        c.showText("B");
        EXPECT_EQ(c.failure(), "");
        return c.finish();
    };
    const std::string apart = texts(true), together = texts(false);
    EXPECT_EQ(count(apart, "BT\n"), 2u) << apart;
    EXPECT_EQ(count(together, "BT\n"), 1u) << together;
    EXPECT_EQ(count(apart, " m\n"), 0u) << apart;
}

// Text positions are rounded as std::round and std::llround round (halves away from zero), also
// at the halves, just below them, at the sign's edge and past the range where a truncation is exact.
TEST(PdfNumbers, RoundingWithoutTheLibraryCallRoundsAsTheLibraryDoes) {
    const double big = 4503599627370496.0;  // 2^52
    const double cases[] = {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994, -0.49999999999999994,
                            1.4999999999999998, 2.0000000000000004, 12345.5, -12345.5, 5953.499999, 5953.5000001,
                            big - 0.5, -(big - 0.5), big, -big, big + 2, 1e300, -1e300,
                            std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    for (const double v : cases) {
        const double want = std::round(v), got = kel::pdfmake::roundHalfAway(v);
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << v;
        } else {
            EXPECT_EQ(got, want) << v;
            EXPECT_EQ(std::signbit(got), std::signbit(want)) << v;
        }
        if (std::fabs(v) < 9e18) {
            EXPECT_EQ(kel::pdfmake::llroundHalfAway(v), std::llround(v)) << v;
        }
    }
}

// A number far past any page's room is written as a number (held at the writer's largest), never
// wrapped into a wrong sign or garbage digits.
TEST(PdfNumbers, HugeNumbersAreHeldNotWrapped) {
    struct Case {
        double v;
        const char* want;
    } cases[] = {{1e300, "100000000000000"}, {-1e300, "-100000000000000"}, {9.3e18, "100000000000000"},
                 {-9.3e18, "-100000000000000"}, {123456789.12345, "123456789.1235"}, {-0.00004, "0"}};
    for (const Case& c : cases) {
        std::string out;
        kel::pdfmake::appendNumber(out, c.v);
        EXPECT_EQ(out, c.want) << c.v;
    }
}

}  // namespace
