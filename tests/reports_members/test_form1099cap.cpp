// Form 1099-CAP end to end: two filers through the router; the ?DETAILCAP lines straight from the
// forms, the filer totals and the grand totals (Box 2 and 3 sums, the missing-TIN, second-TIN-notice
// and cannot-claim-a-loss counts), totals only, and the query wizard's field list.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/reportengine/layout.h"
#include "reports/forms/form1099cap/form1099cap.h"
#include "tests/reports_members/forms_ii_case.h"

namespace {

using namespace kel::test::forms_ii;
using kel::test::Band;

// The parentheses matter: with braces the string would be built from a list of two characters and
// not from 64 copies of one.
const std::string kLongText(64, 'w');  // one word: the block wraps it by width, never cuts it

// Forms are listed in print order, since detail line i is compared with form i. TinNotice and
// Box6Chk each have a 2 among their ones, and the second form has no date, to cover the blank date
// text. Adding 1 to the day number gives 1 January 2010.
std::vector<Form> Fixture() {
    return {
        {1, {{"RcpTIN", std::string("   ")}, {"TinNotice", std::int64_t{1}}, {"Box1Date", kNewYearsEve2009},
             {"Box2Amt", std::string("125000.50")}, {"Box3Num", std::int64_t{1500}}, {"Box4Str", std::string("Common A")},
             {"Box5Str", std::string("Merger of Acme into Zenith, shares exchanged for cash and stock")}, {"Box6Chk", std::int64_t{1}}}},
        {1, {{"RcpTIN", std::string("111223333")}, {"TinNotice", std::int64_t{2}}, {"Box2Amt", std::string("-250.25")},
             {"Box3Num", std::int64_t{20}}, {"Box6Chk", std::int64_t{2}}, {"Box5Str", kLongText}}},
        {2, {{"RcpTIN", std::string("333445555")}, {"Box1Date", kNewYearsEve2009 + 1}, {"Box2Amt", std::string("80.00")},
             {"Box3Num", std::int64_t{7}}, {"Box6Chk", std::int64_t{1}}, {"TinNotice", std::int64_t{1}}}},
    };
}

// Expected texts of one ?DETAILCAP line, keyed by control label. A form without a date yields 0
// from the fixture, which the picture prints as an empty text.
std::map<std::string, std::string> Detail(const Form& f) {
    return {{"?FORM1099CAP:BOX1DATE", pic("@D2B", numberOf(f, "Box1Date"))},
            {"?FORM1099CAP:BOX2AMT", pic("@N-18.2", amountOf(f, "Box2Amt"))},
            {"?FORM1099CAP:BOX3NUM", pic("@n11", numberOf(f, "Box3Num"))},
            {"?FORM1099CAP:BOX4STR", textOf(f, "Box4Str")},
            {"?FORM1099CAP:BOX5STR", textOf(f, "Box5Str")},
            {"?FORM1099CAP:BOX6CHK", check(f, "Box6Chk")},
            {"?FORM1099CAP:TINNOTICE", check(f, "TinNotice")}};
}

// Expected totals for one filer's forms or for all of them. TinNotice is counted here only when it
// is 1 and its byte is not added: filer 1 has 1 and 2, so slot 14 is 1. A TIN made of spaces
// counts as missing in slot 20.
std::map<std::string, std::string> Totals(const std::vector<Form>& forms) {
    return {{"?TOTALFORBOX_2", pic("@N-18.2", sum(forms, "Box2Amt"))},
            {"?TOTALFORBOX_3", pic("@n18", sum(forms, "Box3Num"))},
            {"?TOTALFORBOX_14", pic("@N7", count(forms, [](const Form& f) { return ticked(f, "TinNotice"); }))},
            {"?TOTALFORBOX_19", pic("@n7", count(forms, [](const Form& f) { return ticked(f, "Box6Chk"); }))},
            {"?TOTALFORBOX_20", pic("@N7", count(forms, [](const Form& f) { return blank(textOf(f, "RcpTIN")); }))}};
}

class Form1099Cap : public FormsIITest {
protected:
    // The detail member stays unset, because these forms print in a band of their own and the test
    // compares those lines itself through Detail.
    MemberCase Case() {
        MemberCase m;
        m.table = "Form1099Cap";
        m.formType = 24;
        m.forms = Fixture();
        m.totals = Totals;
        return m;
    }
    // Checks the three totals bands for a run with or without detail lines. It must return void,
    // as the fatal ASSERT macros do not compile in a function that returns a value.
    static void ExpectTotals(const std::vector<Band>& all, const std::vector<Form>& forms) {
        std::vector<Form> first, second;
        // Forms not belonging to filer 1 all go to the second set, so a third filer in the fixture
        // would need a set of its own.
        for (const Form& f : forms) (f.filer == 1 ? first : second).push_back(f);
        const auto totals = only(all, "?REPORTTOTALS");
        ASSERT_EQ(totals.size(), 3u) << "filer 1, filer 2, grand totals";
        const std::vector<Form>* of[3] = {&first, &second, &forms};
        // The form count is not reset between filers: with this fixture it reads 2, 3 and 3.
        const std::size_t runningCount[3] = {first.size(), forms.size(), forms.size()};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(totals[i].text.at("?TOTALFORMCOUNT"), std::to_string(runningCount[i])) << i;
            for (const auto& [label, want] : Totals(*of[i])) {
                // Looked up first because at() would throw on an absent label, and the failure
                // would then not say which label was missing.
                ASSERT_TRUE(totals[i].text.count(label)) << i << " " << label;
                EXPECT_EQ(totals[i].text.at(label), want) << i << " " << label;
            }
        }
    }
};

TEST_F(Form1099Cap, TwoFilersDetailAndTotals) {
    const MemberCase m = Case();
    const auto all = runMember(m);  // PrintTransactions is set: it changes nothing here
    // The general detail band stays empty for this form; its lines are all in ?DETAILCAP.
    EXPECT_TRUE(only(all, "?DETAILBAND").empty());
    const auto details = only(all, "?DETAILCAP");
    ASSERT_EQ(details.size(), m.forms.size());
    for (std::size_t i = 0; i < m.forms.size(); ++i)
        for (const auto& [label, want] : Detail(m.forms[i])) {
            ASSERT_TRUE(details[i].text.count(label)) << i << " " << label;
            EXPECT_EQ(details[i].text.at(label), want) << i << " " << label;
        }
    ExpectTotals(all, m.forms);
    // There is no account or state breakdown to print, even though the run asks for transactions.
    EXPECT_TRUE(only(all, "?AG_DETAIL").empty());
    EXPECT_TRUE(only(all, "?STATEDETAIL").empty());

    // The fixture read by hand: the blank TIN is counted and its form still prints and sums;
    // bytes of 2 count nothing; the shares print whole although the slot has two places.
    EXPECT_EQ(details[0].text.at("?FORM1099CAP:BOX1DATE"), "12/31/2009");
    EXPECT_EQ(details[1].text.at("?FORM1099CAP:BOX1DATE"), "");
    EXPECT_EQ(details[1].text.at("?FORM1099CAP:BOX2AMT"), "-250.25");
    const auto totals = only(all, "?REPORTTOTALS");
    // 125,000.50 - 250.25. The shares are 1,500 + 20 = 1,520 for filer 1, and filer 2 adds 7 to
    // make 1,527.
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_2"), "124,750.25");
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_3"), "1,520");
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_14"), "1");
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_19"), "1");
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_20"), "1");
    EXPECT_EQ(totals[2].text.at("?TOTALFORBOX_3"), "1,527");
    // The notice bytes are 1, 2 and 1, and so are those of Box 6: each gives two ticks, where
    // adding the bytes would give 4.
    EXPECT_EQ(totals[2].text.at("?TOTALFORBOX_14"), "2");
    EXPECT_EQ(totals[2].text.at("?TOTALFORBOX_19"), "2");
}

// The same totals must come out when no form prints, running form counts included.
TEST_F(Form1099Cap, TotalsOnlyPrintsNoDetailButCountsEveryForm) {
    const MemberCase m = Case();
    const auto all = runMember(m, {}, [](TypeRptJobParms& j) { j.PrintTotalsOnly = 1; });
    EXPECT_TRUE(only(all, "?DETAILCAP").empty());
    ExpectTotals(all, m.forms);
}

TEST(Form1099CapLayout, OptionalTextIsAWrappingBlock) {
    const kel::re::ReportLayout& l = kel::re::findLayout("KelRpt$KelRpt024", "P1$REPORT");
    // Points into the layout held by l, so it may be used only while l is in scope. It stays null
    // if no band has the control, which the fatal check below catches before the pointer is used.
    const kel::re::Control* box5 = nullptr;
    for (const auto& b : l.bands)
        for (const auto& c : b.controls)
            if (c.label == "?FORM1099CAP:BOX5STR") box5 = &c;
    ASSERT_NE(box5, nullptr);
    EXPECT_EQ(box5->picture, "@s64");
    EXPECT_EQ(box5->font.name, "Courier New");
    // Room for more than one line: the engine wraps a control at least two lines high.
    EXPECT_GE(box5->height, 2 * box5->font.size * 1000 * 115 / (72 * 100));
    EXPECT_TRUE(l.landscape);
}

TEST(Form1099CapFields, QueryWizardList) {
    const std::string d(kel::reports::Form1099CapMember().fieldDescriptor);
    EXPECT_EQ(std::count(d.begin(), d.end(), '\xAB'), 49);
    EXPECT_LT(d.find("Form1099Cap:DateLastEdit\xA6"), d.find("Form1099Cap:TimeLastEdit\xA6@T7B"));
    // Spells out one entry to its closing \xAB. The pieces are split because a digit or a letter
    // from A to F right after \xA6 would be read as part of the escape.
    EXPECT_NE(d.find("2nd TIN Notice\xA6" "0\xA6" "Form1099Cap:TinNotice\xA6@n3\xA6" "1\xA6" "2\xA6" "2\xA6\xA6" "2nd Tin Notice\xA6\xAB"),
              std::string::npos);
    EXPECT_NE(d.find("Box 3 Shares\xA6" "0\xA6" "Form1099Cap:Box3Num\xA6@n9B\xA6" "4\xA6"), std::string::npos);
    // Box 6 is printed and counted by the report but is not offered in the wizard's list, and
    // neither is HoldTransID.
    EXPECT_EQ(d.find("Box6Chk"), std::string::npos);
    EXPECT_EQ(d.find("HoldTransID"), std::string::npos);
    EXPECT_LT(d.find("Form1099Cap:Box4Str"), d.find("Form1099Cap:Box5Str\xA6@s64\xA6" "64\xA6"));
}

}  // namespace
