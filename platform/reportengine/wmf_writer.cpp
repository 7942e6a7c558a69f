/*
 * Builds a page as metafile records in memory and can later put the page count into a finished
 * file. Each drawing call checks its coordinates, appends a font, pen, brush, colour or alignment
 * record where the wanted state differs from the one remembered, then appends its own records to
 * body_. The largest record and the peak number of objects are tracked on the way, because the
 * headers need them; bytes() puts the headers before a copy of the body and the end record after
 * it. replacePageCountMark() needs no writer: it walks a file's records, rebuilds the texts
 * holding the mark and corrects the size fields.
 */
#include "platform/reportengine/wmf_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/os/os.h"
#include "platform/runtime/text.h"

namespace kel::re {
namespace {

// Goes into the placeable header as the scale of the page. WmfFont::fromPoints() uses the same
// 1000 as a literal, so the two must change together.
constexpr std::uint16_t kUnitsPerInch = 1000;
// The raster operation that replaces the destination with the source pixels.
constexpr std::uint32_t kSrcCopy = 0x00CC0020;
constexpr std::uint16_t kTransparent = 1;
constexpr std::uint16_t kAnisotropic = 8;
constexpr std::uint16_t kPsSolid = 0, kPsNull = 5;
constexpr std::uint16_t kBsSolid = 0, kBsNull = 1;

// Stores the low 16 bits, low byte first, whatever the host's byte order or the alignment of p.
// Higher bits are dropped silently, so signed values go through s16() first.
void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// A coordinate or size checked to fit the format's signed 16-bit fields.
[[noreturn]] [[gnu::cold]] void outOfRange(int v, const char* what) {
    throw WmfError(std::string("page image: ") + what + " " + std::to_string(v) +
                       " does not fit the metafile's 16-bit coordinates",
                   0);
}

// Gives the two's complement bits as an unsigned value, so a negative number passes through
// put16() unchanged: -139 becomes 0xFF75. `what` names the value in the error.
inline std::uint16_t s16(int v, const char* what) {
    if (v < -32768 || v > 32767) [[unlikely]] outOfRange(v, what);
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
}

// Whether every byte of `s` is ASCII, eight bytes at a time.
bool allAscii(std::string_view s) {
    const char* p = s.data();
    std::size_t n = s.size();
    // Gathers the bits of the whole text and tests them once at the end, so there is no early way
    // out. An empty text counts as ASCII.
    std::uint64_t any = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        // memcpy because p need not be aligned for a 64-bit read.
        std::memcpy(&w, p, 8);
        any |= w;
    }
    for (; n > 0; ++p, --n) any |= static_cast<unsigned char>(*p);
    // A byte outside ASCII has its top bit set; the mask picks that bit out of each of the eight
    // lanes. The tail bytes were gathered in the lowest lane.
    return (any & 0x8080808080808080ULL) == 0;
}

// One record written straight onto the end of a body of records: the parameters are stored in
// place (room for `paramBytes` is made at once, more when they run longer) and end() pads the
// record to whole words, fills in its size word and raises `maxRecord` to it. A record left
// without end() (a value refused half way) is taken out again, so the body never holds half a
// record.
template <class Bytes>
class Record {
public:
    // Skips six bytes at the start: four for the size, which end() fills in, and two for the
    // function. `paramBytes` is only a guess at the room needed, as end() cuts off what was not
    // used.
    Record(Bytes& body, std::uint16_t function, std::uint32_t& maxRecord,
           std::size_t paramBytes = 16)
        : b_(body), start_(body.size()), at_(start_ + 6), maxRecord_(maxRecord) {
        b_.resize(at_ + paramBytes);
        put16(b_.data() + start_ + 4, function);
    }
    ~Record() {
        if (!ended_) b_.resize(start_);
    }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    Record& u16(std::uint32_t v) {
        put16(room(2), v);
        return *this;
    }
    Record& u32(std::uint32_t v) {
        put32(room(4), v);
        return *this;
    }
    // Red comes first and the fourth byte is zero, the layout of a COLORREF.
    Record& colour(Rgb c) {
        std::uint8_t* p = room(4);
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 0;
        return *this;
    }
    // `s` must not point into the body itself, since room() may move the body before the copy is
    // made. An empty span is skipped, as its pointer may be null.
    Record& bytes(std::span<const std::uint8_t> s) {
        if (!s.empty()) std::memcpy(room(s.size()), s.data(), s.size());
        return *this;
    }
    Record& bytes(std::string_view s) {
        return bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
    }
    void end() {
        // Sizes are counted in 16-bit words, so an odd length gets a zero byte first. One 16-bit
        // parameter makes 6 + 2 = 8 bytes, size word 4; five text bytes after the six would make
        // 11, padded to 12, size word 6.
        if ((at_ - start_) % 2) *room(1) = 0;
        b_.resize(at_);
        const auto words = static_cast<std::uint32_t>((at_ - start_) / 2);
        put32(b_.data() + start_, words);
        if (words > maxRecord_) maxRecord_ = words;
        // From here on the destructor leaves the record in place.
        ended_ = true;
    }

private:
    // Hands out the next n bytes and moves past them. The pointer holds until the next call, which
    // may grow the body and move it; the caller must store all n bytes, since RecordBytes leaves
    // new ones unset.
    std::uint8_t* room(std::size_t n) {
        if (b_.size() - at_ < n) b_.resize(at_ + n);
        std::uint8_t* p = b_.data() + at_;
        at_ += n;
        return p;
    }

    Bytes& b_;
    std::size_t start_;
    // Where the next parameter goes. It may lie before the end of b_, because room is made ahead,
    // but never beyond it.
    std::size_t at_;
    std::uint32_t& maxRecord_;
    bool ended_ = false;
};

std::vector<std::uint8_t> placeableHeader(int width, int height) {
    std::vector<std::uint8_t> b(wmf::kPlaceableSize);
    std::uint8_t* p = b.data();
    put32(p, wmf::kPlaceableKey);
    put16(p + 4, 0);  // handle
    put16(p + 6, 0);  // bounding box: left, top, right, bottom
    put16(p + 8, 0);
    put16(p + 10, s16(width, "page width"));
    put16(p + 12, s16(height, "page height"));
    put16(p + 14, kUnitsPerInch);
    put32(p + 16, 0);
    std::uint16_t sum = 0;
    // The checksum is the XOR of the ten words before it, so it has to come after every other
    // field is stored.
    for (std::size_t i = 0; i < 20; i += 2) sum ^= static_cast<std::uint16_t>(p[i] | (p[i + 1] << 8));
    put16(p + 20, sum);
    return b;
}

// `recordBytes` must include the end record. The size field counts words and covers this header
// and the records, but not the placeable header in front.
std::vector<std::uint8_t> metafileHeader(std::size_t recordBytes, std::uint16_t objects, std::uint32_t maxRecord) {
    std::vector<std::uint8_t> b(wmf::kHeaderSize);
    std::uint8_t* p = b.data();
    put16(p, 1);  // in memory
    // The length of this header in words, 18 bytes.
    put16(p + 2, 9);
    put16(p + 4, 0x0300);
    put32(p + 6, static_cast<std::uint32_t>((wmf::kHeaderSize + recordBytes) / 2));
    put16(p + 10, objects);
    put32(p + 12, maxRecord);
    // The count of header parameters, which the format leaves at zero.
    put16(p + 16, 0);
    return b;
}

}  // namespace

WmfFont WmfFont::fromPoints(std::string face, double points, int weight, bool italic, bool underline) {
    WmfFont f;
    f.face = std::move(face);
    // 12 points give 12000 / 72 = 166.67, stored as 167. The result is not checked here: a height
    // of zero or less is refused when a writer first has to create the font.
    f.height = static_cast<int>(std::lround(points * 1000.0 / 72.0));
    f.weight = weight;
    f.italic = italic;
    f.underline = underline;
    return f;
}

WmfWriter::WmfWriter(int width, int height) : width_(width), height_(height) {
    // 32767 is the largest signed 16-bit value, and both sizes go into such fields.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) {
        throw WmfError("page image: page size " + std::to_string(width) + " x " + std::to_string(height) +
                           " units is outside 1..32767",
                       0);
    }
    body_.reserve(16384);  // a page of a listing: a few hundred texts
    // A placeable file is played in MM_ANISOTROPIC with the window set to its box; saying so
    // in the records too lets players that read only the records place the page alike.
    Record(body_, wmf::META_SETMAPMODE, maxRecord_).u16(kAnisotropic).end();
    Record(body_, wmf::META_SETWINDOWORG, maxRecord_).u16(0).u16(0).end();
    // These records store their parameters last to first, so the vertical extent goes before the
    // horizontal one.
    Record(body_, wmf::META_SETWINDOWEXT, maxRecord_).u16(s16(height, "page height")).u16(s16(width, "page width")).end();
    // Without this a player would start in opaque mode and paint a background behind each text.
    Record(body_, wmf::META_SETBKMODE, maxRecord_).u16(kTransparent).end();
}

// A create record carries no handle: the player gives the object the lowest free place in its
// table. This search does the same, so the slot found is the index later records must use,
// provided slots are taken and freed in the order of the create and delete records.
int WmfWriter::newSlot() {
    std::size_t slot = 0;
    while (slot < slots_.size() && slots_[slot].used) ++slot;
    // The table stays small: up to 8 kept fonts, one pen and one brush, plus the object being
    // created before an old one is deleted, make 11 slots.
    if (slot == slots_.size()) slots_.emplace_back();
    slots_[slot].used = true;
    // slots_ does not shrink when objects are deleted, so this is the peak the header announces
    // for the player's handle table.
    if (slots_.size() > maxObjects_) maxObjects_ = slots_.size();
    return static_cast<int>(slot);
}

void WmfWriter::oneWordRecord(std::uint16_t function, std::uint16_t value) {
    // Four words in one piece: size, function, the value.
    const std::size_t start = body_.size();
    // The new bytes are left unset by the allocator, so all eight have to be stored below.
    body_.resize(start + 8);
    std::uint8_t* p = body_.data() + start;
    put32(p, 4);
    put16(p + 4, function);
    put16(p + 6, value);
    // Record is bypassed here, so the largest record has to be raised by hand.
    if (maxRecord_ < 4) maxRecord_ = 4;
}

void WmfWriter::selectObject(int index) { oneWordRecord(wmf::META_SELECTOBJECT, static_cast<std::uint16_t>(index)); }

// An index of -1 means there was no earlier object, and nothing is written. Callers select the
// replacement first, because an object must not be deleted while it is still selected.
void WmfWriter::deleteObject(int index) {
    if (index < 0) return;
    Record(body_, wmf::META_DELETEOBJECT, maxRecord_).u16(static_cast<std::uint32_t>(index)).end();
    slots_[static_cast<std::size_t>(index)].used = false;
}

// Reached when the font is not the one found selected by selectFont(). It looks through the kept
// fonts, and failing that creates the font, selects it and drops the one used longest ago if the
// table has grown too large.
void WmfWriter::selectOtherFont(const WmfFont& font) {
    if (font_ >= 0) {
        const std::uint64_t key = keyOf(font);
        for (std::size_t i = 0; i < fonts_.size(); ++i) {
            KeptFont& k = fonts_[i];
            // The key holds height, italic and underline in full, but the weight cut to 16 bits
            // and just the length of the face, so those two are compared again.
            if (k.key != key || k.font.weight != font.weight || k.font.face != font.face) continue;
            k.lastUse = ++fontUses_;
            if (k.slot != font_) {
                selectObject(k.slot);
                font_ = k.slot;
            }
            selectedKept_ = i;
            return;
        }
    }
    const std::string face = allAscii(font.face) ? font.face : rt::utf8ToCp1252(font.face);
    // The limit applies to the converted bytes, which are what the record holds: 31 and a closing
    // zero fill the 32 bytes of the format's face field.
    if (face.empty() || face.size() > 31) {
        throw WmfError("page image: font face \"" + font.face + "\" must have 1 to 31 characters", 0);
    }
    if (font.height <= 0) throw WmfError("page image: font height " + std::to_string(font.height), 0);
    if (font.weight < 0 || font.weight > 1000) throw WmfError("page image: font weight " + std::to_string(font.weight), 0);
    // Converted before newSlot(), as are the checks above, so that a refused value does not leave
    // a slot taken without a create record to match.
    const std::uint16_t height = s16(-font.height, "font height");
    const int slot = newSlot();
    {
        // Five words, eight style bytes and at most 32 bytes of face come to 50, so the record
        // needs no second growth.
        Record r(body_, wmf::META_CREATEFONTINDIRECT, maxRecord_, 50);
        // A negative height asks for the character (em) height rather than the cell height.
        r.u16(height).u16(0).u16(0).u16(0).u16(static_cast<std::uint32_t>(font.weight));
        // The last four bytes are output precision, clip precision, quality and pitch with family,
        // left at their defaults.
        const std::uint8_t style[8] = {static_cast<std::uint8_t>(font.italic ? 1 : 0),
                                       static_cast<std::uint8_t>(font.underline ? 1 : 0),
                                       0 /*strike out*/, wmf::kUtf8Charset, 0, 0, 0, 0};
        r.bytes(style);
        r.bytes(face).bytes(std::string_view("\0", 1));
        r.end();
    }
    selectObject(slot);
    font_ = slot;
    // The font is kept with its face as the caller gave it, not as converted, since later lookups
    // compare that form.
    fonts_.push_back(KeptFont{font, keyOf(font), slot, ++fontUses_});
    if (fonts_.size() > kKeptFonts) {
        // The font used longest ago leaves the table (never the one just selected).
        auto oldest = fonts_.begin();
        for (auto it = fonts_.begin(); it != fonts_.end(); ++it)
            if (it->lastUse < oldest->lastUse) oldest = it;
        // The new font is already selected and has the highest use number, so the one deleted here
        // is not in use. Its slot is free for the next object created.
        deleteObject(oldest->slot);
        fonts_.erase(oldest);
    }
    // Set after the erase, which moves later entries down by one. The new font was pushed last and
    // is still last.
    selectedKept_ = fonts_.size() - 1;
    while (selectedKept_ > 0 && fonts_[selectedKept_].slot != font_) --selectedKept_;
}

void WmfWriter::selectPen(int width, Rgb colour, bool none) {
    // Without an outline, width and colour make no difference, so two such pens count as equal and
    // no new object is made.
    if (pen_ >= 0 && none == penNone_ && (none || (width == penWidth_ && colour == penColour_))) return;
    // Checked before the slot is taken, for the same reason as the font height.
    const std::uint16_t w = s16(none ? 0 : width, "pen width");
    const int slot = newSlot();
    // The width is stored as a point whose second half is not used, hence the zero after it.
    Record(body_, wmf::META_CREATEPENINDIRECT, maxRecord_).u16(none ? kPsNull : kPsSolid).u16(w).u16(0).colour(colour).end();
    selectObject(slot);
    // The old pen is deleted only after the new one is selected. For the first pen this is -1 and
    // deleteObject() does nothing.
    const int old = pen_;
    pen_ = slot;
    penNone_ = none;
    penWidth_ = width;
    penColour_ = colour;
    deleteObject(old);
}

void WmfWriter::selectBrush(bool solid, Rgb colour) {
    // A hollow brush has no visible colour, so the colour is compared only for solid ones.
    if (brush_ >= 0 && solid == brushSolid_ && (!solid || colour == brushColour_)) return;
    const int slot = newSlot();
    Record(body_, wmf::META_CREATEBRUSHINDIRECT, maxRecord_).u16(solid ? kBsSolid : kBsNull).colour(colour).u16(0).end();
    selectObject(slot);
    const int old = brush_;
    brush_ = slot;
    brushSolid_ = solid;
    brushColour_ = colour;
    deleteObject(old);
}

void WmfWriter::setTextColour(Rgb colour) {
    // textColour_ starts out black, so without the flag a first black text would write no colour
    // record and depend on the player's default.
    if (textColourSet_ && colour == textColour_) return;
    Record(body_, wmf::META_SETTEXTCOLOR, maxRecord_).colour(colour).end();
    textColourSet_ = true;
    textColour_ = colour;
}

void WmfWriter::setTextAlign(std::uint16_t align) {
    // textAlign_ starts at -1, which no 16-bit value equals, so the first text writes its
    // alignment even when that is 0.
    if (textAlign_ == align) return;
    oneWordRecord(wmf::META_SETTEXTALIGN, align);
    textAlign_ = align;
}

void WmfWriter::text(int x, int y, std::string_view utf8, const WmfFont& font, Rgb colour) {
    // A box without width gives left alignment at x and no clipping.
    text(WmfBox{x, y, x, y}, utf8, font, TextAlign::Left, colour);
}

void WmfWriter::text(const WmfBox& box, std::string_view utf8, const WmfFont& font, TextAlign align, Rgb colour) {
    // The fonts say the texts are UTF-8 (kUtf8Charset): they go out as they are, once checked.
    if (!allAscii(utf8)) rt::checkUtf8(utf8);
    const std::string_view bytes = utf8;
    // Comes after the UTF-8 check and before any selection, so an empty text leaves no font or
    // colour record behind.
    if (bytes.empty()) return;
    // Readers of page markers take a text record into a 4096-byte buffer whose text area holds
    // 2048 bytes; a longer text would not be seen whole.
    if (bytes.size() > 2048) {
        throw WmfError("page image: text of " + std::to_string(bytes.size()) + " characters (at most 2048)", 0);
    }
    int x = box.left;
    std::uint16_t flags = 0;  // TA_TOP | TA_LEFT
    if (align == TextAlign::Centre) {
        // The record's alignment makes this point the middle of the text. A box from 1000 to 2001
        // gives 1000 + 500 = 1500, as the half unit is cut off.
        x = box.left + (box.right - box.left) / 2;
        flags = wmf::TA_CENTER;
    } else if (align == TextAlign::Right) {
        x = box.right;
        flags = wmf::TA_RIGHT;
    }
    // Coordinates are converted before any state is selected, so a refused one leaves the body as
    // it was.
    const std::uint16_t px = s16(x, "text x"), py = s16(box.top, "text y");
    // A box with a width clips the text at its left and right edges. A box lower than the
    // font's line still shows the line whole: the clip reaches down a line and a quarter.
    const bool clipped = box.right > box.left;
    std::uint16_t clip[4] = {};
    if (clipped) {
        clip[0] = s16(box.left, "text box left");
        clip[1] = py;
        clip[2] = s16(box.right, "text box right");
        // A line and a quarter, rounded up: for height 139 it is (695 + 3) / 4 = 174. A box from
        // 1000 to 1100 is thus clipped at 1174, while one reaching to 1300 keeps its own bottom.
        clip[3] = s16(std::max(box.bottom, box.top + (font.height * 5 + 3) / 4), "text box bottom");
    }
    selectFont(font);
    if (!textColourSet_ || !(colour == textColour_)) setTextColour(colour);
    if (textAlign_ != flags) setTextAlign(flags);
    // The record in one piece: size, function, y, x, length, options, the clip, the bytes padded
    // to a whole word.
    const std::size_t size = 6 + 8 + (clipped ? 8 : 0) + bytes.size() + (bytes.size() & 1);
    // Read after the selections above, because they append records of their own.
    const std::size_t start = body_.size();
    body_.resize(start + size);
    std::uint8_t* p = body_.data() + start;
    const auto words = static_cast<std::uint32_t>(size / 2);
    put32(p, words);
    put16(p + 4, wmf::META_EXTTEXTOUT);
    put16(p + 6, py);
    put16(p + 8, px);
    // The length leaves out the pad byte.
    put16(p + 10, static_cast<std::uint32_t>(bytes.size()));
    put16(p + 12, clipped ? wmf::ETO_CLIPPED : 0);
    p += 14;
    if (clipped) {
        // Unlike the coordinates of most drawing records here, the clip is stored in the order
        // left, top, right, bottom.
        for (const std::uint16_t v : clip) {
            put16(p, v);
            p += 2;
        }
    }
    std::memcpy(p, bytes.data(), bytes.size());
    if (bytes.size() & 1) p[bytes.size()] = 0;  // the pad byte
    if (words > maxRecord_) maxRecord_ = words;
    if (bytes.find(kPageCountMark) != std::string_view::npos) {
        holdsPageCountMark_ = true;
        // One mark that fails the test settles the answer for the page; nothing sets the flag
        // back.
        if (bytes != kPageCountMark || align != TextAlign::Left || font.underline) pageCountMarksAlone_ = false;
    }
}

void WmfWriter::line(int x1, int y1, int x2, int y2, int penWidth, Rgb colour) {
    // All four ends are checked before the pen is selected, so a refused line writes nothing.
    const std::uint16_t a = s16(x1, "line x"), b = s16(y1, "line y"), c = s16(x2, "line x"), d = s16(y2, "line y");
    if (penWidth < 0) throw WmfError("page image: pen width " + std::to_string(penWidth), 0);
    selectPen(penWidth, colour, false);
    // MOVETO and LINETO, five words each, in one piece.
    const std::size_t start = body_.size();
    body_.resize(start + 20);
    std::uint8_t* p = body_.data() + start;
    put32(p, 5);
    put16(p + 4, wmf::META_MOVETO);
    // y goes before x, in both records.
    put16(p + 6, b);
    put16(p + 8, a);
    put32(p + 10, 5);
    put16(p + 14, wmf::META_LINETO);
    put16(p + 16, d);
    put16(p + 18, c);
    if (maxRecord_ < 5) maxRecord_ = 5;
}

void WmfWriter::rectangle(const WmfBox& box, int penWidth, Rgb pen, bool filled, Rgb fill) {
    const std::uint16_t l = s16(box.left, "box left"), t = s16(box.top, "box top"),
                        r = s16(box.right, "box right"), bt = s16(box.bottom, "box bottom");
    selectPen(penWidth < 0 ? 0 : penWidth, pen, penWidth < 0);
    // The rectangle record names neither pen nor brush: the player uses the ones selected, so both
    // must be in place before it.
    selectBrush(filled, fill);
    // The edges are stored last to first: bottom, right, top, left.
    Record(body_, wmf::META_RECTANGLE, maxRecord_).u16(bt).u16(r).u16(t).u16(l).end();
}

void WmfWriter::image(const WmfBox& box, const WmfBitmap& bm) {
    if (bm.bitsPerPixel != 24 && bm.bitsPerPixel != 1) {
        throw WmfError("page image: bitmap of " + std::to_string(bm.bitsPerPixel) + " bits per pixel (24 or 1)", 0);
    }
    if (bm.width <= 0 || bm.height <= 0 || bm.width > 32767 || bm.height > 32767) {
        throw WmfError("page image: bitmap of " + std::to_string(bm.width) + " x " + std::to_string(bm.height) + " pixels", 0);
    }
    const std::size_t w = static_cast<std::size_t>(bm.width), h = static_cast<std::size_t>(bm.height);
    // Bytes in one row as the caller packs it. A 1-bit row 10 pixels wide takes (10 + 7) / 8 = 2
    // bytes.
    const std::size_t rowIn = bm.bitsPerPixel == 24 ? w * 3 : (w + 7) / 8;
    if (bm.pixels.size() != rowIn * h) {
        throw WmfError("page image: bitmap of " + std::to_string(bm.width) + " x " + std::to_string(bm.height) +
                           " pixels needs " + std::to_string(rowIn * h) + " bytes, has " + std::to_string(bm.pixels.size()),
                       0);
    }
    const std::uint16_t l = s16(box.left, "image left"), t = s16(box.top, "image top");
    const std::uint16_t dw = s16(box.right - box.left, "image width"), dh = s16(box.bottom - box.top, "image height");
    // Rows in the record are padded to four bytes. Five pixels of 24 bits are 120 bits, (120 + 31)
    // / 32 = 4 units, so 16 bytes for 15 of pixels.
    const std::size_t stride = ((w * static_cast<std::size_t>(bm.bitsPerPixel) + 31) / 32) * 4;

    // The zero fill supplies the padding at the end of each row, which the loop does not write.
    std::string rows(stride * h, '\0');
    for (std::size_t y = 0; y < h; ++y) {
        // The caller's rows run from the top and the record's from the bottom, so output row 0 is
        // taken from input row h - 1.
        const std::uint8_t* in = bm.pixels.data() + (h - 1 - y) * rowIn;
        char* out = rows.data() + y * stride;
        if (bm.bitsPerPixel == 1) {
            std::memcpy(out, in, rowIn);
        } else {
            for (std::size_t x = 0; x < w; ++x) {
                // Red and blue change places: the bitmap format stores blue first.
                out[3 * x] = static_cast<char>(in[3 * x + 2]);
                out[3 * x + 1] = static_cast<char>(in[3 * x + 1]);
                out[3 * x + 2] = static_cast<char>(in[3 * x]);
            }
        }
    }
    // The call's parameters take 22 bytes, the bitmap header 40 and the palette at most 8. That is
    // 70, so with 80 the rows fit without growing the body again.
    Record p(body_, wmf::META_STRETCHDIB, maxRecord_, 80 + rows.size());
    p.u32(kSrcCopy).u16(0 /*DIB_RGB_COLORS*/);
    // The source part of the call, last to first: height, width, then the y and x offsets, which
    // are zero as the whole bitmap is used.
    p.u16(static_cast<std::uint32_t>(h)).u16(static_cast<std::uint32_t>(w)).u16(0).u16(0);
    p.u16(dh).u16(dw).u16(t).u16(l);
    // BITMAPINFOHEADER, bottom-up rows
    p.u32(40).u32(static_cast<std::uint32_t>(w)).u32(static_cast<std::uint32_t>(h)).u16(1);
    p.u16(static_cast<std::uint32_t>(bm.bitsPerPixel)).u32(0).u32(static_cast<std::uint32_t>(stride * h));
    // No resolution is given; the 2 is the number of palette entries that follow for a 1-bit
    // image.
    p.u32(0).u32(0).u32(bm.bitsPerPixel == 1 ? 2 : 0).u32(0);
    if (bm.bitsPerPixel == 1) {
        // colour() stores red first, while a bitmap palette has blue first. It makes no difference
        // for white and black, but another colour would need the bytes swapped.
        p.colour({255, 255, 255}).colour({0, 0, 0});  // a clear bit is white, a set bit black
    }
    p.bytes(rows);
    p.end();
}

std::vector<std::uint8_t> WmfWriter::bytes() const {
    // An end record is just a size and a function: three words.
    constexpr std::size_t kEofBytes = 6;
    std::vector<std::uint8_t> out = placeableHeader(width_, height_);
    // The header is made before the end record exists, so its six bytes are added to the size
    // here.
    const auto header = metafileHeader(body_.size() + kEofBytes, static_cast<std::uint16_t>(maxObjects_),
                                       std::max<std::uint32_t>(maxRecord_, kEofBytes / 2));
    out.reserve(out.size() + header.size() + body_.size() + kEofBytes);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), body_.begin(), body_.end());
    std::uint32_t ignored = 0;
    // The record goes into the copy and not into body_, which is why drawing can go on afterwards.
    // Asking for no parameter room keeps `out` within what was reserved.
    Record(out, wmf::META_EOF, ignored, 0).end();
    return out;
}

void WmfWriter::write(const std::string& path) const {
    const auto b = bytes();
    kel::os::writeScratchFile(path, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    kel::os::writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

int replacePageCountMark(const std::string& path, int total) {
    if (total < 0) throw WmfError(path + ": page count " + std::to_string(total), 0);
    std::vector<std::uint8_t> file;
    if (!kel::os::readWholeFile(path, file))
        throw WmfError("page image " + path + ": can't be read: " + std::strerror(errno), 0);
    (void)checkWmf(file, path);  // refused as the reader refuses it, before anything changes
    const std::string count = std::to_string(total);
    const std::string_view chars(reinterpret_cast<const char*>(file.data()), file.size());
    const auto le16 = [&](std::size_t i) { return static_cast<std::uint16_t>(file[i] | (file[i + 1] << 8)); };
    const auto range = [&](std::size_t from, std::size_t to) {
        return std::span<const std::uint8_t>(file.data() + from, to - from);
    };

    // The records are walked by their headers; a text record holding the mark is rebuilt, the
    // runs of records between them are copied as they stand.
    std::vector<std::uint8_t> out;
    std::uint32_t maxRecord = 0;
    int changed = 0;
    std::size_t copied = 0;  // the file's bytes before this are in `out` (once a record changed)
    // The walk starts behind both headers. It tests no bounds and would not move on over a size of
    // 0, so it depends on checkWmf() having accepted the file.
    std::size_t at = wmf::kPlaceableSize + wmf::kHeaderSize;
    for (;;) {
        const std::uint32_t words = le16(at) | (static_cast<std::uint32_t>(le16(at + 2)) << 16);
        const std::uint16_t function = le16(at + 4);
        const std::size_t next = at + std::size_t{words} * 2;
        std::string text;
        bool replaced = false;
        // A cheap search of the raw bytes first, so that only records which may hold the mark are
        // copied and decoded. A match outside the text itself leaves `replaced` false, and the
        // record is kept.
        if ((function == wmf::META_EXTTEXTOUT || function == wmf::META_TEXTOUT) &&
            chars.substr(at + 6, next - at - 6).find(kPageCountMark) != std::string_view::npos) {
            WmfRecord r;
            r.offset = at;
            r.function = function;
            r.params.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 6),
                            file.begin() + static_cast<std::ptrdiff_t>(next));
            text = recordText(r);
            // The search goes on behind the digits just put in. With a total of 12, "?PP? / ?PP?"
            // becomes "12 / 12", and the record counts as one text changed.
            for (std::size_t m = text.find(kPageCountMark); m != std::string::npos;
                 m = text.find(kPageCountMark, m + count.size())) {
                text.replace(m, kPageCountMark.size(), count);
                replaced = true;
            }
            if (replaced) {
                if (out.empty()) out.reserve(file.size() + 64);
                // The untouched run since the last rebuilt record. `copied` starts at 0, so the
                // first run also brings both headers along.
                const auto before = range(copied, at);
                out.insert(out.end(), before.begin(), before.end());
                copied = next;
                ++changed;
                // end() raises maxRecord to the rebuilt size. An unclipped "?PP?" takes 18 bytes,
                // 9 words; with the count 7 it takes 16 bytes, 8 words.
                Record p(out, function, maxRecord, 16 + text.size());
                if (function == wmf::META_TEXTOUT) {
                    // This kind of record has the point behind the text, so where it lies depends
                    // on the old length; it is read from the old record and written after the new
                    // text.
                    const auto [x, y] = recordTextPoint(r);
                    p.u16(static_cast<std::uint32_t>(text.size())).bytes(text);
                    if (text.size() % 2) p.bytes(std::string_view("\0", 1));  // the point starts on a word
                    p.u16(static_cast<std::uint16_t>(y)).u16(static_cast<std::uint16_t>(x));
                } else {
                    const std::uint16_t options = r.u16(3);
                    // Words 0 and 1 are y and x, word 2 the old length, which is replaced, and
                    // word 3 the options.
                    p.u16(r.u16(0)).u16(r.u16(1)).u16(static_cast<std::uint32_t>(text.size())).u16(options);
                    // The four words of the rectangle are present only when one of these options
                    // is set; otherwise the text follows at once.
                    if (options & (wmf::ETO_OPAQUE | wmf::ETO_CLIPPED)) p.u16(r.u16(4)).u16(r.u16(5)).u16(r.u16(6)).u16(r.u16(7));
                    p.bytes(text);
                }
                p.end();
            }
        }
        // The old size of a rebuilt record is left out, since it may have been the largest and the
        // maximum can go down.
        if (!replaced) maxRecord = std::max(maxRecord, words);
        at = next;
        // Tested after `at` has moved on, so that the end record is part of the last run copied.
        if (function == wmf::META_EOF) break;
    }
    if (changed == 0) return 0;

    // The records after the last one rebuilt (bytes after the end record are dropped); both
    // headers stay as they were but for the metafile's size and largest record.
    const auto rest = range(copied, at);
    out.insert(out.end(), rest.begin(), rest.end());
    // Counted in words from the metafile header on. The placeable header's checksum stays right
    // because it covers just that header, and the object count stays because rebuilding texts
    // creates no objects.
    put32(out.data() + wmf::kPlaceableSize + 6, static_cast<std::uint32_t>((out.size() - wmf::kPlaceableSize) / 2));
    put32(out.data() + wmf::kPlaceableSize + 12, maxRecord);
    kel::os::writeScratchFile(path, std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
    return changed;
}

}  // namespace kel::re
