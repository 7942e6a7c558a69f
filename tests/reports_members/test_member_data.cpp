// The data of the five members: the query wizard reads each field list, every listed field is a
// column of the member's table, and the few computed texts.
#include <gtest/gtest.h>

#include <string>

#include "platform/dict/builder.h"
#include "platform/dict/dict.h"
#include "platform/querywizard/querywizard.h"
#include "reports/forms/descriptor_rows.h"
#include "reports/forms/form1099a/form1099a.h"
#include "reports/forms/form1099c/form1099c.h"
#include "reports/forms/form1099g/form1099g.h"
#include "reports/forms/form1099ltc/form1099ltc.h"
#include "reports/forms/form1099msa/form1099msa.h"
#include "tests/reports_members/member_fixture.h"

namespace {

using kel::reports::ControlTotalsMember;

// The length is the sharper of the two checks: a changed caption or picture in a shared row can
// move it while the row count still comes to 44.
TEST(MemberData, TheSharedRowsMakeTheKnown1098EText) {
    // The 1098-E list is the 42 shared rows and two of its own, 2785 characters in all.
    std::vector<kel::reports::DescriptorRow> own = {{"Box 1 Amount", "Box1Amt", "@n16.2B", 12, 2, 1, ""},
                                                    {"Box 2 Checkbox", "Box2Chk", "@n3", 1, 2, 2, "Box 2 Chk"}};
    const std::string text = kel::reports::DescriptorText("Form1098E", kel::reports::WithCommonRows(own));
    EXPECT_EQ(text.size(), 2785u);
    EXPECT_EQ(kel::qw::parseFieldDescriptor(text).size(), 44u);
}

TEST(MemberData, EachMembersListReadsAndNamesItsOwnColumns) {
    kel::dict::DataBuilder b;
    // The loop below asks the current database for table definitions, so a fixture has to be in
    // place first. No filers or forms are added, because only the columns are looked at.
    kel::testing::startFixture("member_data", b);
    b.commit();
    struct Case {
        const ControlTotalsMember& m;
        std::size_t rows;
        int formType;
        const char *module, *label, *proc;
    } cases[] = {
        {kel::reports::Form1099AMember(), 48, 2, "KelRpt$KelRpt003", "FORM1099A", "Form1099A_RptEx"},
        {kel::reports::Form1099CMember(), 49, 4, "KelRpt$KelRpt004", "FORM1099C", "Form1099C_RptEx"},
        {kel::reports::Form1099GMember(), 55, 7, "KelRpt$KelRpt005", "FORM1099G", "Form1099G_RptEx"},
        {kel::reports::Form1099MSAMember(), 49, 11, "KelRpt$KelRpt007", "FORM1099MSA", "Form1099MSA_RptEx"},
        {kel::reports::Form1099LTCMember(), 53, 9, "KelRpt$KelRpt006", "FORM1099LTC", "Form1099LTC_RptEx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m.procedureName);
        EXPECT_EQ(c.m.procedureName, c.proc);
        EXPECT_EQ(c.m.formType, c.formType);
        EXPECT_EQ(c.m.layoutModule, c.module);
        EXPECT_EQ(c.m.queryLabel, c.label);
        const auto entries = kel::qw::parseFieldDescriptor(c.m.fieldDescriptor);
        EXPECT_EQ(entries.size(), c.rows);
        const kel::dict::TableDef* table = kel::dict::Database::current().table(c.m.table);
        // A fatal check, since the table pointer is dereferenced for every entry that follows.
        ASSERT_NE(table, nullptr);
        for (const auto& e : entries) {
            const std::string name(e.QWFLDNAME.clip());
            // rfind with position 0 can match only at the start, so this is a prefix test. It is
            // fatal because the next line cuts the prefix off: for "Form1099C:DateMagMedia" the
            // column name starts at 9 + 1 = 10, and substr would throw on a name shorter than
            // that.
            ASSERT_EQ(name.rfind(c.m.table + ":", 0), 0u) << name;
            EXPECT_NE(table->column(name.substr(c.m.table.size() + 1)), nullptr) << name;
        }
        // The totals name their fields without the table prefix, so they are looked up as they
        // stand.
        for (const auto& t : c.m.totals) EXPECT_NE(table->column(t.field), nullptr) << t.field;
    }
    kel::testing::resetThread();
}

// Entries are counted from zero: entry 14 is the fifteenth row, and entry 42 is the first one past
// as many rows as the shared list holds.
TEST(MemberData, TheFormsOwnRowsWhereTheyDifferFromTheShared) {
    const auto c = kel::qw::parseFieldDescriptor(kel::reports::Form1099CMember().fieldDescriptor);
    EXPECT_EQ(c[14].QWFLDNAME.clip(), "Form1099C:DateMagMedia");
    EXPECT_EQ(c[14].QWFLDPICTURE.clip(), "@d2B");
    const auto a = kel::qw::parseFieldDescriptor(kel::reports::Form1099AMember().fieldDescriptor);
    EXPECT_EQ(a[14].QWFLDPICTURE.clip(), "@d17b");
    EXPECT_EQ(a[42].QWFLDDESC.clip(), "User Amount 1");
    EXPECT_EQ(a[42].QWFLDPICTURE.clip(), "@n_13.2");
    const auto s = kel::qw::parseFieldDescriptor(kel::reports::Form1099MSAMember().fieldDescriptor);
    EXPECT_EQ(s[47].QWFLDOPTIONS.view().substr(0, 13), "Box 5 Archer ") << "the check text keeps its blank";
}

// The city loses its outer blanks, then come a comma, two blanks, the state in two places, two
// blanks and the zip. An empty state still takes its two places, which is why the third case has
// six blanks after the comma. The last city is 32 characters long, so eight are left for ",  CA
// 9" and the rest of the zip is cut.
TEST(MemberData, TheInsuredsLine) {
    using kel::reports::InsuredCityStateZip;
    const struct {
        const char *city, *state, *zip, *line;
    } cases[] = {
        {"  Albany ", "NY", "12207", "Albany,  NY  12207"},
        {"", "NY", "12207", ",  NY  12207"},
        {"Albany", "", "12207", "Albany,      12207"},
        {"Albany", "NY", "12207 ", "Albany,  NY  12207 "},
        {"Rancho Santa Margarita del Valle", "CA", "92688-1234", "Rancho Santa Margarita del Valle,  CA  9"},
    };
    for (const auto& c : cases) {
        const std::string got = InsuredCityStateZip(c.city, c.state, c.zip);
        // The result has this width for short and long input alike, so both sides are clipped
        // before the texts are compared.
        EXPECT_EQ(got.size(), 40u);
        EXPECT_EQ(std::string(kel::rt::clipText(got)), kel::rt::clipText(c.line)) << c.city;
    }
}

}  // namespace
