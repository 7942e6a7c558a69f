#pragma once
// RunExtReport: the one door through which every report job reaches its report procedure.
//
// In this order: a given note becomes GLO:CustomNote (712 characters at most); a transaction job
// (modes 32 to 38) gets ReportOrder 0 and ValidationMode 0; UseExtended 0 is refused with the
// "Standard" not-created message (the call's outcome is then a failure, as for every message
// below that says no report exists); form type 20 with GLO:UseSQL goes to AgW2_Rpt (transaction
// job) or FormW2_RptExSQL; another transaction job goes to the transaction report of its form
// type or gets "<form> transaction report not available yet." (the call's outcome is then a
// failure, NoteFailure); the e-file modes 9, 20, 46 and 47
// get the e-file note ("eFile Generation Filename: " and the e-file name of the transmittal
// record FORM4804 for ProgID 4 and 6, FORM6559 for ProgID 5) with PrintCustomNotes and
// SkipNotesEntry 1, cleared again after the report; then the report procedure of the form type
// runs, or the "Extended" not-created message shows.
//
// The record is read and written in place. The transmittal records are this thread's record
// buffers as the host left them; the router reads nothing from disk.
#include <functional>
#include <string>
#include <string_view>

#include "reports/base/job_record.h"

namespace kel::entry {

using kel::base::BYTE;
using kel::base::LONG;

// note: null when the caller has none.
void RunExtReport(TypeRptJobParms& job, const char* note);

// What the router did with one job, for a host that tells its user which procedure each run
// reached. procedure is the name from the router's tables ("" when the form type has none);
// built tells whether a procedure is registered under it.
struct RouteEvent {
    TypeRptJobParms job;  // as handed to the procedure (or refused)
    std::string procedure;
    bool built = false;
    bool transaction = false;
    bool refused = false;  // UseExtended 0, or no procedure: a message was shown instead
};
// One observer for the process (null: none). It is called before the procedure runs.
void setRouteObserver(std::function<void(const RouteEvent&)> observer);

// The e-file name of the transmittal record of a program code ("" for another code).
std::string EFileName(BYTE progId);

}  // namespace kel::entry
