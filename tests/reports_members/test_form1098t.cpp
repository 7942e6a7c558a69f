// Form 1098-T end to end: two filers through the router; the detail lines, the filer and grand
// totals (slots that do not follow the box numbers), the Box 7 year texts and the counts that
// take only a check box of exactly 1.
#include <gtest/gtest.h>

#include "platform/dict/globals.h"
#include "tests/reports_members/forms_ii_case.h"

namespace {

using namespace kel::test::forms_ii;
using kel::test::Band;

// Nothing in the expected texts is typed twice: the detail and totals lambdas work them out from
// the same forms the report is fed, so changing a fixture value moves both sides of the
// comparison. Labels, slots and pictures are fixed here and must agree with the report.
MemberCase Form1098TCase() {
    MemberCase m;
    m.table = "Form1098T";
    m.formType = 16;
    // Filer 1 has two forms and filer 2 has one. The bytes of 2 and 3 sit beside bytes of 1 to
    // tell a tick from a merely nonzero value: over all the forms Box8Chk holds 1 and 2 and counts
    // 1, Box7Chk holds 1 and 3 and counts 1, while Box9Chk holds 1 twice and counts 2.
    m.forms = {
        {1, {{"RcpTIN", std::string("")}, {"Box1Amt", std::string("4000.00")}, {"Box2Amt", std::string("4500.00")},
             {"Box7Chk", std::int64_t{1}}, {"Box8Chk", std::int64_t{1}}, {"Box9Chk", std::int64_t{1}}, {"RcpTinChk", std::int64_t{1}}}},
        {1, {{"RcpTIN", std::string("111223333")}, {"Box4Amt", std::string("-100.00")}, {"Box5Amt", std::string("250.00")},
             {"Box6Amt", std::string("12.34")}, {"Box10Amt", std::string("99.99")}, {"Box8Chk", std::int64_t{2}},
             {"Box7Chk", std::int64_t{3}}}},
        {2, {{"RcpTIN", std::string("333445555")}, {"Box1Amt", std::string("1.50")}, {"Box2Amt", std::string("2.25")},
             {"Box9Chk", std::int64_t{1}}, {"RcpTinChk", std::int64_t{2}}}},
    };
    m.detail = [](const Form& f) {
        return std::map<std::string, std::string>{
            {"?FORM1098T:BOX1AMT", pic("@N18.2", amountOf(f, "Box1Amt"))},
            {"?FORM1098T:BOX2AMT", pic("@n18.2", amountOf(f, "Box2Amt"))},
            {"?FORM1098T:BOX4AMT", pic("@n18.2", amountOf(f, "Box4Amt"))},
            {"?FORM1098T:BOX5AMT", pic("@n18.2", amountOf(f, "Box5Amt"))},
            {"?FORM1098T:BOX6AMT", pic("@n18.2", amountOf(f, "Box6Amt"))},
            {"?FORM1098T:BOX10AMT", pic("@n18.2", amountOf(f, "Box10Amt"))},
            {"?FORM1098T:BOX7CHK", check(f, "Box7Chk")},
            {"?FORM1098T:BOX8CHK", check(f, "Box8Chk")},
            {"?FORM1098T:BOX9CHK", check(f, "Box9Chk")},
            {"?FORM1098T:RCPTINCHK", check(f, "RcpTinChk")}};
    };
    // Takes one filer's forms or all of them. Slots 3, 4, 5 and 7 carry boxes 4, 5, 6 and 10, and
    // the Box 7 count comes last of the three box counts, in slot 18. Slot 21 is expected to read
    // 0 whatever the forms hold. Over all the forms slot 1 is 4000.00 + 1.50 = 4001.50.
    m.totals = [](const std::vector<Form>& forms) {
        return std::map<std::string, std::string>{
            {"?TOTALFORBOX_1", pic("@N18.2B", sum(forms, "Box1Amt"))},
            {"?TOTALFORBOX_2", pic("@N18.2B", sum(forms, "Box2Amt"))},
            {"?TOTALFORBOX_3", pic("@n18.2", sum(forms, "Box4Amt"))},
            {"?TOTALFORBOX_4", pic("@n18.2", sum(forms, "Box5Amt"))},
            {"?TOTALFORBOX_5", pic("@n18.2", sum(forms, "Box6Amt"))},
            {"?TOTALFORBOX_7", pic("@n18.2", sum(forms, "Box10Amt"))},
            {"?TOTALFORBOX_16", pic("@N9", count(forms, [](const Form& f) { return ticked(f, "Box8Chk"); }))},
            {"?TOTALFORBOX_17", pic("@N9", count(forms, [](const Form& f) { return ticked(f, "Box9Chk"); }))},
            {"?TOTALFORBOX_18", pic("@N9", count(forms, [](const Form& f) { return ticked(f, "Box7Chk"); }))},
            {"?TOTALFORBOX_20", pic("@N9", count(forms, [](const Form& f) { return blank(textOf(f, "RcpTIN")); }))},
            {"?TOTALFORBOX_21", "0"},
            {"?TOTALFORBOX_22", pic("@N9", count(forms, [](const Form& f) { return ticked(f, "RcpTinChk"); }))}};
    };
    return m;
}

class Form1098T : public FormsIITest {
protected:
    // The tax year is a global that outlives the fixture, so it goes back to 0 here; otherwise the
    // 2019 set by one test would reach the next.
    void TearDown() override {
        kel::dict::GLO::DisplayTaxYear = 0;
        FormsIITest::TearDown();
    }
};

TEST_F(Form1098T, TwoFilersDetailAndTotals) {
    const MemberCase m = Form1098TCase();
    expectDetailAndTotals(m, runMember(m));
}

TEST_F(Form1098T, Box7TextsCarryTheFollowingYear) {
    // Has to be set before the run, since both texts are built from it: 2019 gives "Jan-Mar 2020".
    kel::dict::GLO::DisplayTaxYear = 2019;
    const MemberCase m = Form1098TCase();
    const auto all = runMember(m);
    const auto headers = only(all, "?PAGEHEADER");
    // With no page header the loop below would pass without comparing anything.
    ASSERT_FALSE(headers.empty());
    for (const Band& h : headers) EXPECT_EQ(h.text.at("?STRINGHDRBOX7"), "Box 7: Amt 1 in Jan-Mar 2020");
    for (const Band& t : only(all, "?REPORTTOTALS")) EXPECT_EQ(t.text.at("?STRINGTOTALBOX7"), "Box 1 incl amts for Jan-Mar 2020 =");
}

TEST_F(Form1098T, TotalsOnlyStillCountsEveryForm) {
    const MemberCase m = Form1098TCase();
    const auto all = runMember(m, {}, [](TypeRptJobParms& j) { j.PrintTotalsOnly = 1; });
    EXPECT_TRUE(only(all, "?DETAILBAND").empty());
    const auto totals = only(all, "?REPORTTOTALS");
    // Filer 1, filer 2, then the grand totals. The check is fatal because index 2 is read below.
    ASSERT_EQ(totals.size(), 3u);
    // Computed from all three forms, so it matches the last band only.
    const auto want = m.totals(m.forms);
    for (const auto& [label, text] : want) EXPECT_EQ(totals[2].text.at(label), text) << label;
}

}  // namespace
