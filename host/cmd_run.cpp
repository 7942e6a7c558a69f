// kelrpt run: hands one job record, given as JSON with the record's field names, to the
// library's RunExtReport and prints the record as it came back.
#include <ostream>
#include <string>
#include <vector>

#include "entry/job_json.h"
#include "host/command.h"
#include "host/command_args.h"
#include "host/kelrpt_session.h"
#include "kelrpt.h"
#include "platform/dict/globals.h"
#include "platform/runtime/limits.h"

namespace kel::host {

void printRouteEvents(std::ostream& out);
void applyReportOutputOptions(const std::string& bandLog, const std::string& pdfDir);
void setPrimaryForm(int formType);

std::string readJobFile(const std::string& path) { return kel::rt::readOutsideFile(path, "job file"); }

namespace {

int runRun(Context& ctx, const std::vector<std::string>& args) {
    const CommandArgs cmd("usage: kelrpt run JOB.json [--note TEXT] [--db FILE] [--trace] [--bandlog FILE] [--pdf-dir DIR]",
                          args, {{"--db", 1}, {"--note", 1}, {"--trace"}, {"--bandlog", 1}, {"--pdf-dir", 1}});
    if (cmd.words().size() > 1) cmd.refuse("run: one job file only");
    if (cmd.words().empty()) cmd.refuse();
    const std::string& jobPath = cmd.words()[0];
    const std::string db = cmd.value("--db"), note = cmd.value("--note");
    const bool haveNote = cmd.has("--note"), trace = cmd.has("--trace");
    const std::string bandLog = cmd.value("--bandlog"), pdfDir = cmd.value("--pdf-dir");
    TypeRptJobParms job = kel::entry::JobFromJson(readJobFile(jobPath), jobPath);

    LibrarySession session(ctx, db);
    if (trace) kel::dict::GLO::ShowDebug = 1;
    applyReportOutputOptions(bandLog, pdfDir);
    setPrimaryForm(job.FormType);
    printRouteEvents(*ctx.out);
    RunExtReport(&job, haveNote ? note.c_str() : nullptr);
    *ctx.out << kel::entry::JobToJson(job) << "\n";
    return LibrarySession::status("run " + jobPath);
}

}  // namespace
}  // namespace kel::host

KEL_HOST_COMMAND("run",
                 "run JOB.json [--note TEXT] [--db FILE] [--trace] [--bandlog FILE] [--pdf-dir DIR]\n"
                 "                              run one report job (JSON with the job record's field names);\n"
                 "                              prints the record after the call as JSON",
                 kel::host::runRun);
