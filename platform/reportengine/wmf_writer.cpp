#include "platform/reportengine/wmf_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/os/os.h"
#include "platform/reportengine/cp1252.h"

namespace kel::re {
namespace {

constexpr std::uint16_t kUnitsPerInch = 1000;
constexpr std::uint32_t kSrcCopy = 0x00CC0020;
constexpr std::uint16_t kTransparent = 1;
constexpr std::uint16_t kAnisotropic = 8;
constexpr std::uint16_t kPsSolid = 0, kPsNull = 5;
constexpr std::uint16_t kBsSolid = 0, kBsNull = 1;

// Little-endian parameter bytes of one record.
class Params {
public:
    Params& u16(std::uint32_t v) {
        b_.push_back(static_cast<std::uint8_t>(v & 0xFF));
        b_.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        return *this;
    }
    Params& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Params& colour(Rgb c) {
        b_.insert(b_.end(), {c.r, c.g, c.b, 0});
        return *this;
    }
    Params& bytes(std::string_view s) {
        b_.insert(b_.end(), s.begin(), s.end());
        return *this;
    }
    Params& pad() {
        if (b_.size() % 2) b_.push_back(0);
        return *this;
    }
    std::vector<std::uint8_t>& out() { return pad().b_; }

private:
    std::vector<std::uint8_t> b_;
};

// A coordinate or size checked to fit the format's signed 16-bit fields.
std::uint16_t s16(int v, const char* what) {
    if (v < -32768 || v > 32767) {
        throw WmfError(std::string("page image: ") + what + " " + std::to_string(v) +
                           " does not fit the metafile's 16-bit coordinates",
                       0);
    }
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
}

void appendRecord(std::vector<std::uint8_t>& body, std::uint16_t function,
                  const std::vector<std::uint8_t>& params, std::uint32_t* maxRecord) {
    const std::uint32_t words = static_cast<std::uint32_t>(3 + (params.size() + 1) / 2);
    Params head;
    head.u32(words).u16(function);
    const auto& h = head.out();
    body.insert(body.end(), h.begin(), h.end());
    body.insert(body.end(), params.begin(), params.end());
    if (params.size() % 2) body.push_back(0);
    if (words > *maxRecord) *maxRecord = words;
}

std::vector<std::uint8_t> placeableHeader(int width, int height) {
    Params p;
    p.u32(wmf::kPlaceableKey).u16(0).u16(0).u16(0).u16(s16(width, "page width")).u16(s16(height, "page height"));
    p.u16(kUnitsPerInch).u32(0);
    auto& b = p.out();
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < 20; i += 2) sum ^= static_cast<std::uint16_t>(b[i] | (b[i + 1] << 8));
    b.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    b.push_back(static_cast<std::uint8_t>(sum >> 8));
    return b;
}

std::vector<std::uint8_t> metafileHeader(std::size_t recordBytes, std::uint16_t objects, std::uint32_t maxRecord) {
    Params p;
    p.u16(1).u16(9).u16(0x0300).u32(static_cast<std::uint32_t>((wmf::kHeaderSize + recordBytes) / 2));
    p.u16(objects).u32(maxRecord).u16(0);
    return p.out();
}

}  // namespace

WmfFont WmfFont::fromPoints(std::string face, double points, int weight, bool italic, bool underline) {
    WmfFont f;
    f.face = std::move(face);
    f.height = static_cast<int>(std::lround(points * 1000.0 / 72.0));
    f.weight = weight;
    f.italic = italic;
    f.underline = underline;
    return f;
}

// One record written straight into the page's body: parameters are appended in place and the
// size word is filled in by end(). A record left without end() (a value refused half way) is
// taken out again, so the body never holds half a record.
class WmfWriter::Record {
public:
    Record(WmfWriter& w, std::uint16_t function) : w_(w), b_(w.body_), start_(w.body_.size()) {
        b_.resize(start_ + 4);
        u16(function);
    }
    ~Record() {
        if (!ended_) b_.resize(start_);
    }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    Record& u16(std::uint32_t v) {
        b_.push_back(static_cast<std::uint8_t>(v & 0xFF));
        b_.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        return *this;
    }
    Record& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Record& colour(Rgb c) {
        const std::uint8_t q[4] = {c.r, c.g, c.b, 0};
        b_.insert(b_.end(), q, q + 4);
        return *this;
    }
    Record& bytes(std::string_view s) {
        b_.insert(b_.end(), s.begin(), s.end());
        return *this;
    }
    void end() {
        if ((b_.size() - start_) % 2) b_.push_back(0);
        const auto words = static_cast<std::uint32_t>((b_.size() - start_) / 2);
        for (int i = 0; i < 4; ++i) b_[start_ + i] = static_cast<std::uint8_t>(words >> (8 * i));
        if (words > w_.maxRecord_) w_.maxRecord_ = words;
        ended_ = true;
    }

private:
    WmfWriter& w_;
    std::vector<std::uint8_t>& b_;
    std::size_t start_;
    bool ended_ = false;
};

WmfWriter::WmfWriter(int width, int height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) {
        throw WmfError("page image: page size " + std::to_string(width) + " x " + std::to_string(height) +
                           " units is outside 1..32767",
                       0);
    }
    body_.reserve(16384);  // a page of a listing: a few hundred texts
    // A placeable file is played in MM_ANISOTROPIC with the window set to its box; saying so
    // in the records too lets players that read only the records place the page alike.
    Record(*this, wmf::META_SETMAPMODE).u16(kAnisotropic).end();
    Record(*this, wmf::META_SETWINDOWORG).u16(0).u16(0).end();
    Record(*this, wmf::META_SETWINDOWEXT).u16(s16(height, "page height")).u16(s16(width, "page width")).end();
    Record(*this, wmf::META_SETBKMODE).u16(kTransparent).end();
}

int WmfWriter::newSlot() {
    std::size_t slot = 0;
    while (slot < slots_.size() && slots_[slot].used) ++slot;
    if (slot == slots_.size()) slots_.emplace_back();
    slots_[slot].used = true;
    if (slots_.size() > maxObjects_) maxObjects_ = slots_.size();
    return static_cast<int>(slot);
}

void WmfWriter::selectObject(int index) {
    Record(*this, wmf::META_SELECTOBJECT).u16(static_cast<std::uint32_t>(index)).end();
}

void WmfWriter::deleteObject(int index) {
    if (index < 0) return;
    Record(*this, wmf::META_DELETEOBJECT).u16(static_cast<std::uint32_t>(index)).end();
    slots_[static_cast<std::size_t>(index)].used = false;
}

void WmfWriter::selectFont(const WmfFont& font) {
    if (font_ >= 0) {
        for (KeptFont& k : fonts_) {
            if (!(k.font == font)) continue;
            k.lastUse = ++fontUses_;
            if (k.slot != font_) {
                selectObject(k.slot);
                font_ = k.slot;
            }
            return;
        }
    }
    const std::string face = utf8ToCp1252(font.face);
    if (face.empty() || face.size() > 31) {
        throw WmfError("page image: font face \"" + font.face + "\" must have 1 to 31 characters", 0);
    }
    if (font.height <= 0) throw WmfError("page image: font height " + std::to_string(font.height), 0);
    if (font.weight < 0 || font.weight > 1000) throw WmfError("page image: font weight " + std::to_string(font.weight), 0);
    const std::uint16_t height = s16(-font.height, "font height");
    const int slot = newSlot();
    {
        Record r(*this, wmf::META_CREATEFONTINDIRECT);
        // A negative height asks for the character (em) height rather than the cell height.
        r.u16(height).u16(0).u16(0).u16(0).u16(static_cast<std::uint32_t>(font.weight));
        r.bytes(std::string{static_cast<char>(font.italic ? 1 : 0), static_cast<char>(font.underline ? 1 : 0),
                            0 /*strike out*/, 0 /*ANSI_CHARSET*/, 0, 0, 0, 0});
        r.bytes(face).bytes(std::string_view("\0", 1));
        r.end();
    }
    selectObject(slot);
    font_ = slot;
    fonts_.push_back(KeptFont{font, slot, ++fontUses_});
    if (fonts_.size() > kKeptFonts) {
        // The font used longest ago leaves the table (never the one just selected).
        auto oldest = fonts_.begin();
        for (auto it = fonts_.begin(); it != fonts_.end(); ++it)
            if (it->lastUse < oldest->lastUse) oldest = it;
        deleteObject(oldest->slot);
        fonts_.erase(oldest);
    }
}

void WmfWriter::selectPen(int width, Rgb colour, bool none) {
    if (pen_ >= 0 && none == penNone_ && (none || (width == penWidth_ && colour == penColour_))) return;
    const std::uint16_t w = s16(none ? 0 : width, "pen width");
    const int slot = newSlot();
    Record(*this, wmf::META_CREATEPENINDIRECT).u16(none ? kPsNull : kPsSolid).u16(w).u16(0).colour(colour).end();
    selectObject(slot);
    const int old = pen_;
    pen_ = slot;
    penNone_ = none;
    penWidth_ = width;
    penColour_ = colour;
    deleteObject(old);
}

void WmfWriter::selectBrush(bool solid, Rgb colour) {
    if (brush_ >= 0 && solid == brushSolid_ && (!solid || colour == brushColour_)) return;
    const int slot = newSlot();
    Record(*this, wmf::META_CREATEBRUSHINDIRECT).u16(solid ? kBsSolid : kBsNull).colour(colour).u16(0).end();
    selectObject(slot);
    const int old = brush_;
    brush_ = slot;
    brushSolid_ = solid;
    brushColour_ = colour;
    deleteObject(old);
}

void WmfWriter::setTextColour(Rgb colour) {
    if (textColourSet_ && colour == textColour_) return;
    Record(*this, wmf::META_SETTEXTCOLOR).colour(colour).end();
    textColourSet_ = true;
    textColour_ = colour;
}

void WmfWriter::setTextAlign(std::uint16_t align) {
    if (textAlign_ == align) return;
    Record(*this, wmf::META_SETTEXTALIGN).u16(align).end();
    textAlign_ = align;
}

void WmfWriter::text(int x, int y, std::string_view utf8, const WmfFont& font, Rgb colour) {
    text(WmfBox{x, y, x, y}, utf8, font, TextAlign::Left, colour);
}

void WmfWriter::text(const WmfBox& box, std::string_view utf8, const WmfFont& font, TextAlign align, Rgb colour) {
    // Plain ASCII is the same in CP1252: only other texts need converting.
    std::string converted;
    std::string_view bytes = utf8;
    if (!std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        converted = utf8ToCp1252(utf8);
        bytes = converted;
    }
    if (bytes.empty()) return;
    // Readers of page markers take a text record into a 4096-byte buffer whose text area holds
    // 2048 bytes; a longer text would not be seen whole.
    if (bytes.size() > 2048) {
        throw WmfError("page image: text of " + std::to_string(bytes.size()) + " characters (at most 2048)", 0);
    }
    int x = box.left;
    std::uint16_t flags = 0;  // TA_TOP | TA_LEFT
    if (align == TextAlign::Centre) {
        x = box.left + (box.right - box.left) / 2;
        flags = wmf::TA_CENTER;
    } else if (align == TextAlign::Right) {
        x = box.right;
        flags = wmf::TA_RIGHT;
    }
    const std::uint16_t px = s16(x, "text x"), py = s16(box.top, "text y");
    selectFont(font);
    setTextColour(colour);
    setTextAlign(flags);
    Record(*this, wmf::META_EXTTEXTOUT).u16(py).u16(px).u16(static_cast<std::uint32_t>(bytes.size())).u16(0).bytes(bytes).end();
    if (bytes.find(kPageCountMark) != std::string_view::npos) holdsPageCountMark_ = true;
}

void WmfWriter::line(int x1, int y1, int x2, int y2, int penWidth, Rgb colour) {
    const std::uint16_t a = s16(x1, "line x"), b = s16(y1, "line y"), c = s16(x2, "line x"), d = s16(y2, "line y");
    if (penWidth < 0) throw WmfError("page image: pen width " + std::to_string(penWidth), 0);
    selectPen(penWidth, colour, false);
    Record(*this, wmf::META_MOVETO).u16(b).u16(a).end();
    Record(*this, wmf::META_LINETO).u16(d).u16(c).end();
}

void WmfWriter::rectangle(const WmfBox& box, int penWidth, Rgb pen, bool filled, Rgb fill) {
    const std::uint16_t l = s16(box.left, "box left"), t = s16(box.top, "box top"),
                        r = s16(box.right, "box right"), bt = s16(box.bottom, "box bottom");
    selectPen(penWidth < 0 ? 0 : penWidth, pen, penWidth < 0);
    selectBrush(filled, fill);
    Record(*this, wmf::META_RECTANGLE).u16(bt).u16(r).u16(t).u16(l).end();
}

void WmfWriter::image(const WmfBox& box, const WmfBitmap& bm) {
    if (bm.bitsPerPixel != 24 && bm.bitsPerPixel != 1) {
        throw WmfError("page image: bitmap of " + std::to_string(bm.bitsPerPixel) + " bits per pixel (24 or 1)", 0);
    }
    if (bm.width <= 0 || bm.height <= 0 || bm.width > 32767 || bm.height > 32767) {
        throw WmfError("page image: bitmap of " + std::to_string(bm.width) + " x " + std::to_string(bm.height) + " pixels", 0);
    }
    const std::size_t w = static_cast<std::size_t>(bm.width), h = static_cast<std::size_t>(bm.height);
    const std::size_t rowIn = bm.bitsPerPixel == 24 ? w * 3 : (w + 7) / 8;
    if (bm.pixels.size() != rowIn * h) {
        throw WmfError("page image: bitmap of " + std::to_string(bm.width) + " x " + std::to_string(bm.height) +
                           " pixels needs " + std::to_string(rowIn * h) + " bytes, has " + std::to_string(bm.pixels.size()),
                       0);
    }
    const std::uint16_t l = s16(box.left, "image left"), t = s16(box.top, "image top");
    const std::uint16_t dw = s16(box.right - box.left, "image width"), dh = s16(box.bottom - box.top, "image height");
    const std::size_t stride = ((w * static_cast<std::size_t>(bm.bitsPerPixel) + 31) / 32) * 4;

    std::string rows(stride * h, '\0');
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* in = bm.pixels.data() + (h - 1 - y) * rowIn;
        char* out = rows.data() + y * stride;
        if (bm.bitsPerPixel == 1) {
            std::memcpy(out, in, rowIn);
        } else {
            for (std::size_t x = 0; x < w; ++x) {
                out[3 * x] = static_cast<char>(in[3 * x + 2]);
                out[3 * x + 1] = static_cast<char>(in[3 * x + 1]);
                out[3 * x + 2] = static_cast<char>(in[3 * x]);
            }
        }
    }
    Record p(*this, wmf::META_STRETCHDIB);
    p.u32(kSrcCopy).u16(0 /*DIB_RGB_COLORS*/);
    p.u16(static_cast<std::uint32_t>(h)).u16(static_cast<std::uint32_t>(w)).u16(0).u16(0);
    p.u16(dh).u16(dw).u16(t).u16(l);
    // BITMAPINFOHEADER, bottom-up rows
    p.u32(40).u32(static_cast<std::uint32_t>(w)).u32(static_cast<std::uint32_t>(h)).u16(1);
    p.u16(static_cast<std::uint32_t>(bm.bitsPerPixel)).u32(0).u32(static_cast<std::uint32_t>(stride * h));
    p.u32(0).u32(0).u32(bm.bitsPerPixel == 1 ? 2 : 0).u32(0);
    if (bm.bitsPerPixel == 1) {
        p.colour({255, 255, 255}).colour({0, 0, 0});  // a clear bit is white, a set bit black
    }
    p.bytes(rows);
    p.end();
}

std::vector<std::uint8_t> WmfWriter::bytes() const {
    constexpr std::size_t kEofBytes = 6;
    std::vector<std::uint8_t> out = placeableHeader(width_, height_);
    const auto header = metafileHeader(body_.size() + kEofBytes, static_cast<std::uint16_t>(maxObjects_),
                                       std::max<std::uint32_t>(maxRecord_, kEofBytes / 2));
    out.reserve(out.size() + header.size() + body_.size() + kEofBytes);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), body_.begin(), body_.end());
    std::uint32_t ignored = 0;
    appendRecord(out, wmf::META_EOF, {}, &ignored);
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
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw WmfError("page image " + path + ": can't be opened", 0);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) throw WmfError("page image " + path + ": can't be read", 0);
    }
    const WmfPage page = readWmf(file, path);
    const std::string count = std::to_string(total);

    int changed = 0;
    std::vector<std::uint8_t> body;
    std::uint32_t maxRecord = 0;
    for (const WmfRecord& r : page.records) {
        const bool isText = r.function == wmf::META_EXTTEXTOUT || r.function == wmf::META_TEXTOUT;
        std::string text = isText ? recordText(r) : std::string();
        bool replaced = false;
        for (std::size_t at = text.find(kPageCountMark); at != std::string::npos;
             at = text.find(kPageCountMark, at + count.size())) {
            text.replace(at, kPageCountMark.size(), count);
            replaced = true;
        }
        if (!replaced) {
            appendRecord(body, r.function, r.params, &maxRecord);
            continue;
        }
        ++changed;
        Params p;
        if (r.function == wmf::META_TEXTOUT) {
            const auto [x, y] = recordTextPoint(r);
            p.u16(static_cast<std::uint32_t>(text.size())).bytes(text).pad();
            p.u16(static_cast<std::uint16_t>(y)).u16(static_cast<std::uint16_t>(x));
        } else {
            const std::uint16_t options = r.u16(3);
            p.u16(r.u16(0)).u16(r.u16(1)).u16(static_cast<std::uint32_t>(text.size())).u16(options);
            if (options & (wmf::ETO_OPAQUE | wmf::ETO_CLIPPED)) p.u16(r.u16(4)).u16(r.u16(5)).u16(r.u16(6)).u16(r.u16(7));
            p.bytes(text);
        }
        appendRecord(body, r.function, p.out(), &maxRecord);
    }
    if (changed == 0) return 0;

    // Both headers stay as they were but for the metafile's size and largest record.
    std::vector<std::uint8_t> out(file.begin(), file.begin() + wmf::kPlaceableSize + wmf::kHeaderSize);
    const auto patch = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[wmf::kPlaceableSize + at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    patch(6, static_cast<std::uint32_t>((wmf::kHeaderSize + body.size()) / 2));
    patch(12, maxRecord);
    out.insert(out.end(), body.begin(), body.end());
    kel::os::writeScratchFile(path, std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
    return changed;
}

}  // namespace kel::re
