/*
 * Checks two kinds of tag set, that is, sets of marked record numbers: working sets held in memory
 * and saved sets stored as database rows. A working set is addressed by a plain number such as 75,
 * a saved one by the id that SavedTagSet returns. SaveTags and LoadTags copy between the two, and
 * ST::SELECTTAGSET picks or creates a saved set through prompts, answered here from a script.
 * Working tags outlive a test body, so the fixtures clear them in TearDown.
 */
#include <gtest/gtest.h>

#include <thread>

#include "fixture_db.h"
#include "platform/dict/dict.h"
#include "platform/dict/tags.h"

using namespace kel::dict;

class WorkingTags : public ::testing::Test {
protected:
    void TearDown() override { ClearAllTags(); }
};

TEST_F(WorkingTags, SetCountWalkAndClear) {
    // The repeated 7 is kept once, so four calls leave three tags.
    for (LONG id : {30, 7, 12, 7}) SETTAG::PTRM(10, id);
    EXPECT_EQ(CNTTAG::PTRM(10), 3);
    EXPECT_EQ(GETTAG::PTRM(10, 12), 1);
    EXPECT_EQ(GETTAG::PTRM(10, 13), 0);
    EXPECT_EQ(GETTAG::PTRM(8, 12), 0);  // sets are apart
    EXPECT_EQ(FSTTAG::PTRM(10), 7);
    // NXTTAG is given no position: it goes on from where FSTTAG left the walk, in ascending order
    // whatever the order of tagging, and returns 0 at the end.
    EXPECT_EQ(NXTTAG::PTRM(10), 12);
    EXPECT_EQ(NXTTAG::PTRM(10), 30);
    EXPECT_EQ(NXTTAG::PTRM(10), 0);
    // RVSTAG flips a tag, so 12 goes off and 40 comes on; with 7 cleared as well, {7, 12, 30}
    // becomes {30, 40}.
    RVSTAG::PTRM(10, 12);
    RVSTAG::PTRM(10, 40);
    CLRTAG::PTRM(10, 7);
    EXPECT_EQ(TagValues(10), (std::vector<LONG>{30, 40}));
    NEWTAG::PTRM(10);
    EXPECT_EQ(CNTTAG::PTRM(10), 0);
    EXPECT_EQ(FSTTAG::PTRM(10), 0);
}

TEST_F(WorkingTags, ASetTaggedOnOneThreadIsSeenOnAnother) {
    SETTAG::PTRM(75, 301, "Filer text that is long");
    LONG seen = 0;
    std::thread([&] { seen = FSTTAG::PTRM(75); }).join();
    EXPECT_EQ(seen, 301);
    // The text comes back cut to its first ten characters.
    EXPECT_EQ(TagText(75, 301), "Filer text");
}

class SavedTags : public FreshDatabase {
protected:
    void TearDown() override {
        ClearAllTags();
        FreshDatabase::TearDown();
    }
};

TEST_F(SavedTags, StoredInTheDatabaseAndReadBack) {
    // The last argument decides what happens to a missing set: true creates it, false makes the
    // call return 0, as for "Other" below.
    LONG set = SavedTagSet(75, "Quarter end", "mary", true);
    ASSERT_NE(set, 0);
    EXPECT_EQ(SavedTagSet(75, "Quarter end", "mary", false), set);
    EXPECT_EQ(SavedTagSet(75, "Other", "mary", false), 0);
    for (LONG id : {301, 12, 57, 12}) SETTAG_(set, id);
    EXPECT_EQ(CNTTAG_(set), 3);
    EXPECT_EQ(GETTAG_(set, 57), 1);
    EXPECT_EQ(GETTAG_(set, 58), 0);

    // The rows are in the database file itself: a fresh connection reads them.
    resetThreadFiles();
    setConnectString(kel::fixtures::connectTextOf(path_));
    StatementFile st;
    ASSERT_EQ(st.run("SELECT RecID FROM TagFile_ WHERE TagSetID = ? ORDER BY RecID", {std::int64_t{set}}), 0);
    std::vector<std::int64_t> stored;
    while (st.next() == 0) stored.push_back(st.record().getLong("RecID"));
    EXPECT_EQ(stored, (std::vector<std::int64_t>{12, 57, 301}));

    EXPECT_EQ(FSTTAG_(set), 12);
    EXPECT_EQ(NXTTAG_(set), 57);
    EXPECT_EQ(NXTTAG_(set), 301);
    EXPECT_EQ(NXTTAG_(set), 0);

    // Emptying removes the tags but not the set itself: its count is then 0, where an unknown set
    // id throws.
    NEWTAG_(set);
    EXPECT_EQ(CNTTAG_(set), 0);
    EXPECT_EQ(FSTTAG_(set), 0);
}

TEST_F(SavedTags, LoadAndSaveBetweenWorkingAndSavedSets) {
    LONG set = SavedTagSet(75, "Mine", "", true);
    SETTAG::PTRM(75, 5);
    SETTAG::PTRM(75, 9);
    // Both copies name their source first: SaveTags goes from working to saved, LoadTags from
    // saved to working.
    EXPECT_EQ(SaveTags(75, set), 2);
    NEWTAG::PTRM(75);
    SETTAG::PTRM(75, 1);
    // The result counts the tags read from the saved set, 2 here, not the 3 the working set then
    // holds.
    EXPECT_EQ(LoadTags(set, 75), 2);  // added to what is there: the union
    EXPECT_EQ(TagValues(75), (std::vector<LONG>{1, 5, 9}));
    std::vector<SavedTagSetInfo> sets = SavedTagSets(75);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].Name, "Mine");
    EXPECT_GT(sets[0].DateSaved, 0);
}

TEST_F(SavedTags, AnUnknownSavedSetIsAnError) {
    EXPECT_THROW(CNTTAG_(999), DictError);
    EXPECT_THROW(SETTAG_(999, 1), DictError);
}

TEST_F(SavedTags, NamesFromOutsideAreValuesNotSql) {
    const std::string name = "x'; DROP TABLE TagFile_; --";
    LONG set = SavedTagSet(75, name, "u", true);
    SETTAG_(set, 1);
    EXPECT_EQ(SavedTagSet(75, name, "u", false), set);
    EXPECT_EQ(CNTTAG_(set), 1);
}

#include "platform/dict/globals.h"
#include "platform/ui/ui.h"
#include "tests/fixtures/fixtures.h"

class SelectTagSet : public SavedTags {
protected:
    void answer(const std::string& json) {
        kel::ui::setCurrent(kel::ui::Scripted::fromJson(json, "answers", kel::ui::Scripted::Mode::Strict));
    }
    void TearDown() override {
        kel::ui::setCurrent(nullptr);
        UserName_.clear();
        SavedTags::TearDown();
    }
};

TEST_F(SelectTagSet, SaveIntoANewSetThenLoadIt) {
    UserName_ = "mary";
    // The answers contain the characters )" and would end a plain raw string early, hence the js
    // delimiter. A saved set is offered as its name followed by its user in parentheses.
    answer(R"js([{"id":"tags.select.save","value":"(New tag set)"},{"id":"tags.select.name","value":"Year end"},
              {"id":"tags.select.load","value":"Year end (mary)"},{"id":"tags.select.load","cancel":true}])js");
    LONG created = ST::SELECTTAGSET("Filers", "S");
    ASSERT_NE(created, 0);
    EXPECT_EQ(GlobalResponse, RequestCompleted);
    // After the call the TagSet_ record still holds the chosen set, and "Filers" has been stored
    // as set number 75.
    EXPECT_EQ(file("TagSet_").record().getText("Name"), "Year end");
    EXPECT_EQ(file("TagSet_").record().getLong("SetNo"), 75);
    EXPECT_EQ(ST::SELECTTAGSET("Filers", "L"), created);
    EXPECT_EQ(ST::SELECTTAGSET("Filers", "L"), 0);
    EXPECT_EQ(GlobalResponse, RequestCancelled);
}

TEST_F(SelectTagSet, NothingToLoad) {
    // With no saved set to offer, a message box replaces the list and the call ends as cancelled.
    answer(R"([{"id":"tags.select.none","button":"OK"}])");
    EXPECT_EQ(ST::SELECTTAGSET("Form Types", "L"), 0);
    EXPECT_EQ(GlobalResponse, RequestCancelled);
    EXPECT_THROW(ST::SELECTTAGSET("Nonsense", "L"), DictError);
    EXPECT_THROW(ST::SELECTTAGSET("Filers", "X"), DictError);
}
