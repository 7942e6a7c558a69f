// The 941 and 945 balancing reports: one procedure design on the plain report run, its data
// gathered by SQL into the result queues before the progress window opens and printed whole in
// the first timer event.
#include "reports/balancing/balance_report.h"
#include "platform/runtime/values.h"

#include <string>
#include <vector>

#include "reports/base/library.h"
#include "reports/base/warnings.h"
#include "platform/dict/globals.h"
#include "platform/dict/tin.h"
#include "platform/runtime/dates.h"
#include "platform/runtime/window.h"
#include "reports/balancing/balancing_export.h"
#include "reports/balancing/balancing_sql.h"
#include "reports/balancing/balancing_totals.h"
#include "reports/balancing/result_rows.h"
#include "reports/plain_run/plain_run.h"
#include "platform/runtime/outcome.h"

namespace kel::reports {
namespace {

using namespace balancing;
using dict::RequestCancelled;

// The primary template is declared without a body, so a report kind that has no specialization
// below stops the build instead of running with wrong tables.
template <ReportKind K>
struct Traits;
template <>
struct Traits<ReportKind::R941> {
    using Entry = Entry941;
    using Totals = Totals941;
    // RunStatement gets this count for the category statements and for the split-form statement
    // alike, so both must return eight columns for the 941 report and six for the 945.
    static constexpr int kColumns = 8;
    static constexpr PlainReport kReport = PlainReport::BalanceReport941;
    static constexpr const char* kWaitWindow = "P168$WINDOWWAIT";
    static constexpr const char* kWaitText = "Processing 941 Report, please be patient...";
};
template <>
struct Traits<ReportKind::R945> {
    using Entry = Entry945;
    using Totals = Totals945;
    static constexpr int kColumns = 6;
    static constexpr PlainReport kReport = PlainReport::BalanceReport945;
    static constexpr const char* kWaitWindow = "P86$WINDOWWAIT";
    static constexpr const char* kWaitText = "Processing Report, please be patient...";
};

// The 945 grid: per printed row, the slots of 1099-INT, 1099-MISC, 1099-R, W-2G, the row total
// of a level block and the row total of a group or the pass.
constexpr int kRows945[8][6] = {{1, 3, 2, 4, 13, 21},     {5, 7, 6, 8, 14, 22},     {26, 27, 28, 29, 16, 24},
                                {30, 31, 32, 33, 17, 25}, {9, 11, 10, 12, 15, 23},  {35, 36, 37, 38, 47, 47},
                                {39, 40, 41, 42, 48, 48}, {43, 44, 45, 46, 49, 49}};
// The 941 grid: the category code of each printed row.
constexpr int kRows941[8] = {0, 8, 24, 32, 16, 40, 48, 56};

// BeforeReading opens these in this order after the figures are gathered, and CloseFiles closes
// them in the same order.
const char* const kTables[] = {"DummyTable", "Filers", "Form1042S", "FormW2", "SysFormFields"};

// One class serves both reports: Traits supplies the row type, totals type and texts, and "if
// constexpr" or a test on K picks the steps that differ. The base run calls the overridden steps.
// Prepare checks the options, BeforeReading fills the queues, ReportOpening sets the fixed header
// values and DetailStep prints everything. A step returns 0 to go on, or the value of
// ProcedureReturn() to end the run.
template <ReportKind K>
class BalancingReport : public PlainReportRun {
    using T = Traits<K>;
    using Entry = typename T::Entry;

public:
    // The option record is held by reference and not copied, so it must outlive this object.
    explicit BalancingReport(BalRptJobParms& parms)
        : PlainReportRun(PlainVariantOf(T::kReport), "Process:View"),
          parms_(parms),
          progId_(dict::SYSTEMID::RECORD.ProgID),
          export_(K, progId_, parms) {}

protected:
    // Both checks come before any statement runs. The options are tested first, so when the
    // options and the filer list are both bad, the message names the options alone.
    BYTE Prepare() override {
        // Only the FilerIDs read here, formatted again by the program, reach the statements.
        FilerIds filers = ReadFilerList(parms_.SQLSELECTFILERS);
        filerList_ = JoinFilerIds(filers.ids);
        // SetTitles appends this word to the end of the report title, so it must be set before a
        // pass starts.
        ReportTypeText = parms_.ISCOMPREHENSIVE ? "Comprehensive" : "Default";
        if (const std::string refused = RefusedOptions(); !refused.empty()) {
            ui::Message m;
            m.id = "balancing.options";
            m.caption = dict::SYSTEMID::RECORD.Caption;
            m.text = "The balancing report was given " + refused + ".|No report is printed.";
            m.icon = ui::Icon::Stop;
            m.buttons = ui::OK;
            base::Trace(variant().procedure + ": options refused: " + refused);
            ui::current().message(m);
            rt::noteFailure(m.text);
            return ProcedureReturn();
        }
        // A bad list ends the run here, so the FilerIDs that could be read from it are not used
        // for a partial report.
        const std::string& problem = filers.problem;
        if (problem.empty()) return 0;
        ui::Message m;
        m.id = "balancing.filerlist";
        m.caption = dict::SYSTEMID::RECORD.Caption;
        m.text = "The balancing report was given a filer list that is not FilerIDs joined by commas (" + problem +
                 ").|No report is printed.";
        m.icon = ui::Icon::Stop;
        m.buttons = ui::OK;
        base::Trace(variant().procedure + ": filer list refused: " + problem);
        ui::current().message(m);
        rt::noteFailure(m.text);
        return ProcedureReturn();
    }

    // What the option record holds that no run can use: a cutoff date outside the calendar (0 is
    // "not set"), an export without a folder (it would land in whatever the current folder is).
    std::string RefusedOptions() const {
        const rt::LONG cutoff = parms_.CUTOFFDATE;
        if (cutoff != 0 && !rt::isValidDay(cutoff))
            return "a cutoff date outside the calendar (day " + std::to_string(cutoff) + "; days run from " +
                   std::to_string(rt::kFirstDay) + ", 1 January 1801, to " + std::to_string(rt::kLastDay) +
                   ", 31 December 9999)";
        if (parms_.GENEXPORTFILE != 0 && parms_.GENFILEPATH.clip().empty())
            return "no folder for its export file (GENFILEPATH is empty while GENEXPORTFILE is on)";
        return {};
    }

    // The order matters: the wait window opens first, the queues are filled behind it, and the
    // tables open once all statements have succeeded. Both failure paths close the wait window
    // before the message is shown.
    BYTE BeforeReading() override {
        rt::Window wait(T::kWaitWindow, "Please Wait");
        wait.addControl("?PROMPTPROCESSING1", T::kWaitText);
        wait.open();
        base::Trace(variant().procedure + ": " + T::kWaitText);
        // PrintWholeReport empties the queues at its end, but a run that stops early does not get
        // there, so they are emptied here as well.
        ResultQueue.clear();
        ResultQueueCorr.clear();
        ResultQueueSpl.clear();
        try {
            // Adding rows to the queues can overflow a decimal, which is why an overflow is caught
            // here as well as a refused statement.
            Gather();
        } catch (const BalancingSqlError& e) {
            wait.close();
            return SqlFailed(e.what());
        } catch (const rt::DecimalOverflow& e) {
            wait.close();
            return TotalsOverflowReported(TotalsOverflow(e.what()));
        }
        for (const char* name : kTables) {
            dict::File& f = dict::file(name);
            // The names are compared as string_view because != on two char pointers would compare
            // addresses, not text. Filers, Form1042S and FormW2 get 1 and the other two get 0.
            const bool create = std::string_view(name) != "DummyTable" && std::string_view(name) != "SysFormFields";
            base::OpenFileChecked(f, create ? 1 : 0, 0, 0, 1);
            // A table is noted after its open call has returned, so CloseFiles does not touch one
            // whose open threw. The pointers do not own the tables.
            opened_.push_back(&f);
        }
        wait.close();
        SetPrimaryFile(&dict::file("SysFormFields"));
        UseWholeReport();
        // DetailStep prints the whole report in one call, so the run counts a single record.
        setRecordsToProcess(1);
        return 0;
    }

    void CloseFiles() override {
        for (dict::File* f : opened_) f->close();
        // Emptying the list makes a second call do nothing.
        opened_.clear();
    }

    void ReportOpening() override {
        if constexpr (K == ReportKind::R945) {
            // With program kind 6 the fourth form column carries Form 1042-S, so its captions
            // change and the three columns before it are hidden. This is done once and holds for
            // both passes.
            if (progId_ == 6) {
                SetColumnCaptions945();
                Layout1042S();
            }
        }
        re::Report& r = report();
        const rt::LONG cutoff = parms_.CUTOFFDATE;
        // The cutoff date appears in four controls. It is passed as a day number, so a date that
        // is not set arrives as 0.
        for (const char* label : {"?PRPTJOBPARMS:CUTOFFDATE", "?CUTOFFDATE", "?CUTOFFDATE:2", "?CUTOFFDATE:3"})
            r.setValue(label, rt::Decimal(cutoff));
        r.setValue("?GLO:DISPLAYTAXYEAR", rt::Decimal(dict::GLO::DisplayTaxYear));
        r.setValue("?REPORTRUNDATE", rt::Decimal(rt::today()));
        r.setValue("?REPORTRUNTIME", rt::Decimal(rt::clock()));
    }

    // Printing can still fail: LookupEinPCodes queries the database for each row, and totals or
    // export amounts can overflow. Either exception leaves PrintWholeReport before
    // export_.Close(), so no export file is committed.
    BYTE DetailStep() override {
        try {
            PrintWholeReport();
        } catch (const BalancingSqlError& e) {
            return SqlFailed(e.what());
        } catch (const rt::DecimalOverflow& e) {
            return TotalsOverflowReported(TotalsOverflow(e.what()));
        }
        return 0;
    }

    // A cancel before the first timer event: the report is opened and, when the cancel was
    // confirmed, it holds the "No Records Found for :" band.
    void WindowClosing() override {
        // SqlFailed sets the same cancelled response, so the band below also needs
        // cancelRequested() to be true.
        if (localResponse() != RequestCancelled && !previewPartial()) return;
        // The titles and the band are written through report(), so a report must be open before
        // they are set.
        if (!reportOpen()) OpenReport();
        if (cancelRequested()) {
            SetFederalTitles();
            report().printBand("?REPORTCANCELLED");
        }
    }

private:
    // ---- gathering ---------------------------------------------------------------------------
    void Gather() {
        QueryOptions o;
        o.filerList = filerList_;
        o.cutoff = parms_.CUTOFFDATE;
        o.filedOriginals = parms_.FILEDORIGINALS;
        o.taxYear = dict::GLO::DisplayTaxYear;
        // The member list decides which statements run. For the 945 it depends on the program
        // kind, and an empty list leaves both queues empty, which PrintWholeReport turns into the
        // "?REPORTCANCELLED" band.
        const std::vector<QueryMember> members = K == ReportKind::R941 ? Members941() : Members945(progId_);
        for (const QueryMember& m : members) {
            const std::string sql = CategoryStatement(K, m, o);
            base::Trace(variant().procedure + ": " + m.routine);
            RunStatement(sql, T::kColumns, [&](const ResultColumns& row) {
                // ResultQueue holds the federal rows and ResultQueueCorr the state rows, whatever
                // the second name suggests. PROCFEDERAL and PROCSTATE are not looked at here; they
                // are applied when the passes print.
                if (m.scope == Scope::Federal) AddFederalRow(ResultQueue, row);
                else AddStateRow(ResultQueueCorr, row);
            });
        }
        // The split forms are read now too, so that a statement the database refuses ends the run
        // before anything is printed or exported; they print last.
        SplitStatement split = SplitFormsStatement(K, progId_, parms_.PROCFEDERAL != 0, parms_.PROCSTATE != 0, filerList_);
        // The heading is kept apart from the rows because ListSplitForms sets it even when no
        // split form was found.
        splitHeading_ = split.heading;
        // Empty SQL means that there is nothing to ask for, and ResultQueueSpl stays empty.
        if (!split.sql.empty())
            RunStatement(split.sql, T::kColumns, [&](const ResultColumns& row) { AddSplitRow(ResultQueueSpl, row); });
    }

    // Serves failures while gathering and while printing. It logs the database's text, shows it,
    // marks the run as failed and cancelled, and returns the value that ends the run, so callers
    // must return its result.
    BYTE SqlFailed(const std::string& text) {
        base::DebugLog().Write(variant().procedure + ": the database refused a statement: " + text, "", 1, 0, 1);
        ui::Message m;
        m.id = "balancing.sql";
        m.caption = dict::SYSTEMID::RECORD.Caption;
        m.text = "The balancing report could not read its figures from the database:|" + text +
                 "||No report and no export file are written.";
        m.icon = ui::Icon::Stop;
        m.buttons = ui::OK;
        ui::current().message(m);
        rt::noteFailure(m.text);
        setLocalResponse(RequestCancelled);
        return ProcedureReturn();
    }

    // ---- the report --------------------------------------------------------------------------
    void PrintWholeReport() {
        FederalPass = false;
        // With no rows at all, both passes below are skipped as well, so no export file is created
        // and the page shows the run date, time and page controls with the band. Split forms are
        // still listed if there are any.
        if (ResultQueue.empty() && ResultQueueCorr.empty()) {
            SetFederalTitles();
            HideHeaderGroup();
            report().printBand("?REPORTCANCELLED");
        }
        // The federal pass must come first. The state pass hides "?LEVEL2SAVE", and for the 941
        // also the columns after the first, and nothing shows them again.
        if (parms_.PROCFEDERAL && !ResultQueue.empty()) FederalReport();
        if (parms_.PROCSTATE && !ResultQueueCorr.empty()) StateReport();
        ListSplitForms();
        // Both export files are committed here, after the last band, so a failure during printing
        // leaves neither of them in place.
        const std::string problem = export_.Close();
        if (!problem.empty()) ExportProblem(problem);
        // This must follow Close(): the files are complete only after the commit, and Close()
        // clears the name of a file that failed so that it is not opened.
        if (parms_.OPENEXCELFILES) OpenExportFiles(export_);
        ResultQueue.clear();
        ResultQueueCorr.clear();
        ResultQueueSpl.clear();
    }

    void FederalReport() {
        FederalPass = true;
        // Walk finds a break by comparing a row with the one before it, so the queue must be
        // sorted by EIN and department first. Unsorted rows would split one block into several.
        SortByLevels(ResultQueue, 3);
        // Both passes share totals_, so each starts by clearing it; otherwise the state totals
        // would include the federal ones.
        totals_.ClearPass();
        PrevLevel1.clear();
        Level2Save.clear();
        // Rows are hidden before Walk prints the first band, since hiding a control later would
        // not change bands already printed.
        if (parms_.ISCOMPREHENSIVE == 0) LayoutDefault();
        else LayoutComprehensive();
        SetFederalTitles();
        // The file must exist before Walk, because the export writes nothing while the pass has no
        // file.
        CreateExportFile();
        Walk(ResultQueue);
        // Whatever follows, the state pass or the split-form list, starts on a new page.
        report().printBand("?PAGEBREAKBAND");
    }

    void StateReport() {
        FederalPass = false;
        // The 941 state pass has one amount column, so the federal captions and columns are
        // replaced before the default layout hides further rows.
        if constexpr (K == ReportKind::R941) {
            SetStateCaptions();
            LayoutState();
        }
        // The state pass has one more level than the federal one: LEVEL1 is the EIN, LEVEL2 the
        // state and LEVEL3 the department.
        SortByLevels(ResultQueueCorr, 4);
        totals_.ClearPass();
        PrevLevel1.clear();
        Level2Save.clear();
        Level3Save.clear();
        if constexpr (K == ReportKind::R941) {
            if (parms_.ISCOMPREHENSIVE == 0) LayoutDefault();
        } else {
            if (parms_.ISCOMPREHENSIVE == 0) LayoutDefault();
            else LayoutComprehensive();
        }
        SetStateTitles();
        CreateExportFile();
        Walk(ResultQueueCorr);
    }

    // The rows of a pass in their sorted order, with the breaks they cause: a new EIN closes the
    // level block and the EIN block (state pass: the state block), a new state (state pass)
    // closes the state block, a new department the level block; then the row is added.
    void Walk(const std::vector<Entry>& queue) {
        // Federal example with sorted rows A/10, A/20, B/10: the first prints A's header, the
        // second closes department 10, and the third closes department 20 and EIN A and prints B's
        // header. After the loop B's blocks are closed and the grand totals printed. The callers
        // pass a queue that has rows; an empty one would still print the closing bands.
        const bool state = !FederalPass;
        bool first = true;
        for (const Entry& row : queue) {
            // This overwrites FormattedEin and Header1 with the new row's values before the old
            // blocks are closed. The closing lines therefore take the EIN from FeinSave, which
            // still belongs to the row before.
            LookupEinPCodes(row.LEVEL1);
            // The first row is tested apart because PrevLevel1 starts empty and an EIN that is
            // itself empty would otherwise get no header.
            if (first || row.LEVEL1 != PrevLevel1) {
                if (!first) {
                    // The level block closes before the group because it is the inner one, and
                    // both close before the new header prints and before the new row is added.
                    CloseLevel(true);
                    CloseGroup();
                    export_.BlankLine();
                    if (parms_.PAGEBREAK) report().printBand("?PAGEBREAKBAND");
                    ClearT();
                }
                FilerHeader();
                // A new EIN starts a new state block even when the state is the same as that of
                // the row before.
                if (state) StateHeader(row.LEVEL2);
            } else if (state && row.LEVEL2 != Level2Save) {
                CloseLevel(false);
                CloseGroup();
                StateHeader(row.LEVEL2);
                ClearT();
                // CloseLevel(false) above left the level totals standing, so they are cleared here
                // before the new state's first department is added.
                totals_.BoxTotal1 = {};
            } else if (state ? row.LEVEL3 != Level3Save : row.LEVEL2 != Level2Save) {
                // The department is LEVEL3 in the state pass and LEVEL2 in the federal pass, which
                // is why the condition picks its field by pass.
                CloseLevel(true);
            }
            first = false;
            // The row is added after its breaks are handled, so the totals just printed do not
            // include it.
            if (state) totals_.AddStateRow(row);
            else totals_.AddFederalRow(row);
            PrevLevel1 = row.LEVEL1;
            Level2Save = row.LEVEL2;
            Level3Save = row.LEVEL3;
            // Saved last, so that at the next break it names the EIN of the block being closed.
            FeinSave = FormattedEin;
        }
        // No later row triggers the last breaks, so the open level and group are closed here.
        CloseLevel(false);
        CloseGroup();
        Grand();
    }

    // The keys come from the saved fields, so they name the block being closed and not the row
    // that caused the break.
    ExportGroup Group() const { return {FeinSave, Level2Save, Level3Save}; }

    // FederalPass must be set before this call because it picks the file. A failure is reported
    // and the report goes on printing; the export calls then write nothing for this pass.
    void CreateExportFile() {
        const std::string problem = export_.Create(FederalPass, rt::today(), rt::clock());
        if (!problem.empty()) ExportProblem(problem);
    }

    // Unlike SqlFailed, this does not end the run.
    void ExportProblem(const std::string& problem) {
        base::Trace(variant().procedure + ": " + problem);
        ui::Message m;
        m.id = "balancing.export";
        m.caption = dict::SYSTEMID::RECORD.Caption;
        m.text = problem;
        m.icon = ui::Icon::Exclamation;
        m.buttons = ui::OK;
        ui::current().message(m);
        rt::noteFailure(problem);  // the report printed, but the export it was asked for is missing
    }

    void FilerHeader() {
        report().setValue("?HEADER_1", Header1);
        report().setValue("?LISTOFPCODES", ListOfPCodes);
        report().printBand("?FILERHEADERBAND");
        export_.Heading(Header1);
        // In the state pass the column header waits for StateHeader, so that it follows the line
        // naming the state and is repeated for each state.
        if (FederalPass) export_.ColumnHeader();
    }

    void StateHeader(const std::string& state) {
        report().setValue("?RESULTQUEUECORR:LEVEL2", state);
        report().printBand("?STATEHEADERBAND");
        export_.StateLine(state);
        export_.ColumnHeader();
    }

    template <class Table>
    void SetSlots(const char* prefix, const Table& table) {
        re::Report& r = report();
        // Slots are numbered from 1 and entry 0 is skipped. Slot 13 of "BOXTOTAL1" goes to the
        // control "?BOXTOTAL1_13".
        for (std::size_t s = 1; s < table.size(); ++s) {
            const std::string label = std::string("?") + prefix + "_" + std::to_string(s);
            // The tables can have slots that the layout does not show, so a label without a
            // control is passed over.
            if (r.hasControl(label)) r.setValue(label, table[s].value());
        }
    }

    // The level block ends: its differences, its totals line and its export lines.
    void CloseLevel(bool clear) {
        // The differences must be worked out before SetSlots copies the table to the controls and
        // before the export reads it.
        if constexpr (K == ReportKind::R941) totals_.FinishLevelTotals(parms_.ISCOMPREHENSIVE != 0);
        else totals_.FinishLevelTotals945();
        // Both keys are set in either pass; SetStateTitles decides which of the two controls is
        // visible.
        report().setValue("?LEVEL2SAVE", Level2Save);
        report().setValue("?LEVEL3SAVE", Level3Save);
        SetSlots("BOXTOTAL1", totals_.BoxTotal1);
        report().printBand("?REPORTTOTALS:4");
        // The box 12 bands belong to the 941 federal pass alone, as the state pass shows a single
        // column.
        if (K == ReportKind::R941 && FederalPass) {
            report().printBand("?BOX12HEADERBAND");
            report().printBand("?DETAILBOX12BAND");
        }
        export_.DetailLines(Group(), totals_);
        // The clearing comes after printing and exporting, which both read this table.
        if (clear) totals_.BoxTotal1 = {};
    }

    // The EIN block (federal) or the state block (state pass) ends: its totals and "Totals" lines.
    void CloseGroup() {
        // This step exists for the 945 totals alone and must run before the two tables are copied
        // to the controls.
        if constexpr (K == ReportKind::R945) totals_.FinishEinTotals945(parms_.ISCOMPREHENSIVE != 0);
        // The caption uses the saved state, because the current row may already belong to the next
        // one.
        if (!FederalPass) report().setText("?STRING80", Level2Save + " State Total ");
        SetSlots("BOXTOTALT", totals_.BoxTotalT);
        SetSlots("BOXTOTAL2", totals_.BoxTotal2);
        report().printBand("?REPORTTOTALS:2");
        if (K == ReportKind::R941 && FederalPass) {
            report().printBand("?BOX12HEADERBAND");
            report().printBand("?EINBOX12BAND");
        }
        report().printBand("?NETTOTALSBAND");
        if (K == ReportKind::R941 && FederalPass) report().printBand("?NETTOTALSBOX12BAND");
        export_.GroupTotals(Group(), totals_);
        export_.NetTotals(Group(), totals_);
    }

    // Called between groups. The last group of a pass is not cleared here; the next pass begins
    // with ClearPass().
    void ClearT() { totals_.BoxTotalT = {}; }

    void Grand() {
        SetSlots("BOXTOTALG", totals_.BoxTotalG);
        report().printBand("?GRANDTOTALSBAND");
        if (K == ReportKind::R941 && FederalPass) {
            report().printBand("?BOX12HEADERBAND");
            report().printBand("?GRANDBOX12BAND");
        }
        // Group() still holds the keys of the last row, so the grand total lines in the export
        // carry the last EIN and, in the state pass, the last state.
        export_.GrandTotals(Group(), totals_);
    }

    void ListSplitForms() {
        if (!splitHeading_.empty()) report().setText("?SPLITAMOUNTHEADING", splitHeading_);
        if (ResultQueueSpl.empty()) return;
        report().printBand("?SPLITFORMSHEADERBAND");
        // Sorting can wait until here because the rows are listed without breaks or totals.
        SortByLevels(ResultQueueSpl, 4);
        for (const SplitEntry& e : ResultQueueSpl) {
            report().setValue("?RESS:LEVEL1", e.LEVEL1);
            report().setValue("?RESS:LEVEL2", e.LEVEL2);
            report().setValue("?RESS:LEVEL3", e.LEVEL3);
            report().setValue("?RESS:LEVEL4", e.LEVEL4);
            report().setValue("?RESS:COLUMN", e.COLUMN.value());
            report().printBand("?SPLITFORMSDETAILBAND");
        }
    }

    // ---- the EIN header ----------------------------------------------------------------------
    void LookupEinPCodes(const std::string& ein) {
        // Cleared first so that an EIN without a filer record does not keep the name of the one
        // before; its header is then just the blank between the two parts.
        FormattedEin.clear();
        EinFilerName.clear();
        // An empty list means no restriction on filers. Otherwise both queries below are limited
        // to the chosen FilerIDs. The EIN is passed as a parameter and is not joined into the
        // text.
        const std::string clause = filerList_.empty() ? "" : " And FilerID in (" + filerList_ + ") ";
        dict::File& dummy = dict::file("DummyTable");
        if (dummy.sql("Select Top 1 FilerID From Quorvel.Filers Where IsNull(Tin,'') = ?" + clause, {ein}) != dict::kNoError)
            throw BalancingSqlError(dict::lastError().driverMessage);
        // There are three outcomes: a row is found, no filer matches and the header stays blank,
        // or any other code, which is a read failure and ends the run.
        const int rc = dummy.next();
        if (rc == dict::kNoError) {
            dict::File& filers = dict::file("Filers");
            dict::Record& flr = filers.record();
            flr.clear();
            // The FilerID is taken from the first field by position, so the name DummyTable gives
            // that field does not matter.
            flr.setLong("FilerID", dummy.record().getLong(dummy.record().fields().at(0).name));
            if (filers.fetch("BY_FILERID") == dict::kNoError) {
                tin_.Process(flr.getText("TIN"), static_cast<std::uint8_t>(flr.getLong("TinType")));
                FormattedEin = tin_.GetFormatted();
                EinFilerName = flr.getText("Name");
            }
        } else if (rc != dict::kRecordNotAvailable) {
            throw BalancingSqlError(dict::lastError().driverMessage);
        }
        Header1 = EinFilerName + " " + FormattedEin;
        Header1 = std::string(rt::utf8First(Header1, 100));
        ListOfPCodes.clear();
        // Without a filter the PCodes are not listed, which also saves the second query.
        if (filerList_.empty()) {
            ListOfPCodes = "All PCodes for above EIN";
            return;
        }
        // This reuses the DummyTable handle, so the row of the first query must have been read by
        // now.
        if (dummy.sql("Select FilerID,PCode From Quorvel.Filers Where IsNull(Tin,'') = ?" + clause, {ein}) != dict::kNoError)
            throw BalancingSqlError(dict::lastError().driverMessage);
        for (;;) {
            const int r = dummy.next();
            if (r == dict::kRecordNotAvailable) break;
            // A read error must not pass for the end of the rows, or the header would show a
            // shortened list as if it were complete.
            if (r != dict::kNoError) throw BalancingSqlError(dict::lastError().driverMessage);
            if (!ListOfPCodes.empty()) ListOfPCodes += ",";
            ListOfPCodes += dummy.record().getText("PCode");
        }
        ListOfPCodes = std::string(rt::utf8First(ListOfPCodes, 2000));
    }

    // ---- titles and visibility ---------------------------------------------------------------
    void SetTitles(const char* pass) {
        // The 945 report is titled "941" when the program kind is 5, so the title does not always
        // follow K.
        const std::string kind = K == ReportKind::R945 && progId_ != 5 ? "945" : "941";
        const std::string using_ = K == ReportKind::R945 ? "using" : "Using";
        const std::string head = kind + " Balancing Report - " + pass;
        // The fragments end in a blank because ReportTypeText is joined directly to them. The 941
        // federal pass with FILEDORIGINALS 2 gives "941 Balancing Report - Federal (Filed And Not
        // Filed) Using Federal Filing Date Comprehensive" when ISCOMPREHENSIVE is on.
        if (parms_.FILEDORIGINALS == 1) {
            ReportTitle = head + " (Filed Forms Only) ";
            SubTitleStr = "Originals filed before Cutoff Date ( Filed Forms Only)";
        } else if (parms_.FILEDORIGINALS == 2) {
            ReportTitle = head + " (Filed And Not Filed) " + using_ + " Federal Filing Date ";
            SubTitleStr = "Originals entered before Cutoff Date (Filed and Not Filed) " + using_ + " Federal Filing Date";
        } else {
            ReportTitle = head + " (Filed And Not Filed) ";
            SubTitleStr = "Originals entered before Cutoff Date (Filed and Not Filed)";
        }
        ReportTitle += ReportTypeText;
        report().setValue("?REPORTTITLE", ReportTitle);
        report().setValue("?SUBTITLESTR", SubTitleStr);
        report().setValue("?SUBTITLESTR:2", SubTitleStr);
    }
    void SetFederalTitles() { SetTitles("Federal"); }
    void SetStateTitles() {
        SetTitles("State");
        // In the state pass LEVEL2 is the state, already shown in its own header band, so the
        // totals line shows LEVEL3, the department, instead.
        report().setHidden("?LEVEL2SAVE", true);
        report().setHidden("?LEVEL3SAVE", false);
    }

    // Labels missing from the layout are ignored, so callers can run over whole ranges of slots
    // and legends without knowing which ones exist.
    void Hide(const std::string& label) {
        if (report().hasControl(label)) report().setHidden(label, true);
    }
    // Level, group and grand totals number their slots alike here, so one number hides an amount
    // in all three.
    void HideSlot(int slot) {
        for (const char* t : {"?BOXTOTAL1_", "?BOXTOTALT_", "?BOXTOTALG_"}) Hide(t + std::to_string(slot));
    }
    void HideLegend(int row, int fromCol, int toCol) {
        for (int c = fromCol; c <= toCol; ++c) Hide("?LEGEND_" + std::to_string(row) + "_" + std::to_string(c));
    }
    void HideLegend12(int row) {
        for (int c = 1; c <= 2; ++c) Hide("?LEGEND12_" + std::to_string(row) + "_" + std::to_string(c));
    }
    void HideRowCaptions(std::initializer_list<const char*> labels) {
        for (const char* l : labels) Hide(l);
    }
    // A 945 grid row: its four forms and its totals in all three tables.
    void HideRow945(int row, int fromCol = 0, int toCol = 4) {
        // Rows count from 1. Columns 0 to 3 are the forms and 4 is the total, whose slot differs
        // by table: for row 1, column 4 hides "?BOXTOTAL1_13" but "?BOXTOTALT_21" and
        // "?BOXTOTALG_21".
        const int* slots = kRows945[row - 1];
        for (int c = fromCol; c <= toCol; ++c) {
            const int s1 = c < 4 ? slots[c] : slots[4];
            const int sT = c < 4 ? slots[c] : slots[5];
            Hide("?BOXTOTAL1_" + std::to_string(s1));
            Hide("?BOXTOTALT_" + std::to_string(sT));
            Hide("?BOXTOTALG_" + std::to_string(sT));
        }
    }

    // Used when there are no rows, so that the page does not show captions for figures it lacks.
    // The run date, time and page controls stay.
    void HideHeaderGroup() {
        for (const auto& c : report().layout().header.controls) {
            // A control without a label cannot be addressed and stays as it is.
            if (c.label.empty()) continue;
            static const char* const keep[] = {"?REPORTDATEPROMPT", "?REPORTRUNDATE", "?REPORTRUNTIME", "?PAGEPROMPT",
                                               "?PAGENO", "?OFPROMPT", "?PRVWPGOFPGSTR"};
            bool kept = false;
            for (const char* k : keep) kept = kept || c.label == k;
            if (!kept) report().setHidden(c.label, true);
        }
    }

    void LayoutDefault() {
        if constexpr (K == ReportKind::R941) {
            // A 941 slot is the category code plus the column, 1 to 8. Slots 1 to 8 are code 0,
            // the originals, so hiding 9 to 64 leaves that one row, which matches the single line
            // the export writes in this mode.
            for (int s = 9; s <= 64; ++s) HideSlot(s);
            for (int r = 2; r <= 8; ++r) {
                HideLegend(r, 1, 6);
                HideLegend12(r);
            }
        } else {
            for (int r = 2; r <= 8; ++r) {
                HideRow945(r);
                HideLegend(r, 1, 5);
            }
        }
        HideRowCaptions({"?LEGENDROW2", "?CUTOFFDATE:2", "?FILEDBEFORE1", "?FILEDBEFORE2", "?IRRESPECTIVE",
                         "?FILEDAFTER1", "?FILEDAFTER2"});
    }

    void LayoutComprehensive() {
        // With filed forms only, all eight rows are used, so just one caption goes.
        if (parms_.FILEDORIGINALS == 1) {
            Hide("?IRRESPECTIVE");
            return;
        }
        // Otherwise corrections are not split by filing before or after the cutoff, so the last
        // three rows have no figures to show. The export leaves out the same three lines.
        for (int r = 6; r <= 8; ++r) {
            if constexpr (K == ReportKind::R941) {
                HideLegend(r, 1, 6);
                HideLegend12(r);
            } else {
                HideRow945(r);
                HideLegend(r, 1, 5);
            }
        }
        if constexpr (K == ReportKind::R941)
            for (int s = 41; s <= 64; ++s) HideSlot(s);
        // Slots 41 to 64 are codes 40, 48 and 56 with columns 1 to 8: 40 + 1 = 41 up to 56 + 8 =
        // 64.
        HideRowCaptions({"?FILEDBEFORE1", "?FILEDBEFORE2", "?FILEDAFTER1", "?FILEDAFTER2"});
    }

    // 941 state pass: column 1 only.
    void LayoutState() {
        const bool filed = parms_.FILEDORIGINALS == 1;
        for (int s = 1; s <= 64; ++s) {
            // Column 1 of a category is its code plus 1, which gives 1, 9, 17, 25 and 33. The last
            // three, 41, 49 and 57, are kept for filed forms only.
            const bool keep = s == 1 || s == 9 || s == 17 || s == 25 || s == 33 || (filed && (s == 41 || s == 49 || s == 57));
            if (!keep) HideSlot(s);
        }
        for (int r = 1; r <= 8; ++r) HideLegend(r, 2, 6);
        if (!filed)
            for (int r = 6; r <= 8; ++r) HideLegend(r, 1, 1);
        // The net totals have no category rows, so their slot number is simply the column.
        for (int c = 2; c <= 6; ++c) Hide("?BOXTOTAL2_" + std::to_string(c));
    }

    // These replace the captions the federal pass prints with, and nothing restores them, so this
    // must not run before that pass.
    void SetStateCaptions() {
        report().setText("?LEGEND_1_1", "W2 Originals");
        report().setText("?LEGEND_2_1", "W2 Late Orig");
        report().setText("?LEGEND_5_1", "W2 Net Corr.");
        report().setText("?LEGEND_8_1", "W2 Net Corr.");
    }

    void SetColumnCaptions945() {
        report().setText("?LEGEND_1_4", "1042-S Originals");
        report().setText("?LEGEND_2_4", "1042-S Late Orig");
        report().setText("?LEGEND_5_4", "1042-S Net Corr.");
        report().setText("?LEGEND_8_4", "1042-S Net Corr.");
    }

    void Layout1042S() {
        for (int r = 1; r <= 8; ++r) {
            // Columns 0 to 2 are the three 1099 forms. Column 3, which holds the 1042-S amounts
            // for this program kind, and the row total stay visible.
            HideRow945(r, 0, 2);
            HideLegend(r, 1, 3);
        }
        for (int c = 1; c <= 3; ++c) Hide("?BOXTOTAL2_" + std::to_string(c));
    }

    BalRptJobParms& parms_;
    // Must stay declared before export_, whose constructor takes it: members are initialized in
    // the order of declaration.
    int progId_;
    std::string filerList_;
    std::vector<Entry> ResultQueue, ResultQueueCorr;
    std::vector<SplitEntry> ResultQueueSpl;
    std::string splitHeading_;
    typename T::Totals totals_;
    BalancingExport export_;
    std::vector<dict::File*> opened_;
    dict::TinClass tin_;
    std::string ReportTitle, SubTitleStr, ReportTypeText, Header1, ListOfPCodes;
    // The Save fields and PrevLevel1 hold the keys of the row Walk handled last, while
    // FormattedEin and EinFilerName belong to the row looked up last. At a break the two sets
    // differ.
    std::string FormattedEin, EinFilerName, FeinSave, PrevLevel1, Level2Save, Level3Save;
    // Picks the break rules, bands, titles and export file, so a pass sets it before anything
    // else.
    bool FederalPass = false;
};

}  // namespace

// The report object lives for this one call, so no totals or queues carry over to the next run.
void BalanceReport941(BalRptJobParms& pRptJobParms) { BalancingReport<ReportKind::R941>(pRptJobParms).Run(); }
void BalanceReport945(BalRptJobParms& pRptJobParms) { BalancingReport<ReportKind::R945>(pRptJobParms).Run(); }

}  // namespace kel::reports
