// kelrpt upload: the two upload sheets the application calls directly, by their exported names.
#include <ostream>
#include <string>
#include <vector>

#include "host/command.h"
#include "host/command_args.h"
#include "host/kelrpt_session.h"
#include "kelrpt.h"

namespace kel::host {
namespace {

const char* kUsage = "usage: kelrpt upload summary|bulktin SESSION [--preview] [--reprint] [--wizard] [--db FILE] "
                     "[--bandlog FILE] [--pdf-dir DIR] [--then-dispatch CODE PARAMS]";

int runUpload(Context& ctx, const std::vector<std::string>& args) {
    const CommandArgs cmd(kUsage, args,
                          {{"--preview"}, {"--reprint"}, {"--wizard"}, {"--db", 1}, {"--bandlog", 1}, {"--pdf-dir", 1},
                           {"--then-dispatch", 2}});
    const std::vector<std::string>& positional = cmd.words();
    const uint8_t preview = cmd.has("--preview"), reprint = cmd.has("--reprint"), wizard = cmd.has("--wizard");
    const std::string db = cmd.value("--db"), bandLog = cmd.value("--bandlog"), pdfDir = cmd.value("--pdf-dir");
    const bool then = cmd.has("--then-dispatch");
    const std::vector<std::string> thenArgs = cmd.values("--then-dispatch");
    const std::string thenCode = then ? thenArgs[0] : std::string(), thenParms = then ? thenArgs[1] : std::string();
    if (positional.size() != 2 || (positional[0] != "summary" && positional[0] != "bulktin")) cmd.refuse();
    const std::string& s = positional[1];
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError("upload: SESSION \"" + s + "\" is not a session number");
    const int32_t session = static_cast<int32_t>(std::stol(s));

    LibrarySession library(ctx, db);
    applyReportOutputOptions(bandLog, pdfDir);
    if (positional[0] == "summary") UploadSummaryRpt(session, preview, reprint, wizard);
    else UploadBulkTinSummaryRpt(session, preview, reprint, wizard);
    // "<line> done" when the call produced what it was asked for, else "<line> not done"; the
    // exit status of the call's outcome (a failure ends the command with its message).
    auto ended = [&ctx](const std::string& what, const std::string& line) {
        int status = kFailed;
        try {
            status = LibrarySession::status(what);
        } catch (const Failure&) {
            *ctx.out << line << " not done\n";
            throw;
        }
        *ctx.out << line << (status == kDone ? " done" : " not done") << "\n";
        return status;
    };
    const std::string sheet = positional[0] == "summary" ? "UploadSummaryRpt" : "UploadBulkTinSummaryRpt";
    const int status = ended(sheet, sheet + ": session " + std::to_string(session));
    if (status != kDone || !then) return status;
    // The application's next request after the sheet, in the same run of the library: the
    // service-bureau loop ("UPLOOP") works on the upload logs the sheet queued.
    KELRPT_DISPATCHER(thenCode.c_str(), "", thenParms.c_str());
    return ended("dispatch " + thenCode, thenCode + ":");
}

}  // namespace
}  // namespace kel::host

KEL_HOST_COMMAND("upload",
                 "upload summary|bulktin SESSION [--preview] [--reprint] [--wizard] [--db FILE] [--bandlog FILE]\n"
                 "         [--pdf-dir DIR] [--then-dispatch CODE PARAMS]\n"
                 "                              the upload summary sheet (UploadSummaryRpt) or the bulk TIN-matching\n"
                 "                              sheet (UploadBulkTinSummaryRpt) of an upload session: without\n"
                 "                              --reprint written as the PDF named after the upload file; then,\n"
                 "                              in the same run, the dispatcher request CODE (UPLOOP) when given",
                 kel::host::runUpload);
