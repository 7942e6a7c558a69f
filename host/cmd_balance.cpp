// kelrpt balance: runs the 941 or 945 balancing report with its option record given as JSON (the
// record the balancing wizard fills), as the wizard's Finish would.
#include <ostream>
#include <string>
#include <vector>

#include "host/command.h"
#include "host/command_args.h"
#include "host/kelrpt_session.h"
#include "platform/dict/globals.h"
#include "reports/balancing/bal_rpt_job_parms.h"
#include "reports/balancing/balance_report.h"

namespace kel::host {

std::string readJobFile(const std::string& path);
void applyReportOutputOptions(const std::string& bandLog, const std::string& pdfDir);

namespace {

int runBalance(Context& ctx, const std::vector<std::string>& args) {
    const CommandArgs cmd("usage: kelrpt balance 941|945 PARAMS.json [--db FILE] [--bandlog FILE] [--pdf-dir DIR]", args,
                          {{"--db", 1}, {"--bandlog", 1}, {"--pdf-dir", 1}});
    if (cmd.words().size() != 2) cmd.refuse();
    const std::string& kind = cmd.words()[0];
    const std::string& parmsPath = cmd.words()[1];
    if (kind != "941" && kind != "945") cmd.refuse("balance: \"" + kind + "\" is neither 941 nor 945");
    const std::string db = cmd.value("--db"), bandLog = cmd.value("--bandlog"), pdfDir = cmd.value("--pdf-dir");
    kel::reports::BalRptJobParms parms = kel::reports::BalRptJobParmsFromJson(readJobFile(parmsPath), parmsPath);

    LibrarySession session(ctx, db);
    applyReportOutputOptions(bandLog, pdfDir);
    if (kind == "941") kel::reports::BalanceReport941(parms);
    else kel::reports::BalanceReport945(parms);
    // Done when the report was shown, printed or written, or its export written; an export that
    // could not be written fails the command although the report printed.
    int status = kFailed;
    try {
        status = LibrarySession::status("balance " + kind);
    } catch (const kel::Error&) {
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
