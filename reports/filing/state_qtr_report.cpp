// StateQTRReport on the plain report run: the caller's rows, checked and sorted in place, are the
// run's records; each timer step prints one row and the end prints the last group and the grand
// totals, so the body is printed once.
#include "reports/filing/state_qtr_report.h"

#include <memory>

#include "reports/base/report_registry.h"
#include "platform/dict/dict.h"
#include "platform/dict/globals.h"
#include "platform/ui/ui.h"
#include "reports/plain_run/plain_run.h"
#include "platform/runtime/outcome.h"

namespace kel::reports::filing {

namespace {

class StateQTRReportRun : public PlainReportRun {
public:
    StateQTRReportRun(KelRptStateQTRQueue& rows, BYTE detail)
        : PlainReportRun(PlainVariantOf(PlainReport::StateQTRReport), "StateQTRQueue"), rows_(rows), detail_(detail) {}

protected:
    BYTE BeforeReading() override {
        SortStateQtrQueue(rows_);
        setRecordsToProcess(rows_.records);
        return 0;
    }
    int NextRecord() override {
        if (next_ >= rows_.records) return dict::kRecordNotAvailable;
        current_ = next_++;
        return dict::kNoError;
    }
    void ReportOpening() override { printer_ = std::make_unique<StateQtrPrinter>(report(), detail_, rows_.records); }
    BYTE DetailStep() override {
        printer_->PrintEntry(rows_.entries[current_]);
        return 0;
    }
    void WindowClosing() override {
        if (!cancelRequested()) return;
        if (!reportOpen()) OpenReport();
        report().printBand("?REPORTCANCELLED");
    }
    BYTE EndOfData() override {
        // The last group and the grand totals close a complete pass only: a cancelled run's
        // pages end with the cancelled band, not with totals of the rows it did not print.
        if (printer_ && !cancelRequested()) printer_->PrintEnd();
        return 0;
    }

private:
    KelRptStateQTRQueue& rows_;
    BYTE detail_;
    std::int32_t next_ = 0, current_ = 0;
    std::unique_ptr<StateQtrPrinter> printer_;
};

const bool kRegistered = [] {
    base::services().StateQTRReport = [](void* queue, BYTE detail) {
        filing::StateQTRReport(static_cast<KelRptStateQTRQueue*>(queue), detail);
    };
    return true;
}();

}  // namespace

void StateQTRReport(KelRptStateQTRQueue* queue, BYTE detailFlag) {
    if (std::optional<std::string> refused = CheckStateQtrQueue(queue)) {
        ui::message("stateqtr.refused", *refused, dict::SYSTEMID::RECORD.Caption, ui::Icon::Stop);
        rt::noteFailure(*refused);
        dict::GlobalResponse = dict::RequestCancelled;
        return;
    }
    StateQTRReportRun run(*queue, detailFlag);
    run.Run();
}

}  // namespace kel::reports::filing
