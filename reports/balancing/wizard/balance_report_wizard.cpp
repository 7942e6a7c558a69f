/*
 * Runs the balancing wizard without drawing it: the window passes in control values and button
 * presses, and this code keeps the choices, the page texts and the buttons on offer. The
 * constructor prepares one of two variants, the general report (kind 0) or the 941/945 reports
 * (kind 1). accept() stores the choices, pressNext() and pressBack() move between pages, and
 * enterPage() refreshes each page. Entering the confirm page builds the filer list that
 * pressFinish() later copies into the job record, so that page must come before Finish. Form type
 * and group levels go to the general report through the globals SelectedFormType and GroupByQueue,
 * and the tagged filers live in tag set 75.
 */
#include "reports/balancing/wizard/balance_report_wizard.h"
#include "platform/runtime/values.h"

#include <algorithm>

#include "reports/base/library.h"
#include "reports/base/report_registry.h"
#include "platform/dict/dict.h"
#include "platform/dict/errorclass.h"
#include "platform/dict/globals.h"
#include "platform/dict/tablename.h"
#include "platform/dict/tags.h"
#include "platform/glo/glo.h"
#include "platform/reportengine/layout.h"
#include "platform/runtime/dates.h"
#include "platform/runtime/ini.h"
#include "platform/runtime/picture.h"
#include "reports/balancing/balance_report.h"
#include "reports/balancing/general/balance_report.h"
#include "reports/balancing/general/balancing_module.h"
#include "reports/taglists/filer_list.h"

namespace kel::reports::balancing {

namespace dict = kel::dict;
namespace ui = kel::ui;

namespace {

constexpr const char* kPreferences = "Preferences";
// One key serves both the 941 and the 945 wizard, so a folder saved by one is offered by the
// other.
constexpr const char* k945ReportPath = "945ReportPath";



void storeExportFolder(const std::string& folder) {
    // Without a settings file the folder is not remembered, and Finish carries on.
    if (dict::GLO::SystemINI.empty()) return;
    kel::rt::IniFile ini = kel::rt::IniFile::load(dict::GLO::SystemINI);
    ini.put(kPreferences, k945ReportPath, folder);
    ini.save();
}

// What the export folder needs at its end: nothing when it ends in a separator; else "\\" for a
// folder written with backslashes only, "/" for every other (the folders of this system's hosts).
std::string folderSeparatorToAdd(const std::string& folder) {
    // Examples: "C:\Out" gets a backslash, "/srv/out" gets "/", and "C:\Out\" gets nothing. An
    // empty folder or one with both kinds of separator inside gets "/".
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return "";
    return folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos ? "\\" : "/";
}

// A question with Yes and No, default Yes.
bool askYes(const char* id, const char* caption, const char* text) {
    ui::Message m;
    m.id = id;
    m.caption = caption;
    m.text = text;
    m.icon = ui::Icon::Question;
    m.buttons = ui::Yes | ui::No;
    m.defaultButton = ui::Yes;
    return ui::current().message(m) == ui::Yes;
}

// Day 0 stands for no date and gives an empty text instead of a formatted day.
std::string shortDate(LONG day) { return day ? kel::rt::formatPicture("@d17", static_cast<std::int64_t>(day)) : ""; }

}  // namespace

std::string SavedExportFolder() {
    if (dict::GLO::SystemINI.empty()) return {};
    return kel::rt::IniFile::load(dict::GLO::SystemINI).get(kPreferences, k945ReportPath, "");
}

// Returns a reference to one table that is built on first use, so a caller can replace an entry
// and a later pressFinish() uses the replacement. pressFinish() tests an entry before calling it.
BalancingReportCalls& balancingReportCalls() {
    static BalancingReportCalls calls{BalanceReport, kel::reports::BalanceReport941, kel::reports::BalanceReport945};
    return calls;
}

// A reportKind other than 0 becomes 1. The page list fixes the order of the pages; what differs
// between the variants is done by hiding pages, not by reordering them.
BalancingWizard::BalancingWizard(BYTE reportKind)
    : kind(reportKind ? 1 : 0),
      sheet_({Intro, SelectFormType, QuickOptions, SelectFilers, Corrections, GenExport, Confirm}) {
    // The window's layout gives the texts shown until a page is entered.
    const kel::re::WindowLayout& window = kel::re::findWindow("KelRpt$KelRpt032", "P22$WINDOW");
    stepTitle = window.control("?STEPTITLESTRING").text;
    stepInfo = window.control("?STEPINFOSTRING").text;
    progID = dict::SYSTEMID::RECORD.ProgID;
    hostFormType_ = dict::ThreadMan::PrimaryFormType;
    // Starts from the host's form type, so a type picked in an earlier wizard run does not carry
    // over through the global.
    SelectedFormType = hostFormType_;

    filerList_ = std::make_unique<ui::TaggedList>(FilersByPCodeOptions("balancing.wizard.filers"),
                                                  FilersByPCodeColumns(), filerTags_, TagLoopCount);
    filerList_->addAction("Load Tags", [this] { LoadFilerTags(); });
    filerList_->addAction("Save Tags", [this] { SaveFilerTags(); });

    WizardForm = "Balancing Report";
    sheet_.setHidden(GenExport, true);
    // The 941/945 variant has no form page and no corrections page but gains the export page. It
    // starts with federal processing, so the choice that belongs to state processing is hidden, in
    // step with what accept() does for PROCFEDERAL.
    if (kind == 1) {
        sheet_.setHidden(SelectFormType, true);
        sheet_.setHidden(Corrections, true);
        sheet_.setHidden(GenExport, false);
        promptIntroStep1 = "The first step is to specify the Cutoff Date. If date is not specified it will be set as today.";
        summaryGroupByLabel = "Cutoff Date:";
        cutoffDate = kel::rt::today();
        procFederal = 1;
        filedOriginals2Shown = false;
        isComprehensive = 0;
        filedOriginals = 1;
        // ProgID 5 gives the 941 and every other value the 945, the same split pressFinish() uses
        // to pick the report. WizardForm then becomes, for example, "941 Balancing Report", which
        // the page titles reuse.
        reportNumber = progID == 5 ? "941" : "945";
        WizardForm = reportNumber + " " + WizardForm;
        procFederalText = "Process " + reportNumber + " Federal Balancing Report";
        procStateText = "Process " + reportNumber + " State Balancing Report";
        promptCreateExport = "If you want, you can also create an export file containing the raw data for the " +
                             reportNumber + " Balancing report. ";
    }
    formSet = progID == 4 ? "1099" : progID == 6 ? "1042-S" : "";
    // Empty parts bring no extra blank: ProgID 4 in the 945 variant reads "945 1099 Balancing
    // Report ...", while the general report with an empty formSet starts directly with "Balancing
    // Report ...".
    promptExportExample = "Example: " + (reportNumber.empty() ? "" : reportNumber + " ") +
                          (formSet.empty() ? "" : formSet + " ") + "Balancing Report 6-15-2006 10-45AM.XLS";
    // Built only now because WizardForm gets its report number in the block above.
    windowTitle = dict::SYSTEMID::RECORD.Product1 + " " + WizardForm;
    selectOption = 1;
    // The filer page stays hidden until SELECTOPTION becomes 2 in accept().
    sheet_.setHidden(SelectFilers, true);
    if (SelectedFormType == 22 || SelectedFormType == 20) {
        sheet_.setHidden(SelectFormType, true);
        // The form page, where the choices are built, is skipped: build them now.
        buildGroupByChoices();
    }
    sortOrder = {"Asc", "Asc", "Asc", "Asc"};
    pageBreak = 0;
    isCorrections = 2;
    filedOnlyShown = false;

    // Ask: the tag sets of the lists start empty.
    dict::NEWTAG::PTRM(75);
    dict::NEWTAG::PTRM(78);
    // Comes last, since the first page's texts are made from WizardForm and the form type set
    // above.
    enterPage();
}

BalancingWizard::~BalancingWizard() = default;

void BalancingWizard::say(const std::string& id, const std::string& text) {
    ui::Message m;
    m.id = id;
    m.caption = dict::SYSTEMID::RECORD.Caption;
    m.text = text;
    m.icon = ui::Icon::Exclamation;
    m.buttons = ui::OK;
    ui::current().message(m);
}

// Undoes the button swap of the confirm page after Back. It does nothing while Next is still
// shown, so pages can call it on each entry.
void BalancingWizard::restoreNext() {
    if (!sheet_.nextShown) {
        sheet_.nextShown = true;
        sheet_.finishShown = false;
        finishShown = false;
    }
}

void BalancingWizard::showCurrentForm() {
    currentForm = SelectedFormType == 0
                      ? "No form type selected"
                      : "Current Form Type: " + kel::glo::GetFormName(static_cast<BYTE>(SelectedFormType));
}

// Gives an empty text for a description that is not in the list. An empty column counts as "no
// level" in nextEnabled() and pressFinish().
std::string BalancingWizard::columnOf(const std::string& description) const {
    for (const GroupByChoice& c : GroupByChoiceQueue)
        if (c.DESCRIPTION == description) return c.FIELDNAME;
    return {};
}

// Must run again whenever SelectedFormType changes, because the column behind "Tax State" depends
// on it. If the user chose Tax State under form type 10 and then switches to 14, the level keeps
// its description while its column goes from Box17Str1 to Box11Str1.
void BalancingWizard::buildGroupByChoices() {
    GroupByChoiceQueue.clear();
    GroupByChoiceQueue.push_back({"Filer", "FilerID"});
    GroupByChoiceQueue.push_back({"Filer Dept.", "FilerDept"});
    GroupByChoiceQueue.push_back({"Source", "FormSource"});
    GroupByChoiceQueue.push_back({"Category", "FormCategory"});
    GroupByChoiceQueue.push_back(
        {"Tax State", SelectedFormType == 10 ? "Box17Str1" : SelectedFormType == 14 ? "Box11Str1" : "TaxState"});
    // Levels already chosen follow the form type now in force.
    for (std::size_t i = 0; i < 4; ++i)
        if (!groupByDesc[i].empty()) groupByColumn[i] = columnOf(groupByDesc[i]);
}

// Runs after each successful page change and once from the constructor. Besides setting texts it
// does work the page relies on, such as building the group-by choices, resetting the filer list or
// filling the summary.
void BalancingWizard::enterPage() {
    const std::string& p = sheet_.current();
    const std::string formName = kel::glo::GetFormName(static_cast<BYTE>(SelectedFormType));
    if (p == Intro) {
        stepTitle = "Welcome to the " + WizardForm + " wizard";
        stepInfo = "This wizard will walk you through the process of creating a " + WizardForm;
        if (SelectedFormType == 22) buildGroupByChoices();
    } else if (p == SelectFormType) {
        stepTitle = "Select the type of Tax Form for the " + WizardForm;
        stepInfo = "Each " + WizardForm + " must relate to one and only one form type";
        showCurrentForm();
        buildGroupByChoices();
    } else if (p == QuickOptions) {
        stepTitle = "Choose how totals will be calculated for this " + WizardForm;
        stepInfo = "These options let you choose which tax forms will be included in the file ";
        restoreNext();
    } else if (p == SelectFilers) {
        stepTitle = kind == 0 ? "Select specific filers for the Form " + formName + " " + WizardForm + " process"
                              : "Select specific filers for the " + WizardForm + " process";
        stepInfo = "This browse lets you hand-pick the Filers to include";
        restoreNext();
        filerList_->reset();
    } else if (p == Corrections) {
        stepTitle = "Selecting which type of form to use for the " + WizardForm;
        stepInfo = "Original and Correction forms can be processed separately or together";
        restoreNext();
    } else if (p == GenExport) {
        stepTitle = "Generate a " + reportNumber + " worksheet export file?";
        stepInfo = "This step lets you specify if the information on the worksheet should also be exported";
        restoreNext();
    } else if (p == Confirm) {
        stepTitle = kind == 0 ? "Ready to generate Form " + formName + " " + WizardForm
                              : "Ready to generate the " + WizardForm;
        stepInfo = "Verify that your selections are correct, then press Finish to begin generating";
        // The last page offers Finish in place of Next; pressFinish() does nothing unless
        // finishShown is set here.
        sheet_.nextShown = false;
        sheet_.finishShown = true;
        finishShown = true;
        // Done on each entry, so going back, changing tags or options and returning gives a
        // summary and filer list that match the new choices.
        fillSummary();
    }
}

// Holds the conditions for leaving a page. The general report needs a first group level, while the
// 941/945 variant passes the options page without one. On the export page a folder made up only of
// blanks counts as missing.
bool BalancingWizard::nextEnabled() const {
    const std::string& p = sheet_.current();
    if (p == QuickOptions) return kind == 1 || !groupByColumn[0].empty();
    if (p == SelectFilers) return dict::CNTTAG::PTRM(75) > 0;
    if (p == GenExport) return !genExportFile || genFilePath.find_first_not_of(' ') != std::string::npos;
    if (p == Confirm) return false;
    return true;
}

// Mirrors the branches of nextEnabled(); a condition added there needs its text here, or the user
// gets the general sentence at the end.
std::string BalancingWizard::whyNextIsDisabled() const {
    if (nextEnabled()) return {};
    const std::string& p = sheet_.current();
    if (p == QuickOptions) return "Next needs a Sort/Group Level 1: it is required.";
    if (p == SelectFilers) return "Next needs at least one tagged filer (or choose \"ALL Filers\").";
    if (p == GenExport)
        return "Next needs the folder where the export file should be created (or uncheck the export box).";
    return "Next is not offered on this page.";
}

void BalancingWizard::pressNext() {
    // A press that is not allowed is ignored without a message; whyNextIsDisabled() supplies the
    // reason for whoever shows it.
    if (closed_ || !sheet_.nextShown || !nextEnabled()) return;
    // The page is entered only if the sheet really moved, so a failed step does not rebuild the
    // current page.
    if (sheet_.next()) enterPage();
}

void BalancingWizard::pressBack() {
    if (closed_) return;
    if (sheet_.back()) enterPage();
}

// Takes a zero-based level. Levels must be filled from the top without gaps: level n is accepted
// only if level n-1 has a value. Choosing for a lower level a description that another level
// already holds is refused with a message, and the level is left blank.
void BalancingWizard::acceptGroupBy(std::size_t n, const std::string& description) {
    if (n == 0) {
        groupByDesc[0] = description;
        groupByColumn[0] = columnOf(description);
        if (description.empty()) {
            groupByDesc = {};
            groupByColumn = {};
        }
    } else if (groupByDesc[n - 1].empty()) {
        say("balancing.wizard.blank", "The above criteria can not be blank!");
        groupByDesc[n].clear();
        groupByColumn[n].clear();
    } else {
        bool taken = false;
        // The level's own old value is skipped, so choosing the same description again is no
        // duplicate, and a blank never counts as one.
        for (std::size_t i = 0; i < 4; ++i)
            if (i != n && !description.empty() && groupByDesc[i] == description) taken = true;
        if (taken) {
            say("balancing.wizard.duplicate", "The criteria was already selected. Please, select another criteria!");
            groupByDesc[n].clear();
            groupByColumn[n].clear();
        } else {
            groupByDesc[n] = description;
            groupByColumn[n] = columnOf(description);
        }
    }
    // A blank level clears the ones below it too. With Filer, Source, Category, picking "Filer"
    // for level 2 is refused as a duplicate, level 2 becomes blank and Category goes with it,
    // leaving Filer alone.
    if (groupByDesc[n].empty()) {
        for (std::size_t i = n; i < 4; ++i) {
            groupByDesc[i].clear();
            groupByColumn[i].clear();
        }
    }
}

// Takes a control by its name without the leading "?", with its value as text. Besides storing the
// value, some branches show or hide pages and controls or reset choices that depend on it.
void BalancingWizard::accept(const std::string& control, const std::string& value) {
    // An empty value counts as 0; text that does not start with a number makes std::stoi throw.
    auto byte = [&] { return static_cast<BYTE>(std::stoi(value.empty() ? "0" : value)); };
    // The value 2 of filedOriginals is offered only while federal processing is off. Switching
    // federal back on therefore turns a chosen 2 into 1, so no hidden choice reaches the report.
    if (control == "PROCFEDERAL") {
        procFederal = byte();
        if (procFederal == 0) {
            filedOriginals2Shown = true;
        } else {
            filedOriginals2Shown = false;
            if (filedOriginals == 2) filedOriginals = 1;
        }
    } else if (control == "SELECTOPTION") {
        selectOption = byte();
        if (selectOption != 2) {
            sheet_.setHidden(SelectFilers, true);
        } else if (kind == 0) {
            // For the general report, picking filers is allowed only when one of the group levels
            // is Filer; otherwise the option falls back to 1 after the message.
            bool filer = false;
            for (const std::string& d : groupByDesc) filer = filer || d == "Filer";
            if (!filer) {
                say("balancing.wizard.needfiler", "This option is ONLY available if Filer is selected as one of the options above!");
                selectOption = 1;
                filerListText.clear();
            } else {
                sheet_.setHidden(SelectFilers, false);
            }
        } else {
            sheet_.setHidden(SelectFilers, false);
        }
    } else if (control == "ISCORRECTIONS") {
        isCorrections = byte();
        // Each change of this option clears filedOnly, whose control is shown only for value 3, so
        // a tick made earlier does not survive while hidden.
        filedOnly = 0;
        filedOnlyShown = isCorrections == 3;
    } else if (control == "GENEXPORTFILE") {
        genExportFile = byte();
        // Ticking the box loads the saved folder and replaces what was typed before; unticking
        // clears the folder and the open-files choice, so neither is left over for the report.
        if (genExportFile) {
            exportControlsEnabled = true;
            genFilePath = SavedExportFolder();
        } else {
            genFilePath.clear();
            exportControlsEnabled = false;
            openExcelFiles = 0;
        }
    } else if (control.rfind("GROUPBYDESC_", 0) == 0 && control.size() == 13 && control[12] >= '1' && control[12] <= '4') {
        // The final digit '1' to '4' becomes index 0 to 3: "GROUPBYDESC_3" sets level index 2.
        acceptGroupBy(static_cast<std::size_t>(control[12] - '1'), value);
    } else if (control.rfind("SORTORDERSELECTOR_", 0) == 0 && control.size() == 19 && control[18] >= '1' && control[18] <= '4') {
        // Values other than "Desc" mean ascending.
        sortOrder[static_cast<std::size_t>(control[18] - '1')] = value == "Desc" ? "Desc" : "Asc";
    } else if (control == "PAGEBREAK" || control == "PAGEBREAK94X") {
        pageBreak = byte();
    } else if (control == "CUTOFFDATE") {
        // The date arrives as a day number. Empty gives 0, which the confirm page and
        // pressFinish() replace with today.
        cutoffDate = value.empty() ? 0 : std::stol(value);
    } else if (control == "ISCOMPREHENSIVE") {
        isComprehensive = byte();
    } else if (control == "FILEDORIGINGAL") {
        // Goes to the record's FILEDORIGINALS in the 941/945 variant; the general report fills
        // that same field from filedOnly instead.
        filedOriginals = byte();
    } else if (control == "FILEDONLY") {
        filedOnly = byte();
    } else if (control == "OPENEXCELFILES") {
        openExcelFiles = byte();
    } else if (control == "GENFILEPATH") {
        genFilePath = value.substr(0, 200);
    } else {
        // An unknown name throws, so a misspelt control shows up at once and is not silently
        // ignored.
        throw kel::Error("the balancing wizard has no control ?" + control);
    }
}

void BalancingWizard::pressSelectForm() {
    // The result is stored directly. If it is 0, the page shows "No form type selected" and
    // finishProblem() later stops the general report.
    SelectedFormType = kel::glo::FormSelect(0);
    showCurrentForm();
    buildGroupByChoices();
}

// Asks again until the answer is a valid date or the user cancels; cancelling leaves cutoffDate as
// it was.
void BalancingWizard::pressCalendar() {
    ui::TextPrompt p;
    p.id = "balancing.wizard.calendar";
    p.caption = "Select a Date";
    p.text = "Select a Date (month/day/year)";
    p.initial = cutoffDate ? kel::rt::formatPicture("@d2", static_cast<std::int64_t>(cutoffDate)) : "";
    for (;;) {
        std::optional<std::string> answer = ui::current().enterText(p);
        if (!answer) return;
        // The answer is checked first, so WizardDate() only converts text for which no problem was
        // reported.
        if (std::string why = WizardDateProblem(*answer); !why.empty()) {
            ui::refuse(p.id, why);
            continue;
        }
        cutoffDate = WizardDate(p.id, *answer);
        return;
    }
}

void BalancingWizard::pressLookupFile() {
    if (!exportControlsEnabled) return;
    ui::FilePrompt p;
    p.id = "balancing.wizard.folder";
    p.caption = "Select Destination Folder";
    p.text = "Select Destination Folder";
    p.mode = ui::FilePrompt::Mode::Open;
    p.initial = genFilePath;
    p.filter = "All Files|*.*";
    std::optional<std::string> folder = ui::current().chooseFile(p);
    // Cancelling the dialog keeps the folder already entered.
    if (folder) genFilePath = folder->substr(0, 200);
}

// Does more than fill in display texts: it also settles the filer list and the cutoff date that
// pressFinish() uses.
void BalancingWizard::fillSummary() {
    if (selectOption != 2) {
        // With "ALL" the list must be empty, as an empty list means every filer. The tags are
        // dropped too, so choosing "Selected Filers" again after visiting this page starts with no
        // tags.
        filerListText.clear();
        filerList_->untagAll();
        dict::NEWTAG::PTRM(75);
        summaryFilers = "ALL";
    } else {
        // Counted once the list is built: a tagged filer that is gone is not one of them.
        BuildFilerList();
        summaryFilers = std::to_string(SelectedFilerCount()) + " selected Filers";
    }
    std::string groupBy = groupByDesc[0];
    for (std::size_t i = 1; i < 4; ++i)
        if (!groupByDesc[i].empty()) groupBy += ", " + groupByDesc[i];
    // Only the displayed text is limited to 60 characters; the levels themselves stay complete.
    groupBy = std::string(rt::utf8First(groupBy, 60));
    if (kind == 0) {
        summaryGroupBy = groupBy;
        summaryForms = kel::glo::GetFormName(static_cast<BYTE>(SelectedFormType));
    } else {
        // Day 0 becomes today here, so the date shown is also the one passed to the report.
        if (cutoffDate == 0) cutoffDate = kel::rt::today();
        summaryGroupBy = shortDate(cutoffDate);
        summaryForms = progID == 5 ? "Form W2" : progID == 6 ? "Form 1042-S" : progID == 4 ? "1099Int, 1099Misc, 1099R, W-2G" : "";
    }
    summaryWizardForm = WizardForm;
}

// Builds the comma-separated list of tagged filers that can still be fetched and removes the other
// tags. With tags 3, 7 and 9 and no filer 7, the list becomes "3,9" and set 75 keeps 3 and 9.
void BalancingWizard::BuildFilerList() {
    filerListText.clear();
    if (dict::CNTTAG::PTRM(75) == 0) return;
    dict::File& filers = dict::file("Filers");
    filers.open();
    std::vector<LONG> gone;
    // An ID of 0 marks the end of the tag set, for the first call as well as the following ones.
    for (LONG id = dict::FSTTAG::PTRM(75); id != 0; id = dict::NXTTAG::PTRM(75)) {
        ++TagLoopCount;
        filers.record().clear();
        filers.record().setLong("FilerID", id);
        if (filers.fetch("BY_FILERID") == dict::kNoError)
            filerListText += (filerListText.empty() ? "" : ",") + std::to_string(id);
        else
            gone.push_back(id);
    }
    filers.close();
    // Untagged after the walk, so the walk of the set is not disturbed.
    for (LONG id : gone) dict::CLRTAG::PTRM(75, id);
}

// Counts from the text, so BuildFilerList() must have run: "3,9" has one comma and gives 2. The
// empty list is handled first, because commas plus one would give 1.
std::size_t BalancingWizard::SelectedFilerCount() const {
    if (filerListText.empty()) return 0;
    return static_cast<std::size_t>(std::count(filerListText.begin(), filerListText.end(), ',')) + 1;
}

// Copies a saved tag set into set 75. Cancelling the choice of a set, or getting 0 back, leaves
// the current tags alone.
void BalancingWizard::LoadFilerTags() {
    dict::GlobalRequest = 4;
    LONG saved = dict::ST::SELECTTAGSET("Filers", "L");
    if (dict::GlobalResponse == dict::RequestCancelled || saved == 0) return;
    // Asked only when there are tags to lose. Answering No adds the saved tags to the current
    // ones.
    if (dict::CNTTAG::PTRM(75) > 0 && askYes("balancing.filers.cleartags", "Preparing to Load Tags", "Clear browse tags first?"))
        dict::NEWTAG::PTRM(75);
    for (LONG v = dict::FSTTAG_(saved); v != 0; v = dict::NXTTAG_(saved)) {
        ++TagLoopCount;
        dict::SETTAG::PTRM(75, v, "");
    }
    filerList_->reset();
}

// The opposite direction of LoadFilerTags(): set 75 is written into the chosen saved set, and the
// question about clearing concerns the saved set's own tags.
void BalancingWizard::SaveFilerTags() {
    dict::GlobalRequest = 4;
    LONG saved = dict::ST::SELECTTAGSET("Filers", "S");
    if (dict::GlobalResponse == dict::RequestCancelled || saved == 0) return;
    // The user is asked before the transaction begins, so none is held open while the question
    // waits for an answer.
    const bool clear = dict::CNTTAG_(saved) > 0 &&
                       askYes("balancing.filers.clearsaved", "Preparing to Save Tags", "Clear previously saved tags first?");
    // The set is written whole or not at all.
    dict::Transaction tx;
    // Clearing happens inside the transaction, together with the new tags and the stamp, so the
    // old tags are not given up unless the whole save is committed.
    if (clear) dict::NEWTAG_(saved);
    for (LONG v : dict::TagValues(75)) {
        ++TagLoopCount;
        dict::SETTAG_(saved, v, "");
    }
    // The saved set's count of tags and today's date.
    dict::StampSavedTagSet(saved);
    tx.commit();
    filerList_->reset();
}

// Returns the first reason why the report cannot start, or nothing. It relies on filerListText as
// built on entering the confirm page. The separator counts towards the folder limit: 199 bytes
// plus an added separator make 200 and pass, while 200 bytes without a closing separator are
// refused.
std::optional<std::string> BalancingWizard::finishProblem() const {
    // The record holds 200 characters of folder: a longer one is never cut (a cut folder names
    // another place). The filer list is taken whole, however many filers are tagged.
    if (kind == 1 && genExportFile && genFilePath.size() + folderSeparatorToAdd(genFilePath).size() > 200)
        return "The export folder is longer than 200 characters. Please choose a shorter folder.";
    // The general report reads the forms of one form type: without one it has no table to read.
    if (kind == 0 && SelectedFormType == 0)
        return "No form type selected: go back to the form page, press Select Form and choose one.";
    if (kind == 0 && dict::GetTableName(static_cast<BYTE>(SelectedFormType)).empty())
        return "Form type " + std::to_string(SelectedFormType) +
               " has no forms to balance: go back to the form page, press Select Form and choose another.";
    // "Selected Filers" with none of the tagged filers left: an empty list would mean every filer.
    if (selectOption == 2 && filerListText.empty())
        return "None of the tagged Filers exists any more: go back to the filer page and tag the Filers to include.";
    return std::nullopt;
}

// Checks first and changes nothing when a problem is found, so the user can go back and correct
// it. Otherwise it fills the group queue and the job record, then calls the report and closes the
// wizard once that call returns.
void BalancingWizard::pressFinish() {
    if (closed_ || !sheet_.finishShown) return;
    if (std::optional<std::string> problem = finishProblem()) {
        ui::refuse(std::string("balancing.wizard.") + Confirm, *problem);
        return;
    }
    // Emptied first because the queue outlives the wizard and may still hold levels of an earlier
    // run. Copying stops at the first level without a column, so the queue has no gaps.
    GroupByQueue.clear();
    for (std::size_t i = 0; i < 4 && !groupByColumn[i].empty(); ++i)
        GroupByQueue.push_back({groupByColumn[i], groupByDesc[i], sortOrder[i]});
    // Starts from a fresh record, so fields that the chosen variant does not set keep their
    // defaults.
    record = BalRptJobParms{};
    record.SELECTOPTION = selectOption;
    record.SQLSELECTFILERS = filerListText;  // whole, however long
    record.PAGEBREAK = pageBreak;
    BalancingReportCalls& calls = balancingReportCalls();
    if (kind == 0) {
        record.ISCORRECTIONS = isCorrections;
        record.FILEDORIGINALS = filedOnly;
        if (!calls.BalanceReport) kel::base::ReportIsNotAvailable("BalanceReport");
        calls.BalanceReport(record);
    } else {
        record.CUTOFFDATE = cutoffDate ? cutoffDate : kel::rt::today();
        // Exactly one of PROCFEDERAL and PROCSTATE is 1, both taken from the same choice.
        record.PROCFEDERAL = procFederal ? 1 : 0;
        record.PROCSTATE = procFederal ? 0 : 1;
        record.ISCOMPREHENSIVE = isComprehensive;
        record.OPENEXCELFILES = openExcelFiles;
        record.FILEDORIGINALS = filedOriginals;
        if (genExportFile) {
            record.GENEXPORTFILE = 1;
            // The record gets the folder with its closing separator, while the settings file keeps
            // it as the user entered it. It is saved before the report runs, so it stays
            // remembered even if the report fails.
            record.GENFILEPATH = genFilePath + folderSeparatorToAdd(genFilePath);
            storeExportFolder(genFilePath);
        } else {
            record.GENEXPORTFILE = 0;
            record.GENFILEPATH = "";
        }
        if (progID == 5) {
            if (!calls.BalanceReport941) kel::base::ReportIsNotAvailable("BalanceReport941");
            calls.BalanceReport941(record);
        } else {
            if (!calls.BalanceReport945) kel::base::ReportIsNotAvailable("BalanceReport945");
            calls.BalanceReport945(record);
        }
    }
    // Reached only when the report call returned without throwing. The calls give no result back,
    // so 1 means that the report was run, not that it printed something.
    ReportGenerated = 1;
    closed_ = true;
}

// Returns true when the window may close. Before a report has run the user must confirm, with No
// as the default; after a successful Finish closed_ is already set and nothing is asked.
bool BalancingWizard::requestClose() {
    if (closed_) return true;
    if (ReportGenerated == 0) {
        ui::Message m;
        m.id = "balancing.wizard.cancel";
        m.caption = "Warning!";
        m.text = "Report will not be generated if you cancel this wizard. ||Are you SURE you wish to Cancel now?";
        m.icon = ui::Icon::Question;
        m.buttons = ui::Yes | ui::No;
        m.defaultButton = ui::No;
        if (ui::current().message(m) != ui::Yes) return false;
    }
    closed_ = true;
    return true;
}

// Runs the wizard from start to end and reports the outcome in GlobalResponse: completed if a
// report was run, cancelled otherwise.
void BalanceReportWizard(BYTE pReportKind) {
    dict::ErrorClass& errors = kel::base::ErrorsInUse();
    const std::string previous = errors.GetProcedureName();
    errors.SetProcedureName("BalanceReportWizard");
    // Puts the previous procedure name back when the function is left, also through an exception.
    // It holds a reference to `previous`, which is declared earlier and so is destroyed later.
    struct Restore {
        dict::ErrorClass& e;
        const std::string& name;
        ~Restore() { e.SetProcedureName(name); }
    } restore{errors, previous};
    BalancingWizard wizard(pReportKind ? 1 : 0);
    RunBalancingWizard(wizard);
    dict::GlobalResponse = wizard.ReportGenerated ? dict::RequestCompleted : dict::RequestCancelled;
}

}  // namespace kel::reports::balancing

namespace {
// The dispatcher's "TOTALS" and "TOTALS945" reach the wizard through the entry layer's services.
const bool kRegistered [[maybe_unused]] = [] {
    // Runs while this source file's globals are initialised, normally before main. If the file
    // goes into a static library and nothing else refers to it, a linker may leave it out, and the
    // wizard would then not be registered.
    kel::base::services().BalanceReportWizard = [](kel::rt::BYTE kind) { kel::reports::balancing::BalanceReportWizard(kind); };
    return true;
}();
}  // namespace
