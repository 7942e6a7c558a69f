// kelrpt balance: runs the 941 or 945 balancing report with its option record given as JSON (the
// record the balancing wizard fills), as the wizard's Finish would.
#include <ostream>
#include <string>
#include <vector>

#include "host/command.h"
#include "host/kelrpt_session.h"
#include "platform/dict/globals.h"
#include "reports/balancing/bal_rpt_job_parms.h"
#include "reports/balancing/balance_report.h"

namespace kel::host {

std::string readJobFile(const std::string& path);
void applyReportOutputOptions(const std::string& bandLog, const std::string& pdfDir);

namespace {

int runBalance(Context& ctx, const std::vector<std::string>& args) {
    const std::string usage = "usage: kelrpt balance 941|945 PARAMS.json [--db FILE] [--bandlog FILE] [--pdf-dir DIR]";
    std::string kind, parmsPath, db, bandLog, pdfDir;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "--db") db = value();
        else if (a == "--bandlog") bandLog = value();
        else if (a == "--pdf-dir") pdfDir = value();
        else if (a.rfind("--", 0) == 0) throw UsageError("balance: unknown option " + a);
        else if (kind.empty()) kind = a;
        else if (parmsPath.empty()) parmsPath = a;
        else throw UsageError(usage);
    }
    if (kind != "941" && kind != "945") throw UsageError(usage);
    if (parmsPath.empty()) throw UsageError(usage);
    kel::reports::BalRptJobParms parms = kel::reports::BalRptJobParmsFromJson(readJobFile(parmsPath), parmsPath);

    LibrarySession session(ctx, db);
    applyReportOutputOptions(bandLog, pdfDir);
    if (kind == "941") kel::reports::BalanceReport941(parms);
    else kel::reports::BalanceReport945(parms);
    const bool completed = kel::dict::GlobalResponse == kel::dict::RequestCompleted;
    *ctx.out << "BalanceReport" << kind << ": " << (completed ? "completed" : "cancelled or refused") << "\n";
    return completed ? 0 : 1;
}

}  // namespace
}  // namespace kel::host

KEL_HOST_COMMAND("balance",
                 "balance 941|945 PARAMS.json [--db FILE] [--bandlog FILE] [--pdf-dir DIR]\n"
                 "                              run the 941 or 945 balancing report with its option record\n"
                 "                              (JSON with the BalRptJobParms field names); exit 1 when it\n"
                 "                              ends without a report",
                 kel::host::runBalance);
