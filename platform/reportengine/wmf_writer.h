#pragma once
// Writes one page image: a Windows placeable metafile in thousandths of an inch (1000 units per
// inch, so an 8500 x 11000 box is a letter page of 612 x 792 points). Texts go out as UTF-8 in
// META_EXTTEXTOUT records, under fonts whose character set says so (wmf::kUtf8Charset), so every
// letter reaches the page and the page-count mark and any page marker (ASCII) can be found and
// rewritten in the finished file.
//
// Coordinates are page units (thousandths of an inch) from the top-left corner of the page, y
// growing downward. Every value must fit the format's signed 16-bit fields; a value that does not
// is refused with WmfError rather than wrapped.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/reportengine/wmf_reader.h"

namespace kel::re {

// An allocator whose growth leaves new bytes as they are: a page image's records are written
// whole as they are added, so zero-filling the room first would only be undone.
template <class T>
struct UninitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <class U>
    UninitAllocator(const UninitAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using RecordBytes = std::vector<std::uint8_t, UninitAllocator<std::uint8_t>>;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct WmfFont {
    std::string face = "Arial";
    int height = 139;     // character (em) height in page units; 10 points = 139
    int weight = 400;     // 400 normal, 700 bold
    bool italic = false;
    bool underline = false;
    bool operator==(const WmfFont&) const = default;

    // A font of `points` points: height = points * 1000 / 72, rounded.
    static WmfFont fromPoints(std::string face, double points, int weight = 400,
                              bool italic = false, bool underline = false);
};

enum class TextAlign { Left, Centre, Right };

// A box in page units; right and bottom are exclusive edges as in the format.
struct WmfBox {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// An image to place with STRETCHDIB. Rows run top to bottom.
//  - bitsPerPixel 24: 3 bytes per pixel, R G B, rows packed without padding (width * 3 bytes).
//  - bitsPerPixel 1: one bit per pixel, most significant bit first, each row padded to a whole
//    byte ((width + 7) / 8 bytes); a set bit is black ink, a clear bit is white.
struct WmfBitmap {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 24;
    std::vector<std::uint8_t> pixels;
};

// The text the previewer's "Page n of m" texts carry until the page count is known.
inline constexpr std::string_view kPageCountMark = "?PP?";

class WmfWriter {
public:
    // Begins a page of width x height page units (8500 x 11000 letter; landscape: 11000 x 8500).
    // REQUIRES: 0 < width, height <= 32767, else WmfError.
    WmfWriter(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    // Whether a text written so far holds kPageCountMark.
    bool holdsPageCountMark() const { return holdsPageCountMark_; }
    // Whether each text written so far that holds kPageCountMark is the mark alone, left-aligned
    // and not underlined: a reader can draw the count in its place without measuring it.
    bool pageCountMarksAlone() const { return pageCountMarksAlone_; }

    // Text with its top-left corner at (x, y) (the top of the character cell, as TA_TOP).
    // `utf8` is written as it is (invalid UTF-8 is a kel::Error). An empty text writes nothing;
    // one of more than 2048 bytes is a WmfError.
    void text(int x, int y, std::string_view utf8, const WmfFont& font, Rgb colour = {});

    // Text at the top of `box`, aligned left, centred or right within the box's width. The
    // alignment is the record's own (TA_LEFT / TA_CENTER / TA_RIGHT on the box's left edge,
    // centre or right edge), so a reader with other font metrics still aligns it, and a text
    // whose length changes later (the page-count mark) stays aligned. A box with a width
    // clips the text at its left and right edges (ETO_CLIPPED); a box lower than a line and a
    // quarter of the font clips a line and a quarter below its top, so a line shows whole.
    void text(const WmfBox& box, std::string_view utf8, const WmfFont& font, TextAlign align,
              Rgb colour = {});

    // A straight line; penWidth in page units (0 = the thinnest line the device draws).
    void line(int x1, int y1, int x2, int y2, int penWidth = 0, Rgb colour = {});

    // A rectangle outlined with a pen of penWidth and colour `pen` (penWidth < 0: no outline),
    // filled with `fill` when `filled`, else hollow.
    void rectangle(const WmfBox& box, int penWidth = 0, Rgb pen = {}, bool filled = false,
                   Rgb fill = {255, 255, 255});

    // An image stretched into `box`. REQUIRES: bitsPerPixel 24 or 1, width and height > 0 and
    // pixels.size() the exact size described at WmfBitmap, else WmfError.
    void image(const WmfBox& box, const WmfBitmap& bitmap);

    // The finished page: placeable header, metafile header, records, META_EOF. May be called at
    // any time; drawing may continue after it.
    std::vector<std::uint8_t> bytes() const;

    // Writes bytes() to `path` as a scratch file of the run (kel::os::writeScratchFile: checked,
    // not synced). A failure throws kel::Error naming the path and leaves no file of that name.
    void write(const std::string& path) const;

private:
    struct Slot {
        bool used = false;
    };
    // A font object in the object table, kept so that a page switching between a few fonts
    // selects them again instead of creating them anew for every text.
    struct KeptFont {
        WmfFont font;
        std::uint64_t key = 0;  // keyOf(font)
        int slot = -1;
        std::uint64_t lastUse = 0;
    };
    static constexpr std::size_t kKeptFonts = 8;
    int newSlot();
    void oneWordRecord(std::uint16_t function, std::uint16_t value);
    void selectObject(int index);
    void deleteObject(int index);
    // Most texts are in the font selected already: that is tried inline, the table out of line.
    void selectFont(const WmfFont& font) {
        if (font_ >= 0 && selectedKept_ < fonts_.size()) {
            KeptFont& k = fonts_[selectedKept_];
            if (k.slot == font_ && k.key == keyOf(font) && k.font.weight == font.weight &&
                k.font.face == font.face) {
                k.lastUse = ++fontUses_;
                return;
            }
        }
        selectOtherFont(font);
    }
    void selectOtherFont(const WmfFont& font);
    // The numbers of a font in one word, which tell most fonts apart without reading the face
    // (equal keys still compare the
    // weights, cut to 16 bits here, and the faces).
    static std::uint64_t keyOf(const WmfFont& f) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(f.height)) |
               static_cast<std::uint64_t>(static_cast<std::uint16_t>(f.weight)) << 32 |
               static_cast<std::uint64_t>(f.italic) << 48 | static_cast<std::uint64_t>(f.underline) << 49 |
               static_cast<std::uint64_t>(f.face.size() & 0x3FFF) << 50;
    }
    void selectPen(int width, Rgb colour, bool none);
    void selectBrush(bool solid, Rgb colour);
    void setTextColour(Rgb colour);
    void setTextAlign(std::uint16_t align);

    int width_ = 0;
    int height_ = 0;
    RecordBytes body_;  // the records written so far
    std::uint32_t maxRecord_ = 0;
    std::vector<Slot> slots_;
    std::size_t maxObjects_ = 0;

    // What is selected now, so that repeated draws reuse the same objects.
    int font_ = -1, pen_ = -1, brush_ = -1;
    std::vector<KeptFont> fonts_;  // font_ is the slot of one of them
    std::uint64_t fontUses_ = 0;
    std::size_t selectedKept_ = 0;  // where font_ is in fonts_, most of the time (checked before use)
    int penWidth_ = 0;
    Rgb penColour_;
    bool penNone_ = false;
    bool brushSolid_ = false;
    Rgb brushColour_;
    bool textColourSet_ = false;
    Rgb textColour_;
    int textAlign_ = -1;
    bool holdsPageCountMark_ = false;
    bool pageCountMarksAlone_ = true;
};

// Replaces every kPageCountMark inside the texts (META_EXTTEXTOUT and META_TEXTOUT) of the
// finished page file `path` with the decimal `total`. Records whose text changes length are
// rebuilt (a character-spacing array, which no longer fits the text, is dropped) and the
// metafile header's size fields are recomputed; the other records are copied as they are. The
// file is rewritten as a scratch file, and not at all when it holds no mark. Answers the number
// of texts changed. A file that is not a valid page image is refused with WmfError and left as
// it was.
int replacePageCountMark(const std::string& path, int total);

// Writes `bytes` to `path` atomically through kel::os::writeFileAtomically: a temporary file in
// the same folder, flushed, then renamed over `path`. On failure throws kel::Error and leaves
// neither `path` changed nor the temporary behind.
void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace kel::re
