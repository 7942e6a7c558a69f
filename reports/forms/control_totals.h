#pragma once
// The control-totals report procedure that every per-form report shares (Form1098E_RptEx,
// Form1099A_RptEx, ...). One design, run over one form table with a member's data:
//
//   ControlTotalsMember m = CatalogMember("Form1098E_RptEx");  // its names, from the catalog
//   ...                                                        // boxes, totals slots, texts
//   void Form1098E_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1098EMember(), job); }
//   KEL_REPORT_PROCEDURE(Form1098E_RptEx);
//
// A member is data plus a few hooks:
// - its names, its row of the form catalog (reports/base/form_catalog.h): procedure name,
//   form-type code, form table (also the prefix of its filter and order texts), query-wizard
//   table label, form-type text of the page header, layout resource;
// - its totals: a table of (slot, what is added) rows (sum of a box, count of a ticked check box,
//   count of a blank or filled field, a check box's byte, counts of non-zero, positive or zero
//   numbers, of a text prefix and of every form, a per-share amount times the shares), run for
//   every kept form, also with PrintTotalsOnly, in the table's order;
// - its query-wizard field-descriptor text;
// - optionally a ControlTotalsHooks object for what the form adds to the common run: the state withholding
//   breakdown, the transaction lines, an extra OpenReport step, its own totals step.
//
// What a caller (the router) may rely on:
// - The run happens on the caller's thread and returns when the report is finished, cancelled or
//   refused; GlobalResponse then holds RequestCompleted (1) or RequestCancelled (2).
// - The job record is written back in place: PrintCustomNotes (the note entry) and what the
//   print-options dialog changed (ReportOrder 0).
// - Filters reach the database only through the dictionary's views: every value is bound
//   (numbers of the run, the state of modes 20 and 47 after it was checked as two letters); a
//   saved or wizard query is parsed and checked against the form's field list first.
// - Totals are DECIMAL(21,2) slots: a sum that would not fit is reported to the user (message
//   "report.totals.overflow") and the run ends without output; nothing wraps.
// - A platform failure (SQL error, unreadable layout, PDF writer failure on the previewer's
//   request) is never reported as success.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelrpt.h"
#include "platform/runtime/values.h"

namespace kel::reports {

class ControlTotalsRun;

// One row of a member's totals table.
struct TotalsSlot {
    enum class Adds {
        BoxAmount,    // the field's amount (signed: a negative amount lowers the slot)
        AmountTimes,  // the field's amount times the whole number of `operand` (a per-share value
                      // times the form's shares; exact, signed)
        CheckedBox,   // 1 when the field's byte is exactly 1
        BlankField,   // 1 when the field, without surrounding blanks, is empty (the formatted TIN)
        FilledField,  // 1 when the field holds more than blanks (a box text that is filled in)
        FieldValue,   // the field's whole number as it stands: a check box adds its byte (2 adds 2);
                      // an empty field adds 0
        NonZero,      // 1 when the field's whole number is not 0 (an empty field is 0)
        Positive,     // 1 when the field's whole number is above 0
        Zero,         // 1 when the field's whole number is 0 (an empty field is 0)
        Prefixed,     // 1 when the field's text begins with `operand` (case as written)
        EveryForm,    // 1 for every form (a form count of its own slot); no field
    };
    TotalsSlot(int slot, Adds adds, std::string field, std::string operand = {}, std::string unlessSet = {})
        : slot(slot), adds(adds), field(std::move(field)), operand(std::move(operand)), unlessSet(std::move(unlessSet)) {}

    int slot = 0;         // 1..50
    Adds adds = Adds::BoxAmount;
    std::string field;    // the form record's field, without prefix ("Box1Amt"); empty for EveryForm
    std::string operand;  // AmountTimes: the multiplying field ("Box5Num"); Prefixed: the prefix
    // When set, the row adds nothing to a form whose `unlessSet` field is not 0: of two check
    // boxes counted apart, the second counts only the forms without the first.
    std::string unlessSet;
};

// What a member adds to the shared run. Every hook defaults to nothing; each runs at the place
// its name says, in the run's context (ControlTotalsRun gives the report, the form record, the
// job, the totals).
class ControlTotalsHooks {
public:
    virtual ~ControlTotalsHooks() = default;
    // Start-up, once the recipient lines are set up and before the lookup files are opened;
    // nonzero ends the run there (ProcedureReturn, no message, no page).
    virtual rt::BYTE Starting(ControlTotalsRun&) { return 0; }
    // Start-up, after the form file set is open and before the filter names are bound.
    virtual void Opened(ControlTotalsRun&) {}
    // BindFilterVars: names the member's own filters use.
    virtual void BindNames(ControlTotalsRun&) {}
    // The view's filter and order texts as the shared rules made them, before they are set.
    virtual void ViewTexts(ControlTotalsRun&, std::string& /*filter*/, std::string& /*order*/) {}
    // ValidateRecord, right after the voided-form rule: false skips the form.
    virtual bool KeepForm(ControlTotalsRun&) { return true; }
    // OpenReport, after the header texts, titles and approval image, before the PDF set-up.
    virtual void OpenReport(ControlTotalsRun&) {}
    // The per-form step, after the member's totals and before the detail band (also with
    // PrintTotalsOnly): the state withholding accumulation.
    virtual void AfterTotals(ControlTotalsRun&) {}
    // After the detail band step and before the findings: the transaction lines.
    virtual void AfterDetail(ControlTotalsRun&) {}
    // After the findings of a form.
    virtual void AfterFindings(ControlTotalsRun&) {}
    // Filer break, after the ending filer's totals band, before the grand-total addition.
    virtual void FilerBreak(ControlTotalsRun&) {}
    // End of the run, after the last filer's totals band.
    virtual void LastFilerTotals(ControlTotalsRun&) {}
    // After the grand totals band of a run over several filers.
    virtual void GrandTotals(ControlTotalsRun&) {}
    // Clean-up (ProcedureReturn).
    virtual void Release(ControlTotalsRun&) {}
    // The fields of the form record (names without prefix) that these hooks read, so that the
    // run's view reads them with the rest. A field left out is still read right, by a statement
    // of its own for each form.
    virtual std::vector<std::string> FieldsRead(const ControlTotalsRun&) const { return {}; }
};

struct ControlTotalsMember {
    std::string procedureName;     // "Form1098E_RptEx": the error object's name, the blank caption
    rt::BYTE formType = 0;         // 6
    std::string table;             // "Form1098E": the form file and the prefix of filter texts
    std::string queryLabel;        // "FORM1098E": the query wizard's table label (9 characters)
    std::string formText;          // "1098-E": the page header's form-type text
    std::string layoutModule;      // "KelRpt$KelRpt002"
    std::string reportLabel = "P1$REPORT";
    std::string windowLabel = "P1$PROGRESSWINDOW";
    std::vector<TotalsSlot> totals;
    std::string fieldDescriptor;   // the query wizard's field list (0xAB rows, 0xA6 fields)
    int printLines = 4;            // recipient print lines of the detail band
    // ValidateRecord's rights test and its skipping of voided forms, of corrections in modes 3
    // and 4 and of originals in correction upload runs; a member without them selects in its
    // KeepForm hook.
    bool standardSkips = true;
    // BindFilterVars binds the Country record (every field as "COU:<field>") for the query
    // wizard's filters; the view does not join it, so a filter sees the record as it stands.
    bool bindsCountry = false;
    std::string detailBand = "?DETAILBAND";  // the band printed once per kept form
    // The correction column holds the correction type alone: no "C - " / "G - " and no "Original
    // to State".
    bool correctionTypeOnly = false;
    // The previewer's extra button: its text and icon.
    std::string pdfButtonText = "Print to PDF format";
    std::string pdfButtonIcon = "MakePdf.ico";
    // The member's hooks for one run; null: the shared steps only.
    std::function<std::unique_ptr<ControlTotalsHooks>()> makeHooks;
};

// A member with the names of the catalog's row of `procedure` (its form-type text the form's
// name, glo::GetFormName) and every other field at its default; kel::Error for a procedure the
// catalog does not hold.
ControlTotalsMember CatalogMember(std::string_view procedure);

// Runs the report of `member` for the job. See above for what it promises.
void RunControlTotals(const ControlTotalsMember& member, TypeRptJobParms& job);

}  // namespace kel::reports
