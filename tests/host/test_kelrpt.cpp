#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include <filesystem>

#include "run_kelrpt.h"

using kel::test::runKelrpt;

namespace {

std::string scratch(const std::string& name) { return std::string(KEL_BINARY_DIR) + "/tests/host/" + name; }

int lineCount(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

void expectOneErrorLine(const kel::test::Run& r, int status, const std::string& mustSay) {
    EXPECT_EQ(r.status, status);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
    EXPECT_EQ(r.err.rfind("kelrpt: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(mustSay), std::string::npos) << r.err;
}

}  // namespace

// Picture formatting through the program: exactly the text and a newline.
// Day 79716 is 31 March 2019; clock 6150901 is 17:05:09, 3270901 is 9:05:09, 3270001 is 9:05.
TEST(KelrptPicture, FormatsNumbersDatesAndTimesExactly) {
    struct Case {
        const char* picture;
        const char* value;
        std::string expected;
    } cases[] = {
        {"@n-14", "-1234567", "    -1,234,567"},
        {"@N09B", "123", "000000123"},
        {"@N09B", "0", std::string(9, ' ')},
        {"@n16.2B", "0", std::string(16, ' ')},
        {"N(18.2)", "-20", "           (20.00)"},
        {"@n_12.2", "1234.5", "     1234.50"},
        {"N$(19.2)", "0", "              $0.00"},
        {"N$(19.2)", "-5", "            $(5.00)"},
        {"N4", "2019", "2019"},
        {"N4B", "0", "    "},
        {"@N03", "7", "007"},
        {"@D1", "79716", "03/31/19"},
        {"@D2", "79716", "03/31/2019"},
        {"@D3", "79716", "MAR 31, 2019"},
        {"@D4", "79716", "March 31, 2019"},
        {"@D5", "79716", "31/03/19"},
        {"@D6", "79716", "31/03/2019"},
        {"@D7", "79716", "31 MAR 19"},
        {"@D8", "79716", "31 MAR 2019"},
        {"@D9", "79716", "19/03/31"},
        {"@D10", "79716", "2019/03/31"},
        {"@D11", "79716", "190331"},
        {"@D12", "79716", "20190331"},
        {"@D13", "79716", "03/19"},
        {"@D14", "79716", "03/2019"},
        {"@D15", "79716", "19/03"},
        {"@D16", "79716", "2019/03"},
        {"@D17", "79716", "3/31/2019"},
        {"@D18", "79716", "March 31, 2019"},
        {"@D2-", "79716", "03-31-2019"},
        {"@D02", "79716", "03/31/2019"},
        {"@D2", "4", "01/01/1801"},
        {"@D2", "76339", "12/31/2009"},
        {"@T1", "6150901", "17:05"},
        {"@T2", "6150901", "1705"},
        {"@T3", "6150901", "5:05PM"},
        {"@T4", "6150901", "17:05:09"},
        {"@T5", "6150901", "170509"},
        {"@T6", "6150901", "5:05:09PM"},
        {"@T7", "6150901", "5:05 PM"},
        {"@T8", "6150901", "5:05:09 PM"},
        {"@T4-", "6150901", "17-05-09"},
        {"@T4", "3270901", "09:05:09"},
        {"@T3", "3270001", "9:05AM"},
        {"@T3-", "3270001", "9-05AM"},
        {"@P###-##-####P", "123456789", "123-45-6789"},
    };
    for (const auto& c : cases) {
        auto r = runKelrpt({"picture", c.picture, c.value});
        EXPECT_EQ(r.status, 0) << c.picture << " " << c.value << ": " << r.err;
        EXPECT_EQ(r.out, c.expected + "\n") << c.picture << " of " << c.value;
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
}

TEST(KelrptPicture, ReadsFormattedTextsBack) {
    struct Case {
        const char* picture;
        const char* text;
        const char* expected;
    } cases[] = {
        {"@n-14", "    -1,234,567", "-1234567"},
        {"N(18.2)", "           (20.00)", "-20.00"},
        {"@n_12.2", "     1234.50", "1234.50"},
        {"@D2", "03/31/2019", "79716"},
        {"@D4", "March 31, 2019", "79716"},
        {"@T4", "17:05:09", "6150901"},
        {"@P###-##-####P", "123-45-6789", "123456789"},
    };
    for (const auto& c : cases) {
        auto r = runKelrpt({"picture", "--read", c.picture, c.text});
        EXPECT_EQ(r.status, 0) << c.picture << " " << c.text << ": " << r.err;
        EXPECT_EQ(r.out, std::string(c.expected) + "\n") << c.picture << " reading " << c.text;
    }
}

TEST(KelrptPicture, BadInputFailsWithOneLine) {
    expectOneErrorLine(runKelrpt({"picture", "@Q9", "1"}), 1, "@Q9");
    expectOneErrorLine(runKelrpt({"picture", "@n-14", "12x"}), 1, "12x");
    expectOneErrorLine(runKelrpt({"picture", "--read", "@D2", "13/45/2019"}), 1, "13/45/2019");
}

TEST(Kelrpt, BadUsageExitsTwo) {
    expectOneErrorLine(runKelrpt({}), 2, "no command");
    expectOneErrorLine(runKelrpt({"--bogus", "selfcheck"}), 2, "--bogus");
    expectOneErrorLine(runKelrpt({"nosuchcommand"}), 2, "nosuchcommand");
    expectOneErrorLine(runKelrpt({"picture", "@n9"}), 2, "usage");
    expectOneErrorLine(runKelrpt({"picture", "--read", "@n9"}), 2, "usage");
    expectOneErrorLine(runKelrpt({"--ini"}), 2, "--ini");
}

// Every command answers --help with its own usage (and does nothing else); an option where a
// path or value is expected is refused with exit 2, never taken as a file name.
TEST(Kelrpt, EveryCommandAnswersHelpAndRefusesAnOptionForAPath) {
    const struct {
        const char* command;
        const char* usage;
    } commands[] = {{"db", "db init PATH"},   {"dispatch", "dispatch CODE"}, {"run", "run JOB.json"},
                    {"job", "job --hex JOB.json"}, {"picture", "picture PICTURE VALUE"}, {"layout", "layout"},
                    {"selfcheck", "selfcheck"}};
    for (const auto& c : commands) {
        const auto r = runKelrpt({c.command, "--help"});
        EXPECT_EQ(r.status, 0) << c.command << ": " << r.err;
        EXPECT_EQ(r.out.rfind("usage: kelrpt", 0), 0u) << c.command << ": " << r.out;
        EXPECT_NE(r.out.find(c.usage), std::string::npos) << c.command << ": " << r.out;
    }
    // "db demo --help" prints the usage and writes no database named "--help".
    EXPECT_EQ(runKelrpt({"db", "demo", "--help"}).status, 0);
    EXPECT_FALSE(std::filesystem::exists("--help"));
    expectOneErrorLine(runKelrpt({"db", "demo", "--filers"}), 2, "\"--filers\" is an option, not a PATH");
    expectOneErrorLine(runKelrpt({"db", "init", "-x"}), 2, "\"-x\" is an option");
    expectOneErrorLine(runKelrpt({"picture", "--bogus", "@n9", "1"}), 2, "unknown option --bogus");
    expectOneErrorLine(runKelrpt({"dispatch", "MAGALL", "--bogus"}), 2, "unknown option --bogus");
    expectOneErrorLine(runKelrpt({"run", "job.json", "--bogus"}), 2, "unknown option --bogus");
}

// Every command reads its arguments with the one parser: an unknown option anywhere, an option
// where a value belongs and a number that does not fit are refused with the command's usage
// (exit 2) before anything runs; --help answers the usage. The table holds every command that
// "kelrpt --help" lists.
TEST(Kelrpt, EveryCommandRefusesAnUnknownOptionWithItsUsage) {
    const std::string db = scratch("options-made.db");
    std::filesystem::remove(db);
    const struct {
        std::vector<std::string> args;
        const char* mustSay;
    } cases[] = {
        {{"balance", "941", "p.json", "--bogus"}, "unknown option --bogus; usage: kelrpt balance"},
        {{"db", "demo", db, "--seed", "1", "--bogus", "2"}, "unknown option --bogus; usage: kelrpt db"},
        {{"db", "init", db, "--bogus"}, "unknown option --bogus; usage: kelrpt db init"},
        {{"db", "--bogus", db}, "unknown option --bogus; usage: kelrpt db"},
        {{"db", "demo", db, "--filers", "4294967297"}, "--filers needs a number from 1 to 100000, not \"4294967297\""},
        {{"db", "demo", db, "--seed", "-1"}, "--seed needs a number from 0 to"},
        {{"dispatch", "MAGALL", "--form-type", "256"}, "--form-type needs a number from 0 to 255"},
        {{"dispatch", "MAGALL", "-x"}, "unknown option -x; usage: kelrpt dispatch"},
        {{"job", "--hex", "j.json", "--bogus"}, "unknown option --bogus; usage: kelrpt job"},
        {{"layout", "render", "M", "L", "--out", "d", "--bogus"}, "unknown option --bogus; usage: kelrpt layout"},
        {{"layout", "--bogus"}, "unknown option --bogus; usage: kelrpt layout"},
        {{"layout", "render", "M", "L", "--out", "d", "--rows", "5x"}, "--rows needs a number from 0 to 10000, not \"5x\""},
        {{"layout", "list", "--bogus"}, "unknown option --bogus; usage: kelrpt layout list"},
        {{"picture", "@n9", "1", "--bogus"}, "unknown option --bogus; usage: kelrpt picture"},
        {{"picture", "--read", "@n9", "1", "--bogus"}, "unknown option --bogus; usage: kelrpt picture --read"},
        {{"run", "job.json", "--db", "--trace"}, "--db needs a value, not the option --trace; usage: kelrpt run"},
        {{"run", "job.json", "--trace=1"}, "--trace takes no value"},
        {{"selfcheck", "--bogus"}, "unknown option --bogus; usage: kelrpt selfcheck"},
        {{"stateqtr", "rows.json", "--bogus"}, "unknown option --bogus; usage: kelrpt stateqtr"},
        {{"tags", "set", "1", "Filers", "1", "--bogus"}, "unknown option --bogus; usage: kelrpt tags"},
        {{"tags", "set", "1", "Filers", "4294967296"}, "a record ID needs a number from 1 to 2147483647"},
        {{"upload", "summary", "1", "--then-dispatch", "UPLOOP"}, "--then-dispatch needs a value; usage: kelrpt upload"},
        {{"upload", "summary", "1", "--bogus"}, "unknown option --bogus; usage: kelrpt upload"},
    };
    std::set<std::string> covered;
    for (const auto& c : cases) {
        covered.insert(c.args[0]);
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        expectOneErrorLine(runKelrpt(c.args), 2, c.mustSay);
        EXPECT_FALSE(std::filesystem::exists(db));
    }
    // The commands "kelrpt --help" lists: its lines "  NAME ..." under "commands:".
    const auto help = runKelrpt({"--help"});
    std::istringstream lines(help.out.substr(help.out.find("commands:")));
    std::string line;
    int listed = 0;
    while (std::getline(lines, line)) {
        if (line.size() < 3 || line[0] != ' ' || line[1] != ' ' || line[2] == ' ') continue;
        const std::string name = line.substr(2, line.find(' ', 2) - 2);
        ++listed;
        EXPECT_TRUE(covered.count(name)) << "no case for the command " << name;
        const auto r = runKelrpt({name, "--help"});
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out.rfind("usage: kelrpt [options] " + name, 0), 0u) << r.out;
    }
    EXPECT_GE(listed, 11);
}

TEST(Kelrpt, VersionAndHelp) {
    auto v = runKelrpt({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string("kelrpt ") + KEL_PROJECT_VERSION + "\n");
    auto h = runKelrpt({"--help"});
    EXPECT_EQ(h.status, 0);
    for (const char* s : {"--ini FILE", "--answers FILE", "--transcript FILE", "--headless", "picture PICTURE VALUE",
                          "picture --read PICTURE TEXT", "selfcheck"}) {
        EXPECT_NE(h.out.find(s), std::string::npos) << s;
    }
}

TEST(Kelrpt, SelfcheckPassesAndWritesItsPromptsToTheTranscript) {
    std::string transcript = scratch("selfcheck.jsonl");
    auto r = runKelrpt({"--headless", "--transcript", transcript, "selfcheck"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("selfcheck: 6 of 6 checks passed"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
    std::ifstream in(transcript);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("\"kind\":\"message\""), std::string::npos) << all;
    EXPECT_NE(all.find("\"kind\":\"progress.close\""), std::string::npos) << all;
}

// A server password in the command line is readable by every user of the machine: refused,
// wherever it stands, before anything runs; a password file is checked before the command.
TEST(Kelrpt, APasswordInTheCommandLineIsRefused) {
    const std::vector<std::vector<std::string>> lines = {
        {"tags", "set", "1", "Filers", "1", "--db", "postgresql://kel:s3cr3t@localhost:1/returns"},
        {"tags", "set", "1", "Filers", "1", "--db=host=/nowhere dbname=returns password=s3cr3t"},
        {"db", "init", "postgres://kel:s3cr3t@localhost:1/returns"},
        {"run", "job.json", "--db", "postgresql://kel@localhost:1/returns?password=s3cr3t"},
    };
    for (const auto& args : lines) {
        SCOPED_TRACE(args.back());
        const auto r = runKelrpt(args);
        expectOneErrorLine(r, 2, "give it in ~/.pgpass, in PGPASSWORD or with --db-password-file FILE");
        EXPECT_EQ(r.err.find("s3cr3t"), std::string::npos) << r.err;
    }
    // Without a password the text is taken (and the server that is not there fails the command).
    expectOneErrorLine(runKelrpt({"tags", "set", "1", "Filers", "1", "--db", "postgresql://kel@localhost:1/returns"}), 1,
                       "postgresql://kel@localhost:1/returns");

    const std::string open = scratch("open-password");
    std::ofstream(open) << "s3cr3t\n";
    std::filesystem::permissions(open, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    const std::string empty = scratch("empty-password");
    std::ofstream(empty) << "\n";
    std::filesystem::permissions(empty, std::filesystem::perms::owner_read);
    const struct {
        std::string file;
        std::string mustSay;
    } files[] = {
        {scratch("no-such-password"), "no such file"},
        {std::filesystem::path(open).parent_path().string(), "not a regular file"},
        {open, "allow its owner only"},
        {empty, "the first line is empty"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        const auto r = runKelrpt({"--db-password-file", f.file, "selfcheck"});
        expectOneErrorLine(r, 1, f.mustSay);
        EXPECT_EQ(r.err.find("s3cr3t"), std::string::npos) << r.err;
    }
}

TEST(Kelrpt, SettingsAndAnswersFilesAreCheckedBeforeTheCommand) {
    std::string ini = scratch("settings.ini");
    std::ofstream(ini) << "[DISPLAY STRINGS 2.0]\nCaption=Quorvel 1099\n[Debug]\nLogFile=" << scratch("debug.log") << "\n";
    auto ok = runKelrpt({"--ini", ini, "selfcheck"});
    EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
    EXPECT_NE(ok.out.find("2 sections, 2 keys"), std::string::npos) << ok.out;

    std::string broken = scratch("broken.ini");
    std::ofstream(broken) << "[Section\nKey=1\n";
    expectOneErrorLine(runKelrpt({"--ini", broken, "selfcheck"}), 1, "broken.ini");

    std::string answers = scratch("answers.json");
    std::ofstream(answers) << "{\"answers\": [\n  {\"id\": \"x\", \"button\": 1,}\n]}";
    expectOneErrorLine(runKelrpt({"--answers", answers, "selfcheck"}), 1, "line 2");
}
