#pragma once
// MagLogReportWizard: the wizard in which the user picks the e-file logs the e-file log report
// summarises (filers by PCode or EIN, form types or e-file sessions, a date range) and how it
// groups them; Finish runs MagLogReport with the report type, the grouping, the dates and the
// view filter and order built from the tag sets, then the wizard closes.
//
// Each tab is one wizard-sheet page (prompt ids "maglog.wizard.<tab>", tab names as the layout
// labels them without "?": "maglog.wizard.TABSELECTCRITERIA"). Fields: criteria "ReportType"
// (0..4) and "GenAddlSubtotsByEIN" (check box); the list tabs the tagged list's fields; the date
// tab "DateFrom" and "DateThru" (mm/dd/yyyy, blank for no date) and the extra button
// "Set Date Range"; the list tabs an extra button "Apply" that applies the list fields and stays.
// Cancel (or a cancelled page) asks "maglog.wizard.cancel".
//
// What callers may rely on:
// - The tag sets 78, 75 and 82 are emptied when the wizard starts and keep their values after it.
// - Next stays disabled until the tab's condition holds (a report type; a tagged filer, form type
//   or session). Next pressed before that is refused, saying why (ui::refuse): a terminal asks the
//   tab again, a scripted run ends there.
// - A date that does not read is refused by its field; a date range whose end lies before its
//   start is refused on the date tab (ui::refuse), saying why.
#include <string>
#include <vector>

#include "platform/ui/tagged_list.h"
#include "platform/ui/wizard_sheet.h"
#include "reports/filing/maglog_selection.h"

namespace kel::reports::filing {

// The tabs in order.
const std::vector<std::string>& MagLogWizardTabs();

struct StepTexts {
    std::string title, text;
};

// The pages, their shown and hidden tabs and the rules of Next; no UI.
class MagLogWizardState {
public:
    MagLogWizardState();
    // ?REPORTTYPE accepted: shows and hides the tabs of the report type.
    void SetReportType(BYTE type);
    bool NextAllowed() const;
    // Why Next does not move on from the current tab (empty when it does).
    std::string WhyNextIsDisabled() const;
    static StepTexts StepTextsOf(const std::string& tab);
    MagLogSelection Selection() const;
    ui::WizardSheet& sheet() { return sheet_; }

    BYTE ReportType = 0;
    BYTE GenAddlSubtotsByEIN = 0;
    LONG DateFrom = 0, DateThru = 0;

private:
    ui::WizardSheet sheet_;
};

// The lists of the wizard besides the filers by PCode (reports/taglists).
std::vector<ui::ListColumn> FilersByEINColumns();
std::vector<ui::ListRow> FilersByEINRows();
std::vector<ui::ListColumn> FormTypeColumns();
std::vector<ui::ListRow> FormTypeRows();
std::vector<ui::ListColumn> SessionColumns();
std::vector<ui::ListRow> SessionRows();

void MagLogReportWizard();

}  // namespace kel::reports::filing
