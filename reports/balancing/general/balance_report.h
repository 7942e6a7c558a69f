#pragma once
// BalanceReport: the general balancing report. For the form type and group-by levels the wizard
// left (SelectedFormType, GroupByQueue) it loads every row with one statement before the progress
// window opens, then prints per combination of one to four group values the sums of every amount
// field of the form and the number of forms, with subtotals of every level above the lowest and
// grand totals at the end. It runs on the report run of the balancing and filing reports
// (reports/plain_run).
//
// What its callers may rely on:
// - A statement the database refuses is shown with the database's error ("balancing.report.sql")
//   and ends the run cancelled; it never reads as a report without records.
// - No result rows: nothing prints, and the run ends with "Nothing to Preview." or "Nothing to
//   Print.".
// - A form with more than 16 amount fields shows its first 16 (the layout has 16 columns); the
//   others are summed with the rest and not printed.
#include <array>
#include <string>
#include <vector>

#include "platform/reportengine/report.h"
#include "reports/balancing/bal_rpt_job_parms.h"
#include "reports/balancing/general/balance_query.h"

namespace kel::reports::balancing {

// The print pass over the result rows, band by band, for a report opened on P1$REPORT: group
// headers, detail and spacer lines, the subtotals of levels n-1 down to the break level, a page
// break before a new level-1 group when asked, and at the end the open subtotals, the grand
// totals and the closing line. One row at a time (printRow), then finish().
class BalancePrintPass {
public:
    BalancePrintPass(kel::re::Report& report, const std::vector<GroupByEntry>& levels, bool pageBreak);
    void printRow(const BalanceResultRow& row);
    void finish();
    // The text of a group of level j (1-based) for a row: the caption, ": " and the value (for a
    // FilerID level the filer's formatted TIN, TIN sub key and name; empty when the filer is gone).
    std::string groupText(std::size_t level, const BalanceResultRow& row) const;

private:
    using Totals = std::array<kel::rt::Decimal, 21>;
    void printTotals(std::size_t level);  // 1..3 the subtotal bands, 0 the grand totals
    void show(const std::string& prefix, const Totals& t);

    kel::re::Report& report_;
    std::vector<GroupByEntry> levels_;
    bool pageBreak_;
    std::size_t rowsPrinted_ = 0;
    std::array<Totals, 3> sub_{};  // BOXTOTAL1..BOXTOTAL3
    Totals grand_{};               // BOXTOTALT
    std::array<std::string, 4> header_, headerSave_, prev_;
};

// The report titles: "Form <name> Balancing Report", "Group By ...", and the records chosen.
std::string BalanceReportTitle(BYTE formType);
std::string BalanceGroupByText(const std::vector<GroupByEntry>& levels);
std::string BalanceSelectionText(BYTE isCorrections, BYTE filedOriginals);

void BalanceReport(BalRptJobParms& pRptJobParms);

}  // namespace kel::reports::balancing
