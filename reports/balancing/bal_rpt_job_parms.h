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
#include <vector>

#include "platform/runtime/values.h"

namespace kel::reports {

struct BalRptJobParms {
    // Filer choice: 1 all filers ("ALL Filers"), 2 selected filers ("Selected Filers").
    rt::BYTE SELECTOPTION = 0;
    // Empty for all filers; else the FilerIDs of the tagged filers as decimal numbers joined by
    // "," without blanks, of any length: a long selection is taken whole. See ReadFilerList.
    std::string SQLSELECTFILERS;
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

// A filer list read: its FilerIDs in list order, or why it is not a filer list (then `ids` is
// empty). The list, without trailing blanks, is empty or FilerIDs (whole numbers 1 to
// 2,147,483,647 in decimal digits) joined by single commas; the reports refuse anything else
// before any SQL runs, and only the numbers read here, formatted again by the program, reach a
// statement.
struct FilerIds {
    std::vector<rt::LONG> ids;
    std::string problem;  // empty when the list was read
};
FilerIds ReadFilerList(std::string_view filerList);

// ReadFilerList(filerList).problem.
std::string FilerListProblem(std::string_view filerList);

// The FilerIDs joined by "," ("12,57,301"), as a statement's "in (...)" list holds them.
std::string JoinFilerIds(const std::vector<rt::LONG>& ids);

// The record from a JSON object that names some of the fields above (as they are spelled there);
// the others stay cleared. Throws kel::Error naming `name` and the field for: a text that is not
// a JSON object, an unknown field, a number field that is not a whole number in its range (BYTE
// 0..255, LONG 32 bits), a text field that is not a string or is longer than the field holds
// (SQLSELECTFILERS 3,500, GENFILEPATH 200 characters).
BalRptJobParms BalRptJobParmsFromJson(std::string_view json, const std::string& name = "parameters");

}  // namespace kel::reports
