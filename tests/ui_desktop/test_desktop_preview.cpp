// The print previewer's window with the desktop interface: pages turned by buttons, keys and the
// page number, zoomed, and the answers it gives the report for each way out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>

#include "platform/preview/desktop/desktop_preview.h"
#include "platform/preview/preview.h"
#include "platform/ui/desktop/desktop.h"
#include "tests/host/run_kelrpt.h"
#include "tests/reportengine/report_fixture.h"
#include "tests/ui_desktop/driver.h"

using namespace kel;
using kel::re::testing::PrintedReport;

namespace {

// Waits (taking the window's events) until `ready` holds; false after 20 s.
bool waitFor(const std::function<bool()>& ready) {
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.elapsed() > 20000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

int drawnPage(QWidget* w) { return w->property("kel.page").toInt(); }
double drawnDpi(QWidget* w) { return w->property("kel.dpi").toDouble(); }

// Waits until page `n` is drawn in the window.
void expectDrawn(QWidget* w, int n) {
    EXPECT_TRUE(waitFor([&] { return drawnPage(w) == n; })) << "page " << n << " never drawn (drawn: " << drawnPage(w) << ")";
    EXPECT_EQ(kel::test::labelText(w, "pageOf").toStdString(), "Page " + std::to_string(n) + " of " + std::to_string(w->property("test.count").toInt()));
}

void click(QWidget* w, const QString& name) {
    QPushButton* b = kel::test::button(w, name);
    ASSERT_NE(b, nullptr) << name.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
}

// The print dialog answered as a user would: the copies, the collation and the pages ("" all,
// "current" the page shown, else the page list typed, "2-3"), then Print or Cancel.
struct PrintAnswer {
    int copies = 1;
    bool collate = true;
    std::string pages;
    bool cancel = false;
};
void answerPrintDialog(QWidget* d, const PrintAnswer& a) {
    // Its printer's Properties (paper, margins, pages per sheet, job options) are not offered:
    // the pages go to lp as the report's own PDF, which none of them would reach.
    for (QPushButton* b : d->findChildren<QPushButton*>())
        EXPECT_FALSE(b->isVisible() && b->text().remove('&') == "Properties") << "the print dialog offers Properties";
    auto* copies = d->findChild<QSpinBox*>("copies");
    auto* collate = d->findChild<QCheckBox*>("collate");
    ASSERT_NE(copies, nullptr);
    ASSERT_NE(collate, nullptr);
    copies->setValue(a.copies);
    collate->setChecked(a.collate);
    if (a.pages == "current") {
        auto* current = d->findChild<QRadioButton*>("printCurrentPage");
        ASSERT_NE(current, nullptr);
        current->click();
    } else if (!a.pages.empty()) {
        auto* pages = d->findChild<QRadioButton*>("pagesRadioButton");
        auto* edit = d->findChild<QLineEdit*>("pagesLineEdit");
        ASSERT_NE(pages, nullptr);
        ASSERT_NE(edit, nullptr);
        pages->click();
        edit->setText(QString::fromStdString(a.pages));
    }
    for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text().remove('&') == (a.cancel ? "Cancel" : "Print")) return QTest::mouseClick(b, Qt::LeftButton);
    ADD_FAILURE() << "no button " << (a.cancel ? "Cancel" : "Print") << " in the print dialog";
}

// The report's rows on each page of a PDF: the first "ROW-n" of each page (10 rows to a page).
std::vector<int> firstRows(const std::string& pdf) {
    const kel::test::Run r = kel::test::runProgram("/usr/bin/pdftotext", {"-layout", pdf, "-"});
    std::vector<int> rows;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = r.out.find('\f', from);
        if (end == std::string::npos) break;
        const std::string page = r.out.substr(from, end - from);
        const std::size_t at = page.find("ROW-");
        rows.push_back(at == std::string::npos ? 0 : std::atoi(page.c_str() + at + 4));
        from = end + 1;
    }
    return rows;
}

std::vector<nlohmann::json> records(const ui::Transcript& t, const std::string& id) {
    std::vector<nlohmann::json> out;
    for (const std::string& line : t.lines()) {
        nlohmann::json j = nlohmann::json::parse(line);
        if (j.value("id", "") == id) out.push_back(j);
    }
    return out;
}

struct DesktopPreview : ::testing::Test {
    void SetUp() override {
        transcript = ui::Transcript::inMemory();
        ui::setCurrent(ui::Desktop::create(transcript));
        preview::useDesktopPreviewer();
    }
    void TearDown() override { ui::setCurrent(nullptr); }
    std::shared_ptr<ui::Transcript> transcript;

    // Shows `pages` in the window, runs `act` on it and answers what the previewer answered.
    int show(re::PageQueue& pages, re::Report& report, const std::string& extraButton, bool& extra,
             std::function<void(QWidget*)> act) {
        preview::PreviewOptions o;
        o.extraButton = extraButton;
        const int count = static_cast<int>(pages.files.size());
        kel::test::whenShown("preview.action", [act, count](QWidget* w) {
            w->setProperty("test.count", count);
            act(w);
            // A failed ASSERT left the window open: it is closed, so the test ends.
            if (::testing::Test::HasFatalFailure()) kel::test::key(w, Qt::Key_Escape);
        });
        return preview::PrintPreview(pages, 100, 0, report, o, extra);
    }
};

TEST_F(DesktopPreview, ThreePagesAreTurnedByButtonsAndKeysAndZoomed) {
    PrintedReport p("dpreview-three", 30);
    ASSERT_EQ(p.report->pages().size(), 3u);
    bool extra = true;
    double fitPage = 0, fitWidth = 0;
    const int answer = show(p.report->pages(), *p.report, "Print to PDF format", extra, [&](QWidget* w) {
        expectDrawn(w, 1);
        fitPage = drawnDpi(w);
        click(w, "Next");
        expectDrawn(w, 2);
        kel::test::key(w, Qt::Key_PageDown);
        expectDrawn(w, 3);
        kel::test::key(w, Qt::Key_PageDown);  // the last page stays
        expectDrawn(w, 3);
        kel::test::key(w, Qt::Key_Home);
        expectDrawn(w, 1);
        kel::test::key(w, Qt::Key_End);
        expectDrawn(w, 3);
        kel::test::key(w, Qt::Key_PageUp);
        expectDrawn(w, 2);
        click(w, "Previous");
        expectDrawn(w, 1);
        click(w, "Previous");  // the first page stays
        expectDrawn(w, 1);
        click(w, "Last");
        expectDrawn(w, 3);
        click(w, "First");
        expectDrawn(w, 1);

        // Zoom: the window is taller than wide for a portrait page, so the width fits larger.
        click(w, "Fit Width");
        EXPECT_TRUE(waitFor([&] { return drawnDpi(w) != fitPage && drawnPage(w) == 1; }));
        fitWidth = drawnDpi(w);
        click(w, "100%");
        EXPECT_TRUE(waitFor([&] { return drawnDpi(w) == 96; })) << drawnDpi(w);
        EXPECT_EQ(kel::test::labelText(w, "zoom").toStdString(), "100%");
        click(w, "Zoom In");
        EXPECT_TRUE(waitFor([&] { return drawnDpi(w) == 120; })) << drawnDpi(w);  // 125%
        click(w, "Zoom Out");
        EXPECT_TRUE(waitFor([&] { return drawnDpi(w) == 96; })) << drawnDpi(w);
        // Ctrl and the wheel, over the page.
        QWidget* view = w->findChild<QScrollArea*>("pageArea")->viewport();
        const QPointF at(view->width() / 2.0, view->height() / 2.0);
        QWheelEvent up(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &up);
        EXPECT_TRUE(waitFor([&] { return drawnDpi(w) == 120; })) << drawnDpi(w);
        // The drawn page is the page at that size: 8.5 inches wide at 120 dpi.
        const QPixmap shown = w->findChild<QLabel*>("page")->pixmap();
        EXPECT_NEAR(shown.width(), 8.5 * 120, 2);
        click(w, "Fit Page");
        EXPECT_TRUE(waitFor([&] { return drawnDpi(w) == fitPage; })) << drawnDpi(w);
        click(w, "Close");
    });
    EXPECT_EQ(answer, 0);
    EXPECT_FALSE(extra);
    EXPECT_GT(fitPage, 10);
    EXPECT_GT(fitWidth, fitPage);
}

// A person sees the whole window on the screen it opens on, and reaches the report's button by
// its accelerator: the first free word letter of "Print to PDF format" is T (P, W, R and C are
// the window's own).
TEST_F(DesktopPreview, TheWindowFitsTheScreenAndTheReportButtonHasAnAccelerator) {
    PrintedReport p("dpreview-screen", 30);
    bool extra = false;
    const int answer = show(p.report->pages(), *p.report, "Print to PDF format", extra, [&](QWidget* w) {
        expectDrawn(w, 1);
        ASSERT_NE(w->screen(), nullptr);
        const QRect room = w->screen()->availableGeometry();
        EXPECT_LE(w->frameGeometry().height(), room.height()) << "screen " << room.height() << " pixels high";
        QPushButton* pdf = kel::test::button(w, "Print to PDF format");
        ASSERT_NE(pdf, nullptr);
        ASSERT_EQ(pdf->text().toStdString(), "Print &to PDF format");
        kel::test::key(w, Qt::Key_T, Qt::AltModifier);
    });
    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(extra);
}

// The strip's thumbnails take the pages' shape: a letter page 8.5 x 11 inches at an eighth of
// 96 pixels an inch is 102 x 132, a landscape one 132 x 102, each filling its row.
TEST_F(DesktopPreview, ThumbnailsFillTheirRowsForPortraitAndLandscapePages) {
    for (const bool landscape : {false, true}) {
        PrintedReport p(landscape ? "dpreview-landscape" : "dpreview-portrait", 30, landscape);
        const QSize page = landscape ? QSize(132, 102) : QSize(102, 132);
        bool extra = false;
        show(p.report->pages(), *p.report, "", extra, [&](QWidget* w) {
            expectDrawn(w, 1);
            EXPECT_TRUE(waitFor([&] { return w->property("kel.thumbnails").toInt() >= 3; }));
            auto* strip = w->findChild<QListView*>("thumbnails");
            ASSERT_NE(strip, nullptr);
            EXPECT_EQ(strip->iconSize(), page) << "landscape " << landscape;
            // The drawn thumbnail is the page at that size, not shrunk into another shape.
            const QIcon icon = strip->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>();
            const QSize drawn = icon.availableSizes().value(0);
            EXPECT_NEAR(drawn.width(), page.width(), 1) << "landscape " << landscape;
            EXPECT_NEAR(drawn.height(), page.height(), 1) << "landscape " << landscape;
            // Its row leaves the same margins as a portrait page's: no gap beside or below it.
            const QRect row = strip->visualRect(strip->model()->index(0, 0));
            EXPECT_LE(row.width() - page.width(), 40) << "landscape " << landscape;
            EXPECT_LE(row.height() - page.height(), 50) << "landscape " << landscape;
            EXPECT_GE(row.height() - page.height(), strip->fontMetrics().height()) << "room for the page number";
            click(w, "Close");
        });
    }
}

TEST_F(DesktopPreview, NineThousandPagesOpenAtTheFirstAndGoToPage7000) {
    // 9,000 pages: the report's three, each name a link to one of them (page 7000 to the second).
    PrintedReport p("dpreview-long", 30);
    const std::vector<std::string> three = p.report->pages().files;
    re::PageQueue long_;
    std::filesystem::create_directories(p.dir + "/long");
    for (int i = 1; i <= 9000; ++i) {
        const std::string name = p.dir + "/long/page" + std::to_string(i) + ".wmf";
        std::filesystem::create_hard_link(three[i == 7000 ? 1 : (i == 9000 ? 2 : 0)], name);
        long_.files.push_back(name);
    }
    bool extra = false;
    const int answer = show(long_, *p.report, "Print to PDF format", extra, [&](QWidget* w) {
        expectDrawn(w, 1);
        // The thumbnails in view are drawn, and only those: a strip of 9,000 reads a few pages.
        EXPECT_TRUE(waitFor([&] { return w->property("kel.thumbnails").toInt() > 0; }));
        QTest::qWait(200);
        EXPECT_LT(w->property("kel.thumbnails").toInt(), 50);
        auto* number = w->findChild<QSpinBox*>("pageNumber");
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->maximum(), 9000);
        number->setFocus();
        number->selectAll();
        QTest::keyClicks(number, "7000");
        EXPECT_EQ(drawnPage(w), 1);  // no page while typing: Enter goes there
        QTest::keyClick(number, Qt::Key_Return);
        expectDrawn(w, 7000);
        // Its thumbnail came into view with it, and a click on the one below goes there.
        auto* strip = w->findChild<QListView*>("thumbnails");
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip->currentIndex().row(), 6999);
        const QRect below = strip->visualRect(strip->model()->index(7000, 0));
        ASSERT_TRUE(strip->viewport()->rect().intersects(below));
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, below.center());
        expectDrawn(w, 7001);
        click(w, "Previous");
        expectDrawn(w, 7000);
        click(w, "Next");
        expectDrawn(w, 7001);
        kel::test::key(w, Qt::Key_End);
        expectDrawn(w, 9000);
        EXPECT_EQ(number->value(), 9000);
        kel::test::key(w, Qt::Key_Escape);
    });
    EXPECT_EQ(answer, 0);
    EXPECT_FALSE(extra);
}

// Each way out of the window gives the report the answer the scripted previewer gives.
TEST_F(DesktopPreview, PrintTheExtraButtonCloseAndTheirKeysAnswerAsTheScriptedPreviewer) {
    PrintedReport p("dpreview-answers", 15);
    struct Case {
        const char* how;
        std::string extraButton;
        std::function<void(QWidget*)> act;
        int answer;
        bool extra;
    } cases[] = {
        {"Print", "Print to PDF format", [](QWidget* w) {
             kel::test::whenShown("preview.print", [](QWidget* d) { answerPrintDialog(d, {}); });
             click(w, "Print");
         }, 1, false},
        {"Ctrl+P", "Print to PDF format", [](QWidget* w) {
             kel::test::whenShown("preview.print", [](QWidget* d) { answerPrintDialog(d, {}); });
             kel::test::key(w, Qt::Key_P, Qt::ControlModifier);
         }, 1, false},
        {"extra button", "Print to PDF format", [](QWidget* w) { click(w, "Print to PDF format"); }, 1, true},
        {"extra button of the transaction reports", "Print to PDF now", [](QWidget* w) { click(w, "Print to PDF now"); }, 1, true},
        {"Close", "Print to PDF format", [](QWidget* w) { click(w, "Close"); }, 0, false},
        {"Esc", "", [](QWidget* w) {
             EXPECT_EQ(kel::test::button(w, "Print to PDF format"), nullptr);  // no extra button asked for
             kel::test::key(w, Qt::Key_Escape);
         }, 0, false},
        {"the close box", "", [](QWidget* w) { w->close(); }, 0, false},
        {"the print dialog cancelled, then Close", "", [](QWidget* w) {
             kel::test::whenShown("preview.print", [](QWidget* d) { answerPrintDialog(d, {.copies = 1, .collate = true, .pages = "", .cancel = true}); });
             click(w, "Print");
             EXPECT_TRUE(w->isVisible()) << "the preview stays after the print dialog is cancelled";
             click(w, "Close");
         }, 0, false},
    };
    // The transcript's answer for each, as the scripted previewer's buttons number them.
    const unsigned recorded[] = {1, 1, 3, 3, 2, 2, 2, 2};
    std::size_t k = 0;
    for (const Case& c : cases) {
        bool extra = !c.extra;
        EXPECT_EQ(show(p.report->pages(), *p.report, c.extraButton, extra, c.act), c.answer) << c.how;
        EXPECT_EQ(extra, c.extra) << c.how;
        EXPECT_EQ(kel::test::shownWindow("preview.action"), nullptr) << c.how << ": the window stays";
        const std::vector<nlohmann::json> r = records(*transcript, "preview.action");
        ASSERT_EQ(r.size(), k + 1) << c.how;
        EXPECT_EQ(r.back()["kind"], "message") << c.how;
        EXPECT_EQ(r.back()["answer"], recorded[k]) << c.how;
        EXPECT_EQ(r.back()["by"], "desktop") << c.how;
        ++k;
    }
}

// Print goes through the system's print dialog: the pages, copies and collation chosen there are
// what reaches the spool folder (no printer: CUPS is out of reach), printed as the report prints
// the previewer's pages (HandleCopies for collated copies, then FlushPreview).
TEST_F(DesktopPreview, ThePrintDialogsPagesAndCopiesReachTheSpoolFolder) {
    struct Case {
        const char* how;
        PrintAnswer answer;
        std::vector<int> pages;  // the report's pages spooled, in order
    } cases[] = {
        {"every page, once", {}, {1, 2, 3}},
        {"pages 2-3, two collated copies", {.copies = 2, .collate = true, .pages = "2-3", .cancel = false}, {2, 3, 2, 3}},
        {"pages 1 and 3, two copies not collated", {.copies = 2, .collate = false, .pages = "1,3", .cancel = false}, {1, 1, 3, 3}},
        {"the page shown (2), three copies", {.copies = 3, .collate = true, .pages = "current", .cancel = false}, {2, 2, 2}},
    };
    for (const Case& c : cases) {
        PrintedReport p("dpreview-print", 30);
        ASSERT_EQ(p.report->pages().size(), 3u);
        // Each page known by its first row, from a PDF of the report's three pages.
        preview::writePagesPdf(p.report->pages().files, p.dir + "/all.pdf");
        const std::vector<int> starts = firstRows(p.dir + "/all.pdf");
        ASSERT_EQ(starts.size(), 3u);
        ASSERT_TRUE(starts[0] == 1 && starts[1] > starts[0] && starts[2] > starts[1]) << starts[1] << " " << starts[2];
        std::vector<int> want;
        for (int page : c.pages) want.push_back(starts[static_cast<std::size_t>(page - 1)]);
        const std::string cups = p.dir + "/no-cups";  // no print server: the dialog lists no printer
        ::setenv("CUPS_SERVER", cups.c_str(), 1);
        preview::Settings saved = preview::settings(), s = saved;
        s.printer.clear();
        s.spoolFolder = p.dir + "/spool";
        preview::setSettings(s);
        bool extra = true;
        const int answer = show(p.report->pages(), *p.report, "", extra, [&](QWidget* w) {
            kel::test::key(w, Qt::Key_PageDown);
            expectDrawn(w, 2);
            kel::test::whenShown("preview.print", [&](QWidget* d) { answerPrintDialog(d, c.answer); });
            kel::test::key(w, Qt::Key_P, Qt::ControlModifier);
        });
        EXPECT_EQ(answer, 1) << c.how;
        EXPECT_FALSE(extra) << c.how;
        re::Report& r = *p.report;
        if (r.collate()) preview::HandleCopies(r.pages(), r.copies());
        const preview::PrintResult printed = preview::FlushPreview(r);
        preview::setSettings(saved);
        ::unsetenv("CUPS_SERVER");
        EXPECT_EQ(printed.printer, "") << c.how;
        std::vector<std::string> spooled;
        for (const auto& e : std::filesystem::directory_iterator(s.spoolFolder)) spooled.push_back(e.path());
        ASSERT_EQ(spooled.size(), 1u) << c.how;
        EXPECT_EQ(firstRows(spooled[0]), want) << c.how;

        // The transcript says what was chosen.
        const std::vector<nlohmann::json> d = records(*transcript, "preview.print");
        ASSERT_FALSE(d.empty()) << c.how;
        const nlohmann::json& a = d.back()["answer"];
        EXPECT_EQ(a["button"], 1) << c.how;
        EXPECT_EQ(a["fields"]["Copies"], std::to_string(c.answer.copies)) << c.how;
        EXPECT_EQ(a["fields"]["Collate"], c.answer.collate ? "1" : "0") << c.how;
        const char* pages = c.answer.pages.empty() ? "1-3" : c.answer.pages == "current" ? "2" : c.answer.pages.c_str();
        EXPECT_EQ(a["fields"]["Pages"], pages) << c.how;
        EXPECT_EQ(records(*transcript, "preview.action").back()["answer"], 1) << c.how;
    }
}

TEST(DesktopPreviewOther, AnotherInterfaceGetsNoWindow) {
    PrintedReport p("dpreview-other", 15);
    ui::setCurrent(ui::Scripted::empty(ui::Scripted::Mode::Strict));
    bool extra = false;
    EXPECT_EQ(preview::showPreviewWindow(p.report->pages(), 0, *p.report, {}, extra), std::nullopt);
    ui::setCurrent(nullptr);
}

}  // namespace
