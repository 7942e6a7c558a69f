// Handle table, text conversion, object helpers and the atomic file write of the tools library.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qpdf/QPDFPageObjectHelper.hh>

#include "platform/os/os.h"
#include "platform/pdftool/tool_document.h"
#include "platform/runtime/text.h"

namespace kel::pdftool {

// Never destroyed: a host may end with documents open, and their objects must not be torn down
// after the PDF library's own static objects they use. The process's end frees the memory.
Registry& Registry::instance() {
    static Registry* registry = new Registry;
    return *registry;
}

std::int32_t Registry::add(std::shared_ptr<Document> doc) {
    std::lock_guard lock(mutex_);
    // INT32_MAX is not handed out itself: the counter restarts at 1 first, so the increment below
    // cannot overflow. Number and table entry are made under the same lock.
    if (nextDocument_ == INT32_MAX) nextDocument_ = 1;
    std::int32_t handle = nextDocument_++;
    doc->handle = handle;
    documents_[handle] = std::move(doc);
    return handle;
}

std::shared_ptr<Document> Registry::find(std::int32_t handle) {
    std::lock_guard lock(mutex_);
    auto it = documents_.find(handle);
    // The caller gets its own share of the document, so a remove from another thread does not free
    // it in the middle of a call.
    return it == documents_.end() ? nullptr : it->second;
}

void Registry::remove(std::int32_t handle) {
    std::lock_guard lock(mutex_);
    documents_.erase(handle);
}

std::int32_t Registry::newItemHandle() {
    std::lock_guard lock(mutex_);
    // Item handles restart at 0x10000, not at 1, which keeps them out of the low numbers.
    if (nextItem_ == INT32_MAX) nextItem_ = 0x10000;
    return nextItem_++;
}

std::string utf16ToUtf8(const char16_t* text, std::size_t length) {
    return rt::utf16ToUtf8(std::u16string_view(text, length));
}

std::string utf16ToUtf8(const char16_t* text) {
    if (!text) return {};
    // Counts 16-bit units up to the closing zero, so a character outside the basic plane counts as
    // two, as the view needs.
    std::size_t n = 0;
    while (text[n]) ++n;
    return utf16ToUtf8(text, n);
}

std::string ansiToUtf8(const char* text, std::size_t length) {
    // ANSI text is read as CP1252 whatever the system's locale: byte 0x80 becomes the euro sign,
    // three bytes in UTF-8.
    return rt::cp1252ToUtf8(std::string_view(text, length));
}

std::string ansiToUtf8(const char* text) { return text ? ansiToUtf8(text, std::strlen(text)) : ""; }

std::vector<QPDFObjectHandle> pages(QPDF& pdf) { return pdf.getAllPages(); }

// Red is the low byte. 0xFF8000 gives red 0, green 128 / 255 = 0.502 and blue 1; the top byte is
// ignored, so callers test for "no colour" themselves.
QPDFObjectHandle rgb(std::int32_t c) {
    auto a = QPDFObjectHandle::newArray();
    for (int shift : {0, 8, 16})
        a.appendItem(QPDFObjectHandle::newReal(((c >> shift) & 0xFF) / 255.0, 4, true));
    return a;
}

// Corners may come in either order: left 200, top 700, right 100, bottom 650 becomes [100 650 200
// 700], lower left corner first.
QPDFObjectHandle rectArray(const Rect& r) {
    auto a = QPDFObjectHandle::newArray();
    a.appendItem(QPDFObjectHandle::newReal(std::min(r.left, r.right), 3, true));
    a.appendItem(QPDFObjectHandle::newReal(std::min(r.top, r.bottom), 3, true));
    a.appendItem(QPDFObjectHandle::newReal(std::max(r.left, r.right), 3, true));
    a.appendItem(QPDFObjectHandle::newReal(std::max(r.top, r.bottom), 3, true));
    return a;
}

void mediaBox(QPDFObjectHandle page, double box[4]) {
    auto mb = QPDFPageObjectHelper(page).getMediaBox();
    // A page without a valid media box, its own or inherited, counts as US Letter, 612 by 792
    // points.
    auto r = mb.isRectangle() ? mb.getArrayAsRectangle() : QPDFObjectHandle::Rectangle(0, 0, 612, 792);
    box[0] = r.llx, box[1] = r.lly, box[2] = r.urx, box[3] = r.ury;
}

QPDFObjectHandle destination(QPDFObjectHandle page, std::int32_t mode, std::int32_t mask, double left,
                             double top, double right, double bottom, double zoom) {
    // A value whose mask bit is clear is written as null, which tells the viewer to keep its
    // current setting: mode 1 with mask 0x06 gives left, top and a null zoom.
    auto value = [&](int bit, double v) {
        return (mask & bit) ? QPDFObjectHandle::newReal(v, 3, true) : QPDFObjectHandle::newNull();
    };
    auto d = QPDFObjectHandle::newArray();
    d.appendItem(page);
    switch (mode) {
    case 1:
        d.appendItem(QPDFObjectHandle::newName("/XYZ"));
        d.appendItem(value(0x02, left));
        d.appendItem(value(0x04, top));
        d.appendItem(value(0x20, zoom));
        break;
    case 2: d.appendItem(QPDFObjectHandle::newName("/Fit")); break;
    case 3:
        d.appendItem(QPDFObjectHandle::newName("/FitH"));
        d.appendItem(value(0x04, top));
        break;
    case 4:
        d.appendItem(QPDFObjectHandle::newName("/FitV"));
        d.appendItem(value(0x02, left));
        break;
    case 5:
        // /FitR has no room for nulls, so all four side bits must be set. The empty handle
        // returned here and for an unknown mode is not an array, which is how callers detect the
        // failure.
        if ((mask & 0x1E) != 0x1E) return {};
        d.appendItem(QPDFObjectHandle::newName("/FitR"));
        for (double v : {left, bottom, right, top}) d.appendItem(QPDFObjectHandle::newReal(v, 3, true));
        break;
    case 6: d.appendItem(QPDFObjectHandle::newName("/FitB")); break;
    case 7:
        d.appendItem(QPDFObjectHandle::newName("/FitBH"));
        d.appendItem(value(0x04, top));
        break;
    case 8:
        d.appendItem(QPDFObjectHandle::newName("/FitBV"));
        d.appendItem(value(0x02, left));
        break;
    default: return {};
    }
    return d;
}

std::int32_t writeFileAtomically(const std::string& path, const std::string& bytes) {
    try {
        // The full qualification matters: the bare name would find this function again and recurse
        // without end. Exceptions stop here and become a result code.
        kel::os::writeFileAtomically(path, bytes);
        return PDT_OK;
    } catch (const std::exception&) {
        return PDT_E_WRITE;
    }
}

}  // namespace kel::pdftool
