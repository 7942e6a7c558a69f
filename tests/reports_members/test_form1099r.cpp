// The 1099-R report end to end: two filers through the router, with the per-form pictures of
// Box 2a, 9a and 9b, the transaction lines, the state breakdown with its distribution column,
// the filer and grand totals; then the options that leave parts out.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "reports/forms/control_totals.h"
#include "reports/forms/form1099r/form1099r.h"
#include "tests/reports_members/box_texts.h"

namespace {

using namespace kel::test::boxes;
using kel::rt::Decimal;
using kel::test::Band;

// Runs a fixed set of forms through the report and compares the captured bands with texts worked
// out from the same data. forms() supplies the forms and kAg the transaction rows, which addRows
// stores by form position; totalsOf and rowsOf then recompute what each totals band must show for
// one filer or for the whole run. Detail bands are matched to forms by index, so the data must
// stand in the order the report prints it. A few literal expectations pin results that would
// otherwise rest on the shared formatting and summing helpers alone.
constexpr std::int64_t kNewYearsEve2009 = 76339;  // 31 December 2009

// The list is built once and shared by the tests. Its order matters three ways: details[i] is
// compared with forms()[i], kAg refers to forms by position, and several assertions name
// details[0] to details[2] outright. A new form belongs at its filer and TIN position, and the kAg
// indexes and literal expectations must follow.
const std::vector<Form>& forms() {
    static const std::vector<Form> f = {
        // Filer 1: blank TIN first (the report is ordered by TIN).
        {1, {{"RcpTIN", std::string("")}, {"Box1Amt", std::string("1000.00")}, {"Box2aAmt", std::string("0.00")},
             {"Box2bChk1", std::int64_t{1}}, {"Box2bChk2", std::int64_t{1}}, {"Box4Amt", std::string("100.00")},
             {"Box7Str", std::string("7")}, {"Box7Chk", std::int64_t{1}}, {"FatcaChk", std::int64_t{1}},
             {"AuxAmt1", std::string("5.00")}, {"AuxAmt4", std::string("123.00")},
             {"SWState", std::string("NY")}, {"SWStateID", std::string("NY-1")}, {"SWWithheldAmt", std::string("10.00")},
             {"SWIncomeAmt", std::string("500.00")}, {"RcpName2", std::string("c/o Trustee")}, {"RcpName3", std::string("Line Three")},
             {"RcpName4", std::string("Line Four")}, {"RcpAdd2", std::string("Suite 9")}}},
        {1, {{"RcpTIN", std::string("111223333")}, {"Box2aAmt", std::string("0.00")}, {"Box9aNum", std::int64_t{10}},
             {"Box9bAmt", std::string("0.00")}, {"Box8Num", std::int64_t{25}}, {"SWState", std::string("NY")},
             {"SWStateID", std::string("NY-1")}, {"SWWithheldAmt", std::string("5.00")}, {"SWIncomeAmt", std::string("200.00")},
             {"BoxPaymentDate", kNewYearsEve2009}}},
        // Any value but 0 blanks Box 2a, yet only 1 is counted; without 9a a nonzero 9b still prints.
        {1, {{"RcpTIN", std::string("222334444")}, {"Box2bChk1", std::int64_t{2}}, {"Box9bAmt", std::string("7.50")},
             {"Box2aAmt", std::string("0.00")}, {"FatcaChk", std::int64_t{2}}}},
        {2, {{"RcpTIN", std::string("333445555")}, {"Box2aAmt", std::string("40.00")}, {"Box3Amt", std::string("1.00")},
             {"Box5Amt", std::string("2.00")}, {"Box6Amt", std::string("3.00")}, {"Box8Amt", std::string("-4.00")},
             {"Box10Amt", std::string("2.00")}, {"SWState", std::string("NY")}, {"SWStateID", std::string("NY-2")},
             {"SWWithheldAmt", std::string("1.00")}, {"SWIncomeAmt", std::string("50.00")},
             {"LWWithheldAmt", std::string("3.00")}, {"LWIncomeAmt", std::string("30.00")}, {"LWLocality", std::string("Albany")}}},
        {2, {{"RcpTIN", std::string("444556666")}, {"SWState", std::string("XX")}, {"SWStateID", std::string("X-9")},
             {"SWWithheldAmt", std::string("2.00")}}},
    };
    return f;
}

// Transactions: three under the first form (the second deleted), one under the fourth.
struct Ag {
    // Zero-based position in forms(), used both to find the stored form's id and to find its
    // filer.
    std::size_t form;
    // A status of 1 makes the row print as deleted. A date of 0 means that the row is stored
    // without an accounting date.
    std::int64_t seq, status, date;
    const char* box1;
    const char* box12;
};
// Filer 1 owns three rows and filer 2 one, so the count lines expect 3, 1 and 4. The deleted row
// is part of these counts.
const std::vector<Ag> kAg = {{0, 1, 0, kNewYearsEve2009, "400.00", "4.00"},
                             {0, 2, 1, kNewYearsEve2009, "300.00", "0.00"},
                             {0, 3, 0, 0, "300.00", "6.00"},
                             {3, 1, 0, kNewYearsEve2009, "-1.00", "1.00"}};

// ids must run parallel to forms(), because a.form indexes both.
void addRows(kel::dict::DataBuilder& b, const std::vector<std::int64_t>& ids) {
    for (const Ag& a : kAg) {
        kel::dict::Fields f = {{"Status", a.status}, {"Box1Amt", std::string(a.box1)}, {"Box12Amt", std::string(a.box12)}};
        // Leaving the field out, rather than storing 0, gives the row with sequence 3 no date at
        // all; its date column is expected to be empty.
        if (a.date) f.push_back({"AcctgDate", a.date});
        b.addTransaction("Ag1099R", ids[a.form], a.seq, f);
    }
}

// The transaction count is passed in because a Form does not hold its rows, and because the
// expected count drops to 0 when the options suppress them.
std::map<std::string, std::string> totalsOf(const std::vector<Form>& fs, int transactions) {
    std::map<std::string, std::string> out;
    const std::pair<int, const char*> boxes[] = {{1, "Box1Amt"},  {2, "Box2aAmt"},       {3, "Box3Amt"},   {4, "Box4Amt"},
                                                 {5, "Box5Amt"},  {6, "Box6Amt"},        {8, "Box8Amt"},   {9, "Box9bAmt"},
                                                 {10, "Box10Amt"}, {11, "AuxAmt1"},      {12, "SWWithheldAmt"},
                                                 {14, "SWIncomeAmt"}, {15, "LWWithheldAmt"}, {17, "LWIncomeAmt"}};
    // Slot 12, for example, sums SWWithheldAmt: 10.00 + 5.00 = 15.00 for filer 1, 1.00 + 2.00 =
    // 3.00 for filer 2 and 18.00 for the run. Slot 4 alone has a picture that blanks zero, so
    // filer 2, with no Box 4 amount, expects an empty text there while its other zero sums expect
    // 0.00.
    for (const auto& [slot, field] : boxes)
        out["?TOTALFORBOX_" + std::to_string(slot)] = pic(slot == 4 ? "@N(20.2)B" : "@N(20.2)", sumOf(fs, field));
    out["?TOTALFORBOX_30"] = pic("@N9", static_cast<std::int64_t>(fs.size()));
    // Only a truly empty TIN is counted here; one made of spaces would not be.
    out["?TOTALFORBOX_31"] = pic("@N9", countOf(fs, [](const Form& f) { return textOf(f, "RcpTIN").empty(); }));
    out["?TOTALFORBOX_32"] = pic("@n10", transactions);
    // Filer 1 holds the values 1, none and 2 in this box, which gives a count of 1. The detail
    // test treats the 2 as set when it picks the Box 2a picture, so the two rules must stay apart.
    out["?TOTALFORBOX_33"] = pic("@N9", countOf(fs, [](const Form& f) { return ticked(f, "Box2bChk1"); }));
    out["?TOTALFORBOX_34"] = pic("@N9", countOf(fs, [](const Form& f) { return ticked(f, "Box2bChk2"); }));
    out["?TOTALFORBOX_35"] = pic("@N9", countOf(fs, [](const Form& f) { return ticked(f, "Box7Chk"); }));
    out["?TOTALFORBOX_36"] = pic("@N9", countOf(fs, [](const Form& f) { return ticked(f, "FatcaChk"); }));
    return out;
}

int rowsOf(int filer) {
    int n = 0;
    // The comparison adds 1 for a row whose form belongs to the filer and 0 otherwise, whatever
    // the row's status.
    for (const Ag& a : kAg) n += forms()[a.form].filer == filer;
    return n;
}

// Keyed by the state code on the form. The empty key serves the form that has no state, and XX
// stands for a code without a known name.
const std::map<std::string, std::string> kStateNames = {
    {"", "(not specified in Box 11)"}, {"NY", "NY - New York"}, {"XX", "XX - (not found)"}};

class Form1099RReport : public MemberTest {};

TEST_F(Form1099RReport, TwoFilersEndToEnd) {
    const auto all = runForms("Form1099R", 14, forms(), [](TypeRptJobParms& j) { j.PrintTransactions = 1; }, addRows);

    const auto details = only(all, "?DETAILBAND");
    // Fatal on purpose: the loop below indexes details by form and would run past the end if a
    // band were missing.
    ASSERT_EQ(details.size(), forms().size());
    for (std::size_t i = 0; i < forms().size(); ++i) {
        const Form& f = forms()[i];
        const auto& d = details[i].text;
        // Any nonzero value counts here, so the third form's 2 switches the Box 2a picture as
        // well.
        const bool notDetermined = numberOf(f, "Box2bChk1") != 0;
        const bool percent = numberOf(f, "Box9aNum") > 0;
        EXPECT_EQ(d.at("?FORM1099R:BOX1AMT"), pic("@N(18.2)", amountOf(f, "Box1Amt"))) << i;
        EXPECT_EQ(d.at("?FORM1099R:BOX2AAMT"), pic(notDetermined ? "@N(18.2)b" : "@N(18.2)", amountOf(f, "Box2aAmt"))) << i;
        EXPECT_EQ(d.at("?FORM1099R:BOX9ANUM"), pic(percent ? "@N3" : "@N3b", numberOf(f, "Box9aNum"))) << i;
        // The second form has a percentage of 10 and an amount of zero, so it expects 0.00. The
        // third has no percentage but 7.50, which prints because the b suffix blanks only zero.
        EXPECT_EQ(d.at("?FORM1099R:BOX9BAMT"), pic(percent ? "@N(18.2)" : "@N(18.2)b", amountOf(f, "Box9bAmt"))) << i;
        EXPECT_EQ(d.at("?FORM1099R:BOX8NUM"), pic("@n3b", numberOf(f, "Box8Num"))) << i;
        EXPECT_EQ(d.at("?FORM1099R:AUXAMT4"), pic("@N09B", amountOf(f, "AuxAmt4"))) << i;
        EXPECT_EQ(d.at("?FORM1099R:BOX2BCHK1"), check(f, "Box2bChk1")) << i;
        EXPECT_EQ(d.at("?FORM1099R:FATCACHK"), check(f, "FatcaChk")) << i;
        EXPECT_EQ(d.at("?FORM1099R:SWSTATE"), textOf(f, "SWState")) << i;
        EXPECT_EQ(d.at("?FORM1099R:BOXPAYMENTDATE"), pic("@D17B", numberOf(f, "BoxPaymentDate"))) << i;
    }
    // The pictures follow each form: a zero Box 2a is empty where "not determined" is set (any
    // value), printed where not; a zero Box 9b prints only with a 9a percentage.
    EXPECT_EQ(details[0].text.at("?FORM1099R:BOX2AAMT"), "");
    EXPECT_EQ(details[1].text.at("?FORM1099R:BOX2AAMT"), "0.00");
    EXPECT_EQ(details[2].text.at("?FORM1099R:BOX2AAMT"), "");
    EXPECT_EQ(details[1].text.at("?FORM1099R:BOX9BAMT"), "0.00");
    EXPECT_EQ(details[2].text.at("?FORM1099R:BOX9BAMT"), "7.50");
    // The picture fills with leading zeros to nine digits and drops the decimals, so 123.00
    // becomes 000000123.
    EXPECT_EQ(details[0].text.at("?FORM1099R:AUXAMT4"), "000000123");
    // Six recipient lines when the name and address fill them.
    EXPECT_FALSE(details[0].text.at("?CURRENTRCP:PRINTLINE6").empty());

    const auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 3u) << "filer 1, filer 2, grand totals";
    // The sets stand in the order of the bands: each filer with its own row count, then all forms
    // with all rows.
    const std::vector<std::pair<std::vector<Form>, int>> sets = {
        {ofFiler(forms(), 1), rowsOf(1)}, {ofFiler(forms(), 2), rowsOf(2)}, {forms(), static_cast<int>(kAg.size())}};
    for (std::size_t t = 0; t < 3; ++t)
        for (const auto& [label, want] : totalsOf(sets[t].first, sets[t].second))
            EXPECT_EQ(totals[t].text.at(label), want) << "totals band " << t << " " << label;
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_4"), "100.00");
    EXPECT_EQ(totals[1].text.at("?TOTALFORBOX_4"), "") << "a zero Box 4 total prints empty";
    EXPECT_EQ(totals[1].text.at("?TOTALFORBOX_3"), "1.00");

    // Each form's rows right under its detail band, in key order, a deleted one marked.
    std::vector<std::string> got;
    // Flattening the bands into one list, with a D for each detail band, lets a single comparison
    // check the rows' texts, their order and the form they stand under.
    for (const Band& b : all)
        if (b.band == "?DETAILBAND") got.push_back("D");
        else if (b.band == "?AG_DETAIL")
            got.push_back(b.text.at("?AG1099R:SEQID") + "|" + b.text.at("?AGDETAILSTAT") + "|" + b.text.at("?AG1099R:BOX1AMT") + "|" +
                          b.text.at("?AG1099R:BOX12AMT") + "|" + b.text.at("?AG1099R:SWINCOMEAMT"));
    // The deleted row keeps its amounts and shows the mark in place of its date. The last row's
    // -1.00 prints in parentheses. The final column is 0.00 throughout because addRows stores no
    // SWIncomeAmt.
    const std::vector<std::string> want = {"D", "1|12/31/2009|400.00|4.00|0.00", "2|*DELETED*|300.00|0.00|0.00",
                                           "3||300.00|6.00|0.00", "D", "D", "D", "1|12/31/2009|(1.00)|1.00|0.00", "D"};
    EXPECT_EQ(got, want);

    // Breakdowns: each filer's after its totals, the run's after the grand totals.
    std::vector<std::string> states;
    // The three expected lists are joined in print order, so a breakdown that is missing, repeated
    // or misplaced fails the comparison.
    for (const auto& part : {expectedStates(ofFiler(forms(), 1), kStateNames, "SWState", "SWStateID", "SWWithheldAmt", "SWIncomeAmt"),
                             expectedStates(ofFiler(forms(), 2), kStateNames, "SWState", "SWStateID", "SWWithheldAmt", "SWIncomeAmt"),
                             expectedStates(forms(), kStateNames, "SWState", "SWStateID", "SWWithheldAmt", "SWIncomeAmt")})
        states.insert(states.end(), part.begin(), part.end());
    EXPECT_EQ(stateSequence(all, true), states);
}

// What the options leave out, and what they keep: totals, counts and breakdowns stay.
TEST_F(Form1099RReport, OptionsThatLeavePartsOut) {
    struct Case {
        const char* name;
        kel::rt::BYTE totalsOnly, transactions;
        std::size_t details, rows;
        // Transaction counts expected in the two filer bands; the grand totals band must show
        // their sum.
        int count1, count2;
    };
    // In the last case transactions are asked for, yet no rows are expected, since the detail they
    // hang under is left out.
    const Case cases[] = {
        {"full run", 0, 1, 5, 4, rowsOf(1), rowsOf(2)},
        {"no transactions asked", 0, 0, 5, 0, 0, 0},
        {"totals only", 1, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework sets the fixture up once per test, not per loop pass. Each case
        // therefore closes the current state and opens a fresh one, and the framework's own final
        // TearDown matches the last SetUp.
        TearDown();
        SetUp();
        // The rows are stored in every case, so an expected count of 0 comes from the options and
        // not from empty data.
        const auto all = runForms("Form1099R", 14, forms(),
                                  [&](TypeRptJobParms& j) {
                                      j.PrintTotalsOnly = c.totalsOnly;
                                      j.PrintTransactions = c.transactions;
                                  },
                                  addRows);
        EXPECT_EQ(only(all, "?DETAILBAND").size(), c.details);
        EXPECT_EQ(only(all, "?AG_DETAIL").size(), c.rows);
        const auto totals = only(all, "?REPORTTOTALS");
        ASSERT_EQ(totals.size(), 3u);
        const int counts[] = {c.count1, c.count2, c.count1 + c.count2};
        const std::vector<Form> sets[] = {ofFiler(forms(), 1), ofFiler(forms(), 2), forms()};
        for (std::size_t t = 0; t < 3; ++t) {
            for (const auto& [label, want] : totalsOf(sets[t], counts[t])) EXPECT_EQ(totals[t].text.at(label), want) << t << label;
            // Only the presence of the line is checked, so it must stay in the band even where the
            // count is 0.
            EXPECT_TRUE(totals[t].text.count("?STRINGAGTOTAL")) << "the count line is always part of the band";
        }
        EXPECT_EQ(only(all, "?STATEDETAILHDR").size(), 3u);
    }
}

// With a single filer the run's totals would repeat the filer's. One totals band and one breakdown
// are expected, and the sequence comparison also rules out a second breakdown.
TEST_F(Form1099RReport, OneFilerHasNoGrandTotals) {
    const auto one = ofFiler(forms(), 1);
    const auto all = runForms("Form1099R", 14, one);
    EXPECT_EQ(only(all, "?REPORTTOTALS").size(), 1u);
    EXPECT_EQ(stateSequence(all, true), expectedStates(one, kStateNames, "SWState", "SWStateID", "SWWithheldAmt", "SWIncomeAmt"));
}

TEST(Form1099RMemberData, DescriptorAndPictures) {
    const auto& m = kel::reports::Form1099RMember();
    const std::string d(m.fieldDescriptor);
    // Each item ends with the byte AB and each of its nine fields with A6, so 68 items need 612
    // field marks. A new item changes both counts.
    EXPECT_EQ(std::count(d.begin(), d.end(), '\xAB'), 68);
    EXPECT_EQ(std::count(d.begin(), d.end(), '\xA6'), 68 * 9);
    // The literals are split after A6 because a hex escape takes in every hex digit that follows,
    // so a directly attached 0 or F would become part of the escape.
    EXPECT_NE(d.find("FATCA filing requirement checkbox\xA6" "0\xA6" "Form1099R:FatcaChk\xA6@n3\xA6" "1\xA6" "2\xA6" "1\xA6\xA6\xA6\xAB"),
              std::string::npos);
    EXPECT_NE(d.find("BoxPaymentDate\xA6" "0\xA6" "Form1099R:BoxPaymentDate\xA6@D2B\xA6"), std::string::npos);
    EXPECT_EQ(m.printLines, 6);
    EXPECT_EQ(m.layoutModule, "KelRpt$KelRpt013");
}

}  // namespace
