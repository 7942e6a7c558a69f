#include "pdf/wmf_parser.h"


#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/os/env.h"
#include "platform/os/os.h"
#include "platform/reportengine/wmf_reader.h"

namespace kel::pdf {
namespace {

constexpr std::size_t kPlaceableSize = kel::re::wmf::kPlaceableSize;
constexpr std::size_t kRecordHeader = 6;  // a record's size (two words) and function

// Where a META_EXTTEXTOUT record's string starts among its parameters: after y, x, count and
// options, and after the clipping rectangle when the options say it is there.
std::size_t textStart(const kel::re::WmfRecord& record) {
    const bool rect = (record.u16(3) & (kel::re::wmf::ETO_OPAQUE | kel::re::wmf::ETO_CLIPPED)) != 0;
    return rect ? 16 : 8;
}

// The first `size` bytes of a file; false when it has fewer or can't be read.
bool readHeader(const std::string& name, unsigned char* out, std::size_t size) {
    std::unique_ptr<kel::os::ReadableFile> file;
    if (kel::os::env().openForReading(name, file) != 0) return false;
    std::size_t have = 0;
    while (have < size) {
        std::size_t n = 0;
        if (file->read(reinterpret_cast<char*>(out) + have, size - have, n) != 0 || n == 0) break;
        have += n;
    }
    return have == size;
}

}  // namespace

kel::rt::LONG WmfParserClass::ParseHeader(const unsigned char* bytes, std::size_t size, kel::rt::REAL& width,
                                          kel::rt::REAL& height, kel::rt::REAL& leftMargin, kel::rt::REAL& topMargin) {
    kel::re::PlaceableHeader header;
    if (!bytes || !kel::re::readPlaceableHeader({bytes, size}, header)) return -1;
    if (header.inch == 0) return -1;  // no size can be taken from a header without units per inch
    const double unit = 72.0 / header.inch;
    if (width == 0) width = (header.right - header.left) * unit;
    if (height == 0) height = (header.bottom - header.top) * unit;
    leftMargin = 0;
    topMargin = 0;
    return 0;
}

kel::rt::LONG WmfParserClass::ParseFile(std::string_view fileName, kel::rt::LONG pageNo, kel::rt::REAL& width,
                                        kel::rt::REAL& height, kel::rt::REAL& leftMargin,
                                        kel::rt::REAL& topMargin) {
    const bool walk = !ReadsHeadersOnly();
    const std::string name(kel::rt::clipText(fileName));
    std::vector<unsigned char> bytes;
    unsigned char aph[kPlaceableSize];
    if (walk) {
        if (!kel::os::readWholeFile(name, bytes) || bytes.size() < sizeof aph) return -1;
        std::memcpy(aph, bytes.data(), sizeof aph);
    } else if (!readHeader(name, aph, sizeof aph)) {  // the size only: every page is asked, one read each
        return -1;
    }
    if (ParseHeader(aph, sizeof aph, width, height, leftMargin, topMargin) != 0) return -1;
    if (!walk) return 0;
    kel::re::PlaceableHeader header;
    kel::re::readPlaceableHeader(aph, header);  // read by ParseHeader already
    const std::int16_t left = header.left, top = header.top;
    const double unit = 72.0 / header.inch;

    // The records as the report engine's strict reader reads them; a page it refuses is a fault.
    kel::re::WmfPage page;
    try {
        page = kel::re::readWmf(bytes, name);
    } catch (const kel::re::WmfError&) {
        return -1;
    }
    bool changed = false;
    for (const kel::re::WmfRecord& record : page.records) {
        if (record.function != kel::re::wmf::META_EXTTEXTOUT) continue;
        const std::string text = kel::re::recordText(record);
        const std::string_view str(text);
        WmfObject obj;
        bool add = false;
        bool rewrite = false;
        std::string remainder;
        if (PARSEALL != 0) {
            obj.TEXTFIELD = kel::rt::clipText(str);
            add = true;
        } else {
            for (const auto& def : WMFMARKQ) {
                const std::string_view marker = def.MARKER.view();
                if (marker.empty() || str.substr(0, marker.size()) != marker) continue;
                obj.OBJTYPE = def.TYPE;
                obj.MARKER = marker;
                obj.USER = def.USER;
                remainder = std::string(kel::rt::clipText(str.substr(marker.size())));
                obj.TEXTFIELD = remainder;
                if (def.TYPE == kMarkerFileName) LASTFILENAME = remainder;
                else add = true;
                rewrite = true;
                break;
            }
        }
        if (add) {
            const auto [x, y] = kel::re::recordTextPoint(record);
            obj.PAGENO = pageNo;
            obj.XPOS = (x + left) * unit + leftMargin;
            obj.YPOS = height - (y + top) * unit - topMargin;
            obj.TOPMARGIN = topMargin;
            obj.LEFTMARGIN = leftMargin;
            obj.PAGEWIDTH = width;
            obj.PAGEHEIGHT = height;
            WMFOBJQ.push_back(obj);
        }
        if (rewrite) {
            // The marker disappears from the page: its text (and the spacing array behind it, to
            // the record's end) becomes blanks, a watermark marker keeping only its remainder.
            const std::size_t area = kRecordHeader + textStart(record);
            const std::size_t end = kRecordHeader + record.params.size();
            if (end > area) {
                unsigned char* at = bytes.data() + record.offset;
                std::memset(at + area, ' ', end - area);
                if (obj.OBJTYPE == kMarkerWatermark)
                    std::memcpy(at + area, remainder.data(), std::min(remainder.size(), end - area));
                changed = true;
            }
        }
    }
    if (changed) {
        try {
            kel::os::writeFileAtomically(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        } catch (const kel::Error&) {
            return -1;
        }
    }
    return 0;
}

kel::rt::LONG WmfParserClass::GetObject(kel::rt::LONG n, kel::rt::LONG& objType, kel::rt::LONG& pageNo,
                                        kel::rt::REAL& x, kel::rt::REAL& y, kel::rt::LONG& user,
                                        std::string& text) {
    if (n < 1 || n > Records()) return -1;
    LASTINDEX = n;
    const WmfObject& o = WMFOBJQ[static_cast<std::size_t>(n - 1)];
    objType = o.OBJTYPE;
    pageNo = o.PAGENO;
    x = o.XPOS;
    y = o.YPOS;
    user = o.USER;
    text = o.TEXTFIELD.str();
    return 0;
}

}  // namespace kel::pdf
