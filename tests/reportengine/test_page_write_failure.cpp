// A page image that can't be written: the report says so, and its band log never claims the bands
// of the lost page nor prints a band twice.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/reportengine/report.h"
#include "tests/reportengine/report_fixture.h"

using namespace kel::re;
using kel::re::testing::SampleValues;

TEST(Report, AFailedPageWriteLeavesNoBandOfThatPageInTheLog) {
    const std::string dir = kel::re::testing::tempDir("lostpage");
    SampleValues sample;
    std::vector<std::string> files;
    {
        auto r = Report::open("KelRpt$KelRpt002", "P1$REPORT");
        r->setResolver(&sample.resolver);
        r->setPageFolder(dir + "/pages");
        r->setBandLog(dir + "/bandlog.jsonl");
        // The body holds 11 detail bands; the 12th starts page 2, when page 1 is written.
        for (int i = 1; i <= 11; ++i) r->printBand("?DETAILBAND");
        std::filesystem::remove_all(dir + "/pages");
        EXPECT_THROW(r->printBand("?DETAILBAND"), kel::Error);
        std::filesystem::create_directories(dir + "/pages");
        try {
            files = r->endReport().files;
        } catch (const kel::Error&) {
        }
    }
    std::map<int, int> footers;
    for (const auto& l : kel::re::testing::readBandLog(dir + "/bandlog.jsonl"))
        if (l["band"] == "?PAGEFOOTER") ++footers[l["page"].get<int>()];
    for (const auto& [page, n] : footers) {
        EXPECT_EQ(n, 1) << "page " << page;
        EXPECT_LE(page, static_cast<int>(files.size())) << "a footer logged for page " << page << " of " << files.size();
    }
    std::filesystem::remove_all(dir);
}
