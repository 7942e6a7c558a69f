// kelrpt db: creates an empty database of the current schema, or the deterministic demo database.
#include <ostream>
#include <limits>
#include <string>
#include <type_traits>

#include "host/command.h"
#include "host/command_args.h"
#include "platform/dict/builder.h"
#include "platform/dict/dict.h"

namespace {

int runDb(kel::host::Context& ctx, const std::vector<std::string>& args) {
    const std::string usage =
        "usage: kelrpt db init PATH | kelrpt db demo PATH [--filers N] [--forms-per-type M] [--seed S] [--prog-id 4|5|6]";
    if (!args.empty() && kel::host::looksLikeOption(args[0])) throw kel::host::UsageError("db: unknown option " + args[0] + "; " + usage);
    if (args.size() < 2) throw kel::host::UsageError(usage);
    const std::string& what = args[0];
    const std::string& path = args[1];
    // An option where the path belongs is an option given in the wrong place, never a file name
    // (a file whose name starts with '-' is written ./-name).
    if (!path.empty() && path[0] == '-')
        throw kel::host::UsageError("db " + what + ": \"" + path + "\" is an option, not a PATH (write ./" + path +
                                    " for such a file)");
    if (what == "init") {
        const kel::host::CommandArgs cmd("usage: kelrpt db init PATH", args, {});
        if (cmd.words().size() != 2) cmd.refuse();
        kel::dict::initDatabase(path);
        *ctx.out << "created " << path << " (schema version " << kel::dict::kSchemaVersion << ")\n";
        return 0;
    }
    if (what == "demo") {
        const kel::host::CommandArgs cmd(usage, args, {{"--filers", 1}, {"--forms-per-type", 1}, {"--seed", 1}, {"--prog-id", 1}});
        if (cmd.words().size() != 2) cmd.refuse();
        kel::dict::DemoOptions o;
        auto number = [&](const char* option, auto& field, long long lo, long long hi) {
            using Field = std::remove_reference_t<decltype(field)>;
            if (cmd.has(option)) field = static_cast<Field>(kel::host::wholeNumber(option, "a number", cmd.value(option), lo, hi));
        };
        number("--filers", o.filers, 1, 1000);
        number("--forms-per-type", o.formsPerType, 1, 10000);
        number("--seed", o.seed, 0, std::numeric_limits<long long>::max());
        number("--prog-id", o.progId, 4, 6);
        kel::dict::writeDemoDatabase(path, o);
        *ctx.out << "created " << path << ": " << o.filers << " filers, " << o.formsPerType
                 << " forms per form type, seed " << o.seed << "\n";
        return 0;
    }
    throw kel::host::UsageError("db: unknown action \"" + what + "\" (init or demo); " + usage);
}

}  // namespace

KEL_HOST_COMMAND("db",
                 "db init PATH                  create an empty database of the current schema at PATH\n"
                 "db demo PATH [--filers N] [--forms-per-type M] [--seed S] [--prog-id 4|5|6]\n"
                 "                              create the deterministic demo database at PATH (the\n"
                 "                              program kind of its system record: 4 1099, 5 W-2, 6 1042-S)",
                 runDb);
