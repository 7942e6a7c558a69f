// The report run: start-up, the progress window's event loop with its ticks of 25 records,
// cancel, progress and the common exit ProcedureReturn.
#include "reports/run/report_run.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "reports/base/display_strings.h"
#include "reports/base/library.h"
#include "reports/base/warnings.h"
#include "platform/dict/globals.h"
#include "platform/reportengine/layout.h"
#include "platform/runtime/dates.h"
#include "platform/runtime/outcome.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/text.h"

namespace kel::reports {

using dict::RequestCancelled;
using dict::RequestCompleted;

namespace {
// TimerEvent holds this mutex while it calls the observer, so an observer must not call
// setTickObserver itself: the mutex is not recursive.
std::mutex gObserverMutex;
std::function<void(const RunTick&)>& tickObserver() {
    static std::function<void(const RunTick&)> o;
    return o;
}

std::string upperClipped(std::string_view s) { return rt::upperAscii(rt::clipText(s)); }
}  // namespace

// An empty function turns observation off. Once this returns, the previous observer is no longer
// running and will not be called again.
void setTickObserver(std::function<void(const RunTick&)> observer) {
    std::lock_guard<std::mutex> lock(gObserverMutex);
    tickObserver() = std::move(observer);
}

ReportRun::ReportRun(RunParameters parameters) : params_(std::move(parameters)), bindScope_(rt::threadBindings()) {}

// Members are destroyed in reverse order of declaration, so without the explicit reset PdfReport
// would be gone before report_ closes into it.
ReportRun::~ReportRun() {
    report_.reset();  // a report still open hands its last page to the PDF it streams to first
}

void ReportRun::Run() {
    try {
        if (StartUp() != 0) return;
        EventLoop();
        // EventLoop returns nothing, so this flag is the only sign that a step ended the run
        // inside it. Going on would output a report that is already closed.
        if (returned_) return;
        if (EndOfData() != 0) return;
        OutputStage();
    } catch (...) {
        // The flag is set at the very start of ProcedureReturn, so a failure inside it does not
        // start the clean-up a second time.
        if (!returned_) {
            try {
                ProcedureReturn();
            } catch (...) {
                // Unwinding from the first failure: that one is reported.
            }
        }
        throw;
    }
}

BYTE ReportRun::InitDisplayStrings() {
    base::InitDisplayStrings();
    return 0;
}

BYTE ReportRun::StartUp() {
    report_ = re::Report::open(params_.layoutModule, params_.reportLabel);
    // Nobody reads the band log of a run without a log file: keep none of it in memory.
    report_->setBandLogKept(!re::processBandLog().empty());
    progress_ = re::progressWindow(re::findWindow(params_.layoutModule, params_.windowLabel));
    report_->setResolver(&rt::threadBindings());

    previousProcedure_ = base::ErrorsInUse().GetProcedureName();
    base::ErrorsInUse().SetProcedureName(params_.procedureName);
    InitDisplayStrings();
    std::error_code ec;
    // If the folder can't be read, the path stays empty and ProcedureReturn leaves the current
    // folder alone.
    SavedPath = std::filesystem::current_path(ec).string();
    ShowPreview = 1;
    // Bound by reference, so the layout sees the date and time taken at the end of StartUp
    // although the names are bound before they are known.
    rt::threadBindings().bindRef("ReportRunDate", ReportRunDate);
    rt::threadBindings().bindRef("ReportRunTime", ReportRunTime);
    // Set before the family's hooks run, so a hook that ends the run through ProcedureReturn
    // reports a cancelled run unless it chose another response.
    LocalResponse = RequestCancelled;
    dict::GlobalRequest = 0;
    dict::GlobalResponse = 0;

    if (Prepare() != 0) return 1;
    if (ChoosePreview() != 0) return 1;
    if (BeforeReading() != 0) return 1;

    RecordsPerCycle = 25;
    RecordsProcessed = 0;
    PercentProgress = 0;

    rt::Window& w = progress_->window();
    w.clearKeyCode();
    if (progressHidden_) progress_->setHidden(true);
    if (cancelDisabled_) w.setDisabled(re::kCancelButton, true);
    w.setText(re::kPercentText, base::ProgWinPctText.str());
    // No percentage equals -1, so the first record writes the text even at 0 percent. The
    // thermometer starts from 0 and is not touched until the value moves.
    textPercent_ = -1;
    w.setTitle(ShowPreview ? base::ProgWinTitlePrvw.str() : base::ProgWinTitlePrnt.str());
    w.setText(re::kUserText, base::ProgWinUsrText.str());
    w.open();
    WindowOpened = 1;
    w.setHidden(re::kThermometer, false);
    ShownPercent = 0;

    if (dict::File* f = PrimaryFile()) f->sendDriver("QUICKSCAN=on");
    ReportRunDate = rt::today();
    ReportRunTime = rt::clock();
    return 0;
}

BYTE ReportRun::ChoosePreview() {
    if (!AskPreview(dict::SYSTEMID::RECORD.Caption, "Would you like to PREVIEW this report?", ui::Icon::Exclamation))
        return ProcedureReturn();
    return 0;
}

bool ReportRun::AskPreview(const std::string& caption, const std::string& text, ui::Icon icon) {
    ui::Message m;
    m.id = "report.askpreview";
    m.caption = caption;
    m.text = text;
    m.icon = icon;
    m.buttons = ui::Yes | ui::No | ui::Cancel;
    m.defaultButton = ui::Yes;
    const unsigned a = ui::current().message(m);
    if (a == ui::Cancel) return false;
    // Answers other than Cancel and Yes count as No and lead to the printer.
    ShowPreview = a == ui::Yes ? 1 : 0;
    return true;
}

// A step that catches the overflow should return this result directly: it is 1, which makes the
// calling routines stop.
BYTE ReportRun::TotalsOverflowReported(const TotalsOverflow& e) {
    base::Trace(params_.procedureName + ": " + e.what());
    ui::Message m;
    m.id = "report.totals.overflow";
    m.caption = dict::SYSTEMID::RECORD.Caption;
    m.text = std::string("The report's totals are too large to be printed.|") + e.what();
    m.icon = ui::Hand;
    m.buttons = ui::OK;
    ui::current().message(m);
    rt::noteFailure(m.text);
    LocalResponse = RequestCancelled;
    return ProcedureReturn();
}

void ReportRun::EventLoop() {
    rt::Window& w = progress_->window();
    // The flag is tested before accept(), because ProcedureReturn has closed the window by then.
    while (!returned_ && w.accept()) {
        if (w.keyCode() == rt::KeyCode::Esc) {
            // The key is cleared before the Cancel event is posted; otherwise the next pass would
            // find the same Esc and post again without end.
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
            case rt::EventKind::CloseDown: WindowClosing(); break;
        }
    }
}

// RecordStatus is 0 for a record to print, 1 for the end and 2 for one to skip, so the loop runs
// on only over skipped records. On a 0 answer, LocalResponse RequestCompleted means a record is
// waiting and RequestCancelled that there are no more.
BYTE ReportRun::ReadOn() {
    do {
        if (GetNextRecord() != 0) return 1;
        if (ValidateRecord() != 0) return 1;
    } while (RecordStatus != 0 && RecordStatus != 1);
    if (RecordStatus == 1) LocalResponse = RequestCancelled;
    return 0;
}

BYTE ReportRun::GetNextRecord() {
    // A source that failed to open is treated as a failed read, and NextRecord is not called on
    // it.
    const int err = sourceFailure_ ? sourceFailure_ : NextRecord();
    if (err != dict::kNoError) {
        LocalResponse = RequestCancelled;
        if (err == dict::kRecordNotAvailable) return 0;
        // A database failure ends the run: no report (and no "nothing to print") from the rows
        // read before it.
        base::ShowWarning(35, params_.recordsName);
        return ProcedureReturn();
    }
    LocalResponse = RequestCompleted;
    // Progress counts records read, before CheckRecord decides on them, so skipped ones move the
    // percentage too.
    return UpdateProgress();
}

BYTE ReportRun::ValidateRecord() {
    RecordStatus = 1;
    if (LocalResponse == RequestCancelled) return 0;
    switch (CheckRecord()) {
        case Verdict::Print: RecordStatus = 0; return 0;
        case Verdict::Skip: RecordStatus = 2; return 0;
        // The 1 makes ReadOn leave at once, so the status set here is not looked at.
        case Verdict::Returned: RecordStatus = 2; return 1;
    }
    return 0;
}

void ReportRun::WindowOpenedEvent() {
    rt::Window& w = progress_->window();
    OpenSource();
    if (returned_) return;
    if (ReadOn() != 0) return;
    if (LocalResponse == RequestCancelled) {
        // The report is never opened on this path, which is how the output stage knows to show its
        // "Nothing to ..." message.
        w.setTimer(0);
        w.post(rt::EventKind::CloseWindow);
    } else {
        OpenReport();
        if (w.timer() == 0) w.setTimer(1);  // a layout without a timer still runs its ticks
    }
}

// A record is already waiting on entry, so each pass prints first and then reads. With 60
// printable records the ticks process 25, 25 and 10; with 50 the second tick meets the end itself
// and no empty third one follows.
void ReportRun::TimerEvent() {
    rt::Window& w = progress_->window();
    int processed = 0;
    for (LONG i = 0; i < RecordsPerCycle; ++i) {
        if (DetailStep() != 0) return;
        ++processed;
        if (ReadOn() != 0) return;
        if (LocalResponse == RequestCancelled) {
            // Here RequestCancelled only means that the records ran out, so it becomes
            // RequestCompleted. After a successful read the opposite is set below, so a run
            // stopped between two ticks counts as cancelled.
            LocalResponse = RequestCompleted;
            break;
        }
        LocalResponse = RequestCancelled;
    }
    ++ticks_;
    {
        std::lock_guard<std::mutex> lock(gObserverMutex);
        if (tickObserver()) tickObserver()(RunTick{params_.procedureName, ticks_, processed});
    }
    if (LocalResponse == RequestCompleted) {
        // The timer stops before the close is posted, so no further tick prints when no record is
        // waiting.
        w.setTimer(0);
        w.post(rt::EventKind::CloseWindow);
    }
}

void ReportRun::CancelAccepted() {
    rt::Window& w = progress_->window();
    if (cancelDisabled_ && w.keyCode() == rt::KeyCode::None) return;
    auto ask = [this](const char* id, const std::string& caption, const std::string& text, const std::string& buttons) {
        ui::Message m;
        m.id = id;
        m.caption = caption;
        m.text = text;
        m.icon = params_.cancelIcon;
        m.buttonTexts = buttons;
        m.defaultButton = 2;
        return ui::current().message(m);
    };
    if (ask("report.cancel", base::CancelAreYouSureTitle.str(), base::CancelAreYouSureText.str(),
            base::ButtonYesNo.str()) == 2)
        return;
    CancelRequested = 1;
    RecordsPerCycle = 1;
    // A partial preview is offered only if a page exists to show. Choosing it sets
    // RequestCompleted together with PreviewPartial, and PreviewPath then shows the pages made so
    // far.
    if (ShowPreview && report_ && !report_->pages().empty()) {
        const unsigned a = ask("report.cancel.partial", base::CancelPrvwPartialTitle.str(),
                               base::CancelPrvwPartialText.str(), base::ButtonYesNoIgnore.str());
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

BYTE ReportRun::UpdateProgress() {
    ++RecordsProcessed;
    if (PercentProgress < 100 && RecordsToProcess > 0) {
        // The whole part of processed / total x 100, exactly (integer division is that part).
        const int64_t pct = static_cast<int64_t>(RecordsProcessed) * 100 / RecordsToProcess;
        // 299 of 300 gives 99, so 100 appears only when the expected number is reached. If more
        // records come than expected, 310 of 300 gives 103 and is held at 100. With no expected
        // number the percentage stays 0.
        PercentProgress = static_cast<BYTE>(std::min<int64_t>(100, pct));
    }
    rt::Window& w = progress_->window();
    if (PercentProgress != ShownPercent) {
        ShownPercent = PercentProgress;
        w.setProgress(re::kThermometer, ShownPercent);
    }
    if (PercentProgress != textPercent_) {  // the text is made only when the percent moves
        textPercent_ = PercentProgress;
        static const rt::Picture kPercent = rt::Picture::parse("@n3");  // once, not per record
        w.setText(re::kPercentText, kPercent.format(rt::Decimal(PercentProgress)) + base::ProgWinPctText.str());
    }
    return 0;
}

BYTE ReportRun::ProcedureReturn() {
    if (returned_) return 1;
    // Set before the hooks are called, so a hook that calls ProcedureReturn again gets 1 back
    // instead of starting a second clean-up.
    returned_ = true;
    CloseSource();
    CloseFiles();
    if (WindowOpened && progress_) {
        rt::Window& w = progress_->window();
        if (w.isOpen()) w.close();
    }
    Release();
    if (LocalResponse != RequestCompleted && PdfWritten) LocalResponse = RequestCompleted;
    // Taken after the family's closing hooks, which may still change the response. A response of 0
    // is passed on as RequestCancelled.
    dict::GlobalResponse = static_cast<BYTE>(LocalResponse != 0 ? LocalResponse : RequestCancelled);
    base::ErrorsInUse().SetProcedureName(previousProcedure_);
    std::error_code ec;
    const std::string now = std::filesystem::current_path(ec).string();
    // Paths that differ only in letter case or trailing blanks count as the same folder. A failure
    // to change back is ignored, so the rest of the exit still runs.
    if (!SavedPath.empty() && upperClipped(now) != upperClipped(SavedPath)) std::filesystem::current_path(SavedPath, ec);
    if (report_) report_->close();
    return 1;
}

}  // namespace kel::reports
