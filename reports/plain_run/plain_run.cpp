/*
 * Supplies the shared report run with its settings and its records for a family of simple reports.
 * A table row gives each report its labels, PDF subject and preview choice. The record source is
 * chosen beforehand: a view that is opened, read and closed here, a single pass for a report that
 * prints everything at once, or the report's own NextRecord. Opening and reading are tied together
 * by viewOpen_, so a view that did not open yields no records.
 */
#include "reports/plain_run/plain_run.h"

#include "reports/base/warnings.h"
#include "platform/dict/globals.h"

namespace kel::reports {
namespace {

RunParameters parametersOf(const PlainVariant& v, std::string recordsName) {
    RunParameters p;
    p.procedureName = v.procedure;
    p.layoutModule = v.module;
    p.reportLabel = v.reportLabel;
    p.windowLabel = v.windowLabel;
    p.recordsName = std::move(recordsName);
    // Only a variant without the button changes the text; otherwise the default of RunParameters
    // stays.
    if (!v.pdfButton) p.pdfButtonText.clear();
    p.helpTopic = v.helpTopic;
    p.cancelIcon = ui::Icon::Exclamation;
    p.nothingIcon = ui::Icon::Information;
    return p;
}

}  // namespace

const PlainVariant& PlainVariantOf(PlainReport report) {
    // The enum value is the index, so the rows must stay in the order of PlainReport:
    // BalanceReport941 has value 6 and takes the seventh row. A new report needs its enumerator
    // and its row at the same position.
    static const PlainVariant variants[] = {
        {"ImpFilerReport", "KelRpt$KelRpt037", "P18$REPORT", "P18$PROGRESSWINDOW", true, "", "~Print_Preview", true},
        {"BalanceReport", "KelRpt$KelRpt032", "P1$REPORT", "P1$PROGRESSWINDOW", true, " Balancing Report",
         "~Print_Preview.htm", true},
        {"MagLogReport", "KelRpt$KelRpt033", "P1$REPORT", "P1$PROGRESSWINDOW", true, "MagMedia Summary  Report",
         "~Print_Preview.htm", true},
        {"StateQTRReport", "KelRpt$KelRpt034", "P1$REPORT", "P1$PROGRESSWINDOW", true, " State QTR Report",
         "~Print_Preview.htm", true},
        {"UploadBulkTinSummaryRpt", "KelRpt$KelRpt037", "P49$REPORT", "P49$PROGRESSWINDOW", false, "",
         "~Print_Preview.htm", false},
        {"UploadSummaryRpt", "KelRpt$KelRpt037", "P35$REPORT", "P35$PROGRESSWINDOW", false, "", "~Print_Preview.htm",
         false},
        {"BalanceReport941", "KelRpt$KelRpt032", "P168$REPORT", "P168$PROGRESSWINDOW", true, " 941 Balancing Report",
         "~Print_Preview.htm", true},
        {"BalanceReport945", "KelRpt$KelRpt032", "P86$REPORT", "P86$PROGRESSWINDOW", true, " 945 Balancing Report",
         "~Print_Preview.htm", true},
    };
    return variants[static_cast<int>(report)];
}

// The base is initialised first and reads the variant, so the variant may be moved into variant_
// only afterwards.
PlainReportRun::PlainReportRun(PlainVariant variant, std::string recordsName)
    : ReportRun(parametersOf(variant, std::move(recordsName))), variant_(std::move(variant)) {}

// Only the view's address is kept, so the view must live until CloseSource. Filter and order are
// stored here and applied in OpenSource.
void PlainReportRun::UseView(dict::View& view, std::string filter, std::string order) {
    source_ = Source::View;
    view_ = &view;
    filter_ = std::move(filter);
    order_ = std::move(order);
}

void PlainReportRun::UseWholeReport() { source_ = Source::WholeReport; }

BYTE PlainReportRun::ChoosePreview() {
    // Without the question the stored flag decides, and it stays at preview unless SetPreviewFlag
    // was called.
    if (!variant_.askPreview) {
        setShowPreview(previewFlag_);
        return 0;
    }
    return ReportRun::ChoosePreview();
}

void PlainReportRun::OpenSource() {
    if (source_ != Source::View) return;
    try {
        // Both settings must succeed before the view is opened; if either throws, viewOpen_ stays
        // false and NextRecord reports no record.
        view_->setFilter(filter_);
        view_->setOrder(order_);
    } catch (const dict::DictError&) {
        base::ShowWarning(36);
        return;  // no rows: an unfiltered view would list rows the selection does not name
    }
    if (view_->open() != dict::kNoError) {
        SourceFailed();
        base::ShowWarning(36);
    }
    else viewOpen_ = true;
}

void PlainReportRun::CloseSource() {
    // Clearing the flag makes a second call do nothing, and a view that failed to open is not
    // closed.
    if (view_ && viewOpen_) view_->close();
    viewOpen_ = false;
}

int PlainReportRun::NextRecord() {
    switch (source_) {
        case Source::View: {
            if (!viewOpen_) return dict::kRecordNotAvailable;
            return view_->next();
        }
        case Source::WholeReport:
            // The first call answers one record without reading anything and the second ends the
            // run. The flag is not reset, so one object serves one run.
            if (wholeReportGiven_) return dict::kRecordNotAvailable;
            wholeReportGiven_ = true;
            return dict::kNoError;
        // A report that names no source must override NextRecord; otherwise it gets no records.
        case Source::Own: break;
    }
    return dict::kRecordNotAvailable;
}

std::string PlainReportRun::PdfSubject() {
    // The subject is read at the time of the call, so one set later through SetPdfSubject counts;
    // an empty one falls back to the base's.
    return variant_.pdfSubject.empty() ? ReportRun::PdfSubject() : variant_.pdfSubject;
}

}  // namespace kel::reports
