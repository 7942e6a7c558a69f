// kelrpt upload: the two upload sheets the application calls directly, by their exported names.
#include <ostream>
#include <string>
#include <vector>

#include "host/command.h"
#include "host/kelrpt_session.h"
#include "kelrpt.h"
#include "platform/dict/globals.h"

namespace kel::host {

void applyReportOutputOptions(const std::string& bandLog, const std::string& pdfDir);

namespace {

const char* kUsage = "usage: kelrpt upload summary|bulktin SESSION [--preview] [--reprint] [--wizard] [--db FILE] "
                     "[--bandlog FILE] [--pdf-dir DIR] [--then-dispatch CODE PARAMS]";

int runUpload(Context& ctx, const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    std::string db, bandLog, pdfDir, thenCode, thenParms;
    bool then = false;
    uint8_t preview = 0, reprint = 0, wizard = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "--preview") preview = 1;
        else if (a == "--reprint") reprint = 1;
        else if (a == "--wizard") wizard = 1;
        else if (a == "--db") db = value();
        else if (a == "--bandlog") bandLog = value();
        else if (a == "--pdf-dir") pdfDir = value();
        else if (a == "--then-dispatch") {
            thenCode = value();
            thenParms = value();
            then = true;
        }
        else if (a.rfind("--", 0) == 0) throw UsageError("upload: unknown option " + a);
        else positional.push_back(a);
    }
    if (positional.size() != 2 || (positional[0] != "summary" && positional[0] != "bulktin")) throw UsageError(kUsage);
    const std::string& s = positional[1];
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError("upload: SESSION \"" + s + "\" is not a session number");
    const int32_t session = static_cast<int32_t>(std::stol(s));

    LibrarySession library(ctx, db);
    applyReportOutputOptions(bandLog, pdfDir);
    if (positional[0] == "summary") UploadSummaryRpt(session, preview, reprint, wizard);
    else UploadBulkTinSummaryRpt(session, preview, reprint, wizard);
    const bool done = kel::dict::GlobalResponse == kel::dict::RequestCompleted;
    *ctx.out << (positional[0] == "summary" ? "UploadSummaryRpt" : "UploadBulkTinSummaryRpt") << ": session " << session
             << (done ? " done" : " not done") << "\n";
    if (!done || !then) return done ? 0 : 1;
    // The application's next request after the sheet, in the same run of the library: the
    // service-bureau loop ("UPLOOP") works on the upload logs the sheet queued.
    KELRPT_DISPATCHER(thenCode.c_str(), "", thenParms.c_str());
    const bool thenDone = kel::dict::GlobalResponse == kel::dict::RequestCompleted;
    *ctx.out << thenCode << ": " << (thenDone ? "done" : "not done") << "\n";
    return thenDone ? 0 : 1;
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
