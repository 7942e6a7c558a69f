#include <set>

#include <gtest/gtest.h>

#include "platform/ui/tagged_list.h"
#include "platform/ui/wizard_sheet.h"
#include "tests/fixtures/tag_store.h"

namespace ui = kel::ui;

namespace {

using kel::fixtures::SetStore;

// Five filers in payer-code order: id, payer code, name, a count column.
std::vector<ui::ListRow> fiveFilers() {
    return {{11, {"ACME", "Acme Lending", "9"}},
            {12, {"BOLT", "Bolt Tools", "10"}},
            {13, {"CRANE", "crane & co", "2"}},
            {14, {"DELTA", "Delta Air", "100"}},
            {15, {"EAGLE", "Eagle Bank", "1"}}};
}

std::vector<ui::ListColumn> columns() {
    return {{"FLR:PCode", "Payer Code", 15}, {"FLR:Name", "Name", 40}, {"FLR:Count", "Count", 5, true}};
}

struct ListFixture {
    SetStore tags;
    std::int64_t loops = 0;
    std::vector<ui::ListRow> view = fiveFilers();
    ui::TaggedList list;
    explicit ListFixture(bool advancing = true, bool untagViewOnly = false, std::string caption = "")
        : list(ui::TaggedListOptions{"test.list", advancing, untagViewOnly, 0,
                                     {}, [this] { return view; }, false, std::move(caption)},
               columns(), tags, loops) {
        list.reset();
    }
};

std::vector<std::string> order(const ui::TaggedList& l) {
    std::vector<std::string> out;
    for (const auto& r : l.rows()) out.push_back(r.cells[0]);
    return out;
}

}  // namespace

// One-row actions: which row gets the mark, and where the highlight goes, by list variant and by
// where the action came from.
TEST(TaggedList, OneRowActionsMarkTheHighlightedRowAndMoveAsTheVariantSays) {
    struct Case {
        bool advancing;
        const char* action;
        ui::TagFrom from;
        std::set<std::int64_t> before;
        std::set<std::int64_t> after;
        std::size_t highlightAfter;
    };
    const Case cases[] = {
        {true, "tag", ui::TagFrom::Button, {}, {12}, 2},
        {true, "tag", ui::TagFrom::Menu, {}, {12}, 1},
        {true, "untag", ui::TagFrom::Button, {12, 14}, {14}, 2},
        {true, "flip", ui::TagFrom::Button, {12}, {}, 2},
        {true, "flip", ui::TagFrom::Menu, {}, {12}, 1},
        {true, "click", ui::TagFrom::TagColumn, {}, {12}, 1},
        {true, "click", ui::TagFrom::TagColumn, {12}, {}, 1},
        {false, "tag", ui::TagFrom::Button, {}, {12}, 1},
        {false, "flip", ui::TagFrom::Button, {12}, {}, 1},
    };
    for (const Case& c : cases) {
        ListFixture f(c.advancing);
        f.tags.ids = c.before;
        f.list.select(1);
        std::string a = c.action;
        if (a == "tag") f.list.tagOne(c.from);
        if (a == "untag") f.list.untagOne(c.from);
        if (a == "flip") f.list.flipOne(c.from);
        if (a == "click") f.list.takeTagColumnClick(1);
        EXPECT_EQ(f.tags.ids, c.after) << a << " advancing " << c.advancing;
        EXPECT_EQ(f.list.highlight(), c.highlightAfter) << a << " advancing " << c.advancing;
        EXPECT_EQ(f.list.tagged(1), c.after.count(12) > 0);
    }
    // The last row: a button tag cannot move past it.
    ListFixture last;
    last.list.select(4);
    last.list.tagOne();
    EXPECT_EQ(last.list.highlight(), 4u);
    EXPECT_TRUE(last.tags.isTagged(15));
}

// Tag All, Flip All and both Untag All variants touch only what they should, and every step of a
// walk over the view is counted in the shared loop counter.
TEST(TaggedList, AllRowActionsAndTheTwoUntagAllVariants) {
    ListFixture f;
    f.tags.ids = {12, 99};  // 99: a filer this list's view does not show
    f.list.tagAll();
    EXPECT_EQ(f.tags.ids, (std::set<std::int64_t>{11, 12, 13, 14, 15, 99}));
    EXPECT_EQ(f.loops, 5);
    f.list.flipAll();
    EXPECT_EQ(f.tags.ids, (std::set<std::int64_t>{99}));
    EXPECT_EQ(f.loops, 10);
    f.tags.ids = {12, 99};
    f.list.untagAll();
    EXPECT_TRUE(f.tags.ids.empty()) << "the plain Untag All empties the whole set";

    ListFixture viewOnly(true, true);
    viewOnly.tags.ids = {12, 13, 99};
    viewOnly.list.untagAll();
    EXPECT_EQ(viewOnly.tags.ids, (std::set<std::int64_t>{99}));
    EXPECT_EQ(viewOnly.loops, 5);
}

// Next and Prev Tag search from the row beside the highlight, never wrap, and say so at the end.
TEST(TaggedList, NextAndPrevTagSearchWithoutWrapping) {
    auto transcript = ui::Transcript::inMemory();
    auto old = ui::setCurrent(ui::Scripted::fromJson(
        R"([{"id":"test.list.nomoretags","button":"OK","times":3}])", "answers", ui::Scripted::Mode::Strict, transcript));
    ListFixture f(true, false, "Quorvel 1099");
    f.tags.ids = {11, 14};
    f.list.select(1);
    f.list.nextTag();
    EXPECT_EQ(f.list.highlight(), 3u);
    f.list.nextTag();  // none below the last tag
    EXPECT_EQ(f.list.highlight(), 3u);
    f.list.prevTag();
    EXPECT_EQ(f.list.highlight(), 0u);
    f.list.prevTag();  // first row: nothing above
    EXPECT_EQ(f.list.highlight(), 0u);
    f.tags.ids = {11};
    f.list.nextTag();  // on the only tagged row
    EXPECT_EQ(f.list.highlight(), 0u);
    ASSERT_EQ(transcript->lines().size(), 3u);
    EXPECT_NE(transcript->lines()[0].find("There are no more tagged records!"), std::string::npos);
    EXPECT_NE(transcript->lines()[0].find("\"caption\":\"Quorvel 1099\""), std::string::npos) << transcript->lines()[0];
    ui::setCurrent(std::move(old));
}

// An empty view disables the eight actions: they are not offered on the page and do nothing.
TEST(TaggedList, AnEmptyListOffersNoTagActions) {
    ListFixture f;
    f.view.clear();
    f.list.reset();
    EXPECT_FALSE(f.list.buttonsEnabled());
    f.list.addAction("Load Tags", [] {});
    std::vector<ui::Field> fields = f.list.fields();
    auto action = std::find_if(fields.begin(), fields.end(), [](const ui::Field& x) { return x.name == "Action"; });
    ASSERT_NE(action, fields.end());
    EXPECT_EQ(action->options, (std::vector<std::string>{"", "Load Tags"}));
    f.list.tagAll();
    f.list.tagOne();
    EXPECT_TRUE(f.tags.ids.empty());
    f.view = fiveFilers();
    f.list.reset();
    EXPECT_TRUE(f.list.buttonsEnabled());
}

// The sort header: by text without regard to case, by number, descending, never by a column the
// owner refuses, and back to key order with a blank order; the highlight follows its record.
TEST(TaggedList, SortHeaderOrdersAndRestoresKeyOrder) {
    SetStore tags;
    std::int64_t loops = 0;
    auto withTagCell = [] {
        std::vector<ui::ListRow> rows = fiveFilers();
        for (auto& r : rows) r.cells = {"", r.cells[0], r.cells[2]};
        return rows;
    };
    ui::TaggedList l({"test.list", true, false, 1, [](std::string_view f) { return f != "TAG"; }, withTagCell, false, ""},
                     {{"TAG", "Tag", 1}, {"FLR:PCode", "Payer Code", 15}, {"FLR:Count", "Count", 5, true}}, tags, loops);
    l.reset();
    l.select(2);  // CRANE
    EXPECT_TRUE(l.sortBy("Count"));
    std::vector<std::int64_t> ids;
    for (const auto& r : l.rows()) ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{15, 13, 11, 12, 14}));
    EXPECT_EQ(l.rows()[l.highlight()].id, 13);
    EXPECT_TRUE(l.sortBy("FLR:PCode desc"));
    EXPECT_EQ(l.rows().front().id, 15);
    EXPECT_EQ(l.sortOrder(), "Payer Code desc");
    EXPECT_FALSE(l.sortBy("tag")) << "the tag column is never sortable";
    EXPECT_FALSE(l.sortBy("No Such Column"));
    EXPECT_EQ(l.sortOrder(), "Payer Code desc");
    EXPECT_TRUE(l.sortBy(""));
    EXPECT_EQ(l.rows().front().id, 11);

    ListFixture f;
    EXPECT_TRUE(f.list.sortBy("Name"));
    EXPECT_EQ(order(f.list), (std::vector<std::string>{"ACME", "BOLT", "CRANE", "DELTA", "EAGLE"}))
        << "\"crane & co\" sorts among the capitals";
}

// The locator follows the sort order in force: the sorted column (its direction, numbers and
// dates by value), else the key order's locator, a column or the record ID. Dates shown as
// mm/dd/yyyy sort by date.
TEST(TaggedList, TheLocatorFollowsTheSortOrderAndDatesSortByDate) {
    SetStore tags;
    std::int64_t loops = 0;
    auto rows = [] {
        return std::vector<ui::ListRow>{{21, {"A", "12/31/2025", "zeta"}}, {22, {"B", "01/15/2026", "alpha"}},
                                        {23, {"C", "03/02/2025", "mid"}}};
    };
    const std::vector<ui::ListColumn> cols = {{"K", "Key", 3}, {"D", "Session Date", 10, false, true}, {"N", "Name", 10}};
    struct Case {
        bool byId;
        const char* sort;
        const char* locate;
        std::int64_t found;  // the highlighted record
    };
    const Case cases[] = {
        {false, "", "b", 22},
        {false, "Name", "m", 23},
        {false, "Name desc", "n", 23},
        {false, "Session Date", "06/01/2025", 21},
        {false, "Session Date desc", "01/01/2026", 21},
        {true, "", "22", 22},
        {true, "", "3", 21},
        {true, "Key", "c", 23},
    };
    for (const Case& c : cases) {
        ui::TaggedListOptions o{"test.list", true, false, 0, {}, rows, false, ""};
        o.locateById = c.byId;
        ui::TaggedList l(o, cols, tags, loops);
        l.reset();
        ASSERT_TRUE(l.sortBy(c.sort));
        l.locate(c.locate);
        EXPECT_EQ(l.rows()[l.highlight()].id, c.found) << c.sort << " / " << c.locate;
    }
    ui::TaggedList dates({"test.list", true, false, 0, {}, rows, false, ""}, cols, tags, loops);
    dates.reset();
    ASSERT_TRUE(dates.sortBy("Session Date"));
    std::vector<std::int64_t> ids;
    for (const auto& r : dates.rows()) ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{23, 21, 22}));
}

// A page answer drives the list: locate, then the action; a row past the end or an action the
// list does not offer is refused naming the page.
TEST(TaggedList, PageAnswersLocateAndActAndRefuseWhatDoesNotFit) {
    ListFixture f;
    bool loaded = false;
    f.list.addAction("Load Tags", [&] { loaded = true; });
    ui::DialogAnswer a;
    a.fields = {{"Locate", "cr"}, {"Action", "Tag"}, {"From", "Button"}};
    f.list.take(a, "test.page");
    EXPECT_EQ(f.tags.ids, (std::set<std::int64_t>{13}));
    EXPECT_EQ(f.list.highlight(), 3u);
    a.fields = {{"Row", "1"}, {"Action", "Flip"}, {"From", "Menu"}};
    f.list.take(a, "test.page");
    EXPECT_EQ(f.tags.ids, (std::set<std::int64_t>{11, 13}));
    EXPECT_EQ(f.list.highlight(), 0u);
    a.fields = {{"Action", "Load Tags"}};
    f.list.take(a, "test.page");
    EXPECT_TRUE(loaded);
    a.fields = {{"Locate", "zzz"}};
    f.list.take(a, "test.page");
    EXPECT_EQ(f.list.highlight(), 4u) << "a locator past the last payer code stops on the last row";

    a.fields = {{"Row", "6"}};
    try {
        f.list.take(a, "test.page");
        FAIL() << "row 6 of 5 accepted";
    } catch (const ui::ScriptError& e) {
        EXPECT_NE(std::string(e.what()).find("test.page"), std::string::npos);
    }
    a.fields = {{"Action", "Save Tags"}};
    EXPECT_THROW(f.list.take(a, "test.page"), ui::ScriptError);
    std::string text = f.list.describe();
    EXPECT_NE(text.find("5 rows, 2 tagged"), std::string::npos) << text;
}

// A page answer that leaves the Row field as the page offered it keeps the row the locator found;
// a Row the answer changed is taken after the locator.
TEST(TaggedList, ARowLeftAsOfferedLetsTheLocatorStand) {
    ListFixture f;
    auto offeredRow = [&] {
        for (const ui::Field& field : f.list.fields())
            if (field.name == "Row") return field.value;
        return std::string();
    };
    ui::DialogAnswer a;
    a.fields = {{"Locate", "cr"}, {"Row", offeredRow()}};
    f.list.take(a, "test.page");
    EXPECT_EQ(f.list.highlight(), 2u);
    a.fields = {{"Locate", "bo"}, {"Row", offeredRow()}, {"Action", "Tag"}, {"From", "Menu"}};
    f.list.take(a, "test.page");
    EXPECT_EQ(f.tags.ids, (std::set<std::int64_t>{12}));
    a.fields = {{"Locate", "ea"}, {"Row", "1"}};
    f.list.take(a, "test.page");
    EXPECT_EQ(f.list.highlight(), 0u);
}

// The wizard sheet skips hidden pages both ways and offers only the buttons that can be pressed.
TEST(WizardSheet, SkipsHiddenPagesAndOffersOnlyUsableButtons) {
    ui::WizardSheet s({"intro", "form", "options", "filers", "confirm"});
    s.setHidden("form", true);
    s.setHidden("filers", true);
    EXPECT_FALSE(s.canGoBack());
    ui::Dialog d = s.page("w.intro", "c", "t", {});
    EXPECT_EQ(d.buttonTexts, "&Next|&Cancel");
    EXPECT_TRUE(s.next());
    EXPECT_EQ(s.current(), "options");
    s.nextEnabled = false;
    d = s.page("w.options", "c", "t", {}, {"Select Form"});
    EXPECT_EQ(d.buttonTexts, "&Back|Select Form|&Cancel");
    ui::DialogAnswer a;
    a.button = 2;
    EXPECT_EQ(ui::WizardSheet::pressed(d, a), "Select Form");
    s.nextEnabled = true;
    EXPECT_TRUE(s.next());
    EXPECT_EQ(s.current(), "confirm");
    EXPECT_FALSE(s.next());
    s.finishShown = true;
    s.nextShown = false;
    d = s.page("w.confirm", "c", "t", {});
    EXPECT_EQ(d.buttonTexts, "&Back|&Finish|&Cancel");
    EXPECT_EQ(d.defaultButton, 2u);
    EXPECT_TRUE(s.back());
    EXPECT_EQ(s.current(), "options");
    EXPECT_THROW(s.setHidden("nope", true), kel::Error);
}
