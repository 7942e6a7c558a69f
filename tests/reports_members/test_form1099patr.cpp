// The 1099-PATR report end to end: two filers through the router, Boxes 1 to 6 printed when zero
// and Boxes 7 to 11 blank, the second-notice count adding its byte, the filer and grand totals.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "reports/forms/form1099patr/form1099patr.h"
#include "tests/reports_members/box_texts.h"

namespace {

using namespace kel::test::boxes;

// Both the fixture and the expectations build field names here, so they cannot drift apart: box(7)
// is Box7Amt.
std::string box(int n) { return "Box" + std::to_string(n) + "Amt"; }

// Built on the first call and then shared by reference, so the tests see the same forms in print
// order.
const std::vector<Form>& forms() {
    static const std::vector<Form> f = [] {
        Form all{1, {{"RcpTIN", std::string("")}, {"TinNotice", std::int64_t{2}}, {"Box11Str", std::string("ABCDEF")}}};
        // Gives each box a different amount, so a swapped column cannot pass: Box 1 is 101.01, Box
        // 10 is 1010.00 and Box 11 is 1111.01.
        for (int n = 1; n <= 11; ++n) all.fields.push_back({box(n), std::to_string(n * 100 + n) + ".0" + std::to_string(n % 10)});
        return std::vector<Form>{
            all,
            // All amounts zero: counted all the same.
            {1, {{"RcpTIN", std::string("111223333")}, {"TinNotice", std::int64_t{1}}}},
            {2, {{"RcpTIN", std::string("333445555")}, {"Box1Amt", std::string("-5.00")}, {"Box9Amt", std::string("9.00")},
                 {"Box11Str", std::string("3800")}}},
            {2, {{"RcpTIN", std::string("444556666")}, {"TinNotice", std::int64_t{0}}, {"Box7Amt", std::string("0.01")}}},
        };
    }();
    return f;
}

// The picture changes after Box 6 as in the detail, but without the B of the detail picture. Box 1
// gives 101.01 for filer 1, -5.00 for filer 2 and 96.01 for the run.
std::map<std::string, std::string> totalsOf(const std::vector<Form>& fs) {
    std::map<std::string, std::string> out;
    for (int n = 1; n <= 11; ++n) out["?TOTALFORBOX_" + std::to_string(n)] = pic(n <= 6 ? "@N18.2" : "@n18.2", sumOf(fs, box(n)));
    std::int64_t notices = 0;
    for (const Form& f : fs) notices += numberOf(f, "TinNotice");
    out["?TOTALFORBOX_14"] = pic("@N9", notices);
    // Counts forms with an empty TIN: 1 for filer 1, 0 for filer 2 and 1 for the run.
    out["?TOTALFORBOX_20"] = pic("@N9", countOf(fs, [](const Form& f) { return textOf(f, "RcpTIN").empty(); }));
    return out;
}

class Form1099PATRReport : public MemberTest {};

TEST_F(Form1099PATRReport, TwoFilersEndToEnd) {
    const auto all = runForms("Form1099Patr", 13, forms());

    const auto details = only(all, "?DETAILBAND");
    ASSERT_EQ(details.size(), forms().size());
    for (std::size_t i = 0; i < forms().size(); ++i) {
        const Form& f = forms()[i];
        for (int n = 1; n <= 11; ++n)
            EXPECT_EQ(details[i].text.at("?FORM1099PATR:BOX" + std::to_string(n) + "AMT"),
                      pic(n <= 6 ? "@N16.2" : "@n16.2B", amountOf(f, box(n))))
                << i << " box " << n;
        EXPECT_EQ(details[i].text.at("?FORM1099PATR:BOX11STR"), textOf(f, "Box11Str").substr(0, 4)) << i;
        EXPECT_EQ(details[i].text.at("?FORM1099PATR:TINNOTICE"), check(f, "TinNotice")) << i;
    }
    // The second form has no amounts, so Boxes 6 and 7 show the two sides of the zero rule next to
    // each other.
    EXPECT_EQ(details[1].text.at("?FORM1099PATR:BOX6AMT"), "0.00");
    EXPECT_EQ(details[1].text.at("?FORM1099PATR:BOX7AMT"), "");
    EXPECT_EQ(details[0].text.at("?FORM1099PATR:BOX11STR"), "ABCD");

    const auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 3u) << "filer 1, filer 2, grand totals";
    const std::vector<Form> sets[] = {ofFiler(forms(), 1), ofFiler(forms(), 2), forms()};
    // This count runs on across filers: filer 2's band shows 4, not its own 2, and the grand total
    // repeats 4 without adding the bands together.
    const std::size_t runningCount[] = {2, 4, 4};
    for (std::size_t t = 0; t < 3; ++t) {
        for (const auto& [label, want] : totalsOf(sets[t])) EXPECT_EQ(totals[t].text.at(label), want) << t << " " << label;
        EXPECT_EQ(totals[t].text.at("?TOTALFORMCOUNT"), std::to_string(runningCount[t]));
    }
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_14"), "3");
    EXPECT_TRUE(only(all, "?STATEDETAIL").empty());
}

// Runs the same forms twice, with the fixture rebuilt in between, and compares the complete texts
// of the totals bands. That includes the running form count, so forms must be counted even when
// their details are not printed.
TEST_F(Form1099PATRReport, TotalsOnlyKeepsTheTotals) {
    const auto full = runForms("Form1099Patr", 13, forms());
    TearDown();
    SetUp();
    const auto totalsOnly = runForms("Form1099Patr", 13, forms(), [](TypeRptJobParms& j) { j.PrintTotalsOnly = 1; });
    EXPECT_TRUE(only(totalsOnly, "?DETAILBAND").empty());
    const auto a = only(full, "?REPORTTOTALS"), b = only(totalsOnly, "?REPORTTOTALS");
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].text, b[i].text);
}

TEST(Form1099PATRMemberData, Descriptor) {
    const auto& m = kel::reports::Form1099PATRMember();
    const std::string d(m.fieldDescriptor);
    EXPECT_EQ(std::count(d.begin(), d.end(), '\xAB'), 55);
    // Each item has nine separators and one end mark, so 55 items give 495 separators.
    EXPECT_EQ(std::count(d.begin(), d.end(), '\xA6'), 55 * 9);
    // The literals are split because a hex escape takes in any hex digits that follow; joined,
    // \xA6 and 0 would be read as a single escape.
    EXPECT_NE(d.find("Box 11 Credit Type\xA6" "0\xA6" "Form1099Patr:Box11Str\xA6@s4\xA6" "6\xA6" "1\xA6" "1\xA6\xA6\xA6\xAB"), std::string::npos);
    EXPECT_EQ(m.printLines, 4);
}

}  // namespace
