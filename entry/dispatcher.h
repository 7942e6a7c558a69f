#pragma once
// KELRPT:DISPATCHER: a report request by code and parameter text.
//
// The trace line "KelRpt:Dispatcher Request "<code>", Parms: <parms>" comes first. The code,
// upper-cased and without trailing blanks, is looked up in the fixed list (RPTWIZ refused with
// "Invalid call in KelRpt: ..."; an unknown code gets "Handler for "<code>" reports not done
// yet"). A non-blank callerTag sets ThreadMan:PrimaryThread to 0 after every request, refused,
// unknown and failed ones included.
//
// Session requests (IMPORT ... UPPRINT) go through the session loop (session_loop.h); FORMBRWS
// and TRANSERRORS build one job; TOTALS, TOTALS945, MAGLOGTOT, FILERIMP, WEBLOOP, SBRPT and
// UPLOOP call the wizards and loops of report_registry.h's services().
#include <string_view>
#include <vector>

namespace kel::entry {

void Dispatcher(std::string_view request, std::string_view callerTag, std::string_view parms);

// The request codes the dispatcher knows, in the order it compares them.
std::vector<std::string_view> RequestCodes();

}  // namespace kel::entry
