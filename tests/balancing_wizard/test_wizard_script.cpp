// The balancing wizard answered page by page from a scripted answers file.
#include "entry/dispatcher.h"
#include "platform/runtime/dates.h"
#include "tests/balancing_wizard/wizard_fixture.h"

using kel::test::WizardFixture;
namespace bal = kel::reports::balancing;
namespace ui = kel::ui;

using WizardScript = WizardFixture;

// "TOTALS" through its pages: two levels, a filer picked in the list, all originals filed only.
TEST_F(WizardScript, GeneralReportFromAnswers) {
    ui::Scripted& s = answers(R"js([
      {"id":"balancing.wizard.intro","button":"Next"},
      {"id":"balancing.wizard.selectform","button":"Next"},
      {"id":"balancing.wizard.options","fields":{"GROUPBYDESC_1":"Filer","GROUPBYDESC_2":"Tax State",
        "SORTORDERSELECTOR_2":"Descending","SELECTOPTION":"Selected Filers"},"button":"Next"},
      {"id":"balancing.wizard.filers","fields":{"Locate":"birch","Action":"Tag"},"button":"Apply"},
      {"id":"balancing.wizard.filers","fields":{"Sort":"Name","Row":"1","Action":"Click Tag Column"},"button":"Next"},
      {"id":"balancing.wizard.corrections","fields":{"ISCORRECTIONS":"Originals (All )","FILEDONLY":"1"},"button":"Next"},
      {"id":"balancing.wizard.confirm","textRegex":"Selected Filers: 2 selected Filers.*Group/Sort by: Filer, Tax State","button":"Finish"}
    ])js");
    bal::BalanceReportWizard(0);
    EXPECT_TRUE(s.unusedAnswers().empty());
    ASSERT_EQ(called_, (std::vector<std::string>{"BalanceReport"}));
    EXPECT_EQ(got_.SQLSELECTFILERS, "1,2") << "Birch Supply, then Acme Lending (first by name)";
    EXPECT_EQ(got_.ISCORRECTIONS, 3);
    EXPECT_EQ(got_.FILEDORIGINALS, 1);
    ASSERT_EQ(bal::GroupByQueue.size(), 2u);
    EXPECT_EQ(bal::GroupByQueue[1].SORTORDER, "Desc");
    EXPECT_EQ(kel::dict::GlobalResponse, kel::dict::RequestCompleted);
}

// "TOTALS945" with the calendar and the folder dialog; the 945 report gets the record.
TEST_F(WizardScript, The945ReportFromAnswers) {
    answers(R"js([
      {"id":"balancing.wizard.intro","button":"Next"},
      {"id":"balancing.wizard.options","button":"Calendar"},
      {"id":"balancing.wizard.calendar","value":"3/31/2026"},
      {"id":"balancing.wizard.options","fields":{"ISCOMPREHENSIVE":"Comprehensive"},"button":"Next"},
      {"id":"balancing.wizard.export","fields":{"GENEXPORTFILE":"1"},"button":"Lookup"},
      {"id":"balancing.wizard.folder","path":"/tmp/exports"},
      {"id":"balancing.wizard.export","button":"Next"},
      {"id":"balancing.wizard.confirm","textRegex":"Cutoff Date: 3/31/2026","button":"Finish"}
    ])js");
    bal::BalanceReportWizard(1);
    ASSERT_EQ(called_, (std::vector<std::string>{"BalanceReport945"}));
    EXPECT_EQ(got_.CUTOFFDATE, kel::rt::dayNumber(2026, 3, 31));
    EXPECT_EQ(got_.ISCOMPREHENSIVE, 1);
    EXPECT_EQ(got_.PROCFEDERAL, 1);
    EXPECT_EQ(got_.FILEDORIGINALS, 1);
    EXPECT_EQ(got_.GENFILEPATH.str(), "/tmp/exports/");
}

// Answers that do not fit the page are errors naming the prompt; nothing runs.
TEST_F(WizardScript, AnswersThatDoNotFitNameThePrompt) {
    struct Case {
        int kind;
        const char* answers;
        const char* named;
    } cases[] = {
        {0, R"js([{"id":"balancing.wizard.intro","button":"Next"},{"id":"balancing.wizard.selectform","button":"Next"},
               {"id":"balancing.wizard.options","fields":{"GROUPBYDESC_1":"Payer"},"button":"Next"}])js",
         "balancing.wizard.options"},
        {1, R"js([{"id":"balancing.wizard.intro","button":"Next"},{"id":"balancing.wizard.options","button":"Calendar"},
               {"id":"balancing.wizard.calendar","value":"2/30/2026"}])js",
         "balancing.wizard.calendar"},
        {1, R"js([{"id":"balancing.wizard.intro","button":"Next"},
               {"id":"balancing.wizard.options","fields":{"CUTOFFDATE":"13/1/2026"},"button":"Next"}])js",
         "balancing.wizard.options"},
        {0, R"js([{"id":"balancing.wizard.intro","button":"Next"},{"id":"balancing.wizard.selectform","button":"Next"},
               {"id":"balancing.wizard.options","fields":{"GROUPBYDESC_1":"Filer"},"button":"Next"},
               {"id":"balancing.wizard.corrections","fields":{"FILEDONLY":"1"},"button":"Next"}])js",
         "balancing.wizard.corrections"},
        {1, R"js([{"id":"balancing.wizard.intro","button":"Next"},
               {"id":"balancing.wizard.options","fields":{"FILEDORIGINGAL":"(Filed & Not Filed) Using Federal Filing Date Only for all filed Records"},"button":"Next"}])js",
         "balancing.wizard.options"},
    };
    for (const Case& c : cases) {
        answers(c.answers);
        try {
            bal::BalanceReportWizard(static_cast<kel::rt::BYTE>(c.kind));
            ADD_FAILURE() << "accepted: " << c.answers;
        } catch (const kel::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
        EXPECT_TRUE(called_.empty());
    }
}

// The dispatcher's "TOTALS945" opens the kind-1 wizard; its record reaches the 945 report.
TEST_F(WizardScript, Totals945ThroughTheDispatcher) {
    answers(R"js([
      {"id":"balancing.wizard.intro","button":"Next"},
      {"id":"balancing.wizard.options","fields":{"PROCFEDERAL":"Process 945 State Balancing Report","PAGEBREAK94X":"1"},"button":"Next"},
      {"id":"balancing.wizard.export","button":"Next"},
      {"id":"balancing.wizard.confirm","button":"Finish"}
    ])js");
    kel::entry::Dispatcher("TOTALS945", "", "");
    ASSERT_EQ(called_, (std::vector<std::string>{"BalanceReport945"}));
    EXPECT_EQ(got_.PROCSTATE, 1);
    EXPECT_EQ(got_.PROCFEDERAL, 0);
    EXPECT_EQ(got_.PAGEBREAK, 1);
    EXPECT_EQ(got_.GENEXPORTFILE, 0);
    EXPECT_EQ(got_.GENFILEPATH.str(), "");
    EXPECT_EQ(got_.CUTOFFDATE, kel::rt::today());
}
