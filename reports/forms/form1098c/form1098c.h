#pragma once
// Form 1098-C (contributions of motor vehicles, boats and airplanes), form type 27: the member
// data of the shared control-totals procedure. Per form it builds three texts of its own before
// the detail band (also with PrintTotalsOnly): the vehicle line and the second lines of the Box 5c
// and 6c descriptions, whose first lines are then cut to 39 characters in the record buffer (the
// form is never written, and validation has already seen the full texts). No state breakdown,
// no transaction lines.
#include <cstdint>
#include <string>
#include <string_view>

#include "kelrpt.h"
#include "reports/forms/control_totals.h"

namespace kel::reports {

const ControlTotalsMember& Form1098CMember();
// The report procedure the router's table names for the form type.
void Form1098C_RptEx(TypeRptJobParms& job);

// The vehicle line (at most 55 characters): the mileage ("N7B"), two blanks, then the year
// ("N4B"), the make and the model with one blank between each, left-justified as a whole, so a
// zero mileage leaves no leading blanks and a blank make leaves two blanks between year and model.
std::string Form1098CVehicleLine(std::int64_t mileage, std::int64_t year, std::string_view make, std::string_view model);
// The second line of a description: its characters 40 to 88, leading blanks dropped, at most 50.
std::string Form1098CSecondLine(std::string_view description);
// The first line: the description's first 39 characters.
std::string Form1098CFirstLine(std::string_view description);

}  // namespace kel::reports
