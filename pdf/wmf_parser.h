#pragma once
// WmfParserClass: reads a page image (a placeable Windows metafile) for the PDF run: its page
// size from the placeable header and, when marker definitions are registered (or PARSEALL is
// set), the text markers in its META_EXTTEXTOUT records, which it notes (page, position in points
// with y upward from the page's bottom, the text after the marker) and blanks in the file. The
// records are read by the report engine's strict reader; a page whose markers were blanked is
// written anew atomically (os::writeFileAtomically), so a reader sees the old page or the new.
//
// What a caller may rely on:
// - ParseFile answers 0 or -1. -1: the file can't be opened or read, its first 22 bytes are not a
//   placeable header (key 0x9AC6CDD7), or the header's units per inch is 0 (no size can be taken
//   from it); width and height are then left as passed. When it reads the records, also -1 for a
//   page the strict reader refuses and for a changed page that cannot be written.
// - A width or height passed in non-zero is kept (a fixed paper overrides the page's own size).
// - With no marker definitions and PARSEALL 0 only the first 22 bytes are read and the file is
//   neither opened for writing nor changed.
// - GetObject answers -1 for n outside 1..Records() and leaves its out-arguments untouched.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/values.h"

namespace kel::pdf {

// Marker types (WMQ:TYPE / OBJTYPE).
inline constexpr kel::rt::LONG kMarkerBookmark = 1;
inline constexpr kel::rt::LONG kMarkerAnnotation = 2;
inline constexpr kel::rt::LONG kMarkerWatermark = 3;
inline constexpr kel::rt::LONG kMarkerFileName = 4;

struct WmfMarker {                   // WMFMARKQ
    kel::rt::LONG TYPE = 0;
    kel::rt::LONG USER = 0;          // the predefined item the marker places
    kel::rt::CString<21> MARKER;
};

struct WmfObject {                   // WMFOBJQ
    kel::rt::LONG OBJTYPE = 0;
    kel::rt::LONG PAGENO = 0;
    kel::rt::REAL XPOS = 0, YPOS = 0, TOPMARGIN = 0, LEFTMARGIN = 0, PAGEWIDTH = 0, PAGEHEIGHT = 0;
    kel::rt::LONG USER = 0;
    kel::rt::CString<21> MARKER;
    kel::rt::CString<512> TEXTFIELD;
};

class WmfParserClass {
public:
    std::vector<WmfMarker> WMFMARKQ;
    std::vector<WmfObject> WMFOBJQ;
    kel::rt::LONG LASTINDEX = 0;
    kel::rt::BYTE PARSEALL = 0;
    kel::rt::String<270> LASTFILENAME;

    kel::rt::LONG ParseFile(std::string_view fileName, kel::rt::LONG pageNo, kel::rt::REAL& width,
                            kel::rt::REAL& height, kel::rt::REAL& leftMargin, kel::rt::REAL& topMargin);
    // The page size of a page image's first `size` bytes (its placeable header), as ParseFile
    // takes it; answers 0 or -1 alike. Reads nothing else and changes nothing here.
    static kel::rt::LONG ParseHeader(const unsigned char* bytes, std::size_t size, kel::rt::REAL& width,
                                     kel::rt::REAL& height, kel::rt::REAL& leftMargin, kel::rt::REAL& topMargin);
    kel::rt::LONG GetObject(kel::rt::LONG n, kel::rt::LONG& objType, kel::rt::LONG& pageNo,
                            kel::rt::REAL& x, kel::rt::REAL& y, kel::rt::LONG& user, std::string& text);
    kel::rt::LONG Records() const { return static_cast<kel::rt::LONG>(WMFOBJQ.size()); }
    // True while no marker is asked for and PARSEALL is off: ParseFile then only reads a file's
    // size from its header, changes nothing here, and may be called from several threads at once.
    bool ReadsHeadersOnly() const { return PARSEALL == 0 && WMFMARKQ.empty(); }
    void ClearMarkers(kel::rt::BYTE = 0) { WMFMARKQ.clear(); }
    std::string GetLastFileName() const { return LASTFILENAME.str(); }
};

}  // namespace kel::pdf
