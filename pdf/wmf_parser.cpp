#include "pdf/wmf_parser.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace kel::pdf {
namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::uint16_t kExtTextOut = 0x0A32;
constexpr std::size_t kBufferSize = 4096;
constexpr std::size_t kFirstRecord = 40;  // placeable header (22) + metafile header (18)
constexpr std::size_t kEtoFixed = 14;     // length, function, y, x, count, options
constexpr std::size_t kEtoRect = 8;

std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::int16_t s16(const unsigned char* p) { return static_cast<std::int16_t>(u16(p)); }
std::uint32_t u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string_view clipRight(std::string_view s) {
    const auto last = s.find_last_not_of(' ');
    return last == std::string_view::npos ? s.substr(0, 0) : s.substr(0, last + 1);
}

// The first `size` bytes of a file; false when it has fewer or can't be read.
bool readHeader(const std::string& name, unsigned char* out, std::size_t size) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t have = 0;
    while (have < size) {
        const ssize_t n = ::read(fd, out + have, size - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return have == size;
}

}  // namespace

kel::rt::LONG WmfParserClass::ParseHeader(const unsigned char* bytes, std::size_t size, kel::rt::REAL& width,
                                          kel::rt::REAL& height, kel::rt::REAL& leftMargin, kel::rt::REAL& topMargin) {
    if (!bytes || size < 22 || u32(bytes) != kPlaceableKey) return -1;
    const std::int16_t left = s16(bytes + 6), top = s16(bytes + 8), right = s16(bytes + 10), bottom = s16(bytes + 12);
    const std::uint16_t scale = u16(bytes + 14);
    if (scale == 0) return -1;  // no size can be taken from a header without units per inch
    const double unit = 72.0 / scale;
    if (width == 0) width = (right - left) * unit;
    if (height == 0) height = (bottom - top) * unit;
    leftMargin = 0;
    topMargin = 0;
    return 0;
}

kel::rt::LONG WmfParserClass::ParseFile(std::string_view fileName, kel::rt::LONG pageNo, kel::rt::REAL& width,
                                        kel::rt::REAL& height, kel::rt::REAL& leftMargin,
                                        kel::rt::REAL& topMargin) {
    const bool walk = !ReadsHeadersOnly();
    const std::string name(clipRight(fileName));
    unsigned char aph[22];
    std::fstream file;
    if (walk) {
        file.open(name, std::ios::in | std::ios::out | std::ios::binary);
        if (!file || !file.read(reinterpret_cast<char*>(aph), sizeof aph)) return -1;
    } else if (!readHeader(name, aph, sizeof aph)) {  // the size only: every page is asked, one read each
        return -1;
    }
    if (ParseHeader(aph, sizeof aph, width, height, leftMargin, topMargin) != 0) return -1;
    if (!walk) return 0;
    const std::int16_t left = s16(aph + 6), top = s16(aph + 8);
    const double unit = 72.0 / u16(aph + 14);

    file.seekg(0, std::ios::end);
    const auto fileSize = static_cast<std::size_t>(file.tellg());
    std::size_t offset = kFirstRecord;
    unsigned char buf[kBufferSize];
    while (offset + 1 < fileSize) {
        file.clear();
        file.seekg(static_cast<std::streamoff>(offset));
        unsigned char head[6];
        if (!file.read(reinterpret_cast<char*>(head), sizeof head)) break;
        const std::uint32_t words = u32(head);
        const std::uint16_t function = u16(head + 4);
        if (function == 0 || words == 0) break;
        const std::size_t recordBytes = static_cast<std::size_t>(words) * 2;
        if (function == kExtTextOut) {
            const std::size_t take = std::min({recordBytes, kBufferSize, fileSize - offset});
            std::memset(buf, 0, sizeof buf);
            file.seekg(static_cast<std::streamoff>(offset));
            if (!file.read(reinterpret_cast<char*>(buf), static_cast<std::streamsize>(take))) break;
            if (take >= kEtoFixed) {
                const std::uint16_t etoY = u16(buf + 6), etoX = u16(buf + 8), count = u16(buf + 10);
                const std::uint16_t flags = u16(buf + 12);
                const std::size_t areaStart = kEtoFixed + ((flags & 0x0006) ? kEtoRect : 0);
                const std::size_t areaEnd = std::max(areaStart, take);
                const std::size_t areaCap = (flags & 0x0006) ? 2048 : 2056;
                const std::size_t areaSize = std::min(areaEnd - areaStart, areaCap);
                const std::string_view str(reinterpret_cast<const char*>(buf + areaStart),
                                           std::min<std::size_t>(count, areaSize));
                WmfObject obj;
                bool add = false;
                bool rewrite = false;
                std::string remainder;
                if (PARSEALL != 0) {
                    obj.TEXTFIELD = clipRight(str);
                    add = true;
                } else {
                    for (const auto& def : WMFMARKQ) {
                        const std::string_view marker = def.MARKER.view();
                        if (marker.empty() || str.substr(0, marker.size()) != marker) continue;
                        obj.OBJTYPE = def.TYPE;
                        obj.MARKER = marker;
                        obj.USER = def.USER;
                        remainder = std::string(clipRight(str.substr(marker.size())));
                        obj.TEXTFIELD = remainder;
                        if (def.TYPE == kMarkerFileName) LASTFILENAME = remainder;
                        else add = true;
                        rewrite = true;
                        break;
                    }
                }
                if (add) {
                    obj.PAGENO = pageNo;
                    obj.XPOS = (etoX + left) * unit + leftMargin;
                    obj.YPOS = height - (etoY + top) * unit - topMargin;
                    obj.TOPMARGIN = topMargin;
                    obj.LEFTMARGIN = leftMargin;
                    obj.PAGEWIDTH = width;
                    obj.PAGEHEIGHT = height;
                    WMFOBJQ.push_back(obj);
                }
                if (rewrite && areaEnd > areaStart) {
                    // The marker disappears from the page: its text area (and any spacing array
                    // behind it) becomes blanks, a watermark marker keeping only its remainder.
                    std::memset(buf + areaStart, ' ', areaEnd - areaStart);
                    if (obj.OBJTYPE == kMarkerWatermark) {
                        std::memcpy(buf + areaStart, remainder.data(), std::min(remainder.size(), areaEnd - areaStart));
                    }
                    file.clear();
                    file.seekp(static_cast<std::streamoff>(offset));
                    if (!file.write(reinterpret_cast<const char*>(buf), static_cast<std::streamsize>(take))) return -1;
                }
            }
        }
        offset += recordBytes;
    }
    file.flush();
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
