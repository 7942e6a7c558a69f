// Form 5498-ESA end to end: two filers through the router; zero amounts print as zeros, a blank
// TIN counts, and a totals-only run totals the same; no state or transaction bands ever.
#include <gtest/gtest.h>

#include "tests/reports_members/forms_ii_case.h"

namespace {

using namespace kel::test::forms_ii;
using kel::test::Band;

// Two forms for each of two filers. Zero amounts occur both stored as 0.00 and left out, and blank
// TINs both empty and as spaces, so each pair must come out alike. Over all four forms Box 1 adds
// up to 1,990.00, Box 2 to 249.26, and two TINs are blank.
MemberCase Form5498ESACase() {
    MemberCase m;
    m.table = "Form5498Esa";
    m.formType = 26;
    m.forms = {
        {1, {{"RcpTIN", std::string("")}, {"Box1Amt", std::string("2000.00")}, {"Box2Amt", std::string("150.25")}}},
        {1, {{"RcpTIN", std::string("111223333")}, {"Box1Amt", std::string("0.00")}}},
        {2, {{"RcpTIN", std::string("   ")}, {"Box1Amt", std::string("-10.00")}, {"Box2Amt", std::string("0.00")}}},
        {2, {{"RcpTIN", std::string("444556666")}, {"Box2Amt", std::string("99.01")}}},
    };
    m.detail = [](const Form& f) {
        return std::map<std::string, std::string>{{"?FORM5498ESA:BOX1AMT", pic("@N16.2", amountOf(f, "Box1Amt"))},
                                                  {"?FORM5498ESA:BOX2AMT", pic("@N16.2", amountOf(f, "Box2Amt"))}};
    };
    m.totals = [](const std::vector<Form>& forms) {
        return std::map<std::string, std::string>{
            {"?TOTALFORBOX_1", pic("@N18.2", sum(forms, "Box1Amt"))},
            {"?TOTALFORBOX_2", pic("@N18.2", sum(forms, "Box2Amt"))},
            {"?TOTALFORBOX_20", pic("@N7", count(forms, [](const Form& f) { return blank(textOf(f, "RcpTIN")); }))}};
    };
    return m;
}

class Form5498ESA : public FormsIITest {};

TEST_F(Form5498ESA, TwoFilersDetailAndTotals) {
    const MemberCase m = Form5498ESACase();
    const auto all = runMember(m);
    expectDetailAndTotals(m, all);
    // The second form stores no Box 2 amount at all, yet the detail has to show a zero and not an
    // empty text.
    EXPECT_EQ(only(all, "?DETAILBAND")[1].text.at("?FORM5498ESA:BOX2AMT"), "0.00");
    for (const char* band : {"?STATEDETAIL", "?STATEDETAILHDR", "?AG_DETAIL"}) EXPECT_TRUE(only(all, band).empty()) << band;
}

// Suppresses the detail bands and checks that the totals still take in each form.
TEST_F(Form5498ESA, TotalsOnlyTotalsTheSame) {
    const MemberCase m = Form5498ESACase();
    const auto all = runMember(m, {}, [](TypeRptJobParms& j) { j.PrintTotalsOnly = 1; });
    EXPECT_TRUE(only(all, "?DETAILBAND").empty());
    const auto totals = only(all, "?REPORTTOTALS");
    // One band per filer plus the grand totals. It is an ASSERT because index 2 is read right
    // after it.
    ASSERT_EQ(totals.size(), 3u);
    for (const auto& [label, text] : m.totals(m.forms)) EXPECT_EQ(totals[2].text.at(label), text) << label;
    EXPECT_EQ(totals[2].text.at("?TOTALFORMCOUNT"), "4");
}

}  // namespace
