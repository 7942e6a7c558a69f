// The balancing wizard answered page by page from a scripted answers file.
#include <sstream>

#include "entry/dispatcher.h"
#include "platform/dict/tags.h"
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

// Filers loaded from a saved tag set that are all gone: the summary counts none, and Finish is
// refused (the empty list would report on every filer), naming the page and why.
TEST_F(WizardScript, EveryTaggedFilerGoneIsRefusedAtFinish) {
    kel::rt::LONG saved = kel::dict::SavedTagSet(75, "Gone filers", kel::dict::UserName_, true);
    kel::dict::SETTAG_(saved, 98);
    kel::dict::SETTAG_(saved, 99);
    answers(R"js([
      {"id":"balancing.wizard.intro","button":"Next"},
      {"id":"balancing.wizard.options","fields":{"SELECTOPTION":"Selected Filers"},"button":"Next"},
      {"id":"balancing.wizard.filers","fields":{"Action":"Load Tags"},"button":"Apply"},
      {"id":"tags.select.load","index":0},
      {"id":"balancing.wizard.filers","button":"Next"},
      {"id":"balancing.wizard.export","button":"Next"},
      {"id":"balancing.wizard.confirm","textRegex":"Selected Filers: 0 selected Filers","button":"Finish"}
    ])js");
    try {
        bal::BalanceReportWizard(1);
        ADD_FAILURE() << "Finish was not refused";
    } catch (const ui::Refused& e) {
        EXPECT_EQ(std::string(e.what()).rfind("balancing.wizard.confirm: None of the tagged Filers exists any more", 0), 0u)
            << e.what();
    }
    EXPECT_TRUE(called_.empty());
    EXPECT_EQ(nlohmann::json::parse(transcript_->lines().back())["kind"], "refused");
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

// The export box unticked on a page shown with it, the folder and the open box ticked: the answer
// carries the folder and the open box emptied, as the window empties them, and is taken.
TEST_F(WizardScript, UntickingTheExportBoxWithTheFolderAndTheOpenBoxEmptiedIsTaken) {
    ui::Scripted& s = answers(R"js([
      {"id":"balancing.wizard.intro","button":"Next"},
      {"id":"balancing.wizard.options","button":"Next"},
      {"id":"balancing.wizard.export","fields":{"GENEXPORTFILE":"1","GENFILEPATH":"/srv/out","OPENEXCELFILES":"1"},"button":"Next"},
      {"id":"balancing.wizard.confirm","button":"Back"},
      {"id":"balancing.wizard.export","fields":{"GENEXPORTFILE":"0","GENFILEPATH":"","OPENEXCELFILES":"0"},"button":"Next"},
      {"id":"balancing.wizard.confirm","button":"Finish"}
    ])js");
    bal::BalanceReportWizard(1);
    EXPECT_TRUE(s.unusedAnswers().empty());
    ASSERT_EQ(called_.size(), 1u);
    EXPECT_EQ(got_.GENEXPORTFILE, 0);
    EXPECT_EQ(got_.OPENEXCELFILES, 0);
    EXPECT_EQ(got_.GENFILEPATH.str(), "");
}

// Next and Finish that a page cannot take end a scripted run there, naming the page and why;
// nothing runs.
TEST_F(WizardScript, ARefusedNextOrFinishEndsTheRun) {
    struct Case {
        int kind;
        int hostFormType;
        const char* answers;
        const char* refused;  // "<page id>: <reason begins>"
    } cases[] = {
        {0, 10, R"js([{"id":"balancing.wizard.intro","button":"Next"},{"id":"balancing.wizard.selectform","button":"Next"},
                   {"id":"balancing.wizard.options","button":"Next"}])js",
         "balancing.wizard.options: Next needs a Sort/Group Level 1"},
        {1, 10, R"js([{"id":"balancing.wizard.intro","button":"Next"},
                   {"id":"balancing.wizard.options","fields":{"SELECTOPTION":"Selected Filers"},"button":"Next"},
                   {"id":"balancing.wizard.filers","button":"Next"}])js",
         "balancing.wizard.filers: Next needs at least one tagged filer"},
        {1, 10, R"js([{"id":"balancing.wizard.intro","button":"Next"},{"id":"balancing.wizard.options","button":"Next"},
                   {"id":"balancing.wizard.export","fields":{"GENEXPORTFILE":"1"},"button":"Next"}])js",
         "balancing.wizard.export: Next needs the folder"},
        // The form page lets the user go on without a form type; Finish then has no forms to read.
        {0, 0, R"js([{"id":"balancing.wizard.intro","button":"Next"},{"id":"balancing.wizard.selectform","button":"Next"},
                   {"id":"balancing.wizard.options","fields":{"GROUPBYDESC_1":"Source"},"button":"Next"},
                   {"id":"balancing.wizard.corrections","button":"Next"},
                   {"id":"balancing.wizard.confirm","button":"Finish"}])js",
         "balancing.wizard.confirm: No form type selected"},
        {0, 200, R"js([{"id":"balancing.wizard.intro","button":"Next"},{"id":"balancing.wizard.selectform","button":"Next"},
                   {"id":"balancing.wizard.options","fields":{"GROUPBYDESC_1":"Source"},"button":"Next"},
                   {"id":"balancing.wizard.corrections","button":"Next"},
                   {"id":"balancing.wizard.confirm","button":"Finish"}])js",
         "balancing.wizard.confirm: Form type 200 has no forms to balance"},
    };
    for (const Case& c : cases) {
        kel::dict::ThreadMan::PrimaryFormType = static_cast<kel::rt::BYTE>(c.hostFormType);
        answers(c.answers);
        try {
            bal::BalanceReportWizard(static_cast<kel::rt::BYTE>(c.kind));
            ADD_FAILURE() << "not refused: " << c.refused;
        } catch (const ui::Refused& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.refused, 0), 0u) << e.what();
        }
        EXPECT_TRUE(called_.empty()) << c.refused;
        EXPECT_EQ(nlohmann::json::parse(transcript_->lines().back())["kind"], "refused") << c.refused;
    }
}

// Filed-originals choice 2 is offered with the state report only; chosen there, it reaches the
// report.
TEST_F(WizardScript, FiledOriginalsChoice2IsOfferedWithTheStateReportOnly) {
    const std::string choice2 = "(Filed & Not Filed) Using Federal Filing Date Only for all filed Records";
    answers(R"js([
      {"id":"balancing.wizard.intro","button":"Next"},
      {"id":"balancing.wizard.options","fields":{"PROCFEDERAL":"Process 945 State Balancing Report"},"button":"Next"},
      {"id":"balancing.wizard.export","button":"Back"},
      {"id":"balancing.wizard.options","fields":{"FILEDORIGINGAL":"(Filed & Not Filed) Using Federal Filing Date Only for all filed Records"},"button":"Next"},
      {"id":"balancing.wizard.export","button":"Next"},
      {"id":"balancing.wizard.confirm","button":"Finish"}
    ])js");
    bal::BalanceReportWizard(1);
    ASSERT_EQ(called_, (std::vector<std::string>{"BalanceReport945"}));
    EXPECT_EQ(got_.FILEDORIGINALS, 2);
    EXPECT_EQ(got_.PROCSTATE, 1);
    std::vector<bool> offered;  // per options page shown: choice 2 among the field's options
    for (const std::string& line : transcript_->lines()) {
        const nlohmann::json rec = nlohmann::json::parse(line);
        if (rec.value("id", "") != "balancing.wizard.options") continue;
        for (const nlohmann::json& f : rec["fields"])
            if (f["name"] == "FILEDORIGINGAL") {
                const auto& o = f["options"];
                offered.push_back(std::find(o.begin(), o.end(), choice2) != o.end());
            }
    }
    EXPECT_EQ(offered, (std::vector<bool>{false, true})) << "federal first, then state";
}

// On a terminal: Next on the options page without a level says why and shows the page again; a
// mistyped date is asked again; end of input cancels the page, and the question that follows
// cannot be answered, so the run ends without a report.
TEST_F(WizardScript, OnATerminalARefusalSaysWhyAndAsksAgain) {
    std::ostringstream out, bar;
    {
        std::istringstream in(
            "next\n"                        // intro
            "next\n"                        // form page
            "\n\n\n\n\n\n\n\n\n\nnext\n"    // options: the ten fields kept, Next refused
            "Filer\n\n\n\n\n\n\n\n\n\nnext\n"  // a level 1
            "\n\nnext\n"                    // corrections
            "finish\n");
        ui::setCurrent(std::make_unique<ui::Terminal>(in, out, bar));
        bal::BalanceReportWizard(0);
        ui::setCurrent(nullptr);
    }
    ASSERT_EQ(called_, (std::vector<std::string>{"BalanceReport"}));
    EXPECT_EQ(bal::GroupByQueue.at(0).COLUMNNAME, "FilerID");
    EXPECT_NE(out.str().find("Next needs a Sort/Group Level 1"), std::string::npos) << out.str();

    called_.clear();
    out.str("");
    {
        std::istringstream in("next\n2/30/2024\n3/31/2024\n\n\n\n\n\nnext\n");
        ui::setCurrent(std::make_unique<ui::Terminal>(in, out, bar));
        EXPECT_THROW(bal::BalanceReportWizard(1), ui::Unanswered);
        ui::setCurrent(nullptr);
    }
    EXPECT_NE(out.str().find("\"2/30/2024\" is not a date the calendar can take"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Are you SURE you wish to Cancel now?"), std::string::npos) << out.str();
    EXPECT_TRUE(called_.empty());
}
