#pragma once
// The PDF creation library: makes new PDF documents out of page images.
//
// A document is a handle (a positive LONG). Pages are added to it with a size in points; page
// images (placeable metafiles as the report engine writes them, PNG and JPEG pictures) are loaded
// into the document and placed on pages. Each page is drawn when it ends (or, if it never ends,
// when the document is written) into a spool file of the document, so memory stays flat in the
// number of pages: metafiles as vectors with real text (a reader can select it, pdftotext
// extracts it) in WinAnsi, pictures as images, each loaded picture written once however often it
// is placed, streams Flate-compressed. PDM_WriteDocumentExA writes the PDF (1.5 unless
// PDM_SetVersion says otherwise) with every font used embedded as a subset (TrueType, the files
// fontconfig gives), the document information of PDM_SetDocumentInfoA and a cross-reference
// table. Page and image handles are positive LONGs too, unique across all documents.
//
// Answers: 0 (or a count, where said) for success; a failure is one of the PDM_E_ codes below, all
// with the top bit set, so "answer < 0" tests for failure. No call throws, shows anything or writes
// a log line. A call on a handle that is not (or no longer) open answers PDM_E_HANDLE.
//
// Threads: any number of documents may be used at once, each by one thread at a time. A document
// draws its pages on threads of its own (at most 8); the file's bytes don't depend on how many.
// They end when the document is written or released.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace kel::pdfmake {

// ---- answer codes ------------------------------------------------------------------------------
inline constexpr std::int32_t PDM_OK = 0;
inline constexpr std::int32_t PDM_E_HANDLE = static_cast<std::int32_t>(0x820E0001u);   // no such document, page or image
inline constexpr std::int32_t PDM_E_ARGUMENT = static_cast<std::int32_t>(0x820E0002u); // a value outside its range
inline constexpr std::int32_t PDM_E_STATE = static_cast<std::int32_t>(0x820E0003u);    // e.g. placing on an ended page
inline constexpr std::int32_t PDM_E_FILE = static_cast<std::int32_t>(0x820E0004u);     // a file that can't be read
inline constexpr std::int32_t PDM_E_FORMAT = static_cast<std::int32_t>(0x820E0005u);   // not a picture this library reads
inline constexpr std::int32_t PDM_E_UNSUPPORTED = static_cast<std::int32_t>(0x820E0006u); // a setting this library can't honour
inline constexpr std::int32_t PDM_E_WRITE = static_cast<std::int32_t>(0x820E0007u);    // the PDF file can't be written
inline constexpr std::int32_t PDM_E_DRAW = static_cast<std::int32_t>(0x820E0008u);     // a page image that can't be drawn
inline constexpr std::int32_t PDM_E_MEMORY = static_cast<std::int32_t>(0x820E0009u);

// The annotation appearance record shared with the tools library (platform/pdftool).
struct AnnotInfo {
    double opacity = 1.0;              // M_OPACITY, 0 to 1
    std::int32_t color = 0;            // M_COLOR, 0x00BBGGRR
    std::int32_t flags = 0;            // M_FLAGS, the PDF annotation flags (/F)
    double borderWidth = 1.0;          // M_BORDER.M_WIDTH, points
    std::int32_t borderType = 0;       // M_BORDER.M_TYPE: 0 solid, 1 dashed, 2 beveled, 3 inset, 4 underline
    std::int32_t dashCount = 0;        // M_BORDER.M_DASHCOUNT
    const std::int32_t* dashArray = nullptr;  // M_BORDER.M_DASHARRAY: dashCount lengths; null = none
};

// ---- memory ------------------------------------------------------------------------------------
// Memory handed between a caller and the libraries (image-handle arrays, 3D model data).
// PDM_Alloc(0) and a failed allocation answer null; PDM_Free(null) does nothing.
void* PDM_Alloc(std::size_t bytes);
void PDM_Free(void* memory);

// ---- documents ---------------------------------------------------------------------------------
// A new empty document; its handle goes to *document. option: reserved, must be 0
// (else PDM_E_ARGUMENT). Answers 0.
std::int32_t PDM_NewDocumentEx(std::int32_t* document, std::int32_t option);

// Releases the document with its pages and images; its handles are invalid afterwards.
std::int32_t PDM_ReleaseDocument(std::int32_t document);

// Stores the appearance for the link annotations the link analyser would make. Validated:
// opacity 0..1, border width >= 0, border type 0..4, dashCount >= 0 with a dash array when > 0.
// Only the link analyser reads it, so while the analyser is off it has no effect on the file.
std::int32_t PDM_SetAnnotsInfo(std::int32_t document, const AnnotInfo* info);

// Compression. Streams are always Flate-compressed, so text 0 and 1 write the same file.
// ascii 1 (ASCII-encoded streams): PDM_E_UNSUPPORTED. color / indexed / mono: 0xFFFF (the
// library's choice) or 1 (Flate), else PDM_E_UNSUPPORTED. jpegQuality 0..100 (else
// PDM_E_ARGUMENT); pictures are never re-encoded, JPEG files keep their own data.
std::int32_t PDM_SetCompression(std::int32_t document, std::int32_t text, std::int32_t ascii,
                                std::int32_t color, std::int32_t jpegQuality, std::int32_t indexed,
                                std::int32_t mono);

// The link analyser (web addresses in page texts made into link annotations). on 0: 0.
// on 1: PDM_E_UNSUPPORTED (this library does not analyse texts). Other values: PDM_E_ARGUMENT.
std::int32_t PDM_EnableLinkAnalyzer(std::int32_t document, std::int32_t on);

// Font embedding. Every font a page uses is embedded as a subset, whatever is set here.
// SetEmbeddingOptions(allow, force, third): each 0 or 1 (else PDM_E_ARGUMENT); stored.
// ClearNoEmbeddList: 0 (the list is always empty: no font is left out).
// SetFontEmbeddA(name, mode): mode 1 = embed as a subset: 0; mode 2 = embed the whole font:
// PDM_E_UNSUPPORTED; another mode or an empty name: PDM_E_ARGUMENT.
std::int32_t PDM_SetEmbeddingOptions(std::int32_t document, std::int32_t allow, std::int32_t force,
                                     std::int32_t third);
std::int32_t PDM_ClearNoEmbeddList(std::int32_t document);
std::int32_t PDM_SetFontEmbeddA(std::int32_t document, const char* fontName, std::int32_t mode);

// Loads the images of a picture file (a placeable metafile, PNG or JPEG: one image each).
// images null: answers the number of images in the file (1); the file is read and kept for a
// load of the same file that follows at once.
// images given: loads the file and writes `count` image handles; count below the number of images
// is PDM_E_ARGUMENT. The file's bytes are read at once: a later change to the file doesn't show.
// A file that can't be read: PDM_E_FILE; another format or a page image whose headers or record
// sizes the metafile reader refuses: PDM_E_FORMAT. A page image's records are read when the page
// that first places it is drawn: one the reader refuses there is PDM_E_FORMAT from that page's
// EndPage or a later one, or from the write, as PDM_EndPage says of PDM_E_DRAW.
std::int32_t PDM_AddImageExA(std::int32_t document, const char* fileName, std::int32_t* images,
                             std::int32_t count);

// The same for a picture's bytes in memory (size bytes at data, copied): a page image handed
// over by the report that made it, which then needs no file. data null or size 0: PDM_E_ARGUMENT.
std::int32_t PDM_AddImageBytes(std::int32_t document, const unsigned char* data, std::size_t size,
                               std::int32_t* images, std::int32_t count);

// on 1: a text of the pages drawn from now on that is the page-count mark "?PP?" alone, left-
// aligned, shows the number of pages the document has when it is written, in the mark's font,
// size and colour; every page shares one form for it, written with the file. on 0 (the
// default): the mark shows as it is. Other values: PDM_E_ARGUMENT.
std::int32_t PDM_SetPageCountMark(std::int32_t document, std::int32_t on);

// The document is written straight into fileName as its pages are drawn, with no spool: into a
// hidden partial file beside it (as PDM_WriteDocumentExA writes), which the write to the same
// name (another: PDM_E_ARGUMENT) completes and renames; the document is then written once (a
// second write: PDM_E_STATE), and its version is the one set before its first page (a
// different PDM_SetVersion after it: PDM_E_STATE). The partial file is made when the first page
// is drawn: a folder that takes no file fails that page's PDM_EndPage or a later one with
// PDM_E_WRITE. After a page was added: PDM_E_STATE; an empty name: PDM_E_ARGUMENT.
std::int32_t PDM_SetDirectOutputA(std::int32_t document, const char* fileName);

// Adds a page of width x height points (each above 0 and at most 14400, else PDM_E_ARGUMENT);
// its handle goes to *page.
std::int32_t PDM_AddPage(std::int32_t document, double width, double height, std::int32_t* page);

// Draws image on page with its upper-left corner at (x, y), y measured upward from the bottom of
// the page, scaled to width x height points (each above 0, else PDM_E_ARGUMENT). An image of
// another document: PDM_E_HANDLE; an ended page: PDM_E_STATE.
std::int32_t PDM_PlaceImage(std::int32_t page, std::int32_t image, double x, double y, double width,
                            double height);

// Ends a page: nothing more can be placed on it; it is drawn (with the pages before it, once they
// are ended too) by the document's drawing threads and goes into the document's file in page
// order. A few pages are in flight at most: past that the call waits for the first of them.
// Ending it twice: PDM_E_STATE. A page image that can't be drawn: PDM_E_DRAW; the spool can't be
// written: PDM_E_WRITE; either may be answered by a later EndPage or the write, as the page is
// drawn after the call returned. After a failure the document answers it to every later EndPage
// and write.
std::int32_t PDM_EndPage(std::int32_t page);

// Document information written into the file: kind 0 title, 1 subject, 2 author, 3 keywords,
// 4 creator, 5 producer; text UTF-8, at most 4095 bytes (else PDM_E_ARGUMENT); empty leaves the
// entry out. The creation and modification dates are the time of the write.
std::int32_t PDM_SetDocumentInfoA(std::int32_t document, std::int32_t kind, const char* text);

// How a viewer opens the file. layout: 0 none (the viewer's choice), 1 SinglePage, 2 OneColumn,
// 3 TwoColumnLeft, 4 TwoColumnRight, 5 TwoPageLeft, 6 TwoPageRight. mode: 0 none, 1 UseNone,
// 2 UseOutlines, 3 UseThumbs, 4 FullScreen, 5 UseOC, 6 UseAttachments. preferences, bits: 0x01
// HideToolbar, 0x02 HideMenubar, 0x04 HideWindowUI, 0x08 FitWindow, 0x10 CenterWindow,
// 0x20 DisplayDocTitle, 0x40 right-to-left direction, 0x80 no print scaling. Other values:
// PDM_E_ARGUMENT.
std::int32_t PDM_SetViewerSettings(std::int32_t document, std::int32_t layout, std::int32_t mode,
                                   std::int32_t preferences);

// The version named in the file's header: 0x1N for 1.N, 0x13..0x17 (else PDM_E_ARGUMENT).
// Default 0x15. (Soft masks of translucent PNG pictures and blend modes of metafile bitmaps are
// 1.4 features a 1.3 reader ignores.)
std::int32_t PDM_SetVersion(std::int32_t document, std::int32_t version);

// Encrypts the file with the standard security handler, AES 256-bit: level 3 and key length 256
// only (other kinds are the tools library's: PDM_E_UNSUPPORTED); passwords UTF-8 (bytes that are
// not UTF-8 are read as CP1252), at most 255 bytes (else PDM_E_ARGUMENT), of which the file's
// format keeps the first 127 of their UTF-8;
// permissions as PDT_SetPermissions takes them. Level 0 leaves the file open. After the first
// page was written into the file: PDM_E_STATE. The passwords are kept by nothing but the file.
std::int32_t PDM_SetSecurityA(std::int32_t document, std::int32_t level, std::int32_t keyLength,
                              std::int32_t permissions, const char* userPassword, const char* ownerPassword);

// The 32-byte file key an AES-256 encrypted file is written with (every string and stream of it
// is encrypted with that key; the passwords only wrap it). A program that wrote a file and reads
// it again can open it with the key (PDT_ReadDocumentWithKeyW) instead of deriving it from the
// password, which is the costly part of opening such a file. Wiped when it goes; copies are
// wiped too.
class FileKey {
public:
    static constexpr std::size_t kSize = 32;
    FileKey() = default;
    FileKey(const FileKey& other);
    FileKey& operator=(const FileKey& other);
    ~FileKey();
    bool empty() const { return !set_; }
    const unsigned char* bytes() const { return bytes_; }
    void assign(const unsigned char* bytes);  // kSize bytes
    void wipe();

private:
    unsigned char bytes_[kSize] = {};
    bool set_ = false;
};

// The file key of the document's encryption (PDM_SetSecurityA level 3) into *key: PDM_OK; a
// document written without encryption: PDM_E_STATE (key left empty).
std::int32_t PDM_GetFileKey(std::int32_t document, FileKey* key);

// Writes the document to fileName (a path of at most nameBufferSize - 1 bytes) atomically: a
// temporary file in the same folder, renamed when complete, so a failed write leaves no file of
// that name (an existing one stays as it was). flags: 0; the flag 8 (open in a viewer
// afterwards) is PDM_E_UNSUPPORTED (the caller opens files itself); other bits PDM_E_ARGUMENT.
// viewer: ignored. A document without pages: PDM_E_STATE. A page image that can't be drawn:
// PDM_E_DRAW. Pages not yet ended are drawn and ended now. The document stays open: more pages
// may be added and it may be written again.
std::int32_t PDM_WriteDocumentExA(std::int32_t document, const char* fileName,
                                  std::int32_t nameBufferSize, std::int32_t flags,
                                  const char* viewer);

// The system's error number (errno: ENOSPC for a full disk ...) behind the document's PDM_E_WRITE:
// a write, sync or rename of its spool or its file that failed; 0 when none is known (no such
// failure, or a handle that is not open).
int PDM_GetWriteError(std::int32_t document);

// A PNG picture file's pixels as a cairo image surface, for a caller that draws a picture with
// cairo itself (the tools library's picture watermarks), read as PDM_AddImageExA reads it: PDM_OK
// with *pixels set; PDM_E_FILE when the file cannot be read; PDM_E_FORMAT for any other file
// (a JPEG picture too: this library embeds those unchanged and never decodes them).
std::int32_t loadPngPixels(const std::string& path, std::shared_ptr<cairo_surface_t>* pixels);

}  // namespace kel::pdfmake
