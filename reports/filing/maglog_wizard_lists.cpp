/*
 * Supplies the lists and the step logic of the wizard that sets up a log report. The row functions
 * read dictionary tables through readView into list rows, each paired with a column function whose
 * order must match the texts of its rows. MagLogWizardState holds the choices and drives the
 * sheet: the report type decides which tabs show, and the tags on the current tab decide whether
 * Next is open. Tab names are plain strings compared in several methods, so a renamed tab has to
 * change in each of them.
 */
#include "reports/filing/maglog_wizard.h"

#include <string_view>

#include "platform/dict/dict.h"
#include "platform/dict/globals.h"
#include "platform/dict/tags.h"
#include "platform/dict/tin.h"
#include "platform/dict/valid_form.h"
#include "platform/glo/glo.h"
#include "platform/runtime/dates.h"
#include "platform/runtime/picture.h"
#include "platform/ui/tagged_list.h"
#include "platform/ui/wizard_sheet.h"
#include "reports/filing/filing_support.h"
#include "reports/filing/maglog_report.h"
#include "reports/filing/maglog_selection.h"
#include "reports/taglists/dict_tag_store.h"
#include "reports/taglists/filer_list.h"

namespace kel::reports::filing {

namespace {

constexpr const char* kWizardForm = "eFile Log Report";

// Walks the table in key order and hands fill the file's shared record after each step. The next
// step reuses that record, so fill has to copy out what it wants; it may also add no row to skip a
// record. An empty filter reads the whole table.
template <class Fill>
std::vector<ui::ListRow> readView(std::string_view table, std::string_view key, std::string_view filter, Fill fill) {
    dict::View view(table, key);
    if (!filter.empty()) view.setFilter(filter);
    if (view.open() != dict::kNoError) throw dict::DictError(std::string("the list of ") + std::string(table) + " cannot be read: " + dict::lastError().message);
    std::vector<ui::ListRow> rows;
    // Declared outside the loop because its last value tells a normal end from a failed read.
    int rc;
    while ((rc = view.next()) == dict::kNoError) fill(dict::file(table).record(), rows);
    // Closed before the result is judged, so a failed read leaves the view closed too.
    view.close();
    // Running out of records is the normal end, and an empty table gives an empty list this way.
    // Another code throws, so a list cut short by an error is not taken for a complete one.
    if (rc != dict::kRecordNotAvailable)
        throw dict::DictError(std::string("the list of ") + std::string(table) + " cannot be read: " + dict::lastError().message);
    return rows;
}

}  // namespace

std::vector<ui::ListColumn> FilersByEINColumns() {
    return {{"FLR:TIN", "EIN", 11}, {"FLR:TINSUBKEY", "Location", 14}, {"FLR:NAME", "Name", 40},
            {"FLR:NAME2", "Name 2", 40}, {"FLR:CITY", "City", 40}, {"FLR:STATE", "State", 14}};
}

std::vector<ui::ListRow> FilersByEINRows() {
    // One object serves all rows: Process replaces its content before GetFormatted is called for
    // the same row.
    dict::TinClass tin;
    return readView("Filers", "BY_FILERID", "", [&](const dict::Record& r, std::vector<ui::ListRow>& rows) {
        tin.Process(r.getText("TIN"), static_cast<std::uint8_t>(r.getLong("TinType")));
        // The leading FilerID is the row's id, apart from the six texts, which follow
        // FilersByEINColumns.
        rows.push_back({r.getLong("FilerID"), {tin.GetFormatted(), r.getText("TinSubKey"), r.getText("Name"), r.getText("Name2"),
                                               r.getText("City"), r.getText("State")}});
    });
}

std::vector<ui::ListColumn> FormTypeColumns() { return {{"FORMS:FORMNAME", "Form Name", 12}, {"FORMS:DESCRIPTION", "Description", 64}}; }

std::vector<ui::ListRow> FormTypeRows() {
    return readView("SysForms", "BY_NAME", "(Forms:FormClass = 'S' and Forms:InQuorvel = 1)",
                    [](const dict::Record& r, std::vector<ui::ListRow>& rows) {
                        auto id = r.getLong("FormID");
                        // A second test after the view's filter: a form that CheckValidForm
                        // answers with 0 is left out, and the walk goes on with the next record.
                        if (dict::CheckValidForm(static_cast<BYTE>(id), 0) == 0) return;
                        rows.push_back({id, {r.getText("FormName"), r.getText("Description")}});
                    });
}

std::vector<ui::ListColumn> SessionColumns() {
    return {{"FORM4804:SYSID", "Session ID", 9, true}, {"FORM4804:SESSIONDATE", "Session Date", 10, false, true},
            {"FORM4804:LOGCOUNT", "Log Count", 9, true}, {"FORM4804:DOSNAME4804", "File Name", 64}};
}

std::vector<ui::ListRow> SessionRows() {
    return readView("Form4804", "BY_SYSID", "(Form4804:DateReset = 0 AND Form4804:LogCount > 0)",
                    [](const dict::Record& r, std::vector<ui::ListRow>& rows) {
                        // SysID goes in twice, as the number that identifies the row and as the
                        // text of the first column. The date is stored as a number and needs
                        // DateText to be readable.
                        rows.push_back({r.getLong("SysID"), {r.getText("SysID"), DateText(static_cast<LONG>(r.getLong("SessionDate"))),
                                                             r.getText("LogCount"), r.getText("DOSName4804")}});
                    });
}

const std::vector<std::string>& MagLogWizardTabs() {
    static const std::vector<std::string> tabs = {"TABINTRO", "TABSELECTCRITERIA", "TABSELECTFILERSPCODE", "TABSELECTFILERSEIN",
                                                  "TABSELECTFORMS", "TABSELECTSESSION", "TABSELECTDATERANGE", "TABCONFIRM"};
    return tabs;
}

// Starts with the whole tax year as the range, for example 1 January to 31 December 2023 for 2023.
// With no report type chosen the four selection tabs are hidden, while the date range stays
// visible.
MagLogWizardState::MagLogWizardState() : sheet_(MagLogWizardTabs()) {
    const int year = static_cast<int>(dict::GLO::DisplayTaxYear);
    if (year >= 1801 && year <= 9999) {  // no tax year set: no dates, as the date fields show them blank
        DateFrom = rt::dayNumber(year, 1, 1);
        DateThru = rt::dayNumber(year, 12, 31);
    }
    for (const char* t : {"TABSELECTFILERSPCODE", "TABSELECTFILERSEIN", "TABSELECTFORMS", "TABSELECTSESSION"}) sheet_.setHidden(t, true);
}

// Types 1 to 4 each open one selection tab. Each tab is set both ways, so changing the choice from
// 2 to 3 hides the EIN list again as it shows the forms. Tags and dates already entered are left
// as they are.
void MagLogWizardState::SetReportType(BYTE type) {
    ReportType = type;
    sheet_.setHidden("TABSELECTFILERSPCODE", type != 1);
    sheet_.setHidden("TABSELECTFILERSEIN", type != 2);
    sheet_.setHidden("TABSELECTFORMS", type != 3);
    sheet_.setHidden("TABSELECTSESSION", type != 4);
    // Sessions are picked by hand for type 4, so the date step drops out.
    sheet_.setHidden("TABSELECTDATERANGE", type == 4);
}

bool MagLogWizardState::NextAllowed() const {
    const std::string& tab = sheet_.current();
    if (tab == "TABSELECTCRITERIA") return ReportType != 0;
    // Both filer tabs count the same tag list, so filers tagged on one also open Next on the
    // other.
    if (tab == "TABSELECTFILERSPCODE" || tab == "TABSELECTFILERSEIN") return dict::CNTTAG::PTRM(kFilerTags) > 0;
    if (tab == "TABSELECTFORMS") return dict::CNTTAG::PTRM(kFormTypeTags) > 0;
    if (tab == "TABSELECTSESSION") return dict::CNTTAG::PTRM(kSessionTags) > 0;
    // The remaining tabs have no condition; the dates are not compared here.
    return true;
}

// Gives an empty text while Next is open. The last line is reached just for the two filer tabs, so
// a new condition in NextAllowed needs its own text above it.
std::string MagLogWizardState::WhyNextIsDisabled() const {
    const std::string& tab = sheet_.current();
    if (NextAllowed()) return {};
    if (tab == "TABSELECTCRITERIA") return "Next needs a report option: choose one of 1 to 4 (ReportType).";
    if (tab == "TABSELECTFORMS") return "Next needs at least one tagged form type.";
    if (tab == "TABSELECTSESSION") return "Next needs at least one tagged session.";
    return "Next needs at least one tagged filer.";
}

StepTexts MagLogWizardState::StepTextsOf(const std::string& tab) {
    const std::string w = kWizardForm;
    if (tab == "TABINTRO") return {"Welcome to the " + w + " wizard", "This wizard will walk you through the process of creating a " + w};
    if (tab == "TABSELECTCRITERIA") return {"Limit log records for this " + w, "These options let you choose which log records will be included in the report "};
    if (tab == "TABSELECTFILERSPCODE") return {"Select which Filer(PCode) to use for the " + w, "This browse lets you hand-pick the Filers to include"};
    if (tab == "TABSELECTFILERSEIN") return {"Select which Filer(EIN) to use for the " + w, "This browse lets you hand-pick the Filers to include"};
    if (tab == "TABSELECTFORMS") return {"Select specific tax form types for this " + w, "This browse lets you hand-pick the tax form types to include"};
    if (tab == "TABSELECTDATERANGE") return {"Select the date range for this " + w, "This step lets you include log records that are within this date range."};
    if (tab == "TABSELECTSESSION") return {"Select one or more sessions for this " + w, "This step lets you include log session to include in this report."};
    // Meant for TABCONFIRM, but a tab name without a branch above lands here as well.
    return {"Ready to generate " + w, "Verify that your selections are correct, then press Finish to begin generating"};
}

// The values are matched to the fields by position. The dates go along for type 4 too, and the
// tagged rows are not part of the result.
MagLogSelection MagLogWizardState::Selection() const { return {ReportType, GenAddlSubtotsByEIN, DateFrom, DateThru}; }

}  // namespace kel::reports::filing
