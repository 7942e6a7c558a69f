// kelrpt run: hands one job record, given as JSON with the record's field names, to the
// library's RunExtReport and prints the record as it came back.
#include <ostream>
#include <string>
#include <vector>

#include "host/command.h"
#include "host/command_args.h"
#include "host/kelrpt_session.h"
#include "kelrpt.h"

namespace kel::host {
namespace {

// Reads the job record from its file, lets the library run it in place, and prints the same record
// afterwards. The record is read before the session opens, so an unreadable job fails without
// starting one. Session, trace, output options and primary form are set up in that order ahead of
// the report call.
int runRun(Context& ctx, const std::vector<std::string>& args) {
    const CommandArgs cmd("usage: kelrpt run JOB.json [--note TEXT] [--db FILE] [--trace] [--bandlog FILE] [--pdf-dir DIR]",
                          args, {{"--db", 1}, {"--note", 1}, {"--trace"}, {"--bandlog", 1}, {"--pdf-dir", 1}});
    if (cmd.words().size() > 1) cmd.refuse("run: one job file only");
    if (cmd.words().empty()) cmd.refuse();
    const std::string& jobPath = cmd.words()[0];
    const std::string db = cmd.value("--db"), note = cmd.value("--note");
    const bool haveNote = cmd.has("--note"), trace = cmd.has("--trace");
    const std::string bandLog = cmd.value("--bandlog"), pdfDir = cmd.value("--pdf-dir");
    TypeRptJobParms job;
    HostCheck(kelrpt_job_read(jobPath.c_str(), &job));

    LibrarySession session(ctx, db);
    if (trace) kelrpt_set_trace(1);
    applyReportOutputOptions(bandLog, pdfDir);
    // The form type comes from the job record itself; this command has no option to override it.
    kelrpt_set_primary_form(job.FormType);
    printRouteEvents(*ctx.out);
    // A null note means the option was absent, which keeps it distinct from a note given as empty
    // text.
    RunExtReport(&job, haveNote ? note.c_str() : nullptr);
    // Printed before the status is asked for, since that call can throw: the returned record is
    // shown even when the run failed.
    HostCheck(kelrpt_job_write(&job, 0, WriteToStream, ctx.out));
    *ctx.out << "\n";
    return LibrarySession::status("run " + jobPath);
}

}  // namespace
}  // namespace kel::host

KEL_HOST_COMMAND("run",
                 "run JOB.json [--note TEXT] [--db FILE] [--trace] [--bandlog FILE] [--pdf-dir DIR]\n"
                 "                              run one report job (JSON with the job record's field names);\n"
                 "                              prints the record after the call as JSON",
                 kel::host::runRun);
