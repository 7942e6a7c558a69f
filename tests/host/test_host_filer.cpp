// The host's current filer and tag sets, through the real kelrpt on the demo database: a
// filer-scoped report mode prints the chosen filer's forms, and a tag-set mode the tagged ones.
// What each run must print comes from the database itself (the sqlite3 shell).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/run_kelrpt.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

// Builds one demo database for the whole suite, then checks kelrpt's 1099-MISC reports against
// rows read straight from that database. Each expected set of recipient TINs comes from query,
// while runMisc writes a job file, runs the report and leaves a band log that printedTins turns
// back into TINs. The tests share the directory and the database, so tags set by one run stay in
// force for later runs until they are cleared. The third test therefore works as a sequence: tag,
// print, untag one, print, clear all, print.
class HostFiler : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process ID keeps test processes running at the same time in separate directories; a
        // leftover directory under a reused ID is removed first.
        dir_ = fs::temp_directory_path() / ("kel_host_filer_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        db_ = (dir_ / "demo.db").string();
        kel::test::Run r = runKelrpt({"db", "demo", db_});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    static std::string write(const std::string& name, const std::string& text) {
        std::string p = (dir_ / name).string();
        std::ofstream(p) << text;
        return p;
    }
    // One line per row, the columns joined by '|'.
    static std::vector<std::string> query(const std::string& sql) {
        // The SQL sits inside the shell's double quotes, so it must use single quotes for its
        // literals and hold no double quote, dollar sign or backtick. Merging stderr makes a
        // failed statement come back as rows, so it can't pass for an empty result.
        std::string cmd = "sqlite3 '" + db_ + "' \"" + sql + "\" 2>&1";
        FILE* p = ::popen(cmd.c_str(), "r");
        std::string out;
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        ::pclose(p);
        std::vector<std::string> rows;
        std::istringstream in(out);
        // No output gives an empty vector, on which a caller's at(0) throws and fails the test.
        for (std::string line; std::getline(in, line);) rows.push_back(line);
        return rows;
    }
    // The recipient TINs (digits only) of the band log's 1099-MISC detail bands.
    static std::multiset<std::string> printedTins(const std::string& bandLog) {
        std::ifstream in(bandLog);
        // A multiset keeps duplicates, so two forms with the same recipient must be printed twice
        // to match. A log that doesn't exist gives an empty set.
        std::multiset<std::string> tins;
        const std::regex tin(R"re("label":"\?FORM1099MISC:RCPTIN","text":"([^"]*)")re");
        for (std::string line; std::getline(in, line);) {
            if (line.find("\"band\":\"?DETAILBAND\"") == std::string::npos) continue;
            std::smatch m;
            if (!std::regex_search(line, m, tin)) continue;
            std::string digits;
            // The report prints TINs with dashes but the database rows are compared as digits:
            // "12-3456789" becomes "123456789".
            for (char c : m[1].str())
                if (c != '-') digits += c;
            tins.insert(digits);
        }
        return tins;
    }
    static std::multiset<std::string> asSet(const std::vector<std::string>& rows) { return {rows.begin(), rows.end()}; }
    static std::string bandLogText(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs a 1099-MISC job of `mode` in preview (headless: the previewer closes) with the options.
    static kel::test::Run runMisc(int mode, const std::vector<std::string>& options, const std::string& bandLog) {
        // The name depends on the mode alone, so a later run in the same mode overwrites the job
        // file.
        const std::string job = write("mode" + std::to_string(mode) + ".json",
                                      R"({"ReportMode":)" + std::to_string(mode) +
                                          R"(,"FormType":10,"UseExtended":1,"ReportOrder":24,"PreviewMode":1})");
        std::vector<std::string> args = {"--headless"};
        // The options must go in before "run", because they are passed ahead of the command.
        args.insert(args.end(), options.begin(), options.end());
        for (const std::string& a : {std::string("run"), job, std::string("--db"), db_, std::string("--bandlog"), bandLog})
            args.push_back(a);
        // Tests reuse log paths. Without this, a run that produces nothing would leave the
        // previous run's bands to be read as its own.
        fs::remove(bandLog);
        return runKelrpt(args);
    }

    static inline fs::path dir_;
    static inline std::string db_;
};

TEST_F(HostFiler, APendingFormsRunPrintsTheChosenFilersForms) {
    const std::vector<std::string> filers = query("SELECT FilerID FROM Filers ORDER BY FilerID");
    ASSERT_GE(filers.size(), 2u);
    int filersWithForms = 0;
    for (const std::string& filer : filers) {
        SCOPED_TRACE("filer " + filer);
        // COALESCE counts a form whose Void is NULL as not voided.
        const auto expected = asSet(query("SELECT RcpTIN FROM Form1099Misc WHERE FilerID = " + filer +
                                          " AND FormStatus = 0 AND COALESCE(Void, 0) = 0"));
        const std::string log = (dir_ / ("filer" + filer + ".jsonl")).string();
        kel::test::Run r = runMisc(2, {"--filer", filer}, log);
        ASSERT_EQ(r.status, expected.empty() ? 3 : 0) << r.err;  // 3: no form, nothing to produce
        EXPECT_EQ(printedTins(log), expected);
        if (expected.empty()) continue;
        ++filersWithForms;
        const std::string name = query("SELECT Name FROM Filers WHERE FilerID = " + filer).at(0);
        const std::string text = bandLogText(log);
        const std::size_t header = text.find("\"band\":\"?PAGEHEADER\"");
        ASSERT_NE(header, std::string::npos);
        // The log holds one band per line, so the search stops at the end of the header's line; a
        // name found in a later band must not satisfy it.
        EXPECT_NE(text.substr(header, text.find('\n', header) - header).find("\"text\":\"" + name + "\""), std::string::npos)
            << "the page header names filer " << name;
    }
    // Guards the loop above, which would prove little about choosing a filer if only one had forms
    // to print.
    EXPECT_GE(filersWithForms, 2) << "the demo has pending 1099-MISC forms of two filers at least";

    // The settings' [Host] FilerID names the filer when --filer is not given; --filer wins.
    const std::string second = filers[1];
    const std::string ini = write("host.ini", "[Host]\nFilerID=" + second + "\n");
    const std::string log = (dir_ / "ini.jsonl").string();
    ASSERT_EQ(runMisc(2, {"--ini", ini}, log).status, 0);
    EXPECT_EQ(printedTins(log), asSet(query("SELECT RcpTIN FROM Form1099Misc WHERE FilerID = " + second +
                                            " AND FormStatus = 0 AND COALESCE(Void, 0) = 0")));
    // The settings file still names filers[1], so getting the forms of filers[0] shows that the
    // option took precedence.
    ASSERT_EQ(runMisc(2, {"--ini", ini, "--filer", filers[0]}, log).status, 0);
    EXPECT_EQ(printedTins(log), asSet(query("SELECT RcpTIN FROM Form1099Misc WHERE FilerID = " + filers[0] +
                                            " AND FormStatus = 0 AND COALESCE(Void, 0) = 0")));
}

TEST_F(HostFiler, BadFilersAreRefused) {
    const std::string log = (dir_ / "bad.jsonl").string();
    struct Case {
        std::vector<std::string> options;
        int status;
        const char* message;
    } cases[] = {
        {{"--filer", "x"}, 2, "--filer needs a filer number"},
        {{"--filer", "0"}, 2, "--filer needs a filer number"},
        {{"--filer", "99999"}, 1, "no filer 99999"},
        {{"--ini", write("bad.ini", "[Host]\nFilerID=two\n")}, 1, "[Host] FilerID=two is not a filer number"},
    };
    // A malformed --filer value ends with status 2, while an unknown filer or a bad settings value
    // ends with 1.
    for (const Case& c : cases) {
        kel::test::Run r = runMisc(2, c.options, log);
        EXPECT_EQ(r.status, c.status) << c.options.back();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST_F(HostFiler, TaggedFormsRunPrintsTheTaggedFormsOfTheFiler) {
    // Two forms are needed so that one can be untagged later while the other still prints.
    const std::string filer = query("SELECT FilerID FROM Form1099Misc WHERE COALESCE(Void, 0) = 0 AND FormStatus < 100"
                                    " GROUP BY FilerID HAVING COUNT(*) >= 2 ORDER BY FilerID LIMIT 1")
                                  .at(0);
    std::vector<std::string> forms;  // "TaxRecID|RcpTIN"
    for (const std::string& row : query("SELECT TaxRecID, RcpTIN FROM Form1099Misc WHERE FilerID = " + filer +
                                        " AND COALESCE(Void, 0) = 0 AND FormStatus < 100 ORDER BY TaxRecID"))
        forms.push_back(row);
    ASSERT_GE(forms.size(), 2u);
    // For a row "7|123456789", id gives "7" and tin gives "123456789".
    const auto id = [](const std::string& row) { return row.substr(0, row.find('|')); };
    const auto tin = [](const std::string& row) { return row.substr(row.find('|') + 1); };
    // A form of another filer, tagged too, is not the current filer's.
    const std::string other = query("SELECT TaxRecID FROM Form1099Misc WHERE FilerID <> " + filer + " LIMIT 1").at(0);

    kel::test::Run set = runKelrpt({"tags", "set", "10", "Form1099Misc", id(forms[0]), id(forms[1]), other, "--db", db_});
    ASSERT_EQ(set.status, 0) << set.err;
    // The count covers the whole tag set, so it includes the other filer's form that the report
    // below leaves out.
    EXPECT_EQ(set.out, "tag set 10: 3 records tagged\n");
    const std::string log = (dir_ / "tagged.jsonl").string();
    ASSERT_EQ(runMisc(7, {"--filer", filer}, log).status, 0);
    EXPECT_EQ(printedTins(log), (std::multiset<std::string>{tin(forms[0]), tin(forms[1])}));

    kel::test::Run clear = runKelrpt({"tags", "clear", "10", "Form1099Misc", id(forms[0]), "--db", db_});
    ASSERT_EQ(clear.status, 0) << clear.err;
    // Clearing with an ID removes that record alone: 3 - 1 leaves forms[1] and the other filer's
    // form.
    EXPECT_EQ(clear.out, "tag set 10: 2 records tagged\n");
    ASSERT_EQ(runMisc(7, {"--filer", filer}, log).status, 0);
    EXPECT_EQ(printedTins(log), (std::multiset<std::string>{tin(forms[1])}));

    // Without an ID, clear empties the whole set, the other filer's form included.
    ASSERT_EQ(runKelrpt({"tags", "clear", "10", "Form1099Misc", "--db", db_}).status, 0);
    ASSERT_EQ(runMisc(7, {"--filer", filer}, log).status, 3);  // no form tagged: nothing to produce
    EXPECT_TRUE(printedTins(log).empty());

    // Records that do not exist, tables that are not the dictionary's, bad numbers.
    kel::test::Run missing = runKelrpt({"tags", "set", "10", "Form1099Misc", "99999999", "--db", db_});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Form1099Misc has no record 99999999"), std::string::npos) << missing.err;
    kel::test::Run table = runKelrpt({"tags", "set", "10", "NoSuchTable", "1", "--db", db_});
    EXPECT_EQ(table.status, 1);
    EXPECT_NE(table.err.find("NoSuchTable"), std::string::npos) << table.err;
    // Unlike clear, set needs at least one record ID; leaving it out is a usage error with status
    // 2, as is the non-numeric set number below.
    EXPECT_EQ(runKelrpt({"tags", "set", "10", "Form1099Misc", "--db", db_}).status, 2);
    EXPECT_EQ(runKelrpt({"tags", "set", "ten", "Form1099Misc", "1", "--db", db_}).status, 2);
}

}  // namespace
}  // namespace kel::test
