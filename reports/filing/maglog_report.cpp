// MagLogReport on the plain report run: the view of MagLog with its filers, the detail step of
// the printer, the closing bands at the end and the report's own "no logs" message.
#include "reports/filing/maglog_report.h"

#include <memory>

#include "reports/base/report_registry.h"
#include "platform/dict/dict.h"
#include "platform/dict/globals.h"
#include "platform/ui/ui.h"
#include "reports/filing/filing_support.h"
#include "reports/filing/maglog_wizard.h"
#include "reports/plain_run/plain_run.h"

namespace kel::reports::filing {

namespace {

class MagLogReportRun : public PlainReportRun {
public:
    explicit MagLogReportRun(MagLogReportParameters p)
        : PlainReportRun(PlainVariantOf(PlainReport::MagLogReport), "Process:View"), params_(p), printer_(std::move(p)) {}

protected:
    BYTE Prepare() override {
        logs_ = std::make_unique<OpenedFile>("MagLog");
        filers_ = std::make_unique<OpenedFile>("Filers");
        UseView(processView_, TrimmedRight(params_.Filter), params_.OrderBy);
        SetPrimaryFile(&**logs_);
        return 0;
    }
    BYTE BeforeReading() override {
        setRecordsToProcess(static_cast<LONG>((*logs_)->records()));  // the whole table, not only the selected logs
        return 0;
    }
    Verdict CheckRecord() override {
        return MagLogPrinter::Printable(static_cast<BYTE>((*logs_)->record().getLong("FormType"))) ? Verdict::Print : Verdict::Skip;
    }
    void ReportOpening() override { printer_.Attach(report()); }
    BYTE DetailStep() override {
        try {
            if (printer_.ProcessLogRecord() == MagLogPrinter::Step::TooManyFields) return ProcedureReturn();
        } catch (const rt::DecimalOverflow& e) {
            return TotalsOverflowReported(TotalsOverflow(e.what()));
        }
        return 0;
    }
    void WindowClosing() override {
        if (localResponse() != dict::RequestCancelled && !previewPartial()) return;
        if (!reportOpen()) OpenReport();
        if (cancelRequested()) printer_.PrintCancelled();
    }
    BYTE EndOfData() override {
        if (!reportOpen()) OpenReport();
        try {
            printer_.PrintClosingBands();  // also after a cancel and when no log qualified
        } catch (const TotalsOverflow& e) {
            return TotalsOverflowReported(e);
        } catch (const rt::DecimalOverflow& e) {
            return TotalsOverflowReported(TotalsOverflow(e.what()));
        }
        if (printer_.GTotalForms() == 0) {
            ui::message("maglog.nologs", "No Logs were found that meet your criteria.", dict::SYSTEMID::RECORD.Caption,
                        ui::Icon::Exclamation);
            return ProcedureReturn();
        }
        return 0;
    }
    void CloseFiles() override {
        filers_.reset();
        logs_.reset();
    }

private:
    // Outer: a log whose filer record is gone is still read, its filer fields blank.
    dict::View processView_{"MagLog", "Filers", dict::View::Join::OuterLookup, "FilerID"};
    MagLogReportParameters params_;
    MagLogPrinter printer_;
    std::unique_ptr<OpenedFile> logs_, filers_;
};

const bool kRegistered = [] {
    base::services().MagLogReportWizard = [] { MagLogReportWizard(); };
    return true;
}();

}  // namespace

void MagLogReport(BYTE reportType, BYTE genAddlSubtotsByEIN, BYTE unused, LONG pDateFrom, LONG pDateThru, const std::string& filter,
                  const std::string& orderBy) {
    MagLogReportRun run({reportType, genAddlSubtotsByEIN, unused, pDateFrom, pDateThru, filter, orderBy});
    run.Run();
}

}  // namespace kel::reports::filing
