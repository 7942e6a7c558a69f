/*
 * Wraps one document handle of the PDF tools library and turns plain calls into its calls. Init
 * creates the handle and ReadDocument fills it from a file; the other methods then change, sign or
 * count that document until WriteDocument saves it or Close deletes it. Page numbers come in
 * starting at 1 and go to the library starting at 0, and text is cut of trailing blanks before it
 * is converted. The last library answer stays in LASTERRORCODE while the return value is mostly
 * reduced to success or failure, so a caller reads the detail there before the next call resets
 * it.
 */
#include "pdf/pdf_tools.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "pdf/file_name_parts.h"
#include "pdf/pdf_watermarks.h"
#include "pdf/wide_text.h"
#include "platform/os/debuger.h"
#include "platform/os/env.h"
#include "platform/pdfmake/pdfmake.h"
#include "platform/pdftool/pdftool.h"

namespace kel::pdf {

namespace pt = kel::pdftool;
namespace pm = kel::pdfmake;
using kel::rt::LONG;
using kel::rt::REAL;

namespace {

// Gathers the look shared by the Add...Annotation methods. The result holds no pointer to the
// caller's data, so it only has to live as long as the library call it is passed to.
pm::AnnotInfo annotInfo(LONG opacity, LONG color, LONG flags, LONG borderWidth, LONG borderType, LONG dashCount) {
    pm::AnnotInfo info;
    // Opacity arrives as 0 to 255 and leaves as a fraction: 255 gives 1.0 and 51 gives 0.2. The
    // divisor must stay a floating-point number, since whole-number division would turn everything
    // below 255 into 0.
    info.opacity = opacity / 255.0;
    info.color = color;
    info.flags = flags;
    info.borderWidth = borderWidth;
    info.borderType = borderType;
    info.dashCount = dashCount;
    info.dashArray = nullptr;  // this system passes no dash array address
    return info;
}

// A signature's text as the tools library takes it: trailing blanks cut, converted in full.
bool signText(std::string_view text, std::u16string& out, LONG codePage) {
    const auto t = clipRight(text);
    // The size is in bytes: two for each input byte plus two for the closing zero, so "abc" asks
    // for 8. One input byte never needs more than one UTF-16 unit here, so the text always fits.
    return ToWide(static_cast<LONG>((t.size() + 1) * 2), t, out, codePage) == 0;
}

}  // namespace

// The code page follows UNICODE, which Init sets, so the same bytes convert differently before and
// after Init. bufferSize counts bytes, closing zero included, as the callers' (length + 1) * 2
// shows.
bool PdfToolsClass::wideText(LONG bufferSize, std::string_view text, std::u16string& out) {
    return ToWide(bufferSize, text, out, UNICODE ? kUtf8CodePage : kAnsiCodePage) == 0;
}

// Creates the empty document the other methods work on and fixes how later text is read (UTF-8 or
// ANSI, by the unicode argument). With blankName set the name argument is ignored and FILENAME is
// emptied; otherwise FILENAME becomes the name that ReadDocument and WriteDocument use when told
// to use their own.
LONG PdfToolsClass::Init(kel::rt::BYTE blankName, kel::rt::BYTE unicode, std::string_view name) {
    LASTERRORCODE = 0;
    // A second Init is refused while a document is held, because overwriting PDFDOC would lose the
    // only handle through which it can be deleted.
    if (PDFDOC != 0) return LASTERRORCODE = -1;
    std::int32_t doc = 0;
    LASTERRORCODE = pt::PDT_Init(&doc);
    // The handle is kept only on a non-negative answer. After a failure PDFDOC stays 0, which the
    // other methods test to answer -1 without calling the library.
    if (LASTERRORCODE >= 0) PDFDOC = doc;
    UNICODE = unicode;
    if (blankName != 0) {
        FILENAME.clear();
    } else {
        FILENAME = std::string(clipRight(name));
        if (UNICODE != 1) LASTERRORCODE = ToWide(520, FILENAME, FILENAMEW, kUtf8CodePage);
    }
    return byTopBit(LASTERRORCODE);
}

// Loads a file into the document made by Init. With useOwnName 0 the given name replaces FILENAME
// and stays there for later calls; otherwise the name already held is read. The return is just 0
// or -1, with the library's own code left in LASTERRORCODE.
LONG PdfToolsClass::ReadDocument(kel::rt::BYTE useOwnName, kel::rt::BYTE skipPassword, std::string_view fileName,
                                 std::string_view password) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    if (useOwnName == 0) FILENAME = std::string(trimBlanks(fileName));
    std::u16string wide;
    // File names are held whole (the buffer is sized to the name).
    if (FILENAME.empty() || ToWide(static_cast<LONG>((FILENAME.size() + 1) * 2), FILENAME, wide, kUtf8CodePage) != 0) {
        return LASTERRORCODE = -1;
    }
    LASTERRORCODE = pt::PDT_ReadDocumentW(PDFDOC, wide.c_str(), 0);
    // A protected file opens in two steps: the first read stops with kProtectedDocument, the
    // password is checked, and PDT_FinishReadDocument loads the rest. An unprotected file is
    // complete after the first read and skips this block.
    if (LASTERRORCODE == kProtectedDocument) {
        if (!skipPassword) {
            const std::string pw(clipRight(password));
            LASTERRORCODE = pt::PDT_CheckPassword(PDFDOC, pw.c_str(), static_cast<LONG>(pw.size()));
            // The password check answers 1 or 2 when it accepts the password, so both are folded
            // into 0, the value that means success in the rest of this method.
            if (LASTERRORCODE == 1 || LASTERRORCODE == 2) LASTERRORCODE = 0;
        }
        // A wrong password ends the read here and its code remains in LASTERRORCODE for the caller
        // to recognise. With skipPassword set, the code is still kProtectedDocument at this point,
        // so the read is finished without a password having been tried.
        if (LASTERRORCODE != kWrongPassword) LASTERRORCODE = pt::PDT_FinishReadDocument(PDFDOC, 0);
    }
    // Only an exact 0 counts as read. A positive code is a failure here, while Init, for one,
    // keeps its handle on any answer that is not negative.
    return LASTERRORCODE == 0 ? 0 : -1;
}

// Saves the document under FILENAME or the given name, then passes the saved file to OpenWithShell
// with showMode. A name given here is used for this write alone and does not replace FILENAME.
LONG PdfToolsClass::WriteDocument(kel::rt::BYTE useOwnName, LONG showMode, LONG flags, LONG keepDocument,
                                  std::string_view fileName) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    const std::string name(clipRight(useOwnName != 0 ? std::string_view(FILENAME) : fileName));
    std::u16string wide;
    if (name.empty() || ToWide(static_cast<LONG>((name.size() + 1) * 2), name, wide, kUtf8CodePage) != 0) {
        return LASTERRORCODE = -1;
    }
    LASTERRORCODE = pt::PDT_WriteDocumentW(PDFDOC, wide.c_str(), flags, keepDocument);
    // With keepDocument 0 the handle is given up even when the write failed, so a retry needs a
    // new Init and the whole document built again. Pass a nonzero value to go on working with it.
    if (keepDocument == 0) PDFDOC = 0;
    // Opening is tried only after a good write, and its answer then replaces the writer's. A
    // failed write is reported as -1 whatever code the library gave.
    if (LASTERRORCODE == 0) LASTERRORCODE = OpenWithShell(showMode, 0, 1, name, "");
    else LASTERRORCODE = -1;
    return byTopBit(LASTERRORCODE);
}

// Clearing PDFDOC after the delete makes a second Close harmless to the library: it finds 0 and
// deletes nothing. It also lets Init be called again on this object.
void PdfToolsClass::Close() {
    if (PDFDOC != 0) pt::PDT_Delete(PDFDOC);
    PDFDOC = 0;
    Reset();
}

// Answers the page count, or -1 when there is no document or the library fails. It overwrites
// LASTERRORCODE, which is why methods that use it partway through set that field back to 0 before
// going on.
LONG PdfToolsClass::GetPageCount() {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    std::int32_t count = 0;
    LASTERRORCODE = pt::PDT_GetPagesCount(PDFDOC, &count);
    if (LASTERRORCODE < 0) return -1;
    return count;
}

LONG PdfToolsClass::SetDocumentInfo(LONG kind, std::string_view text) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    const auto t = clipRight(text);
    std::u16string wide;
    // Room for the text and its closing zero: an empty text still asks for 2 bytes, so an empty
    // value converts and is passed on like any other.
    if (!wideText(static_cast<LONG>(t.size() * 2 + 2), t, wide)) return LASTERRORCODE = -1;
    LASTERRORCODE = pt::PDT_SetDocumentInfoW(PDFDOC, kind, wide.c_str());
    return byTopBit(LASTERRORCODE);
}

LONG PdfToolsClass::SetSpecVersion(LONG version, LONG) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    LASTERRORCODE = pt::PDT_SetSpecVersion(PDFDOC, version);
    return byTopBit(LASTERRORCODE);
}

LONG PdfToolsClass::SetPageLayout(LONG layout) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    LASTERRORCODE = pt::PDT_SetPageLayout(PDFDOC, layout);
    return byTopBit(LASTERRORCODE);
}

LONG PdfToolsClass::SetPageMode(LONG mode) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    LASTERRORCODE = pt::PDT_SetPageMode(PDFDOC, mode);
    return byTopBit(LASTERRORCODE);
}

LONG PdfToolsClass::SetViewerPrefs(LONG flags) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    LASTERRORCODE = pt::PDT_SetViewerPreferences(PDFDOC, flags);
    return byTopBit(LASTERRORCODE);
}

// Replaces the document's whole outline with the given entries, starting the insertion at entry 0
// under root item 0. An empty list changes nothing, so it cannot be used to remove bookmarks that
// are already there.
LONG PdfToolsClass::AddBookmarks(const std::vector<BookmarkEntry>& outline) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    if (outline.empty()) return 0;
    // The old items go first; otherwise calling this twice would leave both outlines in the
    // document.
    pt::PDT_BMDeleteAllItems(PDFDOC);
    InsertBookmarkItems(PDFDOC, 0, outline, 0, UNICODE);
    return 0;
}

// Copies a run of pages from source into this document, leaving both open. toPage -1 means through
// the last source page, and insertAt -1 means after the last page of this one.
LONG PdfToolsClass::InsertPagesTo(PdfToolsClass& source, LONG insertAt, LONG fromPage, LONG toPage) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0 || source.PDFDOC == 0) return LASTERRORCODE = -1;
    if (fromPage < 1) return LASTERRORCODE = -1;
    const LONG sourceCount = source.GetPageCount();
    // If the source count failed it is -1, and toPage becomes -1 too. The test against fromPage,
    // which is at least 1 by now, then refuses the call.
    if (toPage == -1) toPage = sourceCount;
    else if (toPage > sourceCount) return LASTERRORCODE = -1;
    if (toPage < fromPage) return LASTERRORCODE = -1;
    if (insertAt != -1) {
        const LONG count = GetPageCount();
        LASTERRORCODE = 0;
        // insertAt must name an existing page. With 4 pages, 4 inserts before the last one and 5
        // is refused; appending is asked for with -1 alone. An empty target therefore accepts only
        // -1.
        if (insertAt < 1 || insertAt > count) return LASTERRORCODE = -1;
    }
    // All three positions drop by one, except the append mark. Pages 2 to 5 inserted at page 3
    // become start 1, end 4 and insert before 2, so the copied pages stand ahead of the old page
    // 3.
    pt::PageRange range;
    range.startPage = fromPage - 1;
    range.endPage = toPage - 1;
    range.insertBefore = insertAt == -1 ? -1 : insertAt - 1;
    range.reserved = 0;
    LASTERRORCODE = pt::PDT_InsertPagesTo(source.PDFDOC, PDFDOC, &range, 1, 0);
    return byTopBit(LASTERRORCODE);
}

// Turns protection on first and sets the permissions afterwards. Level 0 ends after the first
// step, so its key length and permissions are not used.
LONG PdfToolsClass::SetSecurity(LONG level, LONG keyLength, LONG permissions, LONG, LONG,
                                std::string_view userPassword, std::string_view ownerPassword) {
    LASTERRORCODE = 0;
    // Each password is cut of trailing blanks and then to 255 bytes. A password that ends in a
    // blank is therefore set without it.
    const std::string user(clipRight(userPassword).substr(0, 255));
    const std::string owner(clipRight(ownerPassword).substr(0, 255));
    // Levels 3 and 2 fix the key length at 256 and 128 whatever the caller passed; other levels
    // use the caller's value.
    if (level == 3) keyLength = 256;
    else if (level == 2) keyLength = 128;
    LASTERRORCODE = pt::PDT_EnableSecurityEx(PDFDOC, level, user.c_str(), owner.c_str());
    if (LASTERRORCODE != 0) return -1;
    if (level == 0) return 0;
    LASTERRORCODE = pt::PDT_SetPermissions(PDFDOC, keyLength, permissions);
    return byTopBit(LASTERRORCODE);
}

// Signs the document with a key from a PFX file. pageIndex counts from 1 despite its name, and -1
// means the last page.
LONG PdfToolsClass::SignWithPfx(LONG pageIndex, kel::rt::BYTE, kel::rt::BYTE, REAL left, REAL top, REAL right,
                                REAL bottom, LONG, LONG, LONG flags, std::string_view pfxFile,
                                std::string_view pfxPassword, std::string_view reason, std::string_view location,
                                std::string_view contactInfo, std::string_view imageFile) {
    // Registered before anything can return, so the password is already masked in the log when a
    // later step fails.
    kel::os::Debuger::redact(clipRight(pfxPassword));  // never in a trace line or band log
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    std::u16string wReason, wLocation, wContact, wImage, wPassword, wFile;
    // File names are converted as UTF-8, while the texts and the password use CODEPAGE. One failed
    // conversion stops the call before the document is touched.
    if (!signText(reason, wReason, CODEPAGE) || !signText(location, wLocation, CODEPAGE) ||
        !signText(contactInfo, wContact, CODEPAGE) || !signText(imageFile, wImage, kUtf8CodePage) ||
        !signText(pfxPassword, wPassword, CODEPAGE) || !signText(pfxFile, wFile, kUtf8CodePage)) {
        return LASTERRORCODE = -1;
    }
    LONG page = pageIndex;
    if (pageIndex == -1) {
        std::int32_t count = 0;
        // Any nonzero answer stops here, positive ones included, because count is relied on only
        // after a plain 0.
        if (const LONG answer = pt::PDT_GetPagesCount(PDFDOC, &count); answer != 0) {
            LASTERRORCODE = answer;
            return byTopBit(answer);
        }
        page = count;  // -1: the signature goes on the last page
    }
    const pt::Rect rect{left, top, right, bottom};
    // The page goes over counted from 0: with -1 on a 12-page document, page is 12 and the library
    // gets 11.
    LASTERRORCODE = pt::PDT_SignDocumentUsingPFXW(PDFDOC, wFile.c_str(), wPassword.c_str(), page - 1, &rect,
                                                  wReason.c_str(), wLocation.c_str(), wContact.c_str(),
                                                  wImage.c_str(), flags);
    // The wide password copy is wiped before its memory is given back.
    std::fill(wPassword.begin(), wPassword.end(), u'\0');
    return byTopBit(LASTERRORCODE);
}

// The same steps as SignWithPfx, but the key comes from a certificate handle that is passed
// through and not released here. It has no password to mask or wipe. Changes to page choice or
// text conversion belong in both methods.
LONG PdfToolsClass::SignWithCertificate(LONG certificate, LONG pageIndex, kel::rt::BYTE, REAL left, REAL top,
                                        REAL right, REAL bottom, LONG, LONG, LONG, LONG flags,
                                        std::string_view reason, std::string_view location,
                                        std::string_view contactInfo, std::string_view imageFile) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    std::u16string wReason, wLocation, wContact, wImage;
    if (!signText(reason, wReason, CODEPAGE) || !signText(location, wLocation, CODEPAGE) ||
        !signText(contactInfo, wContact, CODEPAGE) || !signText(imageFile, wImage, kUtf8CodePage)) {
        return LASTERRORCODE = -1;
    }
    LONG page = pageIndex;
    if (pageIndex == -1) {
        std::int32_t count = 0;
        if (const LONG answer = pt::PDT_GetPagesCount(PDFDOC, &count); answer != 0) {
            LASTERRORCODE = answer;
            return byTopBit(answer);
        }
        page = count;  // -1: the signature goes on the last page
    }
    const pt::Rect rect{left, top, right, bottom};
    LASTERRORCODE = pt::PDT_SignDocumentW(PDFDOC, certificate, page - 1, &rect, wReason.c_str(), wLocation.c_str(),
                                          wContact.c_str(), wImage.c_str(), flags);
    return byTopBit(LASTERRORCODE);
}

// Runs the chosen steps in a fixed order and stops at the first negative answer, so a failed font
// step leaves the later ones undone. A positive answer does not stop it, and with no step chosen
// the result is that of a 0 code.
LONG PdfToolsClass::Optimize(kel::rt::BYTE fonts, kel::rt::BYTE namedDests, kel::rt::BYTE streams) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    if (fonts) {
        LASTERRORCODE = pt::PDT_OptimizeFonts(PDFDOC, 0);
        if (LASTERRORCODE < 0) return -1;
    }
    if (namedDests) {
        LASTERRORCODE = pt::PDT_OptimizeRemoveNamedDests(PDFDOC);
        if (LASTERRORCODE < 0) return -1;
    }
    if (streams) LASTERRORCODE = pt::PDT_OptimizeStreamCompression(PDFDOC);
    return byTopBit(LASTERRORCODE);
}

// Places a text watermark, on one page when placeType is kPlaceSinglePage and otherwise where
// placeType says. The page argument matters only in the single-page case.
LONG PdfToolsClass::AddTextWatermark(LONG mode, LONG color, LONG angle, REAL fontSize, REAL lineWidth, LONG placeType,
                                     LONG placeOrder, LONG align, REAL xOffset, REAL yOffset, LONG opacity, LONG page,
                                     std::string_view text, std::string_view fontName) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    pt::Watermark w;
    w.type = 0;
    std::u16string wFont, wText;
    const std::string font = StandardFontName(trimBlanks(fontName));
    // These limits are in bytes, so they stand for 64 and 256 UTF-16 units. The copies below check
    // no bounds, so the limits must stay in step with the sizes of w.fontName and w.text.
    if (ToWide(128, font, wFont, kAnsiCodePage) != 0 || !wideText(512, clipRight(text), wText)) {
        return LASTERRORCODE = -1;
    }
    std::copy(wFont.begin(), wFont.end(), w.fontName);
    std::copy(wText.begin(), wText.end(), w.text);
    w.fontSize = fontSize;
    w.mode = mode;
    w.lineWidth = lineWidth;
    w.fillColor = color;
    w.strokeColor = 0;
    w.angle = angle;
    w.placeType = placeType;
    w.placeOrder = placeOrder;
    w.align = align;
    w.xOffset = xOffset;
    w.yOffset = yOffset;
    w.opacity = opacity;
    // Declared outside the test because w.ranges points at it and the library reads it in the call
    // further down; inside the block it would be gone by then. Page 3 gives the range 2 to 2.
    pt::WatermarkRange range{page - 1, page - 1};
    if (placeType == kPlaceSinglePage) {
        w.numRanges = 1;
        w.ranges = &range;
    }
    LASTERRORCODE = pt::PDT_AddWatermark(PDFDOC, &w);
    return byTopBit(LASTERRORCODE);
}

// The image counterpart of AddTextWatermark, told apart by type 1 instead of 0. Two page numbers
// are involved: imagePage picks a page inside the image file, and page picks the document page to
// mark.
LONG PdfToolsClass::AddImageWatermark(LONG imagePage, LONG width, LONG height, LONG keepAspect, LONG angle,
                                      LONG placeType, LONG placeOrder, LONG align, REAL xOffset, REAL yOffset,
                                      LONG opacity, LONG page, std::string_view imageFile) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    pt::Watermark w;
    w.type = 1;
    std::u16string wFile;
    // The limit of 520 bytes is 260 UTF-16 units, and it bounds the unchecked copy into
    // w.fileName.
    if (ToWide(520, clipRight(imageFile), wFile, kUtf8CodePage) != 0) return LASTERRORCODE = -1;
    std::copy(wFile.begin(), wFile.end(), w.fileName);
    w.imagePageNumber = imagePage - 1;
    w.width = width;
    w.height = height;
    w.keepAspect = keepAspect;
    w.angle = angle;
    w.placeType = placeType;
    w.placeOrder = placeOrder;
    w.align = align;
    w.xOffset = xOffset;
    w.yOffset = yOffset;
    w.opacity = opacity;
    pt::WatermarkRange range{page - 1, page - 1};
    if (placeType == kPlaceSinglePage) {
        w.numRanges = 1;
        w.ranges = &range;
    }
    LASTERRORCODE = pt::PDT_AddWatermark(PDFDOC, &w);
    return byTopBit(LASTERRORCODE);
}

// Opens the overlay file in a second PdfToolsClass, works out which overlay page goes on which
// document page, and places them in one library call. The pattern says what happens when the
// overlay has fewer pages than the document.
LONG PdfToolsClass::AddOverlay(kel::rt::BYTE, LONG pattern, LONG alignment, std::string_view overlayFile,
                               std::string_view overlayPassword) {
    kel::os::Debuger::redact(clipRight(overlayPassword));
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    const LONG pages = GetPageCount();
    LASTERRORCODE = 0;
    if (pages < 1) return LASTERRORCODE = -1;
    auto overlay = std::make_unique<PdfToolsClass>();
    overlay->Init(1, 0, "");
    overlay->ReadDocument(0, 0, overlayFile, overlayPassword);
    const LONG overlayPages = overlay->GetPageCount();
    // An overlay without a usable page ends the call here, and the unique_ptr destroys the second
    // object on the way out.
    if (overlayPages < 1) return LASTERRORCODE = -1;
    // An overlay at least as long as the document needs no filling, so the pages pair one to one
    // and its extra pages go unused. The pattern is checked for a valid value only when the
    // overlay is shorter.
    if (overlayPages >= pages) pattern = 0;
    LONG n = 0;
    if (pattern == 0) n = std::min(pages, overlayPages);
    else if (pattern == 1 || pattern == 2) n = pages;
    else return LASTERRORCODE = -1;
    std::vector<pt::OverlayEntry> entries(static_cast<std::size_t>(n));
    LONG current = 1;
    for (LONG i = 1; i <= n; ++i) {
        entries[static_cast<std::size_t>(i - 1)] = {i - 1, current - 1, alignment};
        ++current;
        // For 5 document pages and 2 overlay pages, pattern 1 stays on the last one (1, 2, 2, 2,
        // 2) and pattern 2 starts over (1, 2, 1, 2, 1). Pattern 0 stops after two entries and
        // leaves pages 3 to 5 without an overlay.
        if (current > overlayPages) current = pattern == 2 ? 1 : overlayPages;
    }
    // The overlay document must still be open here, as its contents are read through its handle;
    // Kill comes only after the call.
    LASTERRORCODE = pt::PDT_PlaceContents(PDFDOC, overlay->PDFDOC, n, entries.data(), 0);
    const LONG answer = LASTERRORCODE;
    overlay->Kill();
    LASTERRORCODE = answer;
    return byTopBit(answer);
}

LONG PdfToolsClass::SetAnnotsInfo(const AnnotationStyle& style) {
    pm::AnnotInfo info;
    // M_OPACITY is passed as stored, without the division by 255 that annotInfo does for the
    // single annotations.
    info.opacity = style.M_OPACITY;
    info.color = style.M_COLOR;
    info.flags = style.M_FLAGS;
    info.borderWidth = style.M_WIDTH;
    info.borderType = style.M_TYPE;
    info.dashCount = style.M_DASHCOUNT;
    info.dashArray = nullptr;
    LASTERRORCODE = pt::PDT_SetAnnotsInfo(PDFDOC, &info);
    return byTopBit(LASTERRORCODE);
}

LONG PdfToolsClass::AddTextAnnotation(LONG page, LONG iconType, LONG opacity, REAL left, REAL top, REAL right,
                                      REAL bottom, LONG color, LONG flags, LONG borderWidth, LONG borderType,
                                      LONG dashCount, LONG, std::string_view title, std::string_view contents) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    const auto info = annotInfo(opacity, color, flags, borderWidth, borderType, dashCount);
    const pt::Rect rect{left, top, right, bottom};
    const std::string t(clipRight(title)), c(clipRight(contents));
    // UNICODE picks the library entry: the text is converted from UTF-8 for the wide one, or its
    // bytes go unchanged to the ANSI one. The other annotation methods that take a title follow
    // the same split.
    if (UNICODE) {
        std::u16string wt, wc;
        ToWide(static_cast<LONG>((t.size() + 1) * 2), t, wt, kUtf8CodePage);
        ToWide(static_cast<LONG>((c.size() + 1) * 2), c, wc, kUtf8CodePage);
        LASTERRORCODE = pt::PDT_AddTextAnnotationW(PDFDOC, page - 1, &rect, wt.c_str(), wc.c_str(), iconType, &info);
    } else {
        LASTERRORCODE = pt::PDT_AddTextAnnotationA(PDFDOC, page - 1, &rect, t.c_str(), c.c_str(), iconType, &info);
    }
    return byTopBit(LASTERRORCODE);
}

LONG PdfToolsClass::AddLinkAnnotation(LONG page, LONG opacity, LONG color, REAL left, REAL top, REAL right,
                                      REAL bottom, LONG flags, LONG borderWidth, LONG borderType, LONG dashCount,
                                      LONG, std::string_view url) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    const auto info = annotInfo(opacity, color, flags, borderWidth, borderType, dashCount);
    const pt::Rect rect{left, top, right, bottom};
    const std::string u(clipRight(url));
    // The address goes over as plain bytes whatever UNICODE says, since this call has no wide
    // branch.
    LASTERRORCODE = pt::PDT_AddLink(PDFDOC, page - 1, &rect, u.c_str(), &info);
    return byTopBit(LASTERRORCODE);
}

LONG PdfToolsClass::AddLineAnnotation(LONG page, LONG startX, LONG startY, LONG startStyle, LONG endX, LONG endY,
                                      LONG endStyle, LONG interiorColor, REAL left, REAL top, REAL right, REAL bottom,
                                      LONG opacity, LONG color, LONG flags, LONG borderWidth, LONG borderType,
                                      LONG dashCount, LONG, std::string_view title, std::string_view contents) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    const auto info = annotInfo(opacity, color, flags, borderWidth, borderType, dashCount);
    // The rectangle and the two end points are passed on independently. Nothing here derives one
    // from the other, so the caller must keep them in agreement.
    const pt::Rect rect{left, top, right, bottom};
    const pt::Point start{static_cast<double>(startX), static_cast<double>(startY)};
    const pt::Point end{static_cast<double>(endX), static_cast<double>(endY)};
    const std::string t(clipRight(title)), c(clipRight(contents));
    if (UNICODE) {
        std::u16string wt, wc;
        ToWide(static_cast<LONG>((t.size() + 1) * 2), t, wt, kUtf8CodePage);
        ToWide(static_cast<LONG>((c.size() + 1) * 2), c, wc, kUtf8CodePage);
        LASTERRORCODE = pt::PDT_AddLineAnnotationW(PDFDOC, page - 1, &rect, wt.c_str(), wc.c_str(), &start, &end,
                                                   startStyle, endStyle, interiorColor, &info);
    } else {
        LASTERRORCODE = pt::PDT_AddLineAnnotationA(PDFDOC, page - 1, &rect, t.c_str(), c.c_str(), &start, &end,
                                                   startStyle, endStyle, interiorColor, &info);
    }
    return byTopBit(LASTERRORCODE);
}

LONG PdfToolsClass::AddLaunchAnnotation(LONG page, kel::rt::BYTE noParameters, LONG operation, REAL left, REAL top,
                                        REAL right, REAL bottom, LONG opacity, LONG color, LONG flags, LONG borderWidth,
                                        LONG borderType, LONG dashCount, LONG, std::string_view fileName,
                                        std::string_view parameters) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    const auto info = annotInfo(opacity, color, flags, borderWidth, borderType, dashCount);
    const pt::Rect rect{left, top, right, bottom};
    const std::string f(clipRight(fileName)), p(clipRight(parameters));
    if (UNICODE) {
        std::u16string wf, wp;
        ToWide(static_cast<LONG>((f.size() + 1) * 2), f, wf, kUtf8CodePage);
        ToWide(static_cast<LONG>((p.size() + 1) * 2), p, wp, kUtf8CodePage);
        // noParameters passes a null pointer instead of an empty string, and the parameters
        // argument is then ignored.
        LASTERRORCODE = pt::PDT_AddLaunchActionW(PDFDOC, page - 1, &rect, wf.c_str(), noParameters ? nullptr : wp.c_str(),
                                                 operation, &info);
    } else {
        LASTERRORCODE = pt::PDT_AddLaunchActionA(PDFDOC, page - 1, &rect, f.c_str(), noParameters ? nullptr : p.c_str(),
                                                 operation, &info);
    }
    return byTopBit(LASTERRORCODE);
}

LONG PdfToolsClass::AddGotoAnnotation(LONG page, LONG targetPage, LONG mode, REAL v1, REAL v2, REAL v3, REAL v4,
                                      REAL left, REAL top, REAL right, REAL bottom, LONG opacity, LONG color,
                                      LONG flags, LONG borderWidth, LONG borderType, LONG dashCount, LONG) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    const auto info = annotInfo(opacity, color, flags, borderWidth, borderType, dashCount);
    const pt::Rect rect{left, top, right, bottom};
    // Both pages are shifted: a link on page 2 to page 10 goes over as 1 and 9. v1 to v4 are
    // passed on unchecked alongside the mode.
    LASTERRORCODE = pt::PDT_AddGotoAction(PDFDOC, page - 1, &rect, targetPage - 1, mode, v1, v2, v3, v4, &info);
    return byTopBit(LASTERRORCODE);
}

// Reads the model file whole, copies it into memory from the PDF library's own allocator and hands
// it over with the camera view. Title and alternative image follow UNICODE as in the other
// annotation methods.
LONG PdfToolsClass::Add3DAnnotation(LONG page, LONG option, const REAL* cameraValues, LONG cameraCount, REAL co,
                                    REAL fov, LONG backColor, REAL left, REAL top, REAL right, REAL bottom,
                                    LONG opacity, LONG color, LONG flags, LONG borderWidth, LONG borderType,
                                    LONG dashCount, LONG, std::string_view title, std::string_view modelFile,
                                    std::string_view extName, std::string_view altImage) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    std::string model;
    // An unreadable file and an empty one are both refused before anything is allocated.
    if (kel::os::readWhole(std::string(clipRight(modelFile)), model) != 0 || model.empty()) return LASTERRORCODE = -1;
    // From here to PDM_Free there is no early return. One added in between would have to free data
    // first.
    void* data = pm::PDM_Alloc(model.size());
    if (!data) return LASTERRORCODE = -1;
    std::copy(model.begin(), model.end(), static_cast<char*>(data));
    pt::View3D view;
    // The extension is cut one short of the array, which leaves the last place for the closing
    // zero.
    const std::string ext(clipRight(extName).substr(0, sizeof view.extName - 1));
    std::copy(ext.begin(), ext.end(), view.extName);
    // At most 12 values are read. A smaller count leaves the remaining places as View3D set them
    // up, and a count of 0 never touches cameraValues, so that pointer may then be null.
    for (LONG i = 0; i < std::min<LONG>(cameraCount, 12); ++i) view.c2w[i] = cameraValues[i];
    view.co = co;
    view.fov = fov;
    view.backColor = backColor;
    const auto info = annotInfo(opacity, color, flags, borderWidth, borderType, dashCount);
    const pt::Rect rect{left, top, right, bottom};
    const std::string t(clipRight(title)), a(clipRight(altImage));
    if (UNICODE) {
        std::u16string wt, wa;
        ToWide(static_cast<LONG>((t.size() + 1) * 2), t, wt, kUtf8CodePage);
        ToWide(static_cast<LONG>((a.size() + 1) * 2), a, wa, kUtf8CodePage);
        LASTERRORCODE = pt::PDT_Add3DAnnotationW(PDFDOC, page - 1, &rect, wt.c_str(), option, wa.c_str(), 1, &view, data,
                                                 static_cast<LONG>(model.size()), &info);
    } else {
        LASTERRORCODE = pt::PDT_Add3DAnnotationA(PDFDOC, page - 1, &rect, t.c_str(), option, a.c_str(), 1, &view, data,
                                                 static_cast<LONG>(model.size()), &info);
    }
    // Freed whether or not the annotation was added, and only after the library call that reads
    // it.
    pm::PDM_Free(data);
    return byTopBit(LASTERRORCODE);
}

}  // namespace kel::pdf
