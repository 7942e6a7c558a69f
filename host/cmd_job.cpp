// kelrpt job: the 325 bytes of a job record given as JSON, as a host would hand them over.
#include <ostream>
#include <string>
#include <vector>

#include "entry/job_json.h"
#include "host/command.h"

namespace kel::host {

std::string readJobFile(const std::string& path);

namespace {

int runJob(Context& ctx, const std::vector<std::string>& args) {
    if (args.size() != 2 || args[0] != "--hex") throw UsageError("usage: kelrpt job --hex JOB.json");
    *ctx.out << kel::entry::JobToHex(kel::entry::JobFromJson(readJobFile(args[1]), args[1])) << "\n";
    return 0;
}

}  // namespace
}  // namespace kel::host

KEL_HOST_COMMAND("job",
                 "job --hex JOB.json            print the 325 bytes of the job record as hexadecimal digits",
                 kel::host::runJob);
