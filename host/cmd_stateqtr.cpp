// kelrpt stateqtr: the host's call of the state quarterly detail report. The rows come from a
// JSON file, fill the library's TypeStateQTRQueue, and the export is called by its exact name
// from the loaded library; the rows are printed afterwards in the order the report left them.
#include <dlfcn.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "host/command.h"
#include "host/command_args.h"
#include "host/kelrpt_session.h"
#include "kelrpt.h"

namespace kel::host {
namespace {

using StateQTRReportFn = void (*)(KelRptStateQTRQueue*, std::uint8_t);

int runStateQtr(Context& ctx, const std::vector<std::string>& args) {
    const CommandArgs cmd("usage: kelrpt stateqtr ROWS.json [--detail] [--db FILE] [--bandlog FILE] [--pdf-dir DIR]", args,
                          {{"--detail"}, {"--db", 1}, {"--bandlog", 1}, {"--pdf-dir", 1}});
    if (cmd.words().size() > 1) cmd.refuse("stateqtr: one rows file only");
    if (cmd.words().empty()) cmd.refuse();
    const std::string& rowsPath = cmd.words()[0];
    const std::uint8_t detail = cmd.has("--detail") ? 1 : 0;
    const std::string db = cmd.value("--db"), bandLog = cmd.value("--bandlog"), pdfDir = cmd.value("--pdf-dir");
    std::int32_t count = 0;
    HostCheck(kelrpt_stateqtr_rows_read(rowsPath.c_str(), nullptr, 0, &count));
    std::vector<TypeStateQTRQueue> rows(static_cast<std::size_t>(count));
    HostCheck(kelrpt_stateqtr_rows_read(rowsPath.c_str(), rows.data(), count, &count));

    LibrarySession session(ctx, db);
    applyReportOutputOptions(bandLog, pdfDir);
    // The export by its exact name, from the library this program loaded.
    auto report = reinterpret_cast<StateQTRReportFn>(::dlsym(RTLD_DEFAULT, "StateQTRReport"));
    if (report == nullptr) throw Failure("the library has no export StateQTRReport");
    KelRptStateQTRQueue queue{rows.data(), static_cast<std::int32_t>(rows.size())};
    report(&queue, detail);
    for (const TypeStateQTRQueue& r : rows)
        *ctx.out << std::string(r.STATE, 2) << "\t" << r.EINTINSUBKEY << "\t" << r.RCPTIN << "\n";
    return LibrarySession::status("stateqtr");
}

}  // namespace
}  // namespace kel::host

KEL_HOST_COMMAND("stateqtr",
                 "stateqtr ROWS.json [--detail] [--db FILE] [--bandlog FILE] [--pdf-dir DIR]\n"
                 "                              the state quarterly detail report over the rows of ROWS.json (a list of\n"
                 "                              objects with the TypeStateQTRQueue field names); prints the rows in the\n"
                 "                              order the report left them",
                 kel::host::runStateQtr);
