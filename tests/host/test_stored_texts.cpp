// Stored texts with letters of more than one byte, through the real kelrpt on the demo database:
// a name cut at its control's width is cut by characters and the report is written, and a text
// that is not UTF-8 prints with the replacement character instead of stopping the report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/run_kelrpt.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

class StoredTexts : public DemoDatabaseTest {
protected:
    StoredTexts() : DemoDatabaseTest("kel_stored_texts") {}

    void sql(const std::string& statement) const {
        const std::string cmd = "sqlite3 '" + db_ + "' \"" + statement + "\" 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << statement;
    }
    // The demo's upload-log job (1098-E forms of upload log 22) into a PDF; the name lines printed.
    std::vector<std::string> printedNames(kel::test::Run& r) const {
        const std::string bandLog = (dir_ / "bands.jsonl").string();
        fs::remove(bandLog);
        fs::remove_all(dir_ / "pdf");
        const std::string job = (dir_ / "job.json").string();
        std::ofstream(job) << R"({"ReportMode": 15, "SessionID": 22, "FormType": 6, "UseExtended": 1, "ReportOrder": 25,
                                 "PreviewMode": 0, "ValidationMode": 1, "OutputMode": 2, "PDFFileName": "1098-E Upload Log 22.pdf"})";
        r = runKelrpt({"--headless", "run", job, "--db", db_, "--bandlog", bandLog, "--pdf-dir", (dir_ / "pdf").string()});
        std::vector<std::string> names;
        std::ifstream in(bandLog);
        const std::regex line(R"re("label":"\?CURRENTRCP:PRINTLINE1","text":"([^"]*)")re");
        for (std::string l; std::getline(in, l);)
            for (std::sregex_iterator m(l.begin(), l.end(), line), end; m != end; ++m) names.push_back((*m)[1]);
        return names;
    }
};

TEST_F(StoredTexts, NamesAreCutByCharactersAndTextsThatAreNotUtf8PrintWithTheReplacementCharacter) {
    // The name line is "<first> <last>" in the layout's picture @s38: 38 characters.
    struct Case {
        std::string lastName;  // an SQL expression
        std::string printed;   // the name line of the one form, after its first name and a blank
    } cases[] = {
        // 32 + "e acute" ends the line at character 38 (byte 39).
        {"'" + std::string(32, 'A') + "' || char(233) || 'xyz'", std::string(32, 'A') + "\xC3\xA9"},
        // The acute e would be character 39: the line ends before it.
        {"'" + std::string(33, 'A') + "' || char(233) || 'xyz'", std::string(33, 'A')},
        // A CP1252 byte stored as it came: read as U+FFFD.
        {"'Mart' || CAST(X'ED6E' AS TEXT)", "Mart\xEF\xBF\xBDn"},
    };
    sql("UPDATE Form1098E SET RcpFName = 'Noah', RcpMidInit = '', RcpSuffix = '' WHERE UpLogID = 22");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastName);
        sql(std::string("UPDATE Form1098E SET RcpLName = ") + c.lastName + " WHERE UpLogID = 22");
        kel::test::Run r;
        const std::vector<std::string> names = printedNames(r);
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_FALSE(names.empty()) << r.err;
        for (const std::string& n : names) EXPECT_EQ(n, "Noah " + c.printed);
        EXPECT_TRUE(fs::exists(dir_ / "pdf" / "1098-E Upload Log 22.pdf")) << r.out << r.err;
    }
}

}  // namespace
}  // namespace kel::test
