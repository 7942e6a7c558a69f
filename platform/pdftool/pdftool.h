#pragma once
// The PDF tools library: reads existing PDF files, joins them, sets their document information,
// version, viewer settings, outline, watermarks, overlays and annotations, secures and signs them,
// and writes them.
//
// A document is a handle (a positive LONG) made by PDT_Init (an empty document) and filled by
// PDT_ReadDocumentW. Everything is done in memory; a file is written only by PDT_WriteDocumentW,
// atomically (a temporary file in the same folder, renamed when complete: a failed write leaves
// no file of that name, and an existing file stays as it was). Encryption, the version, the
// stream optimisations and a signature are applied by that write.
//
// Answers: 0 (or a positive value where said) for success; a failure is one of the PDT_E_ codes
// below, all with the top bit set, so "answer < 0" tests for failure. A call on a handle that is
// not open answers PDT_E_HANDLE. No call throws, shows anything or writes a log line: passwords go
// nowhere but into the encryption and the signature.
//
// Texts: "W" functions take UTF-16 (char16_t, zero-terminated); "A" functions and narrow texts are
// the system's ANSI code page, CP1252. Pages are counted from 0. Rectangles are in points with y
// measured upward from the bottom of the page; top is above bottom.
//
// Threads: any number of documents may be used at once, each by one thread at a time.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdfmake/pdfmake.h"

namespace kel::pdftool {

// ---- answer codes ------------------------------------------------------------------------------
inline constexpr std::int32_t PDT_OK = 0;
// PDT_ReadDocumentW: the file is encrypted and its user password is not empty. Read it on with
// PDT_CheckPassword and PDT_FinishReadDocument. PDT_FinishReadDocument without an accepted
// password answers it too.
inline constexpr std::int32_t PDT_E_PROTECTED = static_cast<std::int32_t>(0x820F27ADu);
// PDT_CheckPassword: neither the user nor the owner password.
inline constexpr std::int32_t PDT_E_PASSWORD = static_cast<std::int32_t>(0x820F27AAu);
inline constexpr std::int32_t PDT_E_HANDLE = static_cast<std::int32_t>(0x820F0001u);
inline constexpr std::int32_t PDT_E_ARGUMENT = static_cast<std::int32_t>(0x820F0002u);
inline constexpr std::int32_t PDT_E_STATE = static_cast<std::int32_t>(0x820F0003u);   // e.g. no file read yet
inline constexpr std::int32_t PDT_E_FILE = static_cast<std::int32_t>(0x820F0004u);    // a file that can't be opened or read
inline constexpr std::int32_t PDT_E_FORMAT = static_cast<std::int32_t>(0x820F0005u);  // not a PDF, or damaged
inline constexpr std::int32_t PDT_E_UNSUPPORTED = static_cast<std::int32_t>(0x820F0006u);
inline constexpr std::int32_t PDT_E_WRITE = static_cast<std::int32_t>(0x820F0007u);
inline constexpr std::int32_t PDT_E_CERTFILE = static_cast<std::int32_t>(0x820F0008u);   // certificate file unreadable / not PKCS#12
inline constexpr std::int32_t PDT_E_CERTPASSWORD = static_cast<std::int32_t>(0x820F0009u); // wrong certificate-file password
inline constexpr std::int32_t PDT_E_SIGN = static_cast<std::int32_t>(0x820F000Au);   // the signature can't be made
inline constexpr std::int32_t PDT_E_SECURITY = static_cast<std::int32_t>(0x820F000Bu); // encryption asked for but incomplete

using pdfmake::AnnotInfo;
using pdfmake::FileKey;

// ---- records -----------------------------------------------------------------------------------
struct PageRange {
    std::int32_t startPage = 0, endPage = 0;  // inclusive, from 0
    std::int32_t insertBefore = -1;           // from 0; -1 = behind the last page
    std::int32_t reserved = 0;
};
struct Rect {
    double left = 0, top = 0, right = 0, bottom = 0;
};
struct Point {
    double x = 0, y = 0;
};
struct OverlayEntry {
    std::int32_t targetPage = 0;   // from 0
    std::int32_t overlayPage = 0;  // from 0
    std::int32_t alignment = 0;    // 0 lower-left corners together, 1 centred, 2 scaled to fit, centred
};
struct WatermarkRange {
    std::int32_t loPage = 0, hiPage = 0;  // from 0, inclusive
};

// Watermark (PDT_AddWatermark). Codes:
//  type 0 text, 1 image (a PNG picture; a JPEG picture or any other file: PDT_E_UNSUPPORTED).
//  placeType: 0 every page, 1 the first page, 2 the last page, 3 odd pages, 4 even pages,
//    5 the ranges given. placeOrder: 0 over the page's content, 1 under it.
//  align (where on the page): 0 centre, 1 top left, 2 top centre, 3 top right, 4 middle left,
//    5 middle right, 6 bottom left, 7 bottom centre, 8 bottom right; xOffset to the right and
//    yOffset upward from there, in points.
//  mode (text): 0 filled, 1 outlined with lineWidth, 2 both. fontName: a font family for
//    fontconfig, optionally followed by " Bold", " Italic" or " Bold Italic".
//  angle: degrees counter-clockwise about the watermark's centre. opacity 0 (invisible) .. 255.
//  color: 0x00BBGGRR. width/height (image): points, 0 = the picture's own size at 72 dpi;
//  keepAspect 1 fits the picture into width x height keeping its proportions.
struct Watermark {
    std::int32_t size = 1280;
    std::int32_t type = 0;
    char16_t fontName[64] = {};
    std::int32_t fontWeight = 0;
    std::int32_t italic = 0;
    double fontSize = 0;
    std::int32_t mode = 0;
    double lineWidth = 0;
    std::int32_t fillColor = 0;
    std::int32_t strokeColor = 0;
    char16_t text[256] = {};
    char16_t fileName[260] = {};
    std::int32_t transparentColor = 0;
    double width = 0, height = 0;
    std::int32_t keepAspect = 0;
    std::int32_t align = 0;
    double xOffset = 0, yOffset = 0;
    double angle = 0;
    std::int32_t opacity = 255;
    std::int32_t placeOrder = 0;
    std::int32_t placeType = 0;
    std::int32_t numRanges = 0;
    const WatermarkRange* ranges = nullptr;
    std::int32_t imagePageNumber = 0;  // must be 0: the pictures read hold one image
};

// One destination of an outline item. destType (also the goto mode of PDT_AddGotoAction):
// 1 XYZ (left, top, zoom), 2 Fit, 3 FitH (top), 4 FitV (left), 5 FitR (left, bottom, right, top),
// 6 FitB, 7 FitBH (top), 8 FitBV (left). mask: which of the values are given (others are left to
// the viewer): 0x02 left, 0x04 top, 0x08 right, 0x10 bottom, 0x20 zoom (0x01 url: not supported).
struct OutlineDest {
    std::int32_t destType = 2;
    std::int32_t mask = 0;
    std::int32_t pageNumber = 0;  // from 0
    double left = 0, top = 0, right = 0, bottom = 0, zoom = 0;
    const char* url = nullptr;
    std::int32_t lengthOfUrl = 0;
};
// An outline item (PDT_BMInsertItem). mask: 0x01 titleA, 0x02 titleW, 0x04 lengthOfTitle,
// 0x08 open, 0x10 style, 0x20 color, 0x40 dest (0x7D narrow title, 0x7E wide title).
// style: 1 italic, 2 bold. color 0x00BBGGRR. open 1: the item's children show.
struct OutlineItem {
    std::int32_t cbSize = static_cast<std::int32_t>(sizeof(OutlineItem));
    std::int32_t mask = 0;
    const char16_t* titleW = nullptr;
    const char* titleA = nullptr;
    std::int32_t lengthOfTitle = 0;  // characters; the title needn't be zero-terminated
    std::int32_t open = 0;
    std::int32_t style = 0;
    std::int32_t color = 0;
    OutlineDest dest;
    std::intptr_t userData = 0;
};

// The 3D view of PDT_Add3DAnnotation.
struct View3D {
    std::int32_t cbSize = static_cast<std::int32_t>(sizeof(View3D));
    char extName[256] = {};  // "U3D" or "PRC": the model's format (blank: told by its first bytes)
    double c2w[12] = {};     // camera-to-world matrix
    double co = 0;           // orbit distance
    double fov = 0;          // field of view, degrees (0: no perspective given)
    std::int32_t backColor = 0;  // 0x00BBGGRR
};

// Insert positions of PDT_BMInsertItem (besides the handle of a sibling to insert after).
inline constexpr std::int32_t PDT_BM_LAST_TOP = 4;     // last child of parent (parent 0: top level)
inline constexpr std::int32_t PDT_BM_FIRST_CHILD = 5;  // first child of parent
inline constexpr std::int32_t PDT_BM_LAST_CHILD = 6;   // last child of parent

// ---- documents ---------------------------------------------------------------------------------
// An empty document (no pages); handle to *document.
std::int32_t PDT_Init(std::int32_t* document);
// Deletes the document. Pages it gave to other documents stay valid there.
std::int32_t PDT_Delete(std::int32_t document);

// Reads fileName into the document, replacing what it held. flags: 0, or PDT_READ_CLOSED: the
// document does not hold the file open but opens it again whenever it reads from it (slower per
// object; for joining more files than a process may hold open). Answers 0, PDT_E_PROTECTED
// (encrypted, the empty password opens nothing: the file is remembered for the two calls below),
// PDT_E_FILE, PDT_E_FORMAT (qpdf refuses a damaged file; it isn't repaired).
inline constexpr std::int32_t PDT_READ_CLOSED = 0x01;
std::int32_t PDT_ReadDocumentW(std::int32_t document, const char16_t* fileName, std::int32_t flags);
// As PDT_ReadDocumentW for a file encrypted with AES 256-bit (revision 6) whose file key the
// caller holds (the writer's PDM_GetFileKey): the file is opened with the key, without deriving
// it from a password. The key is checked against the file first (its /Perms entry decrypts to
// the file's own permission bits only with the right key): a key that does not fit, a file of
// another encryption or none answers PDT_E_PASSWORD and the document is left as it was, so the
// caller can read the file with PDT_ReadDocumentW instead.
std::int32_t PDT_ReadDocumentWithKeyW(std::int32_t document, const char16_t* fileName, std::int32_t flags,
                                      const FileKey& key);
// After PDT_E_PROTECTED: tries password (length characters, CP1252). Answers 1 (user password),
// 2 (owner password) or PDT_E_PASSWORD; PDT_E_STATE when no protected file is waiting.
std::int32_t PDT_CheckPassword(std::int32_t document, const char* password, std::int32_t length);
// After PDT_E_PROTECTED: the document takes the file opened by an accepted password: 0; without
// one: PDT_E_PROTECTED; nothing waiting: PDT_E_STATE. flags: 0.
std::int32_t PDT_FinishReadDocument(std::int32_t document, std::int32_t flags);

// Writes the document to fileName. flags: 0x01 linearised (fast web view), 0x02 a full new file
// (always so; accepted for callers that ask), other bits PDT_E_ARGUMENT. keepDocument 0 deletes
// the document after the write (also after a failed one). Answers 0, PDT_E_STATE (no pages),
// PDT_E_SECURITY (PDT_EnableSecurityEx without a successful PDT_SetPermissions), PDT_E_SIGN,
// PDT_E_WRITE.
std::int32_t PDT_WriteDocumentW(std::int32_t document, const char16_t* fileName, std::int32_t flags,
                                std::int32_t keepDocument);

std::int32_t PDT_GetPagesCount(std::int32_t document, std::int32_t* count);

// Document information: kind 0 title, 1 subject, 2 author, 3 keywords, 4 creator, 5 producer.
// An empty text removes the entry.
std::int32_t PDT_SetDocumentInfoW(std::int32_t document, std::int32_t kind, const char16_t* text);
// The version the file is written as: 0x1N for 1.N (0x10..0x17). When the write needs a later
// version (AES-256 needs 1.7 with Adobe extension level 8, other encryption 1.4..1.6, object
// streams 1.5) the file gets that one.
std::int32_t PDT_SetSpecVersion(std::int32_t document, std::int32_t version);
// Page layout: 0 none (the viewer's choice), 1 SinglePage, 2 OneColumn, 3 TwoColumnLeft,
// 4 TwoColumnRight, 5 TwoPageLeft, 6 TwoPageRight.
std::int32_t PDT_SetPageLayout(std::int32_t document, std::int32_t layout);
// Page mode: 0 none (the viewer's choice), 1 UseNone, 2 UseOutlines, 3 UseThumbs, 4 FullScreen,
// 5 UseOC, 6 UseAttachments.
std::int32_t PDT_SetPageMode(std::int32_t document, std::int32_t mode);
// Viewer preferences, bits: 0x01 HideToolbar, 0x02 HideMenubar, 0x04 HideWindowUI, 0x08 FitWindow,
// 0x10 CenterWindow, 0x20 DisplayDocTitle, 0x40 right-to-left direction, 0x80 no print scaling.
// 0 removes them. Other bits: PDT_E_ARGUMENT.
std::int32_t PDT_SetViewerPreferences(std::int32_t document, std::int32_t flags);

// ---- outline -----------------------------------------------------------------------------------
std::int32_t PDT_BMDeleteAllItems(std::int32_t document);
// Adds item under parent (0 = top level, else an item handle) at insertAt (PDT_BM_... or the
// handle of a child of parent to insert after); the new item's handle to *newItem. Handles are
// never 4, 5 or 6. A page outside the document, an unknown parent or sibling: PDT_E_ARGUMENT.
std::int32_t PDT_BMInsertItem(std::int32_t document, std::int32_t parent, std::int32_t insertAt,
                              std::int32_t* newItem, const OutlineItem* item);

// ---- pages -------------------------------------------------------------------------------------
// Copies the pages of each range of source into destination. flags: 0.
std::int32_t PDT_InsertPagesTo(std::int32_t source, std::int32_t destination, const PageRange* ranges,
                               std::int32_t rangeCount, std::int32_t flags);
// Lays pages of source over pages of destination as form XObjects. flags: 0.
std::int32_t PDT_PlaceContents(std::int32_t destination, std::int32_t source, std::int32_t count,
                               const OverlayEntry* entries, std::int32_t flags);
std::int32_t PDT_AddWatermark(std::int32_t document, const Watermark* watermark);

// ---- joining files -----------------------------------------------------------------------------
// One file of a list that mergeFiles joins.
struct MergeFile {
    std::string name;  // UTF-8, as the file system holds it
    // The AES-256 file key its writer kept (PDM_GetFileKey): tried first. A key that does not fit,
    // or none, reads the file as below.
    FileKey key;
    // false: an encrypted file opens only when its user password is empty. true: `password`
    // (CP1252; the user or the owner password) opens it.
    bool withPassword = false;
    std::string password;
    std::string outlineTitle;  // UTF-8; empty: no outline entry for the file
};
struct MergeOptions {
    // The joined document is optimised before the write: fonts shared, named destinations made
    // explicit, streams compressed (the three PDT_Optimize... calls). The stream compression
    // decodes streams for the write, which then writes the file without the encryption it was
    // read with.
    bool optimize = false;
    // The target's outline becomes one top-level entry per file with an outline title, at the
    // first page of that file (Fit), in list order. No titles: the first file's outline stays.
    bool outline = false;
};
// The one merge of PDF files: the pages of `files`, in list order, in one file written at
// `target` (atomically, as PDT_WriteDocumentW writes). The first file is the joined document: its
// pages come first, and its document information and (without `optimize`) its encryption (its
// passwords or file key, its permissions) are the target's. Every file is read before the target is written, so the target
// may be one of the files. Files are not held open between reads (PDT_READ_CLOSED; a file opened
// by its password stays open until the write), so a list may hold more files than a process may
// open. A file without pages adds none.
// Answers PDT_OK when the target was written. Otherwise the code of the first failure, with
// *failed (when given) the position in `files` of the file that could not be read or joined, or
// files.size() when the target could not be made (no pages at all: PDT_E_STATE; an empty or
// unconvertible target name: PDT_E_ARGUMENT; the write's own answer); an empty list answers
// PDT_E_ARGUMENT with *failed 0. On failure the target is as it was.
std::int32_t mergeFiles(const std::vector<MergeFile>& files, const std::string& target, const MergeOptions& options,
                        std::size_t* failed = nullptr);

// ---- security ----------------------------------------------------------------------------------
// level 0: the file is written without encryption. 1: RC4 (40-bit, or 128-bit by the key length
// of PDT_SetPermissions). 2: AES 128-bit. 3: AES 256-bit. Passwords CP1252 (AES-256: converted to
// UTF-8 as the format wants). Another level: PDT_E_ARGUMENT. Level 1..3 must be followed by
// PDT_SetPermissions before the document is written.
std::int32_t PDT_EnableSecurityEx(std::int32_t document, std::int32_t level, const char* userPassword,
                                  const char* ownerPassword);
// keyLength: level 1: 40 (or 0) or 128; level 2: 128; level 3: 256; else PDT_E_ARGUMENT.
// permissions: the P value of the standard security handler (e.g. -4 all, 0xFFFFF8C4 printing
// only). Bits 3 print, 4 modify, 5 copy, 6 annotate, 9 fill forms, 10 accessibility, 11 assemble,
// 12 high-quality print (RC4 40-bit knows bits 3 to 6 only; AES-256 always grants bit 10, as its
// format requires, so 0xFFFFF8C4 is written as 0xFFFFFAC4 there).
std::int32_t PDT_SetPermissions(std::int32_t document, std::int32_t keyLength, std::int32_t permissions);

// Signs the document with the key and certificate of a PKCS#12 file as a detached CMS signature
// (SHA-256, adbe.pkcs7.detached) in a signature field on page (from 0) at rect (all zero: an
// invisible signature). The file and password are checked here: PDT_E_CERTFILE, PDT_E_CERTPASSWORD;
// the signature itself is made by PDT_WriteDocumentW over the bytes it writes. imageFile must be
// empty (PDT_E_UNSUPPORTED otherwise); flags: 0.
std::int32_t PDT_SignDocumentUsingPFXW(std::int32_t document, const char16_t* pfxFile,
                                       const char16_t* pfxPassword, std::int32_t page, const Rect* rect,
                                       const char16_t* reason, const char16_t* location,
                                       const char16_t* contactInfo, const char16_t* imageFile,
                                       std::int32_t flags);
// A certificate of the system's certificate store, the NSS certificate database: database names
// its folder ("sql:" is added when missing; empty: ~/.pki/nssdb, the store desktop programs
// share), nickname the certificate. The store is opened read-only for the handle's life. Answers
// PDT_E_ARGUMENT (no nickname, no folder), PDT_E_CERTFILE (no such store or certificate) or
// PDT_E_CERTPASSWORD (the store holds no key for it that can be used without a token password);
// on success *handle is the certificate handle PDT_SignDocumentW takes. Close it when done.
std::int32_t PDT_OpenStoreCertificate(const char16_t* database, const char16_t* nickname, std::int32_t* handle);
std::int32_t PDT_CloseStoreCertificate(std::int32_t certificate);
// Signs as PDT_SignDocumentUsingPFXW does, with a certificate of PDT_OpenStoreCertificate: the
// store's token makes the signature (SHA-256, adbe.pkcs7.detached, the certificate chain the
// store knows). An unknown certificate handle answers PDT_E_CERTFILE. imageFile must be empty,
// flags 0.
std::int32_t PDT_SignDocumentW(std::int32_t document, std::int32_t certificate, std::int32_t page,
                               const Rect* rect, const char16_t* reason, const char16_t* location,
                               const char16_t* contactInfo, const char16_t* imageFile,
                               std::int32_t flags);

// ---- optimisation ------------------------------------------------------------------------------
// Fonts: byte-identical embedded font programs are shared. flags: 0.
std::int32_t PDT_OptimizeFonts(std::int32_t document, std::int32_t flags);
// Named destinations in the outline and in links become explicit ones; the name tables go.
std::int32_t PDT_OptimizeRemoveNamedDests(std::int32_t document);
// The write compresses every stream not yet compressed with Flate (Flate streams pass through as
// they are) and packs objects into object streams.
std::int32_t PDT_OptimizeStreamCompression(std::int32_t document);

// ---- annotations -------------------------------------------------------------------------------
// Stores the appearance used when an annotation call passes info null.
std::int32_t PDT_SetAnnotsInfo(std::int32_t document, const AnnotInfo* info);
// iconType: 0 Note, 1 Comment, 2 Key, 3 Help, 4 NewParagraph, 5 Paragraph, 6 Insert.
std::int32_t PDT_AddTextAnnotationW(std::int32_t document, std::int32_t page, const Rect* rect,
                                    const char16_t* title, const char16_t* contents,
                                    std::int32_t iconType, const AnnotInfo* info);
std::int32_t PDT_AddTextAnnotationA(std::int32_t document, std::int32_t page, const Rect* rect,
                                    const char* title, const char* contents, std::int32_t iconType,
                                    const AnnotInfo* info);
std::int32_t PDT_AddLink(std::int32_t document, std::int32_t page, const Rect* rect, const char* url,
                         const AnnotInfo* info);
// Line end styles: 0 None, 1 Square, 2 Circle, 3 Diamond, 4 OpenArrow, 5 ClosedArrow, 6 Butt,
// 7 ROpenArrow, 8 RClosedArrow, 9 Slash. interiorColor 0x00BBGGRR, -1 none.
std::int32_t PDT_AddLineAnnotationW(std::int32_t document, std::int32_t page, const Rect* rect,
                                    const char16_t* title, const char16_t* contents, const Point* start,
                                    const Point* end, std::int32_t startStyle, std::int32_t endStyle,
                                    std::int32_t interiorColor, const AnnotInfo* info);
std::int32_t PDT_AddLineAnnotationA(std::int32_t document, std::int32_t page, const Rect* rect,
                                    const char* title, const char* contents, const Point* start,
                                    const Point* end, std::int32_t startStyle, std::int32_t endStyle,
                                    std::int32_t interiorColor, const AnnotInfo* info);
// A link that launches fileName (with parameters, null = none); operation 0 open, 1 print.
std::int32_t PDT_AddLaunchActionW(std::int32_t document, std::int32_t page, const Rect* rect,
                                  const char16_t* fileName, const char16_t* parameters,
                                  std::int32_t operation, const AnnotInfo* info);
std::int32_t PDT_AddLaunchActionA(std::int32_t document, std::int32_t page, const Rect* rect,
                                  const char* fileName, const char* parameters, std::int32_t operation,
                                  const AnnotInfo* info);
// A link to targetPage (from 0) shown as mode (the OutlineDest codes) with the values v1..v4 in
// the order that destination type lists them.
std::int32_t PDT_AddGotoAction(std::int32_t document, std::int32_t page, const Rect* rect,
                               std::int32_t targetPage, std::int32_t mode, double v1, double v2,
                               double v3, double v4, const AnnotInfo* info);
// A 3D annotation holding a U3D or PRC model (data, length bytes; copied). option: 0 the model
// shows when the page opens, 1 when the annotation is clicked. viewCount 1 with views[0] the
// default view. altImage (a picture shown while inactive) must be empty: PDT_E_UNSUPPORTED.
std::int32_t PDT_Add3DAnnotationW(std::int32_t document, std::int32_t page, const Rect* rect,
                                  const char16_t* title, std::int32_t option, const char16_t* altImage,
                                  std::int32_t viewCount, const View3D* views, const void* data,
                                  std::int32_t length, const AnnotInfo* info);
std::int32_t PDT_Add3DAnnotationA(std::int32_t document, std::int32_t page, const Rect* rect,
                                  const char* title, std::int32_t option, const char* altImage,
                                  std::int32_t viewCount, const View3D* views, const void* data,
                                  std::int32_t length, const AnnotInfo* info);

}  // namespace kel::pdftool
