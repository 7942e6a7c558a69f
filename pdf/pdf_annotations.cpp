/*
 * Collects annotation definitions in one queue and placed copies in another, then replays both
 * into an open tools document. The Add methods share one pattern: start fills the common values,
 * the method sets the fields of its own kind, and the entry goes to the end of ANNOTQ. A placed
 * copy holds just a position in that queue, so a definition has to be queued before it can be
 * placed. Nothing reaches the document until Apply runs, which sends both queues through applyOne.
 */
#include "pdf/pdf_annotations.h"

#include "pdf/pdf_tools.h"

namespace kel::pdf {

using kel::rt::LONG;
using kel::rt::REAL;

LONG PdfAnnotationsClass::SetStyle(LONG opacity, LONG color, LONG flags, LONG borderWidth, LONG borderType,
                                   LONG dashCount, LONG dashArray) {
    // Callers give opacity as 0..255 while the style holds a fraction: 255 becomes 1.0 and 51
    // becomes 0.2. Dividing by 255.0 rather than 255 avoids integer division, which would turn
    // everything below 255 into 0.
    PINFO.M_OPACITY = opacity / 255.0;
    PINFO.M_COLOR = color;
    PINFO.M_FLAGS = flags;
    PINFO.M_WIDTH = borderWidth;
    PINFO.M_TYPE = borderType;
    PINFO.M_DASHCOUNT = dashCount;
    PINFO.M_DASHARRAY = dashArray;
    return 0;
}

// The index counts from 1 in the order of the Add calls. With two definitions queued, index 3 is
// dropped without a sign to the caller, as is any page below 1.
void PdfAnnotationsClass::PlaceCopy(LONG index, LONG page, REAL x, REAL y) {
    if (index < 1 || index > Records() || page < 1) return;
    // Zero and negative coordinates are both stored as 0, which Apply reads as "keep the
    // definition's own left or top".
    OUTPUTQ.push_back({index, page, x > 0 ? x : 0, y > 0 ? y : 0});
}

// Copies the caller's values into a fresh entry, so the Common object can be reused or changed
// afterwards. Fields of the other annotation kinds keep their defaults.
AnnotationEntry PdfAnnotationsClass::start(const Common& c, LONG type) const {
    AnnotationEntry e;
    e.ANNOTYPE = type;
    e.PAGENO = c.page;
    e.RECT_GRP = c.rect;
    e.INFO_GRP = c.info;
    return e;
}

LONG PdfAnnotationsClass::Add3DAnnotation(const Common& c, LONG option, std::string_view modelFile,
                                          std::string_view extName, const std::array<REAL, 12>& c2w, REAL co,
                                          REAL fov, LONG backColor, std::string_view altImage, std::string_view title) {
    // The 0 returned here and by the other Add methods means only that the entry was queued; the
    // library has not seen it yet.
    AnnotationEntry e = start(c, kAnnot3D);
    e.DWANNOTOPTION = option;
    e.V3DFILENAME = modelFile;
    e.V3DEXTNAME = extName;
    e.V3DC2W = c2w;
    e.V3DCO = co;
    e.V3DFOV = fov;
    e.V3DBACKCOLOR = backColor;
    e.ALTIMAGE = altImage;
    e.PSZTITLE = title;
    ANNOTQ.push_back(std::move(e));
    return 0;
}

LONG PdfAnnotationsClass::AddGotoAnnotation(const Common& c, LONG targetPage, LONG mode, REAL v1, REAL v2, REAL v3,
                                            REAL v4) {
    AnnotationEntry e = start(c, kAnnotGoto);
    e.PAGE = targetPage;
    e.MODE = mode;
    e.V1 = v1;
    e.V2 = v2;
    e.V3 = v3;
    e.V4 = v4;
    ANNOTQ.push_back(std::move(e));
    return 0;
}

LONG PdfAnnotationsClass::AddLaunchAnnotation(const Common& c, std::string_view fileName, std::string_view params,
                                              LONG operation) {
    AnnotationEntry e = start(c, kAnnotLaunch);
    e.LPSZFILENAME = fileName;
    e.LPSZPARAMS = params;
    e.OPER = operation;
    ANNOTQ.push_back(std::move(e));
    return 0;
}

LONG PdfAnnotationsClass::AddLineAnnotation(const Common& c, LONG startX, LONG startY, LONG startStyle, LONG endX,
                                            LONG endY, LONG endStyle, LONG interior, std::string_view title,
                                            std::string_view contents) {
    AnnotationEntry e = start(c, kAnnotLine);
    e.PSTARTX = startX;
    e.PSTARTY = startY;
    e.SENDSTYLE = startStyle;
    e.PENDX = endX;
    e.PENDY = endY;
    e.EENDSTYLE = endStyle;
    e.CINTERIOR = interior;
    e.PSZTITLE = title;
    e.PSZANNOT = contents;
    ANNOTQ.push_back(std::move(e));
    return 0;
}

LONG PdfAnnotationsClass::AddLinkAnnotation(const Common& c, std::string_view url) {
    AnnotationEntry e = start(c, kAnnotLink);
    e.LPSZURL = url;
    ANNOTQ.push_back(std::move(e));
    return 0;
}

LONG PdfAnnotationsClass::AddTextAnnotation(const Common& c, LONG iconType, std::string_view title,
                                            std::string_view contents) {
    AnnotationEntry e = start(c, kAnnotText);
    e.TYPE = iconType;
    e.PSZTITLE = title;
    e.PSZANNOT = contents;
    ANNOTQ.push_back(std::move(e));
    return 0;
}

// Page and rectangle come in as arguments because one definition may be added several times in
// different places. Use these here, not e.PAGENO and e.RECT_GRP, which hold only the definition's
// own values.
void PdfAnnotationsClass::applyOne(PdfToolsClass& doc, const AnnotationEntry& e, LONG page,
                                   const AnnotationRect& r) const {
    const AnnotationInfo& i = e.INFO_GRP;
    switch (e.ANNOTYPE) {
    case kAnnot3D:
        doc.Add3DAnnotation(page, e.DWANNOTOPTION, e.V3DC2W.data(), 12, e.V3DCO, e.V3DFOV, e.V3DBACKCOLOR, r.PLEFT,
                            r.PTOP, r.PRIGHT, r.PBOTTOM, i.PIOPACITY, i.PICOLOR, i.PIFLAGS, i.PBWIDTH, i.PBTYPE,
                            i.PBDASHCOUNT, i.PBDASHARRAY, e.PSZTITLE, e.V3DFILENAME, e.V3DEXTNAME, e.ALTIMAGE);
        break;
    case kAnnotGoto:
        doc.AddGotoAnnotation(page, e.PAGE, e.MODE, e.V1, e.V2, e.V3, e.V4, r.PLEFT, r.PTOP, r.PRIGHT, r.PBOTTOM,
                              i.PIOPACITY, i.PICOLOR, i.PIFLAGS, i.PBWIDTH, i.PBTYPE, i.PBDASHCOUNT, i.PBDASHARRAY);
        break;
    case kAnnotLaunch:
        // The argument after the page is derived, not stored: 1 when the launch has no parameters,
        // 0 when it has some.
        doc.AddLaunchAnnotation(page, e.LPSZPARAMS.empty() ? 1 : 0, e.OPER, r.PLEFT, r.PTOP, r.PRIGHT, r.PBOTTOM,
                                i.PIOPACITY, i.PICOLOR, i.PIFLAGS, i.PBWIDTH, i.PBTYPE, i.PBDASHCOUNT, i.PBDASHARRAY,
                                e.LPSZFILENAME, e.LPSZPARAMS);
        break;
    case kAnnotLine:
        doc.AddLineAnnotation(page, e.PSTARTX, e.PSTARTY, e.SENDSTYLE, e.PENDX, e.PENDY, e.EENDSTYLE, e.CINTERIOR,
                              r.PLEFT, r.PTOP, r.PRIGHT, r.PBOTTOM, i.PIOPACITY, i.PICOLOR, i.PIFLAGS, i.PBWIDTH,
                              i.PBTYPE, i.PBDASHCOUNT, i.PBDASHARRAY, e.PSZTITLE, e.PSZANNOT);
        break;
    case kAnnotLink:
        // The order of arguments differs between the calls: here opacity and colour precede the
        // rectangle, while for text only the opacity does. Many of them are plain numbers, so the
        // compiler would not notice a swap.
        doc.AddLinkAnnotation(page, i.PIOPACITY, i.PICOLOR, r.PLEFT, r.PTOP, r.PRIGHT, r.PBOTTOM, i.PIFLAGS,
                              i.PBWIDTH, i.PBTYPE, i.PBDASHCOUNT, i.PBDASHARRAY, e.LPSZURL);
        break;
    case kAnnotText:
        doc.AddTextAnnotation(page, e.TYPE, i.PIOPACITY, r.PLEFT, r.PTOP, r.PRIGHT, r.PBOTTOM, i.PICOLOR, i.PIFLAGS,
                              i.PBWIDTH, i.PBTYPE, i.PBDASHCOUNT, i.PBDASHARRAY, e.PSZTITLE, e.PSZANNOT);
        break;
    default:
        break;
    }
}

void PdfAnnotationsClass::Apply(PdfToolsClass& document) {
    document.SetAnnotsInfo(PINFO);
    for (const auto& e : ANNOTQ) {
        // Page 0 marks a definition that appears only through its placed copies. One with a page
        // of its own is added here and again for each copy.
        if (e.PAGENO == 0) continue;
        // The last page is looked up now, so the document must already have its final pages: with
        // 10 pages, -1 becomes page 10.
        applyOne(document, e, e.PAGENO == -1 ? document.GetPageCount() : e.PAGENO, e.RECT_GRP);
    }
    for (const auto& p : OUTPUTQ) {
        // There is no range check here; PlaceCopy made it earlier. Removing or reordering
        // definitions after placing copies would break these positions.
        const AnnotationEntry& e = ANNOTQ[static_cast<std::size_t>(p.PINDEX - 1)];
        AnnotationRect r;
        r.PLEFT = p.PLEFT != 0 ? p.PLEFT : e.RECT_GRP.PLEFT;
        r.PTOP = p.PTOP != 0 ? p.PTOP : e.RECT_GRP.PTOP;
        // Top minus height gives the bottom because PDF coordinates grow upwards. A definition
        // with left 50, top 700, right 100 and bottom 20, placed at x 200 and y 0, becomes left
        // 200, top 700, right 300, bottom 680.
        r.PRIGHT = r.PLEFT + e.RECT_GRP.PRIGHT;
        r.PBOTTOM = r.PTOP - e.RECT_GRP.PBOTTOM;
        applyOne(document, e, p.PAGENO, r);
    }
}

}  // namespace kel::pdf
