// A report previewed in the previewer's window through the host's own "run" command: its extra
// button writes the PDF the automatic path writes, and Print without a printer puts a PDF of the
// copies chosen in the print dialog in the spool folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QSpinBox>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "host/command.h"
#include "platform/preview/desktop/desktop_preview.h"
#include "platform/ui/desktop/desktop.h"
#include "tests/host/run_kelrpt.h"
#include "tests/ui_desktop/driver.h"

namespace kel::host {
// Drives the host's "run" command inside the test process, on an offscreen desktop, and judges it
// by the PDF files it leaves. The fixture makes a scratch folder and a demo database with the
// separate kelrpt program. Each test writes a job file, queues its window steps in a Script and
// calls inWindows, which starts the script and stays in the command until it returns. The steps
// leave results in the test's locals, which are checked afterwards. The Context is one global
// shared with the wizard walks, so it is assigned afresh before every run.
extern Context gWalkContext;
}  // namespace kel::host

namespace kel::test {
void afterHostCommands();  // walk_wizards.cpp
namespace {

namespace fs = std::filesystem;
using kel::host::Context;

Run kelrpt(const std::vector<std::string>& args) { return runProgram(KELRPT_BINARY, args); }

// A failed assertion leaves only this helper, not the step that called it, so later lines of the
// step still run.
void click(QWidget* w, const QString& name) {
    auto* b = w->findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name.toStdString() << " in " << w->objectName().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
}

// The text of each page of a PDF, with the run's times of day masked (two runs a minute apart).
std::vector<std::string> pageTexts(const fs::path& pdf) {
    const Run r = runProgram("/usr/bin/pdftotext", {"-layout", pdf.string(), "-"});
    std::vector<std::string> pages;
    std::string page;
    for (char c : r.out) {
        // pdftotext ends each page with a form feed, so "A\fB\f" gives two pages. Text after the
        // last form feed is dropped, and output without one gives no pages at all.
        if (c == '\f') {
            // Both "9:05 AM" and "14:30:07" become "<time>".
            pages.push_back(std::regex_replace(page, std::regex(R"(\b\d{1,2}:\d{2}(:\d{2})? ?([AaPp][Mm])?\b)"), "<time>"));
            page.clear();
        } else {
            page += c;
        }
    }
    return pages;
}

class DesktopPreviewWalk : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        // An unset TMPDIR and an empty one are both kept as "", and TearDown then unsets the
        // variable.
        savedTmp_ = tmp ? tmp : "";
        const std::string made = scratchFolder("kel-pwalk");
        ASSERT_FALSE(made.empty());
        dir_ = made;
        db_ = (dir_ / "demo.db").string();
        ASSERT_EQ(kelrpt({"db", "demo", db_}).status, 0);
    }
    void TearDown() override {
        // inWindows leaves the desktop current when it finds no command, so it is cleared here as
        // well.
        kel::ui::setCurrent(nullptr);
        afterHostCommands();
        if (savedTmp_.empty()) ::unsetenv("TMPDIR");
        else ::setenv("TMPDIR", savedTmp_.c_str(), 1);
        fs::remove_all(dir_);
    }
    // The demo's upload-log job with its preview and output modes.
    std::string job(int previewMode, int outputMode, const std::string& pdfName) {
        // The two modes name the file, as in job-02.json or job-10.json, so jobs of different
        // modes can stand side by side in one test.
        const fs::path path = dir_ / ("job-" + std::to_string(previewMode) + std::to_string(outputMode) + ".json");
        // The PDF name goes into the JSON as it is, so it must hold no quote or backslash.
        std::ofstream(path) << R"({"ReportMode": 15, "SessionID": 22, "FormType": 6, "UseExtended": 1, "ReportOrder": 25,
            "PreviewMode": )" << previewMode << R"(, "ValidationMode": 1, "OutputMode": )" << outputMode
                            << R"(, "PDFFileName": ")" << pdfName << "\"}";
        return path.string();
    }
    // "kelrpt run JOB" in the windows, answered by `s`; its exit status.
    int inWindows(const std::string& jobFile, Script& s) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Context& ctx = kel::host::gWalkContext;
        // The global context is about to hold the addresses of two local streams, which are valid
        // only during this call. Each run therefore begins with a fresh Context and its own
        // streams.
        ctx = Context{};
        std::ostringstream out, err;
        ctx.out = &out;
        ctx.err = &err;
        kel::ui::setCurrent(kel::ui::Desktop::create());
        kel::preview::useDesktopPreviewer();  // this program links the previewer as an archive
        // The script has to be started before the command, since control comes back here only when
        // the command has ended.
        s.start();
        const kel::host::Command* run = kel::host::findCommand("run");
        if (run == nullptr) return -1;
        const int status = run->run(ctx, {jobFile, "--db", db_, "--pdf-dir", (dir_ / "desktop").string()});
        kel::ui::setCurrent(nullptr);
        // The exit status alone does not show that every expected window came up. Steps left over
        // fail the test, with the command's error text beside them.
        EXPECT_TRUE(s.done()) << "steps run: " << s.stepsRun() << "; " << err.str();
        return status;
    }
    fs::path dir_;
    std::string db_, savedTmp_;
};

TEST_F(DesktopPreviewWalk, TheExtraButtonWritesThePdfOfTheAutomaticPathThroughThePdfOptions) {
    const fs::path automatic = dir_ / "auto";
    // Preview mode 0 with output mode 2 is the automatic path: the program writes upload.pdf into
    // the given folder and no window step is needed.
    const kel::test::Run a = kelrpt({"run", job(0, 2, "upload.pdf"), "--db", db_, "--pdf-dir", automatic.string()});
    ASSERT_EQ(a.status, 0) << a.err;
    const std::vector<std::string> want = pageTexts(automatic / "upload.pdf");
    ASSERT_GE(want.size(), 1u);

    const fs::path chosen = dir_ / "previewed.pdf";
    Script s;
    s.then("preview.action", [&](QWidget* w) {
         EXPECT_EQ(labelText(w, "pageOf").toStdString(), "Page 1 of " + std::to_string(want.size()));
         // End goes to the last page, so a three-page report changes from "Page 1 of 3" to "Page 3
         // of 3".
         key(w, Qt::Key_End);
         EXPECT_EQ(labelText(w, "pageOf").toStdString(), "Page " + std::to_string(want.size()) + " of " + std::to_string(want.size()));
         click(w, "button:Print to PDF format");
     })
        .then("report.pdfname", [&](QWidget* w) {
            auto* edit = w->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            edit->setText(QString::fromStdString(chosen.string()));
            QTest::keyClick(edit, Qt::Key_Return);
        })
        .then("glo.pdfoptions", [](QWidget* w) {
            // Space toggles a box, so it is sent only to one that is ticked. A box the window does
            // not have is passed over.
            for (const char* f : {"field:OpenAfter", "field:HardCopy"})
                if (auto* c = w->findChild<QCheckBox*>(f); c != nullptr && c->isChecked()) QTest::keyClick(c, Qt::Key_Space);
            auto* none = w->findChild<QRadioButton*>("field:Encryption=None");
            ASSERT_NE(none, nullptr);
            // A radio button takes clicks on its indicator and text, not on the empty rest of a
            // stretched widget, so the click goes near the left edge.
            QTest::mouseClick(none, Qt::LeftButton, {}, QPoint(4, none->height() / 2));
            QTest::keyClick(none, Qt::Key_Return);
        });
    EXPECT_EQ(inWindows(job(1, 0, "upload.pdf"), s), 0);
    ASSERT_TRUE(fs::exists(chosen));
    // Comparing the vectors checks the number of pages as well as the text of each.
    EXPECT_EQ(pageTexts(chosen), want);
}

TEST_F(DesktopPreviewWalk, PrintWithoutAPrinterPutsTheReportInTheSpoolFolder) {
    const fs::path tmp = dir_ / "tmp";
    fs::create_directories(tmp);
    ::setenv("TMPDIR", tmp.c_str(), 1);  // the spool folder is the user's one in the temporary folder
    ::setenv("CUPS_SERVER", (dir_ / "no-cups").c_str(), 1);  // no print server: no printer to choose
    Script s;
    int pages = 0;
    bool dialogShown = false;
    s.then("preview.action", [&](QWidget* w) {
        // Section 3 of "Page 1 of 3", counted from 0 between spaces, is "3".
        const QString of = labelText(w, "pageOf");
        pages = of.section(' ', 3).toInt();
        // The system's print dialog, two copies of every page.
        whenShown("preview.print", [&](QWidget* d) {
            dialogShown = true;
            auto* copies = d->findChild<QSpinBox*>("copies");
            ASSERT_NE(copies, nullptr);
            copies->setValue(2);
            // The mnemonic mark is removed from a copy of the text, so "&Print" matches while a
            // longer label does not. The return ends the search at the first match.
            for (QPushButton* b : d->findChildren<QPushButton*>())
                if (b->text().remove('&') == "Print") return QTest::mouseClick(b, Qt::LeftButton);
            ADD_FAILURE() << "no Print button";
        });
        // The dialog's handler is registered before this key, so it is already waiting when Ctrl+P
        // opens the dialog.
        key(w, Qt::Key_P, Qt::ControlModifier);
    });
    EXPECT_EQ(inWindows(job(1, 0, "upload.pdf"), s), 0);
    ::unsetenv("CUPS_SERVER");
    EXPECT_TRUE(dialogShown);
    const fs::path spool = tmp / ("kelrpt-spool-" + std::to_string(::getuid()));
    std::vector<fs::path> jobs;
    // Iterating over a folder that does not exist would throw. With this check a missing spool
    // folder shows up as zero jobs in the assertion below.
    if (fs::is_directory(spool))
        for (const auto& e : fs::directory_iterator(spool)) jobs.push_back(e.path());
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].extension(), ".pdf");
    EXPECT_GE(pages, 1);
    // Copies are written out as pages of the one file: a three-page report printed twice gives
    // six.
    EXPECT_EQ(static_cast<int>(pageTexts(jobs[0]).size()), 2 * pages);
    EXPECT_FALSE(fs::exists(dir_ / "desktop" / "upload.pdf")) << "Print writes no PDF of the report's own";
}

}  // namespace
}  // namespace kel::test
