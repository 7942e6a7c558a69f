// The balancing wizard's state after each step, without a UI between: pages, texts, Next rules,
// messages, the summary and what Finish hands the reports.
#include "platform/runtime/dates.h"
#include "platform/runtime/ini.h"
#include "platform/runtime/picture.h"
#include "tests/balancing_wizard/wizard_fixture.h"

using kel::test::WizardFixture;
namespace bal = kel::reports::balancing;
namespace dict = kel::dict;

namespace {

std::vector<std::string> visible(const bal::BalancingWizard& w) { return w.sheet().visiblePages(); }

// Walks Next until the page `to` (or the end).
void nextTo(bal::BalancingWizard& w, const std::string& to) {
    // A disabled Next leaves the page as it is, so a blocked walk would never end without the cap.
    // Eight presses are enough, as the longest run in these tests has six pages. The ASSERT
    // returns from this helper only, so after a failed walk the calling test goes on from the
    // wrong page.
    for (int i = 0; i < 8 && w.page() != to; ++i) w.pressNext();
    ASSERT_EQ(w.page(), to);
}

// The expected text is built from the same clock the wizard reads, so the tests hold on whatever
// day they run.
std::string todayText() { return kel::rt::formatPicture("@d17", static_cast<std::int64_t>(kel::rt::today())); }

}  // namespace

using WizardStates = WizardFixture;

// Which pages a run shows, by kind, program and the host's form type; the filer page only after
// "Selected Filers".
TEST_F(WizardStates, PagesByKindProgramAndHostFormType) {
    // The three numbers are the wizard kind, the ProgID and the host's form type; pages lists the
    // ids expected in the order they are shown.
    struct Case {
        int kind, progID, hostForm;
        std::vector<std::string> pages;
    } cases[] = {
        {0, 4, 10, {"intro", "selectform", "options", "corrections", "confirm"}},
        {0, 4, 20, {"intro", "options", "corrections", "confirm"}},
        {0, 6, 22, {"intro", "options", "corrections", "confirm"}},
        {1, 4, 10, {"intro", "options", "export", "confirm"}},
        {1, 5, 20, {"intro", "options", "export", "confirm"}},
        {7, 6, 0, {"intro", "options", "export", "confirm"}},  // any kind but 0 acts as 1
    };
    for (const Case& c : cases) {
        // Both globals are set before the wizard is built, because its pages and SelectedFormType
        // are checked right after construction, with no step between.
        dict::SYSTEMID::RECORD.ProgID = static_cast<kel::rt::BYTE>(c.progID);
        dict::ThreadMan::PrimaryFormType = static_cast<kel::rt::BYTE>(c.hostForm);
        bal::BalancingWizard w(static_cast<kel::rt::BYTE>(c.kind));
        EXPECT_EQ(visible(w), c.pages) << "kind " << c.kind << " form " << c.hostForm;
        EXPECT_EQ(w.page(), "intro");
        EXPECT_EQ(bal::SelectedFormType, c.hostForm);
    }
    // The last case left the host form type at 0. With 10 the kind-0 run has the selectform page
    // again, which the page list below expects.
    dict::ThreadMan::PrimaryFormType = 10;
    bal::BalancingWizard kind0(0);
    kind0.accept("GROUPBYDESC_1", "Tax State");  // no choices yet: page 2 builds them
    EXPECT_EQ(kind0.groupByColumn[0], "");
    nextTo(kind0, "options");
    // The Filer level has to come first: a kind-0 wizard turns "Selected Filers" down while no
    // level groups by Filer.
    kind0.accept("GROUPBYDESC_1", "Filer");
    // Here accept gets the stored value as text, 2 for "Selected Filers" and 1 for "ALL Filers",
    // where the scripted answers give the label.
    kind0.accept("SELECTOPTION", "2");
    EXPECT_EQ(visible(kind0), (std::vector<std::string>{"intro", "selectform", "options", "filers", "corrections", "confirm"}));
    // Going back to all filers takes the filer page out of the run at once, without another step
    // through the options page.
    kind0.accept("SELECTOPTION", "1");
    EXPECT_TRUE(kind0.sheet().hidden("filers"));
}

// The texts of the kind-1 wizard by program: report number, form set, export example, summary.
TEST_F(WizardStates, TextsOfThe941And945WizardByProgram) {
    struct Case {
        int progID;
        const char *wizardForm, *federal, *example, *summaryForms;
    } cases[] = {
        {5, "941 Balancing Report", "Process 941 Federal Balancing Report", "Example: 941 Balancing Report 6-15-2006 10-45AM.XLS", "Form W2"},
        {4, "945 Balancing Report", "Process 945 Federal Balancing Report",
         "Example: 945 1099 Balancing Report 6-15-2006 10-45AM.XLS", "1099Int, 1099Misc, 1099R, W-2G"},
        {6, "945 Balancing Report", "Process 945 Federal Balancing Report",
         "Example: 945 1042-S Balancing Report 6-15-2006 10-45AM.XLS", "Form 1042-S"},
    };
    for (const Case& c : cases) {
        // The program decides the texts during construction, so ProgID must be in place before the
        // wizard is built.
        dict::SYSTEMID::RECORD.ProgID = static_cast<kel::rt::BYTE>(c.progID);
        bal::BalancingWizard w(1);
        EXPECT_EQ(w.WizardForm, c.wizardForm);
        EXPECT_EQ(w.windowTitle, std::string("Quorvel ") + c.wizardForm);
        EXPECT_EQ(w.procFederalText, c.federal);
        EXPECT_EQ(w.promptExportExample, c.example);
        EXPECT_EQ(w.stepTitle, std::string("Welcome to the ") + c.wizardForm + " wizard");
        EXPECT_EQ(w.promptIntroStep1,
                  "The first step is to specify the Cutoff Date. If date is not specified it will be set as today.");
        EXPECT_EQ(w.cutoffDate, kel::rt::today());
        // Kind 1 can be walked to the end with nothing filled in: the cutoff date starts as today,
        // all filers are selected and the export box is off, so no Next is held back.
        nextTo(w, "confirm");
        EXPECT_EQ(w.summaryForms, c.summaryForms);
        // Kind 1 has no grouping to sum up, so this summary line holds the cutoff date instead of
        // column names.
        EXPECT_EQ(w.summaryGroupBy, todayText());
        EXPECT_EQ(w.summaryFilers, "ALL");
        // The last page trades Next for Finish, so the two are checked together.
        EXPECT_TRUE(w.finishShown);
        EXPECT_FALSE(w.sheet().nextShown);
    }
    // The loop ended with ProgID 6; the general wizard's export example also follows the program,
    // so it is put back to 4.
    dict::SYSTEMID::RECORD.ProgID = 4;
    bal::BalancingWizard general(0);
    EXPECT_EQ(general.WizardForm, "Balancing Report");
    EXPECT_EQ(general.promptExportExample, "Example: 1099 Balancing Report 6-15-2006 10-45AM.XLS");
    general.pressNext();
    EXPECT_EQ(general.stepTitle, "Select the type of Tax Form for the Balancing Report");
    EXPECT_EQ(general.currentForm, "Current Form Type: 1099-MISC");
}

// Each page's Next rule.
TEST_F(WizardStates, NextRulesOfTheOptionsFilerAndExportPages) {
    bal::BalancingWizard w(0);
    nextTo(w, "options");
    EXPECT_FALSE(w.nextEnabled()) << "kind 0 needs a level-1 column";
    w.pressNext();
    EXPECT_EQ(w.page(), "options") << "a disabled Next does nothing";
    w.accept("GROUPBYDESC_1", "Filer");
    EXPECT_TRUE(w.nextEnabled());
    w.accept("SELECTOPTION", "2");
    w.pressNext();
    EXPECT_EQ(w.page(), "filers");
    EXPECT_FALSE(w.nextEnabled()) << "no filer tagged";
    // The Next rule follows the tags as they change: tagging the highlighted row is enough to
    // enable it, with no accept call between.
    w.filerList().tagOne();
    EXPECT_TRUE(w.nextEnabled());

    bal::BalancingWizard k1(1);
    nextTo(k1, "export");
    EXPECT_TRUE(k1.nextEnabled());
    // Ticking the box enables the export controls and fills the folder from the settings. Nothing
    // is kept there yet, so the folder stays blank and Next is disabled until one is entered.
    k1.accept("GENEXPORTFILE", "1");
    EXPECT_TRUE(k1.exportControlsEnabled);
    EXPECT_EQ(k1.genFilePath, "") << "no key in the settings";
    EXPECT_FALSE(k1.nextEnabled());
    k1.accept("GENFILEPATH", "C:\\Exports");
    EXPECT_TRUE(k1.nextEnabled());
    k1.accept("OPENEXCELFILES", "1");
    // Unticking the box empties the folder and the open box with it, so no leftover export choice
    // can reach the report.
    k1.accept("GENEXPORTFILE", "0");
    EXPECT_EQ(k1.genFilePath, "");
    EXPECT_EQ(k1.openExcelFiles, 0);
    EXPECT_FALSE(k1.exportControlsEnabled);
}

// The group-by rules and their messages; "Selected Filers" needs a Filer level in kind 0.
TEST_F(WizardStates, GroupByLevelsAndTheirMessages) {
    // The answers are used in order, so they must follow the order in which the steps below raise
    // their messages. The promptIds check further down proves that these three were shown and no
    // others.
    answers(R"([{"id":"balancing.wizard.duplicate","button":"OK"},{"id":"balancing.wizard.blank","button":"OK"},
                {"id":"balancing.wizard.needfiler","button":"OK"}])");
    bal::BalancingWizard w(0);
    nextTo(w, "options");
    w.accept("GROUPBYDESC_1", "Source");
    // Level 2 repeats the column of level 1, so the duplicate message is shown and the level stays
    // blank.
    w.accept("GROUPBYDESC_2", "Source");
    EXPECT_EQ(w.groupByDesc[1], "");
    // Level 2 is still blank, so level 3 may not be filled: the levels must have no gap.
    w.accept("GROUPBYDESC_3", "Category");
    EXPECT_EQ(w.groupByDesc[2], "");
    w.accept("GROUPBYDESC_2", "Category");
    w.accept("GROUPBYDESC_3", "Tax State");
    EXPECT_EQ(w.groupByColumn, (std::array<std::string, 4>{"FormSource", "FormCategory", "Box17Str1", ""}))
        << "Tax State of 1099-MISC is Box17Str1";
    // None of the three levels is Filer, so the message is shown, the option falls back to 1 and
    // the filer page stays hidden.
    w.accept("SELECTOPTION", "2");
    EXPECT_EQ(w.selectOption, 1);
    EXPECT_TRUE(w.sheet().hidden("filers"));
    w.accept("GROUPBYDESC_2", "");
    EXPECT_EQ(w.groupByDesc, (std::array<std::string, 4>{"Source", "", "", ""})) << "a blank level clears the later ones";
    w.accept("GROUPBYDESC_1", "");
    EXPECT_EQ(w.groupByColumn, (std::array<std::string, 4>{}));
    EXPECT_EQ(promptIds(), (std::vector<std::string>{"balancing.wizard.duplicate", "balancing.wizard.blank",
                                                     "balancing.wizard.needfiler"}));

    // The levels are filled again from the top, each one different and with no gap, so no message
    // comes up and no further answer is needed.
    w.accept("GROUPBYDESC_1", "Source");
    w.accept("GROUPBYDESC_2", "Category");
    w.accept("GROUPBYDESC_3", "Filer");
    w.accept("SELECTOPTION", "2");
    w.pressNext();
    EXPECT_EQ(w.page(), "filers") << "with Filer as level 3 the filer page follows the options";
}

// A form picked with "Select Form" rebuilds the choices at once, so the levels follow it.
TEST_F(WizardStates, SelectFormRebuildsTheChoices) {
    answers(R"([{"id":"glo.formselect","value":"1099-R"}])");
    bal::BalancingWizard w(0);
    nextTo(w, "selectform");
    bal::BalancingWizard& ref = w;
    // Leaving the form page builds the choices for the form current at that moment, which gives
    // "Tax State" its first column, Box17Str1.
    ref.pressNext();
    ref.accept("GROUPBYDESC_1", "Tax State");
    EXPECT_EQ(ref.groupByColumn[0], "Box17Str1");
    ref.pressBack();
    // The level keeps its label "Tax State" while its column is looked up again for the new form,
    // from Box17Str1 to Box11Str1. A column left over from the old form would group by the wrong
    // box.
    ref.pressSelectForm();
    EXPECT_EQ(bal::SelectedFormType, 14);
    EXPECT_EQ(ref.currentForm, "Current Form Type: 1099-R");
    EXPECT_EQ(ref.groupByColumn[0], "Box11Str1");
}

// A choice that depends on another is reset when it is no longer offered. Filed-originals choice 2
// exists for the state report only and drops to 1 on the way back to federal; the filed-only box
// is shown for corrections choice 3 and is cleared when that choice is left.
TEST_F(WizardStates, FederalStateChoiceAndFiledOriginals) {
    bal::BalancingWizard w(1);
    EXPECT_FALSE(w.filedOriginals2Shown);
    w.accept("PROCFEDERAL", "0");
    EXPECT_TRUE(w.filedOriginals2Shown);
    w.accept("FILEDORIGINGAL", "2");
    w.accept("PROCFEDERAL", "1");
    EXPECT_EQ(w.filedOriginals, 1);
    EXPECT_FALSE(w.filedOriginals2Shown);

    bal::BalancingWizard k0(0);
    k0.accept("ISCORRECTIONS", "3");
    EXPECT_TRUE(k0.filedOnlyShown);
    k0.accept("FILEDONLY", "1");
    k0.accept("ISCORRECTIONS", "1");
    EXPECT_FALSE(k0.filedOnlyShown);
    EXPECT_EQ(k0.filedOnly, 0);
}

// Finish: the record and GroupByQueue of a general run; only the kind-0 fields are set.
TEST_F(WizardStates, FinishOfTheGeneralReport) {
    bal::BalancingWizard w(0);
    nextTo(w, "options");
    w.accept("GROUPBYDESC_1", "Filer");
    w.accept("SORTORDERSELECTOR_1", "Desc");
    w.accept("GROUPBYDESC_2", "Tax State");
    w.accept("PAGEBREAK", "1");
    w.accept("SELECTOPTION", "2");
    w.pressNext();
    // select counts rows from 0 and the list shows filers 1, 4, 3, 2, so row 3 is filer 2 and row
    // 2 is filer 3.
    w.filerList().select(3);  // Birch Supply, FilerID 2
    w.filerList().tagOne();
    w.filerList().select(2);  // Applied Corp, FilerID 3
    w.filerList().tagOne();
    w.pressNext();
    EXPECT_EQ(w.page(), "corrections");
    // This choice comes before FILEDONLY because it is what brings that box up.
    w.accept("ISCORRECTIONS", "3");
    w.accept("FILEDONLY", "1");
    w.pressNext();
    EXPECT_EQ(w.summaryFilers, "2 selected Filers");
    EXPECT_EQ(w.summaryGroupBy, "Filer, Tax State");
    EXPECT_EQ(w.summaryForms, "1099-MISC");
    // The ids come in FilerID order, not in the order of tagging: the scripted run tags 2 before 1
    // and still gets "1,2".
    EXPECT_EQ(w.filerListText, "2,3");
    w.pressBack();
    EXPECT_TRUE(w.sheet().nextShown) << "the corrections page restores Next";
    w.pressNext();
    w.pressFinish();
    ASSERT_EQ(called_, (std::vector<std::string>{"BalanceReport"}));
    EXPECT_EQ(got_.SELECTOPTION, 2);
    EXPECT_EQ(got_.SQLSELECTFILERS, "2,3");
    EXPECT_EQ(got_.PAGEBREAK, 1);
    EXPECT_EQ(got_.ISCORRECTIONS, 3);
    // The general report has no filed-originals field of its own; the ticked filed-only box
    // arrives here as 1.
    EXPECT_EQ(got_.FILEDORIGINALS, 1);
    EXPECT_EQ(got_.CUTOFFDATE, 0);
    // One sum checks that all five kind-1 fields were left at 0.
    EXPECT_EQ(got_.PROCFEDERAL + got_.PROCSTATE + got_.GENEXPORTFILE + got_.ISCOMPREHENSIVE + got_.OPENEXCELFILES, 0);
    ASSERT_EQ(bal::GroupByQueue.size(), 2u);
    EXPECT_EQ(bal::GroupByQueue[0].COLUMNNAME, "FilerID");
    EXPECT_EQ(bal::GroupByQueue[0].SORTORDER, "Desc");
    EXPECT_EQ(bal::GroupByQueue[1].COLUMNNAME, "Box17Str1");
    EXPECT_EQ(bal::GroupByQueue[1].COLUMNDESC, "Tax State");
    // The sort order of level 2 was never touched, so this is the default, while level 1 carries
    // the "Desc" chosen above.
    EXPECT_EQ(bal::GroupByQueue[1].SORTORDER, "Asc");
    EXPECT_TRUE(w.closed());
    EXPECT_TRUE(w.requestClose()) << "after Finish the wizard closes without a question";
}

// Finish of the 945 report (ProgID 4) and of the 941 report (ProgID 5): the record, the export
// folder with its separator, and the folder kept in the settings as entered.
TEST_F(WizardStates, FinishOfThe941And945Reports) {
    // folder is what the user enters and passed is what the report must receive. A missing
    // separator is added in the style of the path, a backslash for C:\Exports and a slash for
    // /srv/exports, and one already there is not doubled.
    struct Case {
        int progID;
        const char* folder;
        const char* passed;
        const char* report;
    } cases[] = {{4, "C:\\Exports", "C:\\Exports\\", "BalanceReport945"},
                 {5, "D:\\Out\\", "D:\\Out\\", "BalanceReport941"},
                 {4, "/srv/exports", "/srv/exports/", "BalanceReport945"}};
    for (const Case& c : cases) {
        dict::SYSTEMID::RECORD.ProgID = static_cast<kel::rt::BYTE>(c.progID);
        // The fixture collects report names across runs, so the list is emptied for each case or
        // the comparison below would also see the earlier ones.
        called_.clear();
        bal::BalancingWizard w(1);
        nextTo(w, "options");
        w.accept("CUTOFFDATE", "0");  // cleared: today
        w.accept("ISCOMPREHENSIVE", "1");
        // The state report must be chosen before filed-originals choice 2, which is not offered
        // with the federal one.
        w.accept("PROCFEDERAL", "0");
        w.accept("FILEDORIGINGAL", "2");
        w.pressNext();
        // The box is ticked before the folder is entered, because ticking brings back the folder
        // kept by the previous case, which the new entry then replaces.
        w.accept("GENEXPORTFILE", "1");
        w.accept("GENFILEPATH", c.folder);
        w.accept("OPENEXCELFILES", "1");
        w.pressNext();
        EXPECT_EQ(w.summaryGroupBy, todayText());
        w.pressFinish();
        ASSERT_EQ(called_, (std::vector<std::string>{c.report}));
        EXPECT_EQ(got_.SELECTOPTION, 1);
        EXPECT_EQ(got_.SQLSELECTFILERS, "");
        EXPECT_EQ(got_.CUTOFFDATE, kel::rt::today());
        EXPECT_EQ(got_.PROCFEDERAL, 0);
        EXPECT_EQ(got_.PROCSTATE, 1);
        EXPECT_EQ(got_.ISCOMPREHENSIVE, 1);
        EXPECT_EQ(got_.FILEDORIGINALS, 2);
        EXPECT_EQ(got_.ISCORRECTIONS, 0);
        EXPECT_EQ(got_.GENEXPORTFILE, 1);
        EXPECT_EQ(got_.OPENEXCELFILES, 1);
        EXPECT_EQ(got_.GENFILEPATH.str(), c.passed);
        // The settings keep the text as entered, without the added separator, and the 941 report
        // uses the same key as the 945 report.
        EXPECT_EQ(kel::rt::IniFile::load(ini_).get("Preferences", "945ReportPath", "?"), c.folder);
    }
    // The kept folder comes back when the box is checked again.
    bal::BalancingWizard again(1);
    // The last case kept /srv/exports, so a new wizard offers that folder, still without its
    // closing slash.
    again.accept("GENEXPORTFILE", "1");
    EXPECT_EQ(again.genFilePath, "/srv/exports");
}

// Closing before a report ran asks; No keeps every choice.
TEST_F(WizardStates, CancelAsksWhileNoReportRan) {
    // Each requestClose below uses one answer: No returns false and leaves the wizard open, Yes
    // closes it without a report.
    answers(R"([{"id":"balancing.wizard.cancel","button":"No"},{"id":"balancing.wizard.cancel","button":"Yes"}])");
    bal::BalancingWizard w(0);
    nextTo(w, "options");
    w.accept("GROUPBYDESC_1", "Source");
    EXPECT_FALSE(w.requestClose());
    EXPECT_FALSE(w.closed());
    EXPECT_EQ(w.groupByDesc[0], "Source");
    EXPECT_TRUE(w.requestClose());
    EXPECT_TRUE(called_.empty());
}

// Tags of a filer deleted meanwhile are dropped; going back to "ALL Filers" empties the tags.
TEST_F(WizardStates, FilerListTextDropsDeletedFilersAndAllFilersClearsTags) {
    bal::BalancingWizard w(1);
    nextTo(w, "options");
    w.accept("SELECTOPTION", "2");
    w.pressNext();
    EXPECT_EQ(w.page(), "filers");
    w.filerList().tagOne();  // Acme Lending (1), highlight to Acme West (4)
    w.filerList().tagOne();
    EXPECT_EQ(dict::CNTTAG::PTRM(75), 2);
    // The filer is deleted after tagging, so tag set 75 still holds both ids until the list text
    // is built for the summary.
    dict::Database::current().exec("DELETE FROM Filers WHERE FilerID = 4");
    nextTo(w, "confirm");
    EXPECT_EQ(w.summaryFilers, "1 selected Filers") << "the filer that is gone is not counted";
    EXPECT_EQ(w.filerListText, "1");
    // The stale tag is removed from the set itself, not just left out of the text, so the count
    // goes from 2 to 1.
    EXPECT_EQ(dict::CNTTAG::PTRM(75), 1);
    // Two steps back, because the export page lies between the filer page and the summary.
    w.pressBack();
    w.pressBack();
    EXPECT_EQ(w.page(), "filers");
    w.pressBack();
    w.accept("SELECTOPTION", "1");
    nextTo(w, "confirm");
    EXPECT_EQ(w.summaryFilers, "ALL");
    EXPECT_EQ(w.filerListText, "");
    EXPECT_EQ(dict::CNTTAG::PTRM(75), 0);
}

// Load Tags adds to the present tags when asked not to clear them; Save Tags adds to a saved set
// and stamps its count.
TEST_F(WizardStates, LoadAndSaveFilerTags) {
    // The saved set holds filers 2 and 3, while the tags being worked on live in set 75 itself.
    kel::rt::LONG saved = dict::SavedTagSet(75, "Two filers", dict::UserName_, true);
    dict::SETTAG_(saved, 2);
    dict::SETTAG_(saved, 3);
    answers(R"([{"id":"tags.select.load","index":0},{"id":"balancing.filers.cleartags","button":"No"},
                {"id":"tags.select.save","index":0},{"id":"balancing.filers.clearsaved","button":"No"}])");
    bal::BalancingWizard w(1);
    nextTo(w, "options");
    w.accept("SELECTOPTION", "2");
    w.pressNext();
    w.filerList().tagOne();  // FilerID 1
    // Uses the first two answers: the saved set is picked, then No keeps the present tag, so {1}
    // and {2, 3} become {1, 2, 3}.
    w.LoadFilerTags();
    EXPECT_EQ(dict::TagValues(75), (std::vector<kel::rt::LONG>{1, 2, 3}));
    // The working tags become {1, 3, 4}, which differs from the saved {2, 3} in both directions,
    // so adding and replacing give different counts.
    dict::CLRTAG::PTRM(75, 2);
    dict::SETTAG::PTRM(75, 4);
    w.SaveFilerTags();
    // Adding {1, 3, 4} to {2, 3} gives {1, 2, 3, 4}, with filer 3 counted once. Had the saved set
    // been cleared first, the count would be 3.
    EXPECT_EQ(dict::CNTTAG_(saved), 4);
    std::vector<dict::SavedTagSetInfo> sets = dict::SavedTagSets(75);
    // Saving went into the picked set and did not create a second one.
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].DateSaved, kel::rt::today());
}
