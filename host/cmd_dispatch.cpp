// kelrpt dispatch: one request of the reports library by code, as the application's main
// program makes it, with every run of the request reported on the output.
#include <ostream>
#include <string>
#include <vector>

#include "host/command.h"
#include "host/command_args.h"
#include "host/kelrpt_session.h"
#include "kelrpt.h"

namespace kel::host {
namespace {

// Makes one request of the library inside a session and reports its runs while it lasts. The
// command line is parsed in full before the session opens, so a usage error never starts it.
// Trace, output options and the primary form are then set, because the dispatcher call takes only
// the code, the caller tag and the parameter text. This guard turns route reporting on for that
// call and off again on every way out, exceptions included.
struct RouteObserverScope {
    explicit RouteObserverScope(std::ostream& out) { printRouteEvents(out); }
    ~RouteObserverScope() { stopRouteEvents(); }
};

// The form type of a "form,session" request text ("6,1"), 0 when the text does not begin with one.
int requestFormType(const std::string& parms) {
    // At most three characters may stand before the comma, so the sum below cannot overflow. "6,1"
    // gives 6; ",1", "1234,1" and "x,1" give 0.
    const std::size_t comma = parms.find(',');
    if (comma == 0 || comma == std::string::npos || comma > 3) return 0;
    int form = 0;
    for (std::size_t i = 0; i < comma; ++i) {
        if (parms[i] < '0' || parms[i] > '9') return 0;
        form = form * 10 + (parms[i] - '0');
    }
    // Three digits can still exceed the byte the form type is passed in: "300,1" gives 0 instead
    // of wrapping to 44.
    return form <= 255 ? form : 0;
}

int runDispatch(Context& ctx, const std::vector<std::string>& args) {
    const CommandArgs cmd("usage: kelrpt dispatch CODE [PARAMS] [--caller-tag TEXT] [--db FILE] [--form-type N] [--trace] "
                          "[--bandlog FILE] [--pdf-dir DIR]",
                          args,
                          {{"--caller-tag", 1}, {"--db", 1}, {"--form-type", 1}, {"--trace"}, {"--bandlog", 1}, {"--pdf-dir", 1}});
    const std::vector<std::string>& positional = cmd.words();
    if (positional.empty() || positional.size() > 2) cmd.refuse();
    const std::string callerTag = cmd.value("--caller-tag"), db = cmd.value("--db");
    const std::string bandLog = cmd.value("--bandlog"), pdfDir = cmd.value("--pdf-dir");
    // -1 marks the option as not given, so an explicit 0 is still handed to the library. The limit
    // of 255 keeps the later cast to a byte lossless.
    const int formType = cmd.has("--form-type") ? static_cast<int>(wholeNumber("--form-type", "a number", cmd.value("--form-type"), 0, 255)) : -1;
    const bool trace = cmd.has("--trace");

    LibrarySession session(ctx, db);
    if (trace) kelrpt_set_trace(1);
    applyReportOutputOptions(bandLog, pdfDir);
    const std::string parms = positional.size() > 1 ? positional[1] : std::string();
    // The option wins over a form type found in the parameter text. With neither, the primary form
    // is left as the session set it up.
    if (formType >= 0) kelrpt_set_primary_form(static_cast<std::uint8_t>(formType));
    else if (const int requested = requestFormType(parms); requested > 0) kelrpt_set_primary_form(static_cast<std::uint8_t>(requested));
    // Declared after the session, so it is destroyed first: reporting stops while the session is
    // still open.
    RouteObserverScope observe(*ctx.out);
    KELRPT_DISPATCHER(positional[0].c_str(), callerTag.c_str(), parms.c_str());
    return LibrarySession::status("dispatch " + positional[0]);
}

}  // namespace
}  // namespace kel::host

KEL_HOST_COMMAND("dispatch",
                 "dispatch CODE [PARAMS] [--caller-tag TEXT] [--db FILE] [--form-type N] [--trace]\n"
                 "         [--bandlog FILE] [--pdf-dir DIR]\n"
                 "                              ask the library for the report request CODE (MAGALL, FORMBRWS, ...)\n"
                 "                              with its parameter text; prints the procedure each run reached",
                 kel::host::runDispatch);
