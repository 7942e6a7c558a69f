// Form 3921 end to end: two filers through the router; the detail lines, the per-share boxes that
// reach the totals only multiplied by the form's shares, the run-wide form count, and the cases
// of a zero or negative share count, a blank Box 6 and a totals-only run.
#include <gtest/gtest.h>

#include <algorithm>

#include "reports/forms/form3921/form3921.h"
#include "tests/reports_members/forms_ii_case.h"

namespace {

using namespace kel::test::forms_ii;
using kel::test::Band;

// Σ amount × shares over the forms: what the Box 3 and Box 4 totals must show.
Decimal perShareSum(const std::vector<Form>& forms, const std::string& amount) {
    Decimal s;
    for (const Form& f : forms) s += amountOf(f, amount) * Decimal(numberOf(f, "Box5Num"));
    return s;
}

MemberCase Form3921Case() {
    MemberCase m;
    m.table = "Form3921";
    m.formType = 29;
    m.forms = {
        // Filer 1: two forms (10.25 x 100 and 3.50 x 7 shares); the first has no
        // TIN (a blank TIN sorts first) and a Box 6 of blanks only.
        {1, {{"RcpTIN", std::string("")}, {"Box3Amt", std::string("10.25")}, {"Box4Amt", std::string("12.00")},
             {"Box5Num", std::int64_t{100}}, {"Box6Str", std::string("    ")}, {"Box1Date", kNewYearsEve2009},
             {"Box2Date", kNewYearsEve2009 + 40}}},
        {1, {{"RcpTIN", std::string("111223333")}, {"Box3Amt", std::string("3.50")}, {"Box4Amt", std::string("4.00")},
             {"Box5Num", std::int64_t{7}}, {"Box6Str", std::string("Other Corp, 1 Elm St, Troy NY, 12-3456789")}}},
        // Filer 2: no shares (amounts print, totals untouched), then a negative count (not clamped).
        {2, {{"RcpTIN", std::string("333445555")}, {"Box3Amt", std::string("5.00")}, {"Box4Amt", std::string("6.00")},
             {"Box5Num", std::int64_t{0}}}},
        {2, {{"RcpTIN", std::string("444556666")}, {"Box3Amt", std::string("2.00")}, {"Box4Amt", std::string("9.99")},
             {"Box5Num", std::int64_t{-3}}, {"Box6Str", std::string("Parent Inc")}}},
    };
    int n = 0;
    for (Form& f : m.forms) {
        f.fields.push_back({"FormCategory", std::int64_t{++n}});
        f.fields.push_back({"FilerDept", std::int64_t{10 + n}});
    }
    m.detail = [](const Form& f) {
        std::string box6 = textOf(f, "Box6Str");
        box6.erase(box6.find_last_not_of(' ') + 1);
        return std::map<std::string, std::string>{
            {"?FORM3921:BOX1DATE", pic("@D02B", numberOf(f, "Box1Date"))},
            {"?FORM3921:BOX2DATE", pic("@d02b", numberOf(f, "Box2Date"))},
            {"?FORM3921:BOX3AMT", pic("@N16.2", amountOf(f, "Box3Amt"))},
            {"?FORM3921:BOX4AMT", pic("@N16.2", amountOf(f, "Box4Amt"))},
            {"?FORM3921:BOX5NUM", pic("@n9", numberOf(f, "Box5Num"))},
            {"?FORM3921:BOX6STR", box6.find_first_not_of(' ') == std::string::npos ? "" : box6},
            // The Category/Department column: the category twice, then the department.
            {"?FORM3921:FORMCATEGORY", textOf(f, "FormCategory")},
            {"?FORM3921:FORMCATEGORY:2", textOf(f, "FormCategory")},
            {"?FORM3921:FILERDEPT", textOf(f, "FilerDept")}};
    };
    m.totals = [](const std::vector<Form>& forms) {
        Decimal shares;
        for (const Form& f : forms) shares += Decimal(numberOf(f, "Box5Num"));
        return std::map<std::string, std::string>{
            {"?TOTALFORBOX_3", pic("@N22.2", perShareSum(forms, "Box3Amt"))},
            {"?TOTALFORBOX_4", pic("@N22.2", perShareSum(forms, "Box4Amt"))},
            {"?TOTALFORBOX_5", pic("@N14", shares)},
            {"?TOTALFORBOX_6", pic("@n9", count(forms, [](const Form& f) { return !blank(textOf(f, "Box6Str")); }))},
            {"?TOTALFORBOX_20", pic("@N9", count(forms, [](const Form& f) { return blank(textOf(f, "RcpTIN")); }))}};
    };
    return m;
}

class Form3921 : public FormsIITest {};

TEST_F(Form3921, TwoFilersDetailAndTotals) {
    const MemberCase m = Form3921Case();
    const auto all = runMember(m);
    expectDetailAndTotals(m, all);
    const auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 3u);
    // Filer 1: 10.25 x 100 + 3.50 x 7 and 100 + 7 shares.
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_3"), "1,049.50");
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_5"), "107");
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_6"), "1") << "a Box 6 of blanks does not count";
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_20"), "1");
    // Filer 2: the form without shares adds nothing; -3 shares lower every total.
    EXPECT_EQ(totals[1].text.at("?TOTALFORBOX_3"), "-6.00");
    EXPECT_EQ(totals[1].text.at("?TOTALFORBOX_4"), "-29.97");
    EXPECT_EQ(totals[1].text.at("?TOTALFORBOX_5"), "-3");
    // A zero-share form still prints its amounts.
    const auto details = only(all, "?DETAILBAND");
    ASSERT_EQ(details.size(), 4u);
    EXPECT_EQ(details[2].text.at("?FORM3921:BOX3AMT"), "5.00");
    // The note lines print in every totals band.
    for (const Band& b : totals)
        EXPECT_EQ(b.text.at("?STRINGNOTE1"), "NOTE: Box 3 and 4 grand totals represent the per share value of those boxes multiplied by");
}

TEST_F(Form3921, TotalsOnlyAddsEveryForm) {
    const MemberCase m = Form3921Case();
    const auto all = runMember(m, {}, [](TypeRptJobParms& j) { j.PrintTotalsOnly = 1; });
    EXPECT_TRUE(only(all, "?DETAILBAND").empty());
    const auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 3u);
    const std::vector<Form> second(m.forms.begin() + 2, m.forms.end());
    const std::vector<std::vector<Form>> sets = {{m.forms[0], m.forms[1]}, second, m.forms};
    for (std::size_t i = 0; i < 3; ++i)
        for (const auto& [label, want] : m.totals(sets[i])) EXPECT_EQ(totals[i].text.at(label), want) << "band " << i + 1 << " " << label;
    EXPECT_EQ(totals[2].text.at("?TOTALFORMCOUNT"), "4");
}

// The query wizard's field list: 48 items of nine closed fields; the Form 3921 box items.
TEST(Form3921FieldList, ItemsAndBoxRows) {
    const std::string_view text = kel::reports::Form3921Member().fieldDescriptor;
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\xAB') {
            items.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    EXPECT_EQ(start, text.size()) << "the last item is closed too";
    ASSERT_EQ(items.size(), 48u);
    for (const std::string& item : items) EXPECT_EQ(std::count(item.begin(), item.end(), '\xA6'), 9) << item;
    EXPECT_EQ(items[0].substr(0, items[0].find('\xA6')), "Filer Department code");
    EXPECT_EQ(items[44], "Box 3 Amount\xA6" "0\xA6" "Form3921:Box3Amt\xA6@n16.2B\xA6" "12\xA6" "2\xA6" "1\xA6\xA6\xA6");
    EXPECT_EQ(items[46], "Box 5 Shares\xA6" "0\xA6" "Form3921:Box5Num\xA6@n-14\xA6" "4\xA6" "2\xA6" "1\xA6\xA6\xA6");
    EXPECT_EQ(items[47], "Box 6 Description\xA6" "0\xA6" "Form3921:Box6Str\xA6@s52\xA6" "52\xA6" "1\xA6" "1\xA6\xA6\xA6");
}

}  // namespace
