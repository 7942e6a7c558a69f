// Dialogs drawn from their window layouts: the page's controls at the layout's places (radio
// groups, drop lists, check boxes, entry fields, static texts), the other pages' controls absent,
// and Tab going through the controls in the layout's order.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QRadioButton>

#include <algorithm>
#include <atomic>
#include <map>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <QTimer>
#include <thread>

#include "platform/reportengine/layout.h"
#include "platform/ui/desktop/desktop.h"
#include "platform/ui/desktop/desktop_impl.h"
#include "tests/ui_desktop/driver.h"

namespace kel::ui {
namespace {

using kel::test::whenShown;

// Neither `value` nor the options are checked against each other here. The page cases rely on
// that: ReportType is given "0", for which the layout has no radio, so the page opens with nothing
// chosen.
Field choiceField(std::string name, std::vector<std::string> options, std::string value) {
    return {std::move(name), "", Field::Kind::Choice, std::move(value), std::move(options)};
}
// Starts unticked. A box's value is the text "1" or "0", both in the field handed in and in the
// answer read back, so a test that wants it ticked at the start overwrites `value` with "1".
Field checkField(std::string name) { return {std::move(name), "", Field::Kind::Check, "0", {}}; }
Field textField(std::string name, std::string value = {}) { return {std::move(name), "", Field::Kind::Text, std::move(value), {}}; }

// Builds the wizard page most tests here share. The id is fixed, so whenShown("layout.page", ...)
// finds it whatever the module and window. An empty module and window give a plain dialog with no
// layout, which the live-state test uses for its second round.
Dialog page(std::string module, std::string window, std::vector<std::string> pages, std::vector<Field> fields) {
    Dialog d;
    d.id = "layout.page";
    d.caption = "Page";
    // The two parts are separated by the bar. The first page case expects the part before it,
    // "Step title", in the control ?STEPTITLESTRING.
    d.text = "Step title|Step text";
    d.fields = std::move(fields);
    d.buttons = 0;
    // The bar separates the buttons and the answer counts them from 1: Back is 1, Next 2, Cancel
    // 3. The blank and the & stay in the text shown (" &Next") but are left out of the object name
    // ("button:Next"), which is how the tests look a button up.
    d.buttonTexts = " &Back| &Next| Cancel";
    d.defaultButton = 2;
    d.windowModule = std::move(module);
    d.windowLabel = std::move(window);
    d.windowPages = std::move(pages);
    return d;
}

// One widget expected on the page, tied to the layout control that sets its place. A radio is
// named "field:NAME=OPTION" with the option's exact text, other fields "field:NAME", and a static
// control keeps its layout name.
struct Placed {
    const char* widget;   // object name
    const char* control;  // the layout control whose place it takes
    const char* text;     // the text it shows (nullptr: not checked)
};

// One dialog and what its window must and must not show. An empty list skips that check, so a case
// can test a single point, as the second one does with `absent` alone. The char pointers refer to
// string literals and stay valid when a case is copied.
struct PageCase {
    const char* name;
    Dialog d;
    std::vector<Placed> placed;
    std::vector<const char*> absent;  // object names that must not show
    QStringList texts;                // static texts of the layout that show
    QStringList otherTexts;           // texts of other pages, not shown
    QStringList tabOrder;             // object names, from the focused one on
};

// These texts become part of the radios' object names, so the blank in "(All )" must stay. The
// single & in the last one is shown by the radio as "&&", since Qt would otherwise take it as the
// mark of a mnemonic.
const std::vector<std::string> kCorrections = {"Originals (Not Corrected)", "Originals (All )", "Corrections", "Originals & Corrections"};

// Builds the cases afresh on each call. Each block makes its own dialog, so changing one leaves
// the others alone.
std::vector<PageCase> cases() {
    std::vector<PageCase> out;
    {
        Dialog d = page("KelRpt$KelRpt032", "P22$WINDOW", {"?TABCORRECTIONS"},
                        {choiceField("ISCORRECTIONS", kCorrections, "Originals (All )"), checkField("FILEDONLY")});
        // The layout hides this control, and naming it here makes it show. The next case builds
        // the same page without this line and expects the check box to be absent.
        d.windowShown = {"?FILEDONLY"};
        // The tab order names one radio of the group, the chosen one: Tab enters a group at its
        // checked radio and then leaves it, so five stops cover four radios, a check box and three
        // buttons.
        out.push_back({"the corrections page: a radio group and the check box the owner shows",
                       d,
                       {{"field:ISCORRECTIONS=Originals (Not Corrected)", "?ISCORRECTIONS:RADIO1", "Originals (Not Corrected)"},
                        {"field:ISCORRECTIONS=Originals (All )", "?ISCORRECTIONS:RADIO2", "Originals (All )"},
                        {"field:ISCORRECTIONS=Corrections", "?ISCORRECTIONS:RADIO3", "Corrections"},
                        {"field:ISCORRECTIONS=Originals & Corrections", "?ISCORRECTIONS:RADIO4", "Originals && Corrections"},
                        {"field:FILEDONLY", "?FILEDONLY", "   Only Filed Originals"},
                        {"button:Next", "?NEXTBUTTON", " &Next"},
                        {"?STEPTITLESTRING", "?STEPTITLESTRING", "Step title"}},
                       {},
                       {"Select the type of forms to process for this report"},
                       {"Using this Wizard...", "Only one type of tax form can be processed at a time."},
                       {"field:ISCORRECTIONS=Originals (All )", "field:FILEDONLY", "button:Back", "button:Next", "button:Cancel"}});
    }
    {
        Dialog d = page("KelRpt$KelRpt032", "P22$WINDOW", {"?TABCORRECTIONS"},
                        {choiceField("ISCORRECTIONS", kCorrections, "Corrections"), checkField("FILEDONLY")});
        out.push_back({"the corrections page: a control the layout hides stays hidden unless shown", d, {}, {"field:FILEDONLY"}, {}, {}, {}});
    }
    {
        // Two layout pages are shown together here, the quick options and the 94X options, and the
        // controls of both are expected in one window.
        Dialog d = page("KelRpt$KelRpt032", "P22$WINDOW", {"?TABQUICKOPTIONS", "?TABOPTIONS94X"},
                        {textField("CUTOFFDATE", "2/1/2024"),
                         choiceField("ISCOMPREHENSIVE", {"Default", "Comprehensive"}, "Default"),
                         choiceField("FILEDORIGINGAL",
                                     {"(Filed & Not Filed) Using Federal or State Filing Date for Filed Records",
                                      "(Filed Forms only) Originals filed before Cutoff Date, Late Originals filed on or after Cutoff Date"},
                                     "(Filed Forms only) Originals filed before Cutoff Date, Late Originals filed on or after Cutoff Date"),
                         choiceField("PROCFEDERAL", {"Process 941 Federal Balancing Report", "Process 941 State Balancing Report"},
                                     "Process 941 Federal Balancing Report"),
                         choiceField("SELECTOPTION", {"ALL Filers", "Selected Filers"}, "ALL Filers")});
        // An option is matched to its radio by words, not by equal text: the option "Default"
        // takes the radio whose layout text begins "Default -  includes all", keeps that long text
        // on screen, and is still named "field:ISCOMPREHENSIVE=Default". The absent list holds a
        // radio whose option the dialog does not offer and a drop list it has no field for. The
        // tab order stops at Back, as the test presses Tab just as often as there are names.
        out.push_back({"the 941/945 options: radios by their words, the owner's own texts, an option not offered",
                       d,
                       {{"field:CUTOFFDATE", "?CUTOFFDATE", nullptr},
                        {"field:ISCOMPREHENSIVE=Default", "?ISCOMPREHENSIVE:RADIO1",
                         "Default -  includes all original transactions entered before the cutoff date (not the acctg date)"},
                        {"field:PROCFEDERAL=Process 941 State Balancing Report", "?PROCFEDERAL:RADIO2", "Process 941 State Balancing Report"},
                        {"field:SELECTOPTION=Selected Filers", "?SELECTOPTION:RADIO2", "Selected Filers"}},
                       {"field:FILEDORIGINGAL=(Filed & Not Filed) Using Federal Filing Date Only for all filed Records", "?PROMPT33",
                        "field:GROUPBYDESC_1"},
                       {"Report Cutoff Date:", "Choose a method for selecting eligible records"},
                       {"Sort/Group Level 2:"},
                       {"field:CUTOFFDATE", "field:ISCOMPREHENSIVE=Default",
                        "field:FILEDORIGINGAL=(Filed Forms only) Originals filed before Cutoff Date, Late Originals filed on or after Cutoff Date",
                        "field:PROCFEDERAL=Process 941 Federal Balancing Report", "field:SELECTOPTION=ALL Filers", "button:Back"}});
    }
    {
        // The options here are bare values rather than captions, so the radios show the layout's
        // texts while their object names carry "1" to "4". No radio stands for "0", which is why
        // the starting value leaves the group without a choice.
        Dialog d = page("KelRpt$KelRpt033", "P24$WINDOW", {"?TABSELECTCRITERIA"},
                        {choiceField("ReportType", {"0", "1", "2", "3", "4"}, "0"), checkField("GenAddlSubtotsByEIN")});
        out.push_back({"the e-file log criteria: radios by their values, none chosen yet",
                       d,
                       {{"field:ReportType=1", "?REPORTTYPE:RADIO1", "One or more Filers (By PCode)"},
                        {"field:ReportType=3", "?REPORTTYPE:RADIO3", "One or more FormTypes"},
                        {"field:GenAddlSubtotsByEIN", "?GENADDLSUBTOTSBYEIN", "Group and generate additional subtotals by EIN"}},
                       {"field:ReportType=0"},
                       {"Filters the report for only selected form type(s)."},
                       {"This screen will allow you to select a date range for this report."},
                       {}});
    }
    {
        // Built by hand instead of through page(), as this window has no wizard pages and no
        // button texts of its own. Its buttons are left at the Dialog's defaults, which the tab
        // order expects to be OK and Cancel.
        Dialog d;
        d.id = "layout.page";
        d.caption = "Print Options - Form 1099-MISC";
        // All three are Choice fields, and the layout decides how each is drawn: Order and Output
        // become radios with one object name per option, while Validation is a single control
        // named "field:Validation".
        d.fields = {choiceField("Order", {"Name", "TIN", "Account"}, "TIN"), choiceField("Output", {"Print", "Preview"}, "Preview"),
                    choiceField("Validation", {"None", "All forms with findings"}, "None"), checkField("TotalsOnly")};
        d.windowModule = "KelRpt$KelRptShared";
        d.windowLabel = "PRINTOPTIONS";
        // The layout has a radio "As requested" for a fourth order. The dialog offers three, so
        // that radio must not show.
        out.push_back({"the print options: the order's fourth radio only for a fourth order",
                       d,
                       {{"field:Order=TIN", "?ORDER:RADIO2", "&TIN"},
                        {"field:Output=Preview", "?OUTPUT:RADIO2", "Pre&view"},
                        {"field:Validation", "?VALIDATION", nullptr},
                        {"button:OK", "?OK", nullptr}},
                       {"field:Order=As requested"},
                       {"Validation:"},
                       {},
                       {"field:Order=TIN", "field:Output=Preview", "field:Validation", "field:TotalsOnly", "button:OK", "button:Cancel"}});
    }
    return out;
}

// The action is queued before dialog() is called, because dialog() does not return until the
// window is answered. Inside the window the action records what it sees in the locals captured by
// reference, and the expectations compare those records once the window has been answered.
TEST(DesktopLayoutPage, ThePagesControlsStandAtTheLayoutsPlacesAndTabFollowsItsOrder) {
    auto ui = Desktop::create();
    for (const PageCase& c : cases()) {
        SCOPED_TRACE(c.name);
        const kel::re::WindowLayout& layout = kel::re::findWindow(c.d.windowModule, c.d.windowLabel);
        QStringList visited, shownTexts;
        std::vector<std::pair<std::string, QRect>> places;
        std::vector<std::pair<std::string, QString>> textsShown;
        std::vector<std::string> absentShown;
        QRect unit;
        whenShown("layout.page", [&](QWidget* w) {
            // The scale comes from the shown window's own font, so the expected places follow
            // whatever font the machine uses and cannot be worked out before the window exists.
            const desktop::Scale sc = desktop::scaleOf(w->font());
            for (const Placed& p : c.placed) {
                auto* widget = w->findChild<QWidget*>(p.widget);
                if (widget == nullptr || !widget->isVisible()) {
                    places.push_back({p.widget, QRect()});
                    continue;
                }
                const kel::re::WindowControl& ctl = layout.control(p.control);
                // Layout units times the scale, cut to whole pixels: a width of 33 at a scale of
                // 1.5 is 49.5 and becomes 49. Heights below 10 units count as 10, so a control 8
                // units high at a scale of 2 is expected to be 20 pixels high.
                const QRect want(int(ctl.x * sc.x), int(ctl.y * sc.y), int(ctl.width * sc.x), int(std::max(ctl.height, 10) * sc.y));
                places.push_back({p.widget, widget->geometry() == want ? QRect() : widget->geometry()});
                if (p.text == nullptr) continue;
                QString shown;
                // QAbstractButton covers radios, check boxes and push buttons alike. A widget that
                // is neither a button nor a label leaves `shown` empty, so drop lists and entry
                // fields are listed with a null text.
                if (auto* b = qobject_cast<QAbstractButton*>(widget)) shown = b->text();
                else if (auto* l = qobject_cast<QLabel*>(widget)) shown = l->text();
                textsShown.push_back({p.widget, shown});
            }
            // A widget that does not exist and one that exists but is hidden both count as absent.
            for (const char* name : c.absent)
                if (auto* a = w->findChild<QWidget*>(name); a && a->isVisible()) absentShown.push_back(name);
            for (QLabel* l : w->findChildren<QLabel*>())
                if (l->isVisible()) shownTexts << l->text();
            // A group box draws its title itself, without a QLabel, so the titles are gathered
            // separately to be found among the static texts.
            for (QGroupBox* g : w->findChildren<QGroupBox*>())
                if (g->isVisible()) shownTexts << g->title();
            if (!c.tabOrder.isEmpty()) {
                for (int i = 0; i < c.tabOrder.size(); ++i) {
                    visited << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString("<none>"));
                    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Tab);
                }
            }
            QTest::mouseClick(kel::test::button(w, c.d.buttonTexts.empty() ? "Cancel" : "Cancel"), Qt::LeftButton);
        });
        ui->dialog(c.d);
        for (const auto& [name, wrong] : places) EXPECT_TRUE(wrong.isNull()) << name << " stands at " << wrong.x() << "," << wrong.y() << " " << wrong.width() << "x" << wrong.height();
        for (std::size_t i = 0; i < textsShown.size(); ++i) {
            const Placed* p = nullptr;
            // Finds the expectation again by object name. Only entries with a text were recorded,
            // so `p` is set and its text is not null when it is compared.
            for (const Placed& q : c.placed)
                if (textsShown[i].first == q.widget) p = &q;
            EXPECT_EQ(textsShown[i].second.toStdString(), p->text) << textsShown[i].first;
        }
        // The message after << is evaluated only when the expectation fails, so front() is not
        // called on an empty list.
        EXPECT_TRUE(absentShown.empty()) << absentShown.front();
        for (const QString& t : c.texts) EXPECT_TRUE(shownTexts.contains(t)) << t.toStdString();
        for (const QString& t : c.otherTexts) EXPECT_FALSE(shownTexts.contains(t)) << t.toStdString();
        // Joined into one string, so a failure prints both orders whole. A case without a tab
        // order compares two empty strings.
        EXPECT_EQ(visited.join(" | ").toStdString(), c.tabOrder.join(" | ").toStdString());
    }
    ui->closeWindows();
}

// A dialog's answer takes the radio clicked and the drop list's choice.
TEST(DesktopLayoutPage, TheRadioClickedAndTheListsChoiceAreTheFieldsAnswers) {
    auto ui = Desktop::create();
    Dialog d = page("KelRpt$KelRpt032", "P22$WINDOW", {"?TABQUICKOPTIONS", "?TABOPTIONSBALANCING"},
                    {choiceField("GROUPBYDESC_1", {"", "Filer", "Source"}, ""),
                     choiceField("SORTORDERSELECTOR_1", {"Ascending", "Descending"}, "Ascending"),
                     choiceField("SELECTOPTION", {"ALL Filers", "Selected Filers"}, "ALL Filers")});
    whenShown("layout.page", [](QWidget* w) {
        // Index 0 is the blank choice and 1 is Filer, so 2 picks Source, the value expected in the
        // answer.
        w->findChild<QComboBox*>("field:GROUPBYDESC_1")->setCurrentIndex(2);
        // The click goes near the left edge, where the radio's circle is. By default QTest clicks
        // the middle, and in a widget wider than its text that point can lie outside the part that
        // takes clicks.
        QTest::mouseClick(w->findChild<QRadioButton*>("field:SORTORDERSELECTOR_1=Descending"), Qt::LeftButton, {}, QPoint(4, 4));
        QTest::mouseClick(w->findChild<QRadioButton*>("field:SELECTOPTION=Selected Filers"), Qt::LeftButton, {}, QPoint(4, 4));
        QTest::mouseClick(kel::test::button(w, "Next"), Qt::LeftButton);
    });
    auto a = ui->dialog(d);
    // Closed before the checks, since a failing ASSERT_TRUE leaves the test at once.
    ui->closeWindows();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->button, 2u);
    EXPECT_EQ(a->fields["GROUPBYDESC_1"], "Source");
    EXPECT_EQ(a->fields["SORTORDERSELECTOR_1"], "Descending");
    EXPECT_EQ(a->fields["SELECTOPTION"], "Selected Filers");
}

// The export box enables the folder's group, entry and button and the open box while it is
// ticked; unticking it disables them and empties the folder and the open box; the answer takes the
// fields as the window shows them. A page shown with the box ticked has them enabled at once.
TEST(DesktopLayoutPage, TheExportBoxEnablesTheControlsItGovernsAndUntickingEmptiesThem) {
    auto ui = Desktop::create();
    auto exportPage = [](const char* ticked, const char* folder) {
        Dialog d = page("KelRpt$KelRpt032", "P22$WINDOW", {"?TABGENEXPORT"},
                        {checkField("GENEXPORTFILE"), checkField("OPENEXCELFILES"), textField("GENFILEPATH", folder)});
        // GENEXPORTFILE must stay the first field in the list above, as its value is set by
        // position.
        d.fields[0].value = ticked;
        // Lookup goes in after Next, so Next is still button 2 and Cancel moves to 4.
        d.buttonTexts = " &Back| &Next|Lookup| Cancel";
        return d;
    };
    // Whether each governed control takes input, in the order group, entry, button, open box.
    auto enabled = [](QWidget* w) {
        // Gives one character per control, so a state compares as a short string such as "1111". A
        // control that cannot be found shows as '?', which keeps it apart from a disabled one.
        std::string out;
        for (const char* name : {"?GROUPEXPORTPATH", "field:GENFILEPATH", "button:Lookup", "field:OPENEXCELFILES"}) {
            auto* c = w->findChild<QWidget*>(name);
            out += c == nullptr ? '?' : c->isEnabled() ? '1' : '0';
        }
        return out;
    };
    std::vector<std::string> seen;
    QString folderAfterUntick;
    bool openAfterUntick = true;
    whenShown("layout.page", [&](QWidget* w) {
        auto* box = w->findChild<QCheckBox*>("field:GENEXPORTFILE");
        auto* folder = w->findChild<QLineEdit*>("field:GENFILEPATH");
        auto* open = w->findChild<QCheckBox*>("field:OPENEXCELFILES");
        ASSERT_TRUE(box && folder && open);
        seen.push_back(enabled(w));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        seen.push_back(enabled(w));
        // Gives the folder a text and ticks the open box, so that the unticking that follows has
        // something to empty.
        folder->setFocus();
        QTest::keyClicks(folder, "/srv/first");
        QTest::keyClick(open, Qt::Key_Space);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        seen.push_back(enabled(w));
        folderAfterUntick = folder->text();
        openAfterUntick = open->isChecked();
        // The third click ticks the box again. The unticking emptied the folder, so the keys typed
        // next give "/srv/out" alone and not a text joined to "/srv/first".
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        folder->setFocus();
        QTest::keyClicks(folder, "/srv/out");
        QTest::mouseClick(kel::test::button(w, "Next"), Qt::LeftButton);
    });
    auto a = ui->dialog(exportPage("0", ""));
    // The states on opening, after ticking, and after unticking.
    EXPECT_EQ(seen, (std::vector<std::string>{"0000", "1111", "0000"}));
    EXPECT_EQ(folderAfterUntick.toStdString(), "");
    EXPECT_FALSE(openAfterUntick);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->fields["GENEXPORTFILE"], "1");
    EXPECT_EQ(a->fields["GENFILEPATH"], "/srv/out");
    // The open box had been ticked once. It is not ticked again after the export box is, so "0"
    // shows that ticking the export box does not bring the old tick back.
    EXPECT_EQ(a->fields["OPENEXCELFILES"], "0");

    std::string shownTicked;
    whenShown("layout.page", [&](QWidget* w) {
        shownTicked = enabled(w);
        QTest::mouseClick(kel::test::button(w, "Cancel"), Qt::LeftButton);
    });
    // The box comes in ticked and nothing is clicked before the state is read, so the enabling has
    // to come from the field's starting value and not from a click.
    ui->dialog(exportPage("1", "/srv/kept"));
    ui->closeWindows();
    EXPECT_EQ(shownTicked, "1111");
}

// Next waits for the choice its page's radio group or drop list governs: the e-file log wizard's
// report type, the balancing wizard's first sort level (a blank choice disables it again).
TEST(DesktopLayoutPage, NextTakesAClickOnlyOnceTheChoiceItWaitsForIsMade) {
    auto ui = Desktop::create();
    struct Case {
        const char* name;
        Dialog d;
        // `unchoose` is tested as a bool before it is called: an empty std::function is false, and
        // calling one would throw.
        std::function<void(QWidget*)> choose, unchoose;  // unchoose: none when the choice stays
    };
    std::vector<Case> cases;
    // The starting value "0" has no radio on this page, so the choice is still open when it shows.
    cases.push_back({"the report type",
                     page("KelRpt$KelRpt033", "P24$WINDOW", {"?TABSELECTCRITERIA"},
                          {choiceField("ReportType", {"0", "1", "2", "3", "4"}, "0"), checkField("GenAddlSubtotsByEIN")}),
                     [](QWidget* w) {
                         QTest::mouseClick(w->findChild<QRadioButton*>("field:ReportType=3"), Qt::LeftButton, {}, QPoint(4, 4));
                     },
                     nullptr});
    cases.push_back({"the first sort level",
                     page("KelRpt$KelRpt032", "P22$WINDOW", {"?TABQUICKOPTIONS", "?TABOPTIONSBALANCING"},
                          {choiceField("GROUPBYDESC_1", {"", "Filer", "Source"}, ""),
                           choiceField("SELECTOPTION", {"ALL Filers", "Selected Filers"}, "ALL Filers")}),
                     [](QWidget* w) { w->findChild<QComboBox*>("field:GROUPBYDESC_1")->setCurrentIndex(2); },
                     [](QWidget* w) { w->findChild<QComboBox*>("field:GROUPBYDESC_1")->setCurrentIndex(0); }});
    // Each case notes Next's state on opening, after the choice, and, where the choice can be
    // undone, after undoing it: "01" for the report type and "010" for the sort level.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string states;
        whenShown("layout.page", [&](QWidget* w) {
            QPushButton* next = kel::test::button(w, "Next");
            ASSERT_NE(next, nullptr);
            states += next->isEnabled() ? '1' : '0';
            c.choose(w);
            states += next->isEnabled() ? '1' : '0';
            if (c.unchoose) {
                c.unchoose(w);
                states += next->isEnabled() ? '1' : '0';
                // The choice is made once more because a disabled Next ignores the click below and
                // the page would stay open. This state is not noted, so the string stays at three
                // characters.
                c.choose(w);
            }
            QTest::mouseClick(next, Qt::LeftButton);
        });
        auto a = ui->dialog(c.d);
        ui->closeWindows();
        EXPECT_EQ(states, c.unchoose ? "010" : "01");
        ASSERT_TRUE(a);
        EXPECT_EQ(a->button, 2u) << "Next, once enabled, answers the page";
    }
}

// The owner's live state (Dialog::live) is asked when the page shows and at each change in the
// window, with every field's value and the name of the one changed; the window sets the values
// it gives, shows or hides, enables or disables the controls it names and Next. A layout's hidden
// control is there for it to show; a page without a layout names its fields' controls "?NAME".
TEST(DesktopLayoutPage, TheOwnersLiveStateIsAskedAtEachChangeAndTheWindowShowsIt) {
    auto ui = Desktop::create();
    // The same owner logic runs against both kinds of window, and the expected states and answers
    // are the same for both.
    for (const bool layout : {true, false}) {
        SCOPED_TRACE(layout ? "drawn from P22$WINDOW" : "a plain dialog");
        Dialog d = page(layout ? "KelRpt$KelRpt032" : "", layout ? "P22$WINDOW" : "", {"?TABCORRECTIONS"},
                        {choiceField("ISCORRECTIONS", kCorrections, "Corrections"), checkField("FILEDONLY"), textField("NOTE", "kept")});
        std::vector<std::string> calls;  // changed=ISCORRECTIONS,FILEDONLY
        // Called by the window while dialog() runs. It writes to `calls` by reference, so that
        // list must outlive the dialog.
        d.live = [&calls](const std::map<std::string, std::string>& f, const std::string& changed) {
            calls.push_back(changed + "=" + f.at("ISCORRECTIONS") + "," + f.at("FILEDONLY"));
            PageState st;
            const bool all = f.at("ISCORRECTIONS") == "Originals (All )";
            st.shown["?FILEDONLY"] = all;
            st.enabled["?NOTE"] = all;
            // Changing the type of forms clears the tick, which shows that a value given by the
            // owner reaches the control.
            if (changed == "ISCORRECTIONS") st.values["FILEDONLY"] = "0";
            // When ISCORRECTIONS changes, `f` can still hold the old tick that the line above is
            // clearing. Without the first test, going from a ticked "Originals (All )" to
            // "Corrections" could leave Next enabled.
            st.nextAllowed = changed != "ISCORRECTIONS" && f.at("FILEDONLY") == "1";
            return st;
        };
        std::vector<std::string> states;  // FILEDONLY shown, ticked; NOTE enabled; Next enabled
        whenShown("layout.page", [&](QWidget* w) {
            auto* filed = w->findChild<QCheckBox*>("field:FILEDONLY");
            auto* note = w->findChild<QWidget*>("field:NOTE");
            QPushButton* next = kel::test::button(w, "Next");
            ASSERT_TRUE(filed && note && next);
            auto look = [&] {
                states.push_back(std::string(filed->isVisible() ? "1" : "0") + (filed->isChecked() ? "1" : "0") +
                                 (note->isEnabled() ? "1" : "0") + (next->isEnabled() ? "1" : "0"));
            };
            // The layout draws the field as radios and the plain dialog as a drop list. The radio
            // is looked for first, and the drop list is used when there is none.
            auto pick = [w](const char* o) {
                if (auto* r = w->findChild<QRadioButton*>(QString("field:ISCORRECTIONS=") + o)) r->click();
                else w->findChild<QComboBox*>("field:ISCORRECTIONS")->setCurrentText(o);
            };
            look();
            pick("Originals (All )");
            look();
            filed->click();
            look();
            pick("Corrections");
            look();
            // Choosing the type again clears the tick, so the box has to be clicked once more
            // before Next can be pressed.
            pick("Originals (All )");
            filed->click();
            QTest::mouseClick(next, Qt::LeftButton);
        });
        auto a = ui->dialog(d);
        ui->closeWindows();
        // On opening all is off. "Originals (All )" shows the box and enables the note (1010), the
        // tick then allows Next (1111), and "Corrections" hides the box, clears it, and disables
        // the note and Next (0000).
        EXPECT_EQ(states, (std::vector<std::string>{"0000", "1010", "1111", "0000"}));
        ASSERT_GE(calls.size(), 1u);
        // At the first call no field has changed, so the name before the equals sign is empty.
        EXPECT_EQ(calls.front(), "=Corrections,0") << "asked when the page shows";
        // The call is searched for anywhere in the list, so the test does not depend on how often
        // the window asks in between.
        EXPECT_NE(std::find(calls.begin(), calls.end(), "FILEDONLY=Originals (All ),1"), calls.end());
        ASSERT_TRUE(a);
        EXPECT_EQ(a->button, 2u);
        EXPECT_EQ(a->fields["ISCORRECTIONS"], "Originals (All )");
        EXPECT_EQ(a->fields["FILEDONLY"], "1");
        EXPECT_EQ(a->fields["NOTE"], "kept");
    }
}

// A prompt from another thread is carried to the application's thread, shown there, and its
// answer comes back to the thread that asked.
TEST(DesktopThreads, APromptFromAnotherThreadIsShownAndAnswered) {
    auto ui = Desktop::create();
    Message m;
    m.id = "thread.question";
    m.caption = "Question";
    m.text = "From the report's thread?";
    m.buttons = Yes | No;
    // The default is Yes while the test answers No, so a No can only come from the key reaching
    // the window and not from the default being taken.
    m.defaultButton = Yes;
    QString caption;
    whenShown("thread.question", [&](QWidget* w) {
        caption = w->windowTitle();
        // Alt+N is the mnemonic of the No button, and mnemonics need an active window, which key()
        // sees to first.
        kel::test::key(w, Qt::Key_N, Qt::AltModifier);
    });
    unsigned answer = 0;
    // `answer` is a plain variable. The asking thread writes it before setting `done`, and this
    // thread reads it after the join, so the two never touch it at once.
    std::atomic<bool> done{false};
    std::thread asker([&] {
        answer = ui->message(m);
        done = true;
    });
    // This thread runs the application's events until the other one has its answer.
    QElapsedTimer t;
    // The timer of whenShown belongs to this thread too, so both the prompt and the action that
    // answers it depend on the events processed in this loop. It gives up after 20 seconds.
    t.start();
    while (!done && t.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    asker.join();
    EXPECT_EQ(answer, No);
    EXPECT_EQ(caption.toStdString(), "Question");
}


// A save dialog on a file that is there answers the path as chosen: the interface never checks the
// file, so no question of its own (that no prompt id or script answers) comes in between.
TEST(DesktopFile, ASaveDialogOnAFileThatIsThereAnswersItsPathWithoutAQuestion) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kel-save-XXXXXX";
    // mkstemp writes the chosen name over the six X's, so it needs a writable buffer that ends in
    // a null.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp also creates the file, which is the condition under test: the path already exists
    // when the dialog is asked to save to it.
    const int fd = ::mkstemp(name.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string path = name.data();
    auto ui = Desktop::create();
    FilePrompt p;
    p.id = "file.save";
    p.caption = "Save";
    p.mode = FilePrompt::Mode::Save;
    // The dialog opens with this path filled in, so Enter alone accepts it.
    p.initial = path;
    bool asked = false;
    QTimer watch;
    // Looks for a message box without an object name, meaning one that no prompt id stands for. It
    // is answered with Yes so that the dialog can finish and the test fails on `asked` instead of
    // waiting.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->objectName().isEmpty()) {
                asked = true;
                box->done(QMessageBox::Yes);
            }
    });
    watch.start(5);
    whenShown("file.save", [](QWidget* w) {
        auto* edit = w->findChild<QLineEdit*>("fileNameEdit");
        // The key is sent on a later pass of the event loop, after the action has returned. With
        // `edit` as the timer's context, the call is dropped if the entry is destroyed first.
        QTimer::singleShot(0, edit, [edit] { QTest::keyClick(edit, Qt::Key_Return); });
    });
    const std::optional<std::string> chosen = ui->chooseFile(p);
    watch.stop();
    // Removed before the checks, so the file does not stay behind when one of them fails.
    std::remove(path.c_str());
    EXPECT_FALSE(asked);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, path);
}

// The custom note's lines take at most the picture's 712 letters, as a one-line entry takes its
// picture's width: typing and pasting beyond it change nothing; letters of several bytes count once.
TEST(DesktopLayoutPage, TheNoteTakesNoMoreLettersThanItsPicture) {
    auto ui = Desktop::create();
    Dialog d;
    d.id = "glo.customnote";
    d.caption = "Report Notes";
    d.text = "Enter the note to print at the end of the report.";
    // Starts 12 letters short of the limit, so the steps below cross it part way through the
    // typing.
    d.fields = {textField("Note", std::string(700, 'a')), checkField("Print")};
    d.buttons = OK | Cancel;
    d.defaultButton = OK;
    d.windowModule = "KelRpt$KelRptShared";
    d.windowLabel = "CUSTOMNOTE";
    whenShown("glo.customnote", [](QWidget* w) {
        auto* note = w->findChild<QPlainTextEdit*>("field:Note");
        ASSERT_NE(note, nullptr);
        note->setFocus();
        // insertPlainText inserts at the cursor, so the cursor is moved behind the 700 letters
        // first, to match the order in `want`.
        note->moveCursor(QTextCursor::End);
        // Each of these letters takes two bytes in UTF-8, so the note is now 720 bytes long but
        // 710 letters. A limit counted in bytes would already have been passed.
        note->insertPlainText(QString(10, QChar(u'\u00e9')));  // 710 letters
        QTest::keyClicks(note, "bcdefgh");                      // two more fit
        note->insertPlainText(QString(50, 'z'));                // pasted: none fit
        QTest::mouseClick(kel::test::button(w, "OK"), Qt::LeftButton);
    });
    auto a = ui->dialog(d);
    ui->closeWindows();
    ASSERT_TRUE(a);
    // The answer is UTF-8: 700 letters, ten of two bytes each and "bc" make 712 letters in 722
    // bytes. The typed c is the last letter to fit; d to h and the pasted z's are missing.
    const std::string want = std::string(700, 'a') + [] {
        std::string e;
        for (int i = 0; i < 10; ++i) e += "\xc3\xa9";
        return e;
    }() + "bc";
    EXPECT_EQ(a->fields["Note"], want);
}

}  // namespace
}  // namespace kel::ui
