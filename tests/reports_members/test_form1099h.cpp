// Form 1099-H end to end: two filers through the router; Box 1 printed even when zero, the
// months blank when zero, Box 2 as a plain number and never totalled; the filer totals and the
// grand totals of slots 1, 3 to 14 and 20; totals only; the query wizard's field list.
#include <gtest/gtest.h>

#include <algorithm>

#include "reports/forms/form1099h/form1099h.h"
#include "tests/reports_members/forms_ii_case.h"

namespace {

using namespace kel::test::forms_ii;
using kel::test::Band;

// Gives the fixture key of an amount box, so Month(3) is "Box3Amt". Box 2 is a plain number under
// "Box2Num" and can't be reached this way.
std::string Month(int box) { return "Box" + std::to_string(box) + "Amt"; }

// The tests index the printed blocks by position, so the order here matters: both forms of filer 1
// come first, then the one of filer 2. Fields left out, such as Boxes 3 to 11 of filer 2, stand
// for amounts that were never entered.
std::vector<Form> Fixture() {
    return {
        // Zero Box 1 and zero months; a blank TIN that still sums.
        {1, {{"RcpTIN", std::string("")}, {"Box1Amt", std::string("0.00")}, {"Box2Num", std::int64_t{0}},
             {"Box3Amt", std::string("310.00")}, {"Box9Amt", std::string("0.00")}, {"Box14Amt", std::string("99.99")}}},
        {1, {{"RcpTIN", std::string("111223333")}, {"Box1Amt", std::string("1850.40")}, {"Box2Num", std::int64_t{12}},
             {"Box3Amt", std::string("100.10")}, {"Box4Amt", std::string("100.20")}, {"Box5Amt", std::string("100.30")},
             {"Box6Amt", std::string("100.40")}, {"Box7Amt", std::string("100.50")}, {"Box8Amt", std::string("100.60")},
             {"Box9Amt", std::string("100.70")}, {"Box10Amt", std::string("100.80")}, {"Box11Amt", std::string("100.90")},
             {"Box12Amt", std::string("101.00")}, {"Box13Amt", std::string("101.10")}, {"Box14Amt", std::string("101.20")}}},
        {2, {{"RcpTIN", std::string("333445555")}, {"Box1Amt", std::string("75.00")}, {"Box2Num", std::int64_t{3}},
             {"Box12Amt", std::string("25.00")}, {"Box13Amt", std::string("25.00")}, {"Box14Amt", std::string("25.00")}}},
    };
}

// Holds the job and the two functions that work out the expected texts from the forms themselves.
// A changed fixture amount therefore moves the computed expectations with it, while the literal
// values in the tests have to be edited by hand.
MemberCase Case() {
    MemberCase m;
    m.table = "Form1099H";
    m.formType = 25;
    m.forms = Fixture();
    m.detail = [](const Form& f) {
        std::map<std::string, std::string> d = {{"?FORM1099H:BOX1AMT", pic("@N16.2", amountOf(f, "Box1Amt"))},
                                                {"?FORM1099H:BOX2NUM", pic("@n2", numberOf(f, "Box2Num"))}};
        // The B at the end of the picture turns a zero into an empty text, so Box9Amt of "0.00" is
        // expected as "". Boxes 1 and 2 above have no B and keep their zeros.
        for (int box = 3; box <= 14; ++box) d["?FORM1099H:BOX" + std::to_string(box) + "AMT"] = pic("@n16.2B", amountOf(f, Month(box)));
        return d;
    };
    m.totals = [](const std::vector<Form>& forms) {
        // Slot 20 is a count, not a sum: the forms whose TIN is blank, which is 1 for filer 1 and
        // 0 for filer 2.
        std::map<std::string, std::string> t = {
            {"?TOTALFORBOX_1", pic("@N18.2", sum(forms, "Box1Amt"))},
            {"?TOTALFORBOX_20", pic("@N7", count(forms, [](const Form& f) { return blank(textOf(f, "RcpTIN")); }))}};
        // Unlike the months in the detail block, the totals have no B in their picture, so a month
        // that sums to zero prints its value.
        for (int box = 3; box <= 14; ++box)
            t["?TOTALFORBOX_" + std::to_string(box)] = pic(box >= 11 ? "@n18.2" : "@N18.2", sum(forms, Month(box)));
        return t;
    };
    return m;
}

class Form1099H : public FormsIITest {};

TEST_F(Form1099H, TwoFilersDetailAndTotals) {
    const MemberCase m = Case();
    const auto all = runMember(m);
    expectDetailAndTotals(m, all);
    const auto details = only(all, "?DETAILBAND");
    // Box 1 and Box 2 print their zeros; a zero month prints blank.
    EXPECT_EQ(details[0].text.at("?FORM1099H:BOX1AMT"), "0.00");
    EXPECT_EQ(details[0].text.at("?FORM1099H:BOX2NUM"), "0");
    EXPECT_EQ(details[0].text.at("?FORM1099H:BOX9AMT"), "");
    EXPECT_EQ(details[1].text.at("?FORM1099H:BOX2NUM"), "12");
    const auto totals = only(all, "?REPORTTOTALS");
    // Filer 1 alone: 310.00 + 100.10. The form with the blank TIN is part of the sum.
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_3"), "410.10");
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_20"), "1");
    // The form count is not reset between filers: filer 2 has one form, but its block shows 3. Its
    // box totals do start again, as the 75.00 of its single form shows.
    EXPECT_EQ(totals[1].text.at("?TOTALFORMCOUNT"), "3");
    EXPECT_EQ(totals[1].text.at("?TOTALFORBOX_1"), "75.00");
    // Both filers together: 99.99 + 101.20 + 25.00.
    EXPECT_EQ(totals[2].text.at("?TOTALFORBOX_14"), "226.19");
    // No Box 2 total anywhere, whatever the forms hold.
    for (const Band& b : totals) EXPECT_EQ(b.text.count("?TOTALFORBOX_2"), 0u);
}

TEST_F(Form1099H, TotalsOnlyPrintsNoDetailButCountsEveryForm) {
    MemberCase m = Case();
    const auto all = runMember(m, {}, [](TypeRptJobParms& j) { j.PrintTotalsOnly = 1; });
    EXPECT_TRUE(only(all, "?DETAILBAND").empty());
    const auto totals = only(all, "?REPORTTOTALS");
    // Stops the test here if a block is missing, because the lines below index the third one.
    ASSERT_EQ(totals.size(), 3u);
    EXPECT_EQ(totals[2].text.at("?TOTALFORMCOUNT"), "3");
    // The same function that gives the expected totals of the full listing is applied to all
    // forms, so leaving out the detail must not change any sum.
    for (const auto& [label, want] : m.totals(m.forms)) EXPECT_EQ(totals[2].text.at(label), want) << label;
}

TEST(Form1099HFields, QueryWizardList) {
    const std::string d(kel::reports::Form1099HMember().fieldDescriptor);
    // The number of item marks and the total length pin the list as a whole; a dropped or added
    // character shows here even if the items searched for below are intact.
    EXPECT_EQ(std::count(d.begin(), d.end(), '\xAB'), 57);
    EXPECT_EQ(d.size(), 3534u);
    // The literals are split after \xA6 where a hex digit follows, since a hex escape takes in all
    // the hex digits it can: "\xA64" would be read as one escape that is too large for a char.
    EXPECT_LT(d.find("Form1099H:HasNotes\xA6"), d.find("Form1099H:HoldTransID\xA6@n_8B\xA6" "4\xA6"));
    EXPECT_LT(d.find("Form1099H:HoldTransID\xA6"), d.find("Form1099H:DatePrinted\xA6"));
    EXPECT_NE(d.find("Box 2 Months\xA6" "0\xA6" "Form1099H:Box2Num\xA6@n3\xA6" "1\xA6" "2\xA6" "1\xA6"), std::string::npos);
    EXPECT_NE(d.find("Box 14 Amount\xA6" "0\xA6" "Form1099H:Box14Amt\xA6@n16.2B\xA6" "12\xA6"), std::string::npos);
    EXPECT_EQ(d.find("TimeLastEdit"), std::string::npos);
}

}  // namespace
