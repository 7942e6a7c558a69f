// The 1099-B report end to end: two filers through the router, with the Box 2 type text of each
// form, the year captions of Boxes 8 to 10, the state breakdown, the filer and grand totals.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/dict/globals.h"
#include "reports/forms/form1099b/form1099b.h"
#include "tests/reports_members/box_texts.h"

namespace {

using namespace kel::test::boxes;
using kel::test::Band;

// Dates are plain day numbers, so the fixture can hold them as integers.
constexpr std::int64_t kNewYearsEve2009 = 76339;  // 31 December 2009

// Built once and shared by reference, so a test must not expect a private copy. The order matters:
// detail line i is compared with form i, so the forms stand by filer and then by TIN, the empty
// TIN first. A new form has to be put in at its sorted place.
const std::vector<Form>& forms() {
    static const std::vector<Form> f = {
        {1, {{"RcpTIN", std::string("")}, {"Box2Chk1", std::int64_t{1}}, {"Box1dAmt", std::string("1000.00")},
             {"Box1eAmt", std::string("800.00")}, {"Box1fAmt", std::string("5.00")}, {"Box1gAmt", std::string("3.00")},
             {"Box4Amt", std::string("10.00")}, {"TinNotice", std::int64_t{2}}, {"Box6Chk1", std::int64_t{1}},
             {"FatcaChk", std::int64_t{1}}, {"Box12Chk", std::int64_t{1}}, {"SWState", std::string("NY")},
             {"SWStateID", std::string("NY-1")}, {"SWWithheldAmt", std::string("4.00")}}},
        {1, {{"RcpTIN", std::string("111223333")}, {"Box2Chk2", std::int64_t{1}}, {"Box2Chk3", std::int64_t{1}},
             {"Box3Chk1", std::int64_t{1}}, {"Box3Chk2", std::int64_t{1}}, {"Box5Chk", std::int64_t{1}},
             {"Box8Amt", std::string("-20.00")}, {"Box9Amt", std::string("7.00")}, {"Box10Amt", std::string("8.00")},
             {"Box11Amt", std::string("9.00")}, {"Box13Amt", std::string("10.00")}, {"SWState", std::string("NY")},
             {"SWStateID", std::string("NY-1")}, {"SWWithheldAmt", std::string("6.00")}}},
        {1, {{"RcpTIN", std::string("222334444")}, {"Box2Chk1", std::int64_t{1}}, {"Box2Chk2", std::int64_t{1}},
             {"Box7Chk", std::int64_t{1}}, {"Box6Chk2", std::int64_t{1}}, {"TinNotice", std::int64_t{1}}}},
        // A box of 2 shows its text but counts nowhere.
        {2, {{"RcpTIN", std::string("333445555")}, {"Box2Chk1", std::int64_t{2}}, {"Box2Chk3", std::int64_t{1}},
             {"Box1aStr", std::string("100 sh XYZ Corp")}, {"Box1bDate", kNewYearsEve2009}, {"Box1cDate", kNewYearsEve2009},
             {"SWState", std::string("NY")}, {"SWStateID", std::string("NY-2")}, {"SWWithheldAmt", std::string("1.00")}}},
        {2, {{"RcpTIN", std::string("444556666")}, {"SWState", std::string("XX")}, {"SWStateID", std::string("X-9")},
             {"SWWithheldAmt", std::string("2.00")}, {"Box1dAmt", std::string("-0.50")}}},
    };
    return f;
}

// Needs an entry for each state code used in the fixture. The empty code belongs to the form
// without a state, and XX is a code that has no name.
const std::map<std::string, std::string> kStateNames = {{"", "(not specified)"}, {"NY", "NY - New York"}, {"XX", "XX - (not found)"}};

std::map<std::string, std::string> totalsOf(const std::vector<Form>& fs) {
    std::map<std::string, std::string> out;
    const std::pair<int, const char*> boxes[] = {{1, "Box1dAmt"}, {2, "Box1eAmt"}, {3, "Box1gAmt"}, {4, "Box4Amt"},
                                                 {5, "Box8Amt"},  {6, "Box9Amt"},  {7, "Box10Amt"}, {8, "Box11Amt"},
                                                 {9, "Box13Amt"}, {10, "SWWithheldAmt"}, {11, "Box1fAmt"}};
    for (const auto& [slot, field] : boxes) out["?TOTALFORBOX_" + std::to_string(slot)] = pic("@n(19.2)", sumOf(fs, field));
    // These slots count forms and do not add bytes. Box2Chk1 is 1, 0, 1, 2 and 0 over the five
    // forms, so slot 20 is 2 in the grand totals.
    const std::pair<int, const char*> counts[] = {{17, "Box6Chk1"}, {18, "Box6Chk2"}, {19, "Box5Chk"},  {20, "Box2Chk1"},
                                                  {21, "Box2Chk2"}, {22, "Box7Chk"},  {23, "Box12Chk"}, {24, "Box2Chk3"},
                                                  {25, "Box3Chk1"}, {26, "FatcaChk"}};
    // The field name is copied into the lambda under a new name because C++17 does not let a
    // lambda capture a structured binding directly.
    for (const auto& [slot, field] : counts)
        out["?TOTALFORBOX_" + std::to_string(slot)] = pic(slot == 22 ? "@n9" : "@N9", countOf(fs, [f = std::string(field)](const Form& x) { return ticked(x, f); }));
    out["?TOTALFORBOX_15"] = pic("@N9", countOf(fs, [](const Form& f) { return textOf(f, "RcpTIN").empty(); }));
    // Unlike the counts above, this adds the byte itself: filer 1 has 2, 0 and 1, which makes 3,
    // where counting ticks would give 1.
    std::int64_t notices = 0;
    for (const Form& f : fs) notices += numberOf(f, "TinNotice");
    out["?TOTALFORBOX_16"] = pic("@N9", notices);
    return out;
}

// Any nonzero byte selects a text, and Box2Chk1 wins when Box2Chk2 is set too. With Box2Chk3 alone
// the result is "Ordinary " with its trailing blank, which callers have to allow for.
std::string box2Text(const Form& f) {
    std::string t = numberOf(f, "Box2Chk1") != 0 ? "Short-term" : numberOf(f, "Box2Chk2") != 0 ? "Long-term" : "";
    return numberOf(f, "Box2Chk3") != 0 ? "Ordinary " + t : t;
}

class Form1099BReport : public MemberTest {
protected:
    // Clears the global tax year after each test. TotalsOnlyKeepsTotalsAndBreakdowns also calls
    // this by hand between its two runs.
    void TearDown() override {
        kel::dict::GLO::DisplayTaxYear = 0;
        MemberTest::TearDown();
    }
};

TEST_F(Form1099BReport, TwoFilersEndToEnd) {
    // Must come before the run: the captions checked below take 2019, and for Box 9 the last day
    // of the year before it.
    kel::dict::GLO::DisplayTaxYear = 2019;
    const auto all = runForms("Form1099B", 3, forms());

    const auto details = only(all, "?DETAILBAND");
    ASSERT_EQ(details.size(), forms().size());
    for (std::size_t i = 0; i < forms().size(); ++i) {
        const Form& f = forms()[i];
        const auto& d = details[i].text;
        std::string t = box2Text(f);
        // The printed text has no trailing blanks, so they are cut from the expected one. For an
        // empty text find_last_not_of returns npos, and adding 1 wraps to 0, which leaves an empty
        // string.
        EXPECT_EQ(d.at("?DISPBOX2TYPE"), t.substr(0, t.find_last_not_of(' ') + 1)) << i;
        EXPECT_EQ(d.at("?FORM1099B:BOX1DAMT"), pic("@n(19.2)", amountOf(f, "Box1dAmt"))) << i;
        EXPECT_EQ(d.at("?FORM1099B:BOX8AMT"), pic("@n(19.2)", amountOf(f, "Box8Amt"))) << i;
        EXPECT_EQ(d.at("?FORM1099B:BOX1BDATE"), pic("@d17b", numberOf(f, "Box1bDate"))) << i;
        EXPECT_EQ(d.at("?FORM1099B:BOX1CDATE"), pic("@D2B", numberOf(f, "Box1cDate"))) << i;
        EXPECT_EQ(d.at("?FORM1099B:BOX1ASTR"), textOf(f, "Box1aStr")) << i;
        EXPECT_EQ(d.at("?FORM1099B:TINNOTICE"), check(f, "TinNotice")) << i;
        EXPECT_EQ(d.at("?FORM1099B:FATCACHK"), check(f, "FatcaChk")) << i;
        EXPECT_EQ(d.at("?FORM1099B:BOX3CHK2"), check(f, "Box3Chk2")) << i;
    }
    // Written out by hand, so a mistake shared by box2Text and the report would still show. Form 3
    // has a Box2Chk1 of 2, which is enough for the text.
    EXPECT_EQ(details[1].text.at("?DISPBOX2TYPE"), "Ordinary Long-term");
    EXPECT_EQ(details[3].text.at("?DISPBOX2TYPE"), "Ordinary Short-term");
    EXPECT_EQ(details[4].text.at("?DISPBOX2TYPE"), "") << "not the previous form's text";

    const auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 3u) << "filer 1, filer 2, grand totals";
    // In the order of the totals bands, so that sets[t] belongs to totals[t].
    const std::vector<Form> sets[] = {ofFiler(forms(), 1), ofFiler(forms(), 2), forms()};
    // The form count runs on across filers: the band of filer 2 shows 3 + 2 = 5, not 2, and the
    // grand totals repeat 5.
    const std::size_t runningCount[] = {3, 5, 5};
    for (std::size_t t = 0; t < 3; ++t) {
        for (const auto& [label, want] : totalsOf(sets[t])) EXPECT_EQ(totals[t].text.at(label), want) << t << " " << label;
        EXPECT_EQ(totals[t].text.at("?TOTALFORMCOUNT"), std::to_string(runningCount[t]));
        EXPECT_EQ(totals[t].text.at("?STRINGTOTALBOX8"), "Box 8: Realized profit/(loss) in 2019");
        EXPECT_EQ(totals[t].text.at("?STRINGTOTALBOX9"), "Box 9: Unrealized p/l, 12/31/2018");
        EXPECT_EQ(totals[t].text.at("?STRINGTOTALBOX10"), "Box 10: Unrealized p/l, 12/31/2019");
    }
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_16"), "3") << "the second-notice byte is added as it stands";
    // Two of filer 1's forms have a Box2Chk1 of 1. Filer 2's only nonzero byte is a 2, so the next
    // line expects 0 although that form prints "Short-term".
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_20"), "2");
    EXPECT_EQ(totals[1].text.at("?TOTALFORBOX_20"), "0");

    const auto headers = only(all, "?PAGEHEADER");
    ASSERT_FALSE(headers.empty());
    for (const Band& h : headers) {
        EXPECT_EQ(h.text.at("?STRINGHDRBOX8"), "Box 8: Closed contract profit or (loss) in 2019");
        EXPECT_EQ(h.text.at("?STRINGHDRBOX9"), "Box 9: Open unrealized p/(l), 12/31/2018");
        EXPECT_EQ(h.text.at("?STRINGHDRBOX10"), "Box 10: Open unrealized p/(l), 12/31/2019");
    }

    // The income column shows zero: the form has no state income amount.
    std::vector<std::string> want;
    // One breakdown for each filer and then one for all the forms, joined in print order.
    // Comparing the joined list checks the order of the lines as well as their contents. The empty
    // field name stands for the missing income amount.
    for (const auto& part : {expectedStates(sets[0], kStateNames, "SWState", "SWStateID", "SWWithheldAmt", "", true),
                             expectedStates(sets[1], kStateNames, "SWState", "SWStateID", "SWWithheldAmt", "", true),
                             expectedStates(sets[2], kStateNames, "SWState", "SWStateID", "SWWithheldAmt", "", true)})
        want.insert(want.end(), part.begin(), part.end());
    EXPECT_EQ(stateSequence(all, true), want);
}

TEST_F(Form1099BReport, TotalsOnlyKeepsTotalsAndBreakdowns) {
    const auto full = runForms("Form1099B", 3, forms());
    // Ends the first run and sets the fixture up afresh for the second. Both calls are needed to
    // keep set-up and tear-down paired, as the framework calls TearDown once more at the end.
    TearDown();
    SetUp();
    const auto totalsOnly = runForms("Form1099B", 3, forms(), [](TypeRptJobParms& j) { j.PrintTotalsOnly = 1; });
    EXPECT_TRUE(only(totalsOnly, "?DETAILBAND").empty());
    EXPECT_EQ(stateSequence(totalsOnly, true), stateSequence(full, true));
    const auto a = only(full, "?REPORTTOTALS"), b = only(totalsOnly, "?REPORTTOTALS");
    ASSERT_EQ(a.size(), b.size());
    // Compares the whole label map, so leaving out the detail lines may not change a sum, a count
    // or a caption.
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].text, b[i].text);
}

// Calls the text function directly, with no report run. Here "Ordinary " keeps the trailing blank
// that the detail line drops, 1 with 1 gives "Short-term", and a byte of 2 works like a 1.
TEST(Form1099BMemberData, Box2TextAndDescriptor) {
    struct Case {
        long s, l, o;
        const char* want;
    };
    const Case cases[] = {{1, 0, 0, "Short-term"}, {0, 1, 0, "Long-term"}, {1, 1, 0, "Short-term"},
                          {0, 0, 1, "Ordinary "},  {0, 1, 1, "Ordinary Long-term"}, {2, 0, 0, "Short-term"}, {0, 0, 0, ""}};
    for (const Case& c : cases) EXPECT_EQ(kel::reports::Form1099BBox2Type(c.s, c.l, c.o), c.want) << c.s << c.l << c.o;

    const std::string d(kel::reports::Form1099BMember().fieldDescriptor);
    // Each field entry ends in \xAB and holds nine \xA6 separators, so 73 entries need 657 of
    // them. Adding or removing a field changes both numbers.
    EXPECT_EQ(std::count(d.begin(), d.end(), '\xAB'), 73);
    EXPECT_EQ(std::count(d.begin(), d.end(), '\xA6'), 73 * 9);
    // The contact phone after the deletion date, the edit time after the edit date.
    EXPECT_LT(d.find("Form1099B:DateDeleted"), d.find("Form1099B:FlrPhone"));
    EXPECT_LT(d.find("Form1099B:DateLastEdit"), d.find("Form1099B:TimeLastEdit\xA6@T7B"));
    EXPECT_LT(d.find("Form1099B:Box1gAmt"), d.find("Form1099B:Box1eAmt"));
    // The literal is broken after each \xA6 that a hexadecimal digit follows. A hex escape takes
    // in all the digits it can, so "\xA60" or "\xA6F" written in one piece would be read as a
    // single, too large character.
    EXPECT_NE(d.find("Box 16: State amount withheld\xA6" "0\xA6" "Form1099B:SWWithheldAmt\xA6@n_13.2\xA6" "12\xA6"), std::string::npos);
}

}  // namespace
