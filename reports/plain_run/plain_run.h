#pragma once
// kel::reports::PlainReportRun: the report run of the balancing, filing-log, upload and import
// reports (BalanceReport, BalanceReport941, BalanceReport945, MagLogReport, StateQTRReport,
// ImpFilerReport, UploadSummaryRpt, UploadBulkTinSummaryRpt). A family of the shared ReportRun
// (reports/run/report_run.h): everything the run guarantees holds; this family adds what these
// reports share and nothing they own.
//
// What a report of the family supplies
//  - Its row of the variants table: PlainVariantOf(PlainReport::X) gives the resource, layouts,
//    PDF subject, help topic and preview decision; pass it to the constructor (a report may
//    change a copy of its row, such as the PDF subject, before).
//  - Its record source, one of:
//      UseView(view, filter, order): a view report; the filter and order are set and the view is
//        opened when the window opens (a failure shows warning 36, "View Open Error", and the run
//        goes on with what the view gives); NextRecord reads it; the run's clean-up closes it
//        (CloseSource, before CloseFiles), so the view may be a member of the report.
//      UseWholeReport(): the report prints everything in its first timer event from data it
//        gathered before (the 941 and 945 reports): one DetailStep, then the run ends.
//      its own NextRecord override (a table read through a key, a queue).
//    SetPrimaryFile(file) names the table that gets the read-ahead hint "QUICKSCAN=on/off".
//  - Prepare (its parameter checks, tables, queues; answer ProcedureReturn() to end the run),
//    ReportOpening (titles and texts), DetailStep, and the optional steps of ReportRun.
//
// What the family guarantees, beyond ReportRun
//  - The preview decision: the question "Would you like to PREVIEW this report?" with the
//    system record's caption, the exclamation icon and Yes|No|Cancel, default Yes (Cancel ends the
//    run silently, RequestCancelled); or, for a variant without the question, SetPreviewFlag.
//  - The cancel questions carry the exclamation icon; "Nothing to Preview." and "Nothing to
//    Print." the information icon.
//  - The PDF subject of the variant (kept with a leading blank when it has one).
#include <string>

#include "platform/dict/dict.h"
#include "reports/run/report_run.h"

namespace kel::reports {

// The report procedures of the family.
enum class PlainReport {
    ImpFilerReport,
    BalanceReport,
    MagLogReport,
    StateQTRReport,
    UploadBulkTinSummaryRpt,
    UploadSummaryRpt,
    BalanceReport941,
    BalanceReport945,
};

struct PlainVariant {
    std::string procedure;   // the procedure name: error object, traces, fallback report text
    std::string module;      // "KelRpt$KelRpt032"
    std::string reportLabel; // "P168$REPORT"
    std::string windowLabel; // "P168$PROGRESSWINDOW"
    bool askPreview = true;  // false: the report's preview flag parameter decides (SetPreviewFlag)
    std::string pdfSubject;  // " 941 Balancing Report"; empty: the report sets it in ReportOpening
    std::string helpTopic;   // "~Print_Preview.htm"
    bool pdfButton = true;   // the previewer's extra "Print to PDF format" button
};

const PlainVariant& PlainVariantOf(PlainReport report);

class PlainReportRun : public ReportRun {
public:
    // `recordsName`: the display name warning 35 gives when a read fails.
    explicit PlainReportRun(PlainVariant variant, std::string recordsName = {});

    const PlainVariant& variant() const { return variant_; }

protected:
    void UseView(dict::View& view, std::string filter, std::string order);
    void UseWholeReport();
    void SetPrimaryFile(dict::File* file) { primary_ = file; }
    // Variants without the question: 1 preview, 0 print.
    void SetPreviewFlag(bool preview) { previewFlag_ = preview; }
    void SetPdfSubject(std::string subject) { variant_.pdfSubject = std::move(subject); }

    BYTE ChoosePreview() override;
    void OpenSource() override;
    void CloseSource() override;
    int NextRecord() override;
    std::string PdfSubject() override;
    dict::File* PrimaryFile() override { return primary_; }

private:
    enum class Source { Own, View, WholeReport };
    PlainVariant variant_;
    Source source_ = Source::Own;
    dict::View* view_ = nullptr;
    std::string filter_, order_;
    bool viewOpen_ = false;
    bool wholeReportGiven_ = false;
    bool previewFlag_ = true;
    dict::File* primary_ = nullptr;
};

}  // namespace kel::reports
