// Copying pages between documents and laying the pages of one document over another's.
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "platform/pdftool/tool_document.h"

namespace kel::pdftool {
namespace {

// Pages move between two open documents in two ways: as new pages of the destination, or as form
// XObjects drawn on top of its existing pages. Both calls refuse a document paired with itself and
// check the whole list of ranges or entries before changing a page. Objects are then copied into
// the destination with qpdf's copyForeignObject. Both end by having the destination keep the
// source, since copied streams may still take their data from it when the file is written.
Registry& reg() { return Registry::instance(); }

// The source's own sources are taken over too. If A was copied into B and B is now copied into C,
// C holds both, because pages of B may still depend on A.
void keepSource(Document& dst, const Document& src) {
    dst.sources.push_back(src.pdf);
    dst.sources.insert(dst.sources.end(), src.sources.begin(), src.sources.end());
}

}  // namespace

std::int32_t PDT_InsertPagesTo(std::int32_t source, std::int32_t destination, const PageRange* ranges,
                               std::int32_t rangeCount, std::int32_t flags) {
    auto src = reg().find(source);
    auto dst = reg().find(destination);
    if (!src || !dst) return PDT_E_HANDLE;
    if (src == dst || !ranges || rangeCount < 1 || flags != 0) return PDT_E_ARGUMENT;
    return guarded(PDT_E_FORMAT, [&]() -> std::int32_t {
        HeldOpen held(*src);
        auto srcPages = src->pdf->getAllPages();
        const auto srcCount = static_cast<std::int32_t>(srcPages.size());
        // Every range is checked before any page moves, so a bad range changes nothing.
        for (std::int32_t i = 0; i < rangeCount; ++i) {
            const PageRange& r = ranges[i];
            std::int32_t dstCount = static_cast<std::int32_t>(dst->pdf->getAllPages().size());
            if (r.startPage < 0 || r.endPage < r.startPage || r.endPage >= srcCount) return PDT_E_ARGUMENT;
            // insertBefore is checked against the page count before the call, while the position
            // is looked up again for each range. With three pages D0 to D2, inserting two pages
            // before 0 and then one before 1 puts the last one between the two just added.
            if (r.insertBefore != -1 && (r.insertBefore < 0 || r.insertBefore >= dstCount))
                return PDT_E_ARGUMENT;
        }
        QPDFPageDocumentHelper helper(*dst->pdf);
        for (std::int32_t i = 0; i < rangeCount; ++i) {
            const PageRange& r = ranges[i];
            auto dstPages = dst->pdf->getAllPages();
            // Found once per range, so the pages keep their order: each goes directly before the
            // same page, behind the one added just before it. An empty handle means append.
            QPDFObjectHandle before = r.insertBefore == -1 ? QPDFObjectHandle() : dstPages[r.insertBefore];
            for (std::int32_t p = r.startPage; p <= r.endPage; ++p) {
                // A fresh copy each time, so the same source page may be inserted twice.
                auto copy = dst->pdf->copyForeignObject(srcPages[p]).shallowCopy();
                // A page must be an indirect object, as the page tree refers to it by number.
                copy = dst->pdf->makeIndirectObject(copy);
                if (before.isInitialized()) helper.addPageAt(copy, true, before);
                else helper.addPage(copy, false);
            }
        }
        keepSource(*dst, *src);
        return PDT_OK;
    });
}

std::int32_t PDT_PlaceContents(std::int32_t destination, std::int32_t source, std::int32_t count,
                               const OverlayEntry* entries, std::int32_t flags) {
    auto dst = reg().find(destination);
    auto src = reg().find(source);
    if (!src || !dst) return PDT_E_HANDLE;
    if (src == dst || !entries || count < 1 || flags != 0) return PDT_E_ARGUMENT;
    return guarded(PDT_E_FORMAT, [&]() -> std::int32_t {
        auto dstPages = dst->pdf->getAllPages();
        auto srcPages = src->pdf->getAllPages();
        for (std::int32_t i = 0; i < count; ++i) {
            const OverlayEntry& e = entries[i];
            if (e.targetPage < 0 || e.targetPage >= static_cast<std::int32_t>(dstPages.size()) ||
                e.overlayPage < 0 || e.overlayPage >= static_cast<std::int32_t>(srcPages.size()) ||
                e.alignment < 0 || e.alignment > 2)
                return PDT_E_ARGUMENT;
        }
        // The code below reads /Resources from the page itself. If they were still inherited, the
        // page would look as if it had none, and the new empty dictionary would hide the fonts and
        // images its content uses.
        QPDFPageDocumentHelper(*dst->pdf).pushInheritedAttributesToPage();
        std::map<int, QPDFObjectHandle> forms;  // overlay page -> its form XObject in dst
        for (std::int32_t i = 0; i < count; ++i) {
            const OverlayEntry& e = entries[i];
            // An overlay page used on several target pages is copied once, and the later entries
            // share its form.
            auto& form = forms[e.overlayPage];
            if (!form.isInitialized())
                form = dst->pdf->copyForeignObject(
                    QPDFPageObjectHelper(srcPages[e.overlayPage]).getFormXObjectForPage());
            QPDFPageObjectHelper page(dstPages[e.targetPage]);
            double box[4];
            mediaBox(dstPages[e.targetPage], box);
            QPDFObjectHandle::Rectangle rect(box[0], box[1], box[2], box[3]);
            // With alignment 1 the rectangle is the whole page and no scaling is allowed, so the
            // overlay is centred at its own size. Alignment 2 lets it shrink or grow until it
            // fits.
            bool shrink = e.alignment == 2, expand = e.alignment == 2;
            if (e.alignment == 0) {
                auto b = form.getDict().getKey("/BBox").getArrayAsRectangle();
                // The rectangle gets exactly the form's size at the page's lower-left corner, so
                // centring moves nothing. A /BBox from 10,10 to 210,110 on a page starting at 0,0
                // gives 0,0 to 200,100.
                rect = QPDFObjectHandle::Rectangle(box[0], box[1], box[0] + (b.urx - b.llx),
                                                   box[1] + (b.ury - b.lly));
            }
            auto resources = page.getObjectHandle().getKey("/Resources");
            if (!resources.isDictionary()) {
                resources = QPDFObjectHandle::newDictionary();
                page.getObjectHandle().replaceKey("/Resources", resources);
            }
            if (!resources.getKey("/XObject").isDictionary())
                resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
            int suffix = 0;
            // The name must not clash with one the page already uses: if /Fx0 is taken, this gives
            // /Fx1. That also lets one page receive several overlays.
            std::string name = resources.getUniqueResourceName("/Fx", suffix);
            resources.getKey("/XObject").replaceKey(name, form);
            // This only returns the drawing operators; the form has to be entered under `name` in
            // the resources, as done above. The `true` makes up for the target page's own rotation
            // and scaling.
            std::string content = page.placeFormXObject(form, name, rect, true, shrink, expand);
            // The page's own content may leave its graphics state changed: it is wrapped so the
            // overlay starts from the default state.
            page.addPageContents(dst->pdf->newStream("q\n"), true);
            // The page now reads q, old content, Q, overlay. A second overlay wraps all of that
            // again, so the pairs stay balanced and later entries lie on top of earlier ones.
            page.addPageContents(dst->pdf->newStream("\nQ\n" + content), false);
        }
        keepSource(*dst, *src);
        return PDT_OK;
    });
}

}  // namespace kel::pdftool
