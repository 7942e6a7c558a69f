/*
 * Wraps one creation library document in calls that check their arguments, pass them on and turn
 * the library's code into 0 or -1. NewDocument fills PDFDOC, which nearly every later call needs;
 * AddImageFile or AddImageBytes then loads handles into PTRIMAGEARRAY, AddPage sets LASTPAGEID,
 * and PlaceImage joins the two before EndPage. WriteDocument sends the result to a file and Close
 * releases everything. LASTERRORCODE is shared by these calls, so a caller must read it before
 * making the next one.
 */
#include "pdf/pdf_creator.h"

#include <cstring>

#include "pdf/file_name_parts.h"
#include "platform/pdfmake/pdfmake.h"

namespace kel::pdf {

namespace pm = kel::pdfmake;
using kel::rt::LONG;

// The pointer is cleared with the memory, so PlaceImage refuses until a new array is loaded and a
// later Close can't free the same array twice.
void PdfCreatorClass::freeImages() {
    pm::PDM_Free(PTRIMAGEARRAY);
    PTRIMAGEARRAY = nullptr;
}

// May be called repeatedly, since a zero handle skips the release. Reset also clears FILENAME and
// LASTERRORCODE, so read an error code, or WriteFailureReason, before closing.
void PdfCreatorClass::Close() {
    freeImages();
    if (PDFDOC != 0) pm::PDM_ReleaseDocument(PDFDOC);
    PDFDOC = 0;
    PAGEINIT = 0;
    IMAGECOUNT = 0;
    LASTPAGEID = 0;
    Reset();
}

// The annotation style needs PDFDOC set, so it follows the handle. Its result doesn't decide the
// answer: LASTERRORCODE is overwritten at the end, and only a missing handle gives -1.
LONG PdfCreatorClass::NewDocument(kel::rt::BYTE blankName, LONG option, std::string_view name) {
    LASTERRORCODE = 0;
    if (PDFDOC != 0) return LASTERRORCODE = -1;
    std::int32_t doc = 0;
    const LONG answer = pm::PDM_NewDocumentEx(&doc, option);
    if (answer == 0) {
        PDFDOC = doc;
        SetAnnotsInfo(255, 0xFF0000, 0, 1, 4, 0, 0);
        FILENAME = blankName != 0 ? std::string() : std::string(trimBlanks(name));
        freeImages();
    }
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    LASTERRORCODE = 0;
    return 0;
}

LONG PdfCreatorClass::SetAnnotsInfo(LONG opacity, LONG color, LONG flags, LONG borderWidth, LONG borderType,
                                    LONG dashCount, LONG dashArray) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    pm::AnnotInfo info;
    // The library takes opacity as a fraction: 255 becomes 1.0 and 51 becomes 0.2.
    info.opacity = opacity / 255.0;
    info.color = color;
    info.flags = flags;
    info.borderWidth = borderWidth;
    info.borderType = borderType;
    info.dashCount = dashCount;
    // A dash array is an address in the record's layout; this system passes none.
    info.dashArray = nullptr;
    if (dashArray != 0) return LASTERRORCODE = -1;
    LASTERRORCODE = pm::PDM_SetAnnotsInfo(PDFDOC, &info);
    // A positive library answer counts as success here, and LASTERRORCODE is itself reduced to 0
    // or -1, so the library's own code isn't kept.
    return LASTERRORCODE = byTopBit(LASTERRORCODE) == 0 ? 0 : -1;
}

LONG PdfCreatorClass::SetCompression(LONG enable, LONG text, LONG ascii, LONG color, LONG jpegQuality,
                                     LONG indexed, LONG mono) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    // Switched off means the library isn't called at all: its present settings stay and the answer
    // is 0.
    if (enable == 0) return 0;
    LASTERRORCODE = pm::PDM_SetCompression(PDFDOC, text, ascii, color, jpegQuality, indexed, mono);
    return LASTERRORCODE == 0 ? 0 : -1;
}

LONG PdfCreatorClass::EnableLinkAnalyzer(LONG on) {
    LASTERRORCODE = pm::PDM_EnableLinkAnalyzer(PDFDOC, on);
    return LASTERRORCODE == 0 ? 0 : -1;
}

LONG PdfCreatorClass::SetEmbeddingOptions(kel::rt::BYTE first, kel::rt::BYTE second, kel::rt::BYTE third) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    // Each option is a plain 0 or 1; anything larger is refused before the library sees it.
    if (first > 1 || second > 1 || third > 1) return LASTERRORCODE = -1;
    LASTERRORCODE = pm::PDM_SetEmbeddingOptions(PDFDOC, first, second, third);
    return LASTERRORCODE == 0 ? 0 : -1;
}

LONG PdfCreatorClass::ClearNoEmbedList() {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    LASTERRORCODE = pm::PDM_ClearNoEmbeddList(PDFDOC);
    return LASTERRORCODE == 0 ? 0 : -1;
}

// Only modes 1 and 2 with a name that isn't blank reach the library. The name is trimmed first and
// then cut to 127 bytes.
LONG PdfCreatorClass::SetFontEmbedding(LONG mode, std::string_view fontName) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    const auto name = trimBlanks(fontName);
    if (name.empty() || (mode != 1 && mode != 2)) return LASTERRORCODE = -1;
    const std::string n(name.substr(0, 127));
    LASTERRORCODE = pm::PDM_SetFontEmbeddA(PDFDOC, n.c_str(), mode);
    return LASTERRORCODE == 0 ? 0 : -1;
}

// Replaces the loaded images rather than adding to them. The old array and count go first, so
// after a failure no image can be placed.
LONG PdfCreatorClass::AddImageFile(std::string_view fileName) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    IMAGECOUNT = 0;
    freeImages();
    // A file name is held whole: a cut path would name another file.
    const std::string name(clipRight(fileName));
    // A null array makes this call a query for the number of images. It is repeated once if the
    // first answer isn't positive; a three-image file then gets an array of three handles, filled
    // by the call below.
    LONG count = pm::PDM_AddImageExA(PDFDOC, name.c_str(), nullptr, 0);
    if (count <= 0) count = pm::PDM_AddImageExA(PDFDOC, name.c_str(), nullptr, 0);
    LASTERRORCODE = count;
    if (count < 0) return -1;
    if (count == 0) return LASTERRORCODE = -1;
    // The array comes from the library's allocator because freeImages returns it with PDM_Free;
    // new or malloc would not match.
    auto* array = static_cast<LONG*>(pm::PDM_Alloc(static_cast<std::size_t>(count) * sizeof(LONG)));
    if (!array) return LASTERRORCODE = -1;
    LASTERRORCODE = pm::PDM_AddImageExA(PDFDOC, name.c_str(), array, count);
    // On failure the array is still local and must be freed here. LASTERRORCODE keeps the
    // library's negative code although the method answers -1.
    if (LASTERRORCODE < 0) {
        pm::PDM_Free(array);
        return -1;
    }
    PTRIMAGEARRAY = array;
    IMAGECOUNT = count;
    LASTERRORCODE = 0;
    return 0;
}

LONG PdfCreatorClass::AddImageBytes(const std::vector<std::uint8_t>& bytes) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    IMAGECOUNT = 0;
    freeImages();
    // A picture file holds one image: it is read once, straight into its handle.
    auto* array = static_cast<LONG*>(pm::PDM_Alloc(sizeof(LONG)));
    if (!array) return LASTERRORCODE = -1;
    LASTERRORCODE = pm::PDM_AddImageBytes(PDFDOC, bytes.data(), bytes.size(), array, 1);
    if (LASTERRORCODE < 0) {
        pm::PDM_Free(array);
        return -1;
    }
    PTRIMAGEARRAY = array;
    // The library's answer is the image count, so it is saved before LASTERRORCODE is set to 0 for
    // success.
    IMAGECOUNT = LASTERRORCODE;
    LASTERRORCODE = 0;
    return 0;
}

LONG PdfCreatorClass::SetPageCountMark(LONG on) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    LASTERRORCODE = pm::PDM_SetPageCountMark(PDFDOC, on);
    return LASTERRORCODE == 0 ? 0 : -1;
}

LONG PdfCreatorClass::SetDirectOutput(std::string_view fileName) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    // A string_view need not end in a null character, which the library's C string parameter
    // needs, hence the copy.
    const std::string name(fileName);
    LASTERRORCODE = pm::PDM_SetDirectOutputA(PDFDOC, name.c_str());
    return LASTERRORCODE == 0 ? 0 : -1;
}

LONG PdfCreatorClass::AddPage(kel::rt::BYTE orientation, LONG units, kel::rt::REAL width, kel::rt::REAL height,
                              kel::rt::REAL lrMargin, kel::rt::REAL tbMargin) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    // The sizes are tested as !(width > 0) so that a NaN is refused along with zero and negative
    // values. Margins may be 0.
    if (orientation > 1 || !(width > 0) || !(height > 0) || lrMargin < 0 || tbMargin < 0) return LASTERRORCODE = -1;
    PAGEORIENTATION = orientation;
    double factor = 0;
    if (units == kUnitThousandths) factor = 72.0 / 1000.0;
    else if (units == kUnitMillimetres) factor = 72.0 / 25.4;
    else if (units == kUnitPoints) factor = 1.0;
    // Sizes are kept in points: 8500 thousandths of an inch become 612, and 210 mm become about
    // 595.28. An unknown unit leaves the factor at 0, so the sizes and margins already held are
    // used again.
    if (factor != 0) {
        PAGEWIDTH = width * factor;
        PAGEHEIGHT = height * factor;
        PAGELRMARGIN = lrMargin * factor;
        PAGETBMARGIN = tbMargin * factor;
    }
    PAGEINIT = 1;
    std::int32_t page = 0;
    // Only the arguments are swapped for landscape: a stored 612 by 792 goes to the library as 792
    // by 612, while PAGEWIDTH and PAGEHEIGHT keep their values.
    const bool landscape = orientation == 1;
    LASTERRORCODE = pm::PDM_AddPage(PDFDOC, landscape ? PAGEHEIGHT : PAGEWIDTH, landscape ? PAGEWIDTH : PAGEHEIGHT, &page);
    if (LASTERRORCODE == 0) LASTPAGEID = page;
    return LASTERRORCODE == 0 ? 0 : -1;
}

LONG PdfCreatorClass::PlaceImage(LONG imageIndex, kel::rt::REAL x, kel::rt::REAL y, kel::rt::REAL width,
                                 kel::rt::REAL height) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0 || LASTPAGEID == 0) return LASTERRORCODE = -1;
    // Image numbers start at 1, so with three images loaded 1 to 3 pass and 0 or 4 is refused. The
    // subtraction below turns the number into an array index.
    if (x < 0 || y < 0 || imageIndex < 1 || imageIndex > IMAGECOUNT || !PTRIMAGEARRAY) return LASTERRORCODE = -1;
    const LONG image = PTRIMAGEARRAY[imageIndex - 1];
    // With WINCOMPATY set, y is subtracted from the image's own height: height 792 and y 0 give
    // 792. Otherwise y passes unchanged.
    const double libraryY = WINCOMPATY ? height - y : y;
    LASTERRORCODE = pm::PDM_PlaceImage(LASTPAGEID, image, x, libraryY, width, height);
    return LASTERRORCODE == 0 ? 0 : -1;
}

LONG PdfCreatorClass::EndPage() {
    LASTERRORCODE = 0;
    if (PAGEINIT == 0 || LASTPAGEID == 0) return LASTERRORCODE = -1;
    LASTERRORCODE = pm::PDM_EndPage(LASTPAGEID);
    return LASTERRORCODE == 0 ? 0 : -1;
}

LONG PdfCreatorClass::SetDocumentInfo(LONG kind, std::string_view text) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    const std::string value(text);
    LASTERRORCODE = pm::PDM_SetDocumentInfoA(PDFDOC, kind, value.c_str());
    return LASTERRORCODE == 0 ? 0 : -1;
}

LONG PdfCreatorClass::SetSecurity(LONG level, LONG permissions, std::string_view userPassword,
                                  std::string_view ownerPassword) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    // Trailing blanks are dropped before the cut to 255 bytes, so padding doesn't use up the
    // length.
    const std::string user(clipRight(userPassword).substr(0, 255));
    const std::string owner(clipRight(ownerPassword).substr(0, 255));
    // The key length follows from the level: 256 bits for level 3, 0 for any other.
    LASTERRORCODE = pm::PDM_SetSecurityA(PDFDOC, level, level == 3 ? 256 : 0, permissions, user.c_str(), owner.c_str());
    return LASTERRORCODE == 0 ? 0 : -1;
}

LONG PdfCreatorClass::SetVersion(LONG version) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    LASTERRORCODE = pm::PDM_SetVersion(PDFDOC, version);
    return LASTERRORCODE == 0 ? 0 : -1;
}

LONG PdfCreatorClass::SetViewerSettings(LONG layout, LONG mode, LONG preferences) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    LASTERRORCODE = pm::PDM_SetViewerSettings(PDFDOC, layout, mode, preferences);
    return LASTERRORCODE == 0 ? 0 : -1;
}

LONG PdfCreatorClass::GetFileKey(kel::pdfmake::FileKey& key) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    LASTERRORCODE = pm::PDM_GetFileKey(PDFDOC, &key);
    return LASTERRORCODE == 0 ? 0 : -1;
}

// The name is FILENAME as NewDocument stored it, or the one passed in; one with nothing but blanks
// is refused. LASTERRORCODE keeps the library's exact answer, while the method reduces it to -1
// for a negative and 0 otherwise.
LONG PdfCreatorClass::WriteDocument(kel::rt::BYTE useOwnName, LONG flags, LONG showMode, std::string_view fileName) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    const std::string name(clipRight(useOwnName != 0 ? std::string_view(FILENAME) : fileName));
    if (name.empty()) return LASTERRORCODE = -1;
    // Any showMode other than -1 adds bit 8 to the caller's flags; flags of 1 become 9.
    const LONG passFlags = showMode == -1 ? flags : (flags | 8);
    // The buffer is sized to the name: the system holds paths of any length.
    LASTERRORCODE = pm::PDM_WriteDocumentExA(PDFDOC, name.c_str(), static_cast<LONG>(name.size() + 1), passFlags, "");
    return byTopBit(LASTERRORCODE);
}

// The error is read from the open document, so this must run before Close; without a handle the
// text is empty.
std::string PdfCreatorClass::WriteFailureReason() const {
    const int err = PDFDOC == 0 ? 0 : pm::PDM_GetWriteError(PDFDOC);
    return err == 0 ? std::string() : std::string(std::strerror(err));
}

}  // namespace kel::pdf
