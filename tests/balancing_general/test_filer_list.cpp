#include <filesystem>

#include <gtest/gtest.h>

#include "reports/taglists/dict_tag_store.h"
#include "reports/taglists/filer_list.h"
#include "tests/balancing_general/balancing_fixture.h"

// The filers-by-payer-code list over the fixture: payer code, then FilerID; TINs formatted, an
// "Applied For" TIN shown as such; its marks come from tag set 75 and Untag All empties the set.
TEST(FilersByPCodeList, RowsOrderMarksAndUntagAll) {
    std::string path = kel::fixtures::freshDbPath("filer_list");
    kel::test::buildBalancingFixture(path);
    std::vector<kel::ui::ListRow> rows = kel::reports::FilersByPCodeRows();
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::int64_t> ids;
    for (const auto& r : rows) ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 4, 3, 2}));
    EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"ACME", "12-3456789", "MAIN", "Acme Lending", "", "", ""}));
    EXPECT_EQ(rows[2].cells[1], "Applied For");
    EXPECT_EQ(rows[3].cells[1], "98-7654321");

    kel::reports::DictTagStore tags(75);
    std::int64_t loops = 0;
    kel::ui::TaggedList list(kel::reports::FilersByPCodeOptions("test.filers"), kel::reports::FilersByPCodeColumns(),
                             tags, loops);
    list.reset();
    kel::dict::SETTAG::PTRM(75, 3);
    kel::dict::SETTAG::PTRM(75, 999);  // a filer no row shows
    EXPECT_TRUE(list.tagged(2));
    EXPECT_FALSE(list.sortBy("Tag"));
    EXPECT_TRUE(list.sortBy("Name"));
    EXPECT_EQ(list.rows()[0].id, 1);
    EXPECT_EQ(list.rows()[1].id, 4) << "Acme West after Acme Lending";
    list.untagAll();
    EXPECT_EQ(kel::dict::CNTTAG::PTRM(75), 0);
    kel::dict::resetThreadFiles();
    std::filesystem::remove(path);
}
