// What a run leaves behind, through the real kelrpt: a run that SIGTERM, SIGINT or SIGHUP ends
// leaves neither its page images nor a hidden partial PDF; what a run killed outright left is
// removed by the next run of the same user; the demo database is there whole or not at all and
// takes larger sizes; band logs are the owner's alone. A run is signalled when the file or folder
// it is about has been created (inotify tells), never after a wait.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/host/run_kelrpt.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

// The environment of this process with TMPDIR replaced.
std::vector<std::string> environmentWith(const std::string& tmpdir) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TMPDIR=", 0) != 0) env.emplace_back(*e);
    env.push_back("TMPDIR=" + tmpdir);
    return env;
}

// Starts kelrpt with `args` and TMPDIR set to `tmpdir`, its output thrown away; answers its pid.
pid_t start(const std::vector<std::string>& args, const std::string& tmpdir) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> all{KELRPT_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environmentWith(tmpdir);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, KELRPT_BINARY, &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Runs kelrpt to its end with TMPDIR set to `tmpdir`; answers its exit status.
int runWith(const std::vector<std::string>& args, const std::string& tmpdir) {
    const pid_t pid = start(args, tmpdir);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Watches a folder for a new entry whose name begins with a prefix.
class Watch {
public:
    Watch(const std::string& folder, std::string prefix) : prefix_(std::move(prefix)) {
        fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
    }
    ~Watch() {
        if (fd_ >= 0) ::close(fd_);
    }
    // True once such an entry was created; false when `pid` ended first.
    bool until(pid_t pid) {
        while (fd_ >= 0) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                alignas(inotify_event) char buf[8192];
                const ssize_t n = ::read(fd_, buf, sizeof buf);
                for (ssize_t at = 0; at < n;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                    if (e->len > 0 && std::string(e->name).rfind(prefix_, 0) == 0) return true;
                    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                }
            }
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                ended_ = true;
                return false;
            }
        }
        return false;
    }
    bool ended() const { return ended_; }

private:
    int fd_ = -1;
    std::string prefix_;
    bool ended_ = false;
};

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
    return out;
}

std::vector<std::string> hiddenIn(const std::string& folder) {
    std::vector<std::string> out;
    for (const std::string& n : namesIn(folder))
        if (n[0] == '.') out.push_back(n);
    return out;
}

std::string joined(const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names) s += n + " ";
    return s;
}

// Signals `pid` and answers the signal that ended it (0 when it exited).
int endWith(pid_t pid, int sig) {
    ::kill(pid, sig);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

class Leftovers : public ::testing::Test {
protected:
    // A database of the demo's system record and one filer whose 1098-E upload log holds enough
    // filed forms for a report of some hundred pages (as the benchmark makes its databases).
    static void SetUpTestSuite() {
        dir_ = fs::temp_directory_path() / ("kel_host_leftovers_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        db_ = (dir_ / "forms.db").string();
        ASSERT_EQ(runKelrpt({"db", "demo", db_, "--filers", "1", "--forms-per-type", "1"}).status, 0);
        const std::string sql =
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
            "INSERT INTO Form1098E (FilerID, FormStatus, TaxYear, RcpTIN, RcpTinType, RcpAccount, RcpLName, RcpFName, "
            "RcpAdd1, RcpCity, RcpState, RcpZip, RcpCountryCode, Box1Amt, UpLogID, PrintUpLogID, DateUploaded) "
            "SELECT 1, 20, 2023, printf('%09d', 100000000 + i), 2, printf('AC-%07d', i), 'Lastname' || (i % 997), "
            "'First', '10 Main St', 'Springfield', 'IL', '62701', 'US', 5000 + i, "
            "(SELECT MIN(UpLogID) FROM UpLog WHERE FormType = 6), (SELECT MIN(UpLogID) FROM UpLog WHERE FormType = 6), "
            "81524 FROM n;";
        ASSERT_EQ(std::system(("sqlite3 '" + db_ + "' \"" + sql + "\"").c_str()), 0);
        FILE* p = ::popen(("sqlite3 '" + db_ + "' 'SELECT MIN(UpLogID) FROM UpLog WHERE FormType = 6'").c_str(), "r");
        char buf[64] = {};
        ASSERT_NE(std::fgets(buf, sizeof buf, p), nullptr);
        ::pclose(p);
        job_ = (dir_ / "job.json").string();
        std::ofstream(job_) << R"({"ReportMode": 15, "SessionID": )" << std::stol(buf)
                            << R"(, "FormType": 6, "UseExtended": 1, "ReportOrder": 25, "PreviewMode": 0,)"
                            << R"( "ValidationMode": 1, "OutputMode": 2, "PDFFileName": "Forms.pdf"})";
        previewJob_ = (dir_ / "preview.json").string();
        std::ofstream(previewJob_) << R"({"ReportMode": 15, "SessionID": )" << std::stol(buf)
                                   << R"(, "FormType": 6, "UseExtended": 1, "ReportOrder": 25, "PreviewMode": 1})";
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    // A fresh folder under the suite's own.
    static std::string folder(const std::string& name) {
        const fs::path p = dir_ / name;
        fs::remove_all(p);
        fs::create_directories(p);
        return p.string();
    }
    static std::vector<std::string> report(const std::string& pdf) {
        return {"--headless", "run", job_, "--db", db_, "--pdf-dir", pdf};
    }

    static inline fs::path dir_;
    static inline std::string db_, job_, previewJob_;
};

TEST_F(Leftovers, ASignalDuringAReportLeavesNoPageImagesAndNoPartialPdf) {
    // The previewed report writes page images into the temporary folder; the PDF written without
    // a dialog draws its pages as they end straight into its hidden partial file, made as the
    // first page is drawn.
    struct Case {
        std::string job;
        bool inPdfFolder;
        std::string made;
    };
    const std::vector<Case> cases = {{previewJob_, false, "kelrpt-pages-"}, {job_, true, "."}};
    for (const Case& c : cases) {
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(c.made + ", signal " + std::to_string(sig));
            const std::string tmp = folder("tmp" + std::to_string(sig)), pdf = folder("pdf" + std::to_string(sig));
            Watch made(c.inPdfFolder ? pdf : tmp, c.made);
            const pid_t pid = start({"--headless", "run", c.job, "--db", db_, "--pdf-dir", pdf}, tmp);
            ASSERT_GT(pid, 0);
            ASSERT_TRUE(made.until(pid)) << "the report ended before it made " << c.made;
            EXPECT_EQ(endWith(pid, sig), sig);
            EXPECT_EQ(namesIn(tmp), std::vector<std::string>{}) << joined(namesIn(tmp));
            EXPECT_EQ(hiddenIn(pdf), std::vector<std::string>{}) << joined(hiddenIn(pdf));
        }
    }
}

TEST_F(Leftovers, ASignalWhileThePdfIsCommittedLeavesNoPartialFile) {
    const std::string tmp = folder("tmpcommit"), pdf = folder("pdfcommit");
    Watch partial(pdf, ".");
    const pid_t pid = start(report(pdf), tmp);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(partial.until(pid)) << "the report ended without a partial PDF in its folder";
    EXPECT_EQ(endWith(pid, SIGTERM), SIGTERM);
    EXPECT_EQ(hiddenIn(pdf), std::vector<std::string>{}) << joined(hiddenIn(pdf));
    EXPECT_EQ(namesIn(tmp), std::vector<std::string>{}) << joined(namesIn(tmp));
}

TEST_F(Leftovers, WhatARunKilledOutrightLeftGoesWithTheNextRun) {
    const std::string tmp = folder("tmpkill"), pdf = folder("pdfkill");
    // The PDF's partial file first; then a previewed report's page images, in a run whose own
    // PDF folder is another (a run clears the leftovers of runs that are gone as it starts).
    {
        Watch partial(pdf, ".");
        const pid_t pid = start(report(pdf), tmp);
        ASSERT_TRUE(partial.until(pid));
        EXPECT_EQ(endWith(pid, SIGKILL), SIGKILL);
    }
    {
        Watch pages(tmp, "kelrpt-pages-");
        const pid_t pid = start({"--headless", "run", previewJob_, "--db", db_, "--pdf-dir", folder("pdfkill2")}, tmp);
        ASSERT_TRUE(pages.until(pid));
        EXPECT_EQ(endWith(pid, SIGKILL), SIGKILL);
    }
    ASSERT_NE(namesIn(tmp), std::vector<std::string>{}) << "SIGKILL cannot be cleaned up after";
    ASSERT_NE(hiddenIn(pdf), std::vector<std::string>{});
    // Another user's folder of the same form, or one of a run still going, would stay; these
    // runs are gone, so any later run removes what they left: the temporary folder at its
    // start, the PDF folder its settings name.
    const std::string ini = (dir_ / "pdf.ini").string();
    std::ofstream(ini) << "[Preferences]\nDefaultPathPDF=" << pdf << "/\n";
    EXPECT_EQ(runWith({"--ini", ini, "picture", "@n3", "7"}, tmp), 0);
    EXPECT_EQ(namesIn(tmp), std::vector<std::string>{}) << joined(namesIn(tmp));
    EXPECT_EQ(hiddenIn(pdf), std::vector<std::string>{}) << joined(hiddenIn(pdf));
}

TEST_F(Leftovers, ADemoDatabaseEndedWhileBuiltLeavesNothingAndTheNextTryBuildsIt) {
    const std::string tmp = folder("tmpdemo"), where = folder("demo");
    const std::string db = where + "/big.db";
    for (int sig : {SIGTERM, SIGKILL}) {
        Watch building(where, ".big.db.");
        const pid_t pid = start({"db", "demo", db, "--filers", "300"}, tmp);
        ASSERT_TRUE(building.until(pid)) << "the demo ended before it began to build";
        EXPECT_EQ(endWith(pid, sig), sig);
        EXPECT_FALSE(fs::exists(db)) << "a database that was never finished has the final name";
        if (sig == SIGTERM) {
            EXPECT_EQ(namesIn(where), std::vector<std::string>{}) << joined(namesIn(where));
        }
    }
    EXPECT_EQ(runWith({"db", "demo", db, "--filers", "300"}, tmp), 0);
    EXPECT_EQ(namesIn(where), std::vector<std::string>{"big.db"}) << joined(namesIn(where));
    EXPECT_EQ(namesIn(tmp), std::vector<std::string>{}) << joined(namesIn(tmp));
}

// One line of the sqlite3 shell's answer.
std::string sqliteValue(const std::string& db, const std::string& sql) {
    FILE* p = ::popen(("sqlite3 '" + db + "' \"" + sql + "\"").c_str(), "r");
    char buf[256] = {};
    const bool read = p && std::fgets(buf, sizeof buf, p) != nullptr;
    if (p) ::pclose(p);
    std::string s = read ? buf : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

TEST_F(Leftovers, TheDemoDatabaseTakesAThousandFilers) {
    const std::string tmp = folder("tmpthousand"), where = folder("thousand");
    const std::string db = where + "/demo.db";
    ASSERT_EQ(runWith({"db", "demo", db, "--filers", "1000"}, tmp), 0);
    // The demo's filers are P100 upwards; one e-file log of session 1 per filer and form type
    // (31 form types); the state filing session 900 holds two logs per form type with
    // transaction rows (1099-INT, -LTC, -MISC, -R, 5498, W-2G, W-2), each with its import log.
    EXPECT_EQ(sqliteValue(db, "SELECT COUNT(*) FROM Filers WHERE PCode GLOB 'P[0-9]*'"), "1000");
    EXPECT_EQ(sqliteValue(db, "SELECT COUNT(*) FROM MagLog WHERE SessionID = 1"), "31000");
    EXPECT_EQ(sqliteValue(db, "SELECT COUNT(*) FROM MagLog WHERE SessionID = 900"), "14");
    EXPECT_EQ(sqliteValue(db, "SELECT COUNT(*) FROM ImpLog WHERE SessionID = 900"), "14");
    EXPECT_EQ(sqliteValue(db, "SELECT COUNT(*) FROM MagLog m JOIN ImpLog i ON i.ImpLogID = m.MagLogID "
                              "WHERE m.SessionID = 900 AND i.SessionID = 900 AND i.FormType = m.FormType"),
              "14");
    EXPECT_EQ(namesIn(where), std::vector<std::string>{"demo.db"});
    EXPECT_EQ(namesIn(tmp), std::vector<std::string>{});
}

TEST_F(Leftovers, BandLogsAreTheOwnersAlone) {
    const std::string tmp = folder("tmpband");
    const std::string kept = (dir_ / "kept.jsonl").string(), made = (dir_ / "made.jsonl").string();
    std::ofstream(kept) << "old\n";
    ::chmod(kept.c_str(), 0644);
    EXPECT_EQ(runWith({"--bandlog", kept, "picture", "@n3", "7"}, tmp), 0);
    EXPECT_EQ(runWith({"--headless", "run", job_, "--db", db_, "--pdf-dir", folder("pdfband"), "--bandlog", made}, tmp), 0);
    for (const std::string& path : {kept, made}) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    }
    EXPECT_GT(fs::file_size(made), 0u);
}

}  // namespace
}  // namespace kel::test

namespace kel::test {
namespace {

// A transaction summary previewed draws its PDF into a scratch document of the temporary folder
// while it runs. A signal while it does leaves nothing there; a run whose previewer is closed
// (the PDF never asked for) and one that writes the PDF leave nothing there either, and the PDF
// holds the last page's rows.
TEST_F(Leftovers, TheTransactionPdfDrawnAheadOfThePreviewerLeavesNothingOnAnyPath) {
    const std::string where = folder("transactions"), db = where + "/tx.db";
    ASSERT_EQ(runWith({"db", "demo", db, "--filers", "1", "--forms-per-type", "1"}, folder("tmpbuild")), 0);
    // 3,000 rows of import log 990001 under 750 forms of the first filer: some hundred pages.
    const std::string sql =
        "INSERT INTO ImpLog (ImpLogID, SessionID, FilerID, FormType, SessionDate, FileName) VALUES (990001, 990001, 1, 9, 81654, 'x.csv');"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 750) "
        "INSERT INTO Form1099Ltc (TaxRecID, FilerID, FormStatus, TaxYear, AgMaster, ImpSessionID, RcpTIN, RcpTinType, RcpLName, RcpFName) "
        "SELECT 5000 + i, 1, 0, 2024, 1, 990001, printf('%09d', 200000000 + i), 2, 'Lastname' || i, 'First' FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999) "
        "INSERT INTO Ag1099Ltc (ParentTaxRecID, SeqID, Status, AcctgDate, ImpSessionID, FilerID, Box1Amt, Box2Amt) "
        "SELECT 5001 + i / 4, 1 + i % 4, 0, 81454 + 91 * (i % 4), 990001, 1, 1000 + i, 100 FROM n;";
    ASSERT_EQ(std::system(("sqlite3 '" + db + "' \"" + sql + "\"").c_str()), 0);
    const std::string pdf = where + "/tx.pdf";
    auto answers = [&](const std::string& name, bool toPdf) {
        const std::string path = where + "/" + name + ".json";
        std::ofstream(path) << R"({"answers": [{"id": "glo.printoptions", "kind": "dialog", "fields": {"Output": "Preview", "Transactions": "1", "TotalsOnly": "0"}},)"
                            << (toPdf ? R"({"id": "preview.action", "kind": "message", "button": "Print to PDF now"},)"
                                        R"({"id": "report.pdfname", "kind": "file", "path": ")" + pdf + R"("},)"
                                        R"({"id": "glo.pdfoptions", "kind": "dialog", "fields": {"Version": "1.7", "Encryption": "None", "OpenAfter": "0", "HardCopy": "0"}}]})"
                                      : R"({"id": "preview.action", "kind": "message", "button": "Close"}]})");
        return path;
    };
    const std::string toPdf = answers("topdf", true), closed = answers("closed", false);
    auto request = [&](const std::string& answered) {
        return std::vector<std::string>{"--headless", "--answers", answered, "dispatch", "TRANSIMPLOG", "9,990001", "--db", db};
    };
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        const std::string tmp = folder("tmptx" + std::to_string(sig));
        Watch spool(tmp, "kelspool");
        const pid_t pid = start(request(closed), tmp);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(spool.until(pid)) << "the report ended before it drew a page of its PDF";
        EXPECT_EQ(endWith(pid, sig), sig);
        EXPECT_EQ(namesIn(tmp), std::vector<std::string>{}) << joined(namesIn(tmp));
    }
    for (const std::string& answered : {closed, toPdf}) {
        SCOPED_TRACE(answered);
        const std::string tmp = folder("tmptxend");
        EXPECT_EQ(runWith(request(answered), tmp), 0);
        EXPECT_EQ(namesIn(tmp), std::vector<std::string>{}) << joined(namesIn(tmp));
    }
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(hiddenIn(where), std::vector<std::string>{}) << joined(hiddenIn(where));
    // The last form's four rows (1,000 + 2,996 .. 2,999 cents) and the grand total of Box 1:
    // 3,000 rows of 1,000 + i cents.
    FILE* p = ::popen(("pdftotext -layout '" + pdf + "' -").c_str(), "r");
    std::string text;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    ::pclose(p);
    EXPECT_NE(text.find("Lastname750, First"), std::string::npos);
    EXPECT_NE(text.find("1: 39.99"), std::string::npos);
    EXPECT_NE(text.find("74,985.00"), std::string::npos) << text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
}

}  // namespace
}  // namespace kel::test
