/*
 * Keeps a sortable, highlightable copy of a source's rows, while the marks stay in a tag set
 * outside the list and are asked for afresh when needed. Loading runs through reset(), which reads
 * the source, applies the sort order, finds the highlight again and switches the tag actions on or
 * off, so it must run once before those actions do anything. Changing the order and the actions on
 * all rows end in reset() as well. For a wizard page, fields() and describe() present this state,
 * and take() turns an answer back into the same calls.
 */
#include "platform/ui/tagged_list.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include "platform/runtime/text.h"

namespace kel::ui {

namespace {

// Blank text counts as 0. Otherwise the whole text must be a number: for "12a" stold reads two of
// three characters, so the answer is false. What stold throws for text without a number, or for
// one out of range, also becomes false.
bool numberOf(const std::string& s, long double& out) {
    std::string t(rt::trimSpaces(s));
    if (t.empty()) {
        out = 0;
        return true;
    }
    try {
        std::size_t used = 0;
        out = std::stold(t, &used);
        return used == t.size();
    } catch (...) {
        return false;
    }
}

// A date shown as mm/dd/yyyy as the number yyyymmdd; false for any other text.
bool dateOf(const std::string& s, long double& out) {
    std::string t(rt::trimSpaces(s));
    if (t.empty()) {
        out = 0;
        return true;
    }
    // Only the shape is tested, not the calendar: ten characters, slashes at positions 2 and 5,
    // digits elsewhere. The digit test also keeps the stold calls below from throwing.
    if (t.size() != 10 || t[2] != '/' || t[5] != '/') return false;
    for (std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    // Year first makes numeric order equal date order: 03/15/2024 gives 2024 * 10000 + 3 * 100 +
    // 15 = 20240315. A blank date is 0 and so comes before these.
    out = std::stold(t.substr(6, 4)) * 10000 + std::stold(t.substr(0, 2)) * 100 + std::stold(t.substr(3, 2));
    return true;
}

// -1, 0 or 1: x against y as the column orders its values (texts without regard to case).
int compareAs(const ListColumn* c, const std::string& x, const std::string& y) {
    // A null column means plain text comparison. The date rule is tried before the numeric one,
    // and either applies just when both texts parse.
    long double nx = 0, ny = 0;
    if (c && c->date && dateOf(x, nx) && dateOf(y, ny)) return nx < ny ? -1 : nx > ny ? 1 : 0;
    if (c && c->numeric && numberOf(x, nx) && numberOf(y, ny)) return nx < ny ? -1 : nx > ny ? 1 : 0;
    std::string a = rt::upperAscii(rt::trimSpaces(x)), b = rt::upperAscii(rt::trimSpaces(y));
    return a < b ? -1 : a > b ? 1 : 0;
}

// Five characters long; sortedColumn() and sortBy() cut the suffix with a literal 5, so the two
// must change together.
constexpr const char* kDesc = " desc";

}  // namespace

// take() compares against these same texts one by one, so a renamed or added action has to be
// changed there too.
const std::vector<std::string>& TaggedList::ActionNames() {
    static const std::vector<std::string> names = {"Tag",      "Untag",     "Flip",     "Prev Tag",
                                                   "Tag All",  "Untag All", "Flip All", "Next Tag"};
    return names;
}

// The tag set and the loop counter are held by reference and must outlive the list. The source is
// not read here: the list starts empty with its buttons disabled.
TaggedList::TaggedList(TaggedListOptions options, std::vector<ListColumn> columns, TagStore& tags,
                       std::int64_t& loopCount)
    : options_(std::move(options)), columns_(std::move(columns)), tags_(tags), loopCount_(loopCount) {}

void TaggedList::reset() {
    std::int64_t keep = highlight_ < rows_.size() ? rows_[highlight_].id : 0;
    // Kept apart from the ID because 0 also stands for "no row" in keep.
    bool hadRow = highlight_ < rows_.size();
    rows_ = options_.source ? options_.source() : std::vector<ListRow>{};
    // The rows must be in their final order before the kept record is looked up, since the
    // highlight is a position.
    applyOrder();
    if (hadRow) {
        auto it = std::find_if(rows_.begin(), rows_.end(), [&](const ListRow& r) { return r.id == keep; });
        if (it != rows_.end()) highlight_ = static_cast<std::size_t>(it - rows_.begin());
    }
    // When the record is gone, the old position is still in highlight_ and gets clamped: position
    // 7 in a list now five rows long becomes 4.
    select(highlight_);
    buttonsEnabled_ = !rows_.empty();
}

bool TaggedList::tagged(std::size_t row) const {
    return row < rows_.size() && tags_.isTagged(rows_[row].id);
}

// The clamp keeps highlight_ a valid index whenever rows_ is not empty, which the one-row actions
// rely on when they index without a check of their own.
void TaggedList::select(std::size_t row) {
    highlight_ = rows_.empty() ? 0 : std::min(row, rows_.size() - 1);
}

// Derives the column from sortOrder_, which sortBy() stores as the exact heading plus an optional
// suffix, so an exact comparison is enough. The result columns_.size() means key order, and
// callers test for it before indexing.
std::size_t TaggedList::sortedColumn(bool* descending) const {
    bool desc = sortOrder_.size() > 5 && sortOrder_.compare(sortOrder_.size() - 5, 5, kDesc) == 0;
    if (descending) *descending = desc;
    if (sortOrder_.empty()) return columns_.size();
    std::string heading = desc ? sortOrder_.substr(0, sortOrder_.size() - 5) : sortOrder_;
    auto it = std::find_if(columns_.begin(), columns_.end(), [&](const ListColumn& c) { return c.heading == heading; });
    return static_cast<std::size_t>(it - columns_.begin());
}

std::string TaggedList::locatorHeading() const {
    std::size_t sorted = sortedColumn();
    if (sorted < columns_.size()) return columns_[sorted].heading;
    if (options_.locateById) return "ID";
    return options_.locatorColumn < columns_.size() ? columns_[options_.locatorColumn].heading : std::string();
}

// A linear scan for the first row at or past the text in the direction of the sort. With values
// 10, 20, 30 and text "15" it stops at 20; sorted descending as 30, 20, 10 it stops at 10. In key
// order the result depends on the source delivering rows in the locator's order.
bool TaggedList::locate(std::string_view text) {
    if (rows_.empty()) return false;
    const std::string want(text);
    bool desc = false;
    const std::size_t sorted = sortedColumn(&desc);
    // The locator of the sort order in force: the sorted column, or the key order's own.
    const bool byId = sorted >= columns_.size() && options_.locateById;
    const std::size_t col = sorted < columns_.size() ? sorted : options_.locatorColumn;
    // Marked numeric so that IDs compare by value: 9 comes before 10, which as texts would be the
    // other way round.
    static const ListColumn kId{"", "ID", 0, true};
    const ListColumn* column = byId ? &kId : col < columns_.size() ? &columns_[col] : nullptr;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // A row with fewer cells than the column index counts as blank there.
        const std::string have = byId ? std::to_string(rows_[i].id)
                                      : col < rows_[i].cells.size() ? rows_[i].cells[col] : std::string();
        const int o = compareAs(column, have, want);
        if (desc ? o <= 0 : o >= 0) {
            highlight_ = i;
            return true;
        }
    }
    highlight_ = rows_.size() - 1;
    return true;
}

void TaggedList::showRowTag(TagFrom from) {
    // The row's mark is read from the set when it is shown; only the highlight moves here.
    if (options_.advancing && from == TagFrom::Button && highlight_ + 1 < rows_.size()) ++highlight_;
}

void TaggedList::tagOne(TagFrom from) {
    if (!buttonsEnabled_ || rows_.empty()) return;
    tags_.tag(rows_[highlight_].id);
    showRowTag(from);
}

void TaggedList::untagOne(TagFrom from) {
    if (!buttonsEnabled_ || rows_.empty()) return;
    tags_.untag(rows_[highlight_].id);
    showRowTag(from);
}

void TaggedList::flipOne(TagFrom from) {
    if (!buttonsEnabled_ || rows_.empty()) return;
    tags_.flip(rows_[highlight_].id);
    showRowTag(from);
}

void TaggedList::takeTagColumnClick(std::size_t row) {
    if (rows_.empty()) return;
    // Selecting first makes flipOne() act on the clicked row; passing TagColumn then keeps the
    // highlight from advancing.
    select(row);
    flipOne(TagFrom::TagColumn);
}

// Works on a fresh read of the source rather than on rows_, so the step sees the current view in
// key order whatever the sort. The closing reset() reads the source a second time.
void TaggedList::walk(const std::function<void(std::int64_t)>& step) {
    std::vector<ListRow> view = options_.source ? options_.source() : std::vector<ListRow>{};
    for (const ListRow& r : view) {
        ++loopCount_;
        step(r.id);
    }
    reset();
}

void TaggedList::tagAll() {
    if (!buttonsEnabled_) return;
    walk([&](std::int64_t id) { tags_.tag(id); });
}

void TaggedList::flipAll() {
    if (!buttonsEnabled_) return;
    walk([&](std::int64_t id) { tags_.flip(id); });
}

void TaggedList::untagAll() {
    if (!buttonsEnabled_) return;
    if (options_.untagAllViewOnly) {
        walk([&](std::int64_t id) { tags_.untag(id); });
        return;
    }
    // Emptying the set needs no pass over the rows, so the loop counter stays unchanged on this
    // path.
    tags_.clear();
    reset();
}

void TaggedList::nextTag() {
    if (!buttonsEnabled_ || rows_.empty()) return;
    for (std::size_t i = highlight_ + 1; i < rows_.size(); ++i) {
        // Counts each row examined, including the one that ends the search.
        ++loopCount_;
        if (tags_.isTagged(rows_[i].id)) {
            highlight_ = i;
            return;
        }
    }
    message(options_.id + ".nomoretags", NoMoreTagsText, options_.caption, Icon::Exclamation, OK);
}

void TaggedList::prevTag() {
    if (!buttonsEnabled_ || rows_.empty()) return;
    // The test happens before the decrement takes effect in the body, so the unsigned index ends
    // at 0 without wrapping. From highlight 3 it visits 2, 1, 0; from 0 it visits nothing and the
    // message follows.
    for (std::size_t i = highlight_; i-- > 0;) {
        ++loopCount_;
        if (tags_.isTagged(rows_[i].id)) {
            highlight_ = i;
            return;
        }
    }
    message(options_.id + ".nomoretags", NoMoreTagsText, options_.caption, Icon::Exclamation, OK);
}

bool TaggedList::sortable(const ListColumn& c) const {
    return !options_.sortable || options_.sortable(c.field);
}

// Accepts a field or a heading in any case and stores the heading's own spelling: "flr:pcode DESC"
// becomes "Payer Code desc" for a column with that field and heading. Refusal comes before
// sortOrder_ is touched, so a failed call leaves order and rows alone.
bool TaggedList::sortBy(std::string_view order) {
    std::string o(rt::trimSpaces(order));
    if (o.empty()) {
        sortOrder_.clear();
        reset();
        return true;
    }
    std::string name = o;
    if (name.size() > 5 && rt::upperAscii(name.substr(name.size() - 5)) == rt::upperAscii(kDesc)) name = std::string(rt::trimSpaces(name.substr(0, name.size() - 5)));
    auto it = std::find_if(columns_.begin(), columns_.end(), [&](const ListColumn& c) {
        return rt::upperAscii(c.field) == rt::upperAscii(name) || rt::upperAscii(c.heading) == rt::upperAscii(name);
    });
    if (it == columns_.end() || !sortable(*it)) return false;
    // The name is shorter than the trimmed input only if the suffix was cut off, so this length
    // test carries the direction.
    sortOrder_ = it->heading + (name.size() < o.size() ? kDesc : "");
    reset();
    return true;
}

void TaggedList::applyOrder() {
    bool desc = false;
    const std::size_t col = sortedColumn(&desc);
    // Nothing to undo for key order, because reset() has just filled rows_ straight from the
    // source.
    if (col >= columns_.size()) return;
    const ListColumn* column = &columns_[col];
    auto cell = [&](const ListRow& r) { return col < r.cells.size() ? r.cells[col] : std::string(); };
    std::stable_sort(rows_.begin(), rows_.end(), [&](const ListRow& a, const ListRow& b) {
        std::string x = cell(a), y = cell(b);
        // Swapping the operands, instead of reversing the sorted rows, keeps equal rows in source
        // order when descending too.
        if (desc) std::swap(x, y);
        return compareAs(column, x, y) < 0;
    });
}

void TaggedList::addAction(std::string name, std::function<void()> run) {
    extras_.push_back({std::move(name), std::move(run)});
}

std::vector<std::string> TaggedList::sortChoices() const {
    // The blank entry is key order. The others are spelled exactly as sortOrder_ is, so the
    // current order matches one of the choices.
    std::vector<std::string> out = {""};
    for (const ListColumn& c : columns_) {
        if (!sortable(c)) continue;
        out.push_back(c.heading);
        out.push_back(c.heading + kDesc);
    }
    return out;
}

std::vector<std::string> TaggedList::actionChoices() const {
    std::vector<std::string> out = {""};
    if (buttonsEnabled_) {
        out.push_back("Click Tag Column");
        for (const std::string& a : ActionNames()) out.push_back(a);
    }
    // The owner's actions are offered even when the list is empty and the eight tag actions are
    // not.
    for (const Extra& e : extras_) out.push_back(e.name);
    return out;
}

std::vector<Field> TaggedList::fields() const {
    std::vector<Field> out;
    out.push_back({"Sort", "Sort by column", Field::Kind::Choice, sortOrder_, sortChoices()});
    out.push_back({"Locate", "Go to (" + locatorHeading() + ")", Field::Kind::Text, "", {}});
    // Rows are numbered from 1 for the user; 0 stands for an empty list.
    Field row{"Row", "Highlighted row", Field::Kind::Number, std::to_string(rows_.empty() ? 0 : highlight_ + 1), {}};
    // Captures copies, so the check keeps judging against the page as it was built. The shown
    // value always passes, which lets the "0" of an empty list through; "3x" fails because
    // from_chars must consume the whole text.
    row.check = [shown = row.value, count = rows_.size()](const std::string& v) -> std::string {
        const std::string t(rt::trimSpaces(v));
        std::int64_t n = 0;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
        if (t.empty() || t == shown || (ec == std::errc() && p == t.data() + t.size() && n >= 1 && static_cast<std::size_t>(n) <= count))
            return {};
        return "row " + t + " is not a row of the list (it has " + std::to_string(count) + ")";
    };
    out.push_back(std::move(row));
    out.push_back({"Action", "Action", Field::Kind::Choice, "", actionChoices()});
    out.push_back({"From", "Action from", Field::Kind::Choice, "Button", {"Button", "Menu"}});
    return out;
}

std::string TaggedList::describe(std::size_t maxRows) const {
    auto cut = [](const std::string& s, std::size_t w) {
        std::string t = s.substr(0, w);
        t.resize(w, ' ');
        return t;
    };
    std::string out = "    Tag";
    for (const ListColumn& c : columns_) out += "  " + cut(c.heading, std::max<std::size_t>(c.width, 4));
    std::size_t tagCount = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) tagCount += tagged(i) ? 1 : 0;
    std::size_t first = 0;
    // Puts the highlight near the middle of the window. With 100 rows and maxRows 20, highlight 50
    // starts at 40 and highlight 95 at min(85, 80) = 80. The test against maxRows / 2 prevents an
    // unsigned subtraction below zero near the top.
    if (rows_.size() > maxRows && highlight_ >= maxRows / 2) first = std::min(highlight_ - maxRows / 2, rows_.size() - maxRows);
    for (std::size_t i = first; i < rows_.size() && i < first + maxRows; ++i) {
        std::string line = (i == highlight_ ? "> " : "  ") + std::to_string(i + 1) + " " + (tagged(i) ? "*" : " ");
        for (std::size_t c = 0; c < columns_.size(); ++c)
            line += "  " + cut(c < rows_[i].cells.size() ? rows_[i].cells[c] : "", std::max<std::size_t>(columns_[c].width, 4));
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += "|" + line;
    }
    out += "|" + std::to_string(rows_.size()) + " rows, " + std::to_string(tagCount) + " tagged";
    if (!sortOrder_.empty()) out += ", sorted by " + sortOrder_;
    return out;
}

// Applies the parts in sequence with no rollback: if the row or action is refused, a sort or
// locate already done stays in force. A field absent from the answer reads as blank.
void TaggedList::take(const DialogAnswer& answer, std::string_view pageId) {
    auto field = [&](const char* name) -> std::string {
        auto it = answer.fields.find(name);
        return it == answer.fields.end() ? std::string() : it->second;
    };
    // The row the page showed highlighted: a Row answer equal to it asks for nothing.
    const std::string shown = std::to_string(rows_.empty() ? 0 : highlight_ + 1);
    std::string sort = field("Sort");
    // An unchanged order is skipped, which saves a reload of the source.
    if (sort != sortOrder_ && !sortBy(sort))
        throw ScriptError(std::string(pageId) + ": the list cannot be sorted by \"" + sort + "\"");
    std::string where = field("Locate");
    if (!rt::trimSpaces(where).empty()) locate(where);
    std::string row(rt::trimSpaces(field("Row")));
    if (!row.empty() && row != shown) {
        std::int64_t n = 0;
        auto [p, ec] = std::from_chars(row.data(), row.data() + row.size(), n);
        if (ec != std::errc() || p != row.data() + row.size() || n < 1 || static_cast<std::size_t>(n) > rows_.size())
            throw ScriptError(std::string(pageId) + ": row " + row + " is not a row of the list (it has " +
                              std::to_string(rows_.size()) + ")");
        select(static_cast<std::size_t>(n - 1));
    }
    std::string action = field("Action");
    if (action.empty()) return;
    TagFrom from = field("From") == "Menu" ? TagFrom::Menu : TagFrom::Button;
    // Asked for after the sort, whose reset() may have enabled or disabled the tag actions.
    std::vector<std::string> offered = actionChoices();
    if (std::find(offered.begin(), offered.end(), action) == offered.end())
        throw ScriptError(std::string(pageId) + ": the list does not offer the action \"" + action + "\" now");
    if (action == "Click Tag Column") takeTagColumnClick(highlight_);
    else if (action == "Tag") tagOne(from);
    else if (action == "Untag") untagOne(from);
    else if (action == "Flip") flipOne(from);
    else if (action == "Prev Tag") prevTag();
    else if (action == "Tag All") tagAll();
    else if (action == "Untag All") untagAll();
    else if (action == "Flip All") flipAll();
    else if (action == "Next Tag") nextTag();
    else {
        // An owner's action named like one of the built-in ones does not get here, as the chain
        // above matches first.
        for (const Extra& e : extras_)
            if (e.name == action) e.run();
    }
}

}  // namespace kel::ui
