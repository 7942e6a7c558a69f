#pragma once
// MagLogReport: the control totals logged for generated e-files, one section per form type with
// one column per amount field of the form type, the filers grouped by EIN and, on request, by
// PCode with one line per log; totals per form and EIN, per form type and for the report.
//
// MagLogPrinter is the report's body: what one log read through the view prints and adds, and
// the closing bands. It works on the records of MagLog and Filers that the view has just read
// and prints into the report it is attached to. What a caller may rely on:
// - The breaks follow the order the view gives (form type, TIN, PCode): the printer never sorts.
// - Logs of form types 20 and 22 are not printable (Printable() answers false).
// - A form type with more than 24 amount fields makes ProcessLogRecord answer TooManyFields
//   after writing the debug-log line and showing the stop message; nothing further prints.
#include <memory>
#include <string>
#include <vector>

#include "platform/dict/tin.h"
#include "platform/reportengine/report.h"
#include "platform/runtime/values.h"
#include "reports/filing/log_amounts.h"

namespace kel::reports::filing {

struct MagLogReportParameters {
    BYTE ReportType = 0;
    BYTE GenAddlSubtotsByEIN = 0;
    BYTE Unused = 0;
    LONG PDateFrom = 0, PDateThru = 0;
    std::string Filter;
    std::string OrderBy;
};

// One amount field of the current form type.
struct FieldQueueEntry {
    std::string FORMAMTFIELD;
    std::string DESCRIPTION;
    LONG RECID = 0;
};

// The form type's amount fields for the display tax year, in the order of the field table's
// key (form type, short description).
std::vector<FieldQueueEntry> BuildFieldQueue(BYTE formType, LONG taxYear);
// "Original", "<code> Corrections", "<code> Repl/Corr", "Repl/Orig", "Test", "*Unknown: <type>".
std::string TransTypeText(std::string_view transType, std::string_view corrCode);

class MagLogPrinter {
public:
    explicit MagLogPrinter(MagLogReportParameters parameters);

    enum class Step { Printed, TooManyFields };

    // ValidateRecord's own test.
    static bool Printable(BYTE formType) { return formType != 20 && formType != 22; }

    // The report the bands go into (at OpenReport); its titles are filled here (SetReportTitles).
    void Attach(re::Report& report);
    // The detail step for the current log.
    Step ProcessLogRecord();
    // The bands printed after the reading: Form/EIN and Form totals, the page break, the report
    // totals. Printed also after a cancel and when no log qualified.
    void PrintClosingBands();
    // The cancelled band.
    void PrintCancelled();

    // Counts add in 64 bits: the payee counts of many logs pass a LONG.
    std::int64_t GTotalForms() const { return GTotalForms_; }
    LONG GTotalFilers() const { return GTotalFilers_; }

private:
    void PrintBand(const char* label);
    void PrintTotals(const char* band, const char* prefix, const BoxTotals& totals);
    bool CheckFieldCount();
    void ShowUsedColumns();
    void SetHeadings();

    MagLogReportParameters p_;
    re::Report* report_ = nullptr;
    dict::TinClass tin_;
    BoxTotals BOXTOTAL4{}, BOXTOTAL3{}, BOXTOTAL2{};
    std::vector<std::string> BOXDESC = std::vector<std::string>(kAmountColumns + 1);
    std::vector<FieldQueueEntry> FieldQueue;
    std::string Header1Str, Header2Str, CurrentFormName, SessionStatus;
    LONG MagLogID = 0, GTotalFilers_ = 0;
    std::int64_t GTotalForms_ = 0;
    std::string FormattedFilerTIN;
    BYTE CurFormType = 0, LastFormType = 0;
    std::string LastEIN, LastPCode;
};

// The report procedure (on the filing reports' run): the wizard's Finish calls it.
void MagLogReport(BYTE reportType, BYTE genAddlSubtotsByEIN, BYTE unused, LONG pDateFrom, LONG pDateThru,
                  const std::string& filter, const std::string& orderBy);

}  // namespace kel::reports::filing
