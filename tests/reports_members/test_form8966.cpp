// Form 8966 end to end through the router: the detail block with its category, intermediary and
// owner texts, the per-filer and run totals, the skips, mode 48's texts, totals-only runs, and
// the query wizard's field list. Expected values are computed here from the fixture.
#include <gtest/gtest.h>

#include <map>

#include "platform/dict/globals.h"
#include "platform/querywizard/querywizard.h"
#include "reports/forms/form8966/form8966.h"
#include "tests/reports_members/member_run.h"

namespace {

using namespace kel::test::members;
using kel::test::Band;

// These two helpers give the fixture's literals the exact types std::string and std::int64_t; a
// bare literal would be a const char pointer or an int.
std::string s(const char* v) { return std::string(v); }
std::int64_t i(std::int64_t v) { return v; }

// In the order the report lists them (order 25: filer, then TIN, a blank one first); the voided
// one never prints.
const std::vector<Form> kForms = {
    {1, {{"RcpTIN", s("")}, {"Box1Chk1", i(1)}, {"Box2Num", i(1200000)}, {"Box3AmtP4", s("99999999999.99")},
         {"NqiName1", s("Alpha Fund")}, {"NqiName3", s("c/o Beta")}, {"OwnerTIN", s("222334444")}, {"OwnerTinType", i(2)}}},
    {1, {{"RcpTIN", s("111223333")}, {"RcpAccount", s("ACCT-1")}, {"Box1Chk2", i(1)}, {"Box1Chk4", i(1)},
         {"Box5Chk3", i(1)}, {"Box5Chk5", i(1)}, {"Box2Str", s("USD")}, {"Box5Str", s("EUR")}, {"Box2Num", i(3)},
         {"Box3AmtP4", s("1000.00")}, {"Box3AmtP5", s("250.50")}, {"Box4Amt", s("-75.25")}, {"Box4aAmt", s("10.00")},
         {"Box4bAmt", s("20.00")}, {"Box4cAmt", s("30.00")}, {"Box4dAmt", s("40.00")},
         {"NqiName2", s("Second Line Trust   ")}, {"NqiTIN", s("987654321")}, {"NqiGIIN", s("98Q96B.00000.LE.250")},
         {"NqiAdd1", s("12 Harbour Rd")}, {"NqiCity", s("Hamilton")}, {"NqiState", s("HM")}, {"NqiZip", s("HM 11")},
         {"OwnerTIN", s("123456789")}, {"OwnerTinType", i(1)}, {"OwnerName", s("Olive Owner")}, {"OwnerCity", s("Reno")},
         {"OwnerState", s("NV")}, {"OwnerZip", s("89501")}, {"FormCategory", s("FATCA")}, {"FilerDept", s("")}}},
    {1, {{"RcpTIN", s("999887777")}, {"Void", i(1)}, {"Box3AmtP4", s("5.00")}}},
    {2, {{"RcpTIN", s("333445555")}, {"Box1Chk6", i(1)}, {"Box5Chk1", i(1)}, {"Box2Num", i(2)}, {"Box4dAmt", s("0.01")}}},
};
// Positions in kForms of the forms that are printed, leaving out the voided one at 2. The n-th
// detail band belongs to kForms[kPrinted[n]], so this list must be kept in step when forms are
// added or voided.
const std::size_t kPrinted[] = {0, 1, 3};

// Slot numbers of the totals and the fields they sum. They are not box numbers beyond the second:
// slot 5 is Box 4 and slots 6 to 9 are Boxes 4a to 4d.
const std::pair<int, const char*> kSlots[] = {{2, "Box2Num"}, {3, "Box3AmtP4"}, {4, "Box3AmtP5"}, {5, "Box4Amt"},
                                              {6, "Box4aAmt"}, {7, "Box4bAmt"}, {8, "Box4cAmt"}, {9, "Box4dAmt"}};

// Takes positions in kForms, not forms, so the caller decides which ones count. The form count is
// a separate argument because it runs on across filers while the sums start again for each.
std::map<std::string, std::string> totalsOf(const std::vector<std::size_t>& forms, std::int64_t count) {
    std::map<std::string, std::string> out;
    for (const auto& [slot, field] : kSlots) {
        Decimal sum;
        for (std::size_t f : forms) sum += amountOf(kForms[f], field);
        // This picture lacks the trailing B of the detail amounts, so a total of zero is expected
        // as a printed zero.
        out["?TOTALFORBOX_" + std::to_string(slot)] = pic("@N(_23.2)", sum);
    }
    std::int64_t missing = 0;
    for (std::size_t f : forms) missing += textOf(kForms[f], "RcpTIN").empty() ? 1 : 0;
    out["?TOTALFORBOX_26"] = pic("@N7", missing);
    out["?TOTALFORMCOUNT"] = pic("@N7", count);
    return out;
}

class Form8966Test : public MemberRun {
protected:
    // Runs the whole fixture as form type 38. The callback can change the job and also set the
    // filter globals before the report is produced.
    std::vector<Band> run8966(const std::function<void(TypeRptJobParms&)>& tweak = {}) {
        return runForms("Form8966", 38, kForms, {}, tweak);
    }
};

TEST_F(Form8966Test, TwoFilersWithTheirTextsAndTotals) {
    const auto all = run8966();
    const auto details = only(all, "?DETAILBAND");
    ASSERT_EQ(details.size(), 3u);
    // The texts the report composes from several fields, written out by hand, one entry per
    // printed form in the order of kPrinted.
    struct Want {
        const char* box1;
        const char* box5;
        const char* nqiName;
        const char* nqiAddress;
        const char* ownerTin;
    } want[] = {
        {"Recalcitrant acct. holders with U.S. Indicia", "Not Applicable", "Alpha Fund\r\nc/o Beta", "", "222-33-4444"},
        // Box 1: order 2 (Chk4) before order 3 (Chk2); Box 5: Chk5 (order 4) before Chk3 (order 5).
        {"Recalcitrant acct. holders without U.S. Indicia", "Specified US Person", "Second Line Trust",
         "12 Harbour Rd\r\nHamilton, HM HM 11", "12-3456789"},
        {"Recalcitrant acct. holders that are passive NFFEs", "Owner-Documented FFI with specified US owner(s)", "", "", ""},
    };
    for (std::size_t n = 0; n < 3; ++n) {
        const Form& f = kForms[kPrinted[n]];
        expectTexts(details[n],
                    {{"?BOX1STR", want[n].box1},
                     {"?BOX5STR", want[n].box5},
                     {"?NQINAME", want[n].nqiName},
                     {"?NQIADDRESS", want[n].nqiAddress},
                     {"?FORM8966:OWNERTIN", want[n].ownerTin},
                     {"?FORM8966:NQITIN", textOf(f, "NqiTIN")},  // as stored
                     {"?FORM8966:NQIGIIN", textOf(f, "NqiGIIN")},
                     {"?FORM8966:RCPACCOUNT", textOf(f, "RcpAccount")},
                     {"?FORM8966:BOX2STR", textOf(f, "Box2Str")},
                     {"?FORM8966:BOX5STR", textOf(f, "Box5Str")},
                     {"?FORM8966:BOX2NUM", pic("@n20", numberOf(f, "Box2Num"))},
                     {"?FORM8966:BOX3AMTP4", pic("@N(_23.2)B", amountOf(f, "Box3AmtP4"))},
                     {"?FORM8966:BOX4AMT", pic("@N(_23.2)B", amountOf(f, "Box4Amt"))},
                     {"?FORM8966:BOX4DAMT", pic("@N(_23.2)B", amountOf(f, "Box4dAmt"))},
                     {"?FORM8966:OWNERNAME", textOf(f, "OwnerName")},
                     {"?FORM8966:OWNERSTATE", textOf(f, "OwnerState")},
                     {"?FORM8966:FORMCATEGORY", textOf(f, "FormCategory")},
                     {"?FORM8966:FILERDEPT", textOf(f, "FilerDept")}},
                    "form " + std::to_string(n + 1));
    }
    EXPECT_EQ(details[0].text.at("?FORM8966:RCPTIN"), "");

    const auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 3u);
    expectTexts(totals[0], totalsOf({0, 1}, 2), "filer 1");
    expectTexts(totals[1], totalsOf({3}, 3), "filer 2");  // the count runs on, the amounts are the filer's
    // The voided form stays out of the sums too: slot 3 is 99999999999.99 plus 1000.00, that is
    // 100000000999.99, without the voided form's 5.00.
    expectTexts(totals[2], totalsOf({0, 1, 3}, 3), "grand totals");
    EXPECT_EQ(totals[2].text.at("?TOTALFORBOX_2"), "1200005.00");  // accounts, printed with two places
    EXPECT_TRUE(only(all, "?STATEDETAIL").empty());

    const auto header = only(all, "?PAGEHEADER");
    ASSERT_FALSE(header.empty());
    EXPECT_EQ(header[0].text.at("?STRINGTITLE"), "Print Session Summary");
}

// Makes three runs in one test. TearDown and SetUp are called by hand between them so that each
// run starts on a fresh fixture; the framework's own SetUp and TearDown enclose the whole
// sequence, which keeps the calls paired.
TEST_F(Form8966Test, TotalsOnlyAndModeFortyEight) {
    const auto full = run8966();
    // Held by value, so the first run's texts are still there for the comparison after its fixture
    // has been torn down.
    const auto fullTotals = only(full, "?REPORTTOTALS");
    TearDown();
    SetUp();
    const auto totalsOnly = run8966([](TypeRptJobParms& j) { j.PrintTotalsOnly = 1; });
    EXPECT_TRUE(only(totalsOnly, "?DETAILBAND").empty());
    const auto t = only(totalsOnly, "?REPORTTOTALS");
    ASSERT_EQ(t.size(), fullTotals.size());
    // Compares the complete text maps, so a label that is missing or extra in the totals-only run
    // fails as well as a changed amount. The size check above keeps the index within both lists.
    for (std::size_t n = 0; n < t.size(); ++n) EXPECT_EQ(t[n].text, fullTotals[n].text) << n;

    TearDown();
    SetUp();
    // Mode 48 is run for one filer, so the filter global is set along with the mode. The title and
    // the query text must then be those of the eFile report and not of the print session.
    const auto efile = run8966([](TypeRptJobParms& j) {
        j.ReportMode = 48;
        kel::dict::GLO::FilterFilerID = 1;
    });
    const auto header = only(efile, "?PAGEHEADER");
    ASSERT_FALSE(header.empty());
    EXPECT_EQ(header[0].text.at("?STRINGTITLE"), "eFile Extended Control Totals Report");
    EXPECT_EQ(header[0].text.at("?REPORTQUERY"), "All forms selected to eFile");
}

// The wizard offers the Country record's fields: a saved query on one of them is a filter the
// run can evaluate (the record as it stands, no country row read per form).
TEST_F(Form8966Test, AQueryOnTheCountryFieldsSelectsTheFilersForms) {
    const auto all = run8966([](TypeRptJobParms& j) {
        j.ReportMode = 5;
        kel::dict::GLO::FilterFilerID = 1;
        // Both conditions hold for a Country record with nothing in it, so the query should let
        // each of the filer's forms through. A field name the evaluator could not resolve would
        // not give this result.
        kel::dict::GLO::CurrentQuery = "COU:ProgID = 0 AND COU:CountryCode = ''";
    });
    const auto details = only(all, "?DETAILBAND");
    ASSERT_EQ(details.size(), 2u) << "the filer's two forms that are not voided";
    EXPECT_EQ(details[1].text.at("?FORM8966:RCPACCOUNT"), textOf(kForms[1], "RcpAccount"));
}

// Counts the descriptor's entries by kind and then spot-checks positions. The four kinds add up to
// the whole: 43 + 28 + 16 + 6 = 93.
TEST(Form8966Descriptor, NinetyThreeEntriesWithTheirControls) {
    const auto rows = kel::qw::parseFieldDescriptor(std::string(kel::reports::Form8966Member().fieldDescriptor));
    ASSERT_EQ(rows.size(), 93u);
    int textEntries = 0, numberEntries = 0, checks = 0, drops = 0;
    for (const auto& r : rows) {
        // The order of the tests matters: the control is looked at first, so a check box or drop
        // list is counted as such whatever its data type, and the type only splits the remaining
        // entries.
        if (r.QWFLDCONTROL == 2) ++checks;
        else if (r.QWFLDCONTROL == 3) ++drops;
        else if (r.QWFLDDATATYPE == 1) ++textEntries;
        else ++numberEntries;
    }
    EXPECT_EQ(textEntries, 43);
    EXPECT_EQ(numberEntries, 28);
    EXPECT_EQ(checks, 16);
    EXPECT_EQ(drops, 6);
    // The first, the seventh and the last name pin the order: a swap or shift that reaches one of
    // these places would leave the counts above unchanged but fail here.
    EXPECT_EQ(rows[0].QWFLDNAME.clip(), "COU:CountryCode");
    EXPECT_EQ(rows[6].QWFLDNAME.clip(), "Form8966:FilerDept");
    EXPECT_EQ(rows[92].QWFLDNAME.clip(), "Form8966:Box5Str");
}

}  // namespace
