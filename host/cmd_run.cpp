// kelrpt run: hands one job record, given as JSON with the record's field names, to the
// library's RunExtReport and prints the record as it came back.
#include <ostream>
#include <string>
#include <vector>

#include "entry/job_json.h"
#include "host/command.h"
#include "host/kelrpt_session.h"
#include "kelrpt.h"
#include "platform/dict/globals.h"
#include "platform/runtime/limits.h"

namespace kel::host {

void printRouteEvents(std::ostream& out);
void applyReportOutputOptions(const std::string& bandLog, const std::string& pdfDir);

std::string readJobFile(const std::string& path) { return kel::rt::readOutsideFile(path, "job file"); }

namespace {

int runRun(Context& ctx, const std::vector<std::string>& args) {
    std::string jobPath, db, note, bandLog, pdfDir;
    bool haveNote = false, trace = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "--db") db = value();
        else if (a == "--note") note = value(), haveNote = true;
        else if (a == "--trace") trace = true;
        else if (a == "--bandlog") bandLog = value();
        else if (a == "--pdf-dir") pdfDir = value();
        else if (a.rfind("--", 0) == 0) throw UsageError("run: unknown option " + a);
        else if (jobPath.empty()) jobPath = a;
        else throw UsageError("run: one job file only");
    }
    if (jobPath.empty()) throw UsageError("usage: kelrpt run JOB.json [--note TEXT] [--db FILE] [--trace] [--bandlog FILE] [--pdf-dir DIR]");
    TypeRptJobParms job = kel::entry::JobFromJson(readJobFile(jobPath), jobPath);

    LibrarySession session(ctx, db);
    if (trace) kel::dict::GLO::ShowDebug = 1;
    applyReportOutputOptions(bandLog, pdfDir);
    printRouteEvents(*ctx.out);
    RunExtReport(&job, haveNote ? note.c_str() : nullptr);
    *ctx.out << kel::entry::JobToJson(job) << "\n";
    session.failIfTheCallFailed();
    return 0;
}

}  // namespace
}  // namespace kel::host

KEL_HOST_COMMAND("run",
                 "run JOB.json [--note TEXT] [--db FILE] [--trace] [--bandlog FILE] [--pdf-dir DIR]\n"
                 "                              run one report job (JSON with the job record's field names);\n"
                 "                              prints the record after the call as JSON",
                 kel::host::runRun);
