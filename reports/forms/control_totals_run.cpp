// The run of the shared control-totals procedure: start-up and entry checks, the print options
// and the preview decision, the query-wizard mode, the progress window's event loop with its
// ticks of 25 forms, cancel, the end of data and the clean-up routine ProcedureReturn.
#include "reports/forms/control_totals_run.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "entry/display_strings.h"
#include "entry/library.h"
#include "entry/warnings.h"
#include "platform/dict/globals.h"
#include "platform/dict/managers.h"
#include "platform/glo/glo.h"
#include "platform/reportengine/layout.h"
#include "platform/runtime/dates.h"
#include "platform/runtime/picture.h"
#include "platform/ui/ui.h"
#include "reports/forms/selection.h"

namespace kel::reports {

namespace GLO = dict::GLO;
using dict::RequestCancelled;
using dict::RequestCompleted;

namespace {
std::mutex gObserverMutex;
std::function<void(const RunTick&)>& tickObserver() {
    static std::function<void(const RunTick&)> o;
    return o;
}

bool hasSqlClause(const rt::ExprNode& n) {
    if (n.kind == rt::NodeKind::Sql) return true;
    return std::any_of(n.children.begin(), n.children.end(), hasSqlClause);
}

std::string upperClipped(std::string s) {
    s = std::string(rt::clipText(s));
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

void setTickObserver(std::function<void(const RunTick&)> observer) {
    std::lock_guard<std::mutex> lock(gObserverMutex);
    tickObserver() = std::move(observer);
}

void AddToSlot(TotalsArray& slots, int slot, const rt::Decimal& amount, std::string_view what) {
    try {
        slots.at(static_cast<std::size_t>(slot)) += amount;
    } catch (const rt::DecimalOverflow&) {
        throw TotalsOverflow(std::string(what) + ": the total of slot " + std::to_string(slot) +
                             " does not fit 21 digits (" + slots[static_cast<std::size_t>(slot)].toString() + " + " +
                             amount.toString() + ")");
    }
}

void AddSlots(TotalsArray& into, const TotalsArray& from, std::string_view what) {
    TotalsArray sum = into;  // all or nothing: a failed addition leaves `into` as it was
    for (int i = 1; i <= kTotalSlots; ++i) AddToSlot(sum, i, from[static_cast<std::size_t>(i)], what);
    into = sum;
}

ControlTotalsRun::ControlTotalsRun(const ControlTotalsMember& m, TypeRptJobParms& job)
    : member(m),
      JobParm(job),
      form(dict::file(m.table)),
      access_(dict::access(m.table)),
      bindScope_(rt::threadBindings()) {}

ControlTotalsRun::~ControlTotalsRun() {
    if (!returned_) {
        try {
            ProcedureReturn();
        } catch (...) {
            // Unwinding from an earlier failure: that one is reported.
        }
    }
}

void RunControlTotals(const ControlTotalsMember& member, TypeRptJobParms& job) {
    ControlTotalsRun run(member, job);
    run.Run();
}

BYTE ControlTotalsRun::InitDisplayStrings() {
    entry::InitDisplayStrings();
    return 0;
}

void ControlTotalsRun::Run() {
    if (StartUp() != 0) return;
    EventLoop();
    if (returned_) return;
    if (EndOfRun() != 0) return;
    OutputStage();
}

BYTE ControlTotalsRun::StartUp() {
    QueryLabel = member.queryLabel;
    formName_ = glo::GetFormName(JobParm.FormType);
    if (member.makeHooks) hooks_ = member.makeHooks();
    report_ = re::Report::open(member.layoutModule, member.reportLabel);
    progress_ = std::make_unique<re::ProgressWindow>(re::findWindow(member.layoutModule, member.windowLabel));
    report_->setResolver(&rt::threadBindings());
    const std::string bandLog = re::processBandLog();
    (void)bandLog;  // the engine writes to the process-wide log itself when the report closes

    previousProcedure_ = entry::ErrorsInUse().GetProcedureName();
    entry::ErrorsInUse().SetProcedureName(member.procedureName);
    InitDisplayStrings();
    std::error_code ec;
    SavedPath = std::filesystem::current_path(ec).string();

    if (JobParm.ReportMode == 5) {
        QueryFilter = GLO::CurrentQuery;
        GLO::CurrentQuery.clear();
        // A saved query is outside input: it must be one condition of the language, and a raw
        // SQL clause in it would reach the database as text.
        if (!rt::clipText(QueryFilter).empty()) {
            std::string why;
            try {
                if (QueryFilter.size() > 4096) why = "longer than 4096 characters";
                else if (hasSqlClause(rt::parseExpression(QueryFilter, "saved query"))) why = "holds an SQL(...) clause";
            } catch (const rt::ExprError& e) {
                why = e.what();
            }
            if (!why.empty()) {
                entry::Trace(member.procedureName + ": saved query refused: " + why);
                entry::ShowWarning(36, member.table);
                QueryFilter.clear();
            }
        }
    }
    ShowNoRecsMessage = JobParm.SuppressNoRecsMsg == 0 ? 1 : 0;
    QueryFeatures = qw::QWGetFeatures();
    try {
        QueryIniName = qw::QWGetIniFileName(QueryFeatures);
    } catch (const kel::Error& e) {
        entry::Trace(member.procedureName + ": query wizard settings: " + e.what());
    }
    ShowPreview = 1;
    rt::threadBindings().bindRef("FilterSessionID", FilterSessionID);
    LocalResponse = RequestCancelled;
    dict::GlobalRequest = 0;
    dict::GlobalResponse = 0;

    if (IsSessionMode(JobParm.ReportMode)) {
        if (JobParm.SessionID < 1) {
            ui::Message m;
            m.id = "report.invalidsession";
            m.caption = dict::SYSTEMID::RECORD.Caption;
            m.text = "Report called with invalid parameter!||JobParm.SessionID cannot be omitted or zero";
            m.icon = ui::Hand;
            m.buttons = ui::OK;
            ui::current().message(m);
            return ProcedureReturn();
        }
        FilterSessionID = JobParm.SessionID;
    }

    FilerTin.Init();
    RecipientTin.Init();
    CurrentRcp.Init();
    const dict::Record& r = record();
    CurrentRcp.RcpLName = dict::Ref(r, "RcpLName");
    CurrentRcp.RcpFName = dict::Ref(r, "RcpFName");
    CurrentRcp.RcpMidInit = dict::Ref(r, "RcpMidInit");
    CurrentRcp.RcpSuffix = dict::Ref(r, "RcpSuffix");
    CurrentRcp.RcpName2 = dict::Ref(r, "RcpName2");
    if (GLO::UseSQL) {
        CurrentRcp.RcpName3 = dict::Ref(r, "RcpName3");
        CurrentRcp.RcpName4 = dict::Ref(r, "RcpName4");
    }
    CurrentRcp.RcpAdd1 = dict::Ref(r, "RcpAdd1");
    CurrentRcp.RcpAdd2 = dict::Ref(r, "RcpAdd2");
    CurrentRcp.RcpCountryCode = dict::Ref(r, "RcpCountryCode");
    CurrentRcp.RcpCity = dict::Ref(r, "RcpCity");
    CurrentRcp.RcpState = dict::Ref(r, "RcpState");
    CurrentRcp.RcpZip = dict::Ref(r, "RcpZip");
    CurrentRcp.RcpAddressType = dict::Ref(r, "RcpAddressType");
    CurrentRcp.PackLines = 1;
    CurrentRcp.SetMaxPrintLines(member.printLines);
    CurrentRcp.JoinAddress = member.printLines > 4 ? 0 : 1;

    if (hooks_ && hooks_->Starting(*this) != 0) return ProcedureReturn();
    dict::Access("Country").useFile(2);
    dict::Access("Filers").useFile(2);
    dict::Access("States").useFile(2);
    FilesOpened = 1;
    if (form.open() != dict::kNoError && !form.isOpen()) {
        entry::ShowWarning(36, member.table);
        return ProcedureReturn();
    }
    if (hooks_) hooks_->Opened(*this);

    // Names for the filters and for the layout's controls, all dropped with the run's scope.
    BindFilterVars();
    rt::BindScopes& b = rt::threadBindings();
    b.bindRef("FlrLine1", FlrLine1);
    b.bindRef("FlrLine2", FlrLine2);
    b.bindRef("FlrLine3", FlrLine3);
    b.bindRef("FlrTinLine", FlrTinLine);
    b.bindRef("ReportQuery", ReportQuery);
    b.bindRef("ReportRunDate", ReportRunDate);
    b.bindRef("ReportRunTime", ReportRunTime);
    b.bindRef("DisplayStatus", DisplayStatus);
    b.bindRef("TypeOfCorrection", TypeOfCorrection);
    b.bindRef("FieldName", FieldName);
    b.bindRef("Message", Message);
    b.bindRef("TotalFormCount", TotalFormCount);
    b.bindRef("GLO:CustomNote", GLO::CustomNote);
    for (int i = 1; i <= kTotalSlots; ++i)
        b.bindVariable("TotalForBox_" + std::to_string(i),
                       [this, i] { return rt::ExprValue(TotalForBox[static_cast<std::size_t>(i)].value()); });
    for (int i = 1; i <= dict::RecipClass::kMaxLines; ++i)
        b.bindVariable("CurrentRcp:PrintLine" + std::to_string(i), [this, i] { return rt::ExprValue(CurrentRcp.PrintLine(i)); });
    b.bindVariable("PageBarcode", [this] { return rt::ExprValue(PageBarcode.Empty() ? std::string() : PageBarcode.EncodedText().substr(1, PageBarcode.EncodedText().size() - 2)); });

    if (JobParm.ReportOrder == 0) {
        if (glo::SetPrintOptions(JobParm) == 0) return ProcedureReturn();
        ShowPreview = JobParm.PreviewMode != 0 ? 1 : 0;
    } else if (JobParm.PreviewMode == 0) {
        ShowPreview = 0;
    } else if (JobParm.PreviewMode == 1) {
        ShowPreview = 1;
    } else {
        ui::Message m;
        m.id = "report.askpreview";
        m.caption = entry::AskPrvwDialogTitle.str();
        m.text = entry::AskPrvwDialogText.str();
        m.icon = ui::Icon::Question;
        m.buttons = ui::Yes | ui::No | ui::Cancel;
        m.defaultButton = ui::Yes;
        const unsigned a = ui::current().message(m);
        if (a == ui::Cancel) return ProcedureReturn();
        ShowPreview = a == ui::Yes ? 1 : 0;
    }

    if (!GLO::SQLReportManager) {
        InitQueryWizard();
        if (JobParm.ReportMode == 6) {
            const LONG pre = qw::QW_QWPreAction();
            if (pre == qw::kCancelQuery) return ProcedureReturn();
            if (pre == qw::kRunQuery || pre == qw::kEditQuery) {
                if (pre == qw::kEditQuery) QueryFlags |= qw::kEditFlag;
                qw::QW_QWizard(QueryFields, QueryLabel, QueryFilter, ReportQuery, QueryFlags, 0, QueryFeatures);
            }
        }
    }

    RecordsToProcess = static_cast<LONG>(form.records());
    RecordsPerCycle = 25;
    RecordsProcessed = 0;
    PercentProgress = 0;

    rt::Window& w = progress_->window();
    w.clearKeyCode();
    if (JobParm.HideProgressDisplay) progress_->setWindowHidden(true);
    if (JobParm.SvcBureau) w.setDisabled(re::kCancelButton, true);
    w.setText(re::kPercentText, entry::ProgWinPctText.str());
    w.setTitle(ShowPreview ? entry::ProgWinTitlePrvw.str() : entry::ProgWinTitlePrnt.str());
    w.setText(re::kUserText, entry::ProgWinUsrText.str());
    w.open();
    WindowOpened = 1;
    w.setHidden(re::kThermometer, false);
    ShownPercent = 0;

    form.sendDriver("QUICKSCAN=on");
    ReportRunDate = rt::today();
    ReportRunTime = rt::clock();
    return 0;
}

void ControlTotalsRun::EventLoop() {
    rt::Window& w = progress_->window();
    while (!returned_ && w.accept()) {
        if (w.keyCode() == rt::KeyCode::Esc) {
            w.clearKeyCode();
            w.post(rt::EventKind::Accepted, re::kCancelButton);
            continue;
        }
        const rt::WindowEvent& e = w.event();
        switch (e.kind) {
            case rt::EventKind::OpenWindow: WindowOpenedEvent(); break;
            case rt::EventKind::Timer: TimerEvent(); break;
            case rt::EventKind::Accepted:
                if (e.is(rt::EventKind::Accepted, re::kCancelButton)) CancelAccepted();
                break;
            case rt::EventKind::CloseWindow:
            case rt::EventKind::CloseDown: CloseWindowEvent(); break;
        }
    }
}

BYTE ControlTotalsRun::ReadOn() {
    do {
        if (GetNextRecord() != 0) return 1;
        if (ValidateRecord() != 0) return 1;
    } while (RecordStatus != 0 && RecordStatus != 1);
    if (RecordStatus == 1) LocalResponse = RequestCancelled;
    return 0;
}

void ControlTotalsRun::WindowOpenedEvent() {
    rt::Window& w = progress_->window();
    SetUpView();
    if (ReadOn() != 0) return;
    if (LocalResponse == RequestCancelled) {
        w.setTimer(0);
        w.post(rt::EventKind::CloseWindow);
    } else {
        OpenReport();
        if (w.timer() == 0) w.setTimer(1);  // a layout without a timer still runs its ticks
    }
}

void ControlTotalsRun::TimerEvent() {
    rt::Window& w = progress_->window();
    int processed = 0;
    for (LONG i = 0; i < RecordsPerCycle; ++i) {
        if (ProcessForm() != 0) return;
        ++processed;
        if (ReadOn() != 0) return;
        if (LocalResponse == RequestCancelled) {
            LocalResponse = RequestCompleted;
            break;
        }
        LocalResponse = RequestCancelled;
    }
    ++ticks_;
    {
        std::lock_guard<std::mutex> lock(gObserverMutex);
        if (tickObserver()) tickObserver()(RunTick{member.procedureName, ticks_, processed});
    }
    if (LocalResponse == RequestCompleted) {
        w.setTimer(0);
        w.post(rt::EventKind::CloseWindow);
    }
}

void ControlTotalsRun::CancelAccepted() {
    rt::Window& w = progress_->window();
    if (JobParm.SvcBureau && w.keyCode() == rt::KeyCode::None) return;
    ui::Message sure;
    sure.id = "report.cancel";
    sure.caption = entry::CancelAreYouSureTitle.str();
    sure.text = entry::CancelAreYouSureText.str();
    sure.icon = ui::Icon::Question;
    sure.buttonTexts = entry::ButtonYesNo.str();
    sure.defaultButton = 2;
    if (ui::current().message(sure) == 2) return;
    CancelRequested = 1;
    RecordsPerCycle = 1;
    if (ShowPreview && report_ && !report_->pages().empty()) {
        ui::Message partial;
        partial.id = "report.cancel.partial";
        partial.caption = entry::CancelPrvwPartialTitle.str();
        partial.text = entry::CancelPrvwPartialText.str();
        partial.icon = ui::Icon::Question;
        partial.buttonTexts = entry::ButtonYesNoIgnore.str();
        partial.defaultButton = 2;
        const unsigned a = ui::current().message(partial);
        if (a == 1) {
            LocalResponse = RequestCompleted;
            PreviewPartial = 1;
        } else if (a == 2) {
            LocalResponse = RequestCancelled;
        } else {
            CancelRequested = 0;
            return;
        }
    } else {
        LocalResponse = RequestCancelled;
    }
    w.setTimer(0);
    w.post(rt::EventKind::CloseWindow);
}

void ControlTotalsRun::CloseWindowEvent() {
    // The report is opened at the close only for a cancel or a partial preview, so that a run
    // without any form still ends in "Nothing to Preview." / "Nothing to Print.".
    if ((LocalResponse == RequestCancelled || PreviewPartial) && (CancelRequested || PreviewPartial)) {
        if (!ReportOpened) OpenReport();
        if (CancelRequested) report_->printBand("?REPORTCANCELLED");
    }
    loopEnded_ = true;
}

BYTE ControlTotalsRun::UpdateProgress() {
    ++RecordsProcessed;
    PercentChanged = 0;
    if (PercentProgress < 100 && RecordsToProcess > 0) {
        // The whole part of processed / total x 100, exactly (integer division is that part).
        const int64_t pct = static_cast<int64_t>(RecordsProcessed) * 100 / RecordsToProcess;
        PercentProgress = static_cast<BYTE>(std::min<int64_t>(100, pct));
    }
    rt::Window& w = progress_->window();
    if (PercentProgress != ShownPercent) {
        ShownPercent = PercentProgress;
        w.setProgress(re::kThermometer, ShownPercent);
        PercentChanged = 1;
    }
    w.setText(re::kPercentText, rt::Picture::parse("@n3").format(rt::Decimal(PercentProgress)) + entry::ProgWinPctText.str());
    return 0;
}

BYTE ControlTotalsRun::ProcedureReturn() {
    if (returned_) return 1;
    returned_ = true;
    if (FilesOpened) {
        if (view_) view_->close();
        form.close();
    }
    if (WindowOpened && progress_) {
        rt::Window& w = progress_->window();
        if (w.isOpen()) w.close();
    }
    CurrentRcp.Kill();
    if (FilesOpened) {
        dict::Access("Country").close();
        dict::Access("Filers").close();
        dict::Access("States").close();
    }
    if (hooks_) hooks_->Release(*this);
    if (LocalResponse != RequestCompleted && PdfWritten) LocalResponse = RequestCompleted;
    dict::GlobalResponse = static_cast<BYTE>(LocalResponse != 0 ? LocalResponse : RequestCancelled);
    entry::ErrorsInUse().SetProcedureName(previousProcedure_);
    std::error_code ec;
    const std::string now = std::filesystem::current_path(ec).string();
    if (!SavedPath.empty() && upperClipped(now) != upperClipped(SavedPath)) std::filesystem::current_path(SavedPath, ec);
    if (report_) report_->close();
    return 1;
}

}  // namespace kel::reports
