// kelrpt job: the 325 bytes of a job record given as JSON, as a host would hand them over.
#include <ostream>
#include <string>
#include <vector>

#include "host/command.h"
#include "host/command_args.h"
#include "host/kelrpt_session.h"
#include "kelrpt.h"

namespace kel::host {
namespace {

int runJob(Context& ctx, const std::vector<std::string>& args) {
    const CommandArgs cmd("usage: kelrpt job --hex JOB.json", args, {{"--hex"}});
    if (!cmd.has("--hex") || cmd.words().size() != 1) cmd.refuse();
    const std::string& path = cmd.words()[0];
    TypeRptJobParms job;
    HostCheck(kelrpt_job_read(path.c_str(), &job));
    HostCheck(kelrpt_job_write(&job, 1, WriteToStream, ctx.out));
    *ctx.out << "\n";
    return 0;
}

}  // namespace
}  // namespace kel::host

KEL_HOST_COMMAND("job",
                 "job --hex JOB.json            print the 325 bytes of the job record as hexadecimal digits",
                 kel::host::runJob);
