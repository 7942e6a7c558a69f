// The host's small helpers around the library's host entries (host/kelrpt_session.h).
#include <ostream>
#include <string>

#include "host/kelrpt_session.h"

namespace kel::host {

std::string HostError() {
    char message[4096];
    kelrpt_host_error(message, sizeof message);
    return message;
}

void HostCheck(std::int32_t status) {
    if (status == KELRPT_HOST_DONE) return;
    // Fetched at once, as the text belongs to the last host entry that failed.
    const std::string why = HostError();
    // UsageError is itself a Failure, but main catches it first and so exits with 2 instead of 1.
    if (status == KELRPT_HOST_USAGE) throw UsageError(why);
    throw Failure(why.empty() ? "the library's call failed" : why);
}

void WriteToStream(void* user, const char* text, std::size_t size) {
    // Writes by size, so the text needs no terminating zero.
    static_cast<std::ostream*>(user)->write(text, static_cast<std::streamsize>(size));
}

void applyReportOutputOptions(const std::string& bandLog, const std::string& pdfDir) {
    // An empty path means the option was not given and is passed as null.
    HostCheck(kelrpt_set_report_output(bandLog.empty() ? nullptr : bandLog.c_str(), pdfDir.empty() ? nullptr : pdfDir.c_str()));
}

namespace {
void printRouteEvent(void* user, const KelRptRouteEvent* e) {
    // The pointer that printRouteEvents registered along with this callback.
    std::ostream& out = *static_cast<std::ostream*>(user);
    out << "RunExtReport: mode " << int(e->job.ReportMode) << ", form type " << int(e->job.FormType) << " (" << e->formName
        << "), session " << e->job.SessionID << " -> ";
    const std::string procedure = e->procedure;
    // Tested first, so a refused request is reported as such whether or not a procedure is named.
    if (e->job.UseExtended == 0)
        out << "refused: the standard report exists for no form";
    else if (procedure.empty())
        out << (e->transaction ? "no transaction report for this form type" : "no report procedure for this form type");
    else
        out << procedure << (e->built ? "" : " (not built yet)");
    out << "\n";
    // Flushed per event, so the line is out before the run goes on.
    out.flush();
}
}  // namespace

// Only the address of out is handed over: the stream must live until stopRouteEvents.
void printRouteEvents(std::ostream& out) { kelrpt_set_route_observer(printRouteEvent, &out); }
void stopRouteEvents() { kelrpt_set_route_observer(nullptr, nullptr); }

}  // namespace kel::host
