// Document information, version, page layout, page mode and viewer preferences.
#include "platform/pdftool/tool_document.h"

namespace kel::pdftool {
namespace {

Registry& reg() { return Registry::instance(); }

// Sets or (value empty) removes key of the catalog.
void setCatalogName(QPDF& pdf, const char* key, const char* value) {
    auto root = pdf.getRoot();
    // A null value is the signal to remove the key. The name tables below hold nullptr at index 0,
    // so passing 0 brings back the viewer's default.
    if (!value) root.removeKey(key);
    else root.replaceKey(key, QPDFObjectHandle::newName(value));
}

}  // namespace

// The kind is an index into keys, from 0 for /Title to 5 for /Producer, so the order of the table
// is part of the interface.
std::int32_t PDT_SetDocumentInfoW(std::int32_t document, std::int32_t kind, const char16_t* text) {
    static const char* const keys[] = {"/Title", "/Subject", "/Author", "/Keywords", "/Creator",
                                       "/Producer"};
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    if (kind < 0 || kind > 5) return PDT_E_ARGUMENT;
    std::string value = utf16ToUtf8(text);
    return guarded(PDT_E_FORMAT, [&] {
        auto trailer = doc->pdf->getTrailer();
        auto info = trailer.getKey("/Info");
        // A document may have no /Info at all. The new dictionary is made indirect because the
        // trailer has to refer to it by reference.
        if (!info.isDictionary()) {
            info = doc->pdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        // An empty text deletes the entry rather than storing an empty string.
        if (value.empty()) info.removeKey(keys[kind]);
        else info.replaceKey(keys[kind], QPDFObjectHandle::newUnicodeString(value));
        return PDT_OK;
    });
}

// The version is given as two hex digits, major and minor: 0x14 stands for 1.4 and stores 4. Only
// 1.0 to 1.7 pass. The catalog isn't touched here; the number is just kept on the document.
std::int32_t PDT_SetSpecVersion(std::int32_t document, std::int32_t version) {
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    if (version < 0x10 || version > 0x17) return PDT_E_ARGUMENT;
    doc->versionMinor = version - 0x10;
    return PDT_OK;
}

std::int32_t PDT_SetPageLayout(std::int32_t document, std::int32_t layout) {
    static const char* const names[] = {nullptr,          "/SinglePage",   "/OneColumn",
                                        "/TwoColumnLeft", "/TwoColumnRight", "/TwoPageLeft",
                                        "/TwoPageRight"};
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    // The check keeps the index inside the seven entries of names; a new layout needs both changed
    // together.
    if (layout < 0 || layout > 6) return PDT_E_ARGUMENT;
    return guarded(PDT_E_FORMAT, [&] {
        setCatalogName(*doc->pdf, "/PageLayout", names[layout]);
        return PDT_OK;
    });
}

// Works like PDT_SetPageLayout: mode 0 removes /PageMode, 1 to 6 pick a name from the table.
std::int32_t PDT_SetPageMode(std::int32_t document, std::int32_t mode) {
    static const char* const names[] = {nullptr,      "/UseNone", "/UseOutlines",   "/UseThumbs",
                                        "/FullScreen", "/UseOC",  "/UseAttachments"};
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    if (mode < 0 || mode > 6) return PDT_E_ARGUMENT;
    return guarded(PDT_E_FORMAT, [&] {
        setCatalogName(*doc->pdf, "/PageMode", names[mode]);
        return PDT_OK;
    });
}

// Bits 0 to 5 switch on the entries of keys in order, and the two bits above them set name values.
// For example, 0x21 gives /HideToolbar and /DisplayDocTitle.
std::int32_t PDT_SetViewerPreferences(std::int32_t document, std::int32_t flags) {
    static const char* const keys[] = {"/HideToolbar", "/HideMenubar", "/HideWindowUI",
                                       "/FitWindow",   "/CenterWindow", "/DisplayDocTitle"};
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    // This turns down negative values as well, since their high bits are set.
    if (flags & ~0xFF) return PDT_E_ARGUMENT;
    return guarded(PDT_E_FORMAT, [&] {
        auto root = doc->pdf->getRoot();
        if (flags == 0) {
            root.removeKey("/ViewerPreferences");
            return PDT_OK;
        }
        // The dictionary is built anew and replaces the old one, so preferences the flags don't
        // mention are dropped, including ones that came with the document.
        auto prefs = QPDFObjectHandle::newDictionary();
        for (int i = 0; i < 6; ++i)
            if (flags & (1 << i)) prefs.replaceKey(keys[i], QPDFObjectHandle::newBool(true));
        if (flags & 0x40) prefs.replaceKey("/Direction", QPDFObjectHandle::newName("/R2L"));
        if (flags & 0x80) prefs.replaceKey("/PrintScaling", QPDFObjectHandle::newName("/None"));
        root.replaceKey("/ViewerPreferences", prefs);
        return PDT_OK;
    });
}

}  // namespace kel::pdftool
