#pragma once
// kel::reports::ReportRun: the one run that every report procedure of the library goes through.
// A report family (control totals, transaction summaries, balancing, filing-log, upload and
// import reports) derives from ReportRun, passes its RunParameters and supplies its steps; the
// run owns the progress window, the report layout, the PDF object and the common exit.
//
// What a family supplies
//  - RunParameters: procedure name, layout module and labels, the display name of its records
//    (for warning 35), the previewer's extra button (empty: none) and help topic, the icons of
//    the cancel and "Nothing to ..." messages.
//  - Its record source: OpenSource (the view's filter and order, or a queue it filled), NextRecord
//    (one read, answering a dictionary error code) and CheckRecord (print, skip, or the run ended).
//    A family with its own record loop over result queues answers from its queue the same way.
//  - DetailStep: what one printable record prints and adds (its bands, breaks, totals).
//  - Its titles and texts in ReportOpening, and PdfSubject.
//  - Its totals: arrays of TotalsSlots<Count, Digits> (reports/run/totals.h), any count and width.
//  - Its preview decision in ChoosePreview: the default asks "Would you like to PREVIEW this
//    report?"; a family with a print-options dialog or a preview flag parameter overrides it.
//  - Optionally: WindowClosing (bands printed when the progress window closes), EndOfData (closing
//    bands and grand totals), AutomaticOutput (a PDF written without a dialog), PrimaryFile (the
//    table that gets the read-ahead hint), CloseSource (closes what OpenSource opened), CloseFiles
//    and Release.
//
// What the run guarantees, in this order
//  1. Start: the layout and progress window are loaded from the module; the error object's
//     procedure name is set; the display texts are loaded; the current folder is saved;
//     ShowPreview = 1, LocalResponse = RequestCancelled, GlobalRequest = GlobalResponse = 0; the
//     names ReportRunDate and ReportRunTime are bound for the layout.
//  2. Prepare, ChoosePreview, BeforeReading: each may end the run by answering nonzero, which it
//     does by calling ProcedureReturn(). BeforeReading sets RecordsToProcess.
//  3. The progress window opens (title by ShowPreview; hidden or its Cancel disabled when the
//     family said so), "QUICKSCAN=on" goes to PrimaryFile, the run date and time are taken.
//  4. Window opened: OpenSource, then reads (NextRecord + CheckRecord) until a printable record or
//     the end; none: the window closes. Else OpenReport: copies, ReportOpening, the PDF defaults
//     and object, the procedure name as the caption of a report without one.
//  5. Each timer tick: up to RecordsPerCycle (25) times DetailStep then the next read; the end of
//     the records sets RequestCompleted and closes the window. Esc acts as Cancel; a confirmed
//     cancel sets RecordsPerCycle 1 and, when previewing with pages, asks about a partial preview.
//  6. Window close: WindowClosing. After the loop: "QUICKSCAN=off", EndOfData.
//  7. Output: AutomaticPdf when the family names a file (drawn while the report ran, when the
//     family named it at OpenReport: StreamedPdfFile); else the previewer (its extra button
//     writes the PDF through the file dialog and the PDF options), or the printer; no page: the
//     "Nothing to Preview." / "Nothing to Print." message.
//  8. ProcedureReturn, once on every path (also when a step throws): CloseSource, CloseFiles, the progress
//     window closed, Release, a written PDF counts as RequestCompleted, GlobalResponse =
//     LocalResponse (RequestCancelled when 0), the previous procedure name and folder restored,
//     the report closed. Routines answer 0 to go on and 1 once ProcedureReturn has run.
//
// Outcomes: GlobalResponse = RequestCompleted (1) after a finished run, a partial preview, a
// written PDF or the previewer's print; RequestCancelled (2) after a refusal at start, a cancel,
// no record, records that made no page, a PDF not written or a previewer closed without printing.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pdf/pdf_report.h"
#include "pdf/type_parms_pdf.h"
#include "platform/dict/dict.h"
#include "platform/reportengine/progress.h"
#include "platform/reportengine/report.h"
#include "platform/runtime/bind.h"
#include "platform/runtime/values.h"
#include "platform/ui/ui.h"
#include "reports/run/totals.h"

namespace kel::reports {

using rt::BYTE;
using rt::LONG;

// Follows a run tick by tick: hosts that show more than the progress window, and tests.
struct RunTick {
    std::string procedure;
    int tick = 0;        // 1-based
    int processed = 0;   // records processed in this tick
};
void setTickObserver(std::function<void(const RunTick&)> observer);

struct RunParameters {
    std::string procedureName;          // "Form1098E_RptEx": error object, blank caption, traces
    std::string layoutModule;           // "KelRpt$KelRpt002"
    std::string reportLabel = "P1$REPORT";
    std::string windowLabel = "P1$PROGRESSWINDOW";
    std::string recordsName;            // named by warning 35 when a read fails ("Form1098E")
    std::string pdfButtonText = "Print to PDF format";  // the previewer's extra button; empty: none
    std::string pdfButtonIcon = "MakePdf.ico";
    std::string helpTopic = "~Print_Preview.htm";
    ui::Icon cancelIcon = ui::Icon::Question;        // "Are you sure ..." and the partial question
    ui::Icon nothingIcon = ui::Icon::Exclamation;    // "Nothing to Preview." / "Nothing to Print."
};

// A PDF the run writes without a dialog, after the last band (the family decides when).
struct AutomaticPdf {
    enum class Kind { None, Write, Refuse } kind = Kind::None;
    std::string file;                   // Write: the full path
    std::optional<LONG> passCount;      // Write: put into GLO:PassQueue once the file is written
};

class ReportRun {
public:
    explicit ReportRun(RunParameters parameters);
    virtual ~ReportRun();
    ReportRun(const ReportRun&) = delete;
    ReportRun& operator=(const ReportRun&) = delete;

    // The whole run (see above). Exceptions of a step pass on after ProcedureReturn has run.
    void Run();

    // ---- what a family's steps and hooks may use -----------------------------------------------
    const RunParameters& parameters() const { return params_; }
    re::Report& report() { return *report_; }
    bool reportOpen() const { return ReportOpened != 0; }
    rt::Window& progressWindow() { return progress_->window(); }
    bool showPreview() const { return ShowPreview != 0; }
    void setShowPreview(bool on) { ShowPreview = on ? 1 : 0; }
    LONG localResponse() const { return LocalResponse; }
    void setLocalResponse(LONG r) { LocalResponse = r; }
    bool cancelRequested() const { return CancelRequested != 0; }
    bool previewPartial() const { return PreviewPartial != 0; }
    bool pdfWritten() const { return PdfWritten != 0; }
    void setRecordsToProcess(LONG n) { RecordsToProcess = n; }
    LONG recordsProcessed() const { return RecordsProcessed; }
    BYTE percentProgress() const { return PercentProgress; }
    void setShowNoRecordsMessage(bool on) { ShowNoRecsMessage = on ? 1 : 0; }
    void setProgressHidden(bool on) { progressHidden_ = on; }
    void setCancelDisabled(bool on) { cancelDisabled_ = on; }  // then only Esc cancels
    pdf::TypeParmsPDF& pdfOptions() { return ThisPDF; }
    pdf::PdfReportClass& pdfReport() { return PdfReport; }
    std::string Caption() const;  // the report's text without trailing blanks, or the procedure name

    // The question of the default ChoosePreview: "Would you like to PREVIEW this report?".
    // Answers false after Cancel (the family then answers ProcedureReturn()).
    bool AskPreview(const std::string& caption, const std::string& text, ui::Icon icon);
    // The totals-overflow message ("report.totals.overflow"); the run ends cancelled.
    BYTE TotalsOverflowReported(const TotalsOverflow& e);

    // ---- routines (0 go on, 1 ProcedureReturn has run) -----------------------------------------
    BYTE InitDisplayStrings();
    BYTE GetNextRecord();
    BYTE ValidateRecord();
    BYTE UpdateProgress();
    BYTE OpenReport();
    BYTE ProcedureReturn();

protected:
    enum class Verdict { Print, Skip, Returned };

    // ---- a family's steps, in the order the run calls them -----------------------------------
    virtual BYTE Prepare() { return 0; }
    virtual BYTE ChoosePreview();
    virtual BYTE BeforeReading() { return 0; }
    virtual void OpenSource() {}
    virtual int NextRecord() = 0;                 // dict::kNoError, kRecordNotAvailable or an error
    // OpenSource could not open its source because the database failed (not a filter it could
    // not use): the run ends at its first read, as after a failed read, with no report.
    void SourceFailed() { sourceFailure_ = dict::lastError().code ? dict::lastError().code : dict::kDriverError; }
    virtual Verdict CheckRecord() { return Verdict::Print; }
    virtual void ReportOpening() {}
    virtual std::string PdfSubject() { return Caption(); }
    virtual BYTE DetailStep() = 0;
    virtual void WindowClosing() {}
    virtual BYTE EndOfData() { return 0; }
    virtual AutomaticPdf AutomaticOutput() { return {}; }
    // The file AutomaticOutput will answer Write with (asked once, when the report opens, and
    // without side effects): the PDF is then drawn into it while the report runs, its pages
    // never written as files. Nothing: the PDF is made from the page files. A wrong answer fails
    // the PDF (its pages are dropped), never writes a wrong one.
    virtual std::optional<std::string> StreamedPdfFile() { return std::nullopt; }
    // Whether the pages shown in the previewer are drawn into a PDF while the report runs, for the
    // previewer's PDF button to complete (PdfReportClass::BeginDrawAhead): a family whose reports
    // are long and mostly wanted as a PDF. The page files are written as before.
    virtual bool DrawPdfAhead() { return false; }
    virtual dict::File* PrimaryFile() { return nullptr; }
    virtual void CloseSource() {}
    virtual void CloseFiles() {}
    virtual void Release() {}

private:
    friend struct RunAccess;
    BYTE StartUp();
    void EventLoop();
    void WindowOpenedEvent();
    void TimerEvent();
    void CancelAccepted();
    BYTE ReadOn();  // GetNextRecord and ValidateRecord until a record to print or the end
    void OutputStage();
    void PreviewPath();
    void PrintPath();
    void NothingTo(bool preview);               // "Nothing to Preview." / "Nothing to Print."
    re::PageQueue* FinishedPages(bool preview);  // null: the run has ended (automatic PDF, no page)
    bool AutomaticPaths();
    void WritePdfNow(const AutomaticPdf& target);
    void CleanUp();

    RunParameters params_;
    std::unique_ptr<re::Report> report_;
    std::unique_ptr<ui::WindowProgress> progress_;
    rt::BindScope bindScope_;
    std::string previousProcedure_;
    std::string SavedPath;  // any length: a cut path would restore the wrong folder
    pdf::TypeParmsPDF ThisPDF;
    pdf::PdfReportClass PdfReport;
    LONG RecordsToProcess = 0, RecordsProcessed = 0, RecordsPerCycle = 25;
    LONG ReportRunDate = 0, ReportRunTime = 0;
    BYTE PercentProgress = 0, ShownPercent = 0;
    BYTE RecordStatus = 0;
    LONG LocalResponse = 0;
    BYTE ShowPreview = 0;
    BYTE ReportOpened = 0, PageNumbering = 0;
    BYTE CancelRequested = 0, PreviewPartial = 0;
    BYTE ShowNoRecsMessage = 1;
    LONG WindowOpened = 0;
    BYTE PdfButtonUsed = 0, PdfWritten = 0;
    int SavedCopies = 1;
    bool progressHidden_ = false, cancelDisabled_ = false;
    bool returned_ = false;
    int sourceFailure_ = 0;
    int ticks_ = 0;
    int textPercent_ = -1;  // the percent the progress text shows (-1: none yet)
};

}  // namespace kel::reports
