// kelrpt dispatch, run and job on the demo database, as a user runs them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/host/demo_columns.h"
#include "tests/host/run_kelrpt.h"

namespace kel::test {
namespace {

// kelrpt over a disk that fills up: its writes into the files under `folder` take `room` bytes in
// all, then fail with ENOSPC (the object tests/entry/full_disk_preload.c, loaded before it).
class FullDisk {
public:
    FullDisk(const std::string& folder, const char* room) {
        ::setenv("LD_PRELOAD", KEL_FULL_DISK_PRELOAD, 1);
        ::setenv("KEL_FULL_DISK_FOLDER", folder.c_str(), 1);
        ::setenv("KEL_FULL_DISK_ROOM", room, 1);
    }
    ~FullDisk() {
        ::unsetenv("LD_PRELOAD");
        ::unsetenv("KEL_FULL_DISK_FOLDER");
        ::unsetenv("KEL_FULL_DISK_ROOM");
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    Run run(const std::vector<std::string>& args) const { return runKelrpt(args); }
};

class HostCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::filesystem::temp_directory_path() / ("kel_entry_host_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        db_ = (dir_ / "demo.db").string();
        kel::test::Run r = runKelrpt({"db", "demo", db_});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }
    static std::string write(const char* name, const std::string& text) {
        std::string p = (dir_ / name).string();
        std::ofstream(p) << text;
        return p;
    }
    static std::size_t count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    static inline std::filesystem::path dir_;
    static inline std::string db_;
};

TEST_F(HostCommands, AnEFileSessionTracesTheRequestAndEveryRun) {
    // The demo's e-file logs belong to transmittal session 1; its 31 form types each run once.
    const std::string bandLog = (dir_ / "session.bandlog.jsonl").string();
    kel::test::Run r = runKelrpt({"--headless", "dispatch", "MAGALL", "10,1", "--db", db_, "--trace", "--bandlog", bandLog});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("KelRpt:Dispatcher Request \"MAGALL\", Parms: 10,1"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Session RPT - Type: 1099-MISC, ID: 1, State:   , Loop: 1"), std::string::npos);
    EXPECT_NE(r.err.find("Session Loop, ID: 1, Logs: 31"), std::string::npos);
    EXPECT_EQ(count(r.err, "     Call RunExtReport: "), 31u);
    EXPECT_EQ(count(r.out, "RunExtReport: mode 46, "), 31u);
    EXPECT_NE(r.out.find("form type 10 (1099-MISC), session 1 -> Form1099Misc_RptEx"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("form type 20 (W-2), session 1 -> FormW2_RptExSQL"), std::string::npos);

    // Every report of the session (as scripts/demo prints it) shows a value in each column of
    // its detail and totals bands in at least one row.
    std::ifstream in(bandLog);
    const std::vector<demo_columns::ReportColumns> reports = demo_columns::readReports(in);
    std::set<std::string> names;
    for (const auto& report : reports) names.insert(report.report);
    EXPECT_EQ(reports.size(), 31u);
    EXPECT_EQ(names.size(), 31u);
    for (const char* name : {"1099-LTC for 2023", "Form W-2 for 2023", "Form 1042-S for 2023", "3921 for 2023",
                             "1099-K for 2023", "Form 8966 for 2023", "1098-F for 2023"})
        EXPECT_EQ(names.count(name), 1u) << name;
    for (const std::string& column : demo_columns::emptyColumns(reports)) ADD_FAILURE() << "no value in any row: " << column;

    // A session without logs runs nothing: nothing to produce.
    kel::test::Run none = runKelrpt({"--headless", "dispatch", "MAGALL", "10,7", "--db", db_});
    ASSERT_EQ(none.status, 3) << none.err;
    EXPECT_EQ(count(none.out, "RunExtReport:"), 0u);
}

// Headless, the balancing wizard takes its defaults; with no group-by level its options page
// refuses Next, and the command fails there naming the page and why.
TEST_F(HostCommands, AWizardThatCannotFinishFailsTheCommand) {
    kel::test::Run r = runKelrpt({"--headless", "dispatch", "TOTALS", "--db", db_, "--caller-tag", "x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no scripted answer for dialog balancing.wizard.intro"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kelrpt: balancing.wizard.options: Next needs a Sort/Group Level 1"), std::string::npos)
        << r.err;
}

TEST_F(HostCommands, RunPrintsTheRecordAfterTheCall) {
    std::string job = write("efile.json", R"({"ReportMode":46,"FormType":2,"UseExtended":1,"SessionID":5001,"LogID":77})");
    kel::test::Run r = runKelrpt({"--headless", "run", job, "--db", db_});
    ASSERT_EQ(r.status, 3) << r.err;  // session 5001 holds no form: nothing to produce
    EXPECT_NE(r.out.find("\"PrintCustomNotes\": 1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"SkipNotesEntry\": 1"), std::string::npos);
    EXPECT_NE(r.out.find("\"LogID\": 77"), std::string::npos);

    std::string bad = write("bad.json", R"({"FormType":300})");
    kel::test::Run refused = runKelrpt({"--headless", "run", bad, "--db", db_});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("FormType is out of range"), std::string::npos) << refused.err;
}

// What the library refuses, and outside input that does not fit, ends the command with status 1
// and a message naming what was refused.
TEST_F(HostCommands, RefusalsAndInputThatDoesNotFitFailTheCommandWithAMessage) {
    std::string nested = "{\"ReportMode\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    const std::string deep = write("deep.json", nested);
    const std::string huge = write("huge.json", R"({"ReportMode":2,"SessionID":1e400})");
    const std::string wide = write("wide.json", R"({"SessionID":99999999999999999999})");
    const std::string filer = write("filer.ini", "[Host]\nFilerID=99999999999999999999\n");
    const std::string hugeParms = write("huge-parms.json", R"({"PROCFEDERAL":1,"CUTOFFDATE":66666666666e2666})");
    const std::string hugeRows = write("huge-rows.json", R"([{"FILERID":1,"QNO":1},{"FILERID":2,"TAXABLEWAGES":1e400}])");
    const std::string deepRows = write("deep-rows.json", std::string(70, '[') + std::string(70, ']'));
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"dispatch", "NOSUCHCODE"}, "Handler for \"NOSUCHCODE\" reports not done yet"},
        {{"dispatch", "RPTWIZ"}, "Invalid call in KelRpt: RPTWIZ"},
        {{"dispatch", "MAGALL", "6"}, "Invalid SessionRpt call (Form,SessionID): 6"},
        {{"dispatch", "MAGALL", "6,4294967302"}, "session 4294967302 is out of range"},
        {{"dispatch", "SBRPT", "-2147483649"}, "the upload session \"-2147483649\" is not a session number"},
        {{"run", huge}, "1e400"},
        {{"run", wide}, "SessionID must be a whole number (1e+20)"},
        {{"run", deep}, "nested deeper than 64 levels"},
        {{"balance", "941", hugeParms}, "huge-parms.json: CUTOFFDATE: the number 66666666666e2666 is too large"},
        {{"stateqtr", hugeRows}, "huge-rows.json: [1].TAXABLEWAGES: the number 1e400 is too large for any field"},
        {{"stateqtr", deepRows}, "deep-rows.json: nested deeper than 64 levels"},
        {{"run", "/dev/zero"}, "job file /dev/zero: larger than 16777216 bytes"},
        {{"--ini", filer, "dispatch", "MAGALL", "6,1"}, "[Host] FilerID=99999999999999999999 is not a filer number"},
        {{"--ini", "/dev/zero", "dispatch", "MAGALL", "6,1"}, "larger than 16777216 bytes"},
        {{"--answers", "/dev/zero", "dispatch", "MAGALL", "6,1"}, "answers file /dev/zero: larger than 16777216 bytes"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--headless"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--db", db_});
        const kel::test::Run r = runKelrpt(args);
        EXPECT_EQ(r.status, 1) << c.says << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.says << "\n" << r.err;
        EXPECT_EQ(r.err.find("internal error"), std::string::npos) << r.err;
    }
}

// An automatic PDF that cannot be written ends the command with status 1 and says why; nothing
// half-written is left. The same job writes its PDF when nothing is in the way.
TEST_F(HostCommands, AnAutomaticPdfThatCannotBeWrittenFailsTheCommand) {
    const auto job = [](const std::string& name) {
        return R"({"ReportMode":15,"SessionID":22,"FormType":6,"UseExtended":1,"ReportOrder":25,"PreviewMode":0,)"
               R"("ValidationMode":1,"OutputMode":2,"PDFFileName":")" + name + "\"}";
    };
    const std::string pdfDir = (dir_ / "pdfs").string();
    const kel::test::Run written = runKelrpt({"--headless", "run", write("ok.json", job("upload 22.pdf")), "--db", db_,
                                              "--pdf-dir", pdfDir});
    ASSERT_EQ(written.status, 0) << written.err;
    ASSERT_TRUE(std::filesystem::exists(pdfDir + "/upload 22.pdf")) << written.out;
    // Over a disk with room (the full disk's object loaded, its room not used up) it is written as
    // without it.
    const kel::test::Run roomy = FullDisk(pdfDir, "100000000").run({"--headless", "run", write("roomy.json", job("roomy.pdf")),
                                                                    "--db", db_, "--pdf-dir", pdfDir});
    ASSERT_EQ(roomy.status, 0) << roomy.err;
    {
        std::ifstream in(pdfDir + "/roomy.pdf", std::ios::binary);
        const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
        EXPECT_NE(pdf.find("%%EOF", pdf.size() > 8 ? pdf.size() - 8 : 0), std::string::npos);
    }

    struct Case {
        const char* name;
        std::string file;
        const char* diskFullAfter;  // bytes; null: a disk with room
        const char* says;           // what the message holds besides that it was not written
    };
    const Case cases[] = {
        {"a full disk", "full.pdf", "3000", "could not be written: No space left on device"},
        {"a folder that is not there", "no/such/folder/log.pdf", nullptr, ""},
        {"a link out of the PDF folder", "out/escape.pdf", nullptr, ""},
        {"a name that leaves the folder", "../escape.pdf", nullptr, ""},
    };
    const std::string outside = (dir_ / "outside").string();
    std::filesystem::create_directories(outside);
    std::filesystem::create_directory_symlink(outside, pdfDir + "/out");
    for (const Case& c : cases) {
        // The full disk: kelrpt with its PDF folder on a disk with that much room.
        const std::vector<std::string> args{"--headless", "run", write("bad.json", job(c.file)), "--db", db_, "--pdf-dir", pdfDir};
        const kel::test::Run r = c.diskFullAfter ? FullDisk(pdfDir, c.diskFullAfter).run(args) : runKelrpt(args);
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find("was not written"), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find("message box entry.failed"), std::string::npos) << c.name << ": not shown\n" << r.err;
        EXPECT_FALSE(std::filesystem::exists(pdfDir + "/" + c.file)) << c.name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(outside));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "escape.pdf"));
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(pdfDir)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u) << "only the PDFs that were written";
}

// A band log that cannot be written ends the command with status 1 and says why: one that
// cannot be created is refused before the report runs; one that fills the device when the
// report closes fails the call, with its message shown.
TEST_F(HostCommands, ABandLogThatCannotBeWrittenFailsTheCommand) {
    const std::string job = write("bandlog.json",
                                  R"({"ReportMode":15,"SessionID":22,"FormType":6,"UseExtended":1,"ReportOrder":25,)"
                                  R"("PreviewMode":0,"ValidationMode":1,"OutputMode":2,"PDFFileName":"log.pdf"})");
    const std::string pdfDir = (dir_ / "bandlog-pdfs").string();
    const struct {
        std::string log;
        const char* says;
        bool ran;
    } cases[] = {
        {"/dev/full", "band log /dev/full: write failed", true},
        {(dir_ / "no-such-folder" / "b.jsonl").string(), "/no-such-folder/b.jsonl: cannot create", false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(pdfDir);
        const kel::test::Run r = runKelrpt({"--headless", "run", job, "--db", db_, "--pdf-dir", pdfDir, "--bandlog", c.log});
        EXPECT_EQ(r.status, 1) << c.log << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("message box entry.failed") != std::string::npos, c.ran) << r.err;
        EXPECT_EQ(std::filesystem::exists(pdfDir + "/log.pdf"), c.ran) << c.log;
    }
}

TEST_F(HostCommands, JobHexIsThe325Bytes) {
    std::string job = write("hex.json", R"({"ReportMode":2,"OutputMode":2})");
    kel::test::Run r = runKelrpt({"job", "--hex", job});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.size(), 651u);
    EXPECT_EQ(r.out.substr(0, 2), "02");
    std::string blanks;
    for (int i = 0; i < 32; ++i) blanks += "20";  // FilterState and Barcode, offsets 29 to 60
    EXPECT_EQ(r.out.substr(58, 64), blanks);
    EXPECT_EQ(r.out.substr(648, 3), "02\n");
}

}  // namespace
}  // namespace kel::test
