/*
 * Gathers a flat list of bookmarks, each with a nesting level, and turns such a list into a PDF
 * outline tree. Init sets the view defaults that AddBookmark copies into each new entry, so it has
 * to come first. SetFromMarker then supplies pages for entries, and Apply hands the list to the
 * tools document. InsertBookmarkItems is a separate recursive function that builds the tree
 * through the PDF library.
 */
#include "pdf/pdf_bookmarks.h"

#include <cstdlib>

#include "pdf/pdf_document.h"
#include "pdf/pdf_tools.h"
#include "pdf/wide_text.h"
#include "platform/pdftool/pdftool.h"

namespace kel::pdf {

namespace pt = kel::pdftool;
using kel::rt::LONG;

LONG PdfBookmarksClass::Init(LONG fitType, float left, float right, float top, float bottom, float zoom) {
    // Starting over also discards the entries gathered so far.
    BOOKMARKSQ.clear();
    BOOKMARKINFO.FITTYPE = fitType;
    BOOKMARKINFO.LEFT = left;
    BOOKMARKINFO.RIGHT = right;
    BOOKMARKINFO.TOP = top;
    BOOKMARKINFO.BOTTOM = bottom;
    BOOKMARKINFO.ZOOM = zoom;
    return 0;
}

void PdfBookmarksClass::AddBookmark(LONG page, LONG level, std::string_view title) {
    BookmarkEntry e;
    e.TITLE = clipRight(title);
    e.TREELEVEL = level;
    e.DEST.PAGENUMBER = page;
    e.DEST.DESTTYPE = BOOKMARKINFO.FITTYPE;
    e.DEST.MASK = 0x3E;
    e.DEST.LEFT = BOOKMARKINFO.LEFT;
    e.DEST.RIGHT = BOOKMARKINFO.RIGHT;
    e.DEST.TOP = BOOKMARKINFO.TOP;
    e.DEST.BOTTOM = BOOKMARKINFO.BOTTOM;
    e.DEST.ZOOM = BOOKMARKINFO.ZOOM;
    BOOKMARKSQ.push_back(e);
}

void PdfBookmarksClass::SetFromMarker(LONG index, LONG page, kel::rt::BYTE keepTitle, std::string_view text) {
    if (index < 1 || index > Records()) return;
    // Working on a copy leaves the stored title untouched when the marker ends up adding a new
    // entry.
    BookmarkEntry e = BOOKMARKSQ[static_cast<std::size_t>(index - 1)];
    if (!keepTitle) e.TITLE = text;
    // The first marker fills in an entry that has no page yet; later ones append. An entry with
    // page 0 marked on pages 5 and 9 ends up as itself on page 5 plus a copy on page 9 at the end
    // of the list.
    if (e.DEST.PAGENUMBER == 0) {
        e.DEST.PAGENUMBER = page;
        BOOKMARKSQ[static_cast<std::size_t>(index - 1)] = e;
    } else {
        e.DEST.PAGENUMBER = page;
        BOOKMARKSQ.push_back(e);
    }
}

LONG PdfBookmarksClass::Apply(PdfToolsClass& document) {
    if (BOOKMARKSQ.empty()) return -1;
    return document.AddBookmarks(BOOKMARKSQ);
}

// Inserts one run of siblings starting at `at`, recursing for deeper entries, and returns the
// index of the first entry not consumed. Levels 1, 2, 2, 1 give an item with two children, then a
// second top item: the inner call starts at 1 and returns 3.
std::size_t InsertBookmarkItems(LONG document, LONG parent, const std::vector<BookmarkEntry>& list, std::size_t at,
                                kel::rt::BYTE wide) {
    LONG insertAt = parent == 0 ? pt::PDT_BM_LAST_TOP : pt::PDT_BM_FIRST_CHILD;
    std::size_t i = at;
    while (i < list.size()) {
        const BookmarkEntry& e = list[i];
        const LONG level = std::abs(e.TREELEVEL);
        const std::string title(e.TITLE.clip());
        // Both title strings live outside the branches because the item holds only a raw pointer,
        // which must stay valid until the insert call returns.
        std::u16string wideTitle;
        pt::OutlineItem item;
        if (wide) {
            ToWide(static_cast<LONG>((title.size() + 1) * 2), title, wideTitle, kAnsiCodePage);
            item.mask = 0x7E;
            item.titleW = wideTitle.c_str();
            item.lengthOfTitle = static_cast<LONG>(wideTitle.size());
        } else {
            item.mask = 0x7D;
            item.titleA = title.c_str();
            item.lengthOfTitle = static_cast<LONG>(title.size());
        }
        item.open = e.BOPEN;
        item.style = e.STYLE;
        item.color = e.COLOR;
        item.dest.destType = e.DEST.DESTTYPE;
        item.dest.mask = e.DEST.MASK;
        // Entries count pages from 1, the library from 0.
        item.dest.pageNumber = e.DEST.PAGENUMBER - 1;
        item.dest.left = e.DEST.LEFT;
        item.dest.top = e.DEST.TOP;
        item.dest.right = e.DEST.RIGHT;
        item.dest.bottom = e.DEST.BOTTOM;
        item.dest.zoom = e.DEST.ZOOM;
        // Past the end the next level counts as 0, so a last entry at level 1 or deeper closes its
        // run.
        const LONG nextLevel = i + 1 < list.size() ? std::abs(list[i + 1].TREELEVEL) : 0;
        if (level > nextLevel && insertAt != pt::PDT_BM_FIRST_CHILD) insertAt = pt::PDT_BM_LAST_CHILD;
        std::int32_t newItem = 0;
        pt::PDT_BMInsertItem(document, parent, insertAt, &newItem, &item);
        insertAt = newItem;
        ++i;
        if (nextLevel < level) return i;
        if (nextLevel > level) {
            // The deeper entries are this item's children; an outline that then climbs by more
            // than one level ends this sibling run as well.
            i = InsertBookmarkItems(document, newItem, list, i, wide);
            // With levels 1, 2, 3, 1 the call for level 3 returns index 3, whose level 1 is below
            // 2, so the level 2 run returns too and the outermost run carries on.
            if (i >= list.size() || std::abs(list[i].TREELEVEL) < level) return i;
        }
    }
    return i;
}

}  // namespace kel::pdf
