// Form 5498-SA end to end: a job of report mode 8 through the router over two filers; the detail
// blocks, the totals of each filer and of the run, and the year captions, against the fixture.
#include <gtest/gtest.h>

#include "platform/dict/globals.h"
#include "reports/forms/form5498msa/form5498msa.h"
#include "tests/reports_members/member_run.h"

namespace {

using namespace kel::test::members;
using kel::test::Band;

// In the order the report lists them: filer, then TIN.
const std::vector<Form> kForms = {
    {1, {{"RcpTIN", std::string("   ")}, {"RcpAccount", std::string("HSA-00001111222233334444X")}, {"Box1Amt", std::string("100.00")},
         {"Box2Amt", std::string("3000.00")}, {"Box5Amt", std::string("12000.00")}, {"Box6Chk1", std::int64_t{1}},
         {"Box6Chk2", std::int64_t{1}}, {"Box6Chk3", std::int64_t{1}}}},
    {1, {{"RcpTIN", std::string("111223333")}, {"Box3Amt", std::string("250.00")}, {"Box4Amt", std::string("-10.00")},
         {"Box6Chk1", std::int64_t{2}}}},
    {2, {{"RcpTIN", std::string("")}, {"Box2Amt", std::string("1.50")}, {"Box6Chk3", std::int64_t{1}}}},
    {2, {{"RcpTIN", std::string("333445555")}, {"Box5Amt", std::string("99.99")}, {"Box6Chk2", std::int64_t{1}}}},
};

// Expected texts of one detail block. The account is cut to 20 characters, so the first form's
// 25-character number must print as HSA-0000111122223333. Box 3 differs from the other amounts in
// its picture.
std::map<std::string, std::string> detailOf(const Form& f) {
    return {
        {"?FORM5498MSA:RCPACCOUNT", textOf(f, "RcpAccount").substr(0, 20)},
        {"?FORM5498MSA:BOX1AMT", pic("@N16.2", amountOf(f, "Box1Amt"))},
        {"?FORM5498MSA:BOX2AMT", pic("@N16.2", amountOf(f, "Box2Amt"))},
        {"?FORM5498MSA:BOX3AMT", pic("@n16.2", amountOf(f, "Box3Amt"))},
        {"?FORM5498MSA:BOX4AMT", pic("@N16.2", amountOf(f, "Box4Amt"))},
        {"?FORM5498MSA:BOX5AMT", pic("@N16.2", amountOf(f, "Box5Amt"))},
        {"?FORM5498MSA:BOX6CHK1", check(f, "Box6Chk1")},
        {"?FORM5498MSA:BOX6CHK2", check(f, "Box6Chk2")},
        {"?FORM5498MSA:BOX6CHK3", check(f, "Box6Chk3")},
    };
}

// Expected totals for a group of forms. Amounts and check counts cover just the forms passed in,
// but the form count runs on from filer to filer, so countBefore carries the forms already
// printed: filer 2 has two forms after filer 1's two and shows 4.
std::map<std::string, std::string> totalsOf(const std::vector<Form>& forms, std::size_t countBefore = 0) {
    std::map<std::string, std::string> out;
    for (int box = 1; box <= 5; ++box) {
        Decimal sum;
        for (const Form& f : forms) sum += amountOf(f, "Box" + std::to_string(box) + "Amt");
        out["?TOTALFORBOX_" + std::to_string(box)] = pic(box == 5 ? "@n18.2" : "@N18.2", sum);
    }
    std::int64_t noTin = 0, hsa = 0, archer = 0, ma = 0;
    for (const Form& f : forms) {
        // A TIN made up of spaces counts as missing just like an empty one. The fixture has one of
        // each, so each filer expects 1 and the run 2.
        noTin += textOf(f, "RcpTIN").find_first_not_of(' ') == std::string::npos;
        // Compares with 1 instead of testing for non-zero: the second form stores 2 in this box
        // and must not be counted, which leaves 1 for filer 1.
        hsa += numberOf(f, "Box6Chk1") == 1;
        archer += numberOf(f, "Box6Chk2") == 1;
        ma += numberOf(f, "Box6Chk3") == 1;
    }
    out["?TOTALFORMCOUNT"] = pic("@N7", static_cast<std::int64_t>(countBefore + forms.size()));
    out["?TOTALFORBOX_20"] = pic("@N7", noTin);
    out["?TOTALFORBOX_16"] = pic("@N7", hsa);
    out["?TOTALFORBOX_17"] = pic("@n7", archer);
    out["?TOTALFORBOX_18"] = pic("@n7", ma);
    // These captions are fixed for 2023 and hold only while the fixture class sets that display
    // year.
    out["?STRINGTOTALBOX1"] = "Box 1: Archer MSA contrib. made in 2023 and 2024 for 2023";
    out["?STRINGTOTALBOX2"] = "Box 2: Total contributions made in 2023";
    out["?STRINGTOTALBOX3"] = "Box 3: Total HSA or Archer MSA contrib. made in 2024 for 2023";
    return out;
}

// Pins the display year to 2023 for the tests that run the report and puts the earlier value back
// afterwards, as the year is a global shared with other tests.
class Form5498MSATest : public MemberRun {
protected:
    void SetUp() override {
        MemberRun::SetUp();
        savedYear_ = kel::dict::GLO::DisplayTaxYear;
        kel::dict::GLO::DisplayTaxYear = 2023;
    }
    void TearDown() override {
        kel::dict::GLO::DisplayTaxYear = savedYear_;
        MemberRun::TearDown();
    }
    kel::rt::LONG savedYear_ = 0;
};

TEST_F(Form5498MSATest, TwoFilersDetailTotalsAndYearCaptions) {
    const auto all = runForms("Form5498Msa", 18, kForms);

    const auto details = only(all, "?DETAILBAND");
    // Must stop the test on a mismatch, since the loop below indexes details by the position in
    // kForms.
    ASSERT_EQ(details.size(), kForms.size());
    for (std::size_t i = 0; i < kForms.size(); ++i) expectTexts(details[i], detailOf(kForms[i]), "form " + std::to_string(i + 1));

    const auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 3u) << "filer 1, filer 2, grand totals";
    const auto first = ofFiler(kForms, 1), second = ofFiler(kForms, 2);
    expectTexts(totals[0], totalsOf(first), "filer 1");
    // The size of filer 1's group is passed as the starting count. The grand totals take no
    // starting count, because their list already holds all four forms; both therefore expect a
    // count of 4.
    expectTexts(totals[1], totalsOf(second, first.size()), "filer 2");
    expectTexts(totals[2], totalsOf(kForms), "grand totals");

    const auto headers = only(all, "?PAGEHEADER");
    ASSERT_FALSE(headers.empty());
    // The wording differs from that of the totals captions: Box 1 says "Archer contrib." here and
    // "Archer MSA contrib." there, and Box 3 writes "contributions" in full. The two sets can't
    // share one constant.
    for (const Band& h : headers)
        expectTexts(h, {{"?STRINGHDRBOX1", "Box 1: Archer contrib. made in 2023 and 2024 for 2023"},
                        {"?STRINGHDRBOX2", "Box 2: Total contributions made in 2023"},
                        {"?STRINGHDRBOX3", "Box 3: Total HSA or Archer MSA contributions made in 2024 for 2023"},
                        {"?STRINGFORMTYPE", "5498-SA for 2023"}},
                    "page header");
}

// The expected values come from the same helper as in the full run, so leaving out the detail
// bands may change neither a sum nor a count.
TEST_F(Form5498MSATest, TotalsOnlyPrintsTheSameTotals) {
    const auto all = runForms("Form5498Msa", 18, kForms, {}, [](TypeRptJobParms& j) { j.PrintTotalsOnly = 1; });
    EXPECT_TRUE(only(all, "?DETAILBAND").empty());
    const auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 3u);
    expectTexts(totals[0], totalsOf(ofFiler(kForms, 1)), "filer 1");
    expectTexts(totals[2], totalsOf(kForms), "grand totals");
}

// The next year is computed, not taken from the digits.
TEST(Form5498MSAYears, NextYearIsComputed) {
    struct Case {
        long year;
        const char* box1;
        const char* box2;
        const char* box3;
    };
    // 2023 would also pass if just the last digit were raised; 1999 makes the carry run through
    // all four digits to 2000.
    for (const Case& c : {Case{2023, "2023 and 2024 for 2023", "2023", "2024 for 2023"},
                          Case{1999, "1999 and 2000 for 1999", "1999", "2000 for 1999"}}) {
        EXPECT_EQ(kel::reports::Box1YearText(c.year), c.box1);
        EXPECT_EQ(kel::reports::Box2YearText(c.year), c.box2);
        EXPECT_EQ(kel::reports::Box3YearText(c.year), c.box3);
    }
}

// The query wizard's field list: 50 items of nine fields; the item of Form5498Msa:Box6Chk3 as the form has it.
TEST(Form5498MSAFieldList, ItemsAndOneRow) {
    // The item count is part of the expectation, so adding or removing a field in the descriptor
    // means changing the 50 here.
    kel::test::member_values::expectFieldList(kel::reports::Form5498MSAMember().fieldDescriptor, 50, "Form5498Msa:Box6Chk3", "Box 6 MA MSA Checkbox");
}

}  // namespace
