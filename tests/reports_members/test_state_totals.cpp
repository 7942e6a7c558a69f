// The state withholding breakdown over the 1099-G layout: per filer after its totals, the carry
// into the run's rows at each break, and the run-wide breakdown after the grand totals.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "platform/dict/builder.h"
#include "platform/dict/dict.h"
#include "platform/reportengine/layout.h"
#include "platform/reportengine/report.h"
#include "platform/runtime/bind.h"
#include "reports/forms/state_totals.h"
#include "reports/run/totals.h"
#include "tests/reports_members/member_fixture.h"

namespace {

using kel::rt::Decimal;
using kel::testing::bodyBands;
using kel::testing::has;
using kel::testing::shown;

const kel::reports::StateTotalsMember k1099G{"SWState", "SWStateID", "SWWithheldAmt", "", "(not specified)"};

struct FormRow {
    int filer;  // 1..3
    const char* state;
    const char* stateId;
    const char* withheld;
};
// Three filers. Filer 1 has two forms on one pair, one more ID of the same state and two forms
// without a state; filer 2 has an unknown state, a pair shared with filer 1 and a form without
// withholding; filer 3 has a state whose name is longer than the line holds and a negative amount
// on the blank pair that filer 1 also has.
const std::vector<FormRow> kForms = {
    {1, "NY", "NY-111", "10.00"}, {1, "NY", "NY-111", "5.50"}, {1, "NY", "NY-009", "1.00"},
    {1, "", "", "2.00"},          {1, "", "B-2", "3.00"},      {2, "XX", "X1", "7.00"},
    {2, "NY", "NY-111", "20.00"}, {2, "DC", "DC-1", "0.00"},   {3, "ZZ", "Z", "4.00"},
    {3, "", "", "-1.00"},
};
const std::map<std::string, std::string> kShownState = {{"", "(not specified)"},
                                                        {"NY", "NY - New York"},
                                                        {"DC", "DC - District of Columbia"},
                                                        {"XX", "XX - (not found)"},
                                                        {"ZZ", "ZZ - Northern Mariana Isl"}};

struct Line {
    std::string state, stateId, withheld, count;
    bool operator==(const Line&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << "{" << l.state << " | " << l.stateId << " | " << l.withheld << " | " << l.count << "}";
}

// The expected lines of a breakdown over the forms of `filers`, grouped and ordered by pair.
std::vector<Line> expectedLines(const std::vector<int>& filers) {
    std::map<std::pair<std::string, std::string>, std::pair<Decimal, int>> sums;
    for (const auto& f : kForms) {
        if (std::find(filers.begin(), filers.end(), f.filer) == filers.end()) continue;
        auto& s = sums[{f.state, f.stateId}];
        s.first += Decimal::parse(f.withheld);
        s.second += 1;
    }
    std::vector<Line> out;
    for (const auto& [pair, s] : sums)
        out.push_back({kShownState.at(pair.first), pair.second, s.first.toString(2), std::to_string(s.second)});
    return out;
}

class StateTotalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        kel::dict::DataBuilder b;
        kel::testing::startFixture("state_totals", b);
        b.add("States", {{"StateAbbr", std::string("ZZ")}, {"StateName", std::string("Northern Mariana Islands Xyz")}});
        std::int64_t filerIds[3] = {b.addFiler("Acme Lending", "123456789"), b.addFiler("Birch Credit", "234567890"),
                                    b.addFiler("Cedar Grants", "345678901")};
        int tin = 100000000;
        for (const auto& f : kForms)
            b.addForm("Form1099G", filerIds[f.filer - 1],
                      {{"RcpTIN", std::to_string(++tin)}, {"RcpLName", std::string("Payee")},
                       {"SWState", std::string(f.state)}, {"SWStateID", std::string(f.stateId)},
                       {"SWWithheldAmt", std::string(f.withheld)}});
        b.commit();
        kel::dict::file("States").open();
        report_ = std::make_unique<kel::re::Report>(kel::re::findLayout("KelRpt$KelRpt005", "P1$REPORT"));
        report_->setResolver(&blank_);
    }
    void TearDown() override { kel::testing::resetThread(); }

    // The break and end-of-run order of the report run, over the forms in key order.
    void run(kel::reports::StateTotals& states) {
        kel::dict::File& forms = kel::dict::file("Form1099G");
        ASSERT_EQ(forms.open(), 0);
        ASSERT_EQ(forms.setStart("BY_FILERRCPTIN"), 0);
        std::int64_t lastFiler = 0;
        int filerCount = 0;
        while (forms.next() == 0) {
            const std::int64_t filer = forms.record().getLong("FilerID");
            if (filer != lastFiler) {
                if (lastFiler != 0) {
                    report_->printBand("?REPORTTOTALS");
                    states.FilerBreak(*report_);
                    report_->printBand("?PAGEBREAK");
                }
                lastFiler = filer;
                ++filerCount;
            }
            states.AddForm(forms.record());
        }
        report_->printBand("?REPORTTOTALS");
        states.LastFilerTotals(*report_, filerCount);
        if (filerCount > 1) {
            report_->printBand("?PAGEBREAK");
            report_->printBand("?REPORTTOTALS");
            states.GrandTotals(*report_);
        }
        forms.close();
    }

    // The bands as the test reads them: "T" a totals band, "H" a breakdown header, or a line.
    std::vector<std::variant<char, Line>> printed() const {
        std::vector<std::variant<char, Line>> out;
        for (const auto& e : bodyBands(*report_)) {
            if (e.band == "?REPORTTOTALS") out.emplace_back('T');
            else if (e.band == "?STATEDETAILHDR") out.emplace_back('H');
            else if (e.band == "?STATEDETAIL") {
                EXPECT_FALSE(has(e, "?STATEQ:INCOMEAMT")) << "the 1099-G layout hides the income column";
                out.emplace_back(Line{shown(e, "?STATEDISPLAY"), shown(e, "?STATEQ:STATEID"),
                                      shown(e, "?STATEQ:WITHHELDAMT"), shown(e, "?STATEQ:ITEMCOUNT")});
            }
        }
        return out;
    }

    kel::rt::FunctionResolver blank_{[](std::string_view) { return std::optional<kel::rt::ExprValue>(""); }};
    std::unique_ptr<kel::re::Report> report_;
};

TEST_F(StateTotalsTest, ThreeFilersPrintTheirBreakdownsThenTheRunsAfterTheGrandTotals) {
    kel::reports::StateTotals states(k1099G);
    run(states);

    std::vector<std::variant<char, Line>> want;
    auto section = [&](const std::vector<int>& filers) {
        want.emplace_back('T');
        want.emplace_back('H');
        for (const auto& l : expectedLines(filers)) want.emplace_back(l);
    };
    section({1});
    section({2});
    section({3});
    section({1, 2, 3});
    EXPECT_EQ(printed(), want);

    // The pair that two filers share shows once in the run's breakdown, with both filers' sums.
    const auto run = expectedLines({1, 2, 3});
    auto ny = std::find_if(run.begin(), run.end(), [](const Line& l) { return l.stateId == "NY-111"; });
    ASSERT_NE(ny, run.end());
    EXPECT_EQ(ny->withheld, "35.50");
    EXPECT_EQ(ny->count, "3");
    // A blank state sorts first: the run's breakdown starts with the two "(not specified)" lines.
    EXPECT_EQ(run[0].state, "(not specified)");
    EXPECT_EQ(run[1].state, "(not specified)");
}

TEST_F(StateTotalsTest, OneFilerPrintsOneBreakdownAndNoRunBreakdown) {
    // Only filer 1's forms: delete the others.
    kel::dict::Database::current().exec("DELETE FROM Quorvel.Form1099G WHERE FilerID <> 1");
    kel::reports::StateTotals states(k1099G);
    run(states);
    std::vector<std::variant<char, Line>> want{'T', 'H'};
    for (const auto& l : expectedLines({1})) want.emplace_back(l);
    EXPECT_EQ(printed(), want);
}

TEST_F(StateTotalsTest, StateTextsOfTheLines) {
    kel::reports::StateTotals states(k1099G);
    EXPECT_EQ(states.StateText("  "), "(not specified)");
    EXPECT_EQ(states.StateText("NY"), "NY - New York            ");
    EXPECT_EQ(states.StateText("XX"), "XX - (not found)");
    // 25 characters: the abbreviation, " - " and the first 20 characters of a longer name.
    EXPECT_EQ(states.StateText("ZZ"), "ZZ - Northern Mariana Isl");
    kel::reports::StateTotals r({"StateCode", "StateNo", "Withheld", "Income", "(not specified in Box 13)"});
    EXPECT_EQ(r.StateText(""), "(not specified in Box 13)");
}

TEST(StateTotalsQueues, IncomeIsSummedOnlyWhereTheMemberHasIt) {
    kel::reports::StateTotals g(k1099G);
    g.Add("NY", "1", Decimal::parse("3.00"), Decimal::parse("100.00"));
    g.Add("NY", "1", Decimal::parse("4.00"), Decimal::parse("100.00"));
    ASSERT_EQ(g.StateQ().records(), 1u);
    EXPECT_EQ(g.StateQ().at(1)->IncomeAmt.value(), Decimal(0));
    EXPECT_EQ(g.StateQ().at(1)->WithheldAmt.value(), Decimal::parse("7.00"));
    EXPECT_EQ(g.StateQ().at(1)->ItemCount, 2);

    kel::reports::StateTotals w({"S", "I", "W", "Winnings", "(not specified in Box 13)"});
    w.Add("NY", "1", Decimal::parse("3.00"), Decimal::parse("100.00"));
    w.Add("NY", "1", Decimal::parse("4.00"), Decimal::parse("50.25"));
    EXPECT_EQ(w.StateQ().at(1)->IncomeAmt.value(), Decimal::parse("150.25"));
    w.Release();
    EXPECT_TRUE(w.StateQ().empty());
    EXPECT_TRUE(w.StateTotalQ().empty());
}

TEST(StateTotalsQueues, ASumBeyondThePackedFieldIsRefused) {
    kel::reports::StateTotals g(k1099G);
    g.Add("NY", "1", Decimal::parse("99999999999.99"));
    EXPECT_THROW(g.Add("NY", "1", Decimal::parse("0.01")), kel::reports::TotalsOverflow);
    EXPECT_EQ(g.StateQ().at(1)->WithheldAmt.value(), Decimal::parse("99999999999.99"));
    // One form whose amount alone is beyond the field (a 1042-S with Box 2 of 10^12): refused
    // as a totals overflow that names the state and both operands.
    try {
        g.Add("CA", "CA-9", Decimal::parse("1000000000000.00"));
        ADD_FAILURE() << "an amount beyond 13 digits was added";
    } catch (const kel::reports::TotalsOverflow& e) {
        EXPECT_STREQ(e.what(), "state withholding breakdown: the withheld total of state \"CA\" (CA-9) does not fit 13 "
                               "digits (0.00 + 1000000000000.00)");
    }
    EXPECT_EQ(g.StateQ().records(), 1u);
}

}  // namespace
