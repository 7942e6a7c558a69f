// Form 1099-K end to end: two filers through the router; the detail blocks (the transaction type,
// the merchant code with its leading zeros, monthly amounts blank when zero), each filer's totals
// and state breakdown, the run totals with the merged breakdown, and the filer-type line of every
// page header; the filer-type and transaction-type texts as tables; the query wizard's list.
#include <gtest/gtest.h>

#include <algorithm>

#include "reports/base/library.h"
#include "platform/dict/builder.h"
#include "platform/dict/dict.h"
#include "platform/dict/filer.h"
#include "platform/querywizard/querywizard.h"
#include "reports/forms/form1099k/form1099k.h"
#include "tests/reports_members/member_fixture.h"
#include "tests/reports_members/member_run.h"

namespace {

using namespace kel::test::members;
using kel::test::Band;

// One letter for each month, used as the suffix in the names of the Box 5 fields.
const char kMonths[] = "abcdefghijkl";
// Takes 0 to 11: month(0) is "Box5aAmt" and month(11) is "Box5lAmt". An index of 12 would put the
// closing zero of the array into the name.
std::string month(int i) { return std::string("Box5") + kMonths[i] + "Amt"; }

// In the order the report lists them: filer, then TIN.
const std::vector<Form> kForms = {
    {1, {{"RcpTIN", std::string("")}, {"Box1Amt", std::string("1200.00")}, {"Box1bAmt", std::string("200.00")},
         {"Box2Num", std::int64_t{742}}, {"Box3Num", std::int64_t{31}}, {"Box4Amt", std::string("12.00")},
         {"Box5aAmt", std::string("100.00")}, {"Box5lAmt", std::string("1100.00")}, {"SWState", std::string("CA")},
         {"SWStateID", std::string("123")}, {"SWWithheldAmt", std::string("5.00")}, {"BoxPayCardChk", std::int64_t{1}},
         {"Box3rdPartyChk", std::int64_t{1}}, {"TinNotice", std::int64_t{1}}}},
    {1, {{"RcpTIN", std::string("111223333")}, {"Box1Amt", std::string("-40.00")}, {"Box3Num", std::int64_t{2}},
         {"Box5fAmt", std::string("-40.00")}, {"SWState", std::string("CA")}, {"SWStateID", std::string("456")},
         {"SWWithheldAmt", std::string("1.25")}, {"BoxPayCardChk", std::int64_t{1}}}},
    {1, {{"RcpTIN", std::string("222334444")}, {"Box1Amt", std::string("10.00")}, {"Box2Num", std::int64_t{5411}},
         {"SWState", std::string("CA")}, {"SWStateID", std::string("123")}, {"SWWithheldAmt", std::string("2.00")}}},
    {2, {{"RcpTIN", std::string("   ")}, {"Box1Amt", std::string("7.50")}, {"Box3Num", std::int64_t{1}},
         {"Box5gAmt", std::string("7.50")}, {"Box3rdPartyChk", std::int64_t{1}}}},
    {2, {{"RcpTIN", std::string("333445555")}, {"Box2Num", std::int64_t{1}}, {"Box4Amt", std::string("3.00")},
         {"SWState", std::string("XX")}, {"SWStateID", std::string("X-9")}, {"SWWithheldAmt", std::string("0.75")},
         {"BoxPayCardChk", std::int64_t{1}}}},
};

// Works out the texts of one detail block from the fixture form, keyed by control label.
std::map<std::string, std::string> detailOf(const Form& f) {
    // The merchant code picture pads to four digits and blanks a zero, so 742 gives "0742" and a
    // missing code gives "". For the transaction type the third-party box is asked first, so it
    // wins when both boxes are ticked, as in the first form.
    std::map<std::string, std::string> out = {
        {"?FORM1099K:BOX1AMT", pic("@n(18.2)", amountOf(f, "Box1Amt"))},
        {"?FORM1099K:BOX1BAMT", pic("@n(18.2)", amountOf(f, "Box1bAmt"))},
        {"?FORM1099K:BOX2NUM", pic("@N04B", numberOf(f, "Box2Num"))},
        {"?FORM1099K:BOX3NUM", pic("@n17b", numberOf(f, "Box3Num"))},
        {"?FORM1099K:BOX4AMT", pic("@n(18.2)", amountOf(f, "Box4Amt"))},
        {"?FORM1099K:SWSTATE", textOf(f, "SWState")},
        {"?FORM1099K:SWSTATEID", textOf(f, "SWStateID")},
        {"?FORM1099K:SWWITHHELDAMT", pic("@n(18.2)", amountOf(f, "SWWithheldAmt"))},
        {"?FORM1099K:TINNOTICE", check(f, "TinNotice")},
        {"?DISPTRANSTYPE", numberOf(f, "Box3rdPartyChk") ? "3rd Party" : numberOf(f, "BoxPayCardChk") ? "Pay Card" : "-?-"},
    };
    for (int i = 0; i < 12; ++i) {
        std::string label = "?FORM1099K:" + month(i);
        // The global ::toupper is named because std::toupper has overloads and could not be passed
        // on without a cast. It turns "Box5aAmt" into "BOX5AAMT".
        std::transform(label.begin(), label.end(), label.begin(), ::toupper);
        // The B blanks a month without an amount; the other amounts of the block print their
        // zeros.
        out[label] = pic("@n(18.2)B", amountOf(f, month(i)));
    }
    return out;
}

// The form count is a parameter of its own because it is not always the size of `forms`: the block
// of filer 2 sums two forms but shows a count of 5.
std::map<std::string, std::string> totalsOf(const std::vector<Form>& forms, std::size_t formCount) {
    // Also used for Box3Num, which is a whole number; the picture of slot 20 then prints it
    // without decimals.
    auto sum = [&](const std::string& field) {
        Decimal s;
        for (const Form& f : forms) s += amountOf(f, field);
        return s;
    };
    // Converts the result to the 64-bit type that the whole-number pictures take here.
    auto count = [&](const std::function<bool(const Form&)>& p) {
        return static_cast<std::int64_t>(std::count_if(forms.begin(), forms.end(), p));
    };
    // Slots 31 to 34 count forms: blank TIN, no merchant code, third party, and pay card without
    // third party. A form with both boxes ticked falls under third party alone, so filer 1 has 1
    // in slot 33 and 1 in slot 34 although two of its forms have the pay card box set.
    std::map<std::string, std::string> out = {
        {"?TOTALFORMCOUNT", pic("@N9", static_cast<std::int64_t>(formCount))},
        {"?TOTALFORBOX_1", pic("@n(20.2)", sum("Box1Amt"))},
        {"?TOTALFORBOX_2", pic("@n(20.2)", sum("Box1bAmt"))},
        {"?TOTALFORBOX_15", pic("@n(20.2)", sum("Box4Amt"))},
        {"?TOTALFORBOX_16", pic("@n(20.2)", sum("SWWithheldAmt"))},
        {"?TOTALFORBOX_20", pic("@n20", sum("Box3Num"))},
        {"?TOTALFORBOX_31", pic("@N9", count([](const Form& f) { return textOf(f, "RcpTIN").find_first_not_of(' ') == std::string::npos; }))},
        {"?TOTALFORBOX_32", pic("@N9", count([](const Form& f) { return numberOf(f, "Box2Num") == 0; }))},
        {"?TOTALFORBOX_33", pic("@N9", count([](const Form& f) { return numberOf(f, "Box3rdPartyChk") != 0; }))},
        {"?TOTALFORBOX_34", pic("@N9", count([](const Form& f) { return !numberOf(f, "Box3rdPartyChk") && numberOf(f, "BoxPayCardChk"); }))},
        {"?TOTALFORBOX_35", "0"},
    };
    // The twelve months fill slots 3 to 14, between Box 1b in slot 2 and Box 4 in slot 15. These
    // pictures have no B, so an empty month prints 0.00 here.
    for (int i = 0; i < 12; ++i) out["?TOTALFORBOX_" + std::to_string(3 + i)] = pic("@n(20.2)", sum(month(i)));
    return out;
}

// Groups by state and state ID together, so one state can have several lines. For filer 1 the two
// forms with CA and 123 make one line of 5.00 + 2.00 = 7.00 with a count of 2, and CA with 456
// stays apart with 1.25. The map gives the order, blank state first.
std::vector<std::string> stateLinesOf(const std::vector<Form>& forms) {
    std::map<std::pair<std::string, std::string>, std::pair<Decimal, int>> rows;
    for (const Form& f : forms) {
        auto& r = rows[{textOf(f, "SWState"), textOf(f, "SWStateID")}];
        r.first += amountOf(f, "SWWithheldAmt");
        r.second += 1;
    }
    // A new state in kForms needs an entry here, since at() throws for an unknown key.
    const std::map<std::string, std::string> names = {{"", "(not specified)"}, {"CA", "CA - California"}, {"XX", "XX - (not found)"}};
    std::vector<std::string> out = {"T", "H"};
    for (const auto& [k, v] : rows)
        out.push_back(names.at(k.first) + "|" + k.second + "|-|" + pic("@n17.2", v.first) + "|" + std::to_string(v.second));  // income hidden
    return out;
}

// Adds the filer and product records that the report library is started with, which the filer-type
// line of the page header depends on.
class Form1099KTest : public MemberRun {
protected:
    void SetUp() override {
        // The base fixture has to be up first; the filer is then filled before it is handed to the
        // library.
        MemberRun::SetUp();
        // Type 3 together with the name gives the header text "TPP with PSE: Northwind Payments"
        // checked below.
        filer_.PayEntityType = 3;
        filer_.PSEName = "Northwind Payments";
        kel::base::KELRPT::INITDLL(&filer_, &product_);
    }
    // Undoes SetUp in reverse order. The library is reset while filer_ and product_, whose
    // addresses it was given, still exist.
    void TearDown() override {
        kel::base::ResetLibraryForTests();
        MemberRun::TearDown();
    }
    // This form has no transaction rows, so the callback that would add further data is empty.
    std::vector<Band> run1099K(const std::vector<Form>& forms, const std::function<void(TypeRptJobParms&)>& tweak = {}) {
        return runForms("Form1099K", 32, forms, {}, tweak);
    }
    kel::dict::FilerClass filer_;  // no filer loaded: the filer lines come from Filers
    kel::dict::ProductClass product_;
};

TEST_F(Form1099KTest, TwoFilersDetailTotalsStatesAndFilerType) {
    const auto all = run1099K(kForms);

    const auto details = only(all, "?DETAILBAND");
    // Guards the indexing below, where block i is compared with form i.
    ASSERT_EQ(details.size(), kForms.size());
    for (std::size_t i = 0; i < kForms.size(); ++i) expectTexts(details[i], detailOf(kForms[i]), "form " + std::to_string(i + 1));
    // The computed texts above were already compared; these literals make sure that the pictures
    // themselves do what is meant, so a wrong expectation can't hide behind the same formatting
    // code.
    EXPECT_EQ(details[0].text.at("?FORM1099K:BOX2NUM"), "0742");
    EXPECT_EQ(details[0].text.at("?DISPTRANSTYPE"), "3rd Party") << "both boxes: third party";
    EXPECT_EQ(details[1].text.at("?FORM1099K:BOX2NUM"), "") << "no merchant code prints blank";
    EXPECT_EQ(details[1].text.at("?FORM1099K:BOX5AAMT"), "") << "a zero month prints blank";
    EXPECT_EQ(details[2].text.at("?DISPTRANSTYPE"), "-?-");
    // Six recipient lines: name, street, then city, state and ZIP on a line of their own.
    EXPECT_EQ(details[0].text.at("?CURRENTRCP:PRINTLINE1"), "Pat Payee 1");
    EXPECT_EQ(details[0].text.at("?CURRENTRCP:PRINTLINE2"), "1 Main St");
    // Looks for the city alone, so the layout of state and ZIP on that line is left open.
    EXPECT_NE(details[0].text.at("?CURRENTRCP:PRINTLINE3").find("Albany"), std::string::npos);
    EXPECT_EQ(details[0].text.count("?CURRENTRCP:PRINTLINE6"), 1u);

    const auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 3u) << "filer 1, filer 2, grand totals";
    // The two filers are taken apart once, for the totals and again for the state breakdowns.
    const auto first = ofFiler(kForms, 1), second = ofFiler(kForms, 2);
    expectTexts(totals[0], totalsOf(first, first.size()), "filer 1");
    // The form count runs on over the filers; the box totals start again.
    expectTexts(totals[1], totalsOf(second, kForms.size()), "filer 2");
    expectTexts(totals[2], totalsOf(kForms, kForms.size()), "grand totals");
    // Slot 5 is the third month, Box5cAmt, which no form of the fixture fills.
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_5"), "0.00") << "a zero monthly total prints its value";
    // The sum of 31 and 2; the third form has no transaction count.
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_20"), "33") << "transactions are whole numbers";

    std::vector<std::string> want;
    // One breakdown for each filer, then the merged one. In the merged one the lines are grouped
    // anew over all five forms, not copied from the two before.
    for (const auto& part : {stateLinesOf(first), stateLinesOf(second), stateLinesOf(kForms)}) want.insert(want.end(), part.begin(), part.end());
    EXPECT_EQ(stateSequence(all), want);

    const auto headers = only(all, "?PAGEHEADER");
    // Without this check the loop below would pass even if no header had been printed.
    ASSERT_FALSE(headers.empty());
    for (const Band& h : headers) EXPECT_EQ(h.text.at("?FLRTYPE"), "TPP with PSE: Northwind Payments");
}

TEST_F(Form1099KTest, TotalsOnlyKeepsTotalsAndStates) {
    const auto all = run1099K(kForms, [](TypeRptJobParms& j) { j.PrintTotalsOnly = 1; });
    EXPECT_TRUE(only(all, "?DETAILBAND").empty());
    const auto totals = only(all, "?REPORTTOTALS");
    // Stops before the third block is indexed.
    ASSERT_EQ(totals.size(), 3u);
    // With the detail left out the sums, the count of 5 and the breakdowns below must be the same
    // as in the full listing.
    expectTexts(totals[2], totalsOf(kForms, kForms.size()), "grand totals");
    std::vector<std::string> want;
    for (const auto& part : {stateLinesOf(ofFiler(kForms, 1)), stateLinesOf(ofFiler(kForms, 2)), stateLinesOf(kForms)})
        want.insert(want.end(), part.begin(), part.end());
    EXPECT_EQ(stateSequence(all), want);
}

TEST(Form1099KTexts, FilerTypeLine) {
    using kel::reports::Form1099KFilerType;
    // Long enough to go past the end of the line: the text is cut at 55 characters, of which "EPF
    // with PSE: " takes 14, so 41 of the 60 letters remain.
    const std::string longName(60, 'N');
    // Type 1 ignores the name and keeps its trailing blank. Types 2 and 3 need a name and print a
    // marker when it is empty, and other values are shown as a number.
    const struct {
        kel::rt::BYTE type;
        std::string name, line;
    } cases[] = {
        {1, "", "Payment Settlement Entity (PSE) "},
        {1, "Northwind", "Payment Settlement Entity (PSE) "},
        {2, "", "EPF with PSE: *INVALID/MISSING*"},
        {3, "Northwind", "TPP with PSE: Northwind"},
        {0, "Northwind", "*Unknown Payment Entity Value: 0"},
        {9, "", "*Unknown Payment Entity Value: 9"},
        {2, longName, ("EPF with PSE: " + longName).substr(0, 55)},
    };
    // The cast makes a failure message show the type as a number; a byte would be streamed as a
    // character.
    for (const auto& c : cases) EXPECT_EQ(Form1099KFilerType(c.type, c.name), c.line) << int(c.type) << " " << c.name;
}

TEST(Form1099KTexts, TransactionType) {
    using kel::reports::Form1099KTransType;
    // The pay card flag comes first and the third-party flag second. The second one decides when
    // both are set, and the next line shows that a value other than 1 counts as set too.
    EXPECT_EQ(Form1099KTransType(1, 1), "3rd Party");
    EXPECT_EQ(Form1099KTransType(0, 2), "3rd Party");
    EXPECT_EQ(Form1099KTransType(1, 0), "Pay Card");
    EXPECT_EQ(Form1099KTransType(0, 0), "-?-");
}

// The query wizard's list: 62 items, 3,830 characters, each naming a column of the form table.
TEST(Form1099KFieldList, SixtyTwoItemsOfTheTable) {
    // The table definitions are looked up through the current database, so a fixture has to be
    // started and committed first, even though the test stores no forms.
    kel::dict::DataBuilder b;
    kel::testing::startFixture("form1099k_fields", b);
    b.commit();
    const auto& m = kel::reports::Form1099KMember();
    EXPECT_EQ(m.queryLabel, "FORM1099K");
    EXPECT_EQ(m.fieldDescriptor.size(), 3830u);
    const auto entries = kel::qw::parseFieldDescriptor(m.fieldDescriptor);
    ASSERT_EQ(entries.size(), 62u);
    const kel::dict::TableDef* table = kel::dict::Database::current().table("Form1099K");
    ASSERT_NE(table, nullptr);
    for (const auto& e : entries) {
        const std::string name(e.QWFLDNAME.clip());
        // rfind from position 0 tests whether the name starts with the prefix. The prefix has 10
        // characters, which is why substr(10) leaves the bare column name for the lookup.
        ASSERT_EQ(name.rfind("Form1099K:", 0), 0u) << name;
        EXPECT_NE(table->column(name.substr(10)), nullptr) << name;
    }
    // Indexes count from 0, so 43 is the 44th item and 61 the last; the size check above makes
    // both valid.
    EXPECT_EQ(entries[43].QWFLDNAME.clip(), "Form1099K:Box3Num");
    EXPECT_EQ(entries[43].QWFLDPICTURE.clip(), "@n_11b");
    EXPECT_EQ(entries[43].QWFLDLENGTH, 13);
    EXPECT_EQ(entries[61].QWFLDCONTROL, 2);
    EXPECT_EQ(entries[61].QWFLDOPTIONS.clip(), std::string("Box 3rd Party Chk:"));
    // A plain TEST has no TearDown, so what startFixture set up for this thread is reset by hand.
    kel::testing::resetThread();
}

}  // namespace
