/*
 * Runs the general balancing report from the job parameters to the printed bands. Prepare collects
 * the query input, BeforeReading runs the statement and keeps all its rows in memory, and
 * NextRecord and DetailStep hand them one at a time to BalancePrintPass. That class compares each
 * row with the one before, prints subtotals and headers where a level changes, and carries the
 * sums. It relies on rows sorted by level, as the statement delivers them: an unsorted group would
 * print in several pieces.
 */
#include "reports/balancing/general/balance_report.h"
#include "platform/runtime/values.h"

#include <algorithm>

#include "platform/dict/dict.h"
#include "platform/dict/globals.h"
#include "platform/dict/tablename.h"
#include "platform/dict/tin.h"
#include "platform/glo/glo.h"
#include "platform/runtime/dates.h"
#include "reports/balancing/general/balancing_module.h"
#include "reports/plain_run/plain_run.h"
#include "platform/runtime/outcome.h"

namespace kel::reports::balancing {

namespace dict = kel::dict;
using kel::rt::Decimal;

namespace {

std::string clipped(std::string_view s) { return std::string(rt::clipText(s)); }

// The subtotal band of each level: level 3 ?REPORTTOTALS:4, level 2 :3, level 1 :5.
const char* subtotalBand(std::size_t level) {
    return level == 3 ? "?REPORTTOTALS:4" : level == 2 ? "?REPORTTOTALS:3" : "?REPORTTOTALS:5";
}

// BOXTOTAL1 to BOXTOTAL3 are the subtotals of those levels, BOXTOTAL4 is the detail line and
// BOXTOTALT the grand total. A column number completes the control name, as in "?BOXTOTAL4_1".
const char* const kBlocks[] = {"BOXTOTAL1", "BOXTOTAL2", "BOXTOTAL3", "BOXTOTAL4", "BOXTOTALT"};

}  // namespace

std::string BalanceReportTitle(BYTE formType) { return "Form " + kel::glo::GetFormName(formType) + " Balancing Report"; }

std::string BalanceGroupByText(const std::vector<GroupByEntry>& levels) {
    std::string out = "Group By ";
    // Two levels captioned Filer and Department give "Group By Filer, Department".
    for (std::size_t i = 0; i < levels.size(); ++i) out = (i ? clipped(out) + ", " : out) + levels[i].COLUMNDESC;
    return out;
}

std::string BalanceSelectionText(BYTE isCorrections, BYTE filedOriginals) {
    switch (isCorrections) {
        case 0: return "Originals (Not Corrected)";
        case 1: return "Corrections Only";
        case 2: return "Originals & Corrections";
        case 3: return filedOriginals ? "Originals (Filed Only)" : "Originals (All)";
        default: return "";
    }
}

BalancePrintPass::BalancePrintPass(kel::re::Report& report, const std::vector<GroupByEntry>& levels, bool pageBreak)
    : report_(report), levels_(levels), pageBreak_(pageBreak) {}

// Builds the header text of a level, counted from 1. For a FilerID level it replaces the ID with
// the filer's formatted TIN, subkey and name, so the Filers file must be open by then.
std::string BalancePrintPass::groupText(std::size_t level, const BalanceResultRow& row) const {
    const GroupByEntry& e = levels_[level - 1];
    std::string value = row.LEVEL[level - 1];
    if (e.COLUMNNAME == "FilerID") {
        dict::File& filers = dict::file("Filers");
        dict::Record& r = filers.record();
        r.clear();
        // Emptied before the lookup, so a filer that is not found prints its caption with no value
        // instead of a bare ID.
        value.clear();
        r.setLong("FilerID", std::atol(row.LEVEL[level - 1].c_str()));
        if (filers.fetch("BY_FILERID") == dict::kNoError) {
            std::string tin = dict::TinClass::Format(r.getText("TIN"), static_cast<std::uint8_t>(r.getLong("TinType")));
            // The TIN and subkey are held to 30 and the whole value to 50, so a long subkey cannot
            // push the name out.
            std::string id(rt::utf8First(clipped(tin + "   " + r.getText("TinSubKey")), 30));
            value = std::string(rt::utf8First(id + " " + r.getText("Name"), 50));
        }
    }
    return std::string(rt::utf8First(e.COLUMNDESC + ": " + value, 100));
}

void BalancePrintPass::show(const std::string& prefix, const Totals& t) {
    // The layout is given the first 16 amounts and the form count at index 20; amounts 17 to 20
    // are summed but not set here.
    for (std::size_t j = 0; j < 16; ++j) report_.setValue("?" + prefix + "_" + std::to_string(j + 1), t[j]);
    report_.setValue("?" + prefix + "_21", t[20]);
}

void BalancePrintPass::printTotals(std::size_t level) {
    if (level == 0) {
        show("BOXTOTALT", grand_);
        report_.printBand("?REPORTTOTALS:2");
        return;
    }
    // Uses the saved header of the group that is ending, because printRow has already put the new
    // row's text in header_.
    report_.setValue("?HEADERSAVE_" + std::to_string(level), headerSave_[level - 1]);
    show("BOXTOTAL" + std::to_string(level), sub_[level - 1]);
    report_.printBand(subtotalBand(level));
}

void BalancePrintPass::printRow(const BalanceResultRow& row) {
    const std::size_t n = levels_.size();
    for (std::size_t j = 1; j <= n; ++j) header_[j - 1] = groupText(j, row);
    // b is the outermost level whose header must be printed. The first row starts at 1, as every
    // level is new. Later rows start at the first level that changed, or at the last level when
    // none above it did. With three levels, going from (12, A, X) to (12, B, X) gives 2: the level
    // 2 subtotal prints, then headers 2 and 3.
    std::size_t b = 1;
    if (rowsPrinted_ > 0) {
        b = n;
        for (std::size_t j = 1; j < n; ++j) {
            // Compares the raw level values and not the header texts, so two filers whose texts
            // look alike still break into separate groups.
            if (row.LEVEL[j - 1] != prev_[j - 1]) {
                b = j;
                break;
            }
        }
        if (b < n) {
            // Closes the inner groups before the outer ones and empties each sum once printed. The
            // last level has no subtotal, since each row is already a complete group of it. b is
            // at least 1, so the unsigned counter cannot wrap.
            for (std::size_t j = n - 1; j >= b; --j) {
                printTotals(j);
                sub_[j - 1] = {};
            }
        }
        if (b == 1 && pageBreak_) report_.printBand("?PAGEBREAKBAND");
    }
    for (std::size_t j = b; j <= n; ++j) {
        report_.setValue("?HEADER_" + std::to_string(j), header_[j - 1]);
        report_.printBand("?GROUPHEADER" + std::to_string(j));
    }
    Totals detail{};
    for (std::size_t c = 0; c < 21; ++c) {
        detail[c] = row.COLUMN[c];
        for (std::size_t j = 1; j < n; ++j) sub_[j - 1][c] += row.COLUMN[c];
        grand_[c] += row.COLUMN[c];
    }
    show("BOXTOTAL4", detail);
    report_.printBand("?DETAILLINE");
    report_.printBand("?SPACERLINE");
    // Saved only after the totals above have used the old texts. Levels before b are still in the
    // same group, so their saved headers remain right.
    for (std::size_t j = b; j <= n; ++j) headerSave_[j - 1] = header_[j - 1];
    for (std::size_t j = 1; j < n; ++j) prev_[j - 1] = row.LEVEL[j - 1];
    ++rowsPrinted_;
}

void BalancePrintPass::finish() {
    // Closes the groups still open after the last row, innermost first. With no levels the start
    // value wraps to a huge number, and the second condition then ends the loop at once.
    for (std::size_t j = levels_.size() - 1; j >= 1 && j < levels_.size(); --j) printTotals(j);
    printTotals(0);
    report_.printBand("?CLOSINGLINE");
}

namespace {

// Takes its own copies of the selected form type and the group-by levels when constructed, so the
// query, the captions and the printing all work from the same levels.
class BalanceReportRun : public PlainReportRun {
public:
    explicit BalanceReportRun(BalRptJobParms& parms)
        : PlainReportRun(PlainVariantOf(PlainReport::BalanceReport), "SysFormFields"),
          parms_(parms),
          formType_(static_cast<BYTE>(SelectedFormType)),
          levels_(GroupByQueue) {}

protected:
    BYTE Prepare() override {
        // The table, the group-by levels and the amount fields, before the preview question.
        query_.table = dict::GetTableName(formType_);
        query_.isCorrections = parms_.ISCORRECTIONS;
        query_.filedOriginals = parms_.FILEDORIGINALS;
        query_.filers = ParseFilerList(parms_.SQLSELECTFILERS);
        query_.levels = levels_;
        query_.fields = LoadFieldQueue(formType_);
        // Heading j belongs to sum Cj because both follow the order of query_.fields; a change to
        // that order must reach both.
        for (std::size_t j = 0; j < query_.fields.size() && j < 16; ++j) BOXDESC_[j] = query_.fields[j].DESCRIPTION;
        return 0;
    }

    BYTE BeforeReading() override {
        dict::GlobalRequest = 0;
        dict::GlobalResponse = 0;
        BalanceResult result = RunBalanceStatement(BuildBalanceStatement(query_));
        if (result.error) {
            kel::ui::Message m;
            m.id = "balancing.report.sql";
            m.caption = dict::SYSTEMID::RECORD.Caption;
            m.text = "The Balancing Report could not be generated: the database refused its query.|" + *result.error;
            m.icon = kel::ui::Icon::Stop;
            kel::ui::current().message(m);
            rt::noteFailure(m.text);
            // The failure has already been shown, so the message about missing records is turned
            // off to keep a refused query from also being reported as an empty result.
            setShowNoRecordsMessage(false);
            return ProcedureReturn();
        }
        rows_ = std::move(result.rows);
        dict::file("Filers").open();
        // Tells CloseFiles that there is something to close; a refused query returns before this
        // point.
        filersOpen_ = true;
        setRecordsToProcess(static_cast<LONG>(rows_.size()));
        return 0;
    }

    // Answers with the codes of a file read, so the rows in memory can be stepped through like a
    // table. current_ stays on the row that DetailStep will print.
    int NextRecord() override {
        if (next_ >= rows_.size()) return dict::kRecordNotAvailable;
        current_ = next_++;
        return dict::kNoError;
    }

    void ReportOpening() override {
        kel::re::Report& r = report();
        r.setValue("?REPORTTITLE", BalanceReportTitle(formType_));
        r.setValue("?LOCGROUPBY", BalanceGroupByText(levels_));
        r.setValue("?SELECTRECORDSTRING", BalanceSelectionText(parms_.ISCORRECTIONS, parms_.FILEDORIGINALS));
        r.setValue("?REPORTRUNDATE", static_cast<std::int64_t>(kel::rt::today()));
        r.setValue("?GLO:DISPLAYTAXYEAR", static_cast<std::int64_t>(dict::GLO::DisplayTaxYear));
        for (std::size_t j = 0; j < 16; ++j) r.setValue("?BOXDESC_" + std::to_string(j + 1), BOXDESC_[j]);
        // Sets the innermost header, the one printed with every row, in bold (weight 700).
        if (!levels_.empty()) r.setFontWeight("?HEADER_" + std::to_string(levels_.size()), 700);
        // The amount columns the form has, in every block.
        const std::size_t used = std::min<std::size_t>(query_.fields.size(), 16);
        for (const char* block : kBlocks)
            for (std::size_t j = 0; j < used; ++j) r.setHidden("?" + std::string(block) + "_" + std::to_string(j + 1), false);
        pass_ = std::make_unique<BalancePrintPass>(r, levels_, parms_.PAGEBREAK != 0);
    }

    BYTE DetailStep() override {
        pass_->printRow(rows_[current_]);
        return 0;
    }

    BYTE EndOfData() override {
        // pass_ exists only once the report has been opened. A cancelled run gets no closing
        // totals, as they would cover just part of the rows; WindowClosing prints the cancellation
        // band instead.
        if (pass_ && !cancelRequested()) pass_->finish();
        return 0;
    }

    void WindowClosing() override {
        if (cancelRequested() && reportOpen()) report().printBand("?REPORTCANCELLED");
    }

    void CloseFiles() override {
        if (filersOpen_) dict::file("Filers").close();
        // Clearing the flag makes a second call harmless.
        filersOpen_ = false;
    }

private:
    BalRptJobParms& parms_;
    BYTE formType_;
    std::vector<GroupByEntry> levels_;
    BalanceQueryInput query_;
    std::array<std::string, 16> BOXDESC_;
    std::vector<BalanceResultRow> rows_;
    std::size_t next_ = 0, current_ = 0;
    std::unique_ptr<BalancePrintPass> pass_;
    bool filersOpen_ = false;
};

}  // namespace

void BalanceReport(BalRptJobParms& pRptJobParms) {
    // The run keeps a reference to the parameters, which holds because it ends before this
    // function returns.
    BalanceReportRun run(pRptJobParms);
    run.Run();
}

}  // namespace kel::reports::balancing
