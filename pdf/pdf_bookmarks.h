#pragma once
// PdfBookmarksClass: an outline (bookmark) list for a finished PDF. Entries carry a page (from 1)
// and a tree level; Apply replaces the outline of an open tools document with the list.
// InsertBookmarkItems turns the list into the tools library's outline items, level by level:
// a deeper level becomes the children of the entry before it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/values.h"

namespace kel::pdf {

class PdfToolsClass;

struct BookmarkInfo {
    kel::rt::LONG MASK = 0;
    kel::rt::LONG FITTYPE = 0;
    float LEFT = 0, RIGHT = 0, TOP = 0, BOTTOM = 0, ZOOM = 0;
};

struct BookmarkDest {
    kel::rt::LONG DESTTYPE = 0, MASK = 0, PAGENUMBER = 0;  // page from 1
    kel::rt::REAL LEFT = 0, TOP = 0, RIGHT = 0, BOTTOM = 0, ZOOM = 0;
    kel::rt::LONG URL = 0, LENGTHOFURL = 0;
};

struct BookmarkEntry {
    kel::rt::String<512> TITLE;
    kel::rt::LONG TREELEVEL = 0;  // its absolute value counts
    kel::rt::LONG BOPEN = 0, STYLE = 0, COLOR = 0;
    BookmarkDest DEST;
};

class PdfBookmarksClass {
public:
    BookmarkInfo BOOKMARKINFO;
    std::vector<BookmarkEntry> BOOKMARKSQ;

    kel::rt::LONG Init(kel::rt::LONG fitType, float left, float right, float top, float bottom, float zoom);
    void Free() { BOOKMARKSQ.clear(); }
    kel::rt::LONG Records() const { return static_cast<kel::rt::LONG>(BOOKMARKSQ.size()); }
    void AddBookmark(kel::rt::LONG page, kel::rt::LONG level, std::string_view title);
    // Index outside the list: ignored.
    void SetFromMarker(kel::rt::LONG index, kel::rt::LONG page, kel::rt::BYTE keepTitle, std::string_view text);
    // -1 for an empty list, else the answer of the document's AddBookmarks.
    kel::rt::LONG Apply(PdfToolsClass& document);
};

// Adds the entries from `at` on to the document's outline under `parent`, recursing for deeper
// levels; answers the position of the first entry not taken (a shallower level, or the end).
std::size_t InsertBookmarkItems(kel::rt::LONG document, kel::rt::LONG parent, const std::vector<BookmarkEntry>& list,
                                std::size_t at, kel::rt::BYTE wide);

}  // namespace kel::pdf
