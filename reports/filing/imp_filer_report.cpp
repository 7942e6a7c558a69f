// ImpFilerReport on the plain report run: Filers read in payer-code order, the filers the import
// session touched printed with their departments and state IDs of the session.
#include "reports/filing/imp_filer_report.h"

#include <memory>

#include "reports/base/report_registry.h"
#include "platform/dict/dict.h"
#include "reports/filing/filing_support.h"
#include "reports/plain_run/plain_run.h"

namespace kel::reports::filing {

namespace {

// A run over Filers in which FilersQ, the session's FilerIDs, acts as the filter. Prepare has to
// come first: the reading steps dereference filers_, and CheckRecord skips each filer missing from
// the set. The printer is created in ReportOpening, so DetailStep can run only after that.
class ImpFilerReportRun : public PlainReportRun {
public:
    explicit ImpFilerReportRun(LONG session)
        : PlainReportRun(subjectNamed(PlainVariantOf(PlainReport::ImpFilerReport)), "Filers"), ImpSessionID(session) {}

protected:
    BYTE Prepare() override {
        filers_ = std::make_unique<OpenedFile>("Filers");
        departments_ = std::make_unique<OpenedFile>("FilerDpt");
        stateIDs_ = std::make_unique<OpenedFile>("StFlrTbl");
        // LoadSessionFilers walks Filers as well, so it must finish before BeforeReading sets the
        // starting point on BY_PCODE.
        FilersQ = LoadSessionFilers(ImpSessionID);
        SetPrimaryFile(&**filers_);
        return 0;
    }
    BYTE BeforeReading() override {
        // This is the number of FilerIDs in the set, not of Filers rows read: the rows CheckRecord
        // skips are not in it.
        setRecordsToProcess(static_cast<LONG>(FilersQ.size()));
        (*filers_)->setStart("BY_PCODE");
        return 0;
    }
    int NextRecord() override { return (*filers_)->next(); }
    Verdict CheckRecord() override {
        return FilersQ.count(static_cast<LONG>((*filers_)->record().getLong("FilerID"))) ? Verdict::Print : Verdict::Skip;
    }
    void ReportOpening() override { printer_ = std::make_unique<ImpFilerPrinter>(report(), ImpSessionID); }
    BYTE DetailStep() override {
        printer_->PrintFilerLines();
        return 0;
    }
    void CloseFiles() override {
        // Each reset closes one open from Prepare, in reverse order.
        stateIDs_.reset();
        departments_.reset();
        filers_.reset();
    }

private:
    static PlainVariant subjectNamed(PlainVariant v) {
        if (v.pdfSubject.empty()) v.pdfSubject = " Filer Information Listing";
        return v;
    }
    LONG ImpSessionID;
    std::set<LONG> FilersQ;
    std::unique_ptr<OpenedFile> filers_, departments_, stateIDs_;
    std::unique_ptr<ImpFilerPrinter> printer_;
};

// Initialized for its side effect: it fills the services entry, through which the report can be
// started without calling ImpFilerReport directly.
const bool kRegistered = [] {
    base::services().ImpFilerReport = [](LONG session) { ImpFilerReport(session); };
    return true;
}();

}  // namespace

void ImpFilerReport(LONG impSessionID) {
    ImpFilerReportRun run(impSessionID);
    run.Run();
}

}  // namespace kel::reports::filing
