// Form 3922 end to end: two filers through the router; the detail lines with their blank-when-zero
// boxes, the per-share boxes that reach the totals only multiplied by the form's shares, the
// run-wide form count, and the cases of a zero or negative share count and a totals-only run.
#include <gtest/gtest.h>

#include <algorithm>

#include "reports/forms/form3922/form3922.h"
#include "tests/reports_members/forms_ii_case.h"

namespace {

using namespace kel::test::forms_ii;
using kel::test::Band;

// Σ amount × shares over the forms: what the Box 3, 4, 5 and 8 totals must show.
Decimal perShareSum(const std::vector<Form>& forms, const std::string& amount) {
    Decimal s;
    for (const Form& f : forms) s += amountOf(f, amount) * Decimal(numberOf(f, "Box6Num"));
    return s;
}

MemberCase Form3922Case() {
    MemberCase m;
    m.table = "Form3922";
    m.formType = 30;
    m.forms = {
        // Filer 1: two forms (10.25 x 100 and 3.50 x 7 shares); the first has no TIN (it sorts first).
        {1, {{"RcpTIN", std::string("")}, {"Box3Amt", std::string("10.25")}, {"Box4Amt", std::string("12.00")},
             {"Box5Amt", std::string("8.50")}, {"Box8Amt", std::string("8.71")}, {"Box6Num", std::int64_t{100}},
             {"Box1Date", kNewYearsEve2009}, {"Box2Date", kNewYearsEve2009 + 40}, {"Box7Date", kNewYearsEve2009 + 90}}},
        {1, {{"RcpTIN", std::string("111223333")}, {"Box3Amt", std::string("3.50")}, {"Box4Amt", std::string("4.00")},
             {"Box5Amt", std::string("2.98")}, {"Box8Amt", std::string("3.00")}, {"Box6Num", std::int64_t{7}}}},
        // Filer 2: zero amounts and no shares (Box 5 and 8 print blank, Box 3 and 4 as zero,
        // nothing is added), then a negative share count (not clamped).
        {2, {{"RcpTIN", std::string("333445555")}, {"Box3Amt", std::string("0.00")}, {"Box4Amt", std::string("0.00")},
             {"Box5Amt", std::string("0.00")}, {"Box8Amt", std::string("0.00")}, {"Box6Num", std::int64_t{0}}}},
        {2, {{"RcpTIN", std::string("444556666")}, {"Box3Amt", std::string("1.50")}, {"Box4Amt", std::string("2.25")},
             {"Box5Amt", std::string("1.00")}, {"Box8Amt", std::string("1.10")}, {"Box6Num", std::int64_t{-2}}}},
    };
    int n = 0;
    for (Form& f : m.forms) {
        ++n;
        f.fields.push_back({"FormCategory", std::int64_t{n}});
        f.fields.push_back({"FormSource", std::int64_t{20 + n}});
        f.fields.push_back({"FilerDept", std::int64_t{10 + n}});
    }
    m.detail = [](const Form& f) {
        return std::map<std::string, std::string>{
            {"?FORM3922:BOX1DATE", pic("@D02B", numberOf(f, "Box1Date"))},
            {"?FORM3922:BOX2DATE", pic("@d02b", numberOf(f, "Box2Date"))},
            {"?FORM3922:BOX3AMT", pic("@N16.2", amountOf(f, "Box3Amt"))},
            {"?FORM3922:BOX4AMT", pic("@N16.2", amountOf(f, "Box4Amt"))},
            {"?FORM3922:BOX5AMT", pic("@N16.2B", amountOf(f, "Box5Amt"))},
            {"?FORM3922:BOX6NUM", pic("@n9", numberOf(f, "Box6Num"))},
            {"?FORM3922:BOX7DATE", pic("@d17b", numberOf(f, "Box7Date"))},
            {"?FORM3922:BOX8AMT", pic("@n16.2B", amountOf(f, "Box8Amt"))},
            // The Category/Source/Department column.
            {"?FORM3922:FORMCATEGORY", textOf(f, "FormCategory")},
            {"?FORM3922:FORMSOURCE", textOf(f, "FormSource")},
            {"?FORM3922:FILERDEPT", textOf(f, "FilerDept")}};
    };
    m.totals = [](const std::vector<Form>& forms) {
        Decimal shares;
        for (const Form& f : forms) shares += Decimal(numberOf(f, "Box6Num"));
        return std::map<std::string, std::string>{
            {"?TOTALFORBOX_3", pic("@N20.2", perShareSum(forms, "Box3Amt"))},
            {"?TOTALFORBOX_4", pic("@N20.2", perShareSum(forms, "Box4Amt"))},
            {"?TOTALFORBOX_5", pic("@n20.2", perShareSum(forms, "Box5Amt"))},
            {"?TOTALFORBOX_6", pic("@N16", shares)},
            {"?TOTALFORBOX_8", pic("@n20.2", perShareSum(forms, "Box8Amt"))},
            {"?TOTALFORBOX_20", pic("@N9", count(forms, [](const Form& f) { return blank(textOf(f, "RcpTIN")); }))}};
    };
    return m;
}

class Form3922 : public FormsIITest {};

TEST_F(Form3922, TwoFilersDetailAndTotals) {
    const MemberCase m = Form3922Case();
    const auto all = runMember(m);
    expectDetailAndTotals(m, all);
    const auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 3u);
    // Filer 1's two forms.
    const std::map<std::string, std::string> example = {{"?TOTALFORBOX_3", "1,049.50"}, {"?TOTALFORBOX_4", "1,228.00"},
                                                        {"?TOTALFORBOX_5", "870.86"},   {"?TOTALFORBOX_6", "107"},
                                                        {"?TOTALFORBOX_8", "892.00"},   {"?TOTALFORBOX_20", "1"}};
    for (const auto& [label, want] : example) EXPECT_EQ(totals[0].text.at(label), want) << label;
    // Filer 2: only the -2 shares count, lowering every total.
    EXPECT_EQ(totals[1].text.at("?TOTALFORBOX_3"), "-3.00");
    EXPECT_EQ(totals[1].text.at("?TOTALFORBOX_6"), "-2");
    EXPECT_EQ(totals[1].text.at("?TOTALFORBOX_8"), "-2.20");
    // Zero amounts: Box 5 and 8 and a zero date print blank, Box 3, 4 and the share count as zero.
    const auto details = only(all, "?DETAILBAND");
    ASSERT_EQ(details.size(), 4u);
    EXPECT_EQ(details[2].text.at("?FORM3922:BOX5AMT"), "");
    EXPECT_EQ(details[2].text.at("?FORM3922:BOX8AMT"), "");
    EXPECT_EQ(details[2].text.at("?FORM3922:BOX1DATE"), "");
    EXPECT_EQ(details[2].text.at("?FORM3922:BOX3AMT"), "0.00");
    EXPECT_EQ(details[2].text.at("?FORM3922:BOX6NUM"), "0");
    for (const Band& b : totals)
        EXPECT_EQ(b.text.at("?STRINGNOTE2"), "by the number of shares on each form, then summed to the grand total..");
}

TEST_F(Form3922, TotalsOnlyAddsEveryForm) {
    const MemberCase m = Form3922Case();
    const auto all = runMember(m, {}, [](TypeRptJobParms& j) { j.PrintTotalsOnly = 1; });
    EXPECT_TRUE(only(all, "?DETAILBAND").empty());
    const auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 3u);
    const std::vector<std::vector<Form>> sets = {
        {m.forms[0], m.forms[1]}, {m.forms[2], m.forms[3]}, m.forms};
    for (std::size_t i = 0; i < 3; ++i)
        for (const auto& [label, want] : m.totals(sets[i])) EXPECT_EQ(totals[i].text.at(label), want) << "band " << i + 1 << " " << label;
    EXPECT_EQ(totals[1].text.at("?TOTALFORMCOUNT"), "4") << "the form count runs over the filers";
}

// The query wizard's field list: 50 items of nine closed fields; the Form 3922 box items.
TEST(Form3922FieldList, ItemsAndBoxRows) {
    const std::string_view text = kel::reports::Form3922Member().fieldDescriptor;
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\xAB') {
            items.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    EXPECT_EQ(start, text.size()) << "the last item is closed too";
    ASSERT_EQ(items.size(), 50u);
    for (const std::string& item : items) EXPECT_EQ(std::count(item.begin(), item.end(), '\xA6'), 9) << item;
    EXPECT_EQ(items[41].substr(0, items[41].find('\xA6')), "Status USA");
    EXPECT_EQ(items[47], "Box 6 Shares\xA6" "0\xA6" "Form3922:Box6Num\xA6@n-14\xA6" "4\xA6" "2\xA6" "1\xA6\xA6\xA6");
    EXPECT_EQ(items[48], "Box 7 Date\xA6" "0\xA6" "Form3922:Box7Date\xA6@d17b\xA6" "4\xA6" "2\xA6" "1\xA6\xA6\xA6");
    EXPECT_EQ(items[49], "Box 8 Amount\xA6" "0\xA6" "Form3922:Box8Amt\xA6@n16.2B\xA6" "12\xA6" "2\xA6" "1\xA6\xA6\xA6");
}

}  // namespace
