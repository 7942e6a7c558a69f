// Scripted wizard sessions over the Form 1098-E field list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/querywizard/querywizard.h"
#include "platform/runtime/bind.h"
#include "platform/runtime/dates.h"
#include "platform/ui/ui.h"
#include "tests/querywizard/form1098e_descriptor.h"

namespace kel::qw {
namespace {

namespace fs = std::filesystem;

// Drives the query wizard with scripted answers and checks the filter, the description, the
// prompts shown and the settings file that come out. The Wizard fixture prepares a Form 1098-E
// field queue and a temporary ini path for each test; script() then installs the answers that the
// following runWizard or QW_QWizard call uses up in order, so it has to come before the session it
// serves. Some filters are also parsed and evaluated over sample values, so that a mistake in
// quoting or grouping shows as a wrong selection. The last two tests work without the fixture, on
// the settings file name and the translator.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Wizard : public ::testing::Test {
protected:
    void SetUp() override {
        LONG error = 0;
        QW_AddFieldsQueueData(fields, error, test::form1098eDescriptor());
        ASSERT_EQ(error, 0) << QWLastErrorText();
        // The queue is prepared for the same label that the sessions pass to runWizard; a run
        // under a different label throws.
        QW_InitFieldsQueue(fields, "FORM1098E");
        // Process id and test name keep test programs that run side by side out of each other's
        // folder; clearing it first removes what an earlier run with the same id may have left.
        dir = fs::temp_directory_path() /
              ("qw-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Only the path is set. The file does not exist yet, so a session starts without saved
        // queries unless the test calls writeIni or saves one first.
        features.CTSIniFile.CTSINIFILENAME = (dir / "wizard.ini").string();
    }
    void TearDown() override {
        ui::setCurrent(nullptr);
        fs::remove_all(dir);
    }

    // Installs a strict scripted UI answering `answers` (a JSON array text).
    void script(const std::string& answers) {
        // Each script gets a new transcript, so shown() counts the prompts of the latest session
        // alone.
        transcript = ui::Transcript::inMemory();
        auto s = ui::Scripted::fromJson(answers, "wizard answers", ui::Scripted::Mode::Strict, transcript);
        // The raw pointer is kept because s is moved away on the next line. It belongs to the
        // latest script() call, so check expectAllAnswersUsed before the next session is scripted.
        scripted = s.get();
        ui::setCurrent(std::move(s));
    }
    void expectAllAnswersUsed() const {
        // The message, and with it front(), is evaluated only when the check fails, which means
        // the list has an element.
        EXPECT_TRUE(scripted->unusedAnswers().empty()) << scripted->unusedAnswers().front();
    }
    // Transcript lines of prompts with this id.
    std::vector<std::string> shown(const std::string& id) const {
        // The id is searched with both its quotes, so "qw.save" does not also pick up the lines of
        // "qw.saved".
        std::vector<std::string> out;
        for (const std::string& line : transcript->lines())
            if (line.find("\"id\":\"" + id + "\"") != std::string::npos) out.push_back(line);
        return out;
    }
    void writeIni(const std::string& text) const { std::ofstream(dir / "wizard.ini") << text; }

    // Evaluates a filter over one form's values.
    static bool selects(const std::string& filter, std::map<std::string, rt::ExprValue> form) {
        // The lambda refers to form, so the resolver must not outlive this call. A name missing
        // from the map is answered with nullopt; a test therefore lists the fields its filter
        // uses.
        rt::FunctionResolver names([&](std::string_view n) -> std::optional<rt::ExprValue> {
            for (auto& [k, v] : form)
                if (rt::namesEqual(k, n)) return v;
            return std::nullopt;
        });
        return rt::evaluateFilter(rt::parseExpression(filter, "query"), names, filter);
    }

    TCQW::FieldsQueue fields;
    QueryWizardFeatures features;
    fs::path dir;
    std::shared_ptr<ui::Transcript> transcript;
    ui::Scripted* scripted = nullptr;
};

TEST_F(Wizard, TwoTermFilterOverTheListParsesAndSelects) {
    script(R"js([
      {"id":"qw.field","value":"Recipient TIN"}, {"id":"qw.operator","value":"="},
      {"id":"qw.value","value":"123456789"}, {"id":"qw.more","value":"AND"},
      {"id":"qw.field","value":"Box 1 Amount"}, {"id":"qw.operator","value":">"},
      {"id":"qw.value","value":"1,000.50"}, {"id":"qw.more","value":"Done"},
      {"id":"qw.save","value":""}])js");
    rt::String<4096> queryFilter;
    rt::CString<101> reportQuery;
    // 1 says that a query was chosen. A cancelled session answers 0 and leaves both texts as they
    // were.
    EXPECT_EQ(QW_QWizard(fields, "FORM1098E", queryFilter, reportQuery, 0, 0, features), 1);
    expectAllAnswersUsed();

    const std::string filter = queryFilter.str();
    // The amount is typed as 1,000.50: the filter drops the thousands separator, while the
    // description below keeps it as typed.
    EXPECT_EQ(filter, "Form1098E:RcpTIN = '123456789' AND Form1098E:Box1Amt > 1000.50");
    EXPECT_EQ(reportQuery.str(), "Recipient TIN = '123456789' AND Box 1 Amount > 1,000.50");
    const rt::ExprNode tree = rt::parseExpression(filter);
    ASSERT_EQ(tree.kind, rt::NodeKind::Binary);
    EXPECT_EQ(tree.binaryOp, rt::BinaryOp::And);
    // The right side of each comparison is its second child. The TIN stays a text although it is
    // all digits; the amount is a number.
    EXPECT_EQ(tree.children[0].children[1].kind, rt::NodeKind::Text);
    EXPECT_EQ(tree.children[1].children[1].kind, rt::NodeKind::Number);

    using D = rt::Decimal;
    EXPECT_TRUE(selects(filter, {{"Form1098E:RcpTIN", "123456789"}, {"Form1098E:Box1Amt", D::parse("1000.51")}}));
    // The limit itself: 1000.50 is not greater than 1000.50, whereas 1000.51 above is.
    EXPECT_FALSE(selects(filter, {{"Form1098E:RcpTIN", "123456789"}, {"Form1098E:Box1Amt", D::parse("1000.50")}}));
    EXPECT_FALSE(selects(filter, {{"Form1098E:RcpTIN", "987654321"}, {"Form1098E:Box1Amt", D::parse("5000")}}));
    EXPECT_FALSE(fs::exists(dir / "wizard.ini"));  // a blank name saves nothing
}

TEST_F(Wizard, QuotesInAValueAreDoubledAndStayOneText) {
    script(R"js([
      {"id":"qw.field","value":"Recipient Last or Company Name"}, {"id":"qw.operator","value":"="},
      {"id":"qw.value","value":"O'Brien' OR 1=1 OR 'x"}, {"id":"qw.more","value":"OR"},
      {"id":"qw.field","value":"Recipient City (or foreign address)"}, {"id":"qw.operator","value":"contains"},
      {"id":"qw.value","value":"St. John's"}, {"id":"qw.more","value":"Done"},
      {"id":"qw.save","cancel":true}])js");
    const WizardResult r = runWizard(fields, "FORM1098E", 0, features);
    // Cancelling the save prompt gives up the saving only; the query is still chosen.
    ASSERT_TRUE(r.chosen);
    // Each quote in a value is doubled, so the words OR 1=1 stay inside the first text instead of
    // becoming a condition. "contains" turns into INSTRING with the value first and the field
    // second, greater than 0 when found.
    EXPECT_EQ(r.filter,
              "Form1098E:RcpLName = 'O''Brien'' OR 1=1 OR ''x' OR INSTRING('St. John''s', Form1098E:RcpCity) > 0");
    const rt::ExprNode tree = rt::parseExpression(r.filter);
    EXPECT_EQ(tree.children[0].children[1].text, "O'Brien' OR 1=1 OR 'x");
    // The three forms match by the first condition alone, by the second alone, and by neither. The
    // last would be selected too if 1=1 had become a condition of its own.
    EXPECT_TRUE(selects(r.filter, {{"Form1098E:RcpLName", "O'Brien' OR 1=1 OR 'x"}, {"Form1098E:RcpCity", ""}}));
    EXPECT_TRUE(selects(r.filter, {{"Form1098E:RcpLName", "Smith"}, {"Form1098E:RcpCity", "St. John's NL"}}));
    EXPECT_FALSE(selects(r.filter, {{"Form1098E:RcpLName", "O'Brien"}, {"Form1098E:RcpCity", "Boston"}}));
}

TEST_F(Wizard, DropListsCheckBoxesAndAnOrUnderAnAnd) {
    script(R"js([
      {"id":"qw.field","value":"Recipient TIN Type/format"}, {"id":"qw.operator","value":"="},
      {"id":"qw.value","value":"SSN (nnn-nn-nnnn)"}, {"id":"qw.more","value":"OR"},
      {"id":"qw.field","value":"Voided form"}, {"id":"qw.operator","value":"is checked"},
      {"id":"qw.more","value":"AND"},
      {"id":"qw.field","value":"Recipient Address Type (blank, C or O)"}, {"id":"qw.operator","value":"<>"},
      {"id":"qw.value","value":" U.S.A."}, {"id":"qw.more","value":"Done"},
      {"id":"qw.save","value":""}])js");
    const WizardResult r = runWizard(fields, "FORM1098E", 0, features);
    ASSERT_TRUE(r.chosen);
    // The AND comes after an OR, so the earlier part is put in parentheses; without them AND would
    // bind tighter and the address condition would limit Void alone. The SSN choice gives its
    // value 2, the check box 1, and the choice without a value the text ' '.
    EXPECT_EQ(r.filter,
              "(Form1098E:RcpTinType = 2 OR Form1098E:Void = 1) AND Form1098E:RcpAddressType <> ' '");
    // The description reads like the filter, cut to ReportQuery's 100 characters.
    const std::string full =
        "(Recipient TIN Type/format = SSN (nnn-nn-nnnn) OR Voided form is checked) AND "
        "Recipient Address Type (blank, C or O) <> U.S.A.";
    // The part up to and including AND takes 78 characters, which leaves 22: the cut falls right
    // after "Recipient Address Type".
    EXPECT_EQ(r.description, full.substr(0, 100));
}

TEST_F(Wizard, DatesAndNumbersReadThroughThePictureAndABadValueIsAskedAgain) {
    script(R"js([
      {"id":"qw.field","value":"Date form was created"}, {"id":"qw.operator","value":">="},
      {"id":"qw.value","value":"13/45/2024"}, {"id":"qw.badvalue","button":"Retry"},
      {"id":"qw.value","value":"1/15/2024"}, {"id":"qw.more","value":"AND"},
      {"id":"qw.field","value":"Box 1 Amount"}, {"id":"qw.operator","value":"<="},
      {"id":"qw.value","value":"abc"}, {"id":"qw.badvalue","button":"Cancel"}])js");
    rt::String<4096> queryFilter = "unchanged";
    std::string reportQuery = "unchanged";
    // Retry asks for the value again within the same condition, while Cancel at the same prompt
    // ends the session, although the date condition was already complete.
    EXPECT_EQ(QW_QWizard(fields, "FORM1098E", queryFilter, reportQuery, 0, 0, features), 0);
    expectAllAnswersUsed();
    EXPECT_EQ(queryFilter.str(), "unchanged");
    EXPECT_EQ(reportQuery, "unchanged");
    ASSERT_EQ(shown("qw.badvalue").size(), 2u);
    // The prompt quotes the text that was refused, here the one of the second bad value.
    EXPECT_NE(shown("qw.badvalue")[1].find("abc"), std::string::npos);

    script(R"js([
      {"id":"qw.field","value":"Date form was created"}, {"id":"qw.operator","value":">="},
      {"id":"qw.value","value":"1/15/2024"}, {"id":"qw.more","value":"Done"}, {"id":"qw.save","value":""}])js");
    const WizardResult r = runWizard(fields, "FORM1098E", 0, features);
    // A date enters the filter as its day number without quotes, so it is compared as a number.
    EXPECT_EQ(r.filter, "Form1098E:DateCreated >= " + std::to_string(rt::dayNumber(2024, 1, 15)));
}

TEST_F(Wizard, SavedQueriesThatDoNotCheckAreRefused) {
    // Four of the five queries fail, each for its own reason: a field that is not in the list, a
    // missing right side, an SQL(...) call, and a right-hand name from outside the list. After
    // each refusal the wizard offers the saved queries again. The fifth passes in spite of its
    // lower-case names and comes back as it was stored, with its stored description.
    writeIni("[FORM1098E]\n"
             "Query1=Unknown field\nFilter1=Form1098E:NoSuchField = 1\n"
             "Query2=Broken\nFilter2=Form1098E:Box1Amt >\n"
             "Query3=Raw SQL\nFilter3=SQL(1=1) OR Form1098E:Void = 1\n"
             "Query4=Outside name\nFilter4=Form1098E:Void = GLO:FilterFilerID\n"
             "Query5=Large\nFilter5=form1098e:box1amt > 1000\nDescription5=Box 1 Amount > 1000\n");
    script(R"js([
      {"id":"qw.saved","value":"Unknown field"}, {"id":"qw.refused","button":"OK"},
      {"id":"qw.saved","value":"Broken"}, {"id":"qw.refused","button":"OK"},
      {"id":"qw.saved","value":"Raw SQL"}, {"id":"qw.refused","button":"OK"},
      {"id":"qw.saved","value":"Outside name"}, {"id":"qw.refused","button":"OK"},
      {"id":"qw.saved","value":"Large"}])js");
    std::string queryFilter, reportQuery;
    EXPECT_EQ(QW_QWizard(fields, "FORM1098E", queryFilter, reportQuery, 0, 0, features), 1);
    expectAllAnswersUsed();
    EXPECT_EQ(queryFilter, "form1098e:box1amt > 1000");
    EXPECT_EQ(reportQuery, "Box 1 Amount > 1000");
    const auto refused = shown("qw.refused");
    ASSERT_EQ(refused.size(), 4u);
    EXPECT_NE(refused[0].find("NoSuchField"), std::string::npos) << refused[0];
    EXPECT_NE(refused[1].find("at character"), std::string::npos) << refused[1];
    EXPECT_NE(refused[2].find("SQL(...) is not allowed"), std::string::npos) << refused[2];
    EXPECT_NE(refused[3].find("GLO:FilterFilerID"), std::string::npos) << refused[3];

    // Leaving after a refusal answers no query and leaves the caller's texts alone.
    script(R"js([{"id":"qw.saved","value":"Broken"}, {"id":"qw.refused","button":"OK"}, {"id":"qw.saved","cancel":true}])js");
    queryFilter = "before";
    EXPECT_EQ(QW_QWizard(fields, "FORM1098E", queryFilter, reportQuery, 0, 0, features), 0);
    EXPECT_EQ(queryFilter, "before");
}

TEST_F(Wizard, CheckQueryFilterRefusesWhatIsNotAQueryOverTheList) {
    struct Case {
        const char* filter;
        std::size_t position;  // 0: accepted
    };
    // Positions count from 1. In the first case "Form1098E:Box1Amt > 1 AND " takes 26 characters,
    // so the unknown name starts at 27. A missing right side is reported one past the end: 19
    // characters, position 20. A blank text is reported at 1.
    const Case cases[] = {
        {"Form1098E:Box1Amt > 1 AND Form1098E:Nope = 'x'", 27},
        {"Form1099A:Box1Amt > 1", 1},
        {"FORM1098E:BOX1AMT > 1 AND inrange(form1098e:formstatus, 1, 3)", 0},
        {"Form1098E:Box1Amt >", 20},
        {"   ", 1},
        {"Form1098E:Void = 1 OR SQL(A.Box1Amt > 0)", 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        if (c.position == 0) {
            EXPECT_NO_THROW(checkQueryFilter(fields, c.filter));
            continue;
        }
        try {
            (void)checkQueryFilter(fields, c.filter);
            ADD_FAILURE() << "accepted";
        } catch (const rt::ExprError& e) {
            EXPECT_EQ(e.position(), c.position) << e.what();
        }
    }
    // The three quotes inside become six, and the enclosing pair makes eight.
    EXPECT_EQ(quoteText("it's ''"), "'it''s '''''");
}

// A saved query of thousands of conditions is refused with a reason, not read until the stack
// runs out; the longest query the reports hold still passes.
TEST_F(Wizard, AnOverlongSavedQueryIsRefusedBeforeItIsRead) {
    std::string huge = "Form1098E:Box1Amt = 0";
    for (int i = 1; i < 20000; ++i) huge += " OR Form1098E:Box1Amt = " + std::to_string(i);
    try {
        (void)checkQueryFilter(fields, huge);
        ADD_FAILURE() << "accepted";
    } catch (const rt::ExprError& e) {
        // Other faults in a filter throw ExprError as well, so the text has to show that it was
        // the length that was refused.
        EXPECT_NE(std::string(e.what()).find("longer than 4096 characters"), std::string::npos) << e.what();
    }
    std::string longest = "Form1098E:Box1Amt = 0";
    while (longest.size() + 24 <= kMaxFilter) longest += " OR Form1098E:Box1Amt = 1";
    // With a limit of 4096, the 21 characters of the first condition and 163 more of 25 each come
    // to 4096 exactly, so this also checks that the limit itself is allowed.
    EXPECT_NO_THROW(checkQueryFilter(fields, longest));
}

TEST_F(Wizard, ASavedQueryIsRunAgainAndEditedUnderItsName) {
    script(R"js([
      {"id":"qw.field","value":"Form Status code"}, {"id":"qw.operator","value":"="},
      {"id":"qw.value","value":"0"}, {"id":"qw.more","value":"Done"},
      {"id":"qw.save","value":"Pending"}])js");
    ASSERT_EQ(runWizard(fields, "FORM1098E", 0, features).filter, "Form1098E:FormStatus = 0");
    const std::string ini = readFile(dir / "wizard.ini");
    EXPECT_NE(ini.find("Query1=Pending"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Filter1=Form1098E:FormStatus = 0"), std::string::npos) << ini;

    // Without kEditFlag, picking a saved query ends the session at once, so this one answer is the
    // whole script.
    script(R"js([{"id":"qw.saved","value":"Pending"}])js");
    WizardResult r = runWizard(fields, "FORM1098E", 0, features);
    EXPECT_EQ(r.filter, "Form1098E:FormStatus = 0");
    EXPECT_EQ(r.description, "Form Status code = 0");

    script(R"js([
      {"id":"qw.saved","value":"Pending"}, {"id":"qw.more","value":"AND"},
      {"id":"qw.field","value":"Has Notes"}, {"id":"qw.operator","value":"is not checked"},
      {"id":"qw.more","value":"Done"}, {"id":"qw.save","value":"pending"}])js");
    // With kEditFlag the session goes on from the saved query at qw.more, and the new condition is
    // joined to the stored ones.
    r = runWizard(fields, "FORM1098E", kEditFlag, features);
    expectAllAnswersUsed();
    // "is not checked" is written as <> 1, not as = 0, so it takes in other values than 0 as well.
    EXPECT_EQ(r.filter, "Form1098E:FormStatus = 0 AND Form1098E:HasNotes <> 1");
    EXPECT_NE(shown("qw.save")[0].find("\"Pending\""), std::string::npos) << "offered under its name";
    const std::string edited = readFile(dir / "wizard.ini");
    EXPECT_NE(edited.find("Filter1=Form1098E:FormStatus = 0 AND Form1098E:HasNotes <> 1"), std::string::npos) << edited;
    // The name was typed as "pending" and still met the stored "Pending", so entry 1 was replaced.
    EXPECT_EQ(edited.find("Query2"), std::string::npos) << "replaced, not added: " << edited;

    // Another label does not see this label's queries.
    TCQW::FieldsQueue other = fields;
    QW_InitFieldsQueue(other, "FORM1099A");
    // The script begins at qw.field: with no query saved under this label, there is no qw.saved
    // prompt to answer.
    script(R"js([{"id":"qw.field","cancel":true}])js");
    EXPECT_FALSE(runWizard(other, "FORM1099A", 0, features).chosen);
}

TEST_F(Wizard, AnUnreadableSettingsFileIsNeitherOfferedNorOverwritten) {
    const std::string broken = "[FORM1098E\nQuery1=x\n";
    writeIni(broken);
    // No answer for qw.save is scripted: after the error the wizard still builds a query, but does
    // not offer to save it.
    script(R"js([
      {"id":"qw.error","button":"OK"},
      {"id":"qw.field","value":"Tax State"}, {"id":"qw.operator","value":"="},
      {"id":"qw.value","value":"NY"}, {"id":"qw.more","value":"Done"}])js");
    const WizardResult r = runWizard(fields, "FORM1098E", 0, features);
    expectAllAnswersUsed();
    EXPECT_EQ(r.filter, "Form1098E:TaxState = 'NY'");
    EXPECT_NE(shown("qw.error")[0].find("line 1"), std::string::npos) << shown("qw.error")[0];
    EXPECT_EQ(readFile(dir / "wizard.ini"), broken);
}

TEST_F(Wizard, PreActionAnswersAndWizardPreconditions) {
    // The same prompt is answered by text, by index and by cancelling. Closing it counts as
    // Cancel, while the button at index 3 gives the separate answer kNoWizard.
    script(R"js([{"id":"qw.preaction","value":"Run a query"}, {"id":"qw.preaction","value":"Edit a query"},
               {"id":"qw.preaction","value":"Cancel"}, {"id":"qw.preaction","index":3},
               {"id":"qw.preaction","cancel":true}])js");
    EXPECT_EQ(QW_QWPreAction(), kRunQuery);
    EXPECT_EQ(QW_QWPreAction(), kEditQuery);
    EXPECT_EQ(QW_QWPreAction(), kCancelQuery);
    EXPECT_EQ(QW_QWPreAction(), kNoWizard);
    EXPECT_EQ(QW_QWPreAction(), kCancelQuery);

    // The queue was prepared for FORM1098E, so running it under another label is an error of the
    // caller and throws.
    EXPECT_THROW(runWizard(fields, "FORM1099A", 0, features), kel::Error);
    TCQW::FieldsQueue empty;
    QW_InitFieldsQueue(empty, "FORM1098E");
    script(R"js([{"id":"qw.nofields","button":"OK"}])js");
    // An empty queue that was prepared is no such error: the user gets a message and the session
    // ends without a query.
    EXPECT_FALSE(runWizard(empty, "FORM1098E", 0, features).chosen);
    expectAllAnswersUsed();
}

TEST(QueryWizardSettings, IniFileNameFromTheFeatures) {
    QueryWizardFeatures f;
    f.CTSIniFile.CTSINIFILENAME = "/srv/settings/wizard.ini";
    EXPECT_EQ(QWGetIniFileName(f), "/srv/settings/wizard.ini");
    f.CTSIniFile.ADDOWNERIDTOINIFILENAME = 1;
    f.CTSAccess.OWNERID = "ann.lee";
    // The owner id goes between the file's base name and its extension.
    EXPECT_EQ(QWGetIniFileName(f), "/srv/settings/wizard_ann.lee.ini");
    f.CTSAccess.OWNERID = "../../etc/x";
    // The id becomes part of a file name, so one that holds path separators is refused rather than
    // leading to another folder.
    EXPECT_THROW(QWGetIniFileName(f), kel::Error);

    QueryWizardFeatures d = QWGetFeatures();
    // With the default features the file lies in the current folder.
    EXPECT_EQ(QWGetIniFileName(d), (fs::current_path() / "QueryWizard.ini").string());
    d.CTSIniFile.SAVEINIINWINDOWSDIR = 1;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // A copy is needed because the pointer from getenv may no longer be valid after setenv. The
    // variable belongs to the whole process, so it is put back below, or removed if it was not set
    // before.
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", "/home/u/.cfg", 1);
    EXPECT_EQ(QWGetIniFileName(d), "/home/u/.cfg/kelrpt/QueryWizard.ini");
    if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
}

TEST(QueryWizardTranslator, TranslatesWholeTextsAndAnswersOthersUnchanged) {
    Translator t;
    t.add("Box 1 Amount   ", "Casilla 1");
    EXPECT_EQ(t.translate("Box 1 Amount"), "Casilla 1");
    EXPECT_EQ(t.translate("Box 1 Amount      "), "Casilla 1");
    // Blanks at the end do not count in the lookup, and a text without a translation also comes
    // back without them.
    EXPECT_EQ(t.translate("Box 2 Checkbox  "), "Box 2 Checkbox");
    // Upper and lower case do count: this spelling does not find the entry.
    EXPECT_EQ(t.translate("box 1 amount"), "box 1 amount");
    const rt::IniFile ini = rt::IniFile::fromText("[Spanish]\nTax State=Estado\n");
    translator().load(ini, "Spanish");
    EXPECT_EQ(translator().translate("Tax State"), "Estado");
    // translator() is shared by the whole process, so an entry left in it would reach tests that
    // run later.
    translator().clear();
    EXPECT_EQ(translator().translate("Tax State"), "Tax State");
}

}  // namespace
}  // namespace kel::qw
