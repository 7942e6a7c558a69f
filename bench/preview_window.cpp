// The previewer's window on a 90,000-page report: the time from PrintPreview's call to the first
// page drawn (the window opens at fit page), the same for a 1-page report, and the time of a page
// turn (PgDn until the next page is drawn) at fit page and at 100% (96 dpi), on Qt's offscreen
// platform. Prints the times; checks nothing.
//
// The pages: 300 pages of the control-totals layout printed by the report engine, and the queue
// of 90,000 names, each a link to one of them (page i to page i mod 300), so the window meets
// 90,000 page files of which it must read only those it shows.
//
// Usage: kel_bench_preview [PAGES] [TURNS]   (default 90000 pages, 100 turns at each zoom)
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/preview/desktop/desktop_preview.h"
#include "platform/preview/preview.h"
#include "platform/ui/desktop/desktop.h"
#include "tests/reportengine/report_fixture.h"

namespace {

QWidget* previewWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == "preview.action") return w;
    return nullptr;
}

void waitForPage(QWidget* w, int page) {
    while (w->property("kel.page").toInt() != page) QApplication::processEvents(QEventLoop::AllEvents, 1);
}

void press(QWidget* w, const char* name) {
    if (auto* b = w->findChild<QPushButton*>(QString("button:") + name)) b->click();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Turns {
    double dpi = 0;
    std::vector<double> ms;
};

// Opens the previewer on `pages`; answers the ms to the first page drawn, and with `turns` the
// ms of each page turn at fit page, then at 100%.
double open(kel::re::PageQueue& pages, kel::re::Report& report, int turns, Turns* fit, Turns* full) {
    double first = 0;
    QElapsedTimer clock;
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&] {
        QWidget* w = previewWindow();
        if (w == nullptr) return;
        timer->stop();
        waitForPage(w, 1);
        first = clock.nsecsElapsed() / 1e6;
        int at = 1;
        auto turn = [&](Turns* into) {
            if (into == nullptr) return;
            into->dpi = w->property("kel.dpi").toDouble();
            for (int i = 0; i < turns; ++i) {
                QElapsedTimer t;
                t.start();
                QTest::keyClick(w, Qt::Key_PageDown);
                waitForPage(w, ++at);
                into->ms.push_back(t.nsecsElapsed() / 1e6);
            }
        };
        turn(fit);
        if (full != nullptr) {
            press(w, "100%");
            while (w->property("kel.dpi").toDouble() != 96) QApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        turn(full);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    timer->start(0);
    bool extra = false;
    clock.start();
    kel::preview::PrintPreview(pages, 100, 0, report, {}, extra);
    delete timer;
    return first;
}

}  // namespace

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::atol(argv[1]) : 90000;
    const int turns = argc > 2 ? std::atoi(argv[2]) : 100;
    if (count < 1 || count > 1000000 || turns < 0 || 2 * turns >= count) {
        std::fprintf(stderr, "usage: kel_bench_preview [PAGES 1..1000000] [TURNS < PAGES/2]\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string dir = kel::re::testing::tempDir("bench-preview");
    int status = 0;
    try {
        kel::re::testing::SampleValues sample;
        auto report = kel::re::Report::open("KelRpt$KelRpt002", "P1$REPORT");
        report->setResolver(&sample.resolver);
        report->setPageFolder(dir + "/pages");
        report->setBandLogKept(false);
        for (int i = 0; i < 3000; ++i) report->printBand("?DETAILBAND");
        const std::vector<std::string> real = report->endReport().files;
        kel::re::PageQueue all, one;
        std::filesystem::create_directories(dir + "/queue");
        for (long i = 0; i < count; ++i) {
            const std::string name = dir + "/queue/p" + std::to_string(i + 1) + ".wmf";
            std::filesystem::create_hard_link(real[static_cast<std::size_t>(i) % real.size()], name);
            all.files.push_back(name);
        }
        one.files.push_back(real.front());
        kel::ui::setCurrent(kel::ui::Desktop::create());
        kel::preview::useDesktopPreviewer();
        open(one, *report, 0, nullptr, nullptr);  // Qt's fonts and the player's warmed once, as a user's second preview
        const double firstOne = open(one, *report, 0, nullptr, nullptr);
        Turns fit, full;
        const double firstAll = open(all, *report, turns, &fit, &full);
        auto max = [](const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); };
        std::printf("previewer window (offscreen; it opens at fit page, %.0f dpi):\n", fit.dpi);
        std::printf("  first page, 1-page report:        %8.1f ms\n", firstOne);
        std::printf("  first page, %ld-page report:   %8.1f ms\n", count, firstAll);
        std::printf("  page turn (PgDn) at fit page, %.0f dpi, %d turns: median %.1f ms, max %.1f ms\n", fit.dpi, turns,
                    median(fit.ms), max(fit.ms));
        std::printf("  page turn (PgDn) at 100%%, %.0f dpi, %d turns:      median %.1f ms, max %.1f ms\n", full.dpi, turns,
                    median(full.ms), max(full.ms));
        kel::ui::setCurrent(nullptr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kel_bench_preview: %s\n", e.what());
        status = 1;
    }
    std::filesystem::remove_all(dir);
    return status;
}
