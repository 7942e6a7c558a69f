// kelrpt balance: runs the 941 or 945 balancing report with its option record given as JSON (the
// record the balancing wizard fills), as the wizard's Finish would.
#include <ostream>
#include <string>
#include <vector>

#include "host/command.h"
#include "host/command_args.h"
#include "host/kelrpt_session.h"
#include "kelrpt.h"

namespace kel::host {
namespace {

int runBalance(Context& ctx, const std::vector<std::string>& args) {
    const CommandArgs cmd("usage: kelrpt balance 941|945 PARAMS.json [--db FILE] [--bandlog FILE] [--pdf-dir DIR]", args,
                          {{"--db", 1}, {"--bandlog", 1}, {"--pdf-dir", 1}});
    if (cmd.words().size() != 2) cmd.refuse();
    const std::string& kind = cmd.words()[0];
    const std::string& parmsPath = cmd.words()[1];
    if (kind != "941" && kind != "945") cmd.refuse("balance: \"" + kind + "\" is neither 941 nor 945");
    const std::string db = cmd.value("--db"), bandLog = cmd.value("--bandlog"), pdfDir = cmd.value("--pdf-dir");
    const std::int32_t number = kind == "941" ? 941 : 945;
    HostCheck(kelrpt_balance_report(number, parmsPath.c_str(), 0));  // the option record, read before the library starts

    LibrarySession session(ctx, db);
    applyReportOutputOptions(bandLog, pdfDir);
    HostCheck(kelrpt_balance_report(number, parmsPath.c_str(), 1));
    // Done when the report was shown, printed or written, or its export written; an export that
    // could not be written fails the command although the report printed.
    int status = kFailed;
    try {
        status = LibrarySession::status("balance " + kind);
    } catch (const Failure&) {
        *ctx.out << "BalanceReport" << kind << ": failed\n";
        throw;
    }
    *ctx.out << "BalanceReport" << kind << ": " << (status == kDone ? "completed" : "nothing produced") << "\n";
    return status;
}

}  // namespace
}  // namespace kel::host

KEL_HOST_COMMAND("balance",
                 "balance 941|945 PARAMS.json [--db FILE] [--bandlog FILE] [--pdf-dir DIR]\n"
                 "                              run the 941 or 945 balancing report with its option record\n"
                 "                              (JSON with the BalRptJobParms field names); exit 1 when its\n"
                 "                              export could not be written",
                 kel::host::runBalance);
