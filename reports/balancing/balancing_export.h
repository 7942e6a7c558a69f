#pragma once
// The export file of the 941 and 945 balancing reports: one tab-separated text file per pass with
// the extension ".XLS", named after the report kind, the pass, the cutoff date and the moment it
// was created, holding the same figures as the printed report.
//
// The format (README.md of this folder): every line carries all fields of its record in order,
// empty ones included (941: 12 fields, 945: 9), separated by a tab, never quoted, and ends in
// CR LF. A field holds its text cut at the field's width (941: 50, 25, 25, 35, then 25 each; 945:
// 50, then 35 each) and is not padded to it; a tab, CR or LF inside a text becomes a blank. Bytes
// are written as the database holds them. Amounts are in picture N$(19.2). A text (not an
// amount) that begins with "=", "+", "-" or "@" is written after an apostrophe, so a spreadsheet
// shows it as the text it is instead of computing it as a formula.
//
// The files are written atomically: the lines go to a temporary file in the export folder, which
// is renamed to the export name by Close, once the report has printed everything; a run that
// ends before (a failed statement, a cancel) leaves no file. A folder that is missing or not
// writable, or a name longer than the file system takes, leaves no file: Create and Close answer
// the message to show, the name is forgotten, and the report goes on printing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/os.h"
#include "platform/runtime/values.h"
#include "reports/balancing/bal_rpt_job_parms.h"
#include "reports/balancing/balancing_sql.h"
#include "reports/balancing/balancing_totals.h"

namespace kel::reports::balancing {

struct CategoryLine;

// The name of a pass's file: folder & kind part & " Federal Balancing Report CD " (or " State
// ...") & the cutoff date & " " & today & " " & the time & ".XLS" (dates mm-dd-yyyy, time
// hh-mm-ss). The kind part is "941" (program kind 5), "945 1099" (4), "945 1042-S" (6), else
// empty. A folder without a closing separator gets "/".
std::string ExportFileName(const std::string& folder, int progId, bool federalPass, rt::LONG cutoff,
                           rt::LONG today, rt::LONG now);

// The texts a group's lines carry: the formatted EIN (FeinSave) and the saved levels.
struct ExportGroup {
    std::string fein;        // FeinSave
    std::string level2Save;  // federal: the department; state: the state
    std::string level3Save;  // state: the department
};

class BalancingExport {
public:
    BalancingExport(ReportKind report, int progId, const BalRptJobParms& parms);
    ~BalancingExport();

    // CreateExportFile: with GENEXPORTFILE set and the pass's file not yet created in this run,
    // starts the file and writes "Cutoff Date = mm-dd-yyyy". Answers a message when the file
    // cannot be started (then nothing is written in this pass), else empty.
    std::string Create(bool federalPass, rt::LONG today, rt::LONG now);
    bool writing() const { return file() != nullptr; }

    void Heading(const std::string& header1);        // WriteExportHeading
    void StateLine(const std::string& state);        // WriteExportStateLine
    void ColumnHeader();                             // WriteExportColumnHeader
    void BlankLine();                                // WriteExportBlankLine
    // The category lines of a level block (BoxTotal1), a group (BoxTotalT) and the pass
    // (BoxTotalG), and a group's net totals line (BoxTotal2).
    void DetailLines(const ExportGroup& g, const Totals941& t);
    void GroupTotals(const ExportGroup& g, const Totals941& t);
    void GrandTotals(const ExportGroup& g, const Totals941& t);
    void NetTotals(const ExportGroup& g, const Totals941& t);
    void DetailLines(const ExportGroup& g, const Totals945& t);
    void GroupTotals(const ExportGroup& g, const Totals945& t);
    void GrandTotals(const ExportGroup& g, const Totals945& t);
    void NetTotals(const ExportGroup& g, const Totals945& t);

    // Renames the files written so far into place. Answers a message for a file that could not be
    // written (its name is then forgotten), else empty.
    std::string Close();

    const std::string& federalName() const { return federalName_; }  // FederalExportName
    const std::string& stateName() const { return stateName_; }      // StateExportName

private:
    enum class Group { Detail, Totals, Grand };
    // The first `texts` fields are texts, the rest amounts (only texts are kept from formulas).
    void line(std::vector<std::string> fields, std::size_t texts = SIZE_MAX);
    os::AtomicFile* file() const { return files_[federalPass_ ? 0 : 1].get(); }
    std::vector<std::string> leading(const ExportGroup& g, Group kind) const;
    // The category lines a group writes, with their labels, in order.
    std::vector<std::pair<const CategoryLine*, std::string>> written() const;
    template <class T>
    void categories941(const ExportGroup& g, Group kind, const T& table);
    template <class T>
    void categories945(const ExportGroup& g, Group kind, const T& table);

    ReportKind report_;
    int progId_;
    BalRptJobParms parms_;
    bool federalPass_ = true;
    bool federalCreated_ = false, stateCreated_ = false;
    std::string federalName_, stateName_;
    std::unique_ptr<os::AtomicFile> files_[2];  // federal, state
};

// OpenExportFiles: the state file, then the federal file, with the default program; when the
// last one could not be opened, the message naming it.
void OpenExportFiles(const BalancingExport& exportFiles);

}  // namespace kel::reports::balancing
