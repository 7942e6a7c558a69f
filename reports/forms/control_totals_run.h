#pragma once
// One run of the shared control-totals procedure: its locals and its routines. Members' hooks
// (control_totals.h) receive the run and may read and change what is public here; the routines
// answer a BYTE as the procedure's routines do: 0 go on, nonzero = ProcedureReturn has run and
// the procedure returns at once.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/pdf_report.h"
#include "pdf/type_parms_pdf.h"
#include "platform/dict/barcode.h"
#include "platform/dict/dict.h"
#include "platform/dict/recip.h"
#include "platform/dict/tin.h"
#include "platform/dict/validation.h"
#include "platform/querywizard/querywizard.h"
#include "platform/reportengine/progress.h"
#include "platform/reportengine/report.h"
#include "platform/runtime/bind.h"
#include "platform/runtime/decimal.h"
#include "reports/forms/control_totals.h"

namespace kel::reports {

using rt::BYTE;
using rt::LONG;

inline constexpr int kTotalSlots = 50;
using TotalsArray = std::array<rt::Dec<21, 2>, kTotalSlots + 1>;  // slot 0 unused: slots are 1..50

// A total that would not fit its DECIMAL(21,2) slot: reported, never wrapped.
class TotalsOverflow : public kel::Error {
public:
    using kel::Error::Error;
};

// slots[slot] += amount; TotalsOverflow naming the slot when the sum does not fit.
// A field's text without its leading and trailing blanks (what the detail lines test and show).
std::string Trimmed(std::string_view s);
// Empty or blanks only (a missing TIN, an empty box text).
inline bool Blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }
void AddToSlot(TotalsArray& slots, int slot, const rt::Decimal& amount, std::string_view what);
// into[i] += from[i] for every slot (the grand-total step); TotalsOverflow as above.
void AddSlots(TotalsArray& into, const TotalsArray& from, std::string_view what);

// Follows a run tick by tick: hosts that show more than the progress window, and tests.
struct RunTick {
    std::string procedure;
    int tick = 0;        // 1-based
    int processed = 0;   // forms processed in this tick
};
void setTickObserver(std::function<void(const RunTick&)> observer);

class ControlTotalsRun {
public:
    ControlTotalsRun(const ControlTotalsMember& member, TypeRptJobParms& job);
    ~ControlTotalsRun();
    ControlTotalsRun(const ControlTotalsRun&) = delete;
    ControlTotalsRun& operator=(const ControlTotalsRun&) = delete;

    void Run();

    // ---- what hooks may use ------------------------------------------------------------------
    const ControlTotalsMember& member;
    TypeRptJobParms& JobParm;
    dict::File& form;                   // the form file (its record is FORM<...>:RECORD)
    dict::Record& record() { return form.record(); }
    re::Report& report() { return *report_; }
    bool reportOpen() const { return ReportOpened != 0; }

    TotalsArray TotalForBox{};
    TotalsArray GrandTotals{};
    LONG TotalFormCount = 0;
    LONG FilerCount = 0, LastFilerID = 0, FilerIDToFind = 0;
    rt::CString<41> FlrLine1, FlrLine2, FlrLine3, FlrTinLine;
    rt::CString<101> ReportQuery;
    LONG ReportRunDate = 0, ReportRunTime = 0;
    rt::String<15> DisplayStatus;
    rt::String<25> TypeOfCorrection;
    rt::String<40> FieldName;
    rt::String<255> Message;
    std::string QueryFilter;            // STRING(4096): checked against that width where it is set
    std::string StateFilter;
    std::vector<dict::Value> StateFilterParams;  // the bound values of StateFilter's ? marks
    LONG FilterSessionID = 0;
    dict::RecipClass CurrentRcp;
    dict::TinClass FilerTin, RecipientTin;
    pdf::TypeParmsPDF ThisPDF;
    pdf::PdfReportClass PdfReport;
    dict::BarcodeClass PageBarcode;
    qw::TCQW::FieldsQueue QueryFields;
    qw::QueryWizardFeatures QueryFeatures;
    std::string QueryIniName;
    std::string QueryLabel;
    BYTE QueryFlags = 0;
    LONG QueryError = 0;
    LONG RecordsToProcess = 0, RecordsProcessed = 0, RecordsPerCycle = 25;
    BYTE PercentProgress = 0, ShownPercent = 0, PercentChanged = 0;
    BYTE RecordStatus = 0;
    LONG LocalResponse = 0;
    BYTE ValidationResult = 0;
    BYTE ShowPreview = 0;
    BYTE ReportOpened = 0, PageNumbering = 0;
    BYTE CancelRequested = 0, PreviewPartial = 0;
    BYTE ShowNoRecsMessage = 0;
    BYTE FilesOpened = 0;
    LONG WindowOpened = 0;
    BYTE PdfButtonUsed = 0, PdfWritten = 0;
    std::string SavedPath;              // any length: a cut path would restore the wrong folder
    int SavedCopies = 1;

    // ---- routines ----------------------------------------------------------------------------
    BYTE InitDisplayStrings();
    BYTE BindFilterVars();
    BYTE InitQueryWizard();
    BYTE FillQueryFields();
    BYTE GetNextRecord();
    BYTE UpdateProgress();
    BYTE ValidateRecord();
    BYTE GetFilerInfo();
    BYTE OpenReport();
    BYTE ProcedureReturn();

private:
    friend struct RunAccess;
    BYTE StartUp();
    void EventLoop();
    void WindowOpenedEvent();
    void TimerEvent();
    void CancelAccepted();
    void CloseWindowEvent();
    BYTE ReadOn();  // GetNextRecord and ValidateRecord until a form to print or the end
    BYTE ProcessForm();
    void TotalsStep();
    void PrintFindings();
    BYTE FilerBreak();
    BYTE EndOfRun();
    void SetUpView();
    void CorrectionText();
    void OutputStage();
    void PreviewPath();
    void PrintPath();
    bool AutomaticPaths();
    void CleanUp();
    void AutomaticPdf(const std::string& fileName, bool passCount);
    std::string Caption() const;
    void OverflowReported(const TotalsOverflow& e);

    std::unique_ptr<ControlTotalsHooks> hooks_;
    std::unique_ptr<re::Report> report_;
    std::unique_ptr<re::ProgressWindow> progress_;
    std::unique_ptr<dict::View> view_;
    dict::ProfileManager& access_;
    rt::BindScope bindScope_;
    std::string previousProcedure_;
    bool returned_ = false;
    bool loopEnded_ = false;
    int ticks_ = 0;
    std::string formName_;  // GetFormName of the job's form type
};

}  // namespace kel::reports
