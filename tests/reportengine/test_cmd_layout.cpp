// `kelrpt layout render`: the built program writes page images that an independent reader
// (libwmf's wmf2svg) reads, PNGs of the page size and a band log.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "tests/reportengine/report_fixture.h"

namespace {

// Runs the built kelrpt program through the shell and judges it by its exit code and the files it
// leaves. run() starts the outside programs, collecting their output on request and answering -1
// when one cannot be started or does not exit normally. The first test renders 14 rows into a
// temporary folder, then reads a page through wmf2svg with the map from writeFontMap, the PNG
// header by its bytes and the band log line by line. The second test checks the exit codes of two
// failing calls.
int run(const std::string& cmd, std::string* out = nullptr) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    std::string text;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    int status = pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// libwmf finds its fonts through a ghostscript font map by PostScript name; without the gsfonts
// package it has none, so the test names the Liberation files that fontconfig has.
std::string writeFontMap(const std::string& dir) {
    const std::pair<const char*, const char*> names[] = {
        {"Helvetica", "Liberation Sans"},   {"Helvetica-Bold", "Liberation Sans:bold"},
        {"Courier", "Liberation Mono"},     {"Courier-Bold", "Liberation Mono:bold"},
        {"Times-Roman", "Liberation Serif"}, {"Times-Bold", "Liberation Serif:bold"},
    };
    std::string map;
    for (const auto& [ps, pattern] : names) {
        std::string file;
        // A font is entered only when fc-match succeeds and names a file, so the map holds no
        // empty paths.
        if (run(std::string("fc-match -f '%{file}' '") + pattern + "'", &file) == 0 && !file.empty())
            map += "/" + std::string(ps) + " (" + file + ") ;\n";
    }
    std::string path = dir + "/Fontmap";
    std::ofstream(path) << map;
    return path;
}

}  // namespace

TEST(LayoutRender, WritesPagesPngsAndBandLogThatOthersRead) {
    std::string kelrpt = std::string(KEL_BINARY_DIR) + "/host/kelrpt";
    ASSERT_TRUE(std::filesystem::exists(kelrpt)) << kelrpt;
    std::string dir = kel::re::testing::tempDir("render");
    std::string out;
    // The single quotes keep the shell from expanding $KelRpt002 and $REPORT as variables; 2>&1
    // puts error messages into out, where a failed check can show them.
    int rc = run("'" + kelrpt + "' --headless layout render 'KelRpt$KelRpt002' 'P1$REPORT' --out '" + dir +
                     "' --rows 14 2>&1",
                 &out);
    ASSERT_EQ(rc, 0) << out;
    // 14 rows of 708 need two pages of an 8167 body.
    for (const char* name : {"page0001.wmf", "page0002.wmf", "page0001.png", "page0002.png", "bandlog.jsonl"})
        EXPECT_TRUE(std::filesystem::exists(dir + "/" + name)) << name << "\n" << out;
    // 14 x 708 is 9912, more than one body of 8167 but less than two.
    EXPECT_FALSE(std::filesystem::exists(dir + "/page0003.wmf"));

    std::string svg;
    std::string fontmap = writeFontMap(dir);
    ASSERT_EQ(run("wmf2svg --wmf-gs-fontmap='" + fontmap + "' -o /dev/stdout '" + dir + "/page0001.wmf' 2>&1", &svg), 0)
        << svg;
    for (const char* text : {"1098-E", "Report Selection Criteria:", "Recipient TIN", "Account Number", "Page:"})
        EXPECT_NE(svg.find(text), std::string::npos) << text;

    std::string png = readFile(dir + "/page0001.png");
    // Width and height end at byte 24, and a missing file reads as an empty string, so the test
    // must stop here before it indexes the bytes.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // PNG stores numbers with the high byte first. Without the casts a byte of 0x80 or more would
    // turn negative where char is signed and spoil the result.
    auto be32 = [&](size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(be32(16), 816u);  // 8.5 inches at 96 dpi
    EXPECT_EQ(be32(20), 1056u);

    auto log = kel::re::testing::readBandLog(dir + "/bandlog.jsonl");
    int headers = 0, details = 0;
    for (const auto& l : log) {
        if (l["band"] == "?PAGEHEADER") {
            ++headers;
            // Both headers must show the total, the first page's too, although the second page is
            // printed after it.
            EXPECT_EQ(kel::re::testing::textsOf(l)["?PRVWPGOFPGSTR"], "2");
        }
        if (l["band"] == "?DETAILBAND") ++details;
    }
    EXPECT_EQ(headers, 2);
    EXPECT_EQ(details, 14);
    std::filesystem::remove_all(dir);
}

TEST(LayoutRender, AnUnknownLayoutFailsNamingIt) {
    std::string kelrpt = std::string(KEL_BINARY_DIR) + "/host/kelrpt";
    std::string dir = kel::re::testing::tempDir("render-bad");
    std::string out;
    EXPECT_EQ(run("'" + kelrpt + "' --headless layout render 'KelRpt$KelRpt002' 'P7$REPORT' --out '" + dir + "' 2>&1", &out), 1);
    EXPECT_NE(out.find("P7$REPORT"), std::string::npos) << out;
    // Leaving out --out gives 2, which sets a wrong call apart from a layout that is not found.
    EXPECT_EQ(run("'" + kelrpt + "' --headless layout render 'KelRpt$KelRpt002' 2>&1", &out), 2);
    std::filesystem::remove_all(dir);
}
