// Form 1098 end to end: a job of report mode 8 through the router over two filers; the detail
// blocks and the totals of each filer and of the run against what the fixture says.
#include <gtest/gtest.h>

#include "reports/forms/form1098/form1098.h"
#include "tests/reports_members/member_run.h"

namespace {

using namespace kel::test::members;
using kel::test::Band;

constexpr std::int64_t kNewYearsEve2009 = 76339;  // 31 December 2009
constexpr std::int64_t kFirstOfMay2015 = 78349;

// In the order the report lists them: filer, then TIN.
const std::vector<Form> kForms = {
    {1, {{"RcpTIN", std::string("  ")}, {"RcpAccount", std::string("LOAN-0000111122223333444")}, {"Box1Amt", std::string("1200.50")},
         {"Box2Amt", std::string("150000.00")}, {"Box3Date", kNewYearsEve2009}, {"Box7Chk", std::int64_t{1}},
         {"Box8Str", std::string("12 Oak Lane, Albany NY 12207")}, {"Box9Num", std::int64_t{3}}, {"Box11Date", kFirstOfMay2015},
         {"FormBatchID", std::int64_t{44}}}},
    {1, {{"RcpTIN", std::string("111223333")}, {"Box1Amt", std::string("800.00")}, {"Box4Amt", std::string("-12.00")},
         {"Box5Amt", std::string("55.55")}, {"Box6Amt", std::string("1000.00")}, {"Box9Num", std::int64_t{2}},
         {"Box10Str", std::string("Escrow")}}},
    {2, {{"RcpTIN", std::string("")}, {"Box1Amt", std::string("10.00")}, {"Box9Num", std::int64_t{0}}}},
    {2, {{"RcpTIN", std::string("333445555")}, {"Box2Amt", std::string("99.99")}, {"Box6Amt", std::string("1.01")},
         {"Box9Num", std::int64_t{1}}}},
};

// Takes the expected texts of one detail block from the fixture, through the same pictures the
// controls use. The account is cut to 20 characters: the first form's 24 become
// LOAN-000011112222333. A "b" at the end of a picture prints zero as blank, which the test also
// checks with literal texts.
std::map<std::string, std::string> detailOf(const Form& f) {
    return {
        {"?FORM1098:RCPACCOUNT", textOf(f, "RcpAccount").substr(0, 20)},
        {"?FORM1098:BOX1AMT", pic("@N(18.2)", amountOf(f, "Box1Amt"))},
        {"?FORM1098:BOX2AMT", pic("@N(18.2)", amountOf(f, "Box2Amt"))},
        {"?FORM1098:BOX3DATE", pic("@d2b", numberOf(f, "Box3Date"))},
        {"?FORM1098:BOX4AMT", pic("@N(18.2)", amountOf(f, "Box4Amt"))},
        {"?FORM1098:BOX5AMT", pic("@N(18.2)", amountOf(f, "Box5Amt"))},
        {"?FORM1098:BOX6AMT", pic("@N(18.2)", amountOf(f, "Box6Amt"))},
        {"?FORM1098:BOX7CHK", check(f, "Box7Chk")},
        {"?FORM1098:BOX8STR", textOf(f, "Box8Str")},
        {"?FORM1098:BOX9NUM", pic("@n4b", numberOf(f, "Box9Num"))},
        {"?FORM1098:BOX10STR", textOf(f, "Box10Str")},
        {"?FORM1098:BOX11DATE", pic("@D2", numberOf(f, "Box11Date"))},
    };
}

// `countBefore`: the forms of the filers printed before (the form count runs on over the run).
std::map<std::string, std::string> totalsOf(const std::vector<Form>& forms, std::size_t countBefore = 0) {
    // The amounts, missing TINs and properties are those of the given forms alone; countBefore
    // touches nothing but the form count.
    std::map<std::string, std::string> out;
    // Slots 1, 2, 4, 5 and 6 carry the box of the same number. There is no slot 3, because Box 3
    // is a date and has no sum. Filer 1's slot 1 is 1200.50 + 800.00 = 2000.50, and its slot 4 is
    // -12.00.
    for (const auto& [slot, field] : {std::pair<int, const char*>{1, "Box1Amt"}, {2, "Box2Amt"}, {4, "Box4Amt"}, {5, "Box5Amt"}, {6, "Box6Amt"}}) {
        Decimal sum;
        for (const Form& f : forms) sum += amountOf(f, field);
        out["?TOTALFORBOX_" + std::to_string(slot)] = pic("@N(20.2)", sum);
    }
    // A TIN counts as missing when it is empty or all blanks; find_first_not_of gives npos for
    // both. The fixture has one of each kind, so the run's count is 2. The properties are the sum
    // of Box9Num, not the number of forms that have one.
    std::int64_t noTin = 0, properties = 0;
    for (const Form& f : forms) {
        noTin += textOf(f, "RcpTIN").find_first_not_of(' ') == std::string::npos;
        properties += numberOf(f, "Box9Num");
    }
    // For filer 2 this is 2 + 2 = 4, while the sums beside it start again at zero for each filer.
    // For the grand totals nothing is added before, and the count is 4 as well.
    out["?TOTALFORMCOUNT"] = pic("@N9", static_cast<std::int64_t>(countBefore + forms.size()));
    out["?TOTALFORBOX_20"] = pic("@N9", noTin);
    out["?TOTALFORBOX_31"] = pic("@N9", properties);
    out["?STRINGTOTBOX2"] = "Box 2: Outstanding principal 1/1/";
    return out;
}

class Form1098Test : public MemberRun {};

// Compares every detail block and all three totals bands with what the functions above work out. A
// few literal texts follow, so that a mistake shared by the expected and the printed side cannot
// hide.
TEST_F(Form1098Test, TwoFilersDetailAndTotals) {
    const auto all = runForms("Form1098", 1, kForms);

    const auto details = only(all, "?DETAILBAND");
    ASSERT_EQ(details.size(), kForms.size());
    for (std::size_t i = 0; i < kForms.size(); ++i) expectTexts(details[i], detailOf(kForms[i]), "form " + std::to_string(i + 1));
    // A zero Box 3 date and a zero number of properties print blank.
    EXPECT_EQ(details[1].text.at("?FORM1098:BOX3DATE"), "");
    // The third form has Box9Num 0, and the picture @n4b turns it into an empty text. The form
    // still counts in the totals, where it adds nothing to the properties.
    EXPECT_EQ(details[2].text.at("?FORM1098:BOX9NUM"), "");

    const auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 3u) << "filer 1, filer 2, grand totals";
    // ofFiler picks one filer's forms out of the list. The size of the first set is needed again
    // as the count that filer 2's band starts from.
    const auto first = ofFiler(kForms, 1), second = ofFiler(kForms, 2);
    expectTexts(totals[0], totalsOf(first), "filer 1");
    expectTexts(totals[1], totalsOf(second, first.size()), "filer 2");
    expectTexts(totals[2], totalsOf(kForms), "grand totals");
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_31"), "5") << "3 + 2 properties";

    const auto headers = only(all, "?PAGEHEADER");
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(headers[0].text.at("?STRINGBOX2CAP"), "Box 2: Principal as of 1/1/");
}

// The sums must not depend on the detail band being printed: without any detail line the bands for
// filer 1 and for the run have to hold the same figures as in the full run.
TEST_F(Form1098Test, TotalsOnlyPrintsTheSameTotals) {
    const auto all = runForms("Form1098", 1, kForms, {}, [](TypeRptJobParms& j) { j.PrintTotalsOnly = 1; });
    EXPECT_TRUE(only(all, "?DETAILBAND").empty());
    EXPECT_TRUE(only(all, "?ERRORINFO").empty());
    const auto totals = only(all, "?REPORTTOTALS");
    // Leaving out the detail does not remove a totals band; there are still two filers and the
    // run.
    ASSERT_EQ(totals.size(), 3u);
    expectTexts(totals[0], totalsOf(ofFiler(kForms, 1)), "filer 1");
    expectTexts(totals[2], totalsOf(kForms), "grand totals");
}

// The query wizard's field list: 53 items of nine fields; the item of Form1098:RcpAdd2 as the form has it.
TEST(Form1098FieldList, ItemsAndOneRow) {
    kel::test::member_values::expectFieldList(kel::reports::Form1098Member().fieldDescriptor, 53, "Form1098:RcpAdd2", "Recipient Suite/Apt/Loc");
}

}  // namespace
