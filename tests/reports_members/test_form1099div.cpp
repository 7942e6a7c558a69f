// The 1099-DIV report end to end: two filers through the router, each amount under its own label
// although the slots do not follow the box numbers, the two counts that add their byte, the state
// breakdowns, the filer and grand totals.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "reports/forms/form1099div/form1099div.h"
#include "tests/reports_members/box_texts.h"

namespace {

using namespace kel::test::boxes;
using kel::test::Band;

// Box field and its totals slot.
const std::vector<std::pair<const char*, int>> kBoxes = {
    {"Box1aAmt", 1},  {"Box1bAmt", 16}, {"Box2aAmt", 2}, {"Box2bAmt", 10}, {"Box2cAmt", 11}, {"Box2dAmt", 12},
    {"Box3Amt", 3},   {"Box4Amt", 4},   {"Box5Amt", 7},  {"Box6Amt", 5},   {"Box7Amt", 6},   {"Box9Amt", 8},
    {"Box10Amt", 9},  {"Box11Amt", 14}, {"Box12Amt", 15}, {"SWWithheldAmt", 17}};

// A lambda called on the spot builds the list the first time it is needed, because the first form
// is filled by a loop. Later calls return the same list. The order is by filer and then by TIN, as
// the detail lines are compared by position.
const std::vector<Form>& forms() {
    static const std::vector<Form> f = [] {
        // The first form fills every amount with a different value: each must land in its slot.
        Form all{1, {{"RcpTIN", std::string("")}, {"TinNotice", std::int64_t{2}}, {"FatcaChk", std::int64_t{1}},
                     {"Box8Str", std::string("Canada")}, {"SWState", std::string("NY")}, {"SWStateID", std::string("NY-1")}}};
        // Despite its name this is the whole part of the amount. It grows by 100 for each box, so
        // no two amounts are equal, and the first decimal is the last digit of the slot: Box1aAmt
        // in slot 1 is 101.15, Box1bAmt in slot 16 is 201.65, and SWWithheldAmt in slot 17 is
        // 1601.75. An amount in the wrong slot therefore shows up.
        int cents = 101;
        for (const auto& [field, slot] : kBoxes) {
            all.fields.push_back({field, std::to_string(cents) + "." + std::to_string(slot % 10) + "5"});
            cents += 100;
        }
        return std::vector<Form>{
            all,
            {1, {{"RcpTIN", std::string("111223333")}, {"Box1aAmt", std::string("-10.00")}, {"SWState", std::string("NY")},
                 {"SWStateID", std::string("NY-1")}, {"SWWithheldAmt", std::string("2.00")}, {"TinNotice", std::int64_t{1}}}},
            {1, {{"RcpTIN", std::string("222334444")}, {"FatcaChk", std::int64_t{2}}}},
            // A TIN of blanks is a missing TIN (and sorts first).
            {2, {{"RcpTIN", std::string("   ")}, {"SWState", std::string("XX")}, {"SWStateID", std::string("X-9")},
                 {"SWWithheldAmt", std::string("3.00")}}},
            {2, {{"RcpTIN", std::string("333445555")}, {"Box11Amt", std::string("40.00")}, {"SWState", std::string("NY")},
                 {"SWStateID", std::string("NY-1")}, {"SWWithheldAmt", std::string("1.00")}}},
        };
    }();
    return f;
}

// The empty code is needed for the form that has no state, and XX for a code without a name.
const std::map<std::string, std::string> kStateNames = {{"", "(not specified)"}, {"NY", "NY - New York"}, {"XX", "XX - (not found)"}};

// Expected totals for one filer's forms or for all, with the slots taken from kBoxes, so a box
// added there is checked in the detail lines and in the totals.
std::map<std::string, std::string> totalsOf(const std::vector<Form>& fs) {
    std::map<std::string, std::string> out;
    for (const auto& [field, slot] : kBoxes) out["?TOTALFORBOX_" + std::to_string(slot)] = pic("@N(20.2)", sumOf(fs, field));
    // Both sums add the byte as it is. Filer 1 has notices of 2 and 1 and FATCA bytes of 1 and 2,
    // so each comes to 3, where counting ticks would give 1.
    std::int64_t notices = 0, fatca = 0;
    for (const Form& f : fs) {
        notices += numberOf(f, "TinNotice");
        fatca += numberOf(f, "FatcaChk");
    }
    out["?TOTALFORBOX_21"] = pic("@N7", notices);
    // Takes an empty TIN and one of spaces alike: one for each filer, two in the grand totals.
    out["?TOTALFORBOX_22"] = pic("@N7", countOf(fs, [](const Form& f) { return blankTin(f); }));
    out["?TOTALFORBOX_23"] = pic("@N7", fatca);
    return out;
}

class Form1099DIVReport : public MemberTest {};

TEST_F(Form1099DIVReport, TwoFilersEndToEnd) {
    const auto all = runForms("Form1099Div", 5, forms());

    const auto details = only(all, "?DETAILBAND");
    ASSERT_EQ(details.size(), forms().size());
    for (std::size_t i = 0; i < forms().size(); ++i) {
        const Form& f = forms()[i];
        for (const auto& [field, slot] : kBoxes) {
            std::string label = "?FORM1099DIV:";
            // Control labels are the field names in capitals, so Box1aAmt becomes
            // ?FORM1099DIV:BOX1AAMT. The cast to unsigned char is needed because toupper is
            // undefined for negative values.
            for (const char* c = field; *c; ++c) label += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
            EXPECT_EQ(details[i].text.at(label), pic("@N(18.2)", amountOf(f, field))) << i << " " << field;
        }
        EXPECT_EQ(details[i].text.at("?FORM1099DIV:BOX8STR"), textOf(f, "Box8Str"));
        EXPECT_EQ(details[i].text.at("?FORM1099DIV:TINNOTICE"), check(f, "TinNotice"));
        EXPECT_EQ(details[i].text.at("?FORM1099DIV:FATCACHK"), check(f, "FatcaChk"));
    }
    // The third form has no amounts at all, and its line still shows zeros.
    EXPECT_EQ(details[2].text.at("?FORM1099DIV:BOX1AAMT"), "0.00") << "no amount of the band blanks a zero";

    const auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 3u) << "filer 1, filer 2, grand totals";
    const std::vector<Form> sets[] = {ofFiler(forms(), 1), ofFiler(forms(), 2), forms()};
    // The form count runs on through the report, so filer 2's band shows 3 + 2 = 5.
    const std::size_t runningCount[] = {3, 5, 5};
    for (std::size_t t = 0; t < 3; ++t) {
        for (const auto& [label, want] : totalsOf(sets[t])) EXPECT_EQ(totals[t].text.at(label), want) << t << " " << label;
        EXPECT_EQ(totals[t].text.at("?TOTALFORMCOUNT"), std::to_string(runningCount[t]));
        // Uses count and not at, since an absent label is the expected result here and at would
        // throw.
        EXPECT_EQ(totals[t].text.count("?TOTALFORBOX_13"), 0u) << "slot 13 is not shown";
    }
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_21"), "3");
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_23"), "3");
    EXPECT_EQ(totals[1].text.at("?TOTALFORBOX_22"), "1");

    std::vector<std::string> want;
    // The breakdowns of filer 1, filer 2 and all the forms follow one another in the report, so
    // the expected lines are joined in the same order before the comparison.
    for (const auto& s : sets) {
        const auto part = expectedStates(s, kStateNames, "SWState", "SWStateID", "SWWithheldAmt", "", true);
        want.insert(want.end(), part.begin(), part.end());
    }
    EXPECT_EQ(stateSequence(all, true), want);
}

TEST_F(Form1099DIVReport, TotalsOnlyAndOneFiler) {
    const auto full = runForms("Form1099Div", 5, forms());
    // Each further run in this test starts from a freshly set up fixture. The last TearDown is
    // left to the framework, which keeps the calls paired.
    TearDown();
    SetUp();
    const auto totalsOnly = runForms("Form1099Div", 5, forms(), [](TypeRptJobParms& j) { j.PrintTotalsOnly = 1; });
    EXPECT_TRUE(only(totalsOnly, "?DETAILBAND").empty());
    EXPECT_EQ(stateSequence(totalsOnly, true), stateSequence(full, true));
    const auto a = only(full, "?REPORTTOTALS"), b = only(totalsOnly, "?REPORTTOTALS");
    ASSERT_EQ(a.size(), b.size());
    // Whole label maps are compared, so totals only must print the same sums, counts and captions
    // as the full report.
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].text, b[i].text);

    TearDown();
    SetUp();
    const auto one = ofFiler(forms(), 2);
    const auto single = runForms("Form1099Div", 5, one);
    // With a single filer the breakdown is expected once: there is no second copy for the grand
    // totals, unlike the run with two filers.
    EXPECT_EQ(stateSequence(single, true), expectedStates(one, kStateNames, "SWState", "SWStateID", "SWWithheldAmt", "", true));
}

TEST(Form1099DIVMemberData, Descriptor) {
    const std::string d(kel::reports::Form1099DIVMember().fieldDescriptor);
    // 63 entries, each closed by \xAB and holding nine separators, 567 in all. A field added to
    // the list changes both counts.
    EXPECT_EQ(std::count(d.begin(), d.end(), '\xAB'), 63);
    EXPECT_EQ(std::count(d.begin(), d.end(), '\xA6'), 63 * 9);
    EXPECT_LT(d.find("Form1099Div:StatusUSA"), d.find("Form1099Div:RcpEmail"));
    EXPECT_LT(d.find("Form1099Div:RcpEmail"), d.find("Form1099Div:TinNotice"));
    // Pins a heading to its field, whose numbers differ here: "Box 11 Amount" belongs to Box12Amt.
    // The literal is split so that the 0 and the F are not read as part of the hex escape before
    // them.
    EXPECT_NE(d.find("Box 11 Amount\xA6" "0\xA6" "Form1099Div:Box12Amt\xA6"), std::string::npos);
}

}  // namespace
