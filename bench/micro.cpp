// Micro benchmarks of the report's inner loops: picture formatting, record field lookups,
// writing and playing a page image, and a report printing its pages into page files. Built with -DKEL_BENCH=ON; run build/<dir>/bench/kel_micro.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dict/dict.h"
#include "platform/reportengine/page_player.h"
#include "platform/reportengine/report.h"
#include "platform/reportengine/wmf_reader.h"
#include "platform/reportengine/wmf_writer.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/picture.h"
#include "tests/reportengine/report_fixture.h"

namespace {

void PictureAmount(benchmark::State& state) {
    const auto amount = kel::rt::Decimal::parse("1234567.89");
    // The amount is parsed once before the loop, so only the formatting is timed; DoNotOptimize
    // keeps the compiler from dropping a result nobody reads.
    for (auto _ : state) benchmark::DoNotOptimize(kel::rt::formatPicture("@N-15.2", amount));
}
BENCHMARK(PictureAmount);

void PictureText(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kel::rt::formatPicture("@P###-##-####P", std::string_view("123456789")));
}
BENCHMARK(PictureText);

kel::dict::Record wideRecord() {
    std::vector<kel::dict::ColumnDef> columns;
    for (int i = 0; i < 60; ++i) {
        kel::dict::ColumnDef c;
        c.name = "Column" + std::to_string(i);
        // Odd numbers become Amount columns with 2 places and even ones Text columns with 0, so
        // Column41 and Column59 are amounts.
        c.kind = i % 2 ? kel::dict::ColumnDef::Kind::Amount : kel::dict::ColumnDef::Kind::Text;
        c.places = i % 2 ? 2 : 0;
        columns.push_back(c);
    }
    return kel::dict::Record(columns);
}

void RecordFind(benchmark::State& state) {
    const auto r = wideRecord();
    // The name differs from Column59 only in case, and that column is the last of the 60 added;
    // changing either changes what is measured.
    for (auto _ : state) benchmark::DoNotOptimize(r.find("column59"));
}
BENCHMARK(RecordFind);

void RecordGetDecimal(benchmark::State& state) {
    auto r = wideRecord();
    // The value is stored once, outside the loop, so the loop times the read alone.
    r.setDecimal("Column41", kel::rt::Decimal::parse("25.00"));
    for (auto _ : state) benchmark::DoNotOptimize(r.getDecimal("Column41"));
}
BENCHMARK(RecordGetDecimal);

// A listing page: 50 rows of six texts and a rule under the header.
kel::re::WmfWriter listingPage() {
    const auto font = kel::re::WmfFont::fromPoints("Arial", 9);
    kel::re::WmfWriter w(8500, 11000);
    w.text(kel::re::WmfBox{0, 300, 8000, 450}, "Page 1 of ?PP?", font, kel::re::TextAlign::Right);
    w.line(250, 500, 8250, 500);
    for (int row = 0; row < 50; ++row) {
        // Rows run from y 600 to 600 + 49 * 190 = 9910, inside the page height of 11000.
        const int y = 600 + row * 190;
        // Columns start at x 250 to 250 + 5 * 1300 = 6750, and row * 6 + col runs from 0 to 299,
        // so no two cells share a text.
        for (int col = 0; col < 6; ++col) w.text(250 + col * 1300, y, "Text " + std::to_string(row * 6 + col), font);
    }
    return w;
}

void PageWrite(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(listingPage().bytes());
}
BENCHMARK(PageWrite);

void PagePlay(benchmark::State& state) {
    const auto bytes = listingPage().bytes();
    // A recording surface keeps drawing commands instead of pixels, so rasterising is not part of
    // the time; null extents leave it unbounded.
    cairo_surface_t* s = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    for (auto _ : state) {
        const auto page = kel::re::readWmf(bytes, "bench");
        cairo_t* cr = cairo_create(s);
        // 612 by 792 has the proportions of the 8500 by 11000 page: both sides shrink by about
        // 13.89.
        kel::re::playPage(page, cr, 612, 792);
        cairo_destroy(cr);
    }
    cairo_surface_destroy(s);
}
BENCHMARK(PagePlay);

// The control-totals layout printing 200 pages of detail rows, until every page file is on disk
// (endReport); the temporary folder's removal is not counted.
void ReportPages(benchmark::State& state) {
    kel::re::testing::SampleValues sample;
    const kel::re::ReportLayout layout = kel::re::findLayout("KelRpt$KelRpt002", "P1$REPORT");
    constexpr int kPages = 200;
    for (auto _ : state) {
        auto report = std::make_unique<kel::re::Report>(layout);
        report->setResolver(&sample.resolver);
        report->setBandLogKept(false);
        for (int page = 0; page < kPages; ++page) {
            for (int row = 0; row < 11; ++row) report->printBand("?DETAILBAND");
            report->endPage();
        }
        benchmark::DoNotOptimize(report->endReport().size());
        // The report must be destroyed between PauseTiming and ResumeTiming; left to the end of
        // the scope, its destructor would run on the clock.
        state.PauseTiming();
        report.reset();
        state.ResumeTiming();
    }
    // Counting 200 items per iteration makes the reported rate pages per second.
    state.SetItemsProcessed(state.iterations() * kPages);
}
// Wall-clock time includes waiting for the disk, which CPU time would leave out.
BENCHMARK(ReportPages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
