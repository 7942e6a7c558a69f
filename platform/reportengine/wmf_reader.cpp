/*
 * Walks the bytes of a placeable metafile, checks them and hands out records, texts and bitmaps.
 * walkFrame checks both headers and steps from record to record by size; walkRecords builds on it,
 * copying each record, checking its fields and replaying the object table so that a created object
 * gets its slot number. readWmf, walkWmf and checkWmf differ in what they do with a record that
 * passed. Later, recordText and recordDib find their data through the same layout functions as the
 * checks (textSpan, dibStart, parseDib), so a layout change there reaches both sides.
 */
#include "platform/reportengine/wmf_reader.h"

#include "platform/runtime/text.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/os/os.h"

namespace kel::re {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Does no bounds check: the caller must know that at + 1 lies inside b. The low byte comes first,
// so bytes 32 0A read as 0x0A32.
std::uint16_t le16(Bytes b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t le32(Bytes b, std::size_t at) {
    // Each byte is widened to 32 bits unsigned before its shift; a top byte of 0x80 or more
    // shifted by 24 as an int would reach the sign bit.
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

[[noreturn]] void fail(const std::string& name, std::size_t offset, const std::string& what) {
    throw WmfError("page image " + name + ": " + what + " (at byte " + std::to_string(offset) + ")",
                   offset);
}

// Fills the four digits from the right, index 5 down to 2, so a small value keeps its leading
// zeros (0x35 gives 0x0035) and bits above the low 16 are dropped.
std::string hex(unsigned v) {
    static const char* digits = "0123456789ABCDEF";
    std::string s = "0x0000";
    for (int i = 5; i >= 2; --i, v >>= 4) s[i] = digits[v & 0xF];
    return s;
}

// words() leaves out the three words of the record header, hence the + 3 on the left. For
// META_DIBBITBLT (0x0940) the right side is 9 + 3 = 12, so exactly 9 parameter words mean no
// bitmap.
bool hasNoBitmap(const WmfRecord& r) {
    // The format's rule: a blit record carries no bitmap when its size in words is exactly
    // (function >> 8) + 3.
    return r.words() + 3 == static_cast<std::size_t>((r.function >> 8) + 3);
}

// Parses the DIB that starts at byte `start` of the record's parameters. colourUsage is the
// record's DIB colour usage (0 RGB colours, 1 palette indexes). `name` and the record's offset
// name the fault.
WmfDib parseDib(const WmfRecord& r, std::size_t start, std::uint16_t colourUsage,
                const std::string& name) {
    const Bytes p(r.params);
    // The place in the file that errors name: the record's offset, its 6-byte header, then the
    // bitmap's start within the parameters.
    const std::size_t at = r.offset + 6 + start;
    // Compares n with what is left after from instead of adding the two, so a huge size taken from
    // the file can't wrap around and pass.
    auto need = [&](std::size_t from, std::size_t n, const char* what) {
        if (from > p.size() || n > p.size() - from) fail(name, at, std::string(what) + " past the end of its record");
    };
    // The size field itself must be inside the record before it can tell which header form
    // follows.
    need(start, 4, "bitmap header runs");
    const std::uint32_t headerSize = le32(p, start);
    WmfDib dib;
    std::int64_t width = 0, height = 0;
    std::uint32_t compression = 0, coloursUsed = 0;
    std::size_t entrySize = 4;
    // The short header form: 16-bit unsigned sizes, palette entries of three bytes, and no
    // compression or colour count, which stay 0.
    if (headerSize == 12) {
        need(start, 12, "bitmap header runs");
        width = le16(p, start + 4);
        height = le16(p, start + 6);
        dib.bitsPerPixel = le16(p, start + 10);
        entrySize = 3;
    } else if (headerSize >= 40) {
        need(start, headerSize, "bitmap header runs");
        width = static_cast<std::int32_t>(le32(p, start + 4));
        height = static_cast<std::int32_t>(le32(p, start + 8));
        dib.bitsPerPixel = le16(p, start + 14);
        compression = le32(p, start + 16);
        coloursUsed = le32(p, start + 32);
    } else {
        fail(name, at, "bitmap header of unknown size " + std::to_string(headerSize));
    }
    // The height is held in 64 bits, so even the lowest 32-bit value, -2147483648, can be negated
    // without overflow.
    if (height < 0) {
        dib.topDown = true;
        height = -height;
    }
    // The limit also bounds the sizes computed below: at 32767 x 32767 and 32 bits the stride is
    // 131068 bytes and the bits take 4294705156, which still fits in 32 bits unsigned.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) {
        fail(name, at, "bitmap of " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels");
    }
    dib.width = static_cast<int>(width);
    dib.height = static_cast<int>(height);
    const int bpp = dib.bitsPerPixel;
    const bool knownDepth = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    dib.supported = knownDepth && compression == 0 && colourUsage == 0;
    // Such a bitmap comes back with its size, depth and row order only; palette and bits are
    // empty, stride is 0, and their extent was not checked. Callers must look at supported before
    // using them.
    if (!dib.supported) return dib;  // drawn by nobody here, but not a fault of the file

    std::size_t entries = coloursUsed;
    // A colour count of 0 means the full table for a palette depth: 2 entries at 1 bit, 16 at 4,
    // 256 at 8. A count that is given is kept as it is, so the palette may hold fewer colours than
    // a pixel value can name.
    if (entries == 0 && bpp <= 8) entries = std::size_t{1} << bpp;
    if (entries > 256 && bpp <= 8) fail(name, at, "bitmap colour table of " + std::to_string(entries) + " entries");
    const std::size_t paletteStart = start + headerSize;
    // Dividing the room left by the entry size avoids multiplying an unchecked count from the
    // file, which could overflow.
    if (entries > (p.size() - std::min(p.size(), paletteStart)) / entrySize) {
        fail(name, at, "bitmap colour table runs past the end of its record");
    }
    const std::size_t paletteBytes = entries * entrySize;
    // Above 8 bits per pixel a colour table is not handed out, but its bytes still count in
    // paletteBytes, because the pixel rows start after it.
    if (bpp <= 8) dib.palette = p.subspan(paletteStart, paletteBytes);
    dib.paletteEntrySize = entrySize;
    // Rows are padded to a multiple of 4 bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32
    // = 8, so 32 bytes for 30 bytes of colour.
    dib.stride = ((static_cast<std::size_t>(dib.width) * bpp + 31) / 32) * 4;
    const std::size_t bitsStart = paletteStart + paletteBytes;
    const std::size_t bitsSize = dib.stride * static_cast<std::size_t>(dib.height);
    need(bitsStart, bitsSize, "bitmap bits run");
    dib.bits = p.subspan(bitsStart, bitsSize);
    return dib;
}

// The first parameter word of the bitmap in a record that may carry one, or npos.
std::size_t dibStart(const WmfRecord& r, std::uint16_t* colourUsage) {
    *colourUsage = 0;
    // Answers are in 16-bit words, so callers double them for parseDib. META_STRETCHDIB has no
    // form without a bitmap: with just its 11 fixed words, parseDib fails on the header.
    switch (r.function) {
        case wmf::META_STRETCHDIB:
            *colourUsage = r.words() > 2 ? r.u16(2) : 0;
            return 11;
        case wmf::META_DIBSTRETCHBLT:
            return hasNoBitmap(r) ? std::string::npos : 10;
        case wmf::META_DIBBITBLT:
            return hasNoBitmap(r) ? std::string::npos : 8;
        default:
            return std::string::npos;
    }
}

// Minimum parameter words of the fixed-layout records; -1 for records checked elsewhere or
// not at all (unknown functions are skipped by players and need no check).
int fixedWords(std::uint16_t function) {
    // These are only lower limits. For records with a variable tail, such as polygons and texts,
    // they cover what checkRecord must read before it can work out the full length.
    switch (function) {
        case wmf::META_EOF:
        case wmf::META_SAVEDC:
        case wmf::META_REALIZEPALETTE:
            return 0;
        case wmf::META_SETBKMODE:
        case wmf::META_SETMAPMODE:
        case wmf::META_SETROP2:
        case wmf::META_SETRELABS:
        case wmf::META_SETPOLYFILLMODE:
        case wmf::META_SETSTRETCHBLTMODE:
        case wmf::META_SETTEXTCHAREXTRA:
        case wmf::META_RESTOREDC:
        case wmf::META_SETTEXTALIGN:
        case wmf::META_SELECTOBJECT:
        case wmf::META_DELETEOBJECT:
        case wmf::META_SELECTPALETTE:
        case wmf::META_SELECTCLIPREGION:
            return 1;
        case wmf::META_SETBKCOLOR:
        case wmf::META_SETTEXTCOLOR:
        case wmf::META_SETTEXTJUSTIFICATION:
        case wmf::META_SETWINDOWORG:
        case wmf::META_SETWINDOWEXT:
        case wmf::META_SETVIEWPORTORG:
        case wmf::META_SETVIEWPORTEXT:
        case wmf::META_OFFSETWINDOWORG:
        case wmf::META_OFFSETVIEWPORTORG:
        case wmf::META_LINETO:
        case wmf::META_MOVETO:
        case wmf::META_OFFSETCLIPRGN:
        case wmf::META_SETMAPPERFLAGS:
        case wmf::META_SETPALENTRIES:
        case wmf::META_DIBCREATEPATTERNBRUSH:
        case wmf::META_ESCAPE:
            return 2;
        case wmf::META_CREATEBRUSHINDIRECT:
        case wmf::META_SCALEWINDOWEXT:
        case wmf::META_SCALEVIEWPORTEXT:
        case wmf::META_EXCLUDECLIPRECT:
        case wmf::META_INTERSECTCLIPRECT:
        case wmf::META_ELLIPSE:
        case wmf::META_RECTANGLE:
        case wmf::META_SETPIXEL:
            return 4;
        case wmf::META_CREATEPENINDIRECT:
            return 5;
        case wmf::META_ROUNDRECT:
        case wmf::META_PATBLT:
            return 6;
        case wmf::META_ARC:
        case wmf::META_PIE:
        case wmf::META_CHORD:
            return 8;
        case wmf::META_BITBLT:
        case wmf::META_DIBBITBLT:
            return 8;
        case wmf::META_CREATEFONTINDIRECT:
            return 9;
        case wmf::META_STRETCHBLT:
        case wmf::META_DIBSTRETCHBLT:
            return 10;
        case wmf::META_STRETCHDIB:
            return 11;
        case wmf::META_POLYGON:
        case wmf::META_POLYLINE:
        case wmf::META_POLYPOLYGON:
        case wmf::META_TEXTOUT:
            return 1;
        case wmf::META_EXTTEXTOUT:
            return 4;
        // Three functions that createsObject knows also end here: META_CREATEPALETTE,
        // META_CREATEPATTERNBRUSH and META_CREATEREGION. They take a slot although their contents
        // are not checked.
        default:
            return -1;
    }
}

// The list must be complete, since a creating record left out would take no slot and each later
// object could land on a different number than the file's select and delete records expect.
bool createsObject(std::uint16_t function) {
    switch (function) {
        case wmf::META_CREATEPENINDIRECT:
        case wmf::META_CREATEFONTINDIRECT:
        case wmf::META_CREATEBRUSHINDIRECT:
        case wmf::META_CREATEPALETTE:
        case wmf::META_CREATEPATTERNBRUSH:
        case wmf::META_DIBCREATEPATTERNBRUSH:
        case wmf::META_CREATEREGION:
            return true;
        default:
            return false;
    }
}

// Byte offset within the parameters, and length, of the string of a text record.
std::pair<std::size_t, std::size_t> textSpan(const WmfRecord& r) {
    // META_TEXTOUT keeps its string right after the count word, with the point behind it.
    if (r.function == wmf::META_TEXTOUT) return {2, r.u16(0)};
    const std::uint16_t options = r.u16(3);
    // The four fixed words take 8 bytes. With either option set, a rectangle of another 8 bytes
    // stands between them and the string.
    const std::size_t start = (options & (wmf::ETO_OPAQUE | wmf::ETO_CLIPPED)) ? 16 : 8;
    return {start, r.u16(2)};
}

// Throws for a record that doesn't hold its fields and updates slots for deletions; taking a slot
// for a created object is left to walkRecords.
void checkRecord(WmfRecord& r, std::vector<bool>& slots, const std::string& name) {
    const int minimum = fixedWords(r.function);
    if (minimum < 0) return;
    auto shortRecord = [&]() {
        fail(name, r.offset, "record " + hex(r.function) + " of " + std::to_string(r.words() + 3) +
                                 " words is too short for its fields");
    };
    // Has to come before the switch, whose cases read their count and option words relying on this
    // minimum.
    if (r.words() < static_cast<std::size_t>(minimum)) shortRecord();

    switch (r.function) {
        case wmf::META_EXTTEXTOUT:
        case wmf::META_TEXTOUT: {
            if (r.function == wmf::META_EXTTEXTOUT && (r.u16(3) & (wmf::ETO_OPAQUE | wmf::ETO_CLIPPED)) &&
                r.words() < 8) {
                shortRecord();
            }
            const auto [start, count] = textSpan(r);
            std::size_t need = start + count;
            // The string is padded to an even length and followed by y and x. A string of 5 bytes
            // needs 2 + 6 + 4 = 12 parameter bytes.
            if (r.function == wmf::META_TEXTOUT) need = start + ((count + 1) & ~std::size_t{1}) + 4;
            if (need > r.params.size()) shortRecord();
            break;
        }
        case wmf::META_POLYGON:
        case wmf::META_POLYLINE:
            // One count word, then two words per point: a triangle needs 1 + 2 * 3 = 7 words.
            if (r.words() < 1 + 2 * static_cast<std::size_t>(r.u16(0))) shortRecord();
            break;
        case wmf::META_POLYPOLYGON: {
            const std::size_t polygons = r.u16(0);
            // The count of each polygon must be present before the counts are added up. Polygons
            // of 3 and 4 points then need 1 + 2 + 2 * 7 = 17 words in all.
            if (r.words() < 1 + polygons) shortRecord();
            std::size_t points = 0;
            for (std::size_t i = 0; i < polygons; ++i) points += r.u16(1 + i);
            if (r.words() < 1 + polygons + 2 * points) shortRecord();
            break;
        }
        case wmf::META_ESCAPE:
            // Word 1 is the length of the escape's data in bytes, not words, and the data starts
            // after the first two words.
            if (r.params.size() < 4 + static_cast<std::size_t>(r.u16(1))) shortRecord();
            break;
        case wmf::META_STRETCHDIB:
        case wmf::META_DIBSTRETCHBLT:
        case wmf::META_DIBBITBLT: {
            std::uint16_t usage = 0;
            const std::size_t start = dibStart(r, &usage);
            // Called for the errors it throws; the result is dropped. An unsupported bitmap
            // passes.
            if (start != std::string::npos) parseDib(r, start * 2, usage, name);
            break;
        }
        case wmf::META_SELECTOBJECT:
        case wmf::META_DELETEOBJECT:
        case wmf::META_SELECTPALETTE:
        case wmf::META_SELECTCLIPREGION: {
            const std::uint16_t index = r.u16(0);
            // The index must name a slot in use at this point of the file. What kind of object it
            // holds is not compared with the record's function.
            if (index >= slots.size() || !slots[index]) {
                fail(name, r.offset, "record " + hex(r.function) + " names object " + std::to_string(index) +
                                         ", which the object table (" + std::to_string(slots.size()) +
                                         " entries) does not hold");
            }
            // The freed slot becomes available to the next creating record, and naming it before
            // then is an error.
            if (r.function == wmf::META_DELETEOBJECT) slots[index] = false;
            break;
        }
        default:
            break;
    }
}

}  // namespace

std::uint16_t WmfRecord::u16(std::size_t i) const {
    if (i >= words()) {
        throw WmfError("record " + hex(function) + ": parameter " + std::to_string(i) +
                           " past the end of the record",
                       offset);
    }
    return le16(Bytes(params), 2 * i);
}

std::int16_t WmfRecord::s16(std::size_t i) const { return static_cast<std::int16_t>(u16(i)); }

// The low word comes first: words 0x0020 and 0x00CC give 0x00CC0020. Both i and i + 1 must exist,
// or u16 throws.
std::uint32_t WmfRecord::u32(std::size_t i) const {
    return static_cast<std::uint32_t>(u16(i)) | (static_cast<std::uint32_t>(u16(i + 1)) << 16);
}

namespace {

// The headers into page (no records), then each record's frame, checked: each(at, words) for
// every record in file order, the closing META_EOF included; then the size the header gives.
template <typename Each>
void walkFrame(std::span<const std::uint8_t> b, const std::string& name, WmfPage& page, Each each) {
    page.name = name;
    if (b.size() < wmf::kPlaceableSize) fail(name, b.size(), "placeable header cut short");
    PlaceableHeader header;
    if (!readPlaceableHeader(b, header)) fail(name, 0, "not a placeable metafile (wrong key)");
    page.left = header.left;
    page.top = header.top;
    page.right = header.right;
    page.bottom = header.bottom;
    page.inch = header.inch;
    page.checksumOk = header.checksumOk;
    // widthPoints and heightPoints divide by this value.
    if (page.inch == 0) fail(name, 14, "placeable header gives 0 units per inch");
    if (page.right <= page.left || page.bottom <= page.top) fail(name, 6, "empty bounding box");

    constexpr std::size_t h = wmf::kPlaceableSize;
    if (b.size() < h + wmf::kHeaderSize) fail(name, b.size(), "metafile header cut short");
    const std::uint16_t type = le16(b, h);
    const std::uint16_t headerWords = le16(b, h + 2);
    const std::uint16_t version = le16(b, h + 4);
    const std::uint32_t sizeWords = le32(b, h + 6);
    page.objectCount = le16(b, h + 10);
    if (type != 1 && type != 2) fail(name, h, "metafile header of unknown type " + std::to_string(type));
    if (headerWords != 9) fail(name, h + 2, "metafile header size " + std::to_string(headerWords) + " words, not 9");
    if (version != 0x0300 && version != 0x0100) fail(name, h + 4, "metafile version " + hex(version));

    std::size_t at = h + wmf::kHeaderSize;
    for (;;) {
        // The subtraction can't go below zero, since at moves only past records already checked to
        // fit in the file.
        if (b.size() - at < 6) fail(name, at, "file ends before the end-of-file record");
        const std::uint32_t words = le32(b, at);
        // Three words are the record header alone. The minimum also makes at move forward on every
        // turn, so the loop comes to an end.
        if (words < 3) fail(name, at, "record of " + std::to_string(words) + " words (at least 3)");
        // Doubled in 64 bits: 0x80000003 words would wrap to 6 bytes in 32 bits and seem to fit.
        if (static_cast<std::uint64_t>(words) * 2 > b.size() - at) {
            fail(name, at, "record of " + std::to_string(words) + " words runs past the end of the file");
        }
        const bool end = le16(b, at + 4) == wmf::META_EOF;
        each(at, words);
        at += std::size_t{words} * 2;
        // Whatever follows the end record is neither read nor refused.
        if (end) break;
    }
    // The size counts from the metafile header, without the placeable one: 18 header bytes and a
    // lone 6-byte end record make 12 words. It is compared last, so the callback has seen every
    // record before this error can be thrown.
    if ((at - h) / 2 != sizeWords) {
        fail(name, h + 6, "metafile header gives " + std::to_string(sizeWords) + " words, the records hold " +
                              std::to_string((at - h) / 2));
    }
}

}  // namespace

namespace {

// Every record of the page checked as readWmf checks it, in file order; keep(record) sees each
// (its parameters are reused for the next record unless keep takes them).
template <typename Keep>
void walkRecords(std::span<const std::uint8_t> b, const std::string& name, WmfPage& page, Keep keep) {
    std::vector<bool> slots;
    WmfRecord r;
    walkFrame(b, name, page, [&](std::size_t at, std::uint32_t words) {
        // The table can be sized only now, as walkFrame reads objectCount after this function has
        // started. Later records find the sizes equal and leave the slots alone.
        if (slots.size() != page.objectCount) slots.assign(page.objectCount, false);
        r.offset = at;
        r.function = le16(b, at + 4);
        // r is reused for every record, so the slot number of an earlier creating record must be
        // cleared.
        r.object = -1;
        r.params.assign(b.begin() + static_cast<std::ptrdiff_t>(at + 6),
                        b.begin() + static_cast<std::ptrdiff_t>(at + std::size_t{words} * 2));
        checkRecord(r, slots, name);
        if (createsObject(r.function)) {
            // A new object takes the lowest free slot, as metafile players do; select and delete
            // records count on it. With slots 0 to 2 taken and 1 deleted, the next object gets 1.
            std::size_t slot = 0;
            while (slot < slots.size() && slots[slot]) ++slot;
            if (slot == slots.size()) {
                fail(name, at, "object table of " + std::to_string(slots.size()) + " entries is full");
            }
            slots[slot] = true;
            r.object = static_cast<int>(slot);
        }
        keep(r);
    });
}

}  // namespace

WmfPage readWmf(std::span<const std::uint8_t> b, const std::string& name) {
    WmfPage page;
    // The records counted first (a walk over their sizes only), so the list is made once; a
    // fault is left to the walk that reads them, which finds the first in file order.
    std::size_t count = 0;
    try {
        WmfPage frame;
        walkFrame(b, name, frame, [&](std::size_t, std::uint32_t) { ++count; });
    } catch (const WmfError&) {
    }
    page.records.reserve(count);
    // Moving takes the parameter buffer out of the shared record; walkRecords assigns a fresh one
    // for the next.
    walkRecords(b, name, page, [&](WmfRecord& r) { page.records.push_back(std::move(r)); });
    return page;
}

void walkWmf(std::span<const std::uint8_t> bytes, const std::string& name, WmfPage& page,
             const std::function<void(const WmfRecord&)>& each) {
    // The record is passed on as const, so each must copy the parameters it wants to keep.
    walkRecords(bytes, name, page, [&](const WmfRecord& r) { each(r); });
}

WmfPage checkWmf(std::span<const std::uint8_t> bytes, const std::string& name) {
    WmfPage page;
    walkRecords(bytes, name, page, [](const WmfRecord&) {});
    return page;
}

bool readPlaceableHeader(std::span<const std::uint8_t> b, PlaceableHeader& header) {
    // On false the caller's header is left as it was.
    if (b.size() < wmf::kPlaceableSize || le32(b, 0) != wmf::kPlaceableKey) return false;
    header.left = static_cast<std::int16_t>(le16(b, 6));
    header.top = static_cast<std::int16_t>(le16(b, 8));
    header.right = static_cast<std::int16_t>(le16(b, 10));
    header.bottom = static_cast<std::int16_t>(le16(b, 12));
    header.inch = le16(b, 14);
    std::uint16_t sum = 0;
    // The checksum is the exclusive or of the first ten words, the key included, and is stored in
    // the word at byte 20.
    for (std::size_t i = 0; i < 10; ++i) sum ^= le16(b, 2 * i);
    header.checksumOk = sum == le16(b, 20);
    return true;
}

// Parameters are not copied and the object table is not replayed, so the work grows with the
// number of records, not with their length.
WmfPage checkWmfFrame(std::span<const std::uint8_t> bytes, const std::string& name) {
    WmfPage page;
    walkFrame(bytes, name, page, [](std::size_t, std::uint32_t) {});
    return page;
}

WmfPage readWmfFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!kel::os::readWholeFile(path, bytes))
        throw WmfError("page image " + path + ": can't be read: " + std::strerror(errno), 0);
    return readWmf(bytes, path);
}

std::string recordText(const WmfRecord& r) {
    if (r.function != wmf::META_EXTTEXTOUT && r.function != wmf::META_TEXTOUT) {
        throw WmfError("record " + hex(r.function) + " holds no text", r.offset);
    }
    const auto [start, count] = textSpan(r);
    // Checked again here because a record may also have been built by hand instead of coming from
    // readWmf.
    if (start + count > r.params.size()) throw WmfError("text runs past the end of its record", r.offset);
    return std::string(reinterpret_cast<const char*>(r.params.data()) + start, count);
}

std::string decodeText(std::string_view bytes, bool utf8) {
    if (!utf8) return rt::cp1252ToUtf8(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t start = at;
        const char32_t c = rt::nextCodePoint(bytes, at);
        // A replacement character really present in the text takes three bytes, so U+FFFD after a
        // step of one byte marks a bad byte. Only that is replaced; everything else is copied
        // unchanged.
        if (c == 0xFFFD && at - start == 1) rt::appendUtf8(out, c);
        else out.append(bytes.substr(start, at - start));
    }
    return out;
}

// Replays object creation, selection, deletion and saved states just far enough to know whether
// the current font is UTF-8. Before a font is selected, texts read as CP1252.
std::vector<std::string> pageTexts(const WmfPage& page) {
    enum Slot : std::uint8_t { kNone, kOther, kFont, kUtf8Font };
    std::vector<Slot> slots(page.objectCount, kNone);
    bool utf8 = false;
    std::vector<bool> saved;
    std::vector<std::string> out;
    for (const WmfRecord& r : page.records) {
        const auto slot = [&](std::size_t i) -> Slot* { return i < slots.size() ? &slots[i] : nullptr; };
        switch (r.function) {
            case wmf::META_CREATEFONTINDIRECT:
                // An object of -1 turns into a huge index, for which slot answers null. Byte 13 is
                // the character set: five words of sizes, angles and weight, then three style
                // bytes, come before it.
                if (Slot* s = slot(static_cast<std::size_t>(r.object)); s && r.object >= 0)
                    *s = r.params.size() > 13 && r.params[13] == wmf::kUtf8Charset ? kUtf8Font : kFont;
                break;
            case wmf::META_SELECTOBJECT:
                // Selecting a pen, a brush or another object that is not a font must leave the
                // current character set as it is.
                if (const Slot* s = slot(r.u16(0)); s && (*s == kFont || *s == kUtf8Font)) utf8 = *s == kUtf8Font;
                break;
            case wmf::META_DELETEOBJECT:
                // Only the slot is cleared: utf8 stays, so later texts keep the character set of
                // the deleted font until another is selected.
                if (Slot* s = slot(r.u16(0))) *s = kNone;
                break;
            case wmf::META_SAVEDC: saved.push_back(utf8); break;
            case wmf::META_RESTOREDC: {  // as the player takes states back
                const int n = r.s16(0);
                const std::size_t depth = saved.size();
                // A negative n counts back from the newest saved state, a positive one names a
                // state from the oldest. With three saved, -1 keeps two and 1 keeps none; 0 or a
                // number beyond the depth restores nothing.
                const bool known = n < 0 ? static_cast<std::size_t>(-n) <= depth : n > 0 && static_cast<std::size_t>(n) <= depth;
                const std::size_t keep = !known ? depth : n < 0 ? depth - static_cast<std::size_t>(-n) : static_cast<std::size_t>(n) - 1;
                // Each popped state overwrites the last, so the deepest one removed remains in
                // force.
                for (; saved.size() > keep; saved.pop_back()) utf8 = saved.back();
                break;
            }
            case wmf::META_EXTTEXTOUT:
            case wmf::META_TEXTOUT: out.push_back(decodeText(recordText(r), utf8)); break;
            default: break;
        }
    }
    return out;
}

std::pair<int, int> recordTextPoint(const WmfRecord& r) {
    if (r.function == wmf::META_TEXTOUT) {
        // The word index behind the padded string: for 5 bytes, 1 + 6 / 2 = 4, so y is word 4 and
        // x is word 5.
        const std::size_t after = 1 + (r.u16(0) + 1) / 2;
        return {r.s16(after + 1), r.s16(after)};
    }
    if (r.function != wmf::META_EXTTEXTOUT) throw WmfError("record " + hex(r.function) + " holds no text", r.offset);
    // This record also stores y before x, so the words are swapped for the answer.
    return {r.s16(1), r.s16(0)};
}

WmfDib recordDib(const WmfRecord& r, bool* present) {
    std::uint16_t usage = 0;
    const std::size_t start = dibStart(r, &usage);
    if (present) *present = start != std::string::npos;
    // The empty bitmap has supported false. Records of any function without an image end here too,
    // not just blits lacking one.
    if (start == std::string::npos) return {};
    return parseDib(r, start * 2, usage, "record");
}

}  // namespace kel::re
