// The W-2G report end to end: two filers through the router, with the detail blocks, the
// transaction lines under their forms, the state breakdown with the state winnings beside the
// withholding, the filer and grand totals; then the options that change the listing and the
// count line, and the field list the query wizard gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/dict/globals.h"
#include "reports/forms/control_totals.h"
#include "reports/forms/formw2g/formw2g.h"
#include "tests/reports_members/box_texts.h"

namespace {

using namespace kel::test::boxes;
using kel::rt::Decimal;
using kel::test::Band;

constexpr std::int64_t kNewYearsEve2009 = 76339;  // 31 December 2009
constexpr std::int64_t kJuly4th2009 = 76159;      // 4 July 2009

// In the order the report lists them: filer, then TIN (a blank TIN first).
const std::vector<Form>& forms() {
    static const std::vector<Form> f = {
        {1, {{"RcpTIN", std::string("   ")}, {"RcpAccount", std::string("W2G-0000111122223333444")}, {"Box1Amt", std::string("1000.00")},
             {"Box2Date", kJuly4th2009}, {"Box3Str", std::string("Slot machine jackpot")}, {"Box4Amt", std::string("240.00")},
             {"Box5Str", std::string("T-100")}, {"Box8Str", std::string("Cashier 7")}, {"Box10Str", std::string("W4")},
             {"Box11Str", std::string("DL 12345")}, {"Box12Str", std::string("PASSPORT 9")}, {"SWState", std::string("NY")},
             {"SWStateID", std::string("NY-1")}, {"SWIncomeAmt", std::string("1000.00")}, {"SWWithheldAmt", std::string("50.00")},
             {"LWIncomeAmt", std::string("1000.00")}, {"LWWithheldAmt", std::string("10.00")}, {"LWLocality", std::string("Yonkers")},
             {"RcpName2", std::string("c/o Trustee")}, {"RcpName3", std::string("Line Three")}, {"RcpAdd2", std::string("Suite 9")}}},
        // Same state, another state ID: a line of its own.
        {1, {{"RcpTIN", std::string("111223333")}, {"Box1Amt", std::string("500.00")}, {"Box4Amt", std::string("100.00")},
             {"Box7Amt", std::string("750.00")}, {"Box6Str", std::string("Race 3")}, {"SWState", std::string("NY")},
             {"SWStateID", std::string("NY-2")}, {"SWIncomeAmt", std::string("500.00")}, {"SWWithheldAmt", std::string("20.00")}}},
        // No state: the not-specified line carries its amounts.
        {1, {{"RcpTIN", std::string("222334444")}, {"Box1Amt", std::string("300.00")}, {"SWIncomeAmt", std::string("300.00")},
             {"SWWithheldAmt", std::string("15.00")}, {"LWWithheldAmt", std::string("-1.00")}}},
        {2, {{"RcpTIN", std::string("")}, {"Box1Amt", std::string("1200.00")}, {"SWState", std::string("XX")},
             {"SWStateID", std::string("X-9")}, {"SWWithheldAmt", std::string("2.00")}}},
        {2, {{"RcpTIN", std::string("333445555")}, {"Box1Amt", std::string("2000.00")}, {"Box4Amt", std::string("480.00")},
             {"SWState", std::string("NY")}, {"SWStateID", std::string("NY-1")}, {"SWIncomeAmt", std::string("2000.00")},
             {"SWWithheldAmt", std::string("100.00")}}},
    };
    return f;
}

// Three rows under the first form (the second deleted, the third without a date), one under the
// last; the others have none.
struct Ag {
    std::size_t form;
    std::int64_t seq, status, date;
    const char* box1;
    const char* box4;
    const char* box7;
    const char* swWithheld;
};
const std::vector<Ag> kAg = {{0, 1, 0, kNewYearsEve2009, "600.00", "144.00", "0.00", "30.00"},
                             {0, 2, 3, kNewYearsEve2009, "300.00", "72.00", "0.00", "15.00"},
                             {0, 3, 0, 0, "100.00", "24.00", "5.00", "5.00"},
                             {4, 1, 0, kNewYearsEve2009, "-2000.00", "480.00", "0.00", "100.00"}};

// The rows of the forms written (a run over filer 1 writes the first forms only).
void addRows(kel::dict::DataBuilder& b, const std::vector<std::int64_t>& ids) {
    for (const Ag& a : kAg) {
        if (a.form >= ids.size()) continue;
        kel::dict::Fields f = {{"Status", a.status},
                               {"Box1Amt", std::string(a.box1)},
                               {"Box4Amt", std::string(a.box4)},
                               {"Box7Amt", std::string(a.box7)},
                               {"SWWithheldAmt", std::string(a.swWithheld)}};
        if (a.date) f.push_back({"AcctgDate", a.date});
        b.addTransaction("AgW2G", ids[a.form], a.seq, f);
    }
}

int rowsOf(int filer) {
    int n = 0;
    for (const Ag& a : kAg) n += forms()[a.form].filer == filer;
    return n;
}

// The totals band's values for the forms; the transaction count only when `transactions` >= 0.
std::map<std::string, std::string> totalsOf(const std::vector<Form>& fs, int transactions) {
    std::map<std::string, std::string> out;
    for (const auto& [slot, field] : {std::pair<int, const char*>{1, "Box1Amt"}, {4, "Box4Amt"}, {7, "Box7Amt"}})
        out["?TOTALFORBOX_" + std::to_string(slot)] = pic("@N18.2", sumOf(fs, field));
    for (const auto& [slot, field] :
         {std::pair<int, const char*>{14, "SWIncomeAmt"}, {15, "SWWithheldAmt"}, {16, "LWIncomeAmt"}, {17, "LWWithheldAmt"}})
        out["?TOTALFORBOX_" + std::to_string(slot)] = pic("@n18.2", sumOf(fs, field));
    out["?TOTALFORBOX_22"] = pic("@N7", countOf(fs, blankTin));
    if (transactions >= 0) out["?TOTALFORBOX_21"] = pic("@n9", transactions);
    return out;
}

const std::map<std::string, std::string> kStateNames = {
    {"", "(not specified in Box 13)"}, {"NY", "NY - New York"}, {"XX", "XX - (not found)"}};

class FormW2GReport : public MemberTest {
protected:
    // The breakdown of the forms: "T", "H" and one line per state and state ID in key order.
    static std::vector<std::string> statesOf(const std::vector<Form>& fs) {
        return expectedStates(fs, kStateNames, "SWState", "SWStateID", "SWWithheldAmt", "SWIncomeAmt");
    }
    std::vector<Band> runW2G(const std::vector<Form>& fs, const std::function<void(TypeRptJobParms&)>& options) {
        return runForms("FormW2G", 19, fs, options, addRows);
    }
    // The state breakdowns expected of a two-filer run: each filer's, then the run's.
    static std::vector<std::string> twoFilerStates() {
        std::vector<std::string> states;
        for (const auto& part : {statesOf(ofFiler(forms(), 1)), statesOf(ofFiler(forms(), 2)), statesOf(forms())})
            states.insert(states.end(), part.begin(), part.end());
        return states;
    }
};

TEST_F(FormW2GReport, TwoFilersEndToEnd) {
    const auto all = runW2G(forms(), [](TypeRptJobParms& j) { j.PrintTransactions = 1; });

    const auto headers = only(all, "?PAGEHEADER");
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(headers[0].text.at("?STRINGFORMTYPE").rfind("W-2G for ", 0), 0u);

    const auto details = only(all, "?DETAILBAND");
    ASSERT_EQ(details.size(), forms().size());
    for (std::size_t i = 0; i < forms().size(); ++i) {
        const Form& f = forms()[i];
        const auto& d = details[i].text;
        EXPECT_EQ(d.at("?FORMW2G:RCPACCOUNT"), textOf(f, "RcpAccount").substr(0, 20)) << i;
        EXPECT_EQ(d.at("?FORMW2G:BOX1AMT"), pic("@N16.2", amountOf(f, "Box1Amt"))) << i;
        EXPECT_EQ(d.at("?FORMW2G:BOX2DATE"), pic("@d17b", numberOf(f, "Box2Date"))) << i;
        EXPECT_EQ(d.at("?FORMW2G:BOX3STR"), textOf(f, "Box3Str").substr(0, 14)) << i;
        EXPECT_EQ(d.at("?FORMW2G:BOX4AMT"), pic("@N16.2", amountOf(f, "Box4Amt"))) << i;
        EXPECT_EQ(d.at("?FORMW2G:BOX6STR"), textOf(f, "Box6Str")) << i;
        EXPECT_EQ(d.at("?FORMW2G:BOX7AMT"), pic("@n16.2", amountOf(f, "Box7Amt"))) << i;
        EXPECT_EQ(d.at("?FORMW2G:BOX12STR"), textOf(f, "Box12Str")) << i;
        EXPECT_EQ(d.at("?FORMW2G:SWSTATE"), textOf(f, "SWState")) << i;
        EXPECT_EQ(d.at("?FORMW2G:SWSTATEID"), textOf(f, "SWStateID")) << i;
        EXPECT_EQ(d.at("?FORMW2G:SWINCOMEAMT"), pic("@n16.2B", amountOf(f, "SWIncomeAmt"))) << i;
        EXPECT_EQ(d.at("?FORMW2G:SWWITHHELDAMT"), pic("@n16.2B", amountOf(f, "SWWithheldAmt"))) << i;
        EXPECT_EQ(d.at("?FORMW2G:LWWITHHELDAMT"), pic("@n16.2B", amountOf(f, "LWWithheldAmt"))) << i;
        EXPECT_EQ(d.at("?FORMW2G:LWLOCALITY"), textOf(f, "LWLocality")) << i;
    }
    EXPECT_EQ(details[0].text.at("?FORMW2G:BOX2DATE"), "7/4/2009");
    EXPECT_EQ(details[0].text.at("?FORMW2G:BOX3STR"), "Slot machine j") << "Box 3 shows 14 characters";
    EXPECT_EQ(details[0].text.at("?FORMW2G:BOX7AMT"), "0.00") << "Box 7 prints a zero";
    EXPECT_EQ(details[1].text.at("?FORMW2G:RCPTIN"), "111-22-3333");
    EXPECT_EQ(details[2].text.at("?FORMW2G:SWINCOMEAMT"), "300.00");
    EXPECT_EQ(details[1].text.at("?FORMW2G:LWINCOMEAMT"), "") << "a zero local amount prints empty";
    // Five recipient lines when the name and address fill them.
    EXPECT_FALSE(details[0].text.at("?CURRENTRCP:PRINTLINE5").empty());

    const auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 3u) << "filer 1, filer 2, grand totals";
    const std::vector<Form> sets[] = {ofFiler(forms(), 1), ofFiler(forms(), 2), forms()};
    const int rows[] = {rowsOf(1), rowsOf(2), static_cast<int>(kAg.size())};
    // The form count runs on over the filers; the box totals start again at each filer.
    const std::size_t counts[] = {sets[0].size(), forms().size(), forms().size()};
    for (std::size_t t = 0; t < 3; ++t) {
        for (const auto& [label, want] : totalsOf(sets[t], rows[t])) EXPECT_EQ(totals[t].text.at(label), want) << t << " " << label;
        EXPECT_EQ(totals[t].text.at("?TOTALFORMCOUNT"), std::to_string(counts[t])) << t;
        EXPECT_EQ(totals[t].text.at("?STRINGAGTOTAL"), "Transactions Count =") << t;
    }
    EXPECT_EQ(totals[2].text.at("?TOTALFORBOX_21"), "4") << "the grand totals sum both filers' rows";
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_22"), "1");
    EXPECT_EQ(totals[2].text.at("?TOTALFORBOX_22"), "2");

    // Each form's rows right under its detail band, in key order, a deleted one marked and counted.
    std::vector<std::string> got;
    for (const Band& b : all)
        if (b.band == "?DETAILBAND") got.push_back("D");
        else if (b.band == "?AG_DETAIL")
            got.push_back(b.text.at("?AGW2G:SEQID") + "|" + b.text.at("?AGDETAILSTAT") + "|" + b.text.at("?AGW2G:BOX1AMT") + "|" +
                          b.text.at("?AGW2G:BOX4AMT") + "|" + b.text.at("?AGW2G:BOX7AMT") + "|" + b.text.at("?AGW2G:SWWITHHELDAMT"));
    const std::vector<std::string> want = {"D",
                                           "1|12/31/2009|600.00|144.00|0.00|30.00",
                                           "2|*DELETED*|300.00|72.00|0.00|15.00",
                                           "3||100.00|24.00|5.00|5.00",
                                           "D",
                                           "D",
                                           "D",
                                           "D",
                                           "1|12/31/2009|(2,000.00)|480.00|0.00|100.00"};
    EXPECT_EQ(got, want);

    // Breakdowns with winnings and withholding: each filer's after its totals, the run's after
    // the grand totals; the blank state first.
    EXPECT_EQ(stateSequence(all, true), twoFilerStates());
    const auto lines = only(all, "?STATEDETAIL");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].text.at("?STATEDISPLAY"), "(not specified in Box 13)");
    EXPECT_EQ(lines[0].text.at("?STATEQ:INCOMEAMT"), "300.00");
    EXPECT_EQ(lines[0].text.at("?STATEQ:WITHHELDAMT"), "15.00");
    const auto hdr = only(all, "?STATEDETAILHDR");
    ASSERT_FALSE(hdr.empty());
    EXPECT_EQ(hdr[0].text.at("?STRINGSTATEINCOMECAP"), "Box 14: Winnings");
    EXPECT_EQ(hdr[0].text.at("?STRINGSTATEWITHHELDCAP"), "Box 15: Withheld");
}

// What the options change: the listing and the count line; the box totals, counts and
// breakdowns stay.
TEST_F(FormW2GReport, OptionsThatChangeTheListingAndTheCountLine) {
    struct Case {
        const char* name;
        kel::rt::BYTE useSql, transactions, totalsOnly;
        std::size_t details, rows;
        bool countShown;
    };
    const Case cases[] = {
        {"SQL, transactions asked", 1, 1, 0, 5, 4, true},
        {"no SQL: listed, count hidden", 0, 1, 0, 5, 4, false},
        {"no transactions asked", 1, 0, 0, 5, 0, false},
        {"totals only", 1, 1, 1, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const auto all = runW2G(forms(), [&](TypeRptJobParms& j) {
            kel::dict::GLO::UseSQL = c.useSql;
            j.PrintTransactions = c.transactions;
            j.PrintTotalsOnly = c.totalsOnly;
        });
        kel::dict::GLO::UseSQL = 1;
        EXPECT_EQ(only(all, "?DETAILBAND").size(), c.details);
        EXPECT_EQ(only(all, "?AG_DETAIL").size(), c.rows);
        const auto totals = only(all, "?REPORTTOTALS");
        ASSERT_EQ(totals.size(), 3u);
        const std::vector<Form> sets[] = {ofFiler(forms(), 1), ofFiler(forms(), 2), forms()};
        const int listed[] = {c.rows ? rowsOf(1) : 0, c.rows ? rowsOf(2) : 0, static_cast<int>(c.rows)};
        for (std::size_t t = 0; t < 3; ++t) {
            for (const auto& [label, want] : totalsOf(sets[t], c.countShown ? listed[t] : -1))
                EXPECT_EQ(totals[t].text.at(label), want) << t << " " << label;
            // Hidden in every totals band of the run, the grand totals included.
            EXPECT_EQ(totals[t].text.count("?STRINGAGTOTAL"), c.countShown ? 1u : 0u) << t;
            EXPECT_EQ(totals[t].text.count("?TOTALFORBOX_21"), c.countShown ? 1u : 0u) << t;
        }
        EXPECT_EQ(stateSequence(all, true), twoFilerStates());
    }
}

TEST_F(FormW2GReport, OneFilerHasNoGrandTotals) {
    const auto one = ofFiler(forms(), 1);
    const auto all = runW2G(one, [](TypeRptJobParms& j) { j.PrintTransactions = 1; });
    const auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 1u);
    for (const auto& [label, want] : totalsOf(one, rowsOf(1))) EXPECT_EQ(totals[0].text.at(label), want) << label;
    // Three lines: the blank state, then NY under its two state IDs.
    EXPECT_EQ(stateSequence(all, true), statesOf(one));
    EXPECT_EQ(only(all, "?STATEDETAIL").size(), 3u);
}

TEST(FormW2GMemberData, FieldListAndNames) {
    const auto& m = kel::reports::FormW2GMember();
    const std::string d(m.fieldDescriptor);
    EXPECT_EQ(std::count(d.begin(), d.end(), '\xAB'), 64);
    EXPECT_EQ(std::count(d.begin(), d.end(), '\xA6'), 64 * 9);
    EXPECT_EQ(d.back(), '\xAB');
    // Row 41 is the common tax state; row 43 the first of the form's own; row 64 the last.
    EXPECT_NE(d.find("\xAB" "Email address\xA6" "0\xA6" "FormW2G:RcpEmail\xA6@s65\xA6" "65\xA6" "1\xA6" "1\xA6\xA6\xA6\xAB"
                     "Tax State\xA6" "0\xA6" "FormW2G:TaxState\xA6"),
              std::string::npos);
    EXPECT_NE(d.find("\xAB" "Box 1 Amount\xA6" "0\xA6" "FormW2G:Box1Amt\xA6@n16.2B\xA6" "12\xA6" "2\xA6" "1\xA6\xA6\xA6\xAB"),
              std::string::npos);
    const std::string last = "Box 18 locality\xA6" "0\xA6" "FormW2G:LWLocality\xA6@s14\xA6" "14\xA6" "1\xA6" "1\xA6\xA6\xA6\xAB";
    EXPECT_EQ(d.substr(d.size() - last.size()), last);
    EXPECT_EQ(m.procedureName, "FormW2G_RptEx");
    EXPECT_EQ(m.formType, 19);
    EXPECT_EQ(m.queryLabel, "FORMW2G");
    EXPECT_EQ(m.printLines, 5);
    EXPECT_EQ(m.layoutModule, "KelRpt$KelRpt018");
}

}  // namespace
