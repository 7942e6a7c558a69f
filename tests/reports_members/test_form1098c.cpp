// Form 1098-C end to end: two filers through the router; the vehicle line and the two-line Box 5c
// and 6c descriptions built per form, the check-box counts, the filer and grand totals; totals
// only; the texts' edge cases; the query wizard's field list.
#include <gtest/gtest.h>

#include <algorithm>

#include "reports/forms/form1098c/form1098c.h"
#include "tests/reports_members/forms_ii_case.h"

namespace {

using namespace kel::test::forms_ii;
using kel::reports::Form1098CSecondLine;
using kel::reports::Form1098CVehicleLine;
using kel::test::Band;

// 39 characters, then blanks that open the second part, then more text: 88 characters in all.
const std::string k88 = std::string(39, 'a') + "   " + std::string(46, 'b');
// Exactly the length of the first line, so the second line must stay empty.
const std::string k39 = std::string(39, 'c');

// Some check-box bytes are neither 0 nor 1 on purpose: Box7Chk is 2 in the first form and Box5bChk
// is 3 in the third. Neither may be counted in the totals. Box4bDate is a day number, so adding 2
// to 31 December 2009 gives 2 January 2010.
std::vector<Form> Fixture() {
    return {
        {1, {{"RcpTIN", std::string(" ")}, {"Box1Date", kNewYearsEve2009}, {"Box2aNum", std::int64_t{123456}},
             {"Box2bNum", std::int64_t{2004}}, {"Box2cStr", std::string("Ford")}, {"Box2dStr", std::string("F-150")},
             {"Box3Str", std::string("1FTRX18W1XKA12345")}, {"Box4aChk", std::int64_t{1}}, {"Box4bDate", kNewYearsEve2009 + 2},
             {"Box4cAmt", std::string("3500.00")}, {"Box5cStr", k88}, {"Box6aChk", std::int64_t{1}},
             {"Box6bAmt", std::string("150.00")}, {"Box6cStr", k39}, {"Box7Chk", std::int64_t{2}}}},
        {1, {{"RcpTIN", std::string("111223333")}, {"Box2bNum", std::int64_t{1999}}, {"Box2dStr", std::string("Civic")},
             {"Box4cAmt", std::string("-20.00")}, {"Box5aChk", std::int64_t{1}}, {"Box5bChk", std::int64_t{1}},
             {"Box6cChk", std::int64_t{1}}, {"Box7Chk", std::int64_t{1}}, {"Box6cStr", std::string("Religious benefit only")}}},
        {2, {{"RcpTIN", std::string("333445555")}, {"Box2cStr", std::string("Cessna")}, {"Box2dStr", std::string("172")},
             {"Box4aChk", std::int64_t{1}}, {"Box4cAmt", std::string("41000.00")}, {"Box6bAmt", std::string("0.50")},
             {"Box5bChk", std::int64_t{3}}, {"Box6aChk", std::int64_t{1}}}},
    };
}

// Counts the forms whose box is ticked. The literal checks below fix the meaning: a byte of 1
// counts, while 2 and 3 do not.
int Ticked(const std::vector<Form>& forms, const char* field) {
    return count(forms, [field](const Form& f) { return ticked(f, field); });
}

// Bundles the forms with two functions that work out the expected texts, one for a form's detail
// block and one for the totals over a set of forms. Both tests of the whole report use the same
// case, so a change to the fixture carries over to their computed values, but not to the literals
// written out in the first test.
MemberCase Case() {
    MemberCase m;
    m.table = "Form1098C";
    m.formType = 27;
    m.forms = Fixture();
    m.detail = [](const Form& f) {
        // The first line of each description is its first 39 characters. The rest goes to the
        // overflow controls, which are not in this map and are checked by hand in the test.
        const std::string b5 = textOf(f, "Box5cStr"), b6 = textOf(f, "Box6cStr");
        return std::map<std::string, std::string>{
            {"?FORM1098C:BOX1DATE", pic("@D2", numberOf(f, "Box1Date"))},
            {"?FORM1098C:BOX3STR", textOf(f, "Box3Str")},
            {"?FORM1098C:BOX4BDATE", pic("@D2B", numberOf(f, "Box4bDate"))},
            {"?FORM1098C:BOX4CAMT", pic("@N16.2", amountOf(f, "Box4cAmt"))},
            {"?FORM1098C:BOX6BAMT", pic("@n16.2", amountOf(f, "Box6bAmt"))},
            {"?FORM1098C:BOX5CSTR", b5.substr(0, 39)},
            {"?FORM1098C:BOX6CSTR", b6.substr(0, 39)},
            {"?FORM1098C:BOX4ACHK", check(f, "Box4aChk")},
            {"?FORM1098C:BOX5ACHK", check(f, "Box5aChk")},
            {"?FORM1098C:BOX5BCHK", check(f, "Box5bChk")},
            {"?FORM1098C:BOX6ACHK", check(f, "Box6aChk")},
            {"?FORM1098C:BOX6CCHK", check(f, "Box6cChk")},
            {"?FORM1098C:BOX7CHK", check(f, "Box7Chk")}};
    };
    // The slots do not follow the box numbers: Box 4c is summed in slot 1 and Box 6b in slot 2,
    // while the ticked boxes are counted in slots 16 to 18 and 10 to 12. Filer 1's slot 1 is
    // 3500.00 - 20.00 = 3480.00.
    m.totals = [](const std::vector<Form>& forms) {
        return std::map<std::string, std::string>{
            {"?TOTALFORBOX_1", pic("@N18.2", sum(forms, "Box4cAmt"))},
            {"?TOTALFORBOX_2", pic("@n18.2", sum(forms, "Box6bAmt"))},
            {"?TOTALFORBOX_20", pic("@N7", count(forms, [](const Form& f) { return blank(textOf(f, "RcpTIN")); }))},
            {"?TOTALFORBOX_16", pic("@N7", Ticked(forms, "Box4aChk"))},
            {"?TOTALFORBOX_17", pic("@N7", Ticked(forms, "Box5aChk"))},
            {"?TOTALFORBOX_18", pic("@n7", Ticked(forms, "Box5bChk"))},
            {"?TOTALFORBOX_10", pic("@n7", Ticked(forms, "Box6aChk"))},
            {"?TOTALFORBOX_11", pic("@n7", Ticked(forms, "Box6cChk"))},
            {"?TOTALFORBOX_12", pic("@n7", Ticked(forms, "Box7Chk"))}};
    };
    return m;
}

class Form1098C : public FormsIITest {};

// The computed comparison comes first. The literals after it cover what the case leaves out, the
// vehicle line and the overflow texts, and pin some of the computed values.
TEST_F(Form1098C, TwoFilersDetailAndTotals) {
    const MemberCase m = Case();
    const auto all = runMember(m);  // PrintTransactions is set: it changes nothing here
    expectDetailAndTotals(m, all);
    EXPECT_TRUE(only(all, "?AG_DETAIL").empty());
    const auto d = only(all, "?DETAILBAND");
    // The member's texts, read from the fixture by hand.
    EXPECT_EQ(d[0].text.at("?BOX2STR"), "123,456  2004 Ford F-150");
    // Without a make, the blank after the year and the blank before the model both remain, hence
    // two blanks.
    EXPECT_EQ(d[1].text.at("?BOX2STR"), "1999  Civic");
    EXPECT_EQ(d[2].text.at("?BOX2STR"), "Cessna 172");
    // The description has 39 a's, three blanks and 46 b's. The second part begins with the three
    // blanks, and they are dropped.
    EXPECT_EQ(d[0].text.at("?BOX5COVERFLOW"), std::string(46, 'b'));
    EXPECT_EQ(d[0].text.at("?BOX6COVERFLOW"), "");
    EXPECT_EQ(d[1].text.at("?FORM1098C:BOX6CSTR"), "Religious benefit only");
    EXPECT_EQ(d[0].text.at("?FORM1098C:BOX1DATE"), "12/31/2009");
    // The second form has no Box 1 date; a zero date prints empty here although the picture has no
    // "B".
    EXPECT_EQ(d[1].text.at("?FORM1098C:BOX1DATE"), "");
    const auto totals = only(all, "?REPORTTOTALS");
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_1"), "3,480.00");
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_12"), "1");  // a byte of 2 counts nothing
    // Box 4a is ticked in the first and the third form, so this sum crosses the two filers.
    EXPECT_EQ(totals[2].text.at("?TOTALFORBOX_16"), "2");
    // The second form counts; the third has a byte of 3 and does not.
    EXPECT_EQ(totals[2].text.at("?TOTALFORBOX_18"), "1");
    EXPECT_EQ(totals[2].text.at("?TOTALFORMCOUNT"), "3");
}

TEST_F(Form1098C, TotalsOnlyPrintsNoDetailButCountsEveryForm) {
    const MemberCase m = Case();
    const auto all = runMember(m, {}, [](TypeRptJobParms& j) { j.PrintTotalsOnly = 1; });
    EXPECT_TRUE(only(all, "?DETAILBAND").empty());
    const auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 3u);
    // The wanted texts are worked out from all three forms, so a form skipped together with its
    // detail line would show in the sums or the counts.
    for (const auto& [label, want] : m.totals(m.forms)) EXPECT_EQ(totals[2].text.at(label), want) << label;
}

TEST(Form1098CTexts, VehicleLine) {
    struct Case {
        std::int64_t miles, year;
        const char *make, *model, *want;
    };
    // Mileage is followed by two blanks and the year by one; a zero mileage or year drops out with
    // its blanks, and blanks at the end are trimmed. The last row would be 60 characters long and
    // keeps 55, losing "Roof". Its seven-digit mileage prints without commas, whereas 123456 gets
    // one.
    const Case cases[] = {
        {123456, 2004, "Ford", "F-150", "123,456  2004 Ford F-150"},
        {0, 0, "Ford", "F-150", "Ford F-150"},            // zero mileage and year: starts with the make
        {5, 2010, "", "Model S", "5  2010  Model S"},      // blank make: two blanks between year and model
        {0, 2010, "", "", "2010"},
        {0, 0, "", "", ""},
        {9999999, 2020, "Mercedes-Benz", "Sprinter 3500 Extended High Roof", "9999999  2020 Mercedes-Benz Sprinter 3500 Extended High"},
    };
    for (const Case& c : cases) EXPECT_EQ(Form1098CVehicleLine(c.miles, c.year, c.make, c.model), c.want) << c.want;
}

TEST(Form1098CTexts, DescriptionLines) {
    struct Case {
        std::string description, first, second;
    };
    // The first line takes characters 1 to 39 and the second 40 to 88. In the last row the
    // description has 39 + 60 = 99 characters, so 49 of the 60 z's are kept and 11 are lost.
    const Case cases[] = {
        {"", "", ""},
        {k39, k39, ""},                                      // 39 characters: first line only
        {k88, std::string(39, 'a'), std::string(46, 'b')},   // blanks opening the second part dropped
        {std::string(39, 'x') + std::string(49, 'y'), std::string(39, 'x'), std::string(49, 'y')},  // 40 to 88
        {std::string(39, 'x') + std::string(60, 'z'), std::string(39, 'x'), std::string(49, 'z')},  // never past 88
    };
    // The size of the description is printed on failure because it tells the long rows apart
    // better than their repeated letters.
    for (const Case& c : cases) {
        EXPECT_EQ(kel::reports::Form1098CFirstLine(c.description), c.first);
        EXPECT_EQ(Form1098CSecondLine(c.description), c.second) << c.description.size();
    }
}

TEST(Form1098CFields, QueryWizardList) {
    const std::string d(kel::reports::Form1098CMember().fieldDescriptor);
    // The byte AB closes an item, so counting it counts the items.
    EXPECT_EQ(std::count(d.begin(), d.end(), '\xAB'), 58);
    // Two names that must not be offered in this form's list.
    EXPECT_EQ(d.find("RcpAccount"), std::string::npos);
    EXPECT_EQ(d.find("TimeLastEdit"), std::string::npos);
    // The literals are split after \xA6 because a hex escape takes in every hex digit that
    // follows: written together, \xA60 or \xA6F would be read as one larger escape. Before "@" no
    // split is needed.
    EXPECT_NE(d.find("Box 2a\xA6" "0\xA6" "Form1098C:Box2aNum\xA6@n_7\xA6" "4\xA6" "2\xA6" "1\xA6"), std::string::npos);
    EXPECT_NE(d.find("Box 2b Year\xA6" "0\xA6" "Form1098C:Box2bNum\xA6@n4\xA6" "2\xA6"), std::string::npos);
    // These two checks are about order: the status field comes before the boxes, and Box 6c before
    // Box 7.
    EXPECT_LT(d.find("Form1098C:StatusUSA\xA6"), d.find("Form1098C:Box1Date\xA6@D2\xA6"));
    EXPECT_LT(d.find("Form1098C:Box6cStr\xA6@s88\xA6"), d.find("Form1098C:Box7Chk\xA6"));
}

}  // namespace
