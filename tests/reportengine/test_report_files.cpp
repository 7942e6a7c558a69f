// A report's files - its page images, its page folder and its band log - go through the
// file-system interface: a report run in memory leaves nothing on the disk, and a band log on a
// full disk fails the report with the reason.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/reportengine/report.h"
#include "tests/os/use_env.h"
#include "tests/reportengine/report_fixture.h"

using namespace kel::re;
using kel::re::testing::SampleValues;

namespace {

std::vector<nlohmann::json> bandLogIn(const std::string& path) {
    std::string text;
    EXPECT_EQ(kel::os::readWhole(path, text), 0) << path;
    std::vector<nlohmann::json> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST(ReportFiles, AReportRunInMemoryLeavesNothingOnTheDisk) {
    const std::string dir = kel::re::testing::tempDir("inmemory");  // a name only: never made
    std::filesystem::remove_all(dir);
    auto mem = kel::os::newMemoryEnv();
    kel::os::internal::ScopedEnv use(*mem);
    ASSERT_EQ(mem->makeFolders(dir), 0);
    SampleValues sample;
    std::vector<std::string> files;
    {
        Report r(findLayout("KelRpt$KelRpt002", "P1$REPORT"));
        r.setResolver(&sample.resolver);
        r.setPageFolder(dir + "/pages");
        r.setBandLog(dir + "/bandlog.jsonl");
        for (int i = 1; i <= 15; ++i) {
            sample.values["FORM1098E:RcpAccount"] = "ROW-" + std::to_string(i);
            r.printBand("?DETAILBAND");
        }
        files = r.endReport().files;
        r.close();
    }
    // 11 detail bands fill a page: two pages, each a page image in the memory's page folder.
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& f : files) EXPECT_TRUE(mem->isFile(f)) << f;
    const std::vector<std::string> second = kel::re::testing::pageTexts(files[1]);
    EXPECT_NE(std::find(second.begin(), second.end(), "ROW-15"), second.end());
    int details = 0;
    for (const auto& line : bandLogIn(dir + "/bandlog.jsonl")) details += line["band"] == "?DETAILBAND" ? 1 : 0;
    EXPECT_EQ(details, 15);
    EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(ReportFiles, ABandLogOnAFullDiskFailsTheReportWithTheReason) {
    const std::string dir = kel::re::testing::tempDir("fullbandlog");
    std::filesystem::create_directories(dir + "/logs");
    SampleValues sample;
    {
        kel::os::FaultEnv full(kel::os::realEnv(), {dir + "/logs", 100, 0, 0});
        kel::os::internal::ScopedEnv use(full);
        Report r(findLayout("KelRpt$KelRpt002", "P1$REPORT"));
        r.setResolver(&sample.resolver);
        r.setPageFolder(dir + "/pages");
        r.setBandLog(dir + "/logs/bandlog.jsonl");
        r.printBand("?DETAILBAND");
        (void)r.endReport();
        try {
            r.close();
            ADD_FAILURE() << "a band log larger than the disk's room was written";
        } catch (const kel::Error& e) {
            EXPECT_NE(std::string(e.what()).find("band log " + dir + "/logs/bandlog.jsonl: write failed: No space left on device"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(full.writeRoomLeft(), 0);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
