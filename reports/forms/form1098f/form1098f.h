#pragma once
// Form 1098-F (fines, penalties and other amounts), form type 47: the member data of the shared
// control-totals procedure. No state breakdown, no transaction lines, no page barcode; its totals
// band counts each filer's forms in a totals slot, and the detail shows the eight Box 8 codes side
// by side.
#include <array>
#include <string>

#include "kelrpt.h"
#include "reports/forms/control_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form1098FMember();
// The report procedure the router's table names for the form type.
void Form1098F_RptEx(TypeRptJobParms& job);

// The detail's Box 8 text: the eight one-character codes in their positions, code 1 first; a
// blank code (or an empty field) stays a blank in its position. Always 8 characters.
std::string Form1098FBox8Codes(const std::array<std::string, 8>& codes);

}  // namespace kel::reports
