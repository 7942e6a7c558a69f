// kelrpt picture: formats a value with a picture, or reads a formatted text back, and prints
// exactly the result and a newline, for scripts and checks.
#include <ostream>

#include "host/command.h"
#include "host/command_args.h"
#include "host/kelrpt_session.h"
#include "kelrpt.h"

namespace {

int runPicture(kel::host::Context& ctx, const std::vector<std::string>& args) {
    const bool read = !args.empty() && args[0] == "--read";
    const kel::host::CommandArgs cmd(read ? "usage: kelrpt picture --read PICTURE TEXT" : "usage: kelrpt picture PICTURE VALUE",
                                     args, {{"--read"}});
    const std::vector<std::string>& words = cmd.words();
    if (words.size() != 2) cmd.refuse();
    if (!read && cmd.has("--read")) cmd.refuse("picture: --read comes first");
    kel::host::HostCheck(kelrpt_picture(words[0].c_str(), words[1].c_str(), read ? 1 : 0, kel::host::WriteToStream, ctx.out));
    *ctx.out << "\n";
    return 0;
}

}  // namespace

KEL_HOST_COMMAND("picture",
                 "picture PICTURE VALUE         print VALUE formatted with PICTURE (dates and times: VALUE is\n"
                 "                              the day or clock number)\n"
                 "picture --read PICTURE TEXT   print the value PICTURE reads back from TEXT",
                 runPicture);
