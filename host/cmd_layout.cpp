// kelrpt layout: prints a report layout with sample values, for the eye and for tests: its page
// images, a PNG of each and the band log.
#include <ostream>

#include "host/command.h"
#include "host/command_args.h"
#include "host/kelrpt_session.h"
#include "kelrpt.h"

namespace {

// Checks the command line and passes the work to one of two library calls, rendering a layout or
// listing the layout modules. Neither path opens a library session or takes a database. The
// library writes its text through the callback to the context's output, and a failing status is
// turned into an error by HostCheck.
const std::string kUsage = "usage: kelrpt layout render MODULE LABEL --out DIR [--rows N] [--bandlog FILE] [--dpi N]";

// The arguments arrive without the leading "render", so the two words are the module and the
// label.
int render(kel::host::Context& ctx, const std::vector<std::string>& args) {
    const kel::host::CommandArgs cmd(kUsage, args, {{"--out", 1}, {"--bandlog", 1}, {"--rows", 1}, {"--dpi", 1}});
    if (cmd.words().size() != 2) cmd.refuse();
    std::string module = cmd.words()[0], label = cmd.words()[1];
    std::string out = cmd.value("--out"), bandlog = cmd.value("--bandlog");
    int rows = 3;
    double dpi = 96;
    if (cmd.has("--rows")) rows = static_cast<int>(kel::host::wholeNumber("--rows", "a number", cmd.value("--rows"), 0, 10000));
    if (cmd.has("--dpi")) {
        std::string v = cmd.value("--dpi");
        // std::stod stops quietly at the first character it cannot use, so the count it consumed
        // is compared with the whole length: "96x" uses 2 of 3 and is refused.
        std::size_t used = 0;
        try {
            dpi = std::stod(v, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        // The range is written as a negated test so that "nan", which std::stod accepts, is
        // refused too; every comparison with it is false.
        if (used == 0 || used != v.size() || !(dpi >= 10 && dpi <= 600))
            throw kel::host::UsageError("--dpi needs a number from 10 to 600, not \"" + v + "\"");
    }
    if (out.empty()) throw kel::host::UsageError("--out DIR is needed; " + kUsage);
    // The default lies inside the output folder, so it is formed only after that folder is known
    // to be given.
    if (bandlog.empty()) bandlog = out + "/bandlog.jsonl";

    kel::host::HostCheck(kelrpt_layout_render(module.c_str(), label.c_str(), out.c_str(), bandlog.c_str(), rows, dpi,
                                              kel::host::WriteToStream, ctx.out));
    return 0;
}

int runLayout(kel::host::Context& ctx, const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "render") return render(ctx, {args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "list") {
        // Here the arguments still include "list" itself, so exactly one word means nothing was
        // added.
        const kel::host::CommandArgs cmd("usage: kelrpt layout list", args, {});
        if (cmd.words().size() != 1) cmd.refuse();
        kel::host::HostCheck(kelrpt_layout_list(kel::host::WriteToStream, ctx.out));
        return 0;
    }
    // No return follows, so refuse must not come back to this function.
    kel::host::CommandArgs(kUsage, args, {}).refuse();  // an unknown option is named first
}

}  // namespace

KEL_HOST_COMMAND("layout",
                 "layout render MODULE LABEL --out DIR [--rows N] [--bandlog FILE] [--dpi N]\n"
                 "                              print a report layout with sample values: page images,\n"
                 "                              their PNGs and the band log (default DIR/bandlog.jsonl)\n"
                 "layout list                   the layout modules built into the program",
                 runLayout);
