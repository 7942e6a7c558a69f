// Form 1099-Q end to end: two filers through the router; the detail lines with the Box 2 picture
// chosen per form (Coverdell ESA: a zero prints blank), the filer and grand totals.
#include <gtest/gtest.h>

#include "reports/forms/form1099q/form1099q.h"
#include "tests/reports_members/forms_ii_case.h"

namespace {

using namespace kel::test::forms_ii;
using kel::test::Band;

class Form1099Q : public FormsIITest {};

TEST_F(Form1099Q, TwoFilersDetailAndTotals) {
    MemberCase m;
    m.table = "Form1099Q";
    m.formType = 23;
    // The forms are grouped by filer in print order, because the checks at the end pick detail
    // bands by index.
    m.forms = {
        // Coverdell with a zero Box 2, then a Coverdell form with earnings, then forms without it.
        {1, {{"RcpTIN", std::string("")}, {"RcpTinType", std::int64_t{2}}, {"Box1Amt", std::string("1200.00")},
             {"Box2Amt", std::string("0.00")}, {"Box5Chk3", std::int64_t{1}}, {"Box4Chk", std::int64_t{1}},
             {"BoxXAmt", std::string("5000.00")}, {"BoxXNum", std::int64_t{3}}}},
        {1, {{"RcpTIN", std::string("111223333")}, {"Box2Amt", std::string("-40.00")}, {"Box5Chk3", std::int64_t{1}},
             {"Box4Chk", std::int64_t{2}}, {"Box6Chk", std::int64_t{1}}, {"Box5Chk1", std::int64_t{1}}}},
        {2, {{"RcpTIN", std::string("333445555")}, {"Box1Amt", std::string("300.00")}, {"Box2Amt", std::string("0.00")},
             {"Box3Amt", std::string("280.00")}, {"Box5Chk2", std::int64_t{1}}, {"Box6Chk", std::int64_t{2}}}},
        {2, {{"RcpTIN", std::string("444556666")}, {"Box2Amt", std::string("-7.50")}, {"Box6Chk", std::int64_t{1}}}},
    };
    m.detail = [](const Form& f) {
        // Decided afresh for each form, so a Coverdell form must not affect the picture of the
        // next one. The B in its picture is what blanks a zero; negative amounts look the same
        // either way.
        const bool coverdell = numberOf(f, "Box5Chk3") != 0;
        return std::map<std::string, std::string>{
            {"?FORM1099Q:BOX1AMT", pic("@N18.2", amountOf(f, "Box1Amt"))},
            {"?FORM1099Q:BOX2AMT", pic(coverdell ? "@n(20.2)B" : "@n(20.2)", amountOf(f, "Box2Amt"))},
            {"?FORM1099Q:BOX3AMT", pic("@n18.2", amountOf(f, "Box3Amt"))},
            {"?FORM1099Q:BOXXAMT", pic("@n18.2", amountOf(f, "BoxXAmt"))},
            {"?FORM1099Q:BOX4CHK", check(f, "Box4Chk")},
            {"?FORM1099Q:BOX5CHK1", check(f, "Box5Chk1")},
            {"?FORM1099Q:BOX5CHK2", check(f, "Box5Chk2")},
            {"?FORM1099Q:BOX5CHK3", check(f, "Box5Chk3")},
            {"?FORM1099Q:BOX6CHK", check(f, "Box6Chk")},
            {"?FORM1099Q:BOXXNUM", pic("@n1b", numberOf(f, "BoxXNum"))}};
    };
    // Slot 4 holds the BoxXAmt sum, not anything from Box 4, whose check box is counted in slot
    // 16. Check boxes are counted by form here: filer 1 has Box4Chk values 1 and 2, and the result
    // can be at most 2, where adding the values would give 3. Box 2 has one picture in the totals
    // whatever the forms use: -40.00 for filer 1, -7.50 for filer 2 and -47.50 for the run.
    m.totals = [](const std::vector<Form>& forms) {
        return std::map<std::string, std::string>{
            {"?TOTALFORBOX_1", pic("@N18.2", sum(forms, "Box1Amt"))},
            {"?TOTALFORBOX_2", pic("@N(20.2)", sum(forms, "Box2Amt"))},
            {"?TOTALFORBOX_3", pic("@N18.2", sum(forms, "Box3Amt"))},
            {"?TOTALFORBOX_4", pic("@n18.2", sum(forms, "BoxXAmt"))},
            {"?TOTALFORBOX_16", pic("@N7", count(forms, [](const Form& f) { return ticked(f, "Box4Chk"); }))},
            {"?TOTALFORBOX_19", pic("@N7", count(forms, [](const Form& f) { return ticked(f, "Box6Chk"); }))},
            {"?TOTALFORBOX_20", pic("@N7", count(forms, [](const Form& f) { return blank(textOf(f, "RcpTIN")); }))}};
    };
    const auto all = runMember(m);
    // Compares the bands with the two functions above; the literal checks that follow do not
    // depend on them, so an error in choosing the picture there would still show.
    expectDetailAndTotals(m, all);
    // The fixture shows the picture switch: blank for the Coverdell zero, "0.00" for the other.
    const auto details = only(all, "?DETAILBAND");
    EXPECT_EQ(details[0].text.at("?FORM1099Q:BOX2AMT"), "");
    EXPECT_EQ(details[2].text.at("?FORM1099Q:BOX2AMT"), "0.00");
    // A Coverdell form with a nonzero amount prints normally, with the minus shown as parentheses.
    EXPECT_EQ(details[1].text.at("?FORM1099Q:BOX2AMT"), "(40.00)");
}

TEST(Form1099QPicture, ChosenByTheCoverdellCheckBox) {
    EXPECT_EQ(kel::reports::Form1099QBox2Picture(1), "@n(20.2)B");
    // Any nonzero value counts as checked, not just 1, which matches the != 0 test in the detail
    // expectations.
    EXPECT_EQ(kel::reports::Form1099QBox2Picture(2), "@n(20.2)B");
    EXPECT_EQ(kel::reports::Form1099QBox2Picture(0), "@n(20.2)");
}

}  // namespace
