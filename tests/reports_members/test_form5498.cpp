// Form 5498 end to end: two filers through the router; the detail lines with the Box 7
// account-type text, the transaction lines right under their form, the filer and grand totals,
// the Box 11 year texts and when the transaction count shows.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/dict/globals.h"
#include "reports/forms/form5498/form5498.h"
#include "tests/reports_members/forms_ii_case.h"

namespace {

using namespace kel::test::forms_ii;
using kel::test::Band;

// One transaction row to be stored under a fixture form. form is an index into the case's forms,
// not a filer number or a database id; Run turns it into the id the builder gave that form. A date
// of 0 means the row is stored without an accounting date.
struct Ag {
    std::size_t form;
    std::int64_t seq, status, date;
    const char* box1;
    const char* box10;
};

class Form5498 : public FormsIITest {
protected:
    // The display year is a global that outlives the test, so the 2019 set by the Box 11 test has
    // to be cleared here or later tests would run with it.
    void TearDown() override {
        kel::dict::GLO::DisplayTaxYear = 0;
        FormsIITest::TearDown();
    }
    // Builds the forms together with the two functions that derive the expected texts from them.
    // Filer 1 has two forms and filer 2 one, so the per-filer totals differ from the run's. Some
    // check fields hold 2 instead of 1, which tells a test for exactly 1 apart from a test for
    // non-zero.
    MemberCase Case() {
        MemberCase m;
        m.table = "Form5498";
        m.formType = 17;
        m.forms = {
            {1, {{"RcpTIN", std::string("")}, {"Box1Amt", std::string("6000.00")}, {"Box5Amt", std::string("42000.00")},
                 {"Box7Chk1", std::int64_t{1}}, {"Box7Chk4", std::int64_t{1}}, {"Box11Chk", std::int64_t{1}},
                 {"Box12aDate", kNewYearsEve2009}, {"Box12bAmt", std::string("1500.00")}, {"Box13bNum", std::int64_t{2019}},
                 {"Box13cStr", std::string("FD")}, {"Box14bStr", std::string("QR")}, {"Box15bStr", std::string("AB")}}},
            {1, {{"RcpTIN", std::string("111223333")}, {"Box2Amt", std::string("10000.00")}, {"Box3Amt", std::string("-5.00")},
                 {"Box7Chk1", std::int64_t{1}}, {"Box7Chk2", std::int64_t{1}}, {"Box7Chk3", std::int64_t{1}},
                 {"Box7Chk4", std::int64_t{1}}, {"Box13aAmt", std::string("700.00")}, {"Box11Chk", std::int64_t{2}}}},
            {2, {{"RcpTIN", std::string("333445555")}, {"Box4Amt", std::string("12.00")}, {"Box6Amt", std::string("3.00")},
                 {"Box8Amt", std::string("800.00")}, {"Box9Amt", std::string("900.00")}, {"Box10Amt", std::string("1000.00")},
                 {"Box14aAmt", std::string("14.00")}, {"Box15aAmt", std::string("15.00")}, {"Box7Chk2", std::int64_t{2}}}},
        };
        // Gives the expected texts of one detail band. The Box 7 text comes from the same function
        // the report library exports, so this comparison alone would not notice a wrong wording;
        // the literal texts in the first test cover that.
        m.detail = [](const Form& f) {
            std::map<std::string, std::string> d = {
                {"?BOX7CHECKS", kel::reports::Form5498Box7Checks(numberOf(f, "Box7Chk1"), numberOf(f, "Box7Chk2"),
                                                                 numberOf(f, "Box7Chk3"), numberOf(f, "Box7Chk4"))},
                {"?FORM5498:BOX11CHK", check(f, "Box11Chk")},
                {"?FORM5498:BOX12ADATE", pic("@d17b", numberOf(f, "Box12aDate"))},
                {"?FORM5498:BOX13BNUM", pic("@n4b", numberOf(f, "Box13bNum"))},
                {"?FORM5498:BOX13CSTR", textOf(f, "Box13cStr")},
                {"?FORM5498:BOX14BSTR", textOf(f, "Box14bStr")},
                {"?FORM5498:BOX15BSTR", textOf(f, "Box15bStr")}};
            // Boxes 1 to 5 take the picture with the capital N and the boxes in the next loop the
            // one with the small n, so a box can't be moved between the loops without changing its
            // expected picture.
            for (int n : {1, 2, 3, 4, 5}) d["?FORM5498:BOX" + std::to_string(n) + "AMT"] = pic("@N16.2", amountOf(f, "Box" + std::to_string(n) + "Amt"));
            for (const char* b : {"Box6Amt", "Box8Amt", "Box9Amt", "Box10Amt", "Box12bAmt", "Box13aAmt", "Box14aAmt", "Box15aAmt"}) {
                std::string label = std::string("?FORM5498:") + b;
                // Band labels are in capitals while field names are mixed case: Box12bAmt has to
                // become ?FORM5498:BOX12BAMT to match a key of the band's text map.
                std::transform(label.begin(), label.end(), label.begin(), ::toupper);
                d[label] = pic("@n16.2", amountOf(f, b));
            }
            return d;
        };
        // Captures the fixture object, because the transaction count needs ag_ and m_. Call it
        // only after Run has filled m_: before that m_.forms is empty and indexing it by a.form
        // would read past its end. The MemberCase must not be used after the fixture is gone.
        m.totals = [this](const std::vector<Form>& forms) {
            std::map<std::string, std::string> t;
            // Pairs each total's slot number with the field it sums. Slots follow the box numbers,
            // with no amount slot for 7 and 11, whose check boxes are counted in slots 22 to 26
            // below.
            const std::pair<int, const char*> boxes[] = {{1, "Box1Amt"}, {2, "Box2Amt"}, {3, "Box3Amt"}, {4, "Box4Amt"}, {5, "Box5Amt"},
                                                         {6, "Box6Amt"}, {8, "Box8Amt"}, {9, "Box9Amt"}, {10, "Box10Amt"},
                                                         {12, "Box12bAmt"}, {13, "Box13aAmt"}, {14, "Box14aAmt"}, {15, "Box15aAmt"}};
            // The condition groups as (slot == 6 || slot >= 9), so slot 8 stays with boxes 1 to 5
            // on the capital-N picture although its detail amount uses the small one.
            for (const auto& [slot, field] : boxes)
                t["?TOTALFORBOX_" + std::to_string(slot)] = pic(slot == 6 || slot >= 9 ? "@n18.2" : "@N18.2", sum(forms, field));
            const std::pair<int, const char*> counts[] = {{22, "Box7Chk1"}, {23, "Box7Chk2"}, {24, "Box7Chk3"}, {25, "Box7Chk4"}, {26, "Box11Chk"}};
            // The init capture copies the field name out of the structured binding, which a lambda
            // could not capture by its own name before C++20.
            for (const auto& [slot, field] : counts)
                t["?TOTALFORBOX_" + std::to_string(slot)] = pic("@N9", count(forms, [f = field](const Form& x) { return ticked(x, f); }));
            // Slot 20 counts the forms with a blank TIN. The first form alone has one, so filer 1
            // and the whole run both expect 1 and filer 2 expects 0.
            t["?TOTALFORBOX_20"] = pic("@N9", count(forms, [](const Form& f) { return blank(textOf(f, "RcpTIN")); }));
            int rows = 0;
            // Adds 1 for each transaction whose parent form belongs to a filer among the given
            // forms. any_of yields a bool, so a row counts once even though filer 1 has two forms.
            // Filer 1's forms give 3, filer 2's give 1 and the full list gives 4; the deleted row
            // is included.
            for (const Ag& a : ag_)
                rows += std::any_of(forms.begin(), forms.end(), [&](const Form& f) { return f.filer == m_.forms[a.form].filer; });
            t["?TOTALFORBOX_29"] = pic("@n9", rows);
            return t;
        };
        return m;
    }
    // Stores the case in m_ first, since the totals function reads it later, then runs the member
    // with a callback that adds the transactions. The callback is where the form ids are known, so
    // the rows can't be prepared earlier. An empty adjust leaves the job as runMember sets it up.
    std::vector<Band> Run(const MemberCase& m, const std::function<void(TypeRptJobParms&)>& adjust = {}) {
        m_ = m;
        return runMember(m, [&](kel::dict::DataBuilder& b, const std::vector<std::int64_t>& ids) {
            for (const Ag& a : ag_) {
                Fields f = {{"Status", a.status}, {"Box1Amt", std::string(a.box1)}, {"Box10Amt", std::string(a.box10)}};
                // The field is left out altogether for a zero date. The third row relies on this:
                // its status column is expected to be empty, not to show some date.
                if (a.date) f.push_back({"AcctgDate", a.date});
                b.addTransaction("Ag5498", ids[a.form], a.seq, f);
            }
        }, adjust);
    }
    // Three rows under the first form (the second deleted), one under the third.
    std::vector<Ag> ag_ = {{0, 1, 0, kNewYearsEve2009, "3000.00", "0.00"}, {0, 2, 1, kNewYearsEve2009, "1000.00", "0.00"},
                           {0, 3, 0, 0, "2000.00", "5.00"}, {2, 1, 0, kNewYearsEve2009, "0.00", "1000.00"}};
    // The case of the latest Run. The totals function looks up each transaction's filer here, so
    // its forms must be the ones the indexes in ag_ refer to.
    MemberCase m_;
};

// Checks the run in two ways: each band's texts against the values computed from the fixture, and
// the order of the bands against a literal list.
TEST_F(Form5498, TwoFilersDetailTransactionsAndTotals) {
    const MemberCase m = Case();
    const auto all = Run(m);
    expectDetailAndTotals(m, all);
    // The lines come right under their form's detail band, before the next form.
    std::vector<std::string> got;
    // Reduces the run to one string per detail or transaction band and drops the other bands. A
    // transaction printed under the wrong form then shows up as a shifted "D" in the comparison.
    for (const Band& b : all)
        if (b.band == "?DETAILBAND") got.push_back("D");
        else if (b.band == "?AG_DETAIL")
            got.push_back(b.text.at("?AG5498:SEQID") + "|" + b.text.at("?AGDETAILSTAT") + "|" + b.text.at("?AG5498:BOX1AMT") + "|" +
                          b.text.at("?AG5498:BOX10AMT"));
    // The second form has no transactions, hence the two "D" entries in a row. Row 2 has the same
    // date as row 1 but a status of 1, so the deleted mark takes the place of the date; its amount
    // still prints.
    const std::vector<std::string> want = {"D", "1|12/31/2009|3,000.00|0.00", "2|*DELETED*|1,000.00|0.00", "3||2,000.00|5.00",
                                           "D", "D", "1|12/31/2009|0.00|1,000.00"};
    EXPECT_EQ(got, want);
    const auto details = only(all, "?DETAILBAND");
    // Literal texts, because the expected value used above is produced by the function under test
    // itself.
    EXPECT_EQ(details[0].text.at("?BOX7CHECKS"), "IRA,Roth IRA");
    EXPECT_EQ(details[1].text.at("?BOX7CHECKS"), "IRA,SEP,SIMPLE,Roth IRA");
    EXPECT_EQ(details[2].text.at("?BOX7CHECKS"), "") << "a byte of 2 names nothing, and the text starts afresh";
}

TEST_F(Form5498, Box11TextsCarryTheFollowingYear) {
    // Has to be set before the run, because the captions are composed while the report prints.
    // With 2019 the header, totals and detail captions must each name 2020.
    kel::dict::GLO::DisplayTaxYear = 2019;
    const auto all = Run(Case());
    for (const Band& h : only(all, "?PAGEHEADER")) EXPECT_EQ(h.text.at("?STRINGHDRBOX11"), "Box 11: Check if RMD for 2020");
    for (const Band& t : only(all, "?REPORTTOTALS")) EXPECT_EQ(t.text.at("?STRINGTOTALBOX11"), "RMD for 2020 =");
    for (const Band& d : only(all, "?DETAILBAND")) EXPECT_EQ(d.text.at("?STRINGDETBOX11"), "RMD for 2020");
}

// Runs the four combinations of the two switches. The transaction lines depend on
// PrintTransactions alone, while the count and its caption need UseSQL as well: with UseSQL 0 and
// printing on, the four lines appear but no count does.
TEST_F(Form5498, TransactionCountShowsOnlyInSqlModeWithTransactions) {
    struct Row {
        int useSql, printTransactions;
        bool lines, countShown;
    };
    bool built = false;
    for (const Row& r : {Row{1, 1, true, true}, Row{0, 1, true, false}, Row{1, 0, false, false}, Row{0, 0, false, false}}) {
        kel::dict::GLO::UseSQL = static_cast<kel::rt::BYTE>(r.useSql);
        // Captures r by reference, which is sound because the callback is used up within the same
        // pass of the loop.
        const auto adjust = [&](TypeRptJobParms& j) { j.PrintTransactions = static_cast<kel::rt::BYTE>(r.printTransactions); };
        std::vector<Band> all;
        if (!built) {
            all = Run(Case(), adjust);  // the fixture once; the later rows run the same job again
            built = true;
        } else {
            // Builds by hand the job for the fixture already in the database. Calling Run again
            // would go through the code that adds the forms and transactions. The form type must
            // stay equal to the one in Case.
            TypeRptJobParms j = job(8, kSession);
            j.FormType = 17;
            adjust(j);
            all = run(j);
        }
        EXPECT_EQ(only(all, "?AG_DETAIL").size(), r.lines ? ag_.size() : 0u) << r.useSql << r.printTransactions;
        for (const Band& t : only(all, "?REPORTTOTALS")) {
            // Tests whether the label exists in the band, not what its text is: a hidden control
            // is expected to be missing from the map altogether. The streamed digits name the
            // combination, for example 01 for UseSQL off and printing on.
            EXPECT_EQ(t.text.count("?TOTALFORBOX_29") != 0, r.countShown) << r.useSql << r.printTransactions;
            EXPECT_EQ(t.text.count("?STRINGAGTOTAL") != 0, r.countShown) << r.useSql << r.printTransactions;
        }
    }
}

// Calls the text function directly, without a database or a run. The last row is the telling one:
// 2 and 255 are non-zero but not 1, so from 2, 1, 255, 0 only "SEP" remains, with no stray comma.
TEST(Form5498Box7, NamesTheAccountTypesCheckedExactlyOnce) {
    struct Row {
        long ira, sep, simple, roth;
        const char* want;
    };
    for (const Row& r : {Row{0, 0, 0, 0, ""}, Row{1, 0, 0, 1, "IRA,Roth IRA"}, Row{0, 1, 1, 0, "SEP,SIMPLE"},
                         Row{1, 1, 1, 1, "IRA,SEP,SIMPLE,Roth IRA"}, Row{2, 1, 255, 0, "SEP"}})
        EXPECT_EQ(kel::reports::Form5498Box7Checks(r.ira, r.sep, r.simple, r.roth), r.want);
}

}  // namespace
