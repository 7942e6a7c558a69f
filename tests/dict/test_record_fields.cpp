// Record buffers without a database: names found by the layout, reads by position, and field
// references that outlive a change of the record's layout.
#include <gtest/gtest.h>

#include "platform/dict/dict.h"
#include "platform/dict/recip.h"

using namespace kel::dict;

namespace {

ColumnDef text(const char* name) { return {name, "VARCHAR(40)", ColumnDef::Kind::Text, 40, 0}; }
ColumnDef amount(const char* name) { return {name, "DECIMAL(13,2)", ColumnDef::Kind::Amount, 13, 2}; }

}  // namespace

TEST(RecordLayout, FindsNamesWithoutRegardToLetterCaseOnly) {
    // Names of 1 to 20 characters (across the 8-byte words the names are hashed by), pairs that
    // differ only in case (the first is found), and characters that differ from each other in the
    // same bit as a letter's case ('@' and '`', '[' and '{', '_' and DEL) yet are not the same.
    const Record::Layout layout({text("A"), text("RcpTIN"), text("RCPTIN"), text("RcpCountryCode"),
                                 text("CorrectionParentID"), text("X@"), text("X`"), text("K[1]"), text("K{1}"),
                                 text("Box_1"), text("Box\x7f" "1"), text("AbcdefgH"), text("AbcdefgHi")});
    struct Case {
        const char* name;
        int expected;
    } cases[] = {
        {"A", 0},          {"a", 0},           {"rcptin", 1},      {"RCPTIN", 1},    {"RcpTin", 1},
        {"rcpcountrycode", 3}, {"CORRECTIONPARENTID", 4}, {"x@", 5}, {"X`", 6}, {"k[1]", 7},
        {"K{1}", 8},       {"box_1", 9},       {"BOX\x7f" "1", 10}, {"abcdefgh", 11}, {"ABCDEFGHI", 12},
        {"", -1},          {"B", -1},          {"RcpTI", -1},      {"RcpTINs", -1},  {"X", -1},
        {"X ", -1},        {"Abcdefg", -1},    {"AbcdefgHij", -1}, {"Box 1", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(layout.find(c.name), c.expected) << '"' << c.name << '"';

    // Many fields: every one found where it stands.
    std::vector<ColumnDef> many;
    for (int i = 0; i < 300; ++i) many.push_back(text(("Field" + std::to_string(i)).c_str()));
    const Record::Layout big(many);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(big.find("FIELD" + std::to_string(i)), i);
    EXPECT_EQ(big.find("Field300"), -1);
}

TEST(RecordLayout, ReadsByPositionAsByNameAndRefusesAPositionPastTheFields) {
    Record r({text("RcpLName"), amount("Box1Amt")}, "FORMA");
    r.setText("RcpLName", "Smith");
    r.setText("Box1Amt", "-12.50");
    EXPECT_EQ(r.getTextAt(0), "Smith");
    EXPECT_EQ(r.getTextAt(1), "-12.50");
    EXPECT_EQ(r.getDecimalAt(1).toString(), "-12.50");
    EXPECT_EQ(r.getLongAt(1), -12);
    EXPECT_FALSE(r.isNullAt(1));
    r.setNull("Box1Amt");
    EXPECT_TRUE(r.isNullAt(1));
    EXPECT_THROW(r.getTextAt(2), DictError);
    EXPECT_THROW(r.getLongAt(2), DictError);
    EXPECT_THROW(r.getDecimalAt(2), DictError);
    EXPECT_THROW(r.isNullAt(2), DictError);
    EXPECT_THROW(Record().getTextAt(0), DictError);
}

TEST(RecordLayout, AFieldReferenceFollowsTheRecordIntoAnotherLayout) {
    Record r({text("RcpLName"), text("RcpFName")}, "FORMA");
    r.setText("RcpLName", "Smith");
    const FieldRef last = Ref(r, "RcpLName");
    const FieldRef prefixed = Ref(r, "FORMA:RcpFName");
    r.setText("RcpFName", "Mary");
    EXPECT_EQ(last(), "Smith");
    EXPECT_EQ(prefixed(), "Mary");

    // The same names at other positions: the references read the fields by name again.
    r = Record({text("Other"), text("RcpFName"), text("RcpLName")}, "FORMA");
    r.setText("Other", "wrong");
    r.setText("RcpLName", "Jones");
    r.setText("RcpFName", "Ann");
    EXPECT_EQ(last(), "Jones");
    EXPECT_EQ(prefixed(), "Ann");

    // The same layout under another prefix: a prefixed name no longer names a field of it.
    std::shared_ptr<const Record::Layout> layout = r.layout();
    r = Record(layout, "FORMB");
    EXPECT_EQ(last(), "");
    EXPECT_THROW(prefixed(), DictError);

    // A layout without the field: the read fails as a read by name does.
    r = Record({text("Other")}, "FORMA");
    EXPECT_THROW(last(), DictError);
}

TEST(RecordLayout, AFieldNameServesRecordsOfSeveralLayoutsInTurn) {
    Record a({text("RcpLName"), amount("Box1Amt")}, "FORMA");
    Record b({amount("Box2Amt"), amount("BOX1AMT"), text("RcpLName")}, "FORMB");
    a.setText("Box1Amt", "1.25");
    b.setText("Box1Amt", "-7.00");
    const FieldAt box("box1amt"), prefixed("FORMB:Box1Amt");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(a.getDecimal(box).toString(), "1.25");
        EXPECT_EQ(b.getDecimal(box).toString(), "-7.00");
        EXPECT_EQ(b.getLong(prefixed), -7);
        EXPECT_THROW(a.getLong(prefixed), DictError) << "FORMA has no field FORMB:Box1Amt";
    }
    EXPECT_FALSE(b.isNull(box));
    b.setNull("Box1Amt");
    EXPECT_TRUE(b.isNull(box));
    EXPECT_THROW(Record({text("Other")}).getText(box), DictError);
}
