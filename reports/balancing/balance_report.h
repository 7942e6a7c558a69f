#pragma once
// BalanceReport941 and BalanceReport945: the 941 and 945 balancing reports, started by the
// balancing wizard (or a host) with a filled option record, which they only read.
//
// A run: the filer list is checked (a list that is not whole numbers joined by commas is refused
// with a message before any SQL runs); the preview question; every statement of the report's set
// runs into the result queues behind the wait window; then the report prints in its first timer
// event: the federal pass or the state pass (or both) with their export files, the split-form
// listing, and the export files opened when asked. A statement the database refuses, or a read
// that fails, shows the database's text, writes it to the debug log and ends the run with no
// report and no export file.
//
// ProgID (the system record's program kind) chooses the 945 report's forms: 4 the 1099 forms,
// 6 Form 1042-S, any other none ("No Records Found for :").
#include "reports/balancing/bal_rpt_job_parms.h"

namespace kel::reports {

void BalanceReport941(BalRptJobParms& pRptJobParms);
void BalanceReport945(BalRptJobParms& pRptJobParms);

}  // namespace kel::reports
