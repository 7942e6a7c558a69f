#pragma once
// A strict reader of Windows placeable metafiles (page images). It refuses, with WmfError naming
// the file and the byte offset, anything it cannot walk safely: a wrong key, a header cut short,
// a record that runs past the end or is shorter than its own header, a known record too short
// for its fields, an object index outside the table the header declares, a missing META_EOF.
// The placeable header's checksum is not enforced (files from other programs often carry a
// wrong one); whether it matched is answered in WmfPage::checksumOk.
// Once read, every record of a known function is long enough for the fields the format gives
// it, so WmfRecord's accessors within those fields never throw.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime/error.h"

namespace kel::re {

class WmfError : public kel::Error {
public:
    WmfError(const std::string& what, std::size_t offset)
        : kel::Error(what), offset_(offset) {}
    // Byte offset in the file where the fault was found.
    std::size_t offset() const { return offset_; }

private:
    std::size_t offset_;
};

// Record functions of the format.
namespace wmf {
inline constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
inline constexpr std::size_t kPlaceableSize = 22;
inline constexpr std::size_t kHeaderSize = 18;

enum Function : std::uint16_t {
    META_EOF = 0x0000,
    META_REALIZEPALETTE = 0x0035,
    META_SETPALENTRIES = 0x0037,
    META_SAVEDC = 0x001E,
    META_CREATEPALETTE = 0x00F7,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104,
    META_SETRELABS = 0x0105,
    META_SETPOLYFILLMODE = 0x0106,
    META_SETSTRETCHBLTMODE = 0x0107,
    META_SETTEXTCHAREXTRA = 0x0108,
    META_RESTOREDC = 0x0127,
    META_SELECTCLIPREGION = 0x012C,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_SETTEXTJUSTIFICATION = 0x020A,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTORG = 0x020D,
    META_SETVIEWPORTEXT = 0x020E,
    META_OFFSETWINDOWORG = 0x020F,
    META_OFFSETVIEWPORTORG = 0x0211,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_OFFSETCLIPRGN = 0x0220,
    META_SELECTPALETTE = 0x0234,
    META_SETMAPPERFLAGS = 0x0231,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_SCALEWINDOWEXT = 0x0410,
    META_SCALEVIEWPORTEXT = 0x0412,
    META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418,
    META_RECTANGLE = 0x041B,
    META_SETPIXEL = 0x041F,
    META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538,
    META_ROUNDRECT = 0x061C,
    META_PATBLT = 0x061D,
    META_ESCAPE = 0x0626,
    META_CREATEREGION = 0x06FF,
    META_ARC = 0x0817,
    META_PIE = 0x081A,
    META_CHORD = 0x0830,
    META_BITBLT = 0x0922,
    META_DIBBITBLT = 0x0940,
    META_EXTTEXTOUT = 0x0A32,
    META_STRETCHBLT = 0x0B23,
    META_DIBSTRETCHBLT = 0x0B41,
    META_STRETCHDIB = 0x0F43,
};

// META_EXTTEXTOUT options
inline constexpr std::uint16_t ETO_OPAQUE = 0x0002;
inline constexpr std::uint16_t ETO_CLIPPED = 0x0004;
// The character set of a font (LOGFONT's lfCharSet) whose texts are UTF-8: a number GDI gives no
// character set. The engine's own pages mark their fonts with it; texts under any other font are
// read as CP1252.
inline constexpr std::uint8_t kUtf8Charset = 0xFD;
// META_SETTEXTALIGN flags
inline constexpr std::uint16_t TA_UPDATECP = 0x0001;
inline constexpr std::uint16_t TA_RIGHT = 0x0002;
inline constexpr std::uint16_t TA_CENTER = 0x0006;
inline constexpr std::uint16_t TA_BOTTOM = 0x0008;
inline constexpr std::uint16_t TA_BASELINE = 0x0018;
}  // namespace wmf

// One record: its function and its parameter bytes (everything after the 6-byte record header).
struct WmfRecord {
    std::size_t offset = 0;        // byte offset of the record in the file
    std::uint16_t function = 0;
    std::vector<std::uint8_t> params;
    int object = -1;               // for a record that creates an object: the table slot it takes

    std::size_t words() const { return params.size() / 2; }
    // Parameter word i (0 = the first word after the function). Out of range: WmfError.
    std::uint16_t u16(std::size_t i) const;
    std::int16_t s16(std::size_t i) const;
    // Words i and i+1 as one little-endian 32-bit value (COLORREF, raster operation).
    std::uint32_t u32(std::size_t i) const;
};

// A device-independent bitmap carried by an image record, checked to fit the record.
struct WmfDib {
    int width = 0;
    int height = 0;                // always positive; see topDown
    bool topDown = false;          // rows stored top first (a negative height in the file)
    int bitsPerPixel = 0;          // 1, 4, 8, 16, 24 or 32
    bool supported = false;        // uncompressed (BI_RGB) in one of the depths above
    std::span<const std::uint8_t> palette;  // colour entries B, G, R (then a reserved byte when
                                            // paletteEntrySize is 4), for <= 8 bits per pixel
    std::size_t paletteEntrySize = 4;
    std::span<const std::uint8_t> bits;     // rows of stride bytes, height rows
    std::size_t stride = 0;
};

struct WmfPage {
    std::string name;              // the file name (or the name given with the bytes)
    std::int16_t left = 0, top = 0, right = 0, bottom = 0;  // bounding box in metafile units
    std::uint16_t inch = 0;        // metafile units per inch (1000 for the engine's pages)
    bool checksumOk = false;
    std::uint16_t objectCount = 0; // size of the object table (mtNoObjects)
    std::vector<WmfRecord> records; // in file order, the closing META_EOF included

    double widthPoints() const { return (right - left) * 72.0 / inch; }
    double heightPoints() const { return (bottom - top) * 72.0 / inch; }
};

// The placeable header of a page image (its first wmf::kPlaceableSize bytes): the bounding box,
// the units per inch and whether its checksum holds. False when the bytes are fewer or do not
// start with the placeable key; nothing else is checked here (readWmf checks the rest).
struct PlaceableHeader {
    std::int16_t left = 0, top = 0, right = 0, bottom = 0;
    std::uint16_t inch = 0;
    bool checksumOk = false;
};
bool readPlaceableHeader(std::span<const std::uint8_t> bytes, PlaceableHeader& header);

// Reads a page image from bytes; `name` names it in error messages.
WmfPage readWmf(std::span<const std::uint8_t> bytes, const std::string& name);
// What readWmf checks of a page image's headers and of its records' sizes and end, without
// reading the records: the page's headers (no records), or the WmfError readWmf would throw for
// them. A page that passes may still hold a record readWmf refuses.
WmfPage checkWmfFrame(std::span<const std::uint8_t> bytes, const std::string& name);
// Everything readWmf checks, without keeping the records: the page's headers (no records), or
// the WmfError readWmf would throw.
WmfPage checkWmf(std::span<const std::uint8_t> bytes, const std::string& name);
// Reads a page image as readWmf does, handing each record to `each` as it is read instead of
// keeping it (its parameters are reused for the next record): the page's headers (no records) are
// in `page` before the first. A fault readWmf would throw is thrown where it is found, after the
// records before it were handed over; what `each` throws passes through.
void walkWmf(std::span<const std::uint8_t> bytes, const std::string& name, WmfPage& page,
             const std::function<void(const WmfRecord&)>& each);
// Reads the page image file `path`; a file that can't be read is a WmfError too.
WmfPage readWmfFile(const std::string& path);

// The string of a META_EXTTEXTOUT or META_TEXTOUT record, as its single-byte (CP1252) bytes.
std::string recordText(const WmfRecord& record);
// A text record's bytes as UTF-8: under a font of kUtf8Charset as they stand (a byte that is not
// part of a valid letter reads as U+FFFD), else as CP1252.
std::string decodeText(std::string_view bytes, bool utf8);
// The texts of the page's text records in file order, as UTF-8, each read in the character set of
// the font selected where it is drawn.
std::vector<std::string> pageTexts(const WmfPage& page);
// The x, y reference point of a META_EXTTEXTOUT or META_TEXTOUT record, in logical units.
std::pair<int, int> recordTextPoint(const WmfRecord& record);
// The bitmap of META_STRETCHDIB, META_DIBSTRETCHBLT or META_DIBBITBLT; `present` false for a
// DIBSTRETCHBLT/DIBBITBLT without one. Checked at read time, so it doesn't throw for a read
// record. The spans point into record.params: the record must outlive the answer.
WmfDib recordDib(const WmfRecord& record, bool* present = nullptr);

}  // namespace kel::re
