// The balancing wizard walked by clicks and keys in its windows, as a user at the desktop does it
// with "kelrpt --gui dispatch TOTALS": it writes the same band log as the demo's scripted answers
// (demo/balancing-answers.json) do.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "host/command.h"
#include "platform/ui/desktop/desktop.h"
#include "tests/host/run_kelrpt.h"
#include "tests/ui_desktop/driver.h"

namespace kel::host {
// Runs one wizard twice over the same demo database and compares the band logs. The first run is a
// separate kelrpt process fed with an answers file; the second calls the dispatch command inside
// this process, with a Desktop as the current Ui and a Script that answers each window in turn.
// The test fills this context before the second run, and both the command and callers of context()
// see that one object. Dates and times are masked in both logs before they are compared line by
// line.
Context gWalkContext;
const Context& context() { return gWalkContext; }
}  // namespace kel::host

namespace kel::test {
namespace {

namespace fs = std::filesystem;
using kel::host::Command;
using kel::host::Context;
using kel::host::findCommand;

Run kelrpt(const std::vector<std::string>& args) { return runProgram(KELRPT_BINARY, args); }

// The band log with the run's date and times masked.
std::vector<std::string> maskedLines(const fs::path& file) {
    // A file that can't be opened gives empty text and so an empty vector, not an error; the test
    // guards against that before comparing.
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char buf[64];
    // Masks today's date alone, in three spellings, so other dates in the report still have to
    // match.
    for (const char* f : {"%m/%d/%Y", "%m-%d-%Y", "%Y-%m-%d"}) {
        std::strftime(buf, sizeof buf, f, &tm);
        // The search restarts after each replacement and ends because "<date>" contains no date
        // itself.
        for (std::size_t at; (at = text.find(buf)) != std::string::npos;) text.replace(at, std::strlen(buf), "<date>");
    }
    // Takes forms such as "9:05 AM" and "14:03:27". Dates have to be masked first: in 2024-07-15
    // this pattern would take "07-15" for a time and leave "2024-<time>".
    text = std::regex_replace(text, std::regex(R"(\b\d{1,2}[:-]\d{2}([:-]\d{2})? ?([AaPp][Mm])?\b)"), "<time>");
    std::vector<std::string> lines;
    std::istringstream ls(text);
    for (std::string l; std::getline(ls, l);) lines.push_back(l);
    return lines;
}

void choose(QWidget* page, const char* field, const QString& text) {
    auto* c = page->findChild<QComboBox*>(QString("field:") + field);
    ASSERT_NE(c, nullptr) << field;
    c->setFocus();
    // A drop list is chosen from by typing its text's start, as on the keyboard.
    QTest::keyClicks(c, text);
    // Covers texts that typing did not select. A text missing from the list gives index -1 and an
    // empty selection, which the assertion below reports. That assertion leaves this helper only;
    // the calling step carries on.
    if (c->currentText() != text) c->setCurrentIndex(c->findText(text));
    ASSERT_EQ(c->currentText(), text) << field;
}

void click(QWidget* w, const QString& name) {
    auto* b = w->findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name.toStdString() << " in " << w->objectName().toStdString();
    // A disabled button would ignore the click, and the walk would then stall with no hint of the
    // cause.
    ASSERT_TRUE(b->isEnabled()) << name.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
}

TEST(DesktopWalk, TheBalancingWizardByClicksAndKeysWritesTheBandLogOfTheDemosAnswers) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kel-walk-XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer ending in a null, and
    // the path is read from that buffer afterwards. An empty TMPDIR counts as unset.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    const fs::path dir = name.data();
    // A destructor does the removal so that the directory also goes when an ASSERT leaves the test
    // early.
    struct Cleanup {
        fs::path d;
        ~Cleanup() { fs::remove_all(d); }
    } cleanup{dir};

    const std::string db = (dir / "demo.db").string();
    ASSERT_EQ(kelrpt({"db", "demo", db}).status, 0);
    const std::string ini = (dir / "wizard.ini").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // kelrpt reads it.
    std::ofstream(ini) << "[Preferences]\n945ReportPath=" << (dir / "T945").string() << "\n";

    // The demo's answers.
    const kel::test::Run scripted = kelrpt({"--ini", ini, "--answers", std::string(KEL_SOURCE_DIR) + "/demo/balancing-answers.json",
                                 "dispatch", "TOTALS", "--db", db, "--bandlog", (dir / "scripted.jsonl").string(),
                                 "--pdf-dir", (dir / "scripted").string()});
    ASSERT_EQ(scripted.status, 0) << scripted.err;

    // The same by hand, in the windows.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The context keeps the addresses of these streams, so they have to outlive the run; err is
    // also printed if the status is not 0.
    std::ostringstream out, err;
    Context& ctx = kel::host::gWalkContext;
    ctx = Context{};
    ctx.iniPath = ini;
    ctx.out = &out;
    ctx.err = &err;
    // Set before the command runs, since the call to dispatch passes no Ui.
    kel::ui::setCurrent(kel::ui::Desktop::create());

    Script s;
    // The steps follow the order in which windows open. A page appears again after a window opened
    // from it is answered, which is why selectform and filers each occur twice.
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
            // This choice is what brings up the filers page in the next step.
            choose(w, "SELECTOPTION", "Selected Filers");
            click(w, "button:Next");
        })
        .then("balancing.wizard.filers", [](QWidget* w) {
            ASSERT_NE(w->findChild<QTableView*>("list"), nullptr);
            click(w, "action:Load Tags");
        })
        .then("tags.select.load", [](QWidget* w) { QTest::keyClick(w->findChild<QComboBox*>("field"), Qt::Key_Return); })
        .then("balancing.wizard.filers", [](QWidget* w) {
            auto* t = w->findChild<QTableView*>("list");
            int tagged = 0;
            // Column 0 holds the tag mark, and an empty text there means the row is not tagged.
            for (int r = 0; r < t->model()->rowCount(); ++r) tagged += t->model()->index(r, 0).data().toString().isEmpty() ? 0 : 1;
            EXPECT_GT(tagged, 0) << "the saved tag set's filers are tagged in the table";
            click(w, "button:Next");
        })
        .then("balancing.wizard.corrections", [](QWidget* w) {
            choose(w, "ISCORRECTIONS", "Originals (All )");
            QTest::keyClick(w->findChild<QComboBox*>("field:ISCORRECTIONS"), Qt::Key_Return);
        })
        .then("balancing.wizard.confirm", [](QWidget* w) { click(w, "button:Finish"); })
        .then("report.askpreview", [](QWidget* w) { key(w, Qt::Key_Y, Qt::AltModifier); })
        .then("preview.action", [](QWidget* w) { click(w, "button:Print to PDF format"); })
        .then("report.pdfname", [](QWidget* w) {
            // The object name that Qt's own file dialog gives its name field.
            auto* edit = w->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            EXPECT_FALSE(edit->text().isEmpty()) << "the dialog proposes the report's name";
            QTest::keyClick(edit, Qt::Key_Return);
        })
        .then("glo.pdfoptions", [](QWidget* w) {
            choose(w, "Version", "1.7");
            choose(w, "Encryption", "None");
            // Space toggles, so it is sent only to a box that is checked; both end up clear.
            for (const char* f : {"field:OpenAfter", "field:HardCopy"})
                if (auto* c = w->findChild<QCheckBox*>(f); c->isChecked()) QTest::keyClick(c, Qt::Key_Space);
            QTest::keyClick(w->findChild<QComboBox*>("field:Version"), Qt::Key_Return);
        });
    // Has to come before the run, which blocks until the windows have been answered.
    s.start();
    const Command* dispatch = findCommand("dispatch");
    ASSERT_NE(dispatch, nullptr);
    const int status = dispatch->run(ctx, {"TOTALS", "--db", db, "--bandlog", (dir / "desktop.jsonl").string(), "--pdf-dir",
                                           (dir / "desktop").string()});
    kel::ui::setCurrent(nullptr);
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_TRUE(s.done()) << "steps run: " << s.stepsRun();

    const std::vector<std::string> want = maskedLines(dir / "scripted.jsonl");
    const std::vector<std::string> got = maskedLines(dir / "desktop.jsonl");
    // Two missing or empty logs would compare equal, so the scripted one must have lines.
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace kel::test
