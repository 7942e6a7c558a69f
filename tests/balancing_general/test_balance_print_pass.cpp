// The print pass of the general balancing report on its layout, band by band, for one to four
// levels: which group headers, subtotals and page breaks each change of level prints.
#include <gtest/gtest.h>

#include "platform/reportengine/report.h"
#include "reports/balancing/general/balance_report.h"

namespace bal = kel::reports::balancing;

namespace {

// Builds a result row from the level values and an amount in cents, so 100 becomes 1.00.
// COLUMN[20] carries the number of forms, here 1, and two such rows must therefore add up to the
// grand count of 2.
bal::BalanceResultRow row(std::vector<std::string> levels, long long cents) {
    bal::BalanceResultRow r;
    for (std::size_t i = 0; i < levels.size(); ++i) r.LEVEL[i] = levels[i];
    r.COLUMN[0] = kel::rt::Decimal::fromScaled(cents, 2);
    r.COLUMN[20] = kel::rt::Decimal(1);
    return r;
}

// Gives the first n grouping levels with the descriptions L1 to L4, which come back in header
// texts such as "L3: p". n may be at most 4, the length of cols.
std::vector<bal::GroupByEntry> levels(std::size_t n) {
    const char* cols[] = {"FormSource", "FilerDept", "FormCategory", "TaxState"};
    std::vector<bal::GroupByEntry> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back({cols[i], std::string("L") + std::to_string(i + 1), "Asc"});
    return out;
}

}  // namespace

// The innermost level has no subtotal band; its detail line stands for it. With four levels a
// change of level 4 prints just GH4, while a change of level 2 closes S3 and S2 from the inside
// out and then opens GH2 to GH4 again.
TEST(BalancePrintPass, BreaksSubtotalsAndPageBreaksByLevel) {
    struct Case {
        const char* name;
        std::size_t n;
        bool pageBreak;
        std::vector<std::vector<std::string>> rows;
        std::vector<std::string> bands;
        const char* firstSubtotal;  // the group the first subtotal closes
    } cases[] = {
        {"one level with page breaks", 1, true, {{"a"}, {"b"}},
         {"GH1", "DL", "SP", "PB", "GH1", "DL", "SP", "T", "CL"}, ""},
        {"four levels, only level 4 changes", 4, false, {{"a", "x", "p", "1"}, {"a", "x", "p", "2"}},
         {"GH1", "GH2", "GH3", "GH4", "DL", "SP", "GH4", "DL", "SP", "S3", "S2", "S1", "T", "CL"}, "L3: p"},
        {"four levels, level 2 changes", 4, true, {{"a", "x", "p", "1"}, {"a", "y", "p", "1"}},
         {"GH1", "GH2", "GH3", "GH4", "DL", "SP", "S3", "S2", "GH2", "GH3", "GH4", "DL", "SP", "S3", "S2", "GH1 again", "S1", "T", "CL"},
         "L3: p"},  // the level-1 subtotal starts page 2, under its group's heading drawn again
        {"three levels, level 1 changes, page break", 3, true, {{"a", "x", "p"}, {"b", "x", "p"}},
         {"GH1", "GH2", "GH3", "DL", "SP", "S2", "S1", "PB", "GH1", "GH2", "GH3", "DL", "SP", "S2", "S1", "T", "CL"},
         "L2: x"},
    };
    // The number after a totals band does not follow the level: 5 is level 1, 3 is level 2, 4 is
    // level 3 and 2 is the grand total. Bands without an entry here are skipped below.
    const std::map<std::string, std::string> shortName = {
        {"?GROUPHEADER1", "GH1"}, {"?GROUPHEADER2", "GH2"},   {"?GROUPHEADER3", "GH3"},   {"?GROUPHEADER4", "GH4"},
        {"?DETAILLINE", "DL"},    {"?SPACERLINE", "SP"},      {"?REPORTTOTALS:4", "S3"},  {"?REPORTTOTALS:3", "S2"},
        {"?REPORTTOTALS:5", "S1"}, {"?REPORTTOTALS:2", "T"},  {"?CLOSINGLINE", "CL"},     {"?PAGEBREAKBAND", "PB"}};
    for (const Case& c : cases) {
        auto report = kel::re::Report::open("KelRpt$KelRpt032", "P1$REPORT");
        bal::BalancePrintPass pass(*report, levels(c.n), c.pageBreak);
        long long cents = 100;
        for (const auto& r : c.rows) pass.printRow(row(r, cents++));
        // printRow cannot know which row is the last, so the closing subtotals, the grand total
        // and the closing line come from this call.
        pass.finish();
        std::vector<std::string> got;
        std::string grandCount, firstSubtotalHeader;
        for (const auto& e : report->bandLog().entries()) {
            auto it = shortName.find(e.band);
            if (it == shortName.end()) continue;
            got.push_back(it->second + (e.repeated ? " again" : ""));
            for (const auto& [label, text] : e.controls) {
                if (label == "?BOXTOTALT_21") grandCount = text;
                // Keeps the first header text that is not empty. With one level no subtotal prints
                // and the text stays empty, as the first case expects.
                if (firstSubtotalHeader.empty() && label.rfind("?HEADERSAVE_", 0) == 0) firstSubtotalHeader = text;
            }
        }
        EXPECT_EQ(got, c.bands) << c.name;
        EXPECT_EQ(grandCount, "2") << c.name;
        EXPECT_EQ(firstSubtotalHeader, c.firstSubtotal) << c.name;
    }
}

TEST(BalancePrintPass, TitlesAndSelectionTexts) {
    EXPECT_EQ(bal::BalanceReportTitle(10), "Form 1099-MISC Balancing Report");
    EXPECT_EQ(bal::BalanceGroupByText(levels(3)), "Group By L1, L2, L3");
    const std::pair<int, int> choices[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {3, 0}};
    const char* texts[] = {"Originals (Not Corrected)", "Corrections Only", "Originals & Corrections",
                           "Originals (Filed Only)", "Originals (All)"};
    // The index pairs choices with texts. The second number is varied for choice 3 alone, where 1
    // gives the filed text and 0 the text for all originals.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(bal::BalanceSelectionText(static_cast<kel::rt::BYTE>(choices[i].first),
                                            static_cast<kel::rt::BYTE>(choices[i].second)),
                  texts[i]);
}
