// kelrpt dispatch: one request of the reports library by code, as the application's main
// program makes it, with every run of the request reported on the output.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "entry/router.h"
#include "host/command.h"
#include "host/command_args.h"
#include "host/kelrpt_session.h"
#include "kelrpt.h"
#include "platform/dict/globals.h"
#include "platform/os/os.h"
#include "platform/glo/glo.h"
#include "platform/reportengine/bandlog.h"

namespace kel::host {

// Reports which procedure each run of a request reached, one line per run on `out`.
void printRouteEvents(std::ostream& out) {
    kel::entry::setRouteObserver([&out](const kel::entry::RouteEvent& e) {
        out << "RunExtReport: mode " << int(e.job.ReportMode) << ", form type " << int(e.job.FormType) << " ("
            << kel::glo::GetFormName(e.job.FormType) << "), session " << e.job.SessionID << " -> ";
        if (e.job.UseExtended == 0)
            out << "refused: the standard report exists for no form";
        else if (e.procedure.empty())
            out << (e.transaction ? "no transaction report for this form type" : "no report procedure for this form type");
        else
            out << e.procedure << (e.built ? "" : " (not built yet)");
        out << "\n";
        out.flush();
    });
}

// --bandlog FILE: the band log of the reports of this command (as the global option).
// --pdf-dir DIR: the PDF folder (FilePath:DefaultPathPDF) of this command, created when missing;
// it wins over the settings file's DefaultPathPDF.
void applyReportOutputOptions(const std::string& bandLog, const std::string& pdfDir) {
    if (!bandLog.empty()) kel::re::setProcessBandLog(bandLog);
    if (pdfDir.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(pdfDir, ec);
    if (ec || !std::filesystem::is_directory(pdfDir)) throw kel::Error(pdfDir + ": not a folder the PDFs can be written to");
    std::string dir = std::filesystem::absolute(pdfDir).string();
    if (dir.back() != '/') dir += '/';
    kel::dict::FilePath::DefaultPathPDF = dir;
    kel::os::removeLeftovers(dir);  // hidden partial PDFs of a run that was killed outright
}

// The host's current form, as the application holds it while the user works on a form type:
// ThreadMan:PrimaryFormType and its name ThreadMan:PrimaryFormName.
void setPrimaryForm(int formType) {
    kel::dict::ThreadMan::PrimaryFormType = static_cast<kel::rt::BYTE>(formType);
    kel::dict::ThreadMan::PrimaryFormName = kel::glo::GetFormName(static_cast<kel::rt::BYTE>(formType));
}

struct RouteObserverScope {
    explicit RouteObserverScope(std::ostream& out) { printRouteEvents(out); }
    ~RouteObserverScope() { kel::entry::setRouteObserver(nullptr); }
};

namespace {

// The form type of a "form,session" request text ("6,1"), 0 when the text does not begin with one.
int requestFormType(const std::string& parms) {
    const std::size_t comma = parms.find(',');
    if (comma == 0 || comma == std::string::npos || comma > 3) return 0;
    int form = 0;
    for (std::size_t i = 0; i < comma; ++i) {
        if (parms[i] < '0' || parms[i] > '9') return 0;
        form = form * 10 + (parms[i] - '0');
    }
    return form <= 255 ? form : 0;
}

int runDispatch(Context& ctx, const std::vector<std::string>& args) {
    const CommandArgs cmd("usage: kelrpt dispatch CODE [PARAMS] [--caller-tag TEXT] [--db FILE] [--form-type N] [--trace] "
                          "[--bandlog FILE] [--pdf-dir DIR]",
                          args,
                          {{"--caller-tag", 1}, {"--db", 1}, {"--form-type", 1}, {"--trace"}, {"--bandlog", 1}, {"--pdf-dir", 1}});
    const std::vector<std::string>& positional = cmd.words();
    if (positional.empty() || positional.size() > 2) cmd.refuse();
    const std::string callerTag = cmd.value("--caller-tag"), db = cmd.value("--db");
    const std::string bandLog = cmd.value("--bandlog"), pdfDir = cmd.value("--pdf-dir");
    const int formType = cmd.has("--form-type") ? static_cast<int>(wholeNumber("--form-type", "a number", cmd.value("--form-type"), 0, 255)) : -1;
    const bool trace = cmd.has("--trace");

    LibrarySession session(ctx, db);
    if (trace) kel::dict::GLO::ShowDebug = 1;
    applyReportOutputOptions(bandLog, pdfDir);
    const std::string parms = positional.size() > 1 ? positional[1] : std::string();
    if (formType >= 0) setPrimaryForm(formType);
    else if (const int requested = requestFormType(parms); requested > 0) setPrimaryForm(requested);
    RouteObserverScope observe(*ctx.out);
    KELRPT_DISPATCHER(positional[0].c_str(), callerTag.c_str(), parms.c_str());
    return LibrarySession::status("dispatch " + positional[0]);
}

}  // namespace
}  // namespace kel::host

KEL_HOST_COMMAND("dispatch",
                 "dispatch CODE [PARAMS] [--caller-tag TEXT] [--db FILE] [--form-type N] [--trace]\n"
                 "         [--bandlog FILE] [--pdf-dir DIR]\n"
                 "                              ask the library for the report request CODE (MAGALL, FORMBRWS, ...)\n"
                 "                              with its parameter text; prints the procedure each run reached",
                 kel::host::runDispatch);
