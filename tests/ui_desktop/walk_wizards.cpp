// The balancing wizard walked by clicks and keys in its windows, as a user at the desktop does it
// with "kelrpt --gui dispatch TOTALS": it writes the same band log as the demo's scripted answers
// (demo/balancing-answers.json) do.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "host/command.h"
#include "platform/reportengine/bandlog.h"
#include "reports/base/library.h"
#include "platform/ui/desktop/desktop.h"
#include "tests/host/run_kelrpt.h"
#include "tests/ui_desktop/driver.h"

namespace kel::host {
// Runs the report wizards inside the test process, with a Script clicking and typing in their
// windows. The main path is walk: it first has the separate kelrpt program answer a request from a
// file, then runs the same request on the desktop, and the two band logs must be equal once dates
// and times are masked. inWindows is the shorter path, with no scripted run to compare with. Both
// reset this one global Context, set the desktop as the current interface, start the script before
// the command and clear the desktop after it.
Context gWalkContext;
// This returns a reference, so host code that asks for the context sees what the running test last
// assigned to the global.
const Context& context() { return gWalkContext; }
}  // namespace kel::host

namespace kel::test {

// What the host commands of a test leave in the process goes before the next test's: the library
// starts and ends once per load (KELRPT:INIT and KILL act once), and the band log a command named
// stays the process's until another is named (the next command would write into a folder that is
// gone, and wait on the window that says so).
void afterHostCommands() {
    kel::base::ResetLibraryForTests();
    kel::re::setProcessBandLog("");
}

namespace {

namespace fs = std::filesystem;
using kel::host::Command;
using kel::host::Context;
using kel::host::findCommand;

Run kelrpt(const std::vector<std::string>& args) { return runProgram(KELRPT_BINARY, args); }

// The band log with the run's date and times masked.
std::vector<std::string> maskedLines(const fs::path& file) {
    // A file that cannot be opened gives no lines rather than an error. walk therefore checks that
    // the scripted log is not empty, or two missing logs would compare as equal.
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char buf[64];
    // Only today's date is masked, in three spellings. Any other date, such as a cutoff or range
    // typed into a wizard, stays in the text and is compared.
    for (const char* f : {"%m/%d/%Y", "%m-%d-%Y", "%Y-%m-%d"}) {
        std::strftime(buf, sizeof buf, f, &tm);
        // The search starts again from the beginning after each replacement. It ends because
        // "<date>" holds no date itself, so every pass leaves one match fewer.
        for (std::size_t at; (at = text.find(buf)) != std::string::npos;) text.replace(at, std::strlen(buf), "<date>");
    }
    // This pattern also takes hyphens, as in "14-30-07", so the dates have to be masked before it.
    // Otherwise "01-15-2024" would become "<time>-2024", and "2024-01-15" would become
    // "2024-<time>".
    text = std::regex_replace(text, std::regex(R"(\b\d{1,2}[:-]\d{2}([:-]\d{2})? ?([AaPp][Mm])?\b)"), "<time>");
    std::vector<std::string> lines;
    std::istringstream ls(text);
    for (std::string l; std::getline(ls, l);) lines.push_back(l);
    return lines;
}

// Looks first for a radio button named after both field and text, such as "field:Encryption=None",
// and falls back to a drop list named after the field alone. Either way it ends by asserting that
// the choice took effect. A failed assertion leaves only this helper, so the calling step goes on.
void choose(QWidget* page, const char* field, const QString& text) {
    // A radio group's choice is clicked.
    if (auto* r = page->findChild<QRadioButton*>(QString("field:") + field + "=" + text)) {
        // A choice the page hides is a failure here, because a user could not click it.
        ASSERT_TRUE(r->isVisible()) << field;
        QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(4, r->height() / 2));
        ASSERT_TRUE(r->isChecked()) << field;
        return;
    }
    auto* c = page->findChild<QComboBox*>(QString("field:") + field);
    ASSERT_NE(c, nullptr) << field;
    c->setFocus();
    // A drop list is chosen from by typing its text's start, as on the keyboard.
    QTest::keyClicks(c, text);
    // Typing can stop at another entry with the same start, so the exact entry is then set by its
    // index. A text that is not in the list gives index -1, and the assertion below fails.
    if (c->currentText() != text) c->setCurrentIndex(c->findText(text));
    ASSERT_EQ(c->currentText(), text) << field;
}

// Whether the page's Next takes a click.
bool nextEnabled(QWidget* w) {
    auto* b = w->findChild<QPushButton*>("button:Next");
    // A page without a Next button counts as one whose Next is disabled.
    return b != nullptr && b->isEnabled();
}

void click(QWidget* w, const QString& name) {
    auto* b = w->findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name.toStdString() << " in " << w->objectName().toStdString();
    // A click on a disabled button is ignored without any error. Without this check the failure
    // would only appear later, as a window that never comes.
    ASSERT_TRUE(b->isEnabled()) << name.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
}

class DesktopWalk : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string made = scratchFolder("kel-walk");
        ASSERT_FALSE(made.empty());
        dir_ = made;
        db_ = (dir_ / "demo.db").string();
        ASSERT_EQ(kelrpt({"db", "demo", db_}).status, 0);
        ini_ = (dir_ / "wizard.ini").string();
        // Both runs of a walk read this settings file, so they start from the same export folder.
        // The folder itself is not made here; the test that exports creates it.
        std::ofstream(ini_) << "[Preferences]\n945ReportPath=" << (dir_ / "T945").string() << "\n";
    }
    void TearDown() override {
        // Covers the early exits of walk and inWindows when a command is not found, which leave
        // the desktop current.
        kel::ui::setCurrent(nullptr);
        afterHostCommands();
        fs::remove_all(dir_);
    }
    // A command of the host in the windows, answered by `s`; its exit status.
    int inWindows(const std::string& command, std::vector<std::string> args, Script& s, int intervalMs = 5) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Context& ctx = kel::host::gWalkContext;
        ctx = Context{};
        ctx.iniPath = ini_;
        // The streams are members, so what the command printed can still be read after this method
        // has returned.
        ctx.out = &out_;
        ctx.err = &err_;
        kel::ui::setCurrent(kel::ui::Desktop::create());
        s.start(60000, intervalMs);
        const Command* c = findCommand(command);
        // The script has already been started at this point; its unfinished steps are what shows
        // the caller that no command ran.
        if (c == nullptr) return -1;
        // The database is added last, so a caller passes only the arguments that differ between
        // commands.
        for (const std::string& a : {std::string("--db"), db_}) args.push_back(a);
        const int status = c->run(ctx, args);
        kel::ui::setCurrent(nullptr);
        return status;
    }
    std::ostringstream out_, err_;

    // The request answered by the demo's answers file, then in the windows by `s`: both band logs.
    void walk(const std::vector<std::string>& request, const std::string& answers, Script& s) {
        // The settings and answers options stand before the command name and the rest after it.
        // The desktop run below gets no such options: its settings path goes straight into the
        // context, and the script takes the place of the answers.
        std::vector<std::string> args = {"--ini", ini_, "--answers", std::string(KEL_SOURCE_DIR) + "/demo/" + answers, "dispatch"};
        args.insert(args.end(), request.begin(), request.end());
        for (const std::string& a : {std::string("--db"), db_, std::string("--bandlog"), (dir_ / "scripted.jsonl").string(),
                                     std::string("--pdf-dir"), (dir_ / "scripted").string()})
            args.push_back(a);
        const kel::test::Run scripted = kelrpt(args);
        // If the scripted run fails there is nothing to compare with, so the walk stops before any
        // window opens.
        ASSERT_EQ(scripted.status, 0) << scripted.err;

        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        std::ostringstream out, err;
        Context& ctx = kel::host::gWalkContext;
        ctx = Context{};
        ctx.iniPath = ini_;
        ctx.out = &out;
        ctx.err = &err;
        kel::ui::setCurrent(kel::ui::Desktop::create());
        s.start();
        const Command* dispatch = findCommand("dispatch");
        ASSERT_NE(dispatch, nullptr);
        std::vector<std::string> own = request;
        // The desktop run has its own log and PDF folder beside the scripted ones, so neither run
        // overwrites the other's output.
        for (const std::string& a : {std::string("--db"), db_, std::string("--bandlog"), (dir_ / "desktop.jsonl").string(),
                                     std::string("--pdf-dir"), (dir_ / "desktop").string()})
            own.push_back(a);
        const int status = dispatch->run(ctx, own);
        kel::ui::setCurrent(nullptr);
        EXPECT_EQ(status, 0) << err.str();
        // Equal logs are not enough: a window that was expected but never shown leaves steps over
        // and fails here.
        EXPECT_TRUE(s.done()) << "steps run: " << s.stepsRun();
        const std::vector<std::string> want = maskedLines(dir_ / "scripted.jsonl");
        const std::vector<std::string> got = maskedLines(dir_ / "desktop.jsonl");
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(got, want);
    }
    // The PDF of the report: previewed, then written under the name proposed, as the demo does.
    static void toPdf(Script& s) {
        // These four steps are added to the end of the script, so toPdf has to be called after the
        // wizard's own steps are queued. The expected order is the preview question, the preview,
        // the file name and the PDF options.
        s.then("report.askpreview", [](QWidget* w) { key(w, Qt::Key_Y, Qt::AltModifier); })
            .then("preview.action", [](QWidget* w) { click(w, "button:Print to PDF format"); })
            .then("report.pdfname", [](QWidget* w) {
                auto* edit = w->findChild<QLineEdit*>("fileNameEdit");
                ASSERT_NE(edit, nullptr);
                EXPECT_FALSE(edit->text().isEmpty()) << "the dialog proposes the report's name";
                QTest::keyClick(edit, Qt::Key_Return);
            })
            .then("glo.pdfoptions", [](QWidget* w) {
                choose(w, "Version", "1.7");
                // The password takes input only while an encryption is chosen; None empties it.
                auto* password = w->findChild<QLineEdit*>("field:UserPassword");
                ASSERT_NE(password, nullptr);
                EXPECT_FALSE(password->isEnabled()) << "None is the report's encryption at the start";
                choose(w, "Encryption", "128-bit");
                EXPECT_TRUE(password->isEnabled());
                password->setFocus();
                // Something has to be typed here, or the check for an empty password after None
                // would prove nothing.
                QTest::keyClicks(password, "s3cret");
                choose(w, "Encryption", "None");
                EXPECT_FALSE(password->isEnabled());
                EXPECT_TRUE(password->text().isEmpty());
                // Space toggles, so only a box that is ticked gets the key; both are off
                // afterwards whatever their state was before.
                for (const char* f : {"field:OpenAfter", "field:HardCopy"})
                    if (auto* c = w->findChild<QCheckBox*>(f); c->isChecked()) QTest::keyClick(c, Qt::Key_Space);
                // Return in the Version list closes the options, so it comes after all the choices
                // are made.
                QTest::keyClick(w->findChild<QComboBox*>("field:Version"), Qt::Key_Return);
            });
    }

    fs::path dir_;
    std::string db_, ini_;
};

TEST_F(DesktopWalk, TheBalancingWizardByClicksAndKeysWritesTheBandLogOfTheDemosAnswers) {
    Script s;
    // Steps are matched to windows in the order they are queued. The form page and the filers page
    // each appear twice, because a second window opens from them and the wizard then comes back to
    // the same page.
    s.then("balancing.wizard.intro", [](QWidget* w) {
         EXPECT_EQ(labelText(w, "?STEPTITLESTRING").toStdString(), "Welcome to the Balancing Report wizard");
         click(w, "button:Next");
     })
        .then("balancing.wizard.selectform", [](QWidget* w) { click(w, "button:Select Form"); })
        .then("glo.formselect", [](QWidget* w) {
            auto* c = w->findChild<QComboBox*>("field");
            c->setCurrentIndex(c->findText("1099-MISC"));
            QTest::keyClick(c, Qt::Key_Return);
        })
        .then("balancing.wizard.selectform", [](QWidget* w) { key(w, Qt::Key_N, Qt::AltModifier); })
        .then("balancing.wizard.options", [](QWidget* w) {
            choose(w, "GROUPBYDESC_1", "Filer");
            choose(w, "GROUPBYDESC_2", "Source");
            choose(w, "SELECTOPTION", "Selected Filers");
            click(w, "button:Next");
        })
        .then("balancing.wizard.filers", [](QWidget* w) {
            ASSERT_NE(w->findChild<QTableView*>("list"), nullptr);
            EXPECT_FALSE(nextEnabled(w)) << "Next waits for a tagged filer";
            click(w, "action:Load Tags");
        })
        .then("tags.select.load", [](QWidget* w) { QTest::keyClick(w->findChild<QComboBox*>("field"), Qt::Key_Return); })
        .then("balancing.wizard.filers", [](QWidget* w) {
            auto* t = w->findChild<QTableView*>("list");
            int tagged = 0;
            // A row counts as tagged when its first column shows any text. Only the presence of
            // tags is checked, not which filers have them.
            for (int r = 0; r < t->model()->rowCount(); ++r) tagged += t->model()->index(r, 0).data().toString().isEmpty() ? 0 : 1;
            EXPECT_GT(tagged, 0) << "the saved tag set's filers are tagged in the table";
            EXPECT_TRUE(nextEnabled(w));
            click(w, "button:Next");
        })
        .then("balancing.wizard.corrections", [](QWidget* w) {
            // "Only Filed Originals" shows at the choice of "Originals (All )" and goes at another.
            auto filedOnly = [w] {
                auto* c = w->findChild<QCheckBox*>("field:FILEDONLY");
                // A check box that is missing counts as hidden, the same as one that is there but
                // not visible.
                return c != nullptr && c->isVisible();
            };
            EXPECT_FALSE(filedOnly());
            choose(w, "ISCORRECTIONS", "Originals (All )");
            EXPECT_TRUE(filedOnly());
            choose(w, "ISCORRECTIONS", "Corrections");
            EXPECT_FALSE(filedOnly());
            // The first choice is made again after the detour through Corrections, so that the
            // page is left with the choice the check on the last line describes.
            choose(w, "ISCORRECTIONS", "Originals (All )");
            EXPECT_TRUE(filedOnly());
            // Return is sent to the chosen radio button, not to Next. The confirm page that the
            // following step waits for shows that the key moved the wizard on.
            QTest::keyClick(w->findChild<QRadioButton*>("field:ISCORRECTIONS=Originals (All )"), Qt::Key_Return);
        })
        .then("balancing.wizard.confirm", [](QWidget* w) { click(w, "button:Finish"); });
    toPdf(s);
    // The clicks above have to make the same choices as this answers file, since any difference in
    // the report shows up as a difference between the logs.
    walk({"TOTALS"}, "balancing-answers.json", s);
}

// TOTALS945: the export page's box, ticked by a click, enables the folder and the open box, which
// it disables again when unticked; ticked once more it writes the export into the settings' folder
// as the demo's answers do (the same band log).
TEST_F(DesktopWalk, The945WizardsExportBoxEnablesItsControlsAndTheWalkWritesTheBandLogOfTheDemosAnswers) {
    Script s;
    std::vector<std::string> states;
    auto state = [](QWidget* w) {
        std::string out;
        // The result has one character per control in this order: 1 enabled, 0 disabled, ? not
        // found. "101" would mean that only the lookup button is disabled.
        for (const char* name : {"field:GENFILEPATH", "button:Lookup", "field:OPENEXCELFILES"}) {
            auto* c = w->findChild<QWidget*>(name);
            out += c == nullptr ? '?' : c->isEnabled() ? '1' : '0';
        }
        return out;
    };
    std::vector<std::string> folders;
    std::vector<bool> nexts;
    std::vector<std::string> filedShown;  // choice 2 and its text visible
    bool filedOneAgain = false;
    // Each look adds one entry to all three lists, so the same index in states, folders and nexts
    // describes the same moment. The lists are compared only after the walk has ended.
    auto look = [&](QWidget* w) {
        states.push_back(state(w));
        folders.push_back(w->findChild<QLineEdit*>("field:GENFILEPATH")->text().toStdString());
        nexts.push_back(nextEnabled(w));
    };
    s.then("balancing.wizard.intro", [](QWidget* w) { click(w, "button:Next"); })
        .then("balancing.wizard.options", [&](QWidget* w) {
            auto* cutoff = w->findChild<QLineEdit*>("field:CUTOFFDATE");
            ASSERT_NE(cutoff, nullptr);
            // The field already may hold a date; selecting it all makes the typed text replace it
            // instead of being added to it.
            cutoff->selectAll();
            QTest::keyClicks(cutoff, "2/1/2024");
            choose(w, "ISCOMPREHENSIVE", "Comprehensive");
            // The state report shows filed-originals choice 2 and its text at the click; the
            // federal one hides both and turns choice 2 into choice 1.
            const QString federal = "Process 945 Federal Balancing Report", stateReport = "Process 945 State Balancing Report";
            const QString two = "(Filed & Not Filed) Using Federal Filing Date Only for all filed Records";
            const QString one = "(Filed Forms only) Originals filed before Cutoff Date, Late Originals filed on or after Cutoff Date";
            auto* choice2 = w->findChild<QRadioButton*>("field:FILEDORIGINGAL=" + two);
            auto* text2 = w->findChild<QLabel*>("?PROMPT33");
            auto* choice1 = w->findChild<QRadioButton*>("field:FILEDORIGINGAL=" + one);
            ASSERT_TRUE(choice2 && text2 && choice1);
            // The first digit is the radio button and the second its text, so "10" would mean a
            // button shown without its text.
            auto shown = [&] { return std::string(choice2->isVisible() ? "1" : "0") + (text2->isVisible() ? "1" : "0"); };
            filedShown.push_back(shown());
            choose(w, "PROCFEDERAL", stateReport);
            filedShown.push_back(shown());
            // Choice 2 is taken while the state report makes it visible. Going back to the federal
            // report then has a choice to move, which the check of both buttons below records.
            choose(w, "FILEDORIGINGAL", two);
            choose(w, "PROCFEDERAL", federal);
            filedShown.push_back(shown());
            filedOneAgain = choice1->isChecked() && !choice2->isChecked();
            click(w, "button:Next");
        })
        .then("balancing.wizard.export", [&](QWidget* w) {
            auto* box = w->findChild<QCheckBox*>("field:GENEXPORTFILE");
            ASSERT_NE(box, nullptr);
            auto* folder = w->findChild<QLineEdit*>("field:GENFILEPATH");
            ASSERT_NE(folder, nullptr);
            // Taken before the box is touched, this is the starting state that the later looks are
            // measured against.
            look(w);
            QTest::keyClick(box, Qt::Key_Space);  // ticked: the settings' folder
            look(w);
            folder->setFocus();
            folder->selectAll();
            QTest::keyClick(folder, Qt::Key_Delete);  // the folder blanked: Next waits
            look(w);
            // The letter is enough for Next, though no such folder was made: on this page only a
            // blank folder holds the wizard back.
            QTest::keyClicks(folder, "x");
            look(w);
            QTest::keyClick(box, Qt::Key_Space);  // unticked: emptied, Next again
            look(w);
            // The last tick brings back the folder from the settings in place of the typed "x", so
            // the export goes where the scripted run's export goes.
            QTest::keyClick(box, Qt::Key_Space);
            look(w);
            click(w, "button:Next");
        })
        .then("balancing.wizard.confirm", [](QWidget* w) { click(w, "button:Finish"); });
    toPdf(s);
    // This has to come before walk, because the scripted run inside it already exports into the
    // folder.
    fs::create_directories(dir_ / "T945");  // the export folder the settings keep
    walk({"TOTALS945"}, "balancing945-answers.json", s);
    const std::string saved = (dir_ / "T945").string();
    // The six entries are: at the start, ticked, folder blanked, "x" typed, unticked, ticked
    // again. Blanking the folder leaves all three controls enabled, so the third entry is still
    // "111".
    EXPECT_EQ(states, (std::vector<std::string>{"000", "111", "111", "111", "000", "111"}));
    EXPECT_EQ(folders, (std::vector<std::string>{"", saved, "", "x", "", saved}));
    // Next is off only in the third entry, where the box is ticked and the folder blank. In the
    // first and fifth the folder is blank too, but the box is not ticked.
    EXPECT_EQ(nexts, (std::vector<bool>{true, true, false, true, true, true}));
    // The page opens with choice 2 hidden, the state report shows both parts, and the federal
    // report hides both again.
    EXPECT_EQ(filedShown, (std::vector<std::string>{"00", "11", "00"}));
    EXPECT_TRUE(filedOneAgain);
}

// Cancel in the progress window while the report runs: the report asks whether to cancel, and
// Yes ends it with nothing written.
TEST_F(DesktopWalk, CancelInTheProgressWindowMidReportAsksTheCancelQuestion) {
    Script s;
    // The value stays -1 if the progress step never runs. That would pass the check for less than
    // 100, so the check that the script is done has to stand beside it.
    int percentAtCancel = -1;
    QString caption, text, title;
    QStringList buttons;
    QString defaultButton;
    s.then("report.progress", [&](QWidget* w) {
         title = w->windowTitle();
         // The percentage is read before the click, because the click starts the cancelling.
         percentAtCancel = w->findChild<QProgressBar*>("thermometer")->value();
         click(w, "button:Cancel");
     })
        .then("report.cancel", [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            caption = box->windowTitle();
            text = box->text();
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
            // A box without a default button gives an empty text here, which fails the comparison
            // with "&No" instead of reading through a null pointer.
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            // Yes is chosen by its mnemonic because No is the default button, so a plain Return
            // would not cancel.
            key(w, Qt::Key_Y, Qt::AltModifier);
        });
    const std::string pdfDir = (dir_ / "pdf").string();
    // The final 0 replaces the default interval of 5 milliseconds. The click has to land while the
    // report is still running, or no cancel question appears.
    const int status = inWindows("run", {std::string(KEL_SOURCE_DIR) + "/demo/upload-log-job.json", "--pdf-dir", pdfDir}, s, 0);
    (void)status;
    EXPECT_TRUE(s.done()) << s.stepsRun();
    EXPECT_LT(percentAtCancel, 100);
    EXPECT_EQ(caption.toStdString(), "Question");
    EXPECT_EQ(text.toStdString(), "Are you sure you want to CANCEL this Report?");
    EXPECT_EQ(buttons, (QStringList{"&Yes", "&No"}));
    EXPECT_EQ(defaultButton.toStdString(), "&No");
}

TEST_F(DesktopWalk, TheEFileLogWizardByClicksAndKeysWritesTheBandLogOfTheDemosAnswers) {
    Script s;
    s.then("maglog.wizard.TABINTRO", [](QWidget* w) {
         EXPECT_EQ(labelText(w, "?STEPTITLESTRING").toStdString(), "Welcome to the eFile Log Report wizard");
         key(w, Qt::Key_Return);
     })
        .then("maglog.wizard.TABSELECTCRITERIA", [](QWidget* w) {
            choose(w, "ReportType", "3");
            auto* c = w->findChild<QCheckBox*>("field:GenAddlSubtotsByEIN");
            ASSERT_NE(c, nullptr);
            // The box has to end up ticked, so Space is sent only when it is not ticked yet.
            if (!c->isChecked()) QTest::keyClick(c, Qt::Key_Space);
            click(w, "button:Next");
        });
    // Three form types, each found with the locator and tagged with the Tag button.
    bool nextBeforeTags = true, nextAfterTags = false;
    // Each form queues two steps on the same page, one to type in the locator and one to press
    // Tag. The three forms make six steps, all run later from inside walk.
    for (const char* form : {"1098", "1099-MISC", "1099-R"}) {
        // The form is captured by value, since the loop variable is gone when the step runs. The
        // flag is captured by reference and outlives the walk.
        s.then("maglog.wizard.TABSELECTFORMS", [form, &nextBeforeTags](QWidget* w) {
             // Only the first form's step looks at Next, as nothing is tagged yet at that point;
             // by the second form one tag is already set.
             if (std::string(form) == "1098") nextBeforeTags = nextEnabled(w);
             auto* loc = w->findChild<QLineEdit*>("locator");
             ASSERT_NE(loc, nullptr);
             loc->setFocus();
             QTest::keyClicks(loc, form);
         })
            .then("maglog.wizard.TABSELECTFORMS", [](QWidget* w) { click(w, "action:Tag"); });
    }
    s.then("maglog.wizard.TABSELECTFORMS", [&nextAfterTags](QWidget* w) {
         nextAfterTags = nextEnabled(w);
         click(w, "button:Next");
     })
        .then("maglog.wizard.TABSELECTDATERANGE", [](QWidget* w) {
            // Both dates replace whatever the fields hold, and together they cover the whole of
            // 2024.
            for (auto [f, v] : {std::pair{"field:DateFrom", "01/01/2024"}, std::pair{"field:DateThru", "12/31/2024"}}) {
                auto* e = w->findChild<QLineEdit*>(f);
                ASSERT_NE(e, nullptr) << f;
                e->selectAll();
                QTest::keyClicks(e, v);
            }
            click(w, "button:Next");
        })
        .then("maglog.wizard.TABCONFIRM", [](QWidget* w) { key(w, Qt::Key_F, Qt::AltModifier); });
    toPdf(s);
    walk({"MAGLOGTOT"}, "filing-answers.json", s);
    // The two flags start with the opposite of what is expected here, so a step that never ran
    // cannot pass for a correct Next button.
    EXPECT_FALSE(nextBeforeTags) << "Next waits for a tagged form type";
    EXPECT_TRUE(nextAfterTags);
}

}  // namespace
}  // namespace kel::test
