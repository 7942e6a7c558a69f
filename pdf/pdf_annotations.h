#pragma once
// PdfAnnotationsClass: annotation definitions (3D, go-to, launch, line, link, text) for a
// finished PDF, and the copies of them that page markers place. Apply hands the default
// appearance (PINFO) to an open tools document, then adds every definition with a page and every
// placed copy; for a placed copy the definition's right and bottom serve as width and height.
#include <array>
#include <string>
#include <vector>

#include "platform/runtime/values.h"

namespace kel::pdf {

class PdfToolsClass;

inline constexpr kel::rt::LONG kAnnot3D = 1, kAnnotGoto = 2, kAnnotLaunch = 3, kAnnotLine = 4, kAnnotLink = 5,
                               kAnnotText = 6;

struct AnnotationRect {
    kel::rt::REAL PLEFT = 0, PTOP = 0, PRIGHT = 0, PBOTTOM = 0;
};
struct AnnotationInfo {
    kel::rt::LONG PIOPACITY = 255, PICOLOR = 0, PIFLAGS = 0, PBWIDTH = 1, PBTYPE = 0, PBDASHCOUNT = 0, PBDASHARRAY = 0;
};

struct AnnotationEntry {
    kel::rt::CString<21> ANNOID;
    kel::rt::LONG ANNOTYPE = 0;
    std::string PSZTITLE, PSZANNOT;
    kel::rt::LONG PAGENO = 0;  // -1 the last page; 0 only placed by markers
    AnnotationRect RECT_GRP;
    AnnotationInfo INFO_GRP;
    // 3D
    kel::rt::LONG DWANNOTOPTION = 0;
    std::string V3DFILENAME, V3DEXTNAME, ALTIMAGE;
    std::array<kel::rt::REAL, 12> V3DC2W{};
    kel::rt::REAL V3DCO = 0, V3DFOV = 0;
    kel::rt::LONG V3DBACKCOLOR = 0;
    // go-to
    kel::rt::LONG PAGE = 0, MODE = 0;
    kel::rt::REAL V1 = 0, V2 = 0, V3 = 0, V4 = 0;
    // launch
    std::string LPSZFILENAME, LPSZPARAMS;
    kel::rt::LONG OPER = 0;
    // line
    kel::rt::LONG PSTARTX = 0, PSTARTY = 0, SENDSTYLE = 0, PENDX = 0, PENDY = 0, EENDSTYLE = 0, CINTERIOR = 0;
    // link
    std::string LPSZURL;
    // text
    kel::rt::LONG TYPE = 0;
};

struct PlacedAnnotation {
    kel::rt::LONG PINDEX = 0, PAGENO = 0;
    kel::rt::REAL PLEFT = 0, PTOP = 0;
};

struct AnnotationStyle {  // PINFO
    kel::rt::REAL M_OPACITY = 1;
    kel::rt::LONG M_COLOR = 0, M_FLAGS = 0;
    kel::rt::REAL M_WIDTH = 1;
    kel::rt::LONG M_TYPE = 0, M_DASHCOUNT = 0, M_DASHARRAY = 0;
};

class PdfAnnotationsClass {
public:
    virtual ~PdfAnnotationsClass() = default;

    std::vector<AnnotationEntry> ANNOTQ;
    std::vector<PlacedAnnotation> OUTPUTQ;
    AnnotationStyle PINFO;

    kel::rt::LONG Records() const { return static_cast<kel::rt::LONG>(ANNOTQ.size()); }
    kel::rt::LONG SetStyle(kel::rt::LONG opacity, kel::rt::LONG color, kel::rt::LONG flags, kel::rt::LONG borderWidth,
                           kel::rt::LONG borderType, kel::rt::LONG dashCount, kel::rt::LONG dashArray);
    void PlaceCopy(kel::rt::LONG index, kel::rt::LONG page, kel::rt::REAL x, kel::rt::REAL y);

    // Common leading values of the six Add operations.
    struct Common {
        kel::rt::LONG page = 0;
        AnnotationRect rect;
        AnnotationInfo info;
    };
    virtual kel::rt::LONG Add3DAnnotation(const Common& c, kel::rt::LONG option, std::string_view modelFile,
                                          std::string_view extName, const std::array<kel::rt::REAL, 12>& c2w,
                                          kel::rt::REAL co, kel::rt::REAL fov, kel::rt::LONG backColor,
                                          std::string_view altImage, std::string_view title);
    virtual kel::rt::LONG AddGotoAnnotation(const Common& c, kel::rt::LONG targetPage, kel::rt::LONG mode,
                                            kel::rt::REAL v1, kel::rt::REAL v2, kel::rt::REAL v3, kel::rt::REAL v4);
    virtual kel::rt::LONG AddLaunchAnnotation(const Common& c, std::string_view fileName, std::string_view params,
                                              kel::rt::LONG operation);
    virtual kel::rt::LONG AddLineAnnotation(const Common& c, kel::rt::LONG startX, kel::rt::LONG startY,
                                            kel::rt::LONG startStyle, kel::rt::LONG endX, kel::rt::LONG endY,
                                            kel::rt::LONG endStyle, kel::rt::LONG interior, std::string_view title,
                                            std::string_view contents);
    virtual kel::rt::LONG AddLinkAnnotation(const Common& c, std::string_view url);
    virtual kel::rt::LONG AddTextAnnotation(const Common& c, kel::rt::LONG iconType, std::string_view title,
                                            std::string_view contents);

    // The answers of the library calls are not examined.
    void Apply(PdfToolsClass& document);

private:
    AnnotationEntry start(const Common& c, kel::rt::LONG type) const;
    void applyOne(PdfToolsClass& doc, const AnnotationEntry& e, kel::rt::LONG page, const AnnotationRect& r) const;
};

}  // namespace kel::pdf
