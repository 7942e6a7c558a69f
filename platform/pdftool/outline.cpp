// The document outline (bookmarks), built item by item into the catalog's /Outlines tree.
#include "platform/pdftool/tool_document.h"

namespace kel::pdftool {
namespace {

// Outline items are kept as linked PDF objects: a parent points to its first and last child, and
// siblings point to each other. An insert checks its arguments, builds the destination, finds the
// parent and the sibling to follow, then creates a node and links it in. Each new item gets a
// handle, and the document's outlineItems map leads from that handle to the object's id, so later
// calls can name it as parent or sibling. Deleting the outline empties the map as well.
Registry& reg() { return Registry::instance(); }

// Links item into parent's children after `after` (null handle: as first child).
void linkAfter(QPDFObjectHandle parent, QPDFObjectHandle item, QPDFObjectHandle after) {
    item.replaceKey("/Parent", parent);
    QPDFObjectHandle next = after.isDictionary() ? after.getKey("/Next") : parent.getKey("/First");
    if (after.isDictionary()) {
        item.replaceKey("/Prev", after);
        after.replaceKey("/Next", item);
    } else {
        parent.replaceKey("/First", item);
    }
    if (next.isDictionary()) {
        item.replaceKey("/Next", next);
        next.replaceKey("/Prev", item);
    } else {
        parent.replaceKey("/Last", item);
    }
}

}  // namespace

std::int32_t PDT_BMDeleteAllItems(std::int32_t document) {
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    return guarded(PDT_E_FORMAT, [&] {
        doc->pdf->getRoot().removeKey("/Outlines");
        // Handles given out earlier would otherwise lead to items that are no longer in the
        // outline; now they answer PDT_E_ARGUMENT.
        doc->outlineItems.clear();
        return PDT_OK;
    });
}

std::int32_t PDT_BMInsertItem(std::int32_t document, std::int32_t parent, std::int32_t insertAt,
                              std::int32_t* newItem, const OutlineItem* item) {
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    if (!newItem || !item) return PDT_E_ARGUMENT;
    if (item->cbSize != static_cast<std::int32_t>(sizeof(OutlineItem)) && item->cbSize != 96)
        return PDT_E_ARGUMENT;
    std::int32_t mask = item->mask;
    // A destination is required, and exactly one kind of title. 0x7E has 0x02 set and 0x01 clear,
    // so it passes as a wide title; 0x7F has both and is refused.
    if ((mask & 0x40) == 0 || (mask & 0x03) == 0 || (mask & 0x03) == 0x03) return PDT_E_ARGUMENT;
    if (item->dest.mask & 0x01) return PDT_E_UNSUPPORTED;  // web-address destinations
    std::string title;
    if (mask & 0x02) {
        if (!item->titleW) return PDT_E_ARGUMENT;
        if (mask & 0x04) {
            if (item->lengthOfTitle < 0) return PDT_E_ARGUMENT;
            title = utf16ToUtf8(item->titleW, static_cast<std::size_t>(item->lengthOfTitle));
        } else {
            title = utf16ToUtf8(item->titleW);
        }
    } else {
        if (!item->titleA) return PDT_E_ARGUMENT;
        if (mask & 0x04) {
            if (item->lengthOfTitle < 0) return PDT_E_ARGUMENT;
            title = ansiToUtf8(item->titleA, static_cast<std::size_t>(item->lengthOfTitle));
        } else {
            title = ansiToUtf8(item->titleA);
        }
    }
    // A given length may run past a terminator: ten characters that start with "Part" and a zero
    // give the title "Part".
    if (auto zero = title.find('\0'); zero != std::string::npos) title.resize(zero);

    return guarded(PDT_E_FORMAT, [&]() -> std::int32_t {
        QPDF& pdf = *doc->pdf;
        auto allPages = pdf.getAllPages();
        const OutlineDest& d = item->dest;
        // The page and the destination are checked before the outline is touched.
        if (d.pageNumber < 0 || d.pageNumber >= static_cast<std::int32_t>(allPages.size()))
            return PDT_E_ARGUMENT;
        auto dest = destination(allPages[d.pageNumber], d.destType, d.mask, d.left, d.top, d.right,
                                d.bottom, d.zoom);
        if (!dest.isArray()) return PDT_E_ARGUMENT;

        auto root = pdf.getRoot();
        auto outlines = root.getKey("/Outlines");
        QPDFObjectHandle parentItem;
        if (parent == 0) {
            if (!outlines.isDictionary()) {
                // The root is made an indirect object because its children refer back to it
                // through /Parent.
                outlines = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
                root.replaceKey("/Outlines", outlines);
            }
            parentItem = outlines;
        } else {
            auto it = doc->outlineItems.find(parent);
            if (it == doc->outlineItems.end()) return PDT_E_ARGUMENT;
            parentItem = pdf.getObject(it->second);
        }
        QPDFObjectHandle after;  // null: first child
        // Both constants append to the given parent, so PDT_BM_LAST_TOP reaches the top level only
        // with parent 0. A parent without children has no /Last, and the item then becomes its
        // first child.
        if (insertAt == PDT_BM_LAST_TOP || insertAt == PDT_BM_LAST_CHILD) {
            after = parentItem.getKey("/Last");
        } else if (insertAt != PDT_BM_FIRST_CHILD) {
            auto it = doc->outlineItems.find(insertAt);
            if (it == doc->outlineItems.end()) return PDT_E_ARGUMENT;
            after = pdf.getObject(it->second);
            // The sibling must be a child of this very parent; otherwise the links would tie two
            // separate lists together.
            if (!after.getKey("/Parent").isIndirect() ||
                after.getKey("/Parent").getObjGen() != parentItem.getObjGen())
                return PDT_E_ARGUMENT;
        }

        auto node = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        node.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
        node.replaceKey("/Dest", dest);
        // /Count carries the open flag until the write computes the real counts.
        bool open = (mask & 0x08) && item->open;
        // 0 stands for open and -1 for closed; without mask bit 0x08 the item is closed, whatever
        // `open` says.
        node.replaceKey("/Count", QPDFObjectHandle::newInteger(open ? 0 : -1));
        if ((mask & 0x10) && (item->style & 3))
            node.replaceKey("/F", QPDFObjectHandle::newInteger(item->style & 3));
        // Black is the default colour of an outline item, so 0 needs no entry.
        if ((mask & 0x20) && item->color != 0) node.replaceKey("/C", rgb(item->color));
        linkAfter(parentItem, node, after.isDictionary() ? after : QPDFObjectHandle());
        // A handle is drawn only once the item is linked, so a refused call leaves *newItem
        // unchanged.
        std::int32_t handle = reg().newItemHandle();
        doc->outlineItems[handle] = node.getObjGen();
        *newItem = handle;
        return PDT_OK;
    });
}

}  // namespace kel::pdftool
