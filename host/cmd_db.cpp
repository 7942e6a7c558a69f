// kelrpt db: creates an empty database of the current schema, or the deterministic demo database.
#include <ostream>
#include <limits>
#include <string>
#include <type_traits>

#include "host/command.h"
#include "host/command_args.h"
#include "host/kelrpt_session.h"
#include "kelrpt.h"

namespace {

// The database a command names: its PATH word (a file or a connection text), else null: the
// library takes the settings' [Database] SQLConnectString.
const char* namedDatabase(const std::vector<std::string>& words) { return words.size() >= 2 ? words[1].c_str() : nullptr; }

// A db entry's status; without a database named anywhere, the usage.
void checkDb(std::int32_t status, const std::string& usage) {
    if (status == KELRPT_HOST_USAGE) throw kel::host::UsageError(usage + " (or [Database] SQLConnectString= in the --ini settings)");
    kel::host::HostCheck(status);
}

int runDb(kel::host::Context& ctx, const std::vector<std::string>& args) {
    const std::string usage =
        "usage: kelrpt db init PATH | kelrpt db demo PATH [--filers N] [--forms-per-type M] [--seed S] [--prog-id 4|5|6]";
    if (!args.empty() && kel::host::looksLikeOption(args[0])) throw kel::host::UsageError("db: unknown option " + args[0] + "; " + usage);
    if (args.empty()) throw kel::host::UsageError(usage);
    const std::string& what = args[0];
    const std::string path = args.size() >= 2 ? args[1] : std::string();
    // An option where the path belongs is an option given in the wrong place, never a file name
    // (a file whose name starts with '-' is written ./-name).
    if (!path.empty() && path[0] == '-')
        throw kel::host::UsageError("db " + what + ": \"" + path + "\" is an option, not a PATH (write ./" + path +
                                    " for such a file)");
    if (what == "init") {
        const kel::host::CommandArgs cmd("usage: kelrpt db init PATH", args, {});
        if (cmd.words().size() > 2) cmd.refuse();
        checkDb(kelrpt_db_init(namedDatabase(cmd.words()), kel::host::WriteToStream, ctx.out), usage);
        return 0;
    }
    if (what == "demo") {
        const kel::host::CommandArgs cmd(usage, args, {{"--filers", 1}, {"--forms-per-type", 1}, {"--seed", 1}, {"--prog-id", 1}});
        if (cmd.words().size() > 2) cmd.refuse();
        KelRptDemoOptions o{-1, -1, -1, -1};  // each one not given takes the demo's default
        auto number = [&](const char* option, auto& field, long long lo, long long hi) {
            using Field = std::remove_reference_t<decltype(field)>;
            if (cmd.has(option)) field = static_cast<Field>(kel::host::wholeNumber(option, "a number", cmd.value(option), lo, hi));
        };
        number("--filers", o.filers, 1, 100000);
        number("--forms-per-type", o.formsPerType, 1, 10000);
        number("--seed", o.seed, 0, std::numeric_limits<long long>::max());
        number("--prog-id", o.progId, 4, 6);
        checkDb(kelrpt_db_demo(namedDatabase(cmd.words()), &o, kel::host::WriteToStream, ctx.out), usage);
        return 0;
    }
    throw kel::host::UsageError("db: unknown action \"" + what + "\" (init or demo); " + usage);
}

}  // namespace

KEL_HOST_COMMAND("db",
                 "db init PATH                  create an empty database of the current schema at PATH: a\n"
                 "                              file, or a server's postgresql://user@host/dbname (schema\n"
                 "                              quorvel); without PATH the --ini [Database] SQLConnectString\n"
                 "db demo PATH [--filers N] [--forms-per-type M] [--seed S] [--prog-id 4|5|6]\n"
                 "                              create the deterministic demo database (the program kind\n"
                 "                              of its system record: 4 1099, 5 W-2, 6 1042-S)",
                 runDb);
