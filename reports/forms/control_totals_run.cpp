// The control-totals family's start-up: entry checks, the saved query of mode 5, the recipient
// lines, the form file set and the bound names, the print options and the preview decision, the
// query-wizard mode; and what its clean-up closes.
#include "reports/base/job_record.h"
#include "reports/forms/control_totals_run.h"

#include <algorithm>
#include <filesystem>

#include "reports/base/display_strings.h"
#include "reports/base/library.h"
#include "reports/base/warnings.h"
#include "platform/dict/globals.h"
#include "platform/dict/managers.h"
#include "platform/glo/glo.h"
#include "platform/ui/ui.h"
#include "reports/forms/selection.h"
#include "platform/runtime/outcome.h"

namespace kel::reports {

namespace Mode = base::ReportMode;

namespace GLO = dict::GLO;
using dict::RequestCancelled;
using dict::RequestCompleted;

namespace {
// Recurses through the parsed tree, so an SQL node counts at any depth, for instance inside one
// side of an AND. A leaf of another kind answers false.
bool hasSqlClause(const rt::ExprNode& n) {
    if (n.kind == rt::NodeKind::Sql) return true;
    return std::any_of(n.children.begin(), n.children.end(), hasSqlClause);
}

// Takes the member as an argument because it runs in the base-class initialiser, before member_ is
// bound.
RunParameters ParametersOf(const ControlTotalsMember& m) {
    RunParameters p;
    p.procedureName = m.procedureName;
    p.layoutModule = m.layoutModule;
    p.reportLabel = m.reportLabel;
    p.windowLabel = m.windowLabel;
    p.recordsName = m.table;
    p.pdfButtonText = m.pdfButtonText;
    p.pdfButtonIcon = m.pdfButtonIcon;
    return p;
}
}  // namespace

// Keeps references to the member and the job, so both must outlive the run. formName_ follows the
// job's form type, not the member's formType.
ControlTotalsRun::ControlTotalsRun(const ControlTotalsMember& m, TypeRptJobParms& job)
    : ReportRun(ParametersOf(m)),
      member_(m),
      JobParm(job),
      form_(dict::file(m.table)),
      access_(dict::access(m.table)) {
    QueryLabel = member_.queryLabel;
    formName_ = glo::GetFormName(JobParm.FormType);
    if (member_.makeHooks) hooks_ = member_.makeHooks();
    // One entry is pushed for each totals row, also when its operand or unlessSet is empty, so an
    // index here and in member_.totals means the same row.
    totalsFields_.reserve(member_.totals.size());
    for (const TotalsSlot& t : member_.totals)
        totalsFields_.push_back({dict::FieldAt(t.field), dict::FieldAt(t.operand), dict::FieldAt(t.unlessSet)});
}

ControlTotalsRun::~ControlTotalsRun() = default;

void RunControlTotals(const ControlTotalsMember& member, TypeRptJobParms& job) {
    ControlTotalsRun run(member, job);
    run.Run();
}

BYTE ControlTotalsRun::Prepare() {
    if (JobParm.ReportMode == Mode::SavedQuery) {
        // The query is taken over and the global emptied, whether or not the query is then
        // accepted, so a later run in this mode does not pick it up again.
        QueryFilter = GLO::CurrentQuery;
        GLO::CurrentQuery.clear();
        // A saved query is outside input: it must be one condition of the language, and a raw
        // SQL clause in it would reach the database as text.
        if (!rt::clipText(QueryFilter).empty()) {
            std::string why;
            try {
                // The length is tested before parsing: 4096 characters go on to the parser, 4097
                // are refused without it. A text that does not parse is refused with the parser's
                // own message.
                if (QueryFilter.size() > 4096) why = "longer than 4096 characters";
                else if (hasSqlClause(rt::parseExpression(QueryFilter, "saved query"))) why = "holds an SQL(...) clause";
            } catch (const rt::ExprError& e) {
                why = e.what();
            }
            // A refused query reads no form: listing every form of the mode instead would claim
            // a selection that was never made.
            if (!why.empty()) {
                base::Trace(member_.procedureName + ": saved query refused: " + why);
                base::ShowWarning(36, member_.table);
                return ProcedureReturn();
            }
        }
    }
    setShowNoRecordsMessage(JobParm.SuppressNoRecsMsg == 0);
    QueryFeatures = qw::QWGetFeatures();
    // A failure to get the settings file name does not stop the report: it is traced and
    // QueryIniName stays empty.
    try {
        QueryIniName = qw::QWGetIniFileName(QueryFeatures);
    } catch (const kel::Error& e) {
        base::Trace(member_.procedureName + ": query wizard settings: " + e.what());
    }
    rt::threadBindings().bindRef("FilterSessionID", FilterSessionID);

    if (IsSessionMode(JobParm.ReportMode)) {
        // Zero and negative session numbers are refused here, while no file is open yet. In the
        // other modes FilterSessionID keeps its initial 0.
        if (JobParm.SessionID < 1) {
            ui::Message m;
            m.id = "report.invalidsession";
            m.caption = dict::SYSTEMID::RECORD.Caption;
            m.text = "Report called with invalid parameter!||JobParm.SessionID cannot be omitted or zero";
            m.icon = ui::Hand;
            m.buttons = ui::OK;
            ui::current().message(m);
            rt::noteFailure(m.text);
            return ProcedureReturn();
        }
        FilterSessionID = JobParm.SessionID;
    }

    FilerTin.Init();
    RecipientTin.Init();
    CurrentRcp.Init();
    const dict::Record& r = record();
    // The recipient object is tied to the form file's record before that file is opened further
    // down, so record() must be usable on a closed file.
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
    CurrentRcp.SetMaxPrintLines(member_.printLines);
    // A member with the default 4 print lines gets JoinAddress 1; one with 5 gets 0.
    CurrentRcp.JoinAddress = member_.printLines > 4 ? 0 : 1;

    // FilesOpened is still 0 here, so when the hook ends the run, CloseFiles and Release leave the
    // files alone.
    if (hooks_ && hooks_->Starting(*this) != 0) return ProcedureReturn();
    dict::Access("Country").useFile(2);
    dict::Access("Filers").useFile(2);
    dict::Access("States").useFile(2);
    // Set before the form file is tried, so that a failed open still lets Release close the three
    // lookup tables.
    FilesOpened = 1;
    // An error code alone does not end the run: if the file still reports itself open, the run
    // goes on.
    if (form_.open() != dict::kNoError && !form_.isOpen()) {
        base::ShowWarning(36, member_.table);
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
    b.bindRef("DisplayStatus", DisplayStatus);
    b.bindRef("TypeOfCorrection", TypeOfCorrection);
    b.bindRef("FieldName", FieldName);
    b.bindRef("Message", Message);
    b.bindRef("TotalFormCount", TotalFormCount);
    b.bindRef("GLO:CustomNote", GLO::CustomNote);
    // Each slot is bound as a function, so its value is read when a control or filter asks for it.
    // The index is captured by value because the loop variable is gone by then.
    for (int i = 1; i <= kTotalSlots; ++i)
        b.bindVariable("TotalForBox_" + std::to_string(i),
                       [this, i] { return rt::ExprValue(TotalForBox[static_cast<std::size_t>(i)].value()); });
    for (int i = 1; i <= dict::RecipClass::kMaxLines; ++i)
        b.bindVariable("CurrentRcp:PrintLine" + std::to_string(i), [this, i] { return rt::ExprValue(CurrentRcp.PrintLine(i)); });
    // Drops the first and last characters of the encoded text: ten characters give the eight
    // between them. The test for an empty barcode comes first because substr from position 1
    // throws on an empty string.
    b.bindVariable("PageBarcode", [this] { return rt::ExprValue(PageBarcode.Empty() ? std::string() : PageBarcode.EncodedText().substr(1, PageBarcode.EncodedText().size() - 2)); });
    return 0;
}

// ReportOrder 0: the print-options dialog decides (and may end the run); else PreviewMode 0
// prints, 1 previews and any other value asks.
BYTE ControlTotalsRun::ChoosePreview() {
    if (JobParm.ReportOrder == 0) {
        if (glo::SetPrintOptions(JobParm) == 0) return ProcedureReturn();
        // PreviewMode is read after the dialog, which may have changed the job record. A value of
        // 2 previews in this branch, but asks the user when ReportOrder is not 0.
        setShowPreview(JobParm.PreviewMode != 0);
    } else if (JobParm.PreviewMode == 0) {
        setShowPreview(false);
    } else if (JobParm.PreviewMode == 1) {
        setShowPreview(true);
    } else if (!AskPreview(base::AskPrvwDialogTitle.str(), base::AskPrvwDialogText.str(), ui::Icon::Question)) {
        return ProcedureReturn();
    }
    return 0;
}

BYTE ControlTotalsRun::BeforeReading() {
    // With SQLReportManager set, the wizard is neither initialised nor shown, even in query-wizard
    // mode.
    if (!GLO::SQLReportManager) {
        InitQueryWizard();
        if (JobParm.ReportMode == Mode::QueryWizard) {
            // Cancel ends the run. Run and edit both go through QW_QWizard, edit with kEditFlag
            // added; another answer skips it and leaves QueryFilter as it was.
            const LONG pre = qw::QW_QWPreAction();
            if (pre == qw::kCancelQuery) return ProcedureReturn();
            if (pre == qw::kRunQuery || pre == qw::kEditQuery) {
                if (pre == qw::kEditQuery) QueryFlags |= qw::kEditFlag;
                qw::QW_QWizard(QueryFields, QueryLabel, QueryFilter, ReportQuery, QueryFlags, 0, QueryFeatures);
            }
        }
    }
    // The count comes from the form file, not from the view, so it does not tell how many forms
    // the filter keeps.
    setRecordsToProcess(static_cast<LONG>(form_.records()));
    setProgressHidden(JobParm.HideProgressDisplay != 0);
    setCancelDisabled(JobParm.SvcBureau != 0);
    return 0;
}

// A partial preview is enough by itself, while a cancel counts when both the response and the
// cancel request say so. The cancelled band needs an open report, hence the opening first; a
// partial preview without a cancel gets no such band.
void ControlTotalsRun::WindowClosing() {
    // The report is opened at the close only for a cancel or a partial preview, so that a run
    // without any form still ends in "Nothing to Preview." / "Nothing to Print.".
    if ((localResponse() == RequestCancelled || previewPartial()) && (cancelRequested() || previewPartial())) {
        if (!reportOpen()) OpenReport();
        if (cancelRequested()) report().printBand("?REPORTCANCELLED");
    }
}

void ControlTotalsRun::CloseFiles() {
    if (!FilesOpened) return;
    // view_ is still null when the run ends before its source is set up. An existing view is
    // closed before the form file.
    if (view_) view_->close();
    form_.close();
}

void ControlTotalsRun::Release() {
    PageBarcode.Kill();
    CurrentRcp.Kill();
    if (FilesOpened) {
        dict::Access("Country").close();
        dict::Access("Filers").close();
        dict::Access("States").close();
    }
    // Called even when start-up ended early, so a hook's Release must cope with its Opened never
    // having run.
    if (hooks_) hooks_->Release(*this);
}

}  // namespace kel::reports
