// kelrpt db: creates an empty database of the current schema, or the deterministic demo database.
#include <ostream>
#include <string>

#include "host/command.h"
#include "platform/dict/builder.h"
#include "platform/dict/dict.h"

namespace {

long long numberOption(const std::string& option, const std::string& text) {
    std::size_t used = 0;
    long long v = 0;
    try {
        v = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || text.empty()) throw kel::host::UsageError(option + ": \"" + text + "\" is not a number");
    return v;
}

int runDb(kel::host::Context& ctx, const std::vector<std::string>& args) {
    if (args.size() < 2) throw kel::host::UsageError("usage: kelrpt db init PATH | kelrpt db demo PATH [options]");
    const std::string& what = args[0];
    const std::string& path = args[1];
    // An option where the path belongs is an option given in the wrong place, never a file name
    // (a file whose name starts with '-' is written ./-name).
    if (!path.empty() && path[0] == '-')
        throw kel::host::UsageError("db " + what + ": \"" + path + "\" is an option, not a PATH (write ./" + path +
                                    " for such a file)");
    if (what == "init") {
        if (args.size() != 2) throw kel::host::UsageError("usage: kelrpt db init PATH");
        kel::dict::initDatabase(path);
        *ctx.out << "created " << path << " (schema version " << kel::dict::kSchemaVersion << ")\n";
        return 0;
    }
    if (what == "demo") {
        kel::dict::DemoOptions o;
        for (std::size_t i = 2; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (i + 1 >= args.size()) throw kel::host::UsageError(a + ": needs a value");
            const std::string& v = args[++i];
            if (a == "--filers") o.filers = static_cast<int>(numberOption(a, v));
            else if (a == "--forms-per-type") o.formsPerType = static_cast<int>(numberOption(a, v));
            else if (a == "--seed") o.seed = static_cast<std::uint64_t>(numberOption(a, v));
            else if (a == "--prog-id") o.progId = static_cast<int>(numberOption(a, v));
            else throw kel::host::UsageError("db demo: unknown option " + a);
        }
        if (o.progId != 4 && o.progId != 5 && o.progId != 6) throw kel::host::UsageError("db demo: --prog-id must be 4, 5 or 6");
        kel::dict::writeDemoDatabase(path, o);
        *ctx.out << "created " << path << ": " << o.filers << " filers, " << o.formsPerType
                 << " forms per form type, seed " << o.seed << "\n";
        return 0;
    }
    throw kel::host::UsageError("db: unknown action \"" + what + "\" (init or demo)");
}

}  // namespace

KEL_HOST_COMMAND("db",
                 "db init PATH                  create an empty database of the current schema at PATH\n"
                 "db demo PATH [--filers N] [--forms-per-type M] [--seed S] [--prog-id 4|5|6]\n"
                 "                              create the deterministic demo database at PATH (the\n"
                 "                              program kind of its system record: 4 1099, 5 W-2, 6 1042-S)",
                 runDb);
