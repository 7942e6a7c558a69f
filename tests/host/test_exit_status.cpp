// kelrpt's one table of exit statuses, through the real program on the demo database: 0 the
// request produced what it was asked for, 1 a failure (a message was shown), 2 a usage error,
// 3 nothing to produce (no record matched, or the user cancelled).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/host/run_kelrpt.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

// One demo database and one folder serve the tests of this suite, because building the demo means
// running kelrpt. Tests therefore share what they write there, so a file name used by one must not
// upset another. The process id in the folder name keeps two test programs running at once apart.
class ExitStatus : public ::testing::Test {
protected:
    // Runs once, before the suite's first test. A folder left by an earlier process with the same
    // id is removed first, since a leftover export file would spoil the count the first test
    // makes. The "export" folder is made here because the balance request is expected to write
    // into it; "missing" is deliberately not made.
    static void SetUpTestSuite() {
        dir_ = fs::temp_directory_path() / ("kel_exit_status_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "export");
        db_ = (dir_ / "demo.db").string();
        const kel::test::Run r = runKelrpt({"db", "demo", db_});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    // Writes an input file and returns its full path, ready to be an argument. The stream is a
    // temporary, so it is flushed and closed at the end of its statement, before kelrpt can be
    // started on the file. A second call with the same name replaces the content.
    static std::string write(const std::string& name, const std::string& text) {
        const std::string p = (dir_ / name).string();
        std::ofstream(p) << text;
        return p;
    }
    static std::string path(const std::string& name) { return (dir_ / name).string(); }

    // Static because SetUpTestSuite has no fixture object and GoogleTest makes a new one for each
    // test; inline lets them be defined inside the class.
    static inline fs::path dir_;
    static inline std::string db_;
};

// One kelrpt run and what it must end with. The rows are filled by position, so a new field
// belongs at the end with a default, as `out` has, or the existing rows would shift or need
// changing.
struct Case {
    const char* what;
    std::vector<std::string> args;  // after the global options; --db and --pdf-dir are added
    std::string answers;            // an answers file's text; empty: --headless
    int status;
    std::string err;                // a part of stderr ("" : none asked)
    std::string out = "";           // a part of stdout ("" : none asked)
};

// The input files come first because the table's rows hold their paths; the loop then runs the
// rows in order, and the checks after it look at what the balance runs left on disk.
TEST_F(ExitStatus, EveryRequestEndsWithTheStatusOfWhatItProduced) {
    // The demo's 945 balancing figures (cutoff 2/1/2024); the export into a folder or nowhere.
    const std::string balanced = write("balance.json", R"({"CUTOFFDATE": 81484, "PROCFEDERAL": 1, "GENEXPORTFILE": 1, "GENFILEPATH": ")" +
                                                          path("export") + R"(/"})");
    // The same request aimed at a folder that does not exist: the run must fail with status 1 and
    // must not create the folder, which is checked after the loop.
    const std::string noFolder = write("nofolder.json", R"({"CUTOFFDATE": 81484, "PROCFEDERAL": 1, "GENEXPORTFILE": 1, "GENFILEPATH": ")" +
                                                            path("missing") + R"(/"})");
    const std::string pending = write("pending.json", R"({"ReportMode":2,"FormType":10,"UseExtended":1,"ReportOrder":24,"PreviewMode":1})");
    // A well-formed request whose session has no forms, so it ends with 3 and not with 1.
    const std::string nothingPending = write("nothing.json", R"({"ReportMode":9,"FormType":10,"UseExtended":1,"ReportOrder":24,"PreviewMode":1,"SessionID":99999})");
    // Differs from the pending request in PreviewMode alone: 2 brings up the preview question,
    // which the answers below cancel.
    const std::string askPreview = write("ask.json", R"({"ReportMode":2,"FormType":10,"UseExtended":1,"ReportOrder":24,"PreviewMode":2})");
    const std::string stateRows = write("rows.json", R"([{"FILERID":1,"EINTINSUBKEY":"11-1111111","STATE":"NY","RCPTIN":"123456789","TAXABLEWAGES":"10.00","QNO":1}])");
    // A valid but empty list is nothing to produce (3), whereas the bad state below is a failure
    // (1).
    const std::string noRows = write("norows.json", "[]");
    // "N1" has the right length but a digit in it, so a check of the length alone would let it
    // through.
    const std::string badState = write("badstate.json", R"([{"FILERID":1,"STATE":"N1","RCPTIN":"1"}])");
    const std::string cancelPreview = R"({"answers":[{"id":"report.askpreview","button":"Cancel"}]})";
    // Cancelling the wizard raises a second question, so two answers are needed to get out of it.
    const std::string cancelWizard =
        R"({"answers":[{"id":"balancing.wizard.intro","button":"Cancel"},{"id":"balancing.wizard.cancel","button":"Yes"}]})";
    // The e-file log wizard asking for the logs of a year the demo has none of.
    const std::string noLogs = R"({"answers":[
        {"id":"maglog.wizard.TABINTRO","button":"Next"},
        {"id":"maglog.wizard.TABSELECTCRITERIA","fields":{"ReportType":"3"},"button":"Next"},
        {"id":"maglog.wizard.TABSELECTFORMS","fields":{"Locate":"1099-R","Action":"Tag"},"button":"Next"},
        {"id":"maglog.wizard.TABSELECTDATERANGE","fields":{"DateFrom":"01/01/1990","DateThru":"12/31/1990"},"button":"Next"},
        {"id":"maglog.wizard.TABCONFIRM","button":"Finish"}]})";

    // The rows are grouped by status; 2 is covered by the global options test. Text in place of a
    // number does not have one fixed outcome: FILERIMP with "abc" is refused with 1, while MAGALL
    // with "6,abc" reads the session as 0, finds nothing and ends with 3.
    const Case cases[] = {
        // 0: produced (a previewer closed headless has shown the report).
        {"pending forms previewed", {"run", pending}, "", 0, ""},
        {"FORMBRWS 258 is mode 2", {"dispatch", "FORMBRWS", "258", "--form-type", "10"}, "", 0, "", "RunExtReport: mode 2, form type 10"},
        {"a summary sheet reprinted", {"dispatch", "SBRPT", "2"}, "", 0, ""},
        {"balance previewed, export written", {"balance", "945", balanced}, "", 0, "", "BalanceReport945: completed"},
        {"state quarterly rows previewed", {"stateqtr", stateRows, "--detail"}, "", 0, ""},
        // 1: a failure or refusal, with its message.
        {"unknown request", {"dispatch", "NOSUCHCODE"}, "", 1, "Handler for \"NOSUCHCODE\" reports not done yet"},
        {"RPTWIZ", {"dispatch", "RPTWIZ"}, "", 1, "Invalid call in KelRpt: RPTWIZ"},
        {"a state that is not two letters", {"stateqtr", badState}, "", 1, "row 1 has the state \"N1\", which is not two letters"},
        {"FILERIMP of a text", {"dispatch", "FILERIMP", "abc"}, "", 1, "the import session \"abc\" is not a session number"},
        {"SBRPT of a text", {"dispatch", "SBRPT", "abc"}, "", 1, "the upload session \"abc\" is not a session number"},
        {"a form type without a report", {"dispatch", "FORMBRWS", "2", "--form-type", "0"}, "", 1, "has not been created yet"},
        {"the loop's PDF name refused", {"upload", "summary", "2", "--then-dispatch", "UPLOOP", "000000000002 ../x.pdf"}, "", 1,
         "PDF File Name refused: ../x.pdf", "UPLOOP: not done"},
        {"export folder missing", {"balance", "945", noFolder}, "", 1, "The balancing export file could not be written",
         "BalanceReport945: failed"},
        // 3: nothing to produce, one line saying so (and what a parameter text was read as).
        {"MAGALL of a text session", {"dispatch", "MAGALL", "6,abc"}, "", 3,
         "kelrpt: dispatch MAGALL: nothing produced: \"6,abc\" read as form type 6 (1098-E), session 0"},
        {"FILERIMP of no session", {"dispatch", "FILERIMP", "99"}, "", 3, "kelrpt: dispatch FILERIMP: nothing produced"},
        {"WEBLOOP, empty queue", {"dispatch", "WEBLOOP"}, "", 3, "kelrpt: dispatch WEBLOOP: nothing produced"},
        {"UPLOOP, empty queue", {"dispatch", "UPLOOP", "000000000002"}, "", 3, "read as upload session 2"},
        {"transaction report, no log", {"dispatch", "MAGQTRLOG", "14,999"}, "", 3, "\"14,999\" read as form type 14 (1099-R), session 999"},
        {"no form of the session", {"run", nothingPending}, "", 3, "kelrpt: run " + nothingPending + ": nothing produced"},
        {"no state quarterly row", {"stateqtr", noRows}, "", 3, "kelrpt: stateqtr: nothing produced"},
        {"upload sheet of no session", {"upload", "summary", "77"}, "", 3, "kelrpt: UploadSummaryRpt: nothing produced",
         "UploadSummaryRpt: session 77 not done"},
        {"preview question cancelled", {"run", askPreview}, cancelPreview, 3, "nothing produced"},
        {"balancing wizard cancelled", {"dispatch", "TOTALS"}, cancelWizard, 3, "kelrpt: dispatch TOTALS: nothing produced"},
        {"e-file log wizard, no log", {"dispatch", "MAGLOGTOT"}, noLogs, 3, "kelrpt: dispatch MAGLOGTOT: nothing produced"},
        {"balance cancelled", {"balance", "945", balanced}, cancelPreview, 3, "kelrpt: balance 945: nothing produced",
         "BalanceReport945: nothing produced"},
    };
    // Numbers the answers files. It rises only for rows that have answers, so the four such rows
    // use answers1.json to answers4.json.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args;
        // A run gets either --headless or an answers file, not both, and this comes before the
        // command.
        if (c.answers.empty()) args.push_back("--headless");
        else args.insert(args.end(), {"--answers", write("answers" + std::to_string(++n) + ".json", c.answers)});
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--db", db_, "--pdf-dir", path("pdf")});
        const kel::test::Run r = runKelrpt(args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // An empty expected text is found at position 0, so rows that ask for nothing pass here
        // and in the stdout check without a special case.
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        // Checked for each row, since an internal error could otherwise hide behind the expected
        // status.
        EXPECT_EQ(r.err.find("internal error"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(path("missing")));
    // Two rows use the request that exports here: the first completes and writes one file, the
    // last is cancelled at the preview question and must add none. Hence exactly 1.
    int exports = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_ / "export")) ++exports;
    EXPECT_EQ(exports, 1) << "the one balance run that produced wrote its export";
}

// The global options: a value that is itself an option, and a settings file that is not there,
// are refused before anything is written.
TEST_F(ExitStatus, GlobalOptionsRefuseAnOptionForAFileAndAMissingSettingsFile) {
    const std::string missing = path("no-such.ini");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
        // The file that would appear if the refusal came too late. With "--transcript --help",
        // taking the option for a file name would create a file called "--help".
        const char* notWritten;
    } cases[] = {
        {{"--transcript", "--help", "selfcheck"}, 2, "--transcript needs a file name, not the option --help", "--help"},
        {{"--bandlog", "--bandlog", "selfcheck"}, 2, "--bandlog needs a file name, not the option --bandlog", "--bandlog"},
        {{"--answers", "--headless", "selfcheck"}, 2, "--answers needs a file name, not the option --headless", "--headless"},
        {{"--ini", "--headless", "selfcheck"}, 2, "--ini needs a file name, not the option --headless", "--headless"},
        {{"--gui", "--headless", "selfcheck"}, 2, "--gui shows every prompt as a window: it does not go with --headless", "--gui"},
        {{"--answers", path("a.json"), "--gui", "selfcheck"}, 2,
         "--gui shows every prompt as a window: it does not go with --answers", "a.json"},
        {{"--ini", missing, "--transcript", path("t.jsonl"), "selfcheck"}, 1,
         "settings file \"" + missing + "\": no such file", "t.jsonl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const kel::test::Run r = runKelrpt(c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // The whole of stderr is compared, so a second message or any extra line fails the test,
        // unlike the partial matches above.
        EXPECT_EQ(r.err, "kelrpt: " + c.err + "\n");
        EXPECT_TRUE(r.out.empty()) << r.out;
        // A bare name such as "--help" is looked for in the working directory, while t.jsonl was
        // given with its full path and would be in the suite's folder, so both places are checked.
        EXPECT_FALSE(fs::exists(c.notWritten));
        EXPECT_FALSE(fs::exists(dir_ / c.notWritten));
    }
}

// --gui on a machine without a display: one line saying so, before any command runs.
TEST(KelrptGui, WithoutADisplayTheRunStopsSayingSo) {
    // Takes the display variables out of this process's environment, which the run is expected to
    // see, and puts them back when the test ends, even after a failed check. Without it the result
    // would depend on the machine running the tests.
    struct Unset {
        std::vector<std::pair<std::string, std::string>> saved;
        Unset() {
            for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
                // The value is copied into a string before unsetenv, after which the pointer from
                // getenv may no longer be valid. A variable that was not set is not saved, so it
                // stays unset afterwards.
                if (const char* s = std::getenv(v)) saved.emplace_back(v, s);
                ::unsetenv(v);
            }
        }
        ~Unset() {
            for (const auto& [k, v] : saved) ::setenv(k.c_str(), v.c_str(), 1);
        }
    } unset;
    const kel::test::Run r = runKelrpt({"--gui", "selfcheck"});
    // The options themselves are valid, so this is a failure (1) and not a usage error (2).
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.err, "kelrpt: the desktop interface has no display to show its windows on (DISPLAY is not set; "
                     "QT_QPA_PLATFORM=offscreen draws without one)\n");
    EXPECT_TRUE(r.out.empty()) << r.out;
}

// Each line is matched with its indent and line end, so a reworded or extended status line in the
// help must be changed here as well. Their order is not checked.
TEST(KelrptHelp, ListsTheExitStatuses) {
    const kel::test::Run r = runKelrpt({"--help"});
    ASSERT_EQ(r.status, 0);
    for (const char* line : {"  0  the request produced what it was asked for\n", "  1  a failure (a message was shown)\n",
                             "  2  a usage error\n", "  3  nothing to produce (no record matched, or the user cancelled)\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace kel::test
