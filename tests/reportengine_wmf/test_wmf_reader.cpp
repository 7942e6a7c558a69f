// The writer's pages as the format describes them, the strict reader on broken files, and the
// page-count mark.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/reportengine/page_player.h"
#include "platform/reportengine/wmf_reader.h"
#include "platform/reportengine/wmf_writer.h"
#include "tests/reportengine_wmf/wmf_fixture.h"

namespace kel::re {
namespace {

using test::dword;
using test::putDword;
using test::putWord;
using test::RawWmf;
using test::ScratchDir;
using test::word;

// The sample page of these tests: every kind of thing the engine draws.
WmfWriter samplePage() {
    // The coordinates are thousandths of an inch, so the page is 8.5 by 11 inches.
    WmfWriter w(8500, 11000);
    w.text(1000, 1000, "Café €5", WmfFont::fromPoints("Arial", 10));
    // Size and weight both differ from the first text's, so this text needs a second font. The
    // tests below count on exactly two.
    w.text(WmfBox{0, 2000, 8000, 2300}, "Page 1 of ?PP?", WmfFont::fromPoints("Arial", 12, 700), TextAlign::Right);
    w.line(500, 600, 8000, 600, 20, {0, 0, 255});
    w.rectangle({1000, 4000, 3000, 5000}, 10, {0, 0, 0}, true, {255, 0, 0});
    // The pixels go in as R G B, blue and then green; the file must hold them as B G R.
    w.image({4000, 4000, 5000, 5000}, WmfBitmap{2, 1, 24, {0, 0, 255, 0, 255, 0}});
    // ten pixels wide: the top row all ink, the bottom row ink at both ends
    w.image({6000, 4000, 7000, 4200}, WmfBitmap{10, 2, 1, {0xFF, 0xC0, 0x80, 0x40}});
    return w;
}

// Picks out the records of one function in page order. The pointers lead into page.records, so the
// page must outlive the result and its records must not be changed meanwhile.
std::vector<const WmfRecord*> ofFunction(const WmfPage& page, std::uint16_t function) {
    std::vector<const WmfRecord*> out;
    for (const auto& r : page.records)
        if (r.function == function) out.push_back(&r);
    return out;
}

TEST(WmfWriter, HeadersFollowThePlaceableFormat) {
    const auto b = samplePage().bytes();
    // The placeable header takes 22 bytes and the metafile header 18, so the first record starts
    // at byte 40. The fixed offsets below need at least that much.
    ASSERT_GE(b.size(), 40u);
    EXPECT_EQ(b[0], 0xD7);
    EXPECT_EQ(b[1], 0xCD);
    EXPECT_EQ(b[2], 0xC6);
    EXPECT_EQ(b[3], 0x9A);
    EXPECT_EQ(word(b, 4), 0);  // hmf
    EXPECT_EQ(word(b, 6), 0);
    EXPECT_EQ(word(b, 8), 0);
    // The box runs left, top, right, bottom in words 3 to 6; the units per inch follow at byte 14.
    EXPECT_EQ(word(b, 10), 8500);
    EXPECT_EQ(word(b, 12), 11000);
    EXPECT_EQ(word(b, 14), 1000);
    EXPECT_EQ(dword(b, 16), 0u);
    std::uint16_t sum = 0;
    // The checksum is the XOR of the ten words before it, bytes 0 to 19.
    for (int i = 0; i < 10; ++i) sum ^= word(b, 2 * i);
    EXPECT_EQ(word(b, 20), sum);
    EXPECT_EQ(word(b, 22), 1);       // memory metafile
    EXPECT_EQ(word(b, 24), 9);       // header words
    EXPECT_EQ(word(b, 26), 0x0300);
    // The size field counts 16-bit words and leaves out the 22 bytes of the placeable header.
    EXPECT_EQ(dword(b, 28) * 2 + 22, b.size());
    // Walk the records by their sizes alone: they must end exactly at the file's end with EOF,
    // and the header's largest record must be the largest one.
    std::size_t at = 40;
    std::uint32_t largest = 0;
    std::uint16_t last = 0xFFFF;
    while (at < b.size()) {
        const std::uint32_t words = dword(b, at);
        // Three words are the least a record can have: two for its size and one for its function.
        // The assertion also ends the test on a zero size, which would keep the walk in place
        // forever.
        ASSERT_GE(words, 3u);
        largest = std::max(largest, words);
        last = word(b, at + 4);
        at += words * 2;
    }
    EXPECT_EQ(at, b.size());
    EXPECT_EQ(last, 0);
    EXPECT_EQ(dword(b, 34), largest);
    EXPECT_EQ(word(b, 38), 0);

    const WmfPage page = readWmf(b, "sample");
    EXPECT_TRUE(page.checksumOk);
    // 8500 units at 1000 to the inch are 8.5 inches, times 72 gives 612 points; the height is 11 *
    // 72 = 792.
    EXPECT_DOUBLE_EQ(page.widthPoints(), 612.0);
    EXPECT_DOUBLE_EQ(page.heightPoints(), 792.0);
}

TEST(WmfWriter, RecordsReadBackAsWritten) {
    const WmfPage page = readWmf(samplePage().bytes(), "sample");
    const auto& rs = page.records;
    ASSERT_GE(rs.size(), 4u);
    EXPECT_EQ(rs[1].function, wmf::META_SETWINDOWORG);
    EXPECT_EQ(rs[1].s16(0), 0);
    EXPECT_EQ(rs[1].s16(1), 0);
    EXPECT_EQ(rs[2].function, wmf::META_SETWINDOWEXT);
    EXPECT_EQ(rs[2].s16(0), 11000);  // y first, as the format stores points
    EXPECT_EQ(rs[2].s16(1), 8500);
    EXPECT_EQ(ofFunction(page, wmf::META_SETBKMODE).at(0)->u16(0), 1);  // TRANSPARENT

    const auto texts = ofFunction(page, wmf::META_EXTTEXTOUT);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(recordText(*texts[0]), "Café €5");  // UTF-8, as the fonts say
    EXPECT_EQ(pageTexts(page), (std::vector<std::string>{"Café €5", "Page 1 of ?PP?"}));
    EXPECT_EQ(recordTextPoint(*texts[0]), std::make_pair(1000, 1000));
    EXPECT_EQ(recordText(*texts[1]), "Page 1 of ?PP?");
    EXPECT_EQ(recordTextPoint(*texts[1]), std::make_pair(8000, 2000));  // the box's right edge

    // The alignment in force at each text: top-left, then top-right.
    std::vector<std::uint16_t> alignAtText;
    // Zero is the format's default, top-left, so the first text is judged rightly even if no
    // alignment record comes before it.
    std::uint16_t align = 0;
    for (const auto& r : rs) {
        if (r.function == wmf::META_SETTEXTALIGN) align = r.u16(0);
        if (r.function == wmf::META_EXTTEXTOUT) alignAtText.push_back(align);
    }
    EXPECT_EQ(alignAtText, (std::vector<std::uint16_t>{0, wmf::TA_RIGHT}));

    const auto fonts = ofFunction(page, wmf::META_CREATEFONTINDIRECT);
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(fonts[0]->s16(0), -139);  // 10 points = 138.9 thousandths, as an em height
    EXPECT_EQ(fonts[0]->s16(4), 400);
    // 12 points are 12 * 1000 / 72 = 166.7 thousandths, rounded to 167. The minus sign marks an em
    // height, not a cell height.
    EXPECT_EQ(fonts[1]->s16(0), -167);
    EXPECT_EQ(fonts[1]->s16(4), 700);
    // The face starts at byte 18, after five words and eight single bytes, and is read up to its
    // zero byte. Byte 13, checked next, is the character set, after the italic, underline and
    // strikeout flags.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fonts[0]->params.data()) + 18), "Arial");
    EXPECT_EQ(fonts[0]->params[13], wmf::kUtf8Charset);

    const auto moves = ofFunction(page, wmf::META_MOVETO);
    const auto lines = ofFunction(page, wmf::META_LINETO);
    ASSERT_EQ(moves.size(), 1u);
    ASSERT_EQ(lines.size(), 1u);
    // Points are stored y first, so the start (500, 600) reads back as 600, 500.
    EXPECT_EQ(moves[0]->s16(0), 600);
    EXPECT_EQ(moves[0]->s16(1), 500);
    EXPECT_EQ(lines[0]->s16(0), 600);
    EXPECT_EQ(lines[0]->s16(1), 8000);
    const auto pens = ofFunction(page, wmf::META_CREATEPENINDIRECT);
    // One pen is the line's and the other the rectangle's outline. The pen's words are the style,
    // the width as a point of x and y, and the colour in words 3 and 4.
    ASSERT_EQ(pens.size(), 2u);
    EXPECT_EQ(pens[0]->u16(0), 0);            // PS_SOLID
    EXPECT_EQ(pens[0]->s16(1), 20);
    EXPECT_EQ(pens[0]->u32(3), 0x00FF0000u);  // COLORREF of blue
    EXPECT_EQ(pens[1]->s16(1), 10);

    const auto rects = ofFunction(page, wmf::META_RECTANGLE);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0]->s16(0), 5000);  // bottom, right, top, left
    EXPECT_EQ(rects[0]->s16(1), 3000);
    EXPECT_EQ(rects[0]->s16(2), 4000);
    EXPECT_EQ(rects[0]->s16(3), 1000);
    const auto brushes = ofFunction(page, wmf::META_CREATEBRUSHINDIRECT);
    ASSERT_EQ(brushes.size(), 1u);
    EXPECT_EQ(brushes[0]->u16(0), 0);  // BS_SOLID
    // A COLORREF keeps red in its lowest byte, so pure red is 0xFF.
    EXPECT_EQ(brushes[0]->u32(1), 0x000000FFu);

    const auto images = ofFunction(page, wmf::META_STRETCHDIB);
    ASSERT_EQ(images.size(), 2u);
    const WmfRecord& img = *images[0];
    EXPECT_EQ(img.u32(0), 0x00CC0020u);  // SRCCOPY
    EXPECT_EQ(img.u16(2), 0);            // DIB_RGB_COLORS
    EXPECT_EQ(img.s16(3), 1);            // source height, width, y, x
    EXPECT_EQ(img.s16(4), 2);
    EXPECT_EQ(img.s16(7), 1000);         // destination height, width, y, x
    EXPECT_EQ(img.s16(8), 1000);
    EXPECT_EQ(img.s16(9), 4000);
    EXPECT_EQ(img.s16(10), 4000);
    const WmfDib dib = recordDib(img);
    EXPECT_TRUE(dib.supported);
    EXPECT_EQ(dib.width, 2);
    EXPECT_EQ(dib.height, 1);
    EXPECT_EQ(dib.bitsPerPixel, 24);
    ASSERT_EQ(dib.bits.size(), 8u);  // 6 bytes padded to 8
    EXPECT_EQ(std::vector<std::uint8_t>(dib.bits.begin(), dib.bits.begin() + 6),
              (std::vector<std::uint8_t>{255, 0, 0, 0, 255, 0}));  // B G R: blue, then green
    const WmfDib mono = recordDib(*images[1]);
    EXPECT_EQ(mono.bitsPerPixel, 1);
    ASSERT_EQ(mono.palette.size(), 8u);
    // The palette has two entries of B, G, R and an unused byte: index 0 is white and index 1
    // black, so a set bit is ink.
    EXPECT_EQ(std::vector<std::uint8_t>(mono.palette.begin(), mono.palette.end()),
              (std::vector<std::uint8_t>{255, 255, 255, 0, 0, 0, 0, 0}));
    // Ten pixels need two bytes, padded to four per row. The bits 0x80 0x40 set pixels 0 and 9,
    // the bottom row's two ends; 0xFF 0xC0 sets all ten of the top row.
    ASSERT_EQ(mono.bits.size(), 8u);  // two rows of 4 bytes, the bottom row first
    EXPECT_EQ(mono.bits[0], 0x80);
    EXPECT_EQ(mono.bits[1], 0x40);
    EXPECT_EQ(mono.bits[4], 0xFF);
    EXPECT_EQ(mono.bits[5], 0xC0);
}

TEST(WmfWriter, ObjectsTakeTheLowestFreeSlot) {
    const WmfPage page = readWmf(samplePage().bytes(), "sample");
    // font A, font B (A kept for a later text), a pen, a second pen, the first pen deleted,
    // the brush takes its slot.
    std::vector<int> slots;
    // The five creating records are expected here: two fonts, two pens and a brush. Records with a
    // negative object are passed over.
    for (const auto& r : page.records)
        if (r.object >= 0) slots.push_back(r.object);
    EXPECT_EQ(slots, (std::vector<int>{0, 1, 2, 3, 2}));
    // The table is sized by the slots in use at once, not by the objects made: five objects fit in
    // four slots because the brush reuses slot 2.
    EXPECT_EQ(page.objectCount, 4);
}

TEST(WmfWriter, AFontDifferingInAnyOneThingIsAFontOfItsOwn) {
    // Each case below changes one field of this font. "Arimo" is as long as "Arial", so a
    // comparison of lengths alone would take the two for the same font.
    const WmfFont base{"Arial", 139, 400, false, false};
    struct Case {
        const char* what;
        WmfFont other;
    } cases[] = {
        {"face of the same length", {"Arimo", 139, 400, false, false}},
        {"height", {"Arial", 140, 400, false, false}},
        {"weight", {"Arial", 139, 700, false, false}},
        {"italic", {"Arial", 139, 400, true, false}},
        {"underline", {"Arial", 139, 400, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WmfWriter w(8500, 11000);
        w.text(0, 0, "a", base);
        w.text(0, 200, "b", c.other);
        w.text(0, 400, "c", base);  // the first font again: selected, not made anew
        w.text(0, 600, "d", c.other);
        const WmfPage page = readWmf(w.bytes(), "fonts");
        const auto fonts = ofFunction(page, wmf::META_CREATEFONTINDIRECT);
        // Four texts must make two fonts: one would mean the changed field was overlooked, more
        // that a kept font was not found again.
        ASSERT_EQ(fonts.size(), 2u);
        EXPECT_EQ(fonts[1]->s16(0), -c.other.height);
        EXPECT_EQ(fonts[1]->s16(4), c.other.weight);
        // Bytes 10 and 11 are the italic and underline flags, one byte each.
        EXPECT_EQ(fonts[1]->params[10], c.other.italic ? 1 : 0);
        EXPECT_EQ(fonts[1]->params[11], c.other.underline ? 1 : 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(fonts[1]->params.data()) + 18), c.other.face);
        // The font in force at each text: the slot last selected before it.
        std::vector<int> fontAtText;
        // This page holds texts alone, so the last selected object must be a font. On a page with
        // pens or brushes the same loop could pick up their slots.
        int selected = -1;
        for (const auto& r : page.records) {
            if (r.function == wmf::META_SELECTOBJECT) selected = r.u16(0);
            if (r.function == wmf::META_EXTTEXTOUT) fontAtText.push_back(selected);
        }
        EXPECT_EQ(fontAtText, (std::vector<int>{0, 1, 0, 1}));
    }
    // A weight out of range that agrees with a kept font's in its low 16 bits is still refused.
    WmfWriter w(8500, 11000);
    w.text(0, 0, "a", base);
    // 400 + 65536 cut to 16 bits is 400 again. The range must be checked on the full value before
    // the search for a kept font, or this one would pass as the base font.
    EXPECT_THROW(w.text(0, 200, "b", WmfFont{"Arial", 139, 400 + 65536, false, false}), WmfError);
}

TEST(WmfWriter, AnOddTextIsPaddedWithAZeroByte) {
    // After records of every length, so a pad byte would show whatever the buffer held before.
    WmfWriter w(8500, 11000);
    // Text lengths run from 1 to 40 while faces, heights and pen widths vary, which mixes records
    // of many sizes and contents ahead of each pad byte.
    for (int i = 1; i <= 40; ++i) {
        w.text(WmfBox{0, 100 * i, 8000, 100 * i + 100}, std::string(static_cast<std::size_t>(i), static_cast<char>('A' + i % 26)),
               WmfFont{i % 2 ? "Arial" : "Courier New", 100 + i % 3}, TextAlign::Left);
        w.line(0, i, 100, i, i % 4);
    }
    const WmfPage page = readWmf(w.bytes(), "pads");
    int odd = 0;
    for (const WmfRecord* t : ofFunction(page, wmf::META_EXTTEXTOUT)) {
        // Word 2 is the text's length in bytes, without the pad; the point's y and x come before
        // it.
        const std::size_t length = t->u16(2);
        if (length % 2 == 0) continue;
        ++odd;
        // Eight bytes of point, length and options, eight of rectangle, then the text and its pad.
        // A text of 5 bytes gives 8 + 8 + 5 + 1 = 22.
        ASSERT_EQ(t->params.size(), 8u + 8u + length + 1u);
        EXPECT_EQ(t->params.back(), 0);
    }
    // The odd lengths 1, 3, ... 39 are twenty. The count proves that the loop above did check its
    // records.
    EXPECT_EQ(odd, 20);
}

TEST(WmfWriter, RefusesWhatTheFormatCannotHold) {
    EXPECT_THROW(WmfWriter(0, 11000), WmfError);
    // Coordinates are signed 16-bit numbers, at most 32767, so 40000 does not fit as a page width,
    // nor as a line's end below.
    EXPECT_THROW(WmfWriter(40000, 11000), WmfError);
    WmfWriter w(8500, 11000);
    EXPECT_THROW(w.line(0, 0, 40000, 0), WmfError);
    // A 2 x 2 bitmap of 24 bits needs 12 bytes and gets three. The next one has the right four
    // bytes for its size, so there the depth of 8 is what must be refused.
    EXPECT_THROW(w.image({0, 0, 10, 10}, WmfBitmap{2, 2, 24, {1, 2, 3}}), WmfError);
    EXPECT_THROW(w.image({0, 0, 10, 10}, WmfBitmap{2, 2, 8, {1, 2, 3, 4}}), WmfError);
    // The face field has 32 bytes including the closing zero, which leaves 31 for the name.
    EXPECT_THROW(w.text(0, 0, "x", WmfFont{"A face name much longer than thirty-one characters"}), WmfError);
    // 0xC3 opens a two-byte UTF-8 sequence that never gets its second byte. The test asks here for
    // the general kel::Error, not for WmfError.
    EXPECT_THROW(w.text(0, 0, "bad \xC3", WmfFont{}), kel::Error);
    // 2048 bytes is the longest text taken; one byte more must throw.
    EXPECT_NO_THROW(w.text(0, 0, std::string(2048, 'x'), WmfFont{}));
    EXPECT_THROW(w.text(0, 0, std::string(2049, 'x'), WmfFont{}), WmfError);
}

TEST(WmfWriter, WriteIsAtomicAndLeavesNoTemporary) {
    ScratchDir dir;
    const auto page = samplePage();
    page.write(dir.file("p1.wmf"));
    EXPECT_EQ(test::readBytes(dir.file("p1.wmf")), page.bytes());
    // The directory "missing" does not exist, so this write must fail and must not leave a file
    // behind either.
    EXPECT_THROW(page.write(dir.file("missing/p2.wmf")), kel::Error);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    // p1.wmf is the one file expected, after one write that worked and one that failed.
    EXPECT_EQ(files, 1u);
}

TEST(PageCountMark, ReplacedInsideTheFinishedFile) {
    ScratchDir dir;
    const std::string path = dir.file("page.wmf");
    WmfWriter w(8500, 11000);
    const WmfFont font = WmfFont::fromPoints("Arial", 10);
    w.text(WmfBox{0, 500, 8000, 700}, "Page 3 of ?PP?", font, TextAlign::Right);
    w.line(0, 800, 8500, 800);
    w.text(100, 1000, "?PP?", font);
    w.text(100, 1200, "x?PP?y?PP?z", font);
    w.text(100, 1400, "no mark", font);
    w.write(path);
    // Read while the marks are still in place, to compare with the page after the replacement.
    const WmfPage before = readWmfFile(path);

    for (const int total : {12, 7}) {
        SCOPED_TRACE(total);
        // Replacing uses the marks up, so each total needs the page written anew.
        w.write(path);
        // The result counts changed records, not marks: three texts hold four marks, since
        // "x?PP?y?PP?z" has two.
        EXPECT_EQ(replacePageCountMark(path, total), 3);
        const WmfPage after = readWmfFile(path);  // sizes in the header must agree again
        const std::string n = std::to_string(total);
        std::vector<std::string> texts;
        for (const auto* r : ofFunction(after, wmf::META_EXTTEXTOUT)) texts.push_back(recordText(*r));
        EXPECT_EQ(texts, (std::vector<std::string>{"Page 3 of " + n, n, "x" + n + "y" + n + "z", "no mark"}));
        ASSERT_EQ(after.records.size(), before.records.size());
        for (std::size_t i = 0; i < before.records.size(); ++i) {
            EXPECT_EQ(after.records[i].function, before.records[i].function);
            if (before.records[i].function != wmf::META_EXTTEXTOUT) {
                // Records that are not texts must come through unchanged; a text may change its
                // length but must keep its reference point.
                EXPECT_EQ(after.records[i].params, before.records[i].params) << "record " << i;
            } else {
                EXPECT_EQ(recordTextPoint(after.records[i]), recordTextPoint(before.records[i]));
            }
        }
        const auto bytes = test::readBytes(path);
        // With no mark left, a second run reports zero and leaves the file's bytes as they were.
        EXPECT_EQ(replacePageCountMark(path, total), 0);
        EXPECT_EQ(test::readBytes(path), bytes);
    }
}

TEST(PageCountMark, GivesThePageItsWriterWouldHaveWrittenWithTheCount) {
    // The mark in the largest record and in the last one drawn; counts shorter and longer than
    // the mark, so the header's largest record goes down and up.
    const WmfFont font = WmfFont::fromPoints("Arial", 10), bold = WmfFont::fromPoints("Arial", 12, 700);
    // Builds the same page with either the mark or the final number in its texts, so the two files
    // can be compared byte for byte.
    const auto page = [&](const std::string& count) {
        WmfWriter w(8500, 11000);
        w.text(WmfBox{0, 500, 8000, 700}, "Page 1 of " + count, font, TextAlign::Right);
        w.rectangle(WmfBox{100, 800, 8400, 900}, 10);
        // With the mark the text has 305 bytes, 153 words with its pad. The counts 7, 12 and
        // 1234567 give 302, 303 and 308 bytes, that is 151, 152 and 154 words, so the pad byte
        // comes and goes as well.
        w.text(100, 1000, std::string(301, 'x') + count, bold);
        w.line(0, 1100, 8500, 1100, 20);
        w.text(100, 1200, "no mark", font);
        w.text(WmfBox{0, 1400, 8500, 1600}, count + " pages", font, TextAlign::Centre);
        return w;
    };
    ScratchDir dir;
    const std::string path = dir.file("page.wmf");
    for (const int total : {7, 12, 1234567}) {
        SCOPED_TRACE(total);
        page(std::string(kPageCountMark)).write(path);
        EXPECT_EQ(replacePageCountMark(path, total), 3);
        // Equal bytes cover the size fields, the largest record, the padding and each later
        // record's place at once.
        EXPECT_EQ(test::readBytes(path), page(std::to_string(total)).bytes());
    }
}

TEST(PageCountMark, TheWriterKnowsWhetherItsPageHoldsTheMark) {
    const WmfFont font = WmfFont::fromPoints("Arial", 10);
    WmfWriter w(8500, 11000);
    EXPECT_FALSE(w.holdsPageCountMark());
    // The two halves of the mark stand in neighbouring texts. The mark must lie whole within one
    // text, so they do not count together.
    w.text(100, 100, "Page 1 of ?PP", font);
    w.text(100, 300, "PP?", font);
    w.line(0, 800, 8500, 800);
    EXPECT_FALSE(w.holdsPageCountMark());
    w.text(WmfBox{0, 500, 8000, 700}, "of ?PP?", font, TextAlign::Right);
    EXPECT_TRUE(w.holdsPageCountMark());
    w.text(100, 900, "no mark", font);
    // Once a text has held the mark the answer stays true, whatever is drawn after it.
    EXPECT_TRUE(w.holdsPageCountMark());
}

TEST(PageCountMark, ForeignTextRecordsKeepTheirRectangleAndLoseTheirSpacing) {
    ScratchDir dir;
    const std::string path = dir.file("foreign.wmf");
    RawWmf raw;
    // The words are y, x, length and options, then the rectangle as left, top, right, bottom,
    // which is there because of the clip flag.
    std::vector<std::uint16_t> eto = {200, 100, 6, wmf::ETO_CLIPPED, 10, 190, 900, 260};
    for (auto w : RawWmf::words("of?PP?")) eto.push_back(w);
    // The array has one width per byte of the old text. Six widths cannot fit the five bytes of
    // "of250", so the replacement drops the array.
    for (int i = 0; i < 6; ++i) eto.push_back(40);  // spacing array
    raw.rec(wmf::META_EXTTEXTOUT, eto);
    // This older record has another layout: the length first, then the padded text, then y and x.
    // The point has to be found behind the text.
    std::vector<std::uint16_t> to = {4};
    for (auto w : RawWmf::words("?PP?")) to.push_back(w);
    to.push_back(300);  // y
    to.push_back(50);   // x
    raw.rec(wmf::META_TEXTOUT, to);
    test::writeBytes(path, raw.bytes(1000, 1000, 1000, 0));

    EXPECT_EQ(replacePageCountMark(path, 250), 2);
    const WmfPage page = readWmfFile(path);
    const WmfRecord& e = page.records.at(0);
    EXPECT_EQ(recordText(e), "of250");
    EXPECT_EQ(e.u16(3), wmf::ETO_CLIPPED);
    EXPECT_EQ(e.s16(4), 10);
    EXPECT_EQ(e.s16(7), 260);
    EXPECT_EQ(e.words(), 8u + 3u);  // rectangle kept, five text bytes in three words, no spacing
    const WmfRecord& t = page.records.at(1);
    EXPECT_EQ(recordText(t), "250");
    EXPECT_EQ(recordTextPoint(t), std::make_pair(50, 300));
}

// A small valid page the broken cases start from. Records: SETWINDOWEXT at 40, CREATEPEN at
// 50, SELECTOBJECT at 66, EXTTEXTOUT at 74, EOF at 90.
std::vector<std::uint8_t> smallPage(std::uint16_t objects = 1) {
    RawWmf raw;
    // The headers end at byte 40. The records take 5, 8, 4 and 8 words, which puts the next ones
    // at 50, 66, 74 and 90; the EOF record of 3 words ends the file at 96.
    raw.rec(wmf::META_SETWINDOWEXT, {1000, 1000});
    raw.rec(wmf::META_CREATEPENINDIRECT, {0, 1, 0, 0, 0});
    raw.rec(wmf::META_SELECTOBJECT, {0});
    std::vector<std::uint16_t> eto = {100, 100, 2, 0};
    for (auto w : RawWmf::words("AB")) eto.push_back(w);
    raw.rec(wmf::META_EXTTEXTOUT, eto);
    // The last argument is the size of the object table in the header; the one pen needs one slot.
    return raw.bytes(1000, 1000, 1000, objects);
}

struct Broken {
    const char* name;
    std::size_t offset;  // where the reader must put the fault
    std::vector<std::uint8_t> bytes;
};

std::vector<Broken> brokenPages() {
    std::vector<Broken> cases;
    // Each case starts from a fresh small page and breaks one thing in it, so the faults do not
    // add up.
    auto with = [&](const char* name, std::size_t offset, auto change) {
        auto b = smallPage();
        change(b);
        cases.push_back({name, offset, b});
    };
    with("wrong key", 0, [](auto& b) { b[3] = 0x9B; });
    with("placeable header cut short", 10, [](auto& b) { b.resize(10); });
    with("metafile header cut short", 30, [](auto& b) { b.resize(30); });
    with("record length past the end", 40, [](auto& b) { putDword(b, 40, 0x10000); });
    // The text record really has 8 words. With 12 it would end at 74 + 24 = 98, two bytes past the
    // file's 96.
    with("record length past the end by one word", 74, [](auto& b) { putDword(b, 74, 12); });
    with("zero-size record", 40, [](auto& b) { putDword(b, 40, 0); });
    with("record shorter than its header", 50, [](auto& b) { putDword(b, 50, 2); });
    // The index is the record's single parameter, at 66 + 6 = 72, but the fault is reported at the
    // record's start.
    with("huge object index", 66, [](auto& b) { putWord(b, 72, 999); });
    // Byte 84 is the text length, after the record's 6 header bytes and the point; 200 is far more
    // than the two bytes there.
    with("text longer than its record", 74, [](auto& b) { putWord(b, 84, 200); });
    with("file cut inside a record", 74, [](auto& b) { b.resize(80); });
    // The header's size is set to the shortened file, (90 - 22) / 2 = 34 words, so the absent EOF
    // is the one fault left to find.
    with("no end-of-file record", 90, [](auto& b) {
        b.resize(90);
        putDword(b, 28, (90 - 22) / 2);
    });
    with("header size disagrees with the records", 28, [](auto& b) { putDword(b, 28, dword(b, 28) + 1); });
    with("metafile header of 8 words", 24, [](auto& b) { putWord(b, 24, 8); });
    with("zero units per inch", 14, [](auto& b) { putWord(b, 14, 0); });
    // A right edge of 0 equals the left edge. The fault is placed at the start of the box, byte 6,
    // not at the changed word.
    with("empty bounding box", 6, [](auto& b) { putWord(b, 10, 0); });
    // The table has no slots, so the pen record at 50 is the first that cannot be kept.
    cases.push_back({"more objects than the table holds", 50, smallPage(0)});
    {
        RawWmf raw;
        raw.rec(wmf::META_SELECTOBJECT, {0});
        // The table has four slots, so index 0 is in range; the fault is that nothing was ever
        // created in it.
        cases.push_back({"selecting an object never created", 40, raw.bytes(100, 100, 1000, 4)});
    }
    {
        // A 100 x 100 24-bit bitmap whose bits aren't there.
        RawWmf raw;
        std::vector<std::uint16_t> p = {0x0020, 0x00CC, 0, 100, 100, 0, 0, 100, 100, 0, 0};
        // These 20 words are the 40-byte bitmap header: its size, width and height as double
        // words, then one plane and 24 bits per pixel. The 30 words after it give 60 bytes where
        // 100 rows of 300 need 30000.
        p.insert(p.end(), {40, 0, 100, 0, 100, 0, 1, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        p.insert(p.end(), 30, 0);
        raw.rec(wmf::META_STRETCHDIB, p);
        // the fault is the bitmap's, which starts after the record's eleven fixed words
        cases.push_back({"bitmap bits past the end of the record", 40 + 6 + 22, raw.bytes(100, 100, 1000, 0)});
    }
    return cases;
}

TEST(WmfReader, BrokenPagesAreRefusedWhereTheyBreak) {
    ScratchDir dir;
    // The unbroken page must pass first, or the refusals below would prove nothing about the
    // changes made to it.
    ASSERT_NO_THROW(readWmf(smallPage(), "small"));
    for (const auto& c : brokenPages()) {
        SCOPED_TRACE(c.name);
        try {
            readWmf(c.bytes, "broken");
            ADD_FAILURE() << "accepted";
        } catch (const WmfError& e) {
            // The offset tells that the intended fault was found, not some other one that follows
            // from it.
            EXPECT_EQ(e.offset(), c.offset) << e.what();
            EXPECT_NE(std::string(e.what()).find("broken"), std::string::npos);
        }
        const std::string path = dir.file("broken.wmf");
        test::writeBytes(path, c.bytes);
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 10, 10);
        cairo_t* cr = cairo_create(s);
        // The player, the PNG renderer and the mark replacement must each refuse the same file.
        // The renderer must leave no picture and the replacement must leave the file untouched.
        EXPECT_THROW(playPageFile(path, cr, 10, 10), WmfError);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        EXPECT_THROW(renderPng(path, dir.file("broken.png"), 72), WmfError);
        EXPECT_FALSE(std::filesystem::exists(dir.file("broken.png")));
        const auto bytes = c.bytes;
        EXPECT_THROW(replacePageCountMark(path, 3), WmfError);
        EXPECT_EQ(test::readBytes(path), bytes);
    }
}

TEST(WmfReader, AcceptsAWrongChecksumAndSaysSo) {
    auto b = smallPage();
    // XOR with a nonzero value is sure to change the checksum, whatever the right one is.
    putWord(b, 20, static_cast<std::uint16_t>(word(b, 20) ^ 0x1234));
    const WmfPage page = readWmf(b, "foreign");
    EXPECT_FALSE(page.checksumOk);
    // Four records and the EOF, which the reader keeps as a record too.
    EXPECT_EQ(page.records.size(), 5u);
    EXPECT_TRUE(readWmf(smallPage(), "ours").checksumOk);
}

TEST(WmfReader, MissingFileIsAnError) {
    EXPECT_THROW(readWmfFile("/nonexistent/page.wmf"), WmfError);
}

// A text record's bytes are read in the character set of the font selected where it stands:
// UTF-8 under a font of the engine's own character set, CP1252 under any other, and back to the
// font a restored state had.
TEST(WmfReader, TextsAreReadInTheirFontsCharacterSet) {
    using namespace wmf;
    const auto font = [](std::uint8_t charset) {
        // The character set is byte 13, the high byte of word 6, hence the shift by 8. The two
        // words after it bring the face to byte 18.
        std::vector<std::uint16_t> p = {static_cast<std::uint16_t>(-139), 0, 0, 0, 400, 0,
                                        static_cast<std::uint16_t>(charset << 8), 0, 0};
        // The explicit length 6 keeps the closing zero in the string, which a plain literal would
        // lose.
        for (std::uint16_t w : RawWmf::words(std::string("Arial\0", 6))) p.push_back(w);
        return p;
    };
    const auto text = [](const std::string& bytes) {
        std::vector<std::uint16_t> p = {100, 100, static_cast<std::uint16_t>(bytes.size()), 0};
        for (std::uint16_t w : RawWmf::words(bytes)) p.push_back(w);
        return p;
    };
    RawWmf raw;
    // SAVEDC remembers slot 0 as the selected font, and RESTOREDC with -1 goes back to that latest
    // saved state. The final 0x80 is the euro sign in CP1252 but not valid UTF-8 by itself, so it
    // shows that the font really came back.
    raw.rec(META_CREATEFONTINDIRECT, font(0))              // slot 0: ANSI
        .rec(META_CREATEFONTINDIRECT, font(kUtf8Charset))  // slot 1: UTF-8
        .rec(META_SELECTOBJECT, {0})
        .rec(META_EXTTEXTOUT, text("Caf\xE9"))
        .rec(META_SAVEDC, {})
        .rec(META_SELECTOBJECT, {1})
        .rec(META_EXTTEXTOUT, text("Caf\xC3\xA9 \xE4\xB8\xAD"))
        .rec(META_EXTTEXTOUT, text("bad \xFF"))
        .rec(META_RESTOREDC, {static_cast<std::uint16_t>(-1)})
        .rec(META_EXTTEXTOUT, text("\x80"));
    const WmfPage page = readWmf(raw.bytes(1000, 1000, 1000, 2), "charsets");
    // The byte 0xFF can never occur in UTF-8; it is read as the replacement character U+FFFD, the
    // bytes EF BF BD, and does not make the reader fail.
    EXPECT_EQ(pageTexts(page), (std::vector<std::string>{"Café", "Café 中", "bad \xEF\xBF\xBD", "€"}));
}

}  // namespace
}  // namespace kel::re
