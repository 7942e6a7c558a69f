// kelrpt picture: formats a value with a picture, or reads a formatted text back, and prints
// exactly the result and a newline, for scripts and checks.
#include <ostream>

#include "host/command.h"
#include "platform/runtime/picture.h"

namespace {

int runPicture(kel::host::Context& ctx, const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "--read") {
        if (args.size() != 3) throw kel::host::UsageError("usage: kelrpt picture --read PICTURE TEXT");
        auto picture = kel::rt::Picture::parse(args[1]);
        *ctx.out << picture.deformat(args[2]).toString() << "\n";
        return 0;
    }
    if (!args.empty() && args[0].rfind("--", 0) == 0) throw kel::host::UsageError("picture: unknown option " + args[0]);
    if (args.size() != 2) throw kel::host::UsageError("usage: kelrpt picture PICTURE VALUE");
    // Date and time pictures take the day or clock number; number and pattern pictures a decimal
    // text; @S pictures the text itself.
    auto picture = kel::rt::Picture::parse(args[0]);
    *ctx.out << picture.format(std::string_view(args[1])) << "\n";
    return 0;
}

}  // namespace

KEL_HOST_COMMAND("picture",
                 "picture PICTURE VALUE         print VALUE formatted with PICTURE (dates and times: VALUE is\n"
                 "                              the day or clock number)\n"
                 "picture --read PICTURE TEXT   print the value PICTURE reads back from TEXT",
                 runPicture);
