/*
 * Turns a request code and its parameter text into a call on a report, a wizard or a loop.
 * Dispatcher normalises the code, finds its row in kRequests, copies the row's numbers into a
 * DispatchCall and switches on the row's action. The small handlers either fill a job for
 * RunExtReport or read a session number out of the text and pass it on. Unknown and refused codes
 * show a message and note a failure, while requests that read their text leniently note how it was
 * read if no output came. A guard created first does the thread cleanup on every way out.
 */
#include "entry/dispatcher.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "reports/base/library.h"
#include "entry/outcome.h"
#include "reports/base/report_registry.h"
#include "entry/router.h"
#include "entry/session_loop.h"
#include "reports/base/support_text.h"
#include "entry/text_number.h"
#include "platform/dict/globals.h"
#include "platform/glo/glo.h"
#include "platform/runtime/outcome.h"
#include "platform/runtime/text.h"
#include "platform/ui/ui.h"

namespace kel::entry {
using namespace kel::base;
namespace {

namespace dict = kel::dict;

// Session serves many codes that differ only in their row's numbers; each other action belongs to
// one row. A new action needs both a row and a case in Dispatcher's switch.
enum class Action { Refuse, Session, TransErrors, UpLoop, FormBrowse, Totals, Totals945, MagLogTot, FilerImp, WebLoop, SbRpt };

struct Row {
    // Compared exactly with the upper-cased request, so a code written here in lower case would
    // never match.
    std::string_view code;
    Action action;
    BYTE reportType = 0;
    BYTE loop = 0;
};

// In the order the codes are compared.
constexpr Row kRequests[] = {
    {"RPTWIZ", Action::Refuse},
    {"IMPORT", Action::Session, 16, 0},
    {"IMPMAST", Action::Session, 16, 1},
    {"MAG", Action::Session, 9, 0},
    {"MAGALL", Action::Session, 46, 1},
    {"MAGSUB", Action::Session, 20, 0},
    {"MAGSUBALL", Action::Session, 47, 1},
    {"ZDROPS", Action::Session, 40, 0},
    {"MAGQTRLOG", Action::Session, 32, 0},
    {"MAGQTRSES", Action::Session, 33, 0},
    {"MAGSUBLOG", Action::Session, 34, 0},
    {"MAGSUBSES", Action::Session, 35, 0},
    {"TRANSIMPLOG", Action::Session, 36, 0},
    {"TRANSIMPSES", Action::Session, 37, 0},
    {"TRANSERRORS", Action::TransErrors, 38, 0},
    {"UPFILE", Action::Session, 15, 0},
    {"UPPRINT", Action::Session, 14, 0},
    {"UPLOOP", Action::UpLoop},
    {"FORMBRWS", Action::FormBrowse},
    {"TOTALS", Action::Totals},
    {"TOTALS945", Action::Totals945},
    {"MAGLOGTOT", Action::MagLogTot},
    {"FILERIMP", Action::FilerImp},
    {"WEBLOOP", Action::WebLoop},
    {"SBRPT", Action::SbRpt},
};

// "<parms>" read as <what>: the line a request that produced nothing leaves in its outcome, so
// the host can say how the text was read (a text that holds no number reads as 0).
void NoteReading(std::string_view parms, const std::string& what) {
    // The quoted text is clipped but otherwise as received: FORMBRWS with "3 " would quote "3". A
    // request that did produce output gets no such line.
    if (!kel::rt::producedOutput()) NoteNothing("\"" + std::string(kel::rt::clipText(parms)) + "\" read as " + what);
}

std::string FormTypeText(BYTE formType) {
    return "form type " + std::to_string(formType) + " (" + kel::glo::GetFormName(formType) + ")";
}

// The parameter text gives the report mode here, and the form type comes from the call;
// TransErrorsReport does the reverse, with a fixed mode and the form type read from the text.
void FormBrowseReport(const DispatchCall& call) {
    TypeRptJobParms job = clearedJob();
    job.ReportMode = TextToByte(call.parms);
    job.ReportOrder = ReportOrder::Ask;
    job.PreviewMode = PreviewMode::Ask;
    job.ValidationMode = 1;
    job.FormType = call.FormType;
    job.UseExtended = 1;
    RunExtReport(job, nullptr);
    // Has to follow RunExtReport, because NoteReading looks at whether output has been produced by
    // then.
    NoteReading(call.parms, "report mode " + std::to_string(job.ReportMode) + ", " + FormTypeText(call.FormType));
}

void TransErrorsReport(const DispatchCall& call) {
    TypeRptJobParms job = clearedJob();
    job.FormType = TextToByte(call.parms);
    job.ReportMode = ReportMode::TransErrors;
    job.SessionID = 0;
    job.PreviewMode = PreviewMode::Ask;
    job.ValidationMode = 1;
    job.UseExtended = 1;
    RunExtReport(job, nullptr);
    NoteReading(call.parms, FormTypeText(job.FormType));
}

// UPLOOP: the session in characters 1 to 12, the merged PDF's name from character 14 on.
void UpLoop(const DispatchCall& call) {
    std::string text;
    // The clipped length decides whether there is a name at all, so a session followed only by
    // blanks has none. "42", ten blanks, one separator and "out.pdf" give session 42 and the name
    // out.pdf.
    if (kel::rt::clipText(call.parms).size() > kel::base::kLoopSessionChars) {
        text = call.parms.size() > kel::base::kLoopPdfNameStart ? call.parms.substr(kel::base::kLoopPdfNameStart) : std::string();
        // resize counts bytes while the limit is in characters, hence the conversion by
        // utf8CutLength.
        text.resize(kel::rt::utf8CutLength(text, kel::base::kLoopPdfNameChars));
    }
    const LONG session = TextToLong(std::string_view(call.parms).substr(0, kel::base::kLoopSessionChars), "upload session");
    // Without a name the loop gets an empty text and a last argument of 1 instead of 0.
    if (!kel::rt::clipText(text).empty())
        CallSBLoopControl(session, text, 0);
    else
        CallSBLoopControl(session, "", 1);
    NoteReading(call.parms, "upload session " + std::to_string(session));
}

// The session number of FILERIMP and SBRPT: whole digits only, as a LONG holds them; anything else
// would report another session (a text reads as 0, a large number wraps). Refused with a message
// and a failed call.
std::optional<LONG> SessionNumber(const char* id, std::string_view code, std::string_view what, const std::string& parms) {
    // The empty answer makes the caller skip its report call. The code and the description only
    // word the message, as in SBRPT: the upload session "abc" is not a session number.
    if (std::optional<LONG> session = ImportSessionNumber(parms)) return session;
    kel::ui::Message m;
    m.id = id;
    m.caption = dict::SYSTEMID::RECORD.Caption;
    m.text = std::string(code) + ": the " + std::string(what) + " \"" + parms + "\" is not a session number.";
    m.icon = kel::ui::Icon::Exclamation;
    kel::ui::current().message(m);
    NoteFailure(m.text);
    return std::nullopt;
}

// After every request, also one that ends by an exception.
struct PrimaryThreadGuard {
    // Decided when the guard is built; the destructor also runs while an exception unwinds.
    bool clear;
    ~PrimaryThreadGuard() {
        if (clear) dict::ThreadMan::PrimaryThread = 0;
    }
};

}  // namespace

std::vector<std::string_view> RequestCodes() {
    std::vector<std::string_view> out;
    // The views point at string literals in the table, which last as long as the program, so
    // callers may keep them.
    for (const Row& r : kRequests) out.push_back(r.code);
    return out;
}

void Dispatcher(std::string_view request, std::string_view callerTag, std::string_view parms) {
    // Stands before everything that can return or throw, so no path skips the reset. A tag of
    // blanks alone counts as no tag.
    PrimaryThreadGuard primaryThread{!kel::rt::clipText(callerTag).empty()};
    Trace("KelRpt:Dispatcher Request \"" + std::string(request) + "\", Parms: " + std::string(kel::rt::clipText(parms)));

    DispatchCall call;
    call.parms = std::string(parms);
    // "mag  " becomes "MAG". The match is on the whole code, so it does not also hit MAGALL.
    const std::string code = kel::rt::upperAscii(kel::rt::clipText(request));
    const Row* row = nullptr;
    for (const Row& r : kRequests)
        if (r.code == code) {
            row = &r;
            break;
        }
    if (row == nullptr) {
        kel::ui::Message m;
        m.id = "dispatcher.unknown";
        m.caption = "Administrator";
        // Quotes the request as it was sent, not the upper-cased code that was looked up.
        m.text = "Handler for \"" + std::string(request) + "\" reports not done yet";
        m.icon = kel::ui::Hand;
        kel::ui::current().message(m);
        NoteFailure(m.text);
        return;
    }
    call.ReportType = row->reportType;
    call.Loop = row->loop;
    switch (row->action) {
    case Action::Refuse: {
        kel::ui::Message m;
        m.id = "dispatcher.refused";
        m.text = "Invalid call in KelRpt: " + std::string(request) + "|" + SupportText();
        kel::ui::current().message(m);
        // The noted failure leaves out the support text that the message shows.
        NoteFailure("Invalid call in KelRpt: " + std::string(request));
        break;
    }
    case Action::Session: SessionRpt(call); break;
    case Action::TransErrors: TransErrorsReport(call); break;
    case Action::UpLoop: UpLoop(call); break;
    case Action::FormBrowse:
        // Read from the thread's state just for this request; the other cases leave call.FormType
        // as it was constructed.
        call.FormType = dict::ThreadMan::PrimaryFormType;
        FormBrowseReport(call);
        break;
    case Action::Totals: CallBalanceReportWizard(0); break;
    case Action::Totals945: CallBalanceReportWizard(1); break;
    case Action::MagLogTot: CallMagLogReportWizard(); break;
    case Action::FilerImp:
        if (std::optional<LONG> session = SessionNumber("dispatcher.filerimp.notnumber", "FILERIMP", "import session", call.parms))
            CallImpFilerReport(*session);
        break;
    // The whole parameter text goes through unsplit with session 0, unlike UPLOOP, which cuts it
    // into session and name.
    case Action::WebLoop: CallSBLoopControl(0, call.parms, 0); break;
    case Action::SbRpt:
        if (std::optional<LONG> session = SessionNumber("dispatcher.sbrpt.notnumber", "SBRPT", "upload session", call.parms))
            CallUploadSummaryRpt(*session, 1, 1, 0);
        break;
    }
}

}  // namespace kel::entry
