// Form 1099-MISC end to end: two filers through the router; the detail lines, the filer and grand
// totals (check-box counts add the byte), the state breakdowns with Box 18 income and Box 16
// withholding, the transaction lines, the extra column and the two optional-text lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/dict/globals.h"
#include "reports/forms/form1099misc/form1099misc.h"
#include "tests/reports_members/forms_ii_case.h"

namespace {

using namespace kel::test::forms_ii;
using kel::reports::Form1099MiscSettings;
using kel::test::Band;

// Pairs the number that ends a ?TOTALFORBOX_ label with the form field summed there. The detail
// expectations use the field name, the totals both parts. The numbers are report slots rather than
// box numbers throughout: Box15aAmt lands in slot 21, for example. A new amount column needs a row
// here to be checked in both places.
const char* const kAmountSlots[][2] = {{"1", "Box1Amt"},   {"2", "Box2Amt"},   {"3", "Box3Amt"},   {"4", "Box4Amt"},
                                       {"5", "Box5Amt"},   {"6", "Box6Amt"},   {"7", "Box7Amt"},   {"8", "Box8Amt"},
                                       {"10", "Box10Amt"}, {"13", "Box13Amt"}, {"14", "Box14Amt"}, {"16", "SWWithheldAmt"},
                                       {"18", "SWIncomeAmt"}, {"21", "Box15aAmt"}, {"22", "Box15bAmt"}, {"23", "XtraAmt1"}};

// Strips spaces from both ends. The npos test has to come first, because substr with that start
// would throw on a blank string. For "  ab " b is 2 and the last non-space is 3, so the length is
// 3 - 2 + 1 = 2.
std::string trimmedText(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

class Form1099Misc : public FormsIITest {
protected:
    // The two settings are static and outlive a test. Left on, they would make the extra column
    // appear in later tests that require its labels to be absent.
    void TearDown() override {
        Form1099MiscSettings::ShowXtraAmt1 = 0;
        Form1099MiscSettings::TitleXtraAmt1.clear();
        FormsIITest::TearDown();
    }
    // Builds the input forms together with the two functions that work out the expected texts from
    // them, so the expectations follow the fixture when an amount changes. The order of the forms
    // matters: the tests pair the detail bands with them by index.
    MemberCase Case() {
        MemberCase m;
        m.table = "Form1099Misc";
        m.formType = 10;
        m.forms = {
            {1, {{"RcpTIN", std::string("")}, {"Box1Amt", std::string("1200.00")}, {"Box7Amt", std::string("5000.00")},
                 {"Box9Chk", std::int64_t{1}}, {"TinNotice", std::int64_t{1}}, {"FatcaChk", std::int64_t{1}}, {"AuxChk1", std::int64_t{1}},
                 {"SWState", std::string("NY")}, {"SWStateID", std::string("NY-1")}, {"SWWithheldAmt", std::string("50.00")},
                 {"SWIncomeAmt", std::string("5000.00")}, {"XtraAmt1", std::string("7.00")},
                 {"OptionalText", std::string("First line of the optional text that goes on and on")}}},
            {1, {{"RcpTIN", std::string("111223333")}, {"Box2Amt", std::string("300.00")}, {"Box15aAmt", std::string("15.00")},
                 {"Box15bAmt", std::string("-2.00")}, {"Box9Chk", std::int64_t{2}}, {"SWWithheldAmt", std::string("5.00")},
                 {"SWIncomeAmt", std::string("100.00")}, {"OptionalText", std::string("Short text")}}},
            {2, {{"RcpTIN", std::string("333445555")}, {"Box3Amt", std::string("30.00")}, {"Box4Amt", std::string("4.00")},
                 {"Box5Amt", std::string("5.00")}, {"Box6Amt", std::string("6.00")}, {"Box8Amt", std::string("8.00")},
                 {"Box10Amt", std::string("10.00")}, {"Box13Amt", std::string("13.00")}, {"Box14Amt", std::string("14.00")},
                 {"SWState", std::string("NY")}, {"SWStateID", std::string("NY-1")}, {"SWWithheldAmt", std::string("7.00")},
                 {"SWIncomeAmt", std::string("70.00")}}},
            {2, {{"RcpTIN", std::string("444556666")}, {"SWState", std::string("XX")}, {"SWStateID", std::string("X-9")},
                 {"SWWithheldAmt", std::string("3.00")}, {"TinNotice", std::int64_t{1}}}},
        };
        // Gives the expected texts of one detail band, keyed by control label. Amounts share one
        // picture, so the slot table supplies them in a loop, while the check boxes and the state
        // are listed by hand.
        m.detail = [](const Form& f) {
            std::map<std::string, std::string> d = {{"?FORM1099MISC:BOX9CHK", check(f, "Box9Chk")},
                                                    {"?FORM1099MISC:FATCACHK", check(f, "FatcaChk")},
                                                    {"?FORM1099MISC:TINNOTICE", check(f, "TinNotice")},
                                                    {"?FORM1099MISC:SWSTATE", textOf(f, "SWState")}};
            for (const auto& s : kAmountSlots) {
                if (std::string(s[1]) == "XtraAmt1") continue;  // hidden with the extra column off
                std::string label = std::string("?FORM1099MISC:") + s[1];
                // The labels are upper case while the field names are mixed case: Box1Amt becomes
                // ?FORM1099MISC:BOX1AMT.
                std::transform(label.begin(), label.end(), label.begin(), ::toupper);
                d[label] = pic("@n(18.2)", amountOf(f, s[1]));
            }
            return d;
        };
        // Takes whichever forms a totals band covers, so the same arithmetic serves one filer or
        // the whole run.
        m.totals = [](const std::vector<Form>& forms) {
            std::map<std::string, std::string> t;
            // Slot 23 is left out because its label is missing while the extra column is off. Slot
            // 16 shows the sum at work: 50.00 + 5.00 = 55.00 for filer 1, and 65.00 for the run
            // once filer 2 adds 7.00 and 3.00.
            for (const auto& s : kAmountSlots)
                if (std::string(s[0]) != "23") t[std::string("?TOTALFORBOX_") + s[0]] = pic("@N(20.2)", sum(forms, s[1]));
            // The check boxes add their byte (a 2 adds 2).
            const std::pair<int, const char*> bytes[] = {{9, "Box9Chk"}, {12, "AuxChk1"}, {25, "TinNotice"}, {26, "FatcaChk"}};
            // Filer 1 has Box9Chk values 1 and 2, so slot 9 expects 3 although two forms carry the
            // mark.
            for (const auto& [slot, field] : bytes) {
                std::int64_t n = 0;
                for (const Form& f : forms) n += numberOf(f, field);
                t["?TOTALFORBOX_" + std::to_string(slot)] = pic("@n9", n);
            }
            // Unlike the check-box slots, this one counts forms. One form of filer 1 has a blank
            // TIN and none of filer 2 does, which gives 1, 0 and 1 for the run.
            t["?TOTALFORBOX_20"] = pic("@n9", count(forms, [](const Form& f) { return blank(textOf(f, "RcpTIN")); }));
            return t;
        };
        return m;
    }
    // Runs the report after attaching three transactions to the first form, ids[0]. They cover the
    // three status texts: a date, a deleted row, and a row with neither.
    std::vector<Band> Run(const MemberCase& m) {
        return runMember(m, [](kel::dict::DataBuilder& b, const std::vector<std::int64_t>& ids) {
            // The transaction has an extra amount of its own, so the check that the transaction
            // column is hidden is made against a row that has something to show.
            b.addTransaction("Ag1099Misc", ids[0], 1, {{"Status", std::int64_t{0}}, {"AcctgDate", kNewYearsEve2009}, {"Box1Amt", std::string("1000.00")},
                                                       {"XtraAmt1", std::string("7.00")}});
            b.addTransaction("Ag1099Misc", ids[0], 2, {{"Status", std::int64_t{1}}, {"Box1Amt", std::string("200.00")}});
            b.addTransaction("Ag1099Misc", ids[0], 3, {{"Status", std::int64_t{0}}, {"SWIncomeAmt", std::string("-1.00")}});
        });
    }
};

// Builds two expected sequences, one for totals and state bands and one for detail and transaction
// bands, then collects the same from the printed bands in order. Comparing whole sequences catches
// a misplaced band as well as a wrong text.
TEST_F(Form1099Misc, TwoFilersDetailTotalsStatesAndTransactions) {
    const MemberCase m = Case();
    const auto all = Run(m);
    expectDetailAndTotals(m, all);

    // Each filer's breakdown follows its totals band; the run's follows the grand totals.
    auto linesOf = [&](const std::vector<int>& filers) {
        // Groups by state and state ID. The map's ordering is also the expected print order, so
        // the blank state comes first. A new entry starts with a zero count, because the tuple is
        // value-initialized. For the run, the NY-1 row reaches income 5070.00, withholding 57.00
        // and count 2, since both filers use that ID.
        std::map<std::pair<std::string, std::string>, std::tuple<Decimal, Decimal, int>> rows;
        for (const Form& f : m.forms)
            if (std::find(filers.begin(), filers.end(), f.filer) != filers.end()) {
                auto& r = rows[{textOf(f, "SWState"), textOf(f, "SWStateID")}];
                std::get<0>(r) += amountOf(f, "SWIncomeAmt");
                std::get<1>(r) += amountOf(f, "SWWithheldAmt");
                std::get<2>(r) += 1;
            }
        // A state used in the forms needs an entry here, or names.at throws. XX stands for a code
        // that has no state name.
        const std::map<std::string, std::string> names = {{"", "(not specified in Box 17)"}, {"NY", "NY - New York"}, {"XX", "XX - (not found)"}};
        // T marks the totals band and H the breakdown header; both come before the state rows of a
        // set.
        std::vector<std::string> out = {"T", "H"};
        for (const auto& [k, v] : rows)
            out.push_back(names.at(k.first) + "|" + k.second + "|" + pic("@n17.2", std::get<0>(v)) + "|" +
                          pic("@n17.2", std::get<1>(v)) + "|" + std::to_string(std::get<2>(v)));
        return out;
    };
    std::vector<std::string> want;
    // The run's rows are grouped afresh over both filers rather than joined from the two filer
    // lists, because a state ID shared by filers must merge into one row.
    for (const auto& part : {linesOf({1}), linesOf({2}), linesOf({1, 2})}) want.insert(want.end(), part.begin(), part.end());
    std::vector<std::string> got, ag;
    for (const Band& b : all) {
        if (b.band == "?REPORTTOTALS") got.push_back("T");
        else if (b.band == "?STATEDETAILHDR") got.push_back("H");
        else if (b.band == "?STATEDETAIL")
            got.push_back(b.text.at("?STATEDISPLAY") + "|" + b.text.at("?STATEQ:STATEID") + "|" + b.text.at("?STATEQ:INCOMEAMT") + "|" +
                          b.text.at("?STATEQ:WITHHELDAMT") + "|" + b.text.at("?STATEQ:ITEMCOUNT"));
        // This starts a second chain of tests, independent of the one above. The D entries show
        // which form the transaction lines were printed under.
        if (b.band == "?DETAILBAND") ag.push_back("D");
        else if (b.band == "?AG_DETAIL") {
            // Checks that the label is absent, which is stricter than an empty text.
            EXPECT_EQ(b.text.count("?AG1099MISC:XTRAAMT1"), 0u) << "extra column off";
            ag.push_back(b.text.at("?AG1099MISC:SEQID") + "|" + b.text.at("?AGDETAILSTAT") + "|" + b.text.at("?AG1099MISC:BOX1AMT") + "|" +
                         b.text.at("?AG1099MISC:SWINCOMEAMT"));
        }
    }
    EXPECT_EQ(got, want);
    // Status 1 puts *DELETED* where the date would be, and the row still prints. The third row has
    // no date and is not deleted, so its status is empty, and its -1.00 appears in parentheses.
    EXPECT_EQ(ag, (std::vector<std::string>{"D", "1|12/31/2009|1,000.00|0.00", "2|*DELETED*|200.00|0.00", "3||0.00|(1.00)", "D", "D", "D"}));
    // Three rows under filer 1's first form, counted in slot 19 (SQL mode shows it).
    const auto totals = only(all, "?REPORTTOTALS");
    // The deleted row is part of this count: three rows were added and 3 is expected. Filer 2 has
    // no transactions, so the run's figure equals filer 1's.
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_19"), "3");
    EXPECT_EQ(totals[1].text.at("?TOTALFORBOX_19"), "0");
    EXPECT_EQ(totals[2].text.at("?TOTALFORBOX_19"), "3");
    EXPECT_EQ(totals[0].text.count("?TOTALFORBOX_23"), 0u) << "extra total hidden with the column off";

    const auto details = only(all, "?DETAILBAND");
    // The expected first line comes from the splitting function itself, so this checks that the
    // report agrees with it, not where the break falls. Trimming removes padding spaces from the
    // comparison.
    const auto lines = kel::reports::Form1099MiscTextLines(textOf(m.forms[0], "OptionalText"));
    EXPECT_EQ(details[0].text.at("?TEXTLINES_1"), trimmedText(std::string(lines[0].view())));
    EXPECT_EQ(details[1].text.at("?TEXTLINES_1"), "Short text");
    EXPECT_EQ(details[2].text.at("?TEXTLINES_1"), "") << "a form without text shows none of the previous form's";
}

// The settings must be in place before Run. The texts are checked directly here, because the
// expectations in Case leave the extra column out.
TEST_F(Form1099Misc, ExtraColumnShowsItsTitleAndTotal) {
    Form1099MiscSettings::ShowXtraAmt1 = 1;
    Form1099MiscSettings::TitleXtraAmt1 = "Bonus";
    const MemberCase m = Case();
    const auto all = Run(m);
    for (const Band& h : only(all, "?PAGEHEADER")) EXPECT_EQ(h.text.at("?HEADERXTRAAMT1"), "Extra Box: Bonus");
    const auto totals = only(all, "?REPORTTOTALS");
    // Stops the test before totals[2] is read if a band is missing.
    ASSERT_EQ(totals.size(), 3u);
    EXPECT_EQ(totals[2].text.at("?TOTALSXTRAAMT1"), "Extra Box: Bonus");
    // One form has an extra amount, 7.00, so that is the whole total.
    EXPECT_EQ(totals[2].text.at("?TOTALFORBOX_23"), pic("@N(20.2)", sum(m.forms, "XtraAmt1")));
}

// Turns SQL mode off before the run and checks that the labels are gone, not merely blank. The
// first form has AuxChk1 set, so a zero value cannot explain the missing check box.
TEST_F(Form1099Misc, WithoutSqlTheOilAndGasAndTransactionCountHide) {
    kel::dict::GLO::UseSQL = 0;
    const auto all = Run(Case());
    EXPECT_EQ(only(all, "?AG_DETAIL").size(), 3u) << "the lines do not depend on SQL mode";
    for (const Band& t : only(all, "?REPORTTOTALS"))
        for (const char* label : {"?TOTALFORBOX_19", "?STRINGAGTOTAL", "?TOTALFORBOX_12", "?TOTALSAUXCHK1"})
            EXPECT_EQ(t.text.count(label), 0u) << label;
    for (const Band& d : only(all, "?DETAILBAND")) EXPECT_EQ(d.text.count("?FORM1099MISC:AUXCHK1"), 0u);
}

// Empty input still yields a first line, made of spaces. The second sample is exactly 20
// characters, fits on the first line and leaves the second blank.
TEST(Form1099MiscText, TwoLinesOfThirtyShown) {
    EXPECT_EQ(std::string(kel::reports::Form1099MiscTextLines("").at(0).view()).find_first_not_of(' '), std::string::npos);
    const auto l = kel::reports::Form1099MiscTextLines("twenty characters ok");
    EXPECT_EQ(std::string(l[0].view()).substr(0, 20), "twenty characters ok");
    EXPECT_EQ(std::string(l[1].view()).find_first_not_of(' '), std::string::npos);
}

}  // namespace
