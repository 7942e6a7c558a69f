// Form 1099-OID end to end: a job of report mode 8 through the router over two filers; the detail
// blocks, the totals of each filer and of the run, the state breakdowns and the Box 1 captions
// with the display tax year, against what the fixture says.
#include <gtest/gtest.h>

#include "platform/dict/globals.h"
#include "reports/forms/form1099oid/form1099oid.h"
#include "tests/reports_members/member_run.h"

namespace {

using namespace kel::test::members;
using kel::test::Band;

// Longer than the 20 characters the detail expects, so the cut is exercised: the printed account
// ends in ABCD.
const std::string kLongAccount = "ACCT-0123456789-ABCDEFGHI";  // 25 characters
// Expected back in full, unlike the account, so a shortened description would fail the detail
// comparison.
const std::string kLongDescription(94, 'D');

// Pins the display tax year for the length of a test, since the expected captions contain it as
// fixed text.
class Form1099OIDTest : public MemberRun {
protected:
    void SetUp() override {
        MemberRun::SetUp();
        // The old value has to be read before the next line overwrites it; TearDown puts it back
        // so that the global does not carry over into other tests.
        savedYear_ = kel::dict::GLO::DisplayTaxYear;
        kel::dict::GLO::DisplayTaxYear = 2023;
    }
    void TearDown() override {
        kel::dict::GLO::DisplayTaxYear = savedYear_;
        MemberRun::TearDown();
    }
    // Fixes the table name and form type for these tests. The optional tweak receives the job
    // parameters, which lets a test switch one option while the rest stays the same.
    std::vector<Band> runOID(const std::vector<Form>& forms, const std::function<void(TypeRptJobParms&)>& tweak = {}) {
        return runForms("Form1099OID", 12, forms, {}, tweak);
    }
    kel::rt::LONG savedYear_ = 0;
};

// In the order the report lists them: filer, then TIN.
const std::vector<Form> kForms = {
    {1, {{"RcpTIN", std::string("   ")}, {"RcpAccount", kLongAccount}, {"Box1Amt", std::string("0.00")},
         {"Box2Amt", std::string("12.34")}, {"Box7Str", kLongDescription}, {"TinNotice", std::int64_t{2}},
         {"FatcaChk", std::int64_t{1}}, {"SWState", std::string("NY")}, {"SWStateID", std::string("NY-1")},
         {"SWWithheldAmt", std::string("5.00")}}},
    {1, {{"RcpTIN", std::string("111223333")}, {"Box1Amt", std::string("100.00")}, {"Box3Amt", std::string("3.00")},
         {"Box4Amt", std::string("4.00")}, {"Box5Amt", std::string("5.00")}, {"Box6Amt", std::string("6.00")},
         {"Box8Amt", std::string("8.00")}, {"Box9Amt", std::string("9.00")}, {"TinNotice", std::int64_t{1}},
         {"FatcaChk", std::int64_t{1}}, {"SWState", std::string("NY")}, {"SWStateID", std::string("NY-1")},
         {"SWWithheldAmt", std::string("10.00")}}},
    {1, {{"RcpTIN", std::string("222334444")}, {"Box1Amt", std::string("1.00")}, {"Box11Amt", std::string("11.00")}}},
    {2, {{"RcpTIN", std::string("")}, {"Box1Amt", std::string("-20.00")}, {"Box10Amt", std::string("12.50")},
         {"Box11Amt", std::string("-3.00")}, {"SWState", std::string("NY")}, {"SWStateID", std::string("NY-2")},
         {"SWWithheldAmt", std::string("7.25")}}},
    {2, {{"RcpTIN", std::string("333445555")}, {"Box2Amt", std::string("2.00")}, {"SWState", std::string("XX")},
         {"SWStateID", std::string("X-9")}, {"SWWithheldAmt", std::string("1.00")}}},
};

// Expected texts of one detail band. The pictures differ by box: Box 10 has a B and goes blank at
// zero, while Box 11 has a picture of its own. The account is cut to 20 characters and the
// description is not.
std::map<std::string, std::string> detailOf(const Form& f) {
    std::map<std::string, std::string> out = {
        {"?FORM1099OID:RCPACCOUNT", textOf(f, "RcpAccount").substr(0, 20)},
        {"?FORM1099OID:BOX7STR", textOf(f, "Box7Str")},
        {"?FORM1099OID:BOX10AMT", pic("@n16.2B", amountOf(f, "Box10Amt"))},
        {"?FORM1099OID:BOX11AMT", pic("@n_13.2", amountOf(f, "Box11Amt"))},
        {"?FORM1099OID:SWSTATE", textOf(f, "SWState")},
        {"?FORM1099OID:SWSTATEID", textOf(f, "SWStateID")},
        {"?FORM1099OID:SWWITHHELDAMT", pic("@N(18.2)", amountOf(f, "SWWithheldAmt"))},
        {"?FORM1099OID:FATCACHK", check(f, "FatcaChk")},
        {"?FORM1099OID:TINNOTICE", check(f, "TinNotice")},
    };
    // The labels of Boxes 1 to 4 end in :3 and the others do not, so they are written out instead
    // of being built from the field names. Box 7 is missing because it holds text and is handled
    // above.
    const std::pair<const char*, const char*> boxes[] = {{"?FORM1099OID:BOX1AMT:3", "Box1Amt"}, {"?FORM1099OID:BOX2AMT:3", "Box2Amt"},
                                                         {"?FORM1099OID:BOX3AMT:3", "Box3Amt"}, {"?FORM1099OID:BOX4AMT:3", "Box4Amt"},
                                                         {"?FORM1099OID:BOX5AMT", "Box5Amt"},   {"?FORM1099OID:BOX6AMT", "Box6Amt"},
                                                         {"?FORM1099OID:BOX8AMT", "Box8Amt"},   {"?FORM1099OID:BOX9AMT", "Box9Amt"}};
    for (const auto& [label, field] : boxes) out[label] = pic("@N(18.2)", amountOf(f, field));
    return out;
}

// Expected texts of one totals band, for a single filer or for the run. Slot numbers match the
// boxes up to 11; slot 13 holds the state withholding, and the slots from 30 up hold counts and
// check values.
std::map<std::string, std::string> totalsOf(const std::vector<Form>& forms) {
    std::map<std::string, std::string> out;
    const std::pair<int, const char*> boxes[] = {{1, "Box1Amt"}, {2, "Box2Amt"},   {3, "Box3Amt"},   {4, "Box4Amt"},
                                                 {5, "Box5Amt"}, {6, "Box6Amt"},   {8, "Box8Amt"},   {9, "Box9Amt"},
                                                 {10, "Box10Amt"}, {11, "Box11Amt"}, {13, "SWWithheldAmt"}};
    for (const auto& [slot, field] : boxes) {
        // Negative amounts reduce the total. Box 1 gives 0.00 + 100.00 + 1.00 = 101.00 for filer
        // 1, -20.00 for filer 2 and 81.00 for the run.
        Decimal sum;
        for (const Form& f : forms) sum += amountOf(f, field);
        out["?TOTALFORBOX_" + std::to_string(slot)] = pic("@N(20.2)", sum);
    }
    std::int64_t noTin = 0, notices = 0, fatca = 0;
    for (const Form& f : forms) {
        // The comparison adds 1 when it is true. A TIN of spaces counts as missing just like an
        // empty one: the fixture has one of each, so the run expects 2.
        noTin += textOf(f, "RcpTIN").find_first_not_of(' ') == std::string::npos;
        // Adds the stored value instead of counting forms, unlike the missing TINs above.
        notices += numberOf(f, "TinNotice");
        fatca += numberOf(f, "FatcaChk");
    }
    // Counts the forms whatever their amounts: 3 for filer 1, 2 for filer 2 and 5 for the run.
    out["?TOTALFORBOX_30"] = pic("@N9", static_cast<std::int64_t>(forms.size()));
    out["?TOTALFORBOX_31"] = pic("@N9", noTin);
    out["?TOTALFORBOX_32"] = pic("@N9", notices);
    out["?TOTALFORBOX_40"] = pic("@N9", fatca);
    // Depends on the year set in SetUp; changing one means changing the other and the header
    // check.
    out["?STRINGFOOTERTAXYEAR"] = "Box 1: OID for 2023";
    return out;
}

// The breakdown lines of a set of forms: one per (state, state ID), blank state first.
std::vector<std::string> stateLinesOf(const std::vector<Form>& forms) {
    // The state ID is part of the key, so NY-1 and NY-2 stay on separate lines under the same
    // state name. Filer 1 gives a blank-state line with count 1 and an NY-1 line with 5.00 + 10.00
    // = 15.00 and count 2.
    std::map<std::pair<std::string, std::string>, std::pair<Decimal, int>> rows;
    for (const Form& f : forms) {
        auto& r = rows[{textOf(f, "SWState"), textOf(f, "SWStateID")}];
        r.first += amountOf(f, "SWWithheldAmt");
        r.second += 1;
    }
    // A state missing from this table makes names.at throw, so extend it along with the forms.
    const std::map<std::string, std::string> names = {{"", "(not specified)"}, {"NY", "NY - New York"}, {"XX", "XX - (not found)"}};
    std::vector<std::string> out = {"T", "H"};
    // The third field is the constant 0.00 on these lines, as no field of the forms feeds it; the
    // withholding and the count follow.
    for (const auto& [k, v] : rows)
        out.push_back(names.at(k.first) + "|" + k.second + "|0.00|" + pic("@n17.2", v.first) + "|" + std::to_string(v.second));
    return out;
}

TEST_F(Form1099OIDTest, TwoFilersDetailTotalsStatesAndCaptions) {
    const auto all = runOID(kForms);

    const auto details = only(all, "?DETAILBAND");
    // Must stop here on a mismatch, because the loop below indexes both lists together.
    ASSERT_EQ(details.size(), kForms.size());
    // Pairs bands and forms by position, which works because kForms is already in print order.
    for (std::size_t i = 0; i < kForms.size(); ++i) expectTexts(details[i], detailOf(kForms[i]), "form " + std::to_string(i + 1));
    // Box 1 prints a zero amount, Box 10 alone is blank when zero.
    EXPECT_EQ(details[0].text.at("?FORM1099OID:BOX1AMT:3"), "0.00");
    // The first form has a zero Box 1 and no Box 10, so the two treatments of zero show up on the
    // same band.
    EXPECT_EQ(details[0].text.at("?FORM1099OID:BOX10AMT"), "");

    const auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 3u) << "filer 1, filer 2, grand totals";
    expectTexts(totals[0], totalsOf(ofFiler(kForms, 1)), "filer 1");
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_32"), "3") << "a 2nd TIN notice of 2 adds 2";
    expectTexts(totals[1], totalsOf(ofFiler(kForms, 2)), "filer 2");
    expectTexts(totals[2], totalsOf(kForms), "grand totals");

    std::vector<std::string> want;
    // The run's breakdown is computed from all forms, not added up from the filer lists, and is
    // expected last.
    for (const auto& part : {stateLinesOf(ofFiler(kForms, 1)), stateLinesOf(ofFiler(kForms, 2)), stateLinesOf(kForms)})
        want.insert(want.end(), part.begin(), part.end());
    EXPECT_EQ(stateSequence(all), want);

    // The year is appended once, whatever the number of pages and totals bands.
    const auto headers = only(all, "?PAGEHEADER");
    // Without this, an empty list would let the loop pass with nothing checked.
    ASSERT_FALSE(headers.empty());
    for (const Band& b : headers) EXPECT_EQ(b.text.at("?STRINGHEADERTAXYEAR"), "Box 1: OID for 2023");
}

// Sets the second name and second address, which the plain forms leave out, to fill five lines.
// The other names and addresses come from the shared helper's defaults.
TEST_F(Form1099OIDTest, FiveRecipientLinesShow) {
    Form f{1, {{"RcpTIN", std::string("111223333")}, {"RcpName2", std::string("In trust for")},
               {"RcpAdd2", std::string("Suite 5")}}};
    const auto details = only(runOID({f}), "?DETAILBAND");
    ASSERT_EQ(details.size(), 1u);
    std::vector<std::string> lines;
    // Reads the sixth line too: at() throws if its label is missing, though its text is not
    // compared.
    for (int i = 1; i <= 6; ++i) lines.push_back(details[0].text.at("?CURRENTRCP:PRINTLINE" + std::to_string(i)));
    EXPECT_EQ(lines[0], "Pat Payee 1");
    EXPECT_EQ(lines[1], "In trust for");
    EXPECT_EQ(lines[2], "1 Main St");
    EXPECT_EQ(lines[3], "Suite 5");
    // Looks for the city inside the line, leaving the rest of its layout open.
    EXPECT_NE(lines[4].find("Albany"), std::string::npos);
}

// Runs that differ from the plain one in one option; the totals and the breakdown never do.
TEST_F(Form1099OIDTest, TotalsOnlyAndOneFiler) {
    struct Case {
        const char* name;
        bool totalsOnly;
        bool oneFiler;
    };
    for (const Case c : {Case{"totals only", true, false}, Case{"one filer", false, true}}) {
        SCOPED_TRACE(c.name);
        // Gives each case a fresh fixture. The order matters: TearDown restores the year first, so
        // SetUp saves the real one again. SetUp alone would save 2023 and leave it behind at the
        // end. The pair also ends on SetUp, which matches the TearDown the framework runs after
        // the test.
        TearDown();
        SetUp();
        const std::vector<Form> forms = c.oneFiler ? ofFiler(kForms, 1) : kForms;
        const auto all = runOID(forms, [&](TypeRptJobParms& j) { j.PrintTotalsOnly = c.totalsOnly ? 1 : 0; });
        // Totals only expects no detail band; the single-filer case expects filer 1's three.
        EXPECT_EQ(only(all, "?DETAILBAND").size(), c.totalsOnly ? 0u : forms.size());
        const auto totals = only(all, "?REPORTTOTALS");
        if (c.oneFiler) {
            // With one filer a grand total would repeat the filer's, so one band is expected and
            // the breakdown appears once.
            ASSERT_EQ(totals.size(), 1u) << "no grand totals";
            expectTexts(totals[0], totalsOf(forms), "filer 1");
            EXPECT_EQ(stateSequence(all), stateLinesOf(forms));
        } else {
            ASSERT_EQ(totals.size(), 3u);
            // The figures are the same as with details printed, so leaving out the detail bands
            // must not skip the summing.
            expectTexts(totals[2], totalsOf(forms), "grand totals");
            std::vector<std::string> want;
            for (const auto& part : {stateLinesOf(ofFiler(forms, 1)), stateLinesOf(ofFiler(forms, 2)), stateLinesOf(forms)})
                want.insert(want.end(), part.begin(), part.end());
            EXPECT_EQ(stateSequence(all), want);
        }
    }
}

// The query wizard's field list: 58 items of nine fields; the item of Form1099OID:Box10Amt as the form has it.
TEST(Form1099OIDFieldList, ItemsAndOneRow) {
    kel::test::member_values::expectFieldList(kel::reports::Form1099OIDMember().fieldDescriptor, 58, "Form1099OID:Box10Amt", "Box 10: Bond premium (2016 & up)");
}

}  // namespace
