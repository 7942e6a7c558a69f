// The balancing wizard's pages as dialog prompts: what each page shows, its fields with their
// option texts, and how an answer becomes accepted controls and a pressed button.
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "platform/runtime/dates.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/text.h"
#include "reports/balancing/wizard/balance_report_wizard.h"

namespace kel::reports::balancing {

namespace ui = kel::ui;

namespace {

// Pairs the text a prompt shows with the value BalancingWizard::accept takes. Both pointers are
// borrowed: the tables below point at literals, but the report choice in pageOf points into the
// wizard's own strings, so such a list must not outlive them or a change to them.
struct Option {
    const char* text;
    const char* value;
};

const std::vector<Option> kSortOrders = {{"Ascending", "Asc"}, {"Descending", "Desc"}};
const std::vector<Option> kFilerChoices = {{"ALL Filers", "1"}, {"Selected Filers", "2"}};
// The order is the order shown, not that of the values: "Originals (All )" stands second but has
// value 3. Code must therefore go through textOf and valueOf and never use the position as the
// value.
const std::vector<Option> kCorrections = {{"Originals (Not Corrected)", "0"},
                                          {"Originals (All )", "3"},
                                          {"Corrections", "1"},
                                          {"Originals & Corrections", "2"}};
const std::vector<Option> kFiledOriginals = {
    {"(Filed & Not Filed) Using Federal Filing Date Only for all filed Records", "2"},
    {"(Filed & Not Filed) Using Federal or State Filing Date for Filed Records", "0"},
    {"(Filed Forms only) Originals filed before Cutoff Date, Late Originals filed on or after Cutoff Date", "1"}};
const std::vector<Option> kComprehensive = {{"Default", "0"}, {"Comprehensive", "1"}};

std::vector<std::string> textsOf(const std::vector<Option>& options) {
    std::vector<std::string> out;
    for (const Option& o : options) out.push_back(o.text);
    return out;
}

// A value that is not in the list falls back to the first option, so a choice field always shows
// one of its own texts. The list must not be empty, as front() has nothing to return then.
std::string textOf(const std::vector<Option>& options, const std::string& value) {
    for (const Option& o : options)
        if (value == o.value) return o.text;
    return options.front().text;
}

// The reverse of textOf, by exact match including inner blanks, as in "Originals (All )". An
// unknown text gives an empty string here, not the first option.
std::string valueOf(const std::vector<Option>& options, const std::string& text) {
    for (const Option& o : options)
        if (text == o.text) return o.value;
    return {};
}

// The field carries the text of the current value, not the value itself. applyFields later
// compares the answer with this text to see whether the user changed the choice.
ui::Field choice(std::string name, std::string label, const std::vector<Option>& options, const std::string& value) {
    return {std::move(name), std::move(label), ui::Field::Kind::Choice, textOf(options, value), textsOf(options)};
}

ui::Field check(std::string name, std::string label, int value) {
    return {std::move(name), std::move(label), ui::Field::Kind::Check, value ? "1" : "0", {}};
}

// Day 0 means no cutoff date and shows as blank; WizardDate turns a blank back into 0, so an
// untouched empty date survives the round trip.
std::string dateText(LONG day) { return day ? kel::rt::formatPicture("@d17", static_cast<std::int64_t>(day)) : ""; }

std::string str(int v) { return std::to_string(v); }

// Builds the prompt for the current page from the wizard's state alone and changes nothing in it.
// The field names are the control names that applyFields passes on, and their order is the order
// in which changes take effect. The dialog keeps references to the wizard (the live function and,
// on the filer page, the list), so it must not outlive it.
ui::Dialog pageOf(BalancingWizard& w) {
    const std::string& p = w.page();
    std::string text = w.stepTitle + "|" + w.stepInfo;
    std::vector<ui::Field> fields;
    std::vector<std::string> extra;
    if (p == BalancingWizard::Intro) {
        text += "|Using this Wizard...|About the Balancing Report generation process...|" + w.promptIntroStep1 +
                "|Next, indicate if you wish to see all original forms or just those forms that have been filed."
                "|Finally, choose to process all Filers or selected Filers.";
    } else if (p == BalancingWizard::SelectFormType) {
        text += "|Only one type of tax form can be processed at a time.|" + w.currentForm;
        extra.push_back("&Select Form");  // Alt+S
    } else if (p == BalancingWizard::QuickOptions) {
        if (w.kind == 0) {
            // The leading empty choice lets a level be left blank or cleared again; for level 1 it
            // also turns Next off.
            std::vector<std::string> descs = {""};
            for (const GroupByChoice& c : w.GroupByChoiceQueue) descs.push_back(c.DESCRIPTION);
            static const char* labels[] = {"Sort/Group Level 1: (This is required)", "Sort/Group Level 2:",
                                           "Sort/Group Level 3:", "Sort/Group Level 4:"};
            // Control names count from 1 while the arrays count from 0: i = 0 gives GROUPBYDESC_1
            // and SORTORDERSELECTOR_1.
            for (std::size_t i = 0; i < 4; ++i) {
                fields.push_back({"GROUPBYDESC_" + str(int(i) + 1), labels[i], ui::Field::Kind::Choice, w.groupByDesc[i], descs});
                fields.push_back(choice("SORTORDERSELECTOR_" + str(int(i) + 1), "Sort order", kSortOrders, w.sortOrder[i]));
            }
            fields.push_back(check("PAGEBREAK", "Start a new page whenever Level 1 changes", w.pageBreak));
        } else {
            text += "|By selecting the Comprehensive Report Type you select to process Originals, Late Originals and "
                    "Corrections. If Report Type Default is selected, only Original records will be processed.";
            ui::Field cutoff{"CUTOFFDATE", "Report Cutoff Date:", ui::Field::Kind::Text, dateText(w.cutoffDate), {}};
            // With this check the field itself can turn down a bad text, before WizardDate would
            // throw on it in applyFields.
            cutoff.check = WizardDateProblem;
            fields.push_back(std::move(cutoff));
            fields.push_back(check("PAGEBREAK94X", "Start a new page whenever the EIN changes", w.pageBreak));
            fields.push_back(choice("ISCOMPREHENSIVE", "Report Type", kComprehensive, str(w.isComprehensive)));
            // Choice 2 belongs to the state report: with the federal one it is not offered.
            // A window offers it as the state report is chosen.
            std::vector<Option> filed;
            for (const Option& o : kFiledOriginals)
                if (w.filedOriginals2Shown || std::string(o.value) != "2") filed.push_back(o);
            // This field stands before PROCFEDERAL, so it is also applied first. That is why
            // applyFields has to look ahead at the report choice when it judges choice 2.
            fields.push_back(choice("FILEDORIGINGAL", "Originals", filed, str(w.filedOriginals)));
            if (!w.filedOriginals2Shown) fields.back().windowOptions = {textOf(kFiledOriginals, "2")};
            // The options borrow the wizard's two texts only for this block; choice copies them
            // into the field's strings.
            const std::vector<Option> federal = {{w.procFederalText.c_str(), "1"}, {w.procStateText.c_str(), "0"}};
            fields.push_back(choice("PROCFEDERAL", "Report", federal, str(w.procFederal)));
            extra.push_back("Calendar");
        }
        fields.push_back(choice("SELECTOPTION", "Choose a method for selecting eligible records", kFilerChoices, str(w.selectOption)));
    } else if (p == BalancingWizard::SelectFilers) {
        text += "|Select the Filers you want to include in your report...|" + w.filerList().describe();
        // The list supplies its own fields and also takes the answer to them, so none of their
        // names appear in applyFields.
        fields = w.filerList().fields();
        extra.push_back("Apply");
    } else if (p == BalancingWizard::Corrections) {
        text += "|Select the type of forms to process for this report";
        // The forms choice must come before the check box: it decides whether the box is shown,
        // and applyFields works in this order.
        fields.push_back(choice("ISCORRECTIONS", "Forms", kCorrections, str(w.isCorrections)));
        fields.push_back(check("FILEDONLY", "   Only Filed Originals", w.filedOnly));
    } else if (p == BalancingWizard::GenExport) {
        text += "|" + w.promptCreateExport +
                "|The file will automatically named with the report type plus \"Balancing Report\" plus the date and "
                "time plus \".XLS\", and will be placed in the folder specified below.|" + w.promptExportExample;
        // The export box comes first so that one answer can tick it and also fill in the two
        // controls it enables.
        fields.push_back(check("GENEXPORTFILE", "Check this box to create the Balancing report export file", w.genExportFile));
        fields.push_back(check("OPENEXCELFILES", "Open created export file(s)", w.openExcelFiles));
        fields.push_back({"GENFILEPATH", "Specify the folder where the export file should be created", ui::Field::Kind::Text,
                          w.genFilePath, {}});
        extra.push_back("Lookup");  // enabled with the export box, which the same answer may check
    } else if (p == BalancingWizard::Confirm) {
        text += "|Please confirm the settings below before starting the generation process.|Process Type: " +
                w.summaryWizardForm + "|Selected Filers: " + w.summaryFilers + "|Selected Form type: " + w.summaryForms +
                "|" + w.summaryGroupByLabel + " " + w.summaryGroupBy +
                "|If you would like to change any options, press the Back button now.";
    }
    // Next is offered while it shows; its condition is tested after the answer's fields took
    // effect, as a window tests it at the event after a control changed.
    ui::WizardSheet sheet = w.sheet();
    // This is set on a copy; the wizard's own sheet is left as it is, and RunBalancingWizard tests
    // the real condition before it calls pressNext.
    sheet.nextEnabled = true;
    ui::Dialog d = sheet.page("balancing.wizard." + p, w.windowTitle, text, std::move(fields), extra);
    d.windowModule = "KelRpt$KelRpt032";
    d.windowLabel = "P22$WINDOW";
    if (p == BalancingWizard::SelectFilers) d.list = &w.filerList();
    // For a UI that draws the window: the page of the layout, the texts set at run time and the
    // controls shown that the layout hides.
    static const std::map<std::string, std::string> tabs = {
        {BalancingWizard::Intro, "?TABINTRO"},           {BalancingWizard::SelectFormType, "?TABSELECTFORMTYPE"},
        {BalancingWizard::QuickOptions, "?TABQUICKOPTIONS"}, {BalancingWizard::SelectFilers, "?TABSELECTFILERS"},
        {BalancingWizard::Corrections, "?TABCORRECTIONS"}, {BalancingWizard::GenExport, "?TABGENEXPORT"},
        {BalancingWizard::Confirm, "?TABCONFIRM"}};
    // A page without an entry in the table makes at() throw std::out_of_range, so a new page needs
    // its tab added above.
    d.windowPages = {tabs.at(p)};
    if (p == BalancingWizard::QuickOptions) d.windowPages.push_back(w.kind == 0 ? "?TABOPTIONSBALANCING" : "?TABOPTIONS94X");
    d.windowTexts = {{"?STEPTITLESTRING", w.stepTitle},
                     {"?STEPINFOSTRING", w.stepInfo},
                     {"?PROMPTINTROSTEP1", w.promptIntroStep1},
                     {"?CURRENTFORM", w.currentForm},
                     {"?PROMPTCREATEEXPORT", w.promptCreateExport},
                     {"?PROMPTEXPORTEXAMPLE", w.promptExportExample},
                     {"?WIZARDFORM", w.summaryWizardForm},
                     {"?SUMMARYFILERS", w.summaryFilers},
                     {"?SUMMARYFORMS", w.summaryForms},
                     {"?STRINGSUMMARYGROUPBY", w.summaryGroupByLabel},
                     {"?SUMMARYGROUPBY", w.summaryGroupBy}};
    // A window reacts to its controls before the answer is taken: Next follows the page's
    // condition on the values it holds, ticking the export box loads the saved folder, and
    // "Only Filed Originals" shows with "Originals (All )" (unticked at every choice). The answer
    // then goes through applyFields as from every UI.
    d.live = [&w, p](const std::map<std::string, std::string>& values, const std::string& changed) {
        // A field missing from the values reads as empty, so the comparisons below simply fail
        // instead of throwing.
        auto at = [&values](const char* name) {
            auto it = values.find(name);
            return it == values.end() ? std::string() : it->second;
        };
        auto blank = [](const std::string& t) { return rt::trimSpaces(t).empty(); };
        ui::PageState st;
        if (p == BalancingWizard::QuickOptions) {
            // The 94x options never hold Next back, while the general report needs a group-by
            // choice at level 1.
            st.nextAllowed = w.kind == 1 || !blank(at("GROUPBYDESC_1"));
            if (w.kind == 1) {
                // The state report shows filed-originals choice 2 and its text; the federal one
                // hides both and turns choice 2 into 1.
                const bool state = at("PROCFEDERAL") == w.procStateText;
                st.shown["?FILEDORIGINGAL:RADIO3"] = st.shown["?PROMPT33"] = state;
                if (!state && at("FILEDORIGINGAL") == textOf(kFiledOriginals, "2"))
                    st.values["FILEDORIGINGAL"] = textOf(kFiledOriginals, "1");
            }
        } else if (p == BalancingWizard::SelectFilers) {
            // This page asks the wizard itself, since its condition is not worked out from the
            // field values passed in.
            st.nextAllowed = w.nextEnabled();
        } else if (p == BalancingWizard::Corrections) {
            st.shown["?FILEDONLY"] = at("ISCORRECTIONS") == textOf(kCorrections, "3");
            if (changed == "ISCORRECTIONS") st.values["FILEDONLY"] = "0";
        } else if (p == BalancingWizard::GenExport) {
            std::string folder = at("GENFILEPATH");
            // The loaded folder also goes into the local variable, so the next line judges the new
            // text. With the old one, ticking the box over an empty path would keep Next off even
            // though a saved folder was just filled in.
            if (changed == "GENEXPORTFILE" && at("GENEXPORTFILE") == "1") st.values["GENFILEPATH"] = folder = SavedExportFolder();
            st.nextAllowed = at("GENEXPORTFILE") != "1" || !blank(folder);
        }
        return st;
    };
    if (w.filedOnlyShown) d.windowShown.push_back("?FILEDONLY");
    if (w.filedOriginals2Shown) d.windowShown.push_back("?PROMPT33");
    return d;
}

// The fields that changed, in page order, as accepted controls. False when one of them is refused
// (ui::refuse has said why): the rest of the answer, its button too, is not taken.
bool applyFields(BalancingWizard& w, const ui::Dialog& d, const ui::DialogAnswer& a) {
    // The list takes the whole answer itself. True lets the caller go on to the button, so one
    // answer can both change tags and press Next.
    if (w.page() == BalancingWizard::SelectFilers) {
        w.filerList().take(a, d.id);
        return true;
    }
    // Walking the dialog's fields, not the answer's map, gives page order; the map would give
    // alphabetical order and could apply a dependent control before the one that enables it.
    for (const ui::Field& f : d.fields) {
        auto it = a.fields.find(f.name);
        // An absent field counts as unchanged. The comparison is with the value shown, so a
        // control that an earlier accept altered is not set back by the old text the answer still
        // carries.
        if (it == a.fields.end() || it->second == f.value) continue;
        const std::string& v = it->second;
        const std::string& n = f.name;
        if (n.rfind("SORTORDERSELECTOR_", 0) == 0) w.accept(n, valueOf(kSortOrders, v));
        else if (n == "SELECTOPTION") w.accept(n, valueOf(kFilerChoices, v));
        else if (n == "ISCORRECTIONS") w.accept(n, valueOf(kCorrections, v));
        else if (n == "ISCOMPREHENSIVE") w.accept(n, valueOf(kComprehensive, v));
        else if (n == "PROCFEDERAL") w.accept(n, v == w.procFederalText ? "1" : "0");
        else if (n == "FILEDORIGINGAL") {
            // Choice 2 belongs to the state report, which the same answer may choose.
            const auto report = a.fields.find("PROCFEDERAL");
            // Without a report choice in the answer, the wizard's present one decides. Example:
            // the federal report is set and one answer brings choice 2 together with the state
            // text; state is true, so choice 2 is accepted here and PROCFEDERAL follows a moment
            // later.
            const bool state = report != a.fields.end() ? report->second == w.procStateText : w.procFederal == 0;
            if (valueOf(kFiledOriginals, v) == "2" && !state) {
                ui::refuse(d.id, "\"" + v + "\" is offered only with the state report");
                // Controls accepted earlier in this answer stay in effect; the page is then built
                // again from the state they left.
                return false;
            }
            w.accept(n, valueOf(kFiledOriginals, v));
        } else if (n == "FILEDONLY") {
            // A choice other than "Originals (All )" earlier in this answer unticked and hid it.
            if (!w.filedOnlyShown && v == str(w.filedOnly)) continue;
            if (!w.filedOnlyShown) {
                ui::refuse(d.id, "\"Only Filed Originals\" is offered only with \"Originals (All )\"");
                return false;
            }
            w.accept(n, v);
        } else if (n == "OPENEXCELFILES" || n == "GENFILEPATH") {
            // Unticking the export box (earlier in this answer) empties both, as the window does:
            // only a value they cannot have while it is unticked is refused.
            const std::string now = n == "GENFILEPATH" ? w.genFilePath : str(w.openExcelFiles);
            if (!w.exportControlsEnabled && v == now) continue;
            if (!w.exportControlsEnabled) {
                ui::refuse(d.id, n + " is disabled while the export box is unchecked");
                return false;
            }
            w.accept(n, v);
        } else if (n == "CUTOFFDATE") {
            // The control takes a day number as text, so a cleared date arrives as "0".
            w.accept(n, std::to_string(WizardDate(d.id, v)));
        } else {
            // The remaining controls, such as GROUPBYDESC_n and the page-break and export boxes,
            // already carry the value accept expects.
            w.accept(n, v);
        }
    }
    return true;
}

// The day number of a month/day/year text; none when it is not one.
std::optional<LONG> dayOf(const std::string& t) {
    int m = 0, d = 0, y = 0;
    char s1 = 0, s2 = 0, extra = 0;
    // Exactly five conversions must succeed. "3/15/2024" gives five; "3/15" stops at three;
    // "3/15/2024x" fills extra and gives six; "3-15-2024" gives five but fails on the separators.
    // The calendar test comes last, when all three numbers are set.
    if (std::sscanf(t.c_str(), "%d%c%d%c%d%c", &m, &s1, &d, &s2, &y, &extra) != 5 || s1 != '/' || s2 != '/' ||
        !kel::rt::isValidDate(y, m, d))
        return std::nullopt;
    return kel::rt::dayNumber(y, m, d);
}

}  // namespace

std::string WizardDateProblem(const std::string& text) {
    const std::string t = std::string(rt::trimSpaces(text));
    // Blank is accepted because the cutoff date is optional.
    if (t.empty() || dayOf(t)) return {};
    return "\"" + t + "\" is not a date the calendar can take (month/day/year)";
}

LONG WizardDate(const std::string& promptId, const std::string& text) {
    const std::string t = std::string(rt::trimSpaces(text));
    if (t.empty()) return 0;
    if (std::string why = WizardDateProblem(t); !why.empty()) throw ui::ScriptError(promptId + ": " + why);
    // The check above has already thrown for any text dayOf cannot read, so the optional holds a
    // value here.
    return *dayOf(t);
}

void RunBalancingWizard(BalancingWizard& w) {
    for (int prompts = 0; !w.closed(); ++prompts) {
        // Every pass counts, including refused answers and a cancel that was not confirmed. Passes
        // 0 to 199 each show a page, and the next one throws.
        if (prompts == 200)
            throw kel::Error("the balancing wizard got no answer that ends it after 200 pages (last page: " + w.page() + ")");
        // Built anew on each pass, so the page shows what the last answer changed and applyFields
        // compares against current values.
        ui::Dialog d = pageOf(w);
        std::optional<ui::DialogAnswer> a = ui::current().dialog(d);
        if (!a) {
            // No answer acts like the close box. If the wizard stays open, the loop shows the same
            // page again.
            w.requestClose();
            continue;
        }
        // Fields go in before the button is looked at, so Next, Finish and Lookup act on the
        // values of this same answer.
        if (!applyFields(w, d, *a)) continue;
        std::string button = ui::WizardSheet::pressed(d, *a);
        if (button == "Back") w.pressBack();
        else if (button == "Next") {
            if (w.nextEnabled()) w.pressNext();
            else ui::refuse(d.id, w.whyNextIsDisabled());
        }
        else if (button == "Finish") w.pressFinish();
        else if (button == "Select Form") w.pressSelectForm();
        else if (button == "Calendar") w.pressCalendar();
        else if (button == "Lookup") {
            if (!w.exportControlsEnabled) ui::refuse(d.id, "the folder button is disabled while the export box is unchecked");
            else w.pressLookupFile();
        }
        else if (button == "Cancel") w.requestClose();
    }
}

}  // namespace kel::reports::balancing
