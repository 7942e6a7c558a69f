// What the control-totals family adds to the run's OpenReport: the custom note, the page header's
// texts and titles, the service-bureau approval image, the page barcode; the PDF subject.
#include <string>
#include "platform/runtime/values.h"

#include "reports/base/job_record.h"
#include "reports/base/library.h"
#include "platform/dict/globals.h"
#include "platform/dict/managers.h"
#include "platform/glo/glo.h"
#include "platform/runtime/dates.h"
#include "platform/runtime/ini.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/text.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/titles.h"

namespace kel::reports {

namespace Mode = base::ReportMode;

namespace GLO = dict::GLO;

// Works from its inputs alone, without touching the report or the database, so the caller must
// have read everything beforehand. The mode tests set a general title first and the switch may
// then replace it. Where neither sets one, t.title stays empty and ReportOpening keeps the title
// of the layout.
TitleTexts MakeTitles(const TitleInputs& in) {
    TitleTexts t;
    t.caption = std::string(rt::clipText(in.caption));
    const std::string session = std::to_string(in.session);
    const int m = in.mode;
    // The range test relies on the numeric order of the modes: a new mode numbered between
    // AllPending and Tagged would get this title and heading too.
    if ((m >= Mode::AllPending && m <= Mode::Tagged) || m == Mode::StateEFileLog || m == Mode::BelowThreshold ||
        m == Mode::Extended45 || m == Mode::EFileSession || m == Mode::StateEFileSession) {
        t.title = "Extended Control Totals Report";
        // The switch below can replace the title but leaves this heading alone, so StateEFileLog
        // prints its own title and still shows "Corrections?".
        if (m != Mode::AllPending) t.corrMsg = "Corrections?";
    } else if (m >= Mode::PendingCorrections && m <= Mode::AllCorrections) {
        t.title = "Extended Corrections Totals Report";
        t.corrMsg = "Type of Correction";
    }
    // Gives, for example, "Ohio (OH)". It is built in every mode, though only the two state eFile
    // modes use it.
    const std::string stateText = in.stateName + " (" + in.filterState + ")";
    switch (m) {
        case Mode::AllPending: t.reportQuery = "All Pending Forms"; break;
        case Mode::AllForFiler: t.reportQuery = "All Forms for this Filer"; break;
        case Mode::Originals: t.reportQuery = "All Original Forms (no void or corrections)"; break;
        case Mode::SavedQuery: t.reportQuery = in.currentQueryDesc; break;
        case Mode::QueryWizard:
            // A description of nothing but blanks counts as missing, and the text is then made
            // from the primary form's name.
            t.reportQuery = std::string(rt::clipText(in.wizardDescription)).empty()
                                ? "All " + std::string(rt::clipText(in.primaryFormName)) + " forms for current Filer"
                                : in.wizardDescription;
            break;
        case Mode::Tagged: t.reportQuery = "Tagged forms only (manually selected)"; break;
        case Mode::PrintSession:
            t.title = "Print Session Summary";
            t.reportQuery = "All forms in Print Session " + session + " (void/reset excluded)";
            break;
        case Mode::EFileLog:
            t.title = "eFile Log Summary";
            t.reportQuery = "All forms in Single eFile Log " + session;
            t.caption = "eFile Log " + t.caption;
            break;
        case Mode::Form1096Session:
            t.title = "Form 1096 Session Summary";
            t.reportQuery = "All forms in Form 1096 Session " + session;
            break;
        case Mode::UploadPrintLog:
        case Mode::UploadFileLog:
            t.title = "Upload Form Summary";
            t.reportQuery = "All forms in Upload Log " + session;
            break;
        case Mode::ImportSession:
            t.title = "Import Session Summary";
            t.reportQuery = "All forms in Import Session " + session;
            break;
        case Mode::PendingCorrections: t.reportQuery = "All Pending Correction Forms"; break;
        case Mode::CorrectionsPrintSession:
            t.title = "Corrections Print Session Summary";
            t.reportQuery = "All forms in Corrections Print Session " + session + " (reset excluded)";
            break;
        case Mode::AllCorrections: t.reportQuery = "All Corrections Forms"; break;
        case Mode::StateEFileLog:
            t.title = "State eFile Log Summary";
            t.reportQuery = "All " + in.formName + " forms in " + stateText + " Single eFile State Log " + session;
            t.caption = in.filterState + " Subset " + t.caption;
            break;
        case Mode::Hold:
            t.title = "HOLD (non-processed) Records Summary";
            t.reportQuery = "All Forms with a HOLD on them";
            break;
        case Mode::ZeroDropSession:
            t.title = "Zero Drop Session Summary";
            // The cut at 25 characters still holds an import session in full: "Import Session "
            // takes 15 and the largest LONG, 2147483647, takes 10.
            t.reportQuery = "All Forms in Zero Drop Session " + std::string(rt::utf8First(in.zeroDropText, 25));
            t.caption = "Zero Drop " + t.caption;
            break;
        case Mode::ZeroDropLog:
            t.title = "Zero Drop Log Summary";
            t.reportQuery = "All Forms for Filer in Zero Drop Log " + session;
            t.caption = "Zero Drop " + t.caption;
            break;
        case Mode::BelowThreshold: t.reportQuery = "Sample Report of Forms subject to (i.e., below) Federal Threshold Limits"; break;
        case Mode::EFileSession:
            t.title = "eFile Session Summary";
            t.reportQuery = "All " + in.formName + " forms in eFile Session " + session;
            t.caption = "Mag " + t.caption;
            break;
        case Mode::StateEFileSession:
            t.title = "State eFile Session Summary";
            t.reportQuery = "All " + in.formName + " forms in " + stateText + " Mag State Session " + session;
            t.caption = in.filterState + " Subset " + t.caption;
            break;
        case Mode::EFileJob:
            t.title = "eFile Extended Control Totals Report";
            t.reportQuery = "All forms selected to eFile";
            break;
        default: t.reportQuery = "**UNKNOWN Report Mode: " + std::to_string(m); break;
    }
    // Appended after the switch, so it qualifies the text of whichever mode was chosen: "All
    // Corrections Forms (with Errors ONLY)" for validation mode 3. Values other than 2 and 3 add
    // nothing.
    if (in.validationMode == 2) t.reportQuery += " (Errors & Warnings ONLY)";
    if (in.validationMode == 3) t.reportQuery += " (with Errors ONLY)";
    t.subtitle = "Report Order:";
    // ReportOpening tests the same codes 24 to 26 to set the sorted column in bold, so a new order
    // needs an entry in both places.
    switch (in.order) {
        case 24: t.subtitle += " Last Name, First Name"; break;
        case 25: t.subtitle += " TIN, then Last Name"; break;
        case 26: t.subtitle += " Account, then Last Name"; break;
        default: t.subtitle += " **UNKNOWN - (" + std::to_string(in.order) + ")"; break;
    }
    return t;
}

namespace {
// The zero-drop text of mode 40: the import session of the zero-drop session of the log, or its
// two dates. A failed read is not reported: the texts come from the buffers as they are.
std::string ZeroDropText(LONG logID) {
    dict::FileManager& log = dict::Access("ZDropLog");
    dict::FileManager& mast = dict::Access("ZDropMast");
    log.useFile(2);
    dict::Record& lr = log.file().record();
    // Cleared before the key is set, so that no field of an earlier record stays in the buffer
    // beside it.
    lr.clear();
    lr.setLong("ExportLogID", logID);
    log.fetch("BY_EXPORTLOGID");
    // Copied out before the log is closed; it is the key that leads on to the session record.
    const LONG sessionID = static_cast<LONG>(lr.getLong("SessionID"));
    log.close();
    mast.useFile(2);
    dict::Record& mr = mast.file().record();
    mr.clear();
    mr.setLong("SessionID", sessionID);
    mast.fetch("BY_SESSIONID");
    const LONG imp = static_cast<LONG>(mr.getLong("ImpSessionID"));
    std::string text;
    // A non-zero import session takes precedence, and the dates are then not shown.
    if (imp != 0) {
        text = "Import Session " + std::to_string(imp);
    } else {
        const rt::Picture d2 = rt::Picture::parse("@D2");
        text = d2.format(mr.getLong("DateFrom")) + " - " + d2.format(mr.getLong("DateThru"));
    }
    // Closed only after the text is built, because the dates are read from its record buffer.
    mast.close();
    return text;
}
}  // namespace

std::string ControlTotalsRun::PdfSubject() { return glo::GetFormName(member_.formType); }

// The order matters: the note entry comes first because its answer decides whether the notes
// controls are set up, the title inputs are gathered before the titles are written, and the hooks
// run after both, so a variant sees the finished header and can still change it.
void ControlTotalsRun::ReportOpening() {
    re::Report& r = report();
    // The result replaces the flag, so a false answer switches the notes off for the tests further
    // down. With SkipNotesEntry set, nothing is asked and the flag stays as the job gave it.
    if (JobParm.PrintCustomNotes && !JobParm.SkipNotesEntry)
        JobParm.PrintCustomNotes = glo::ReportCustomNoteEntry(GLO::CustomNote, 0);

    r.setPosition("?BOX3", [&] { re::Rect p = r.position("?BOX3"); p.height = 1800; return p; }());
    r.setPosition("?GLO:CUSTOMNOTE", [&] { re::Rect p = r.position("?GLO:CUSTOMNOTE"); p.height = 1480; return p; }());
    // Adds to the text already in the control, giving for instance " for 2023" at its end; a
    // second call on the same report would add the year twice.
    r.setText("?STRINGFORMTYPE", r.text("?STRINGFORMTYPE") + " for " + rt::Picture::parse("@n04").format(GLO::DisplayTaxYear));
    r.setPicture("?FLRLINE3", "@S40");
    {
        re::Rect l2 = r.position("?FLRLINE2"), l3 = r.position("?FLRLINE3");
        l3.x = l2.x;
        l3.width = l2.width;
        r.setPosition("?FLRLINE3", l3);
    }
    r.setPicture("?REPORTQUERY", "@S90");
    if (JobParm.PrintCustomNotes) {
        if (!JobParm.PrintTotalsOnly) r.setHidden("?CUSTOMNOTEINDICATOR", false);
        if (JobParm.SkipNotesEntry) r.setText("?STRINGNOTES", "Notes");
    }

    TitleInputs in;
    in.mode = JobParm.ReportMode;
    in.order = JobParm.ReportOrder;
    in.validationMode = JobParm.ValidationMode;
    in.session = JobParm.SessionID;
    in.caption = r.caption();
    in.formName = formName_;
    // The job field is a fixed-size array, so its length is passed explicitly instead of relying
    // on a terminating zero. Padding stays in the string, hence the clipText in the test below.
    in.filterState = std::string(JobParm.FilterState, sizeof JobParm.FilterState);
    if (!rt::clipText(in.filterState).empty()) {
        dict::File& st = dict::file("States");
        st.record().clear();
        st.record().setText("StateAbbr", in.filterState);
        st.fetch("BY_STATEABBR");
        in.stateName = std::string(rt::clipText(rt::utf8First(st.record().getText("StateName"), 30)));
    }
    in.currentQueryDesc = GLO::CurrentQueryDesc;
    // ReportQuery is input and output at once: the wizard's description must be taken here, before
    // the finished query text overwrites it.
    in.wizardDescription = ReportQuery.str();
    in.primaryFormName = std::string(dict::ThreadMan::PrimaryFormName.view());
    // In this mode SessionID carries the log's number, which ZeroDropText looks up as ExportLogID.
    // The two tables are not opened for other modes.
    if (JobParm.ReportMode == Mode::ZeroDropSession) in.zeroDropText = ZeroDropText(JobParm.SessionID);
    const TitleTexts t = MakeTitles(in);
    // Set even when empty, which blanks the heading, whereas the title is written only if
    // MakeTitles chose one.
    r.setText("?CORRMSG", t.corrMsg);
    if (t.title) r.setText("?STRINGTITLE", *t.title);
    ReportQuery = t.reportQuery;
    r.setCaption(t.caption);
    r.setText("?STRINGSUBTITLE", t.subtitle);
    // Controls bound to the form's table carry its name in upper case: a table Abc gives
    // "?ABC:RCPTIN". The hasControl tests let a layout do without such a control.
    const std::string prefix = "?" + rt::upperAscii(member_.table) + ":";
    if (JobParm.ReportOrder == 24 && r.hasControl("?CURRENTRCP:PRINTLINE1")) r.setFontWeight("?CURRENTRCP:PRINTLINE1", 700);
    if (JobParm.ReportOrder == 25 && r.hasControl(prefix + "RCPTIN")) r.setFontWeight(prefix + "RCPTIN", 700);
    if (JobParm.ReportOrder == 26 && r.hasControl(prefix + "RCPACCOUNT")) r.setFontWeight(prefix + "RCPACCOUNT", 700);
    r.setFontWeight("?REPORTQUERY", 700);
    if (r.hasControl("?DETAILENDLINE") && r.hasControl("?ERRORENDLINE")) {
        re::Rect e = r.position("?ERRORENDLINE");
        e.width = r.position("?DETAILENDLINE").width;
        r.setPosition("?ERRORENDLINE", e);
    }

    if (JobParm.SvcBureau) {
        const rt::IniFile ini = rt::IniFile::load(GLO::SystemINI.empty() ? std::string("WIN.INI") : GLO::SystemINI);
        long flag = JobParm.GenMagTotals;
        // For a service-bureau installation the INI value replaces the job's flag; a missing or
        // non-numeric entry reads as 0.
        if (GLO::SvcBureau) flag = std::strtol(ini.get("SvcBureau", "GenMag", "0").c_str(), nullptr, 10);
        // The combined image needs both conditions: with the flag at 1 and a form type that
        // FormIsCFSFP rejects, the key is still ApprovalImage.
        const char* key = flag != 0 && glo::FormIsCFSFP(dict::ThreadMan::PrimaryFormType) ? "ApprCombImage" : "ApprovalImage";
        r.setText("?IMAGESB", dict::FilePath::ResourcePath + ini.get("SvcBureau", key, ""));
    }
    if (hooks_) hooks_->OpenReport(*this);

    // A job barcode that Code 39 cannot write: the report prints without it.
    const std::string barcode(rt::clipText(std::string(JobParm.Barcode, sizeof JobParm.Barcode)));
    try {
        PageBarcode.Init(barcode);
    } catch (const kel::Error& e) {
        // Only kel::Error is absorbed, leaving a trace entry; any other exception leaves
        // ReportOpening.
        base::Trace(member_.procedureName + ": the page barcode is left out: " + e.what());
        PageBarcode.Init("");
    }
}

}  // namespace kel::reports
