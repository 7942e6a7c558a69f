// Text, line, link, launch, go-to and 3D annotations.
#include <cstring>

#include "platform/pdftool/tool_document.h"
#include "platform/runtime/text.h"

namespace kel::pdftool {
namespace {

Registry& reg() { return Registry::instance(); }

// The icon argument is an index into this list, so the order is part of the interface and the
// length must match the range check in textAnnotation.
const char* const kIcons[] = {"/Note", "/Comment", "/Key", "/Help", "/NewParagraph", "/Paragraph",
                              "/Insert"};
// Indexed by the start and end styles 0 to 9, which lineAnnotation checks before the lookup.
const char* const kLineEnds[] = {"/None",        "/Square", "/Circle",     "/Diamond",
                                 "/OpenArrow",   "/ClosedArrow", "/Butt",  "/ROpenArrow",
                                 "/RClosedArrow", "/Slash"};

// borderType picks one of the five style names in addAnnotation, hence the limit of 4. A dash
// count of zero makes a null dashArray acceptable. An opacity that is not a number fails both
// comparisons and is refused.
bool validInfo(const AnnotInfo& i) {
    return i.opacity >= 0 && i.opacity <= 1 && i.borderWidth >= 0 && i.borderType >= 0 &&
           i.borderType <= 4 && i.dashCount >= 0 && (i.dashCount == 0 || i.dashArray);
}

// Checks page and rectangle, builds the annotation's common entries and adds it to the page.
// build fills in the kind's own entries; it answers PDT_OK or a failure.
template <class Build>
std::int32_t addAnnotation(std::int32_t document, std::int32_t page, const Rect* rect,
                           const AnnotInfo* info, const char* subtype, Build&& build) {
    // The handle is judged before the other arguments, so an unknown document answers PDT_E_HANDLE
    // whatever else is wrong; the wrappers that check arguments earlier keep to the same order.
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    if (!rect) return PDT_E_ARGUMENT;
    // Without its own info the annotation takes the document's defaults, as last stored by
    // PDT_SetAnnotsInfo.
    const AnnotInfo& look = info ? *info : doc->annotInfo;
    if (!validInfo(look)) return PDT_E_ARGUMENT;
    return guarded(PDT_E_FORMAT, [&]() -> std::int32_t {
        QPDF& pdf = *doc->pdf;
        auto allPages = pdf.getAllPages();
        // Page numbers count from zero, so a document of three pages takes 0 to 2.
        if (page < 0 || page >= static_cast<std::int32_t>(allPages.size())) return PDT_E_ARGUMENT;
        auto pageObj = allPages[page];
        auto a = QPDFObjectHandle::newDictionary();
        a.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
        a.replaceKey("/Subtype", QPDFObjectHandle::newName(subtype));
        a.replaceKey("/Rect", rectArray(*rect));
        a.replaceKey("/P", pageObj);
        // Zero is what a reader assumes when /F is absent, so it is left out.
        if (look.flags) a.replaceKey("/F", QPDFObjectHandle::newInteger(look.flags));
        // A value with any of its top eight bits set, such as -1, means no colour and writes no
        // /C. 0x000000FF has them clear and gives red, as rgb reads the low byte first.
        if ((look.color & 0xFF000000) == 0) a.replaceKey("/C", rgb(look.color));
        if (look.opacity < 1) a.replaceKey("/CA", QPDFObjectHandle::newReal(look.opacity, 3, true));
        // Solid, dashed, beveled, inset and underlined, in the order of borderType.
        static const char* const styles[] = {"/S", "/D", "/B", "/I", "/U"};
        auto bs = QPDFObjectHandle::newDictionary();
        bs.replaceKey("/W", QPDFObjectHandle::newReal(look.borderWidth, 3, true));
        bs.replaceKey("/S", QPDFObjectHandle::newName(styles[look.borderType]));
        // This /D is the dash pattern, lengths of dashes and gaps in turn; it is a different thing
        // from the style name /D above, and readers apply it to the dashed style.
        if (look.dashCount > 0) {
            auto dashes = QPDFObjectHandle::newArray();
            for (int i = 0; i < look.dashCount; ++i) dashes.appendItem(QPDFObjectHandle::newInteger(look.dashArray[i]));
            bs.replaceKey("/D", dashes);
        }
        a.replaceKey("/BS", bs);
        // build works on the dictionary while it is still detached, so a failure here leaves the
        // page's annotation list as it was. It receives a copy of the handle, but the copy refers
        // to the same dictionary.
        std::int32_t answer = build(pdf, a, allPages);
        if (answer != PDT_OK) return answer;
        // As an indirect object the annotation enters the page's array as a reference, and other
        // objects can point to it.
        a = pdf.makeIndirectObject(a);
        auto annots = pageObj.getKey("/Annots");
        // A page without a usable /Annots array gets a new one; an existing array, direct or
        // shared by reference, is extended in place.
        if (!annots.isArray()) {
            annots = QPDFObjectHandle::newArray();
            pageObj.replaceKey("/Annots", annots);
        }
        annots.appendItem(a);
        return PDT_OK;
    });
}

// The handle comes by value yet changes the caller's dictionary. Empty text leaves the key out
// instead of writing an empty string.
void setText(QPDFObjectHandle a, const char* key, const std::string& utf8) {
    if (!utf8.empty()) a.replaceKey(key, QPDFObjectHandle::newUnicodeString(utf8));
}

std::int32_t textAnnotation(std::int32_t document, std::int32_t page, const Rect* rect,
                            const std::string& title, const std::string& contents, std::int32_t icon,
                            const AnnotInfo* info) {
    // The range is checked here because kIcons is indexed inside the builder. The lookup in the
    // answer lets a bad handle take precedence over a bad icon.
    if (icon < 0 || icon > 6) return reg().find(document) ? PDT_E_ARGUMENT : PDT_E_HANDLE;
    return addAnnotation(document, page, rect, info, "/Text", [&](QPDF&, QPDFObjectHandle a, auto&) {
        setText(a, "/T", title);
        setText(a, "/Contents", contents);
        a.replaceKey("/Name", QPDFObjectHandle::newName(kIcons[icon]));
        return PDT_OK;
    });
}

std::int32_t lineAnnotation(std::int32_t document, std::int32_t page, const Rect* rect,
                            const std::string& title, const std::string& contents, const Point* start,
                            const Point* end, std::int32_t startStyle, std::int32_t endStyle,
                            std::int32_t interior, const AnnotInfo* info) {
    if (!start || !end || startStyle < 0 || startStyle > 9 || endStyle < 0 || endStyle > 9)
        return reg().find(document) ? PDT_E_ARGUMENT : PDT_E_HANDLE;
    return addAnnotation(document, page, rect, info, "/Line", [&](QPDF&, QPDFObjectHandle a, auto&) {
        setText(a, "/T", title);
        setText(a, "/Contents", contents);
        auto l = QPDFObjectHandle::newArray();
        // The end points are page coordinates like the rectangle's, written as x1 y1 x2 y2; the
        // rectangle is used as given and is not fitted around them.
        for (double v : {start->x, start->y, end->x, end->y}) l.appendItem(QPDFObjectHandle::newReal(v, 3, true));
        a.replaceKey("/L", l);
        auto le = QPDFObjectHandle::newArray();
        le.appendItem(QPDFObjectHandle::newName(kLineEnds[startStyle]));
        le.appendItem(QPDFObjectHandle::newName(kLineEnds[endStyle]));
        a.replaceKey("/LE", le);
        // Here exactly -1 stands for an unfilled line end; for other values rgb uses the low 24
        // bits.
        if (interior != -1) a.replaceKey("/IC", rgb(interior));
        return PDT_OK;
    });
}

std::int32_t launchAction(std::int32_t document, std::int32_t page, const Rect* rect,
                          const std::string& file, const std::string* params, std::int32_t operation,
                          const AnnotInfo* info) {
    if (file.empty() || operation < 0 || operation > 1)
        return reg().find(document) ? PDT_E_ARGUMENT : PDT_E_HANDLE;
    return addAnnotation(document, page, rect, info, "/Link", [&](QPDF&, QPDFObjectHandle a, auto&) {
        auto action = QPDFObjectHandle::newDictionary();
        action.replaceKey("/S", QPDFObjectHandle::newName("/Launch"));
        action.replaceKey("/F", QPDFObjectHandle::newUnicodeString(file));
        // The /Win dictionary carries what the plain /F entry cannot: the parameters and the
        // choice between opening and printing.
        auto win = QPDFObjectHandle::newDictionary();
        win.replaceKey("/F", QPDFObjectHandle::newUnicodeString(file));
        if (params && !params->empty()) win.replaceKey("/P", QPDFObjectHandle::newUnicodeString(*params));
        // The format defines /O as a string, not a name, so newString is used where the entries
        // around it might suggest newName.
        win.replaceKey("/O", QPDFObjectHandle::newString(operation == 1 ? "print" : "open"));
        action.replaceKey("/Win", win);
        a.replaceKey("/A", action);
        return PDT_OK;
    });
}

std::int32_t annotation3D(std::int32_t document, std::int32_t page, const Rect* rect,
                          const std::string& title, std::int32_t option, const std::string& altImage,
                          std::int32_t viewCount, const View3D* views, const void* data,
                          std::int32_t length, const AnnotInfo* info) {
    // The lookup is repeated in addAnnotation, but it is needed here so that a bad handle is
    // reported ahead of the model checks below.
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    // Exactly one view is accepted. views is tested for null before views[0] is read, and cbSize
    // must equal the size of View3D, so a caller built with another layout of the structure is
    // turned away.
    if (!data || length <= 0 || option < 0 || option > 1 || viewCount != 1 || !views ||
        views[0].cbSize != static_cast<std::int32_t>(sizeof(View3D)))
        return PDT_E_ARGUMENT;
    if (!altImage.empty()) return PDT_E_UNSUPPORTED;
    std::string model(static_cast<const char*>(data), static_cast<std::size_t>(length));
    const View3D& view = views[0];
    // extName may fill its whole array without a closing zero, so strnlen bounds the read. Case
    // and leading dots do not matter: ".u3d" becomes "U3D".
    std::string ext = rt::upperAscii(std::string_view(view.extName, strnlen(view.extName, sizeof view.extName)));
    while (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    // With no extension given, the first three bytes of the model decide. Data shorter than three
    // bytes matches neither mark, leaves ext empty and is refused on the next line.
    if (ext.empty()) ext = model.compare(0, 3, "U3D") == 0 ? "U3D" : model.compare(0, 3, "PRC") == 0 ? "PRC" : "";
    if (ext != "U3D" && ext != "PRC") return PDT_E_ARGUMENT;
    return addAnnotation(document, page, rect, info, "/3D", [&](QPDF& pdf, QPDFObjectHandle a, auto&) {
        // The title goes to /Contents here, not to /T as in the text and line annotations.
        setText(a, "/Contents", title);
        auto stream = pdf.newStream(model);
        stream.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/3D"));
        stream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/" + ext));
        a.replaceKey("/3DD", stream);
        auto v = QPDFObjectHandle::newDictionary();
        v.replaceKey("/Type", QPDFObjectHandle::newName("/3DView"));
        v.replaceKey("/XN", QPDFObjectHandle::newString("Default"));
        // /M says that the camera position comes from the matrix in /C2W, so the two entries
        // belong together.
        v.replaceKey("/MS", QPDFObjectHandle::newName("/M"));
        auto c2w = QPDFObjectHandle::newArray();
        // Six decimals instead of the three used for page coordinates, since rotation terms lie
        // between -1 and 1 and lose more by rounding.
        for (double m : view.c2w) c2w.appendItem(QPDFObjectHandle::newReal(m, 6, true));
        v.replaceKey("/C2W", c2w);
        v.replaceKey("/CO", QPDFObjectHandle::newReal(view.co, 6, true));
        // A field of view of zero or less writes no projection and leaves that choice to the
        // viewer.
        if (view.fov > 0)
            v.replaceKey("/P", QPDFObjectHandle::parse("<< /Subtype /P /FOV " + std::to_string(view.fov) + " >>"));
        auto bg = QPDFObjectHandle::newDictionary();
        bg.replaceKey("/Type", QPDFObjectHandle::newName("/3DBG"));
        bg.replaceKey("/C", rgb(view.backColor));
        v.replaceKey("/BG", bg);
        a.replaceKey("/3DV", v);
        // Option 0 starts the model when the page opens, option 1 when the user activates it; both
        // stop it when the page closes.
        a.replaceKey("/3DA", QPDFObjectHandle::parse(option == 0 ? "<< /A /PO /D /PC >>" : "<< /A /XA /D /PC >>"));
        return PDT_OK;
    });
}

}  // namespace

std::int32_t PDT_SetAnnotsInfo(std::int32_t document, const AnnotInfo* info) {
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    // Checked before anything is stored, so a refused call keeps the earlier defaults. A null info
    // is an error here, while in the calls that add annotations it selects these defaults.
    if (!info || !validInfo(*info)) return PDT_E_ARGUMENT;
    doc->annotInfo = *info;
    // borderType is kept, so a dashed default still writes the dashed style, and the viewer
    // supplies the pattern.
    doc->annotInfo.dashCount = 0;  // the caller's dash array need not outlive the call
    doc->annotInfo.dashArray = nullptr;
    return PDT_OK;
}

std::int32_t PDT_AddTextAnnotationW(std::int32_t d, std::int32_t p, const Rect* r, const char16_t* title,
                                    const char16_t* contents, std::int32_t icon, const AnnotInfo* info) {
    // A null title or text converts to an empty string, which setText then leaves out.
    return textAnnotation(d, p, r, utf16ToUtf8(title), utf16ToUtf8(contents), icon, info);
}
std::int32_t PDT_AddTextAnnotationA(std::int32_t d, std::int32_t p, const Rect* r, const char* title,
                                    const char* contents, std::int32_t icon, const AnnotInfo* info) {
    return textAnnotation(d, p, r, ansiToUtf8(title), ansiToUtf8(contents), icon, info);
}

std::int32_t PDT_AddLink(std::int32_t document, std::int32_t page, const Rect* rect, const char* url,
                         const AnnotInfo* info) {
    if (!url || !*url) return reg().find(document) ? PDT_E_ARGUMENT : PDT_E_HANDLE;
    std::string uri = url;  // a URI is 7-bit text; other bytes pass as they are
    return addAnnotation(document, page, rect, info, "/Link", [&](QPDF&, QPDFObjectHandle a, auto&) {
        auto action = QPDFObjectHandle::newDictionary();
        action.replaceKey("/S", QPDFObjectHandle::newName("/URI"));
        // Written as a byte string, unlike titles and contents, which go through newUnicodeString
        // and may change encoding.
        action.replaceKey("/URI", QPDFObjectHandle::newString(uri));
        a.replaceKey("/A", action);
        return PDT_OK;
    });
}

std::int32_t PDT_AddLineAnnotationW(std::int32_t d, std::int32_t p, const Rect* r, const char16_t* title,
                                    const char16_t* contents, const Point* s, const Point* e,
                                    std::int32_t ss, std::int32_t es, std::int32_t ic, const AnnotInfo* info) {
    return lineAnnotation(d, p, r, utf16ToUtf8(title), utf16ToUtf8(contents), s, e, ss, es, ic, info);
}
std::int32_t PDT_AddLineAnnotationA(std::int32_t d, std::int32_t p, const Rect* r, const char* title,
                                    const char* contents, const Point* s, const Point* e,
                                    std::int32_t ss, std::int32_t es, std::int32_t ic, const AnnotInfo* info) {
    return lineAnnotation(d, p, r, ansiToUtf8(title), ansiToUtf8(contents), s, e, ss, es, ic, info);
}

std::int32_t PDT_AddLaunchActionW(std::int32_t d, std::int32_t p, const Rect* r, const char16_t* file,
                                  const char16_t* params, std::int32_t op, const AnnotInfo* info) {
    // ps has to be a named local because launchAction takes a pointer to it; null params are
    // passed on as null, and empty ones lead to the same result there.
    std::string ps = utf16ToUtf8(params);
    return launchAction(d, p, r, utf16ToUtf8(file), params ? &ps : nullptr, op, info);
}
std::int32_t PDT_AddLaunchActionA(std::int32_t d, std::int32_t p, const Rect* r, const char* file,
                                  const char* params, std::int32_t op, const AnnotInfo* info) {
    std::string ps = ansiToUtf8(params);
    return launchAction(d, p, r, ansiToUtf8(file), params ? &ps : nullptr, op, info);
}

std::int32_t PDT_AddGotoAction(std::int32_t document, std::int32_t page, const Rect* rect,
                               std::int32_t targetPage, std::int32_t mode, double v1, double v2,
                               double v3, double v4, const AnnotInfo* info) {
    return addAnnotation(document, page, rect, info, "/Link", [&](QPDF&, QPDFObjectHandle a, auto& all) {
        // The target is checked inside the builder because the page list is available there; a
        // failure still comes before the link is attached.
        if (targetPage < 0 || targetPage >= static_cast<std::int32_t>(all.size())) return PDT_E_ARGUMENT;
        // v1..v4 in the order the destination type lists its values.
        double left = 0, top = 0, right = 0, bottom = 0, zoom = 0;
        // Mode 5 takes left, bottom, right, top: 10, 20, 200, 300 ends up as /FitR 10 20 200 300.
        // Modes 2 and 6 fit the page and use no values. An unknown mode also falls to the default
        // and is refused by destination below.
        switch (mode) {
        case 1: left = v1, top = v2, zoom = v3; break;
        case 3: case 7: top = v1; break;
        case 4: case 8: left = v1; break;
        case 5: left = v1, bottom = v2, right = v3, top = v4; break;
        default: break;
        }
        // 0x3E sets every bit that destination tests, so no value is written as null. A zoom of 0
        // still means to keep the current zoom, as the format treats 0 and null alike there.
        auto dest = destination(all[targetPage], mode, 0x3E, left, top, right, bottom, zoom);
        if (!dest.isArray()) return PDT_E_ARGUMENT;
        auto action = QPDFObjectHandle::newDictionary();
        action.replaceKey("/S", QPDFObjectHandle::newName("/GoTo"));
        action.replaceKey("/D", dest);
        a.replaceKey("/A", action);
        return PDT_OK;
    });
}

std::int32_t PDT_Add3DAnnotationW(std::int32_t d, std::int32_t p, const Rect* r, const char16_t* title,
                                  std::int32_t option, const char16_t* altImage, std::int32_t viewCount,
                                  const View3D* views, const void* data, std::int32_t length,
                                  const AnnotInfo* info) {
    // A null altImage becomes an empty string and passes; a non-empty one is answered with
    // PDT_E_UNSUPPORTED.
    return annotation3D(d, p, r, utf16ToUtf8(title), option, utf16ToUtf8(altImage), viewCount, views,
                        data, length, info);
}
std::int32_t PDT_Add3DAnnotationA(std::int32_t d, std::int32_t p, const Rect* r, const char* title,
                                  std::int32_t option, const char* altImage, std::int32_t viewCount,
                                  const View3D* views, const void* data, std::int32_t length,
                                  const AnnotInfo* info) {
    return annotation3D(d, p, r, ansiToUtf8(title), option, ansiToUtf8(altImage), viewCount, views,
                        data, length, info);
}

}  // namespace kel::pdftool
