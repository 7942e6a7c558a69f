#pragma once
// PdfCreatorClass: the creation library's wrapper (platform/pdfmake). A run starts a document,
// loads each page image (AddImageFile), adds a page per image, places the image, ends the page,
// and writes the document to a file. The rules of PdfDocumentClass hold.
#include <cstdint>
#include <string_view>
#include <vector>

#include "pdf/pdf_document.h"
#include "platform/pdfmake/pdfmake.h"

namespace kel::pdf {

inline constexpr kel::rt::LONG kUnitThousandths = 0x7C1D;
inline constexpr kel::rt::LONG kUnitMillimetres = 0x7C1C;
inline constexpr kel::rt::LONG kUnitPoints = 0x7C1E;

class PdfCreatorClass : public PdfDocumentClass {
public:
    PdfCreatorClass() = default;
    ~PdfCreatorClass() override { Kill(); }

    kel::rt::LONG* PTRIMAGEARRAY = nullptr;
    kel::rt::BYTE PAGEINIT = 0;
    kel::rt::BYTE PAGEORIENTATION = 0;
    kel::rt::REAL PAGEWIDTH = 0, PAGEHEIGHT = 0, PAGELRMARGIN = 0, PAGETBMARGIN = 0;
    kel::rt::LONG LASTPAGEID = 0;

    void Close() override;
    // -1 when a document is open already (it stays open).
    virtual kel::rt::LONG NewDocument(kel::rt::BYTE blankName, kel::rt::LONG option, std::string_view name);
    kel::rt::LONG SetAnnotsInfo(kel::rt::LONG opacity, kel::rt::LONG color, kel::rt::LONG flags,
                                kel::rt::LONG borderWidth, kel::rt::LONG borderType, kel::rt::LONG dashCount,
                                kel::rt::LONG dashArray);
    kel::rt::LONG SetCompression(kel::rt::LONG enable, kel::rt::LONG text, kel::rt::LONG ascii, kel::rt::LONG color,
                                 kel::rt::LONG jpegQuality, kel::rt::LONG indexed, kel::rt::LONG mono);
    kel::rt::LONG EnableLinkAnalyzer(kel::rt::LONG on);
    kel::rt::LONG SetEmbeddingOptions(kel::rt::BYTE first, kel::rt::BYTE second, kel::rt::BYTE third);
    kel::rt::LONG ClearNoEmbedList();
    kel::rt::LONG SetFontEmbedding(kel::rt::LONG mode, std::string_view fontName);
    kel::rt::LONG AddImageFile(std::string_view fileName);
    // The same for a page image's bytes (copied), which need no file.
    kel::rt::LONG AddImageBytes(const std::vector<std::uint8_t>& bytes);
    // on 1: a page-count mark alone on a page shows the document's page count (PDM_SetPageCountMark).
    kel::rt::LONG SetPageCountMark(kel::rt::LONG on);
    // The document goes straight into fileName as its pages are drawn (PDM_SetDirectOutputA).
    kel::rt::LONG SetDirectOutput(std::string_view fileName);
    kel::rt::LONG AddPage(kel::rt::BYTE orientation, kel::rt::LONG units, kel::rt::REAL width, kel::rt::REAL height,
                          kel::rt::REAL lrMargin, kel::rt::REAL tbMargin);
    kel::rt::LONG PlaceImage(kel::rt::LONG imageIndex, kel::rt::REAL x, kel::rt::REAL y, kel::rt::REAL width,
                             kel::rt::REAL height);
    kel::rt::LONG EndPage();
    // Document information (kind 0 title, 1 subject, 2 author, 3 keywords, 4 creator, 5 producer;
    // text UTF-8) and the version (0x13..0x17) written into the file.
    kel::rt::LONG SetDocumentInfo(kel::rt::LONG kind, std::string_view text);
    kel::rt::LONG SetVersion(kel::rt::LONG version);
    // The file's security, before the first page is written: level 3 (AES 256-bit) or 0 (none);
    // passwords as the tools library's SetSecurity takes them.
    kel::rt::LONG SetSecurity(kel::rt::LONG level, kel::rt::LONG permissions, std::string_view userPassword,
                              std::string_view ownerPassword);
    kel::rt::LONG SetViewerSettings(kel::rt::LONG layout, kel::rt::LONG mode, kel::rt::LONG preferences);
    // The file key of the document's AES-256 encryption (PDM_GetFileKey); -1 without encryption.
    kel::rt::LONG GetFileKey(kel::pdfmake::FileKey& key);
    kel::rt::LONG WriteDocument(kel::rt::BYTE useOwnName, kel::rt::LONG flags, kel::rt::LONG showMode,
                                std::string_view fileName);
    // Why the document's file could not be written, in the system's words ("No space left on
    // device"), after a write or an EndPage failed; empty when the system gave no reason.
    std::string WriteFailureReason() const;

private:
    void freeImages();
};

}  // namespace kel::pdf
