#pragma once
// TaggedList: a scrolling list of one file's rows with a tag column, as the report wizards show
// them. A row is marked when its record ID is in the list's tag set; eight tag actions (tag,
// untag and flip one row; tag, untag and flip all rows; previous and next tagged row) come from
// the buttons under the list, from its context menu or from a click on the tag column. The
// owner reads the tag set, never the rows, to learn the selection.
//
// What an owner may rely on:
// - The marks are read from the tag set whenever they are asked for, so tags made through another
//   list of the same set show at once. The rows themselves are those of the last reset().
// - After every reset() the eight tag buttons are enabled when the list holds a row and disabled
//   when it is empty; a disabled action is not offered to the user and does nothing when called.
// - One-row actions work on the highlighted row. An advancing list moves the highlight one row
//   down after a change made with a button; after a click on the tag column or a change made from
//   the context menu the highlight stays. A non-advancing list never moves it.
// - TagAll, FlipAll and the view-only UntagAll walk every row of the source (the list's view with
//   its filter), count each step in the shared loop counter, and refill the list once at the end.
//   The plain UntagAll empties the whole set, also values that no row of this list carries.
// - PrevTag and NextTag search from the row next to the highlight towards the start or the end,
//   never wrap around, and show "There are no more tagged records!" (prompt id <id>.nomoretags,
//   the options' caption) when they reach it, leaving the highlight where it was.
// - Sorting by a column heading (the sort header) orders the rows by that column's texts
//   (numbers by value, dates by date), ascending or descending, ties in key order, and puts the
//   step locator on that column; a blank order returns to the key order of the source and its
//   locator. A column the owner calls not sortable is refused.
//
// As a prompt: fields() are the list's controls on its wizard page, describe() the rows as text,
// and take() applies a page answer's list fields in the order Sort, Locate, Row, Action. A Row
// equal to the row the page offered (the highlight when the page was shown) asks for nothing, so
// a row the locator found stands; only a Row the answer changed replaces it. A value
// that does not fit (a row past the end, a sort column the list does not have) is a ScriptError
// naming the page; an action the list does not offer is refused by the UI itself.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui.h"

namespace kel::ui {

// The tag set behind a list: a set of record IDs that the owner keeps (the dictionary's numbered
// working sets). clear() empties the whole set.
class TagStore {
public:
    virtual ~TagStore() = default;
    virtual bool isTagged(std::int64_t id) = 0;
    virtual void tag(std::int64_t id) = 0;
    virtual void untag(std::int64_t id) = 0;
    virtual void flip(std::int64_t id) = 0;
    virtual void clear() = 0;
    virtual std::int64_t count() = 0;
};

struct ListColumn {
    std::string field;    // the record field it shows ("FLR:PCode"), as the sort header names it
    std::string heading;  // "Payer Code"
    std::size_t width = 0;
    bool numeric = false; // sorted by value
    bool date = false;    // a date shown as mm/dd/yyyy: sorted by the date
};

struct ListRow {
    std::int64_t id = 0;             // the record ID that goes into the tag set
    std::vector<std::string> cells;  // one text per column, as shown
};

// Where a one-row action came from.
enum class TagFrom { Button, Menu, TagColumn };

struct TaggedListOptions {
    std::string id;                 // prompt id of its messages ("balancing.wizard.filers")
    bool advancing = true;
    bool untagAllViewOnly = false;  // UntagAll clears only the rows of this list's view
    std::size_t locatorColumn = 0;  // column of the step locator (not case-sensitive)
    // The sort header's test; empty: every column is sortable.
    std::function<bool(std::string_view field)> sortable;
    // The rows of the list's view in key order (read again by every reset()).
    std::function<std::vector<ListRow>()> source;
    // The key order's locator searches the rows' record IDs (a number) instead of a column.
    bool locateById = false;
    // Caption of the list's messages.
    std::string caption;
};

class TaggedList {
public:
    // The texts of the eight tag buttons without their '&' marks, in the order of the actions.
    static const std::vector<std::string>& ActionNames();
    static constexpr const char* NoMoreTagsText = "There are no more tagged records!";

    // `loopCount` is the owner's TagLoopCount, shared by all lists of one wizard.
    TaggedList(TaggedListOptions options, std::vector<ListColumn> columns, TagStore& tags,
               std::int64_t& loopCount);

    // ResetQueue: refills the rows from the source in the current order; the highlight stays on
    // the same record when it is still there, else on the same position (kept inside the list).
    void reset();

    const std::vector<ListColumn>& columns() const { return columns_; }
    const std::vector<ListRow>& rows() const { return rows_; }
    bool tagged(std::size_t row) const;
    std::size_t highlight() const { return highlight_; }
    void select(std::size_t row);  // kept inside the list
    bool buttonsEnabled() const { return buttonsEnabled_; }
    const std::string& sortOrder() const { return sortOrder_; }

    // The step locator: highlights the first row whose locator value is not below `text` (not
    // above it when the list is sorted descending); the last row when none is. Texts compare
    // without regard to case, numbers by value, dates by date. The locator is on the column the
    // list is sorted by, else on the key order's locator (its column or the record ID). Answers
    // whether the list has rows.
    bool locate(std::string_view text);
    // The heading of the locator's column ("ID" when it searches the record ID).
    std::string locatorHeading() const;

    void tagOne(TagFrom from = TagFrom::Button);
    void untagOne(TagFrom from = TagFrom::Button);
    void flipOne(TagFrom from = TagFrom::Button);
    // A click on the tag column: flips the clicked row, the highlight stays on it.
    void takeTagColumnClick(std::size_t row);
    void tagAll();
    void untagAll();
    void flipAll();
    void nextTag();
    void prevTag();
    // ApplySortOrder: `order` is a column's field or heading, followed by " desc" for descending;
    // blank restores the key order. Answers false (and changes nothing) for a column the list
    // does not have or may not sort.
    bool sortBy(std::string_view order);

    // ---- as a prompt -------------------------------------------------------------------------
    // The owner's further actions on the list page ("Load Tags"), offered after the eight.
    void addAction(std::string name, std::function<void()> run);
    std::vector<Field> fields() const;
    std::string describe(std::size_t maxRows = 20) const;
    void take(const DialogAnswer& answer, std::string_view pageId);

private:
    void showRowTag(TagFrom from);
    void walk(const std::function<void(std::int64_t)>& step);
    bool sortable(const ListColumn& c) const;
    // The sorted column (columns_.size() when the list is in key order) and its direction.
    std::size_t sortedColumn(bool* descending = nullptr) const;
    void applyOrder();
    std::vector<std::string> sortChoices() const;
    std::vector<std::string> actionChoices() const;

    TaggedListOptions options_;
    std::vector<ListColumn> columns_;
    TagStore& tags_;
    std::int64_t& loopCount_;
    std::vector<ListRow> rows_;
    std::size_t highlight_ = 0;
    bool buttonsEnabled_ = false;
    std::string sortOrder_;
    struct Extra {
        std::string name;
        std::function<void()> run;
    };
    std::vector<Extra> extras_;
};

}  // namespace kel::ui
