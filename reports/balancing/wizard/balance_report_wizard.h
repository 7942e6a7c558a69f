#pragma once
// BalanceReportWizard: the only way into the balancing reports. The dispatcher opens it with
// kind 0 for "TOTALS" (the general balancing report of one form type) and kind 1 for "TOTALS945"
// (the 941 report when ProgID is 5, else the 945 report). It leads the user through its pages,
// collects the options and on Finish runs one report with the filled BalRptJobParms.
//
// BalancingWizard is the wizard as a state machine: its pages, control values, visibility,
// texts and Next / Back / Finish rules, driven by the events a window would deliver (a control
// accepted, a button pressed, a page entered). It has no window: RunBalancingWizard shows each
// page as one dialog prompt of platform/ui ("balancing.wizard.<page>"), applies the answer's
// changed fields in page order as accepted controls, then the button; the wizard's messages are
// prompts of their own ("balancing.wizard.needfiler", "balancing.wizard.blank",
// "balancing.wizard.duplicate", "balancing.wizard.cancel", "balancing.filers.cleartags",
// "balancing.filers.clearsaved", the calendar "balancing.wizard.calendar" and the folder dialog
// "balancing.wizard.folder"). An answer the page cannot take is refused through ui::refuse,
// naming the page and why (a terminal asks the page again, a scripted run ends there): a field
// the page does not offer at that moment (a disabled control), Next while its condition does not
// hold, Finish of the general report without a form type. A hidden choice is not among a field's
// options, and a cutoff date the calendar cannot take is refused by the field itself. A UI that
// draws the window reacts before the answer (Dialog::live): Next follows the page's condition,
// ticking the export box loads the kept folder, "Only Filed Originals" shows with its choice.
//
// Where the wizard goes beyond the plain page flow, each with its reason:
// - With the host's form type 20 (or 22) the group-by choices are built at the start and again
//   whenever the form type changes, so that the kind-0 wizard can always finish.
// - The corrections page restores Next like the other option pages.
// - The filer list is taken whole, however many filers are tagged. An export folder longer than
//   the record holds is never cut: Finish is refused, saying so, and the wizard stays open.
// - Finish of the general report is refused until a form type is chosen (the report reads the
//   forms of that type).
// - The summary counts the selected filers once the filer list is built, so tagged filers that
//   are gone are not counted; when none is left, Finish is refused, as an empty list would mean
//   every filer.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/values.h"
#include "platform/ui/tagged_list.h"
#include "platform/ui/wizard_sheet.h"
#include "reports/balancing/general/balance_query.h"
#include "reports/balancing/bal_rpt_job_parms.h"
#include "reports/taglists/dict_tag_store.h"

namespace kel::reports::balancing {

// The procedures Finish runs; the real reports unless a test replaces them.
struct BalancingReportCalls {
    std::function<void(BalRptJobParms&)> BalanceReport;
    std::function<void(BalRptJobParms&)> BalanceReport941;
    std::function<void(BalRptJobParms&)> BalanceReport945;
};
BalancingReportCalls& balancingReportCalls();

// One choice of the group-by drop lists (GroupByChoiceQueue, FLDQ:).
struct GroupByChoice {
    std::string DESCRIPTION;
    std::string FIELDNAME;
};

class BalancingWizard {
public:
    // The pages of ?WIZARDSHEET in order.
    static constexpr const char* Intro = "intro";
    static constexpr const char* SelectFormType = "selectform";
    static constexpr const char* QuickOptions = "options";
    static constexpr const char* SelectFilers = "filers";
    static constexpr const char* Corrections = "corrections";
    static constexpr const char* GenExport = "export";
    static constexpr const char* Confirm = "confirm";

    // Init and Ask: reads ProgID, the host's form type and the settings file name from the
    // dictionary's globals, empties tag sets 75 and 78 and enters the first page.
    explicit BalancingWizard(BYTE reportKind);
    ~BalancingWizard();

    // ---- events ----------------------------------------------------------------------------
    // A control accepted with a new value (the control's label without "?": "SELECTOPTION",
    // "GROUPBYDESC_2", ...). Values: check boxes "0"/"1"; choices their values as the table of
    // options gives them (ISCORRECTIONS 0..3, FILEDORIGINGAL 0..2, PROCFEDERAL 1/0, SELECTOPTION
    // 1/2, SORTORDERSELECTOR_n "Asc"/"Desc", GROUPBYDESC_n a description or ""); CUTOFFDATE a
    // day number. kel::Error for a control the wizard does not have.
    void accept(const std::string& control, const std::string& value);
    void pressNext();
    void pressBack();
    void pressSelectForm();  // FormSelect(0), then the current form again
    void pressCalendar();    // the date picker on the cutoff date
    void pressLookupFile();  // the folder dialog on the export folder
    void pressFinish();      // the Finish sequence; the window then closes without a question
    // Cancel or the close box: answers whether the window closes (asks while no report ran).
    bool requestClose();

    // ---- state -----------------------------------------------------------------------------
    bool nextEnabled() const;  // the condition of the current page
    std::string whyNextIsDisabled() const;  // empty when Next is enabled
    const kel::ui::WizardSheet& sheet() const { return sheet_; }
    const std::string& page() const { return sheet_.current(); }
    bool closed() const { return closed_; }
    kel::ui::TaggedList& filerList() { return *filerList_; }

    BYTE kind = 0;
    BYTE progID = 0;
    std::string WizardForm;    // "Balancing Report", "941 Balancing Report", ...
    std::string reportNumber;  // "941" / "945" (kind 1)
    std::string formSet;       // "1099", "1042-S" or empty
    std::string windowTitle;
    std::string stepTitle;  // the layout's texts ("Initializing Wizard...") until a page is entered
    std::string stepInfo;
    std::string promptIntroStep1 = "First specify a Cutoff Date which will define if amounts on a form are "
                                   "categorized as an Original or Late Add on the report.";
    std::string summaryGroupByLabel = "Group/Sort by:";
    std::string procFederalText = "Process  Federal Balancing Report";
    std::string procStateText = "Process  State Balancing Report";
    std::string promptCreateExport;
    std::string promptExportExample;
    std::string currentForm;

    std::vector<GroupByChoice> GroupByChoiceQueue;
    std::array<std::string, 4> groupByDesc;
    std::array<std::string, 4> groupByColumn;
    std::array<std::string, 4> sortOrder{"Asc", "Asc", "Asc", "Asc"};
    BYTE pageBreak = 0;
    LONG cutoffDate = 0;
    BYTE isComprehensive = 0;
    BYTE filedOriginals = 1;  // kind 1
    BYTE filedOnly = 0;       // kind 0 (?FILEDONLY)
    BYTE procFederal = 1;
    BYTE selectOption = 1;
    BYTE isCorrections = 2;
    BYTE genExportFile = 0;
    BYTE openExcelFiles = 0;
    std::string genFilePath;

    bool filedOriginals2Shown = true;  // ?FILEDORIGINGAL:RADIO3 and ?PROMPT33
    bool filedOnlyShown = false;       // ?FILEDONLY
    bool exportControlsEnabled = false;
    bool finishShown = false;

    std::string filerListText;  // becomes RJP:SQLSELECTFILERS
    BYTE ReportGenerated = 0;
    std::int64_t TagLoopCount = 0;

    // The confirmation summary.
    std::string summaryWizardForm, summaryFilers, summaryGroupBy, summaryForms;

    BalRptJobParms record;  // cleared and filled on Finish

    // Part of the filer page: load or save the tags through a saved tag set of "Filers".
    void LoadFilerTags();
    void SaveFilerTags();
    // The filer list text from tag set 75 (filers deleted meanwhile are untagged and left out).
    void BuildFilerList();
    // The number of filers in the filer list text as last built.
    std::size_t SelectedFilerCount() const;

private:
    void enterPage();
    void restoreNext();
    void buildGroupByChoices();
    std::string columnOf(const std::string& description) const;
    void acceptGroupBy(std::size_t level, const std::string& description);
    void fillSummary();
    void showCurrentForm();
    std::optional<std::string> finishProblem() const;
    void say(const std::string& id, const std::string& text);

    kel::ui::WizardSheet sheet_;
    DictTagStore filerTags_{75};
    std::unique_ptr<kel::ui::TaggedList> filerList_;
    BYTE hostFormType_ = 0;
    bool closed_ = false;
};

// The export folder the settings file keeps (key "945ReportPath" of "Preferences"); empty when
// there is none.
std::string SavedExportFolder();

// A date as the wizard takes it: month/day/year, blank for none (0). A text that is no date is a
// ScriptError naming the prompt.
LONG WizardDate(const std::string& promptId, const std::string& text);
// Why a text is not a date the wizard takes; empty when it is.
std::string WizardDateProblem(const std::string& text);

// The wizard over the current UI, to its end. Throws kel::Error after 200 page prompts
// without an end (an answers file that never finishes).
void RunBalancingWizard(BalancingWizard& wizard);

// The dispatcher's entry: any kind other than 0 acts as 1.
void BalanceReportWizard(BYTE pReportKind);

}  // namespace kel::reports::balancing
