/*
 * Declares a PDF document object that callers drive step by step, from opening through changes to
 * writing and closing. Except for Close, the public operations answer a LONG, so a caller learns
 * of a failure from the answer of each call. PdfWatermarksClass::Apply is one such caller: it
 * takes a document that is already open, asks GetPageCount where a mark belongs on the last page,
 * and passes each definition to AddTextWatermark or AddImageWatermark. Texts arrive as
 * string_view, which owns nothing, so the caller's characters must stay alive for the length of
 * the call.
 */
#pragma once
// PdfToolsClass: the tools library's wrapper (platform/pdftool): reads a PDF (with a password),
// sets its document information, version, layout, mode and viewer preferences, outline,
// watermarks, overlay, annotations, security and signature, joins pages, optimises and writes.
// The rules of PdfDocumentClass hold. Texts are ANSI (CP1252) and become wide text unless UNICODE
// is set; file names are converted as the file system holds them (UTF-8). Passwords pass as
// narrow text and go nowhere else: no operation logs or keeps them.
#include <string_view>
#include <vector>

#include "pdf/pdf_bookmarks.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_annotations.h"

namespace kel::pdf {

// The tools library's answers that the wrapper itself reads.
inline constexpr kel::rt::LONG kProtectedDocument = static_cast<kel::rt::LONG>(0x820F27ADu);
// The cast keeps the bits of the unsigned literal. In a 32-bit signed LONG this one reads
// -2112936022 and kProtectedDocument reads -2112936019, so both are negative answers.
inline constexpr kel::rt::LONG kWrongPassword = static_cast<kel::rt::LONG>(0x820F27AAu);

// Adds no data members, so whatever the calls share from one to the next is held by
// PdfDocumentClass.
class PdfToolsClass : public PdfDocumentClass {
public:
    // Construction does no work of its own at this level; Init is a separate call with an answer
    // that can be checked.
    PdfToolsClass() = default;
    // Kill is called here and not left to the base destructor: by the time that one runs, a
    // virtual call no longer reaches this class's Close.
    ~PdfToolsClass() override { Kill(); }

    kel::rt::LONG Init(kel::rt::BYTE blankName, kel::rt::BYTE unicode, std::string_view name);
    // Exact. A protected file is opened with `password` (user or owner) unless skipPassword.
    kel::rt::LONG ReadDocument(kel::rt::BYTE useOwnName, kel::rt::BYTE skipPassword, std::string_view fileName,
                               std::string_view password);
    kel::rt::LONG WriteDocument(kel::rt::BYTE useOwnName, kel::rt::LONG showMode, kel::rt::LONG flags,
                                kel::rt::LONG keepDocument, std::string_view fileName);
    void Close() override;
    // Apply uses the answer directly as the number of the last page, so pages count from 1 there:
    // in a document of 12 pages, a PAGENO of -1 becomes 12.
    kel::rt::LONG GetPageCount();

    kel::rt::LONG SetDocumentInfo(kel::rt::LONG kind, std::string_view text);
    // This setter and the four after it differ only in the kind they pass: 0 title, 1 subject, 2
    // author, 3 keywords, 4 creator. The numbers are the contract with SetDocumentInfo and must
    // change on both sides together.
    kel::rt::LONG SetTitle(std::string_view t) { return SetDocumentInfo(0, t); }
    kel::rt::LONG SetSubject(std::string_view t) { return SetDocumentInfo(1, t); }
    kel::rt::LONG SetAuthor(std::string_view t) { return SetDocumentInfo(2, t); }
    kel::rt::LONG SetKeywords(std::string_view t) { return SetDocumentInfo(3, t); }
    kel::rt::LONG SetCreator(std::string_view t) { return SetDocumentInfo(4, t); }
    kel::rt::LONG SetSpecVersion(kel::rt::LONG version, kel::rt::LONG compat);
    // Layout, mode and viewer flags are plain LONG codes, so the compiler doesn't notice when a
    // value meant for one setter is given to another.
    kel::rt::LONG SetPageLayout(kel::rt::LONG layout);
    kel::rt::LONG SetPageMode(kel::rt::LONG mode);
    kel::rt::LONG SetViewerPrefs(kel::rt::LONG flags);
    kel::rt::LONG AddBookmarks(const std::vector<BookmarkEntry>& outline);
    // The source is taken by non-const reference, so the call may change that object too; it must
    // be a live wrapper, not a file name.
    kel::rt::LONG InsertPagesTo(PdfToolsClass& source, kel::rt::LONG insertAt, kel::rt::LONG fromPage,
                                kel::rt::LONG toPage);
    // Two unnamed LONGs stand between the permissions and the passwords, and callers must still
    // fill them. The user password comes before the owner password; both have the same type, so a
    // swap compiles silently.
    kel::rt::LONG SetSecurity(kel::rt::LONG level, kel::rt::LONG keyLength, kel::rt::LONG permissions, kel::rt::LONG,
                              kel::rt::LONG, std::string_view userPassword, std::string_view ownerPassword);
    // The unnamed arguments hold their positions: two BYTEs before the rectangle and two LONGs
    // after it. Six texts of one type close the list, so only their order tells the file and its
    // password from the reason, location, contact and image.
    kel::rt::LONG SignWithPfx(kel::rt::LONG pageIndex, kel::rt::BYTE, kel::rt::BYTE, kel::rt::REAL left,
                              kel::rt::REAL top, kel::rt::REAL right, kel::rt::REAL bottom, kel::rt::LONG, kel::rt::LONG,
                              kel::rt::LONG flags, std::string_view pfxFile, std::string_view pfxPassword,
                              std::string_view reason, std::string_view location, std::string_view contactInfo,
                              std::string_view imageFile);
    // Takes a certificate number first, in place of the PFX file and password. The unnamed
    // arguments differ as well: one BYTE before the rectangle and three LONGs after it, so a call
    // can't be turned into the other form by changing its name alone.
    kel::rt::LONG SignWithCertificate(kel::rt::LONG certificate, kel::rt::LONG pageIndex, kel::rt::BYTE,
                                      kel::rt::REAL left, kel::rt::REAL top, kel::rt::REAL right, kel::rt::REAL bottom,
                                      kel::rt::LONG, kel::rt::LONG, kel::rt::LONG, kel::rt::LONG flags,
                                      std::string_view reason, std::string_view location,
                                      std::string_view contactInfo, std::string_view imageFile);
    kel::rt::LONG Optimize(kel::rt::BYTE fonts, kel::rt::BYTE namedDests, kel::rt::BYTE streams);

    // Apply passes page 0 unless placeType is kPlaceSinglePage, and then a page already resolved
    // from -1. It hands over FONTNAME as stored, without going through StandardFontName.
    kel::rt::LONG AddTextWatermark(kel::rt::LONG mode, kel::rt::LONG color, kel::rt::LONG angle, kel::rt::REAL fontSize,
                                   kel::rt::REAL lineWidth, kel::rt::LONG placeType, kel::rt::LONG placeOrder,
                                   kel::rt::LONG align, kel::rt::REAL xOffset, kel::rt::REAL yOffset,
                                   kel::rt::LONG opacity, kel::rt::LONG page, std::string_view text,
                                   std::string_view fontName);
    // The page argument follows the same rule as for text. The image file comes from the entry's
    // NAMETEXT, the field that holds the wording of a text watermark.
    kel::rt::LONG AddImageWatermark(kel::rt::LONG imagePage, kel::rt::LONG width, kel::rt::LONG height,
                                    kel::rt::LONG keepAspect, kel::rt::LONG angle, kel::rt::LONG placeType,
                                    kel::rt::LONG placeOrder, kel::rt::LONG align, kel::rt::REAL xOffset,
                                    kel::rt::REAL yOffset, kel::rt::LONG opacity, kel::rt::LONG page,
                                    std::string_view imageFile);
    kel::rt::LONG AddOverlay(kel::rt::BYTE, kel::rt::LONG pattern, kel::rt::LONG alignment,
                             std::string_view overlayFile, std::string_view overlayPassword);
    kel::rt::LONG SetAnnotsInfo(const AnnotationStyle& style);

    // Opacity stands before the rectangle and color after it, an order the other annotation calls
    // don't share. LONG and REAL convert into each other silently, so arguments copied from a
    // sibling can compile and still land in the wrong place. The dashArray is a single LONG, not a
    // pointer.
    kel::rt::LONG AddTextAnnotation(kel::rt::LONG page, kel::rt::LONG iconType, kel::rt::LONG opacity,
                                    kel::rt::REAL left, kel::rt::REAL top, kel::rt::REAL right, kel::rt::REAL bottom,
                                    kel::rt::LONG color, kel::rt::LONG flags, kel::rt::LONG borderWidth,
                                    kel::rt::LONG borderType, kel::rt::LONG dashCount, kel::rt::LONG dashArray,
                                    std::string_view title, std::string_view contents);
    // Here both opacity and color come before the rectangle, and the url is the only text.
    kel::rt::LONG AddLinkAnnotation(kel::rt::LONG page, kel::rt::LONG opacity, kel::rt::LONG color, kel::rt::REAL left,
                                    kel::rt::REAL top, kel::rt::REAL right, kel::rt::REAL bottom, kel::rt::LONG flags,
                                    kel::rt::LONG borderWidth, kel::rt::LONG borderType, kel::rt::LONG dashCount,
                                    kel::rt::LONG dashArray, std::string_view url);
    // The line's ends are LONG while its rectangle is REAL: an end given as 72.5 arrives as 72,
    // but a rectangle edge keeps its fraction.
    kel::rt::LONG AddLineAnnotation(kel::rt::LONG page, kel::rt::LONG startX, kel::rt::LONG startY,
                                    kel::rt::LONG startStyle, kel::rt::LONG endX, kel::rt::LONG endY,
                                    kel::rt::LONG endStyle, kel::rt::LONG interiorColor, kel::rt::REAL left,
                                    kel::rt::REAL top, kel::rt::REAL right, kel::rt::REAL bottom, kel::rt::LONG opacity,
                                    kel::rt::LONG color, kel::rt::LONG flags, kel::rt::LONG borderWidth,
                                    kel::rt::LONG borderType, kel::rt::LONG dashCount, kel::rt::LONG dashArray,
                                    std::string_view title, std::string_view contents);
    // Whether there are parameters and what they are travel apart, the flag as the second argument
    // and the text as the last, so a caller changing one must look at the other.
    kel::rt::LONG AddLaunchAnnotation(kel::rt::LONG page, kel::rt::BYTE noParameters, kel::rt::LONG operation,
                                      kel::rt::REAL left, kel::rt::REAL top, kel::rt::REAL right, kel::rt::REAL bottom,
                                      kel::rt::LONG opacity, kel::rt::LONG color, kel::rt::LONG flags,
                                      kel::rt::LONG borderWidth, kel::rt::LONG borderType, kel::rt::LONG dashCount,
                                      kel::rt::LONG dashArray, std::string_view fileName, std::string_view parameters);
    // Eight REALs follow one another, v1 to v4 first and the rectangle after them, so a shifted
    // argument isn't caught by the compiler.
    kel::rt::LONG AddGotoAnnotation(kel::rt::LONG page, kel::rt::LONG targetPage, kel::rt::LONG mode, kel::rt::REAL v1,
                                    kel::rt::REAL v2, kel::rt::REAL v3, kel::rt::REAL v4, kel::rt::REAL left,
                                    kel::rt::REAL top, kel::rt::REAL right, kel::rt::REAL bottom, kel::rt::LONG opacity,
                                    kel::rt::LONG color, kel::rt::LONG flags, kel::rt::LONG borderWidth,
                                    kel::rt::LONG borderType, kel::rt::LONG dashCount, kel::rt::LONG dashArray);
    // The pointer carries no length; cameraCount is the only word on how many REALs lie behind it
    // and must not exceed them.
    kel::rt::LONG Add3DAnnotation(kel::rt::LONG page, kel::rt::LONG option, const kel::rt::REAL* cameraValues,
                                  kel::rt::LONG cameraCount, kel::rt::REAL co, kel::rt::REAL fov,
                                  kel::rt::LONG backColor, kel::rt::REAL left, kel::rt::REAL top, kel::rt::REAL right,
                                  kel::rt::REAL bottom, kel::rt::LONG opacity, kel::rt::LONG color, kel::rt::LONG flags,
                                  kel::rt::LONG borderWidth, kel::rt::LONG borderType, kel::rt::LONG dashCount,
                                  kel::rt::LONG dashArray, std::string_view title, std::string_view modelFile,
                                  std::string_view extName, std::string_view altImage);

private:
    // Text to the wide form unless UNICODE (then the text is taken as UTF-8 already wide-able).
    bool wideText(kel::rt::LONG bufferSize, std::string_view text, std::u16string& out);
};

}  // namespace kel::pdf
