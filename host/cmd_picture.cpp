// kelrpt picture: formats a value with a picture, or reads a formatted text back, and prints
// exactly the result and a newline, for scripts and checks.
#include <ostream>

#include "host/command.h"
#include "host/command_args.h"
#include "platform/runtime/picture.h"

namespace {

int runPicture(kel::host::Context& ctx, const std::vector<std::string>& args) {
    const bool read = !args.empty() && args[0] == "--read";
    const kel::host::CommandArgs cmd(read ? "usage: kelrpt picture --read PICTURE TEXT" : "usage: kelrpt picture PICTURE VALUE",
                                     args, {{"--read"}});
    const std::vector<std::string>& words = cmd.words();
    if (words.size() != 2) cmd.refuse();
    if (!read && cmd.has("--read")) cmd.refuse("picture: --read comes first");
    auto picture = kel::rt::Picture::parse(words[0]);
    if (read) {
        *ctx.out << picture.deformat(words[1]).toString() << "\n";
        return 0;
    }
    // Date and time pictures take the day or clock number; number and pattern pictures a decimal
    // text; @S pictures the text itself.
    *ctx.out << picture.format(std::string_view(words[1])) << "\n";
    return 0;
}

}  // namespace

KEL_HOST_COMMAND("picture",
                 "picture PICTURE VALUE         print VALUE formatted with PICTURE (dates and times: VALUE is\n"
                 "                              the day or clock number)\n"
                 "picture --read PICTURE TEXT   print the value PICTURE reads back from TEXT",
                 runPicture);
