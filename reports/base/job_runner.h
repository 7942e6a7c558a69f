#pragma once
// The door a report takes to run further report jobs of its own (the service-bureau loop runs
// one job per upload log). The base only declares it: the front door (entry/, the router
// RunExtReport) installs itself here when the library loads, so the reports never call up into
// the front door and the front door's calls into the reports stay one way.
//
// What a caller may rely on:
// - RunReportJob(job, note) is RunExtReport(job, note) of the front door: the record is read
//   and written in place; note null is no note.
// - Without a runner installed (a test that links the reports without the front door) it throws
//   kel::Error and runs nothing.
#include "platform/runtime/error.h"
#include "reports/base/job_record.h"

namespace kel::base {

using JobRunner = void (*)(TypeRptJobParms& job, const char* note);

// Installs (null: removes) the runner of the process.
void InstallJobRunner(JobRunner runner);
void RunReportJob(TypeRptJobParms& job, const char* note);

}  // namespace kel::base
