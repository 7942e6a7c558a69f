/*
 * Forwards report jobs through one process-wide function pointer that no lock guards, so a runner
 * must be installed before the first job.
 */
#include "reports/base/job_runner.h"

namespace kel::base {
namespace {
JobRunner& runner() {
    static JobRunner r = nullptr;
    return r;
}
}  // namespace

void InstallJobRunner(JobRunner r) { runner() = r; }

void RunReportJob(TypeRptJobParms& job, const char* note) {
    if (runner() == nullptr) throw kel::Error("RunExtReport: no report jobs can be run in this build");
    runner()(job, note);
}

}  // namespace kel::base
