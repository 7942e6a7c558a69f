// The 1099-S report end to end: two filers through the router, the Box 4 count that takes only 1,
// the Box 5 mark shown but not counted, the long property description, the filer and grand totals.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "reports/forms/form1099s/form1099s.h"
#include "tests/reports_members/box_texts.h"

namespace {

using namespace kel::test::boxes;

// Sends three forms of two filers through the report and checks the detail bands against the forms
// and the totals bands against sums that totalsOf recomputes. Details are matched by index, so
// forms() must stay in print order. The totals are checked for each filer and then for the run,
// while the form count keeps running from one filer to the next. A second test compares a full run
// with a totals-only run, and the last one checks the field list's structure.
constexpr std::int64_t kNewYearsEve2009 = 76339;  // 31 December 2009
// At 105 characters this is one longer than the printed width, so the cut is really exercised.
const std::string kLongDescription =
    "Lot 14, Block 7 of Riverside Addition, City of Albany, County of Albany, as recorded in plat book 12 p. 3";

const std::vector<Form>& forms() {
    static const std::vector<Form> f = {
        {1, {{"RcpTIN", std::string("")}, {"Box1Date", kNewYearsEve2009}, {"Box2Amt", std::string("250000.00")},
             {"Box3Str", kLongDescription}, {"Box4Chk", std::int64_t{1}}, {"Box5Chk", std::int64_t{1}},
             {"Box6Amt", std::string("1200.50")}}},
        {1, {{"RcpTIN", std::string("111223333")}, {"Box2Amt", std::string("90000.00")}, {"Box4Chk", std::int64_t{2}},
             {"Box3Str", std::string("12 Elm St")}}},
        {2, {{"RcpTIN", std::string("333445555")}, {"Box2Amt", std::string("-100.00")}, {"Box4Chk", std::int64_t{1}},
             {"Box6Amt", std::string("0.00")}}},
    };
    return f;
}

// For filer 1, Box 2 sums to 340000.00, and the negative amount of filer 2 lowers the run's sum to
// 339900.00. Box 5 has no entry because only the detail band shows it.
std::map<std::string, std::string> totalsOf(const std::vector<Form>& fs) {
    return {{"?TOTALFORBOX_2", pic("@N18.2", sumOf(fs, "Box2Amt"))},
            {"?TOTALFORBOX_6", pic("@N18.2", sumOf(fs, "Box6Amt"))},
            {"?TOTALFORBOX_16", pic("@N9", countOf(fs, [](const Form& f) { return ticked(f, "Box4Chk"); }))},
            {"?TOTALFORBOX_20", pic("@N9", countOf(fs, [](const Form& f) { return textOf(f, "RcpTIN").empty(); }))}};
}

class Form1099SReport : public MemberTest {};

TEST_F(Form1099SReport, TwoFilersEndToEnd) {
    const auto all = runForms("Form1099S", 15, forms());

    const auto details = only(all, "?DETAILBAND");
    ASSERT_EQ(details.size(), forms().size());
    for (std::size_t i = 0; i < forms().size(); ++i) {
        const Form& f = forms()[i];
        const auto& d = details[i].text;
        EXPECT_EQ(d.at("?FORM1099S:BOX1DATE"), pic("@D17B", numberOf(f, "Box1Date"))) << i;
        EXPECT_EQ(d.at("?FORM1099S:BOX2AMT"), pic("@N16.2", amountOf(f, "Box2Amt"))) << i;
        EXPECT_EQ(d.at("?FORM1099S:BOX6AMT"), pic("@n_13.2", amountOf(f, "Box6Amt"))) << i;
        // The description shows through its 104 characters.
        std::string description = textOf(f, "Box3Str").substr(0, 104);
        // Cutting the long text at 104 leaves a trailing space, which goes here, so the expected
        // text ends in "p.". For an empty or all-blank text the search returns npos, and npos + 1
        // wraps to 0, so the whole string is erased.
        description.erase(description.find_last_not_of(' ') + 1);
        EXPECT_EQ(d.at("?FORM1099S:BOX3STR"), description) << i;
        EXPECT_EQ(d.at("?FORM1099S:BOX4CHK"), check(f, "Box4Chk")) << i;
        EXPECT_EQ(d.at("?FORM1099S:BOX5CHK"), check(f, "Box5Chk")) << i;
    }
    EXPECT_EQ(details[1].text.at("?FORM1099S:BOX1DATE"), "") << "a date of zero prints blank";

    const auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 3u) << "filer 1, filer 2, grand totals";
    const std::vector<Form> sets[] = {ofFiler(forms(), 1), ofFiler(forms(), 2), forms()};
    // Filer 2 has one form but its band expects 3, because the count is not reset between filers;
    // the grand totals repeat that 3.
    const std::size_t runningCount[] = {2, 3, 3};
    for (std::size_t t = 0; t < 3; ++t) {
        for (const auto& [label, want] : totalsOf(sets[t])) EXPECT_EQ(totals[t].text.at(label), want) << t << " " << label;
        EXPECT_EQ(totals[t].text.at("?TOTALFORMCOUNT"), std::to_string(runningCount[t]));
    }
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_16"), "1") << "a Box 4 byte of 2 counts nowhere";
}

TEST_F(Form1099SReport, TotalsOnlyKeepsTheTotals) {
    const auto full = runForms("Form1099S", 15, forms());
    // The second run needs a fresh fixture; the first run's bands are already held in full.
    TearDown();
    SetUp();
    const auto totalsOnly = runForms("Form1099S", 15, forms(), [](TypeRptJobParms& j) { j.PrintTotalsOnly = 1; });
    EXPECT_TRUE(only(totalsOnly, "?DETAILBAND").empty());
    const auto a = only(full, "?REPORTTOTALS"), b = only(totalsOnly, "?REPORTTOTALS");
    ASSERT_EQ(a.size(), b.size());
    // Whole text maps are compared, so every label must agree, the running form count included,
    // even though no detail band was printed.
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].text, b[i].text);
}

TEST(Form1099SMemberData, DescriptorAndLayout) {
    const std::string d(kel::reports::Form1099SMember().fieldDescriptor);
    // Here 48 items of nine closed fields give 432 field marks.
    EXPECT_EQ(std::count(d.begin(), d.end(), '\xAB'), 48);
    EXPECT_EQ(std::count(d.begin(), d.end(), '\xA6'), 48 * 9);
    EXPECT_NE(d.find("Account or Escrow Number\xA6" "0\xA6" "Form1099S:RcpAccount\xA6@s25\xA6" "25\xA6"), std::string::npos);
    // This match runs to the item's closing AB and so fixes all nine fields, while the one above
    // stops after the width. "Box" is a separate literal because B is a hex digit and would extend
    // the escape.
    EXPECT_NE(d.find("Box 5 Checkbox\xA6" "0\xA6" "Form1099S:Box5Chk\xA6@n3\xA6" "1\xA6" "2\xA6" "2\xA6\xA6" "Box 5 Chk:\xA6\xAB"), std::string::npos);
}

}  // namespace
