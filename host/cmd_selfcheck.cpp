// kelrpt selfcheck: runs each platform layer once on known values and prints one line per check,
// so a fresh installation can show that its parts work together (kelrpt_selfcheck). Exit 0 when
// every check passes.
#include <ostream>

#include "host/command.h"
#include "host/command_args.h"
#include "host/kelrpt_session.h"
#include "kelrpt.h"

namespace {

int runSelfcheck(kel::host::Context& ctx, const std::vector<std::string>& args) {
    const kel::host::CommandArgs cmd("usage: kelrpt selfcheck", args, {});
    if (!cmd.words().empty()) cmd.refuse();
    const std::int32_t status = kelrpt_selfcheck(kel::host::WriteToStream, ctx.out);
    // A check that failed says so in its line; any other failure is the run's.
    if (status == KELRPT_HOST_FAILED && kel::host::HostError().empty()) return 1;
    kel::host::HostCheck(status);
    return 0;
}

}  // namespace

KEL_HOST_COMMAND("selfcheck", "selfcheck                     run each platform layer once and print what it did",
                 runSelfcheck);
