// Message boxes, entry dialogs, dialogs with fields and progress windows of the desktop interface,
// driven by keys and clicks on the offscreen platform.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>

#include "platform/ui/desktop/desktop.h"
#include "tests/ui_desktop/driver.h"

namespace kel::ui {
namespace {

using kel::test::button;
using kel::test::whenShown;

// Plays the user's side of modal windows. A test registers a handler for a window id with
// whenShown, then makes the Desktop call that opens that window; the handler types or clicks while
// the call waits, and the answer comes back as the call's return value. What the handler reads
// goes into locals captured by reference, which are checked after the call. The handler therefore
// has to be registered before each call that needs an answer. The progress test uses no handler,
// because openProgress returns while its window is still up.
std::unique_ptr<Desktop> makeDesktop(std::shared_ptr<Transcript> t = nullptr) { return Desktop::create(std::move(t)); }

// The texts keep the & that marks the Alt letter, so comparing them with the expected labels
// checks the shortcuts as well as the words.
QStringList buttonTexts(QMessageBox* box) {
    QStringList out;
    for (QAbstractButton* b : box->buttons()) out << b->text();
    return out;
}

// A message box as the user sees it and the key or click that answers it.
struct BoxCase {
    const char* name;
    Message m;
    QStringList labels;              // in the order shown
    QMessageBox::Icon icon;
    // Has to answer the box, since the message call returns only once a button is pressed.
    std::function<void(QMessageBox*)> act;
    // A button flag such as No when the box is built from flags, but the position counted from 1
    // when it is built from buttonTexts: the third text, "&Ignore", answers 3.
    unsigned expected;
};

void key(QMessageBox* box, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    kel::test::key(box, static_cast<Qt::Key>(k), mods);
}

TEST(DesktopMessage, EveryBoxOfTheTableShowsItsCaptionIconTextButtonsAndTakesItsKeyOrClick) {
    auto ui = makeDesktop();
    // The default comes before the button texts here, whereas Message itself has the texts before
    // the default, as the braced Message in the transcript test shows. The texts can thus be left
    // out for boxes built from flags.
    auto msg = [](std::string id, std::string text, std::string caption, Icon icon, unsigned buttons, unsigned def,
                  std::string texts = {}) {
        Message m;
        m.id = std::move(id);
        m.text = std::move(text);
        m.caption = std::move(caption);
        m.icon = icon;
        m.buttons = buttons;
        m.defaultButton = def;
        m.buttonTexts = std::move(texts);
        return m;
    };
    // The default follows the same two schemes as the answer: a flag where buttons is set, a
    // position from 1 where buttons is 0 and texts are given. A default of 0 names none, and Enter
    // is then expected to press the first button.
    std::vector<BoxCase> cases = {
        {"Enter presses the default button No",
         msg("report.cancel", "Are you sure you want to CANCEL this Report?", "Question", Icon::Question, Yes | No, No),
         {"&Yes", "&No"}, QMessageBox::Question, [](QMessageBox* b) { key(b, Qt::Key_Return); }, No},
        {"Esc presses Cancel",
         msg("warning.35", "Error: (x) attempting to access a record from the Filers file.", "Record Retrieval Error",
             Icon::Exclamation, OK | Cancel, OK),
         {"&OK", "&Cancel"}, QMessageBox::Warning, [](QMessageBox* b) { key(b, Qt::Key_Escape); }, Cancel},
        {"Esc on a one-button box presses it",
         msg("report.nothing", "Nothing to Preview.", "NOTE...", Icon::Information, OK, 0), {"&OK"},
         QMessageBox::Information, [](QMessageBox* b) { key(b, Qt::Key_Escape); }, OK},
        {"Alt and the letter press a text button",
         msg("report.partial", "Report Cancellation Requested!||Preview Report generated so far?", "Question",
             Icon::Question, 0, 1, "&Yes|&No|&Ignore"),
         {"&Yes", "&No", "&Ignore"}, QMessageBox::Question, [](QMessageBox* b) { key(b, Qt::Key_I, Qt::AltModifier); }, 3},
        {"a click on the second button",
         msg("entry.failed", "Disk Error", "Stop", Icon::Stop, Yes | No | Cancel, Yes), {"&Yes", "&No", "&Cancel"},
         QMessageBox::Critical, [](QMessageBox* b) { QTest::mouseClick(b->buttons().at(1), Qt::LeftButton); }, No},
        {"Enter with no default named presses the first",
         msg("preview.action", "What now?", "Preview", Icon::None, 0, 0, "&Print|Print to &PDF format|&Close"),
         {"&Print", "Print to &PDF format", "&Close"}, QMessageBox::NoIcon, [](QMessageBox* b) { key(b, Qt::Key_Enter); }, 1},
        {"Esc presses Close where no Cancel is shown",
         msg("preview.action", "What now?", "Preview", Icon::None, 0, 1, "&Print|Print to &PDF format|&Close"),
         {"&Print", "Print to &PDF format", "&Close"}, QMessageBox::NoIcon, [](QMessageBox* b) { key(b, Qt::Key_Escape); }, 3},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled by the handler while the box is up and compared once it has gone. Every case has
        // a caption, so a handler that never got that far leaves it empty and the comparison
        // fails.
        QString caption, text;
        QStringList labels;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        whenShown(QString::fromStdString(c.m.id), [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            text = box->text();
            labels = buttonTexts(box);
            icon = box->icon();
            // Comes last because it answers the box; everything wanted from the box has been
            // copied by then.
            c.act(box);
        });
        unsigned answer = ui->message(c.m);
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(caption.toStdString(), c.m.caption);
        // Each bar in a message text stands for a line break, so "Requested!||Preview" is expected
        // with an empty line between the two sentences.
        QString want = QString::fromStdString(c.m.text).replace('|', '\n');
        EXPECT_EQ(text, want);
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(icon, c.icon);
    }
}

TEST(DesktopMessage, TheTranscriptRecordsTheBoxAndTheButtonPressed) {
    // The test keeps its own share of the transcript and reads the recorded lines through it after
    // the box is answered.
    auto t = Transcript::inMemory();
    auto ui = makeDesktop(t);
    whenShown("warning.36", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
    ui->message({"warning.36", "View Open Error", "Error", Icon::Exclamation, OK, "", 0});
    // Stops the test when nothing was recorded, as the next lines index the first entry.
    ASSERT_EQ(t->lines().size(), 1u);
    EXPECT_NE(t->lines()[0].find("\"answer\":1"), std::string::npos) << t->lines()[0];
    EXPECT_NE(t->lines()[0].find("\"by\":\"desktop\""), std::string::npos) << t->lines()[0];
}

// ---- entry prompts --------------------------------------------------------------------------

TEST(DesktopEntry, TextNumberAndChoiceAreTypedAndConfirmedWithEnter) {
    auto ui = makeDesktop();
    whenShown("note.entry", [](QWidget* w) {
        auto* e = w->findChild<QLineEdit*>("field");
        // Selecting everything first makes the typed text replace the initial "old" instead of
        // being added to it.
        e->selectAll();
        QTest::keyClicks(e, "A note longer than ten");
        QTest::keyClick(e, Qt::Key_Return);
    });
    auto text = ui->enterText({"note.entry", "Custom Note", "Enter the note", "old", 10});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "A note lon");  // the field takes no more than its length

    // A number out of range says why in the window and is asked again there.
    QString firstReason;
    whenShown("copies", [&](QWidget* w) {
        auto* e = w->findChild<QLineEdit*>("field");
        e->selectAll();
        QTest::keyClicks(e, "120");
        QTest::keyClick(e, Qt::Key_Return);
        // Read between the two attempts, while the refusal of 120 is still displayed. The same
        // handler then goes on in the same window, so enterNumber returns just once, with 12.
        firstReason = kel::test::labelText(w, "status");
        e->selectAll();
        QTest::keyClicks(e, "12");
        QTest::mouseClick(button(w, "OK"), Qt::LeftButton);
    });
    // The three numbers are the initial value and the lowest and highest accepted, the last two
    // being the limits quoted in the refusal.
    auto n = ui->enterNumber({"copies", "Copies", "How many?", 1, 1, 99});
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 12);
    EXPECT_EQ(firstReason.toStdString(), "120 is not between 1 and 99");

    whenShown("glo.formselect", [](QWidget* w) {
        auto* c = w->findChild<QComboBox*>("field");
        // Moves the selection before Esc, to show that a changed choice is dropped on cancelling
        // and the call returns an empty result.
        c->setCurrentIndex(2);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_FALSE(ui->choose({"glo.formselect", "Select Form", "Form type", {"1098", "1099-MISC", "W-2"}, 0}));
    whenShown("glo.formselect", [](QWidget* w) {
        auto* c = w->findChild<QComboBox*>("field");
        c->setCurrentIndex(1);
        QTest::mouseClick(button(w, "OK"), Qt::LeftButton);
    });
    auto pick = ui->choose({"glo.formselect", "Select Form", "Form type", {"1098", "1099-MISC", "W-2"}, 0});
    ASSERT_TRUE(pick);
    // The result is an index from 0 into the choices, unlike button answers given by position: 1
    // means "1099-MISC".
    EXPECT_EQ(*pick, 1u);
}

// ---- dialogs with fields --------------------------------------------------------------------

Dialog optionsDialog() {
    Dialog d;
    d.id = "report.printoptions";
    d.caption = "Print Options";
    d.text = "Choose how the report prints";
    // The order is name, label, kind, initial value and choices. The name gives the widget its
    // object name, "field:Cutoff", and is the key in the answer. Values are strings for every
    // kind: "0" or "1" for a check box, the chosen text for a drop list.
    Field date{"Cutoff", "Cutoff date:", Field::Kind::Text, "01/31/2024", {}};
    // An empty string accepts the value and anything else is the reason for refusing it. Just the
    // one literal "02/30/2024" is refused, which is all these tests need; it does not parse dates.
    date.check = [](const std::string& v) -> std::string {
        return v == "02/30/2024" ? "\"" + v + "\" is not a date" : std::string();
    };
    // The check is attached before this line because the list receives a copy of the field.
    d.fields.push_back(date);
    d.fields.push_back({"Copies", "Copies:", Field::Kind::Number, "1", {}});
    d.fields.push_back({"Totals", "Totals only", Field::Kind::Check, "0", {}});
    d.fields.push_back({"Order", "Order:", Field::Kind::Choice, "Name", {"Name", "TIN", "Account"}});
    d.buttons = OK | Cancel;
    return d;
}

TEST(DesktopDialog, AFieldsOwnCheckSaysWhyInTheWindowAndTheDialogStaysOpen) {
    auto ui = makeDesktop();
    QString reason;
    bool stillShown = false;
    whenShown("report.printoptions", [&](QWidget* w) {
        auto* cutoff = w->findChild<QLineEdit*>("field:Cutoff");
        cutoff->selectAll();
        QTest::keyClicks(cutoff, "02/30/2024");
        // The OK click runs the check, which refuses the date. The reason and the visibility are
        // captured right after it, before a good date lets the dialog close.
        QTest::mouseClick(button(w, "OK"), Qt::LeftButton);
        reason = kel::test::labelText(w, "status");
        stillShown = w->isVisible();
        cutoff->selectAll();
        QTest::keyClicks(cutoff, "02/29/2024");
        // Space toggles the box from its initial "0" to "1".
        QTest::keyClick(w->findChild<QCheckBox*>("field:Totals"), Qt::Key_Space);
        w->findChild<QComboBox*>("field:Order")->setCurrentIndex(1);
        // Enter in a field confirms the whole dialog, this time with a date the check accepts.
        QTest::keyClick(w->findChild<QLineEdit*>("field:Copies"), Qt::Key_Return);
    });
    auto a = ui->dialog(optionsDialog());
    ASSERT_TRUE(a);
    // The window puts the field's label in front of the check's own words, so the user can tell
    // which field is meant.
    EXPECT_EQ(reason.toStdString(), "Cutoff date: \"02/30/2024\" is not a date");
    EXPECT_TRUE(stillShown);
    EXPECT_EQ(a->button, OK);
    EXPECT_EQ(a->fields["Cutoff"], "02/29/2024");
    EXPECT_EQ(a->fields["Totals"], "1");
    EXPECT_EQ(a->fields["Order"], "TIN");
    // This field was never edited, so its initial value comes back.
    EXPECT_EQ(a->fields["Copies"], "1");
}

TEST(DesktopDialog, CancelAndEscAnswerNothingAndSkipTheChecks) {
    auto ui = makeDesktop();
    whenShown("report.printoptions", [](QWidget* w) {
        auto* cutoff = w->findChild<QLineEdit*>("field:Cutoff");
        cutoff->selectAll();
        // The refused date is typed on purpose: if Esc ran the checks, the dialog would stay open
        // instead of returning an empty answer.
        QTest::keyClicks(cutoff, "02/30/2024");
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_FALSE(ui->dialog(optionsDialog()));
    whenShown("report.printoptions", [](QWidget* w) { QTest::mouseClick(button(w, "Cancel"), Qt::LeftButton); });
    EXPECT_FALSE(ui->dialog(optionsDialog()));
}

TEST(DesktopDialog, ARefusedAnswerIsShownInTheWindowWhenThePageIsAskedAgain) {
    auto ui = makeDesktop();
    Dialog d = optionsDialog();
    d.windowModule = "KelRpt$KelRpt033";
    d.windowLabel = "P24$WINDOW";
    d.buttonTexts = "&Next|&Cancel";
    // Clears the OK and Cancel flags set by optionsDialog, so the two texts supply the buttons and
    // the answer is a position.
    d.buttons = 0;
    d.defaultButton = 1;
    whenShown("report.printoptions", [](QWidget* w) { QTest::mouseClick(button(w, "Next"), Qt::LeftButton); });
    auto a = ui->dialog(d);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->button, 1u);
    // Has to fall between the two dialog calls: the reason is filed under the dialog's id and
    // shows up in the status label when that id is next opened.
    ui->refuse(d.id, "Select at least one filer");
    QString shown;
    whenShown("report.printoptions", [&](QWidget* w) {
        shown = kel::test::labelText(w, "status");
        QTest::mouseClick(button(w, "Cancel"), Qt::LeftButton);
    });
    a = ui->dialog(d);
    ASSERT_TRUE(a);
    // Cancel given as a text button is an ordinary answer, position 2, with a result present. The
    // Cancel flag in the test above gives an empty result instead.
    EXPECT_EQ(a->button, 2u);
    EXPECT_EQ(shown.toStdString(), "Select at least one filer");
}

// ---- progress -------------------------------------------------------------------------------

TEST(DesktopProgress, TheThermometerFollowsTheUpdatesAndCancelIsSeenByTheCaller) {
    auto ui = makeDesktop();
    ProgressPrompt p;
    p.id = "report.progress";
    p.caption = "Generating Report";
    p.text = "Control Totals";
    auto progress = ui->openProgress(p);
    // The window is already up when openProgress returns, so it is looked up and driven directly.
    QWidget* w = kel::test::shownWindow("report.progress");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle().toStdString(), "Generating Report");
    EXPECT_EQ(kel::test::labelText(w, "usertext").toStdString(), "Control Totals");
    progress->update(40, "40% Completed");
    EXPECT_EQ(w->findChild<QProgressBar*>("thermometer")->value(), 40);
    EXPECT_EQ(kel::test::labelText(w, "pcttext").toStdString(), "40% Completed");
    EXPECT_FALSE(progress->cancelRequested());
    QTest::mouseClick(button(w, "Cancel"), Qt::LeftButton);
    // The click does no more than raise a request that the caller polls; closing the window is
    // left to the caller's close below.
    EXPECT_TRUE(progress->cancelRequested());
    progress->close();
    // Looked up again by id, so that w is not touched after the close.
    EXPECT_EQ(kel::test::shownWindow("report.progress"), nullptr);
}

}  // namespace
}  // namespace kel::ui
