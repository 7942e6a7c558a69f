/*
 * Checks the balancing query in two ways: as SQL text, compared in full or by fragments, and by
 * its sums when it runs over a fixture database. In both halves a BalanceQueryInput with the
 * table, levels, amount fields, corrections choice and filers goes into BuildBalanceStatement. The
 * database half hands the text on to RunBalanceStatement and reads either rows or an error from
 * the result. Its fixture class builds a fresh database file before each test, and the table name
 * and amount fields are then looked up through the dictionary instead of being written out.
 */
#include <gtest/gtest.h>

#include "reports/balancing/general/balance_query.h"

namespace bal = kel::reports::balancing;

namespace {

// Supplies the input that the text tests vary: one level on FilerID and, unless the caller passes
// others, two amount fields. The filer list and filedOriginals keep their defaults, which add no
// Where clause to the statement.
bal::BalanceQueryInput oneFilerLevel(kel::rt::BYTE isCorrections, std::vector<bal::FieldQueueEntry> fields = {
                                                                       {"Box1Amt", "Box 1", 1}, {"Box2Amt", "Box 2", 2}}) {
    bal::BalanceQueryInput in;
    in.table = "X";
    in.isCorrections = isCorrections;
    in.levels = {{"FilerID", "Filer", "Asc"}};
    in.fields = std::move(fields);
    return in;
}

}  // namespace

// The worked statement: one level FilerID ascending, originals not corrected, all filers, two
// amount columns.
TEST(BalanceStatement, WorkedStatementByteForByte) {
    // The inner select groups by the raw FormStatus and turns it into Status 1 or 2; the outer one
    // sums those groups again and keeps Status 1, which means a FormStatus below 100. The
    // comparison is exact, so the doubled blanks and the blank in "X. FormStatus" count too.
    const std::string expected =
        "SELECT Level1,Tin ,Sum(C1) as C1,Sum(C2) as C2, Sum(TCount) as TCount,Status  FROM  (SELECT X.FilerID as "
        "Level1,IsNull(Quorvel.Filers.Tin,'') as Tin ,X.CorrectionParentID,X.Void,X.DateCorrected,Sum(Box1Amt) as C1,Sum(Box2Amt) as C2, "
        "Count(*) as TCount,CASE WHEN X.FormStatus < 100 THEN 1 ELSE 2 END AS Status  From X Inner Join Quorvel.Filers "
        "on Quorvel.Filers.FilerID =  X.FilerID GROUP  BY X.FilerID,Quorvel.Filers.Tin ,X.CorrectionParentID,X.Void "
        ",X. FormStatus ,X.DateCorrected Having IsNull(X.CorrectionParentID,0) = 0 And IsNull(X.Void,0) = 0  And "
        "IsNull(X.DateCorrected,0) = 0 ) AS T1 GROUP BY Level1,Tin ,STATUS HAVING STATUS = 1  ORDER BY Tin  Asc ,Level1 Asc ";
    EXPECT_EQ(bal::BuildBalanceStatement(oneFilerLevel(0)), expected);
}

// Each corrections choice: the having terms, the union of the uncorrected originals for choice 2,
// and for choice 3 no DateCorrected in the grouping, with the filed-only filter.
TEST(BalanceStatement, CorrectionsChoicesAndFiledOnly) {
    const std::string corrHaving =
        "Having IsNull(X.CorrectionParentID,0) > 0 And IsNull(X.Void,0) = 0  And IsNull(X.DateCorrected,0) > 0 ";
    std::string corrections = bal::BuildBalanceStatement(oneFilerLevel(1));
    // The closing parenthesis right after the having terms shows that nothing follows the
    // corrections arm.
    EXPECT_NE(corrections.find(corrHaving + ") AS T1"), std::string::npos) << corrections;
    EXPECT_EQ(corrections.find("Union"), std::string::npos);

    std::string both = bal::BuildBalanceStatement(oneFilerLevel(2));
    // The text starts with the corrections' having terms and ends at the derived table's alias, so
    // it fixes the order of the two arms: corrections first, then originals. Union All keeps rows
    // that are equal in both arms, where a plain Union would merge them and lose their amounts.
    const std::string unionArm =
        corrHaving +
        " Union All SELECT X.FilerID as Level1,IsNull(Quorvel.Filers.Tin,'') as Tin ,X.CorrectionParentID,X.Void,X.DateCorrected,"
        "Sum(Box1Amt) as C1,Sum(Box2Amt) as C2, Count(*) as TCount,CASE WHEN X.FormStatus < 100 THEN 1 ELSE 2 END AS "
        "Status  From X Inner Join Quorvel.Filers on Quorvel.Filers.FilerID =  X.FilerID GROUP  BY "
        "X.FilerID,Quorvel.Filers.Tin ,X.CorrectionParentID,X.Void ,X. FormStatus ,X.DateCorrected Having "
        "IsNull(X.CorrectionParentID,0) = 0 And IsNull(X.Void,0) = 0   And IsNull(X.DateCorrected,0) = 0 ) AS T1 ";
    EXPECT_NE(both.find(unionArm), std::string::npos) << both;

    bal::BalanceQueryInput filed = oneFilerLevel(3, {{"Box1Amt", "Box 1", 1}});
    filed.filedOriginals = 1;
    // Without a DateCorrected term, an original that was corrected later still counts. The column
    // is missing from the inner select list and the grouping as well, so such originals are not
    // split by their correction date.
    EXPECT_EQ(bal::BuildBalanceStatement(filed),
              "SELECT Level1,Tin ,Sum(C1) as C1, Sum(TCount) as TCount,Status  FROM  (SELECT X.FilerID as "
              "Level1,IsNull(Quorvel.Filers.Tin,'') as Tin ,X.CorrectionParentID,X.Void,Sum(Box1Amt) as C1, Count(*) as TCount,CASE WHEN "
              "X.FormStatus < 100 THEN 1 ELSE 2 END AS Status  From X Inner Join Quorvel.Filers on "
              "Quorvel.Filers.FilerID =  X.FilerID Where X.FormStatus In (3,4,6,7,8)  GROUP  BY "
              "X.FilerID,Quorvel.Filers.Tin ,X.CorrectionParentID,X.Void ,X. FormStatus  Having "
              "IsNull(X.CorrectionParentID,0) = 0 And IsNull(X.Void,0) = 0 ) AS T1 GROUP BY Level1,Tin ,STATUS "
              "HAVING STATUS = 1  ORDER BY Tin  Asc ,Level1 Asc ");
    bal::BalanceQueryInput allOriginals = oneFilerLevel(3);
    EXPECT_EQ(bal::BuildBalanceStatement(allOriginals).find("Where"), std::string::npos);
}

// The chosen filers limit the form rows in both arms, whatever the levels are.
TEST(BalanceStatement, ChosenFilersGoIntoTheRowFilter) {
    bal::BalanceQueryInput in = oneFilerLevel(2);
    in.filers = {12, 57, 301};
    std::string s = bal::BuildBalanceStatement(in);
    // This fragment ends where the optional Where clause begins, which lets the checks below
    // measure positions from its end.
    const std::string join = " From X Inner Join Quorvel.Filers on Quorvel.Filers.FilerID =  X.FilerID";
    const std::string term = join + " Where X.FilerID in (12,57,301)  GROUP  BY";
    std::size_t first = s.find(term);
    ASSERT_NE(first, std::string::npos) << s;
    EXPECT_LT(first, s.find("Union All")) << "the selected arm";
    EXPECT_GT(s.rfind(term), s.find("Union All")) << "the originals arm too";
    // 17 is the length of " Where X.FilerID ", the text between the end of join and "in (12". The
    // first and the last filer list in the statement must both start exactly there.
    EXPECT_EQ(s.find("in (12"), first + join.size() + 17) << "and nowhere else";
    EXPECT_EQ(s.rfind("in (12"), s.rfind(term) + join.size() + 17);

    // Reuses the input with a level other than the filer. The join to the filers table disappears,
    // yet X.FilerID can still be filtered because it is a column of the form table; the status and
    // filer terms are linked with And.
    in.isCorrections = 3;
    in.filedOriginals = 1;
    in.levels = {{"FormSource", "Source", "Asc"}};
    s = bal::BuildBalanceStatement(in);
    EXPECT_NE(s.find(" From X Where X.FormStatus In (3,4,6,7,8) And X.FilerID in (12,57,301)  GROUP  BY"), std::string::npos) << s;
    // The position of the complete clause must equal that of the first "Having", so the clause has
    // no further term before the parenthesis.
    EXPECT_EQ(s.find("Having IsNull(X.CorrectionParentID,0) = 0 And IsNull(X.Void,0) = 0 ) AS T1"),
              s.find("Having")) << "no filer term in the having clause";
}

// Two and four levels: the level columns, the outer levels with the filer's TIN, and the order
// list with the directions as stored (four characters).
TEST(BalanceStatement, TwoAndFourLevels) {
    // With the filer on level 2, Tin is sorted just ahead of Level2 and after Level1, so filers
    // come in TIN order within a state. "Asc" is padded to four characters, which explains the
    // blank before the comma that "Desc" lacks.
    bal::BalanceQueryInput two = oneFilerLevel(0, {{"Box1Amt", "Box 1", 1}});
    two.levels = {{"TaxState", "Tax State", "Desc"}, {"FilerID", "Filer", "Asc"}};
    EXPECT_EQ(bal::BuildBalanceStatement(two),
              "SELECT Level1,Level2,Tin ,Sum(C1) as C1, Sum(TCount) as TCount,Status  FROM  (SELECT IsNull(X.TaxState,'') as "
              "Level1,X.FilerID as Level2,IsNull(Quorvel.Filers.Tin,'') as Tin ,X.CorrectionParentID,X.Void,X.DateCorrected,Sum(Box1Amt) "
              "as C1, Count(*) as TCount,CASE WHEN X.FormStatus < 100 THEN 1 ELSE 2 END AS Status  From X Inner Join "
              "Quorvel.Filers on Quorvel.Filers.FilerID =  X.FilerID GROUP  BY X.TaxState,X.FilerID,Quorvel.Filers.Tin "
              ",X.CorrectionParentID,X.Void ,X. FormStatus ,X.DateCorrected Having IsNull(X.CorrectionParentID,0) = 0 "
              "And IsNull(X.Void,0) = 0  And IsNull(X.DateCorrected,0) = 0 ) AS T1 GROUP BY Level1,Level2,Tin ,STATUS "
              "HAVING STATUS = 1  ORDER BY Level1 Desc,Tin  Asc ,Level2 Asc ");

    // Without a filer level there is no join and no Tin in the select, group or order lists. The
    // text levels are grouped raw inside but selected through IsNull, so NULL and '' form separate
    // inner groups and the outer grouping on Level1 to Level4 merges them.
    bal::BalanceQueryInput four = oneFilerLevel(0, {{"Box1Amt", "Box 1", 1}});
    four.levels = {{"FilerDept", "Filer Dept.", "Asc"},
                   {"FormSource", "Source", "Desc"},
                   {"FormCategory", "Category", "Asc"},
                   {"TaxState", "Tax State", "Asc"}};
    EXPECT_EQ(bal::BuildBalanceStatement(four),
              "SELECT Level1,Level2,Level3,Level4,Sum(C1) as C1, Sum(TCount) as TCount,Status  FROM  (SELECT "
              "IsNull(X.FilerDept,'') as Level1,IsNull(X.FormSource,'') as Level2,IsNull(X.FormCategory,'') as Level3,IsNull(X.TaxState,'') as "
              "Level4,X.CorrectionParentID,X.Void,X.DateCorrected,Sum(Box1Amt) as C1, Count(*) as TCount,CASE WHEN "
              "X.FormStatus < 100 THEN 1 ELSE 2 END AS Status  From X GROUP  BY "
              "X.FilerDept,X.FormSource,X.FormCategory,X.TaxState,X.CorrectionParentID,X.Void ,X. FormStatus "
              ",X.DateCorrected Having IsNull(X.CorrectionParentID,0) = 0 And IsNull(X.Void,0) = 0  And "
              "IsNull(X.DateCorrected,0) = 0 ) AS T1 GROUP BY Level1,Level2,Level3,Level4,STATUS HAVING STATUS = 1  "
              "ORDER BY Level1 Asc ,Level2 Desc,Level3 Asc ,Level4 Asc ");
}

TEST(BalanceStatement, FilerListTextIsReadAsNumbersOnly) {
    // A list of blanks gives no filers, which the statement treats as no limit. An empty item, a
    // trailing comma, a sign or other text makes the whole list throw; the valid numbers in it are
    // not returned.
    EXPECT_EQ(bal::ParseFilerList("12,57,301"), (std::vector<kel::rt::LONG>{12, 57, 301}));
    EXPECT_TRUE(bal::ParseFilerList("   ").empty());
    for (const char* bad : {"12,,57", "12,x", "1) or (1=1", "12,-3", "12,"}) EXPECT_THROW(bal::ParseFilerList(bad), kel::Error) << bad;
}

// ---- over the fixture database ------------------------------------------------------------
#include <filesystem>

#include "platform/dict/tablename.h"
#include "tests/balancing_general/balancing_fixture.h"

namespace {

// Gives each test its own database file, so changes made by one test do not reach the next.
class BalanceQueryDb : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = kel::fixtures::freshDbPath("balance_query");
        kel::test::buildBalancingFixture(path_);
    }
    void TearDown() override {
        // The thread's files are reset while the database file still exists and the removal comes
        // last, since some platforms refuse to delete a file that is open.
        kel::dict::resetThreadFiles();
        std::filesystem::remove(path_);
    }
    std::string path_;
};

// The amounts are kept as text with two decimals, so a sum of zero must read "0.00".
struct Sums {
    std::string level1;
    std::string box1, box2, box3;
    std::int64_t count;
};

// Takes the path from choices to sums: table name and amount fields of form type 10, statement
// text, database, rows. An empty filer list means no limit.
std::vector<Sums> run(kel::rt::BYTE isCorrections, kel::rt::BYTE filedOnly, std::vector<kel::rt::LONG> filers = {}) {
    bal::BalanceQueryInput in;
    in.table = kel::dict::GetTableName(10);
    in.isCorrections = isCorrections;
    in.filedOriginals = filedOnly;
    in.filers = std::move(filers);
    in.levels = {{"FilerID", "Filer", "Asc"}};
    in.fields = bal::LoadFieldQueue(10);
    bal::BalanceResult r = bal::RunBalanceStatement(bal::BuildBalanceStatement(in));
    // A gtest ASSERT cannot be used in a function that returns a value, so this check lets the run
    // go on. The error text is dereferenced only when the check fails, which is when there is one.
    EXPECT_FALSE(r.error) << *r.error;
    std::vector<Sums> out;
    for (const auto& row : r.rows)
        out.push_back({row.LEVEL[0], row.COLUMN[0].toString(2), row.COLUMN[1].toString(2), row.COLUMN[2].toString(2),
                       row.COLUMN[20].toInt64()});
    return out;
}

// This and the output operator must stay in the namespace of Sums: the vector comparison and
// gtest's failure message find them through the type of their arguments.
bool operator==(const Sums& a, const Sums& b) {
    return a.level1 == b.level1 && a.box1 == b.box1 && a.box2 == b.box2 && a.box3 == b.box3 && a.count == b.count;
}
std::ostream& operator<<(std::ostream& o, const Sums& s) {
    return o << s.level1 << ":" << s.box1 << "/" << s.box2 << "/" << s.box3 << "#" << s.count;
}

}  // namespace

TEST_F(BalanceQueryDb, AmountFieldsOfTheFormInRecordOrder) {
    std::vector<bal::FieldQueueEntry> q = bal::LoadFieldQueue(10);
    // Stops the test here if the count differs, because the next lines index the queue.
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].FORMAMTFIELD, "Box1Amt");
    EXPECT_EQ(q[1].DESCRIPTION, "Royalties");
    EXPECT_EQ(q[2].DESCRIPTION, "Other Income");
}

// The sums per filer for each choice of forms, as the fixture's table gives them; forms on hold
// and void forms never count; filers ordered by TIN.
TEST_F(BalanceQueryDb, EachChoiceOfFormsSumsTheRightRows) {
    // Filer 1 has uncorrected originals of 100.00 and 200.00, hence 300.00 from 2 forms. Its third
    // original, 300.00, was corrected and drops out.
    EXPECT_EQ(run(0, 0), (std::vector<Sums>{{"1", "300.00", "30.00", "1.00", 2}, {"2", "50.00", "5.00", "0.00", 1},
                                            {"3", "40.00", "0.00", "0.00", 1}}));
    EXPECT_EQ(run(1, 0), (std::vector<Sums>{{"1", "350.00", "0.00", "0.00", 1}}));
    // Corrections and uncorrected originals together: 300.00 plus the correction of 350.00 makes
    // 650.00 from 3 forms. The corrected original of 300.00 stays out, so its amount is not
    // counted twice.
    EXPECT_EQ(run(2, 0), (std::vector<Sums>{{"1", "650.00", "30.00", "1.00", 3}, {"2", "50.00", "5.00", "0.00", 1},
                                            {"3", "40.00", "0.00", "0.00", 1}}));
    // Choice 3 takes the originals whether corrected or not and leaves out the correction: 100.00
    // + 200.00 + 300.00 = 600.00.
    EXPECT_EQ(run(3, 0), (std::vector<Sums>{{"1", "600.00", "30.00", "1.00", 3}, {"2", "50.00", "5.00", "0.00", 1},
                                            {"3", "40.00", "0.00", "0.00", 1}}));
    // Filed only drops filer 1's form of 200.00, whose status 0 is not in the filter's list,
    // leaving 100.00 + 300.00 = 400.00 from 2 forms.
    EXPECT_EQ(run(3, 1), (std::vector<Sums>{{"1", "400.00", "10.00", "1.00", 2}, {"2", "50.00", "5.00", "0.00", 1},
                                            {"3", "40.00", "0.00", "0.00", 1}}));
    EXPECT_EQ(run(2, 0, {2, 3}), (std::vector<Sums>{{"2", "50.00", "5.00", "0.00", 1}, {"3", "40.00", "0.00", "0.00", 1}}));
}

// The filers stay limited without a filer level (the term is on the rows, not the groups), and a
// statement the database refuses comes back as an error, not as no rows.
TEST_F(BalanceQueryDb, FilersWithoutAFilerLevelAndARefusedStatement) {
    // isCorrections keeps its default, which acts as choice 0: filer 1 has 100.00 in CA, while
    // choice 3 would add the corrected 300.00 and give 400.00.
    bal::BalanceQueryInput in;
    in.table = kel::dict::GetTableName(10);
    in.levels = {{"Box17Str1", "Tax State", "Asc"}};
    in.filers = {1};
    in.fields = bal::LoadFieldQueue(10);
    bal::BalanceResult r = bal::RunBalanceStatement(bal::BuildBalanceStatement(in));
    ASSERT_FALSE(r.error) << *r.error;
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0].LEVEL[0], "CA");
    EXPECT_EQ(r.rows[0].COLUMN[0].toString(2), "100.00");
    EXPECT_EQ(r.rows[1].LEVEL[0], "NY");

    in.fields.clear();  // no amount fields: the select lists hold an empty item
    bal::BalanceResult refused = bal::RunBalanceStatement(bal::BuildBalanceStatement(in));
    // An empty row list alone does not tell a refusal from a query that found nothing, so callers
    // have to look at error first.
    EXPECT_TRUE(refused.error);
    EXPECT_TRUE(refused.rows.empty());
}
