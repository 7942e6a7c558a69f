#pragma once
// BalRptJobParms: the option record of the balancing reports (the label inside the report
// procedures is pRptJobParms). The balancing wizard clears it and fills it on Finish and hands
// it by reference to BalanceReport, BalanceReport941 or BalanceReport945; the reports only read
// it. Kind 0 is the general balancing report, kind 1 the 941 and 945 reports; a field not set
// for a kind stays 0 or empty.
//
// Hosts without the wizard give the record as JSON with the field names below
// (BalRptJobParmsFromJson).
#include <string>
#include <string_view>

#include "platform/runtime/values.h"

namespace kel::reports {

struct BalRptJobParms {
    // Filer choice: 1 all filers ("ALL Filers"), 2 selected filers ("Selected Filers").
    rt::BYTE SELECTOPTION = 0;
    // Empty for all filers; else the FilerIDs of the tagged filers as decimal numbers joined by
    // "," without blanks (at most 3,500 characters). See FilerListProblem.
    rt::CString<3501> SQLSELECTFILERS;
    // 1: a new page at each change of the first group-by level (general) or of the EIN (941/945).
    rt::BYTE PAGEBREAK = 0;
    // Kind 1: the cutoff date as a day number.
    rt::LONG CUTOFFDATE = 0;
    // Kind 1: 1 also writes the tab-separated export file.
    rt::BYTE GENEXPORTFILE = 0;
    // Kind 1: the export folder, ending in the folder separator while GENEXPORTFILE is 1; empty
    // otherwise.
    rt::CString<201> GENFILEPATH;
    // Kind 1: exactly one of the two is 1 (federal or state balancing report).
    rt::BYTE PROCFEDERAL = 0;
    rt::BYTE PROCSTATE = 0;
    // Kind 1: 0 Default report type, 1 Comprehensive.
    rt::BYTE ISCOMPREHENSIVE = 0;
    // Kind 0: 0 "Originals (Not Corrected)", 1 "Corrections", 2 "Originals && Corrections",
    // 3 "Originals (All )".
    rt::BYTE ISCORRECTIONS = 0;
    // Kind 1: 1 opens the written export files with their default program.
    rt::BYTE OPENEXCELFILES = 0;
    // Kind 0: 1 only filed originals (with ISCORRECTIONS 3). Kind 1: 1 filed forms only; 0 filed
    // and not filed, federal or state filing date; 2 filed and not filed, federal filing date.
    rt::BYTE FILEDORIGINALS = 0;
};

// Why a filer list cannot go into a statement, or an empty text when it can: the list, without
// trailing blanks, is empty or whole numbers of at most ten digits (FilerIDs) joined by single
// commas. The reports refuse anything else before any SQL runs.
std::string FilerListProblem(std::string_view filerList);

// The record from a JSON object that names some of the fields above (as they are spelled there);
// the others stay cleared. Throws kel::Error naming `name` and the field for: a text that is not
// a JSON object, an unknown field, a number field that is not a whole number in its range (BYTE
// 0..255, LONG 32 bits), a text field that is not a string or is longer than the field holds
// (SQLSELECTFILERS 3,500, GENFILEPATH 200 characters).
BalRptJobParms BalRptJobParmsFromJson(std::string_view json, const std::string& name = "parameters");

}  // namespace kel::reports
