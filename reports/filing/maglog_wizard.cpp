// The e-file log wizard's window: its pages as prompts, its lists, its buttons and its closing
// question.
#include <memory>

#include "reports/base/library.h"
#include "platform/dict/errorclass.h"
#include "platform/dict/globals.h"
#include "platform/dict/tags.h"
#include "platform/glo/glo.h"
#include "platform/runtime/picture.h"
#include "platform/ui/ui.h"
#include "reports/filing/filing_support.h"
#include "reports/filing/maglog_report.h"
#include "reports/filing/maglog_wizard.h"
#include "reports/taglists/dict_tag_store.h"
#include "reports/taglists/filer_list.h"

namespace kel::reports::filing {

namespace {

// A date field: blank is no date; otherwise mm/dd/yyyy.
std::optional<LONG> readDateField(const std::string& text) {
    // There are three outcomes: 0 for blank text, a positive day number for a date, and nullopt
    // for text that does not read. An optional holding 0 still tests true, so callers can tell a
    // blank field from a bad one.
    std::string t = TrimmedRight(text);
    // Text of blanks only is already empty after the right trim. The npos test then erases up to
    // the size, because npos itself is no usable length to stop at.
    t.erase(0, t.find_first_not_of(' ') == std::string::npos ? t.size() : t.find_first_not_of(' '));
    if (t.empty()) return LONG{0};
    try {
        rt::PictureValue v = rt::deformatPicture("@D2", t);
        // A value of another kind, or a day number of 0 or less, falls through to nullopt just as
        // a caught parse error does.
        if (v.kind == rt::PictureKind::Date && v.dayOrClock > 0) return v.dayOrClock;
    } catch (const kel::Error&) {
    }
    return std::nullopt;
}

// An empty result accepts the field. Blank text passes, since readDateField gives it a present
// value of 0.
std::string dateProblem(const std::string& text) {
    return readDateField(text) ? std::string() : "\"" + text + "\" is not a date: write it as mm/dd/yyyy (or leave it blank).";
}

// The fallback covers an answer that lacks the field. A field that is present but empty is
// returned as empty, so clearing a date really clears it.
std::string fieldOf(const ui::DialogAnswer& a, const char* name, const std::string& fallback) {
    auto it = a.fields.find(name);
    return it == a.fields.end() ? fallback : it->second;
}

// Only an explicit Yes ends the wizard. No is the default button, and any other result sends the
// loop back to the same tab.
bool CancelConfirmed() {
    ui::Message m;
    m.id = "maglog.wizard.cancel";
    m.caption = "Warning!";
    m.text = "MagLog Summary report  will not be generated if you cancel this wizard. ||Are you SURE you wish to Cancel now?";
    m.icon = ui::Icon::Question;
    m.buttons = ui::Yes | ui::No;
    m.defaultButton = ui::No;
    return ui::current().message(m) == ui::Yes;
}

// The caption of the wizard's pages and messages.
std::string WizardCaption() { return TrimmedRight(dict::SYSTEMID::RECORD.Product1) + " eFile Log Report"; }

// The lists are built from the counter and the tag stores, and members are initialised in
// declaration order, so those must stay declared above the lists. Both filer lists work on the one
// store for set 75: filers tagged by PCode and filers tagged by EIN are the same selection.
struct Lists {
    std::int64_t TagLoopCount = 0;
    DictTagStore filers{kFilerTags}, forms{kFormTypeTags}, sessions{kSessionTags};
    ui::TaggedList pcode{withCaption(FilersByPCodeOptions("maglog.wizard.TABSELECTFILERSPCODE")), FilersByPCodeColumns(), filers, TagLoopCount};
    ui::TaggedList ein{einOptions(), FilersByEINColumns(), filers, TagLoopCount};
    ui::TaggedList formTypes{listOptions("maglog.wizard.TABSELECTFORMS", FormTypeRows), FormTypeColumns(), forms, TagLoopCount};
    ui::TaggedList sessionList{listOptions("maglog.wizard.TABSELECTSESSION", SessionRows), SessionColumns(), sessions, TagLoopCount};

    static ui::TaggedListOptions listOptions(std::string id, std::vector<ui::ListRow> (*source)()) {
        ui::TaggedListOptions o;
        o.id = std::move(id);
        o.source = source;
        return withCaption(std::move(o));
    }
    static ui::TaggedListOptions withCaption(ui::TaggedListOptions o) {
        o.caption = WizardCaption();
        return o;
    }
    // In FilerID order, its locator on the FilerID (not a column of the list).
    static ui::TaggedListOptions einOptions() {
        ui::TaggedListOptions o = listOptions("maglog.wizard.TABSELECTFILERSEIN", FilersByEINRows);
        o.advancing = false;
        o.untagAllViewOnly = true;
        o.locateById = true;
        return o;
    }
    // The null result is how the wizard's loop recognises a tab without a list, so a new list tab
    // must be added here and to the headings in TabContents.
    ui::TaggedList* of(const std::string& tab) {
        if (tab == "TABSELECTFILERSPCODE") return &pcode;
        if (tab == "TABSELECTFILERSEIN") return &ein;
        if (tab == "TABSELECTFORMS") return &formTypes;
        if (tab == "TABSELECTSESSION") return &sessionList;
        return nullptr;
    }
};

// The tests run from the named tabs to the confirm text, which is what remains when none matches.
// Only that last branch reads the summary, so the pointer must be valid for the confirm tab and
// for any tab not named here.
std::string TabContents(const std::string& tab, MagLogWizardState& w, ui::TaggedList* list, const WizardSummary* summary) {
    if (tab == "TABINTRO")
        return "Using this Wizard...|About the Electronic File Log Report generation process...|"
               "Click on the 'Next' button to begin the wizard.  If you wish to go back to a previous step, you can press the 'Back' button at any time.|"
               "Next, based on your selection criteria, you will be asked to select one or more EIN(S), PCode(s) and form types to include in your report.|"
               "Finally, based on your selection criteria, a report will be produced.|"
               "The first step is to specify how your totals will be sorted and grouped.";
    if (tab == "TABSELECTCRITERIA")
        return "Select the report option for this report|Choosing one of the following options will determine how your report is processed.|"
               "All Electronic File Sessions for:|1 One or more Filers (By PCode): Filters the report for only selected PCode(s).|"
               "2 One or more Filers  (By EIN): Filters the report for only selected EIN(s).|"
               "3 One or more FormTypes: Filters the report for only selected form type(s).|"
               "4 One or more Session ID's: Filters the report for only selected log session id(s).";
    if (list != nullptr) {
        static const std::map<std::string, std::string> heads = {
            {"TABSELECTFILERSPCODE", "Select the Filers (PCode) you want to include in your report..."},
            {"TABSELECTFILERSEIN", "Select the Filers (EIN) you want to include in your report..."},
            {"TABSELECTFORMS", "Select the Form types you want to include in your report..."},
            {"TABSELECTSESSION", "Select the Session Log for this report...|This screen will allow you to select one or more sessions for this report."}};
        // The lookup throws for a tab without a heading. It holds because Lists::of returns a list
        // for exactly the four tabs that are keys of this map.
        return heads.at(tab) +
               "|To select records, you can left click in the 'Tag' column to tag and untag records, right-click in the browse for a tag menu, or you can use the buttons below the browse.|" +
               list->describe();
    }
    if (tab == "TABSELECTDATERANGE")
        return "Select the Date Range for this report...|This screen will allow you to select a date range for this report.|"
               "Select a Date Range to limit the Report";
    (void)w;
    return "Please confirm the settings below before creating the report|Process Type: eFile Log Report|Selected Filers: " +
           summary->SummaryFilers + "|Selected Form type: " + summary->SummaryForms + "|Group/Sort by: " + summary->SummaryGroupBy +
           "|Date Range: " + summary->SummaryDateRange + "|If you would like to change any options, press the Back button now.|"
           "Click on FINISH when you are ready to begin creating your log report.";
}

}  // namespace

// Each turn of the loop shows the current tab, stores its fields and then obeys the pressed
// button. Moving only changes the sheet's current tab; the next turn draws it. A "continue" shows
// the same tab again with whatever has been stored so far. The loop is left by a confirmed cancel
// or after Finish has run the report.
void MagLogReportWizard() {
    dict::ErrorClass& errors = base::ErrorsInUse();
    std::string previous = errors.GetProcedureName();
    errors.SetProcedureName("MagLogReportWizard");
    // Puts the caller's procedure name back however the wizard ends: by Cancel, after Finish or by
    // an exception. It holds its own copy of the name.
    struct Restore {
        dict::ErrorClass& e;
        std::string name;
        ~Restore() { e.SetProcedureName(name); }
    } restore{errors, previous};

    // Ask: every tag set of the wizard starts empty.
    for (LONG set : {kFormTypeTags, kFilerTags, kFilerTags, kSessionTags}) dict::NEWTAG::PTRM(set);
    dict::GlobalRequest = 0;
    dict::GlobalResponse = 0;
    OpenedFile filers("Filers"), sessions("Form4804"), logs("MagLog"), forms("SysForms");

    MagLogWizardState w;
    Lists lists;
    // This has to follow the emptying of the tag sets above, so that the lists start from empty
    // selections.
    for (ui::TaggedList* l : {&lists.pcode, &lists.formTypes, &lists.ein, &lists.sessionList}) l->reset();
    const std::string caption = WizardCaption();
    ui::WizardSheet& sheet = w.sheet();
    WizardSummary summary;
    for (;;) {
        // A copy, because the page's live test and the field handling below need the tab that was
        // shown, while Back and Next move the sheet.
        const std::string tab = sheet.current();
        ui::TaggedList* list = lists.of(tab);
        if (list != nullptr) list->reset();
        sheet.nextShown = tab != "TABCONFIRM";
        sheet.finishShown = tab == "TABCONFIRM";
        // A page's answer sets its fields and presses its button at once: where the fields decide
        // whether Next may be pressed (the report type, a list's tags), Next is offered and moves
        // on only when, with the fields applied, its condition holds; otherwise the tab stays.
        sheet.nextEnabled = w.NextAllowed() || tab == "TABSELECTCRITERIA" || list != nullptr;
        // Rebuilt each time the confirm tab is shown, so going back and changing a choice is
        // reflected. The filter and order made here are the ones Finish hands to the report.
        if (tab == "TABCONFIRM") summary = UpdateWizardSummary(w.Selection());
        StepTexts step = MagLogWizardState::StepTextsOf(tab);
        std::vector<ui::Field> fields;
        std::vector<std::string> extras;
        if (tab == "TABSELECTCRITERIA") {
            // "0" stands for no choice yet: it is the starting value, and the live test below
            // keeps Next closed while it is selected.
            fields.push_back({"ReportType", "All Electronic File Sessions for (1 to 4)", ui::Field::Kind::Choice,
                              std::to_string(w.ReportType), {"0", "1", "2", "3", "4"}});
            fields.push_back({"GenAddlSubtotsByEIN", "Group and generate additional subtotals by EIN", ui::Field::Kind::Check,
                              w.GenAddlSubtotsByEIN ? "1" : "0", {}});
        } else if (tab == "TABSELECTDATERANGE") {
            fields.push_back({"DateFrom", "Date From:", ui::Field::Kind::Text, DateText(w.DateFrom), {}});
            fields.push_back({"DateThru", "Date Thru:", ui::Field::Kind::Text, DateText(w.DateThru), {}});
            for (ui::Field& f : fields) f.check = dateProblem;
            extras.push_back("Set Date Range");
        } else if (list != nullptr) {
            fields = list->fields();
            extras.push_back("Apply");  // a list action that stays on the tab
        }
        const std::string id = "maglog.wizard." + tab;
        ui::Dialog page = sheet.page(id, caption, step.title + "|" + step.text + "||" + TabContents(tab, w, list, &summary), fields, extras);
        page.windowModule = "KelRpt$KelRpt033";
        page.windowLabel = "P24$WINDOW";
        page.list = list;
        page.windowPages = {"?" + tab};
        // A window re-tests Next at every event: the report option as the window holds it, a
        // list's tags as its tag set holds them (each tag action shows the page again).
        page.live = [&w, tab](const std::map<std::string, std::string>& values, const std::string&) {
            ui::PageState st;
            if (tab == "TABSELECTCRITERIA") {
                auto it = values.find("ReportType");
                // The window's value is tested, not w.ReportType, which is set only after the page
                // has been answered. With no such field in the values, Next stays closed.
                st.nextAllowed = it != values.end() && it->second != "0";
            } else {
                st.nextAllowed = w.NextAllowed();
            }
            return st;
        };
        if (tab == "TABCONFIRM")
            page.windowTexts = {{"?WIZARDFORM", "eFile Log Report"},
                                {"?SUMMARYFILERS", summary.SummaryFilers},
                                {"?SUMMARYFORMS", summary.SummaryForms},
                                {"?SUMMARYGROUPBY", summary.SummaryGroupBy},
                                {"?SUMMARYDATERANGE", summary.SummaryDateRange}};
        std::optional<ui::DialogAnswer> answer = ui::current().dialog(page);
        // A dialog that returns no answer is treated as Cancel, so closing the page asks the same
        // question as the button.
        std::string pressed = answer ? ui::WizardSheet::pressed(page, *answer) : std::string("Cancel");
        // Handled before any field is stored: if the user then answers No, the tab comes back with
        // the values stored earlier, not those just entered.
        if (pressed == "Cancel") {
            if (CancelConfirmed()) return;
            continue;
        }
        // The window's values into their variables.
        if (tab == "TABSELECTCRITERIA") {
            // Goes through the setter because the report type also decides which tabs are shown.
            // Storing the field alone would leave the sheet on the tabs of the previous type.
            w.SetReportType(static_cast<BYTE>(std::stoi(fieldOf(*answer, "ReportType", std::to_string(w.ReportType)))));
            // Unlike the report type, a missing check box counts as not ticked instead of keeping
            // its old value.
            w.GenAddlSubtotsByEIN = fieldOf(*answer, "GenAddlSubtotsByEIN", "0") == "1" ? 1 : 0;
        } else if (tab == "TABSELECTDATERANGE") {
            // Both dates go into locals first, so a refused range leaves the stored dates as they
            // were. This runs for every button but Cancel, so Back is held on this tab too until
            // the dates read and are in order.
            auto from = readDateField(fieldOf(*answer, "DateFrom", DateText(w.DateFrom)));
            auto thru = readDateField(fieldOf(*answer, "DateThru", DateText(w.DateThru)));
            std::string refused;
            // Order is tested only when both dates are given. A From with a blank Thru passes this
            // test, equal dates pass, and a Thru one day before the From is refused.
            if (!from || !thru) refused = "The dates must be written as mm/dd/yyyy (or left blank).";
            else if (*from != 0 && *thru != 0 && *thru < *from)
                refused = "The Date Thru (" + DateText(*thru) + ") lies before the Date From (" + DateText(*from) + ").";
            if (!refused.empty()) {
                ui::refuse(id, refused);
                continue;
            }
            w.DateFrom = *from;
            w.DateThru = *thru;
            // The typed dates are stored before this call, so it receives them instead of the
            // older ones. The tab is then shown again with the dates that w holds.
            if (pressed == "Set Date Range") {
                glo::GetRuntimeDateRange("Select Log Report Date range.  The Log Report will be limited to the range selected. ", w.DateFrom,
                                         w.DateThru);
                continue;
            }
        } else if (list != nullptr) {
            // The list's answer is applied before the button is looked at, so tags set together
            // with Next count in its test below, and Back keeps them.
            list->take(*answer, id);
            if (pressed == "Apply") continue;
        }
        if (pressed == "Back") {
            sheet.back();
        } else if (pressed == "Next") {
            // Tested again on the stored values, because Next may have been offered before the
            // page's fields were applied. On a list tab without a tag the user gets the reason and
            // stays there.
            if (w.NextAllowed()) sheet.next();
            else ui::refuse(id, w.WhyNextIsDisabled());
        } else if (pressed == "Finish") {
            const MagLogSelection s = w.Selection();
            // The selection and the summary still match here: the confirm tab has no fields, so
            // nothing has changed since the summary was built for this page. The 0 fills the
            // report's unused parameter.
            MagLogReport(s.ReportType, s.GenAddlSubtotsByEIN, 0, s.DateFrom, s.DateThru, summary.Filter.LogFilter, summary.Filter.LogOrder);
            return;
        }
    }
}

}  // namespace kel::reports::filing
