// Page files written behind the drawing: whatever the report answers is on disk whole and in
// order, a page lost in the writer fails the report, and nothing outlives the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/reportengine/report.h"
#include "platform/runtime/outcome.h"
#include "tests/reportengine/report_fixture.h"

using namespace kel::re;
using kel::re::testing::SampleValues;

namespace {

std::string pageName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "page%04d.wmf", n);
    return name;
}

// One page of one detail row "ROW-n"; the page-count mark shown or not.
void printPage(Report& r, SampleValues& sample, int n, bool mark) {
    r.setHidden("?PRVWPGOFPGSTR", !mark);
    sample.values["FORM1098E:RcpAccount"] = "ROW-" + std::to_string(n);
    r.printBand("?DETAILBAND");
    r.endPage();
}

}  // namespace

// Asked in the middle of a report, the pages are every page ended so far, each file whole, in
// page order, and those without the page-count mark are known as such.
TEST(PageWriter, PagesAnsweredMidReportAreWholeAndInOrder) {
    const std::string dir = kel::re::testing::tempDir("pagesmid");
    SampleValues sample;
    {
        Report r(findLayout("KelRpt$KelRpt002", "P1$REPORT"));
        r.setResolver(&sample.resolver);
        r.setPageFolder(dir + "/pages");
        for (int n = 1; n <= 30; ++n) printPage(r, sample, n, n % 2 == 1);
        const PageQueue& pages = r.pages();
        ASSERT_EQ(pages.size(), 30u);
        for (int n = 1; n <= 30; ++n) {
            const std::string& file = pages.files[n - 1];
            EXPECT_EQ(file, dir + "/pages/" + pageName(n));
            const auto texts = kel::re::testing::pageTexts(file);  // refuses a file cut short
            EXPECT_NE(std::find(texts.begin(), texts.end(), "ROW-" + std::to_string(n)), texts.end()) << file;
            EXPECT_EQ(pages.withoutMark.count(file), n % 2 == 0 ? 1u : 0u) << file;
        }
        printPage(r, sample, 31, true);
        EXPECT_EQ(r.endReport().size(), 31u);
    }
    std::filesystem::remove_all(dir);
}

// A report destroyed with pages still being written takes its temporary folder with it whole.
TEST(PageWriter, ADestroyedReportLeavesNoTemporaryPages) {
    SampleValues sample;
    std::string folder;
    {
        Report r(findLayout("KelRpt$KelRpt002", "P1$REPORT"));
        r.setResolver(&sample.resolver);
        r.setBandLogKept(false);
        for (int n = 1; n <= 40; ++n) printPage(r, sample, n, true);
        folder = r.pageFolder();
    }
    ASSERT_FALSE(folder.empty());
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
}

// A page after the first that cannot be written fails the report: the call that meets the
// failure throws it naming the file, every later call that waits for the pages throws it again,
// no page after it is written, the band log (which would claim the lost pages) is not written,
// and the destroyed report leaves the failure as the outcome of the call.
TEST(PageWriter, APageLostInTheWriterFailsTheReport) {
    const std::string dir = kel::re::testing::tempDir("writerlost");
    const std::string folder = dir + "/pages";
    struct Case {
        const char* name;
        int lost;                 // the page whose write fails
        const char* says;
        bool full;                // the page's name is a link to the device that is always full
    } cases[] = {
        {"a page on a full device", 3, "can't write", true},
        {"a folder gone after the first page", 2, "can't create", false},
    };
    SampleValues sample;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        std::filesystem::remove(dir + "/bandlog.jsonl");
        kel::rt::clearNotedFailure();
        std::optional<std::string> failure;
        {
            Report r(findLayout("KelRpt$KelRpt002", "P1$REPORT"));
            r.setResolver(&sample.resolver);
            r.setPageFolder(folder);
            r.setBandLog(dir + "/bandlog.jsonl");
            if (c.full) std::filesystem::create_symlink("/dev/full", folder + "/" + pageName(c.lost));
            printPage(r, sample, 1, true);
            ASSERT_TRUE(std::filesystem::exists(folder + "/" + pageName(1)));
            if (!c.full) std::filesystem::remove_all(folder);
            for (int n = 2; n <= 12; ++n) {
                try {
                    printPage(r, sample, n, true);
                } catch (const kel::Error& e) {
                    if (!failure) failure = e.what();
                }
            }
            try {
                r.endReport();
            } catch (const kel::Error& e) {
                if (!failure) failure = e.what();
            }
            ASSERT_TRUE(failure.has_value());
            EXPECT_NE(failure->find(c.says), std::string::npos) << *failure;
            EXPECT_NE(failure->find(folder + "/" + pageName(c.lost)), std::string::npos) << *failure;
            // Room again: still nothing more is written, and every answer is the failure.
            std::filesystem::create_directories(folder);
            EXPECT_THROW(r.pages(), kel::Error);
            EXPECT_THROW(r.endReport(), kel::Error);
        }
        for (int n = c.lost + 1; n <= 12; ++n)
            EXPECT_FALSE(std::filesystem::exists(folder + "/" + pageName(n))) << n;
        if (c.full) {
            EXPECT_TRUE(std::filesystem::exists(folder + "/" + pageName(c.lost - 1)));
            EXPECT_TRUE(std::filesystem::is_symlink(folder + "/" + pageName(c.lost)));
        }
        EXPECT_FALSE(std::filesystem::exists(dir + "/bandlog.jsonl"));
        const auto noted = kel::rt::notedFailure();
        ASSERT_TRUE(noted.has_value());
        EXPECT_NE(noted->find(pageName(c.lost)), std::string::npos) << *noted;
    }
    kel::rt::clearNotedFailure();
    std::filesystem::remove_all(dir);
}
