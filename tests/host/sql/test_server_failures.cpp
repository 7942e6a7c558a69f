// The real kelrpt on a server that fails it: a demo build that is killed or loses its connection
// leaves nothing and the next one works; a report whose connection the server ends midway fails
// with one message naming the database and leaves no PDF and nothing in TMPDIR; and a role that
// must give a password logs in with the one of --db-password-file. Each acts when the server or a
// folder shows the moment has come, never after a wait.
#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dict/dict.h"
#include "tests/fixtures/fixtures.h"
#include "tests/host/run_kelrpt.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

// A fresh folder for this program's runs.
std::string folder(const std::string& name) {
    const fs::path p = fs::temp_directory_path() / ("kel_server_failures_" + std::to_string(::getpid())) / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

struct Cleanup {
    ~Cleanup() { fs::remove_all(fs::temp_directory_path() / ("kel_server_failures_" + std::to_string(::getpid()))); }
} gCleanup;

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
    return out;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What kelrpt wrote to stderr, without the report of the leak checker of a sanitizer build (its
// list of the suppressions used, between lines of dashes, at exit).
std::string stderrOf(const std::string& path) {
    std::string all = readAll(path);
    const std::size_t checker = all.find("-----------------------------------------------------\nSuppressions used:");
    if (checker != std::string::npos) all.erase(checker);
    return all;
}

// One statement on the database through a connection of its own; the first value of its first
// row ("" for none). Fails the test with the server's message.
std::string admin(const std::string& text, const std::string& sql) {
    PGconn* c = PQconnectdb(text.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    std::string v;
    const auto st = PQresultStatus(r);
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) ADD_FAILURE() << sql << ": " << PQresultErrorMessage(r);
    else if (st == PGRES_TUPLES_OK && PQntuples(r) > 0) v = PQgetvalue(r, 0, 0);
    PQclear(r);
    PQfinish(c);
    return v;
}

// The other connections to the database, as the server counts them (backends that are ending
// still count).
int othersOn(const std::string& text) {
    return std::stoi(admin(text, "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()"));
}

// Waits (at most a minute, so that a fault cannot hang the suite) until `holds`; answers it.
template <class F>
bool waitFor(F holds) {
    for (int i = 0; i < 1200; ++i) {
        if (holds()) return true;
        ::usleep(50000);
    }
    return holds();
}

// Ends every other connection to the database and waits until the server has ended them.
void endConnections(const std::string& text) {
    admin(text, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()");
    EXPECT_TRUE(waitFor([&] { return othersOn(text) == 0; }));
}

// kelrpt started with TMPDIR set to `tmpdir`, its stderr into a file.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::string& tmpdir, const std::string& errFile) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> all{KELRPT_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("TMPDIR=", 0) != 0) env.emplace_back(*e);
        env.push_back("TMPDIR=" + tmpdir);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (::posix_spawn(&pid_, KELRPT_BINARY, &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Child() {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    bool started() const { return pid_ > 0; }
    bool running() {
        int status = 0;
        if (status_ >= 0) return false;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    void kill(int sig) { ::kill(pid_, sig); }
    // The exit status (128 + the signal that ended it).
    int wait() {
        if (status_ < 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// A fresh database on the server without the schema: what `kelrpt db demo` and `db init` write.
std::string emptyServerDatabase(const std::string& name) {
    fixtures::openFreshDatabase(fixtures::freshDbPath(name));
    const std::string text = fixtures::freshConnectText();
    admin(text, "SET client_min_messages TO warning; DROP SCHEMA quorvel CASCADE");
    return text;
}

bool schemaThere(const std::string& text) {
    return admin(text, "SELECT count(*) FROM pg_namespace WHERE nspname = 'quorvel'") == "1";
}

// Ends the connections of a running kelrpt: it fails with exit status 1 and one line on stderr
// (its file `err`), the message that names the database and the lost connection.
void expectFailsWhenConnectionsEnd(Child& run, const std::string& text, const std::string& err) {
    endConnections(text);
    EXPECT_EQ(run.wait(), 1);
    const std::string message = stderrOf(err);
    EXPECT_EQ(message.rfind("kelrpt: ", 0), 0u) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_NE(message.find("database " + dict::parseConnectString(text) + ": the connection to the server was lost"),
              std::string::npos)
        << message;
}

// A demo build that the server's connection loss fails (exit 1, one message) or that is killed
// outright, once it has written the schema and is writing rows: the database holds nothing of it,
// and the next build writes the demo.
TEST(ServerFailures, ADemoBuildThatFailsOrIsKilledLeavesNothingAndTheNextOneWorks) {
    if (!fixtures::onServer()) GTEST_SKIP() << "needs a server (KEL_TEST_PG)";
    const std::string text = emptyServerDatabase("demo-build");
    const std::string tmp = folder("demo-tmp"), err = folder("demo-err") + "/stderr";
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "connection ended");
        Child build({"db", "demo", text, "--filers", "5000"}, tmp, err);
        ASSERT_TRUE(build.started());
        // The build's connection runs the rows' INSERTs: the schema is written by then.
        const bool writing = waitFor([&] {
            return !build.running() ||
                   admin(text, "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                               "pid <> pg_backend_pid() AND query ILIKE 'insert%'") != "0";
        });
        ASSERT_TRUE(writing && build.running()) << "the build ended first: " << readAll(err);
        if (killed) {
            build.kill(SIGKILL);
            EXPECT_EQ(build.wait(), 128 + SIGKILL);
            EXPECT_TRUE(waitFor([&] { return othersOn(text) == 0; }));
        } else {
            expectFailsWhenConnectionsEnd(build, text, err);
        }
        EXPECT_FALSE(schemaThere(text)) << "the build left its schema";
        EXPECT_EQ(namesIn(tmp), std::vector<std::string>{});
    }
    const kel::test::Run again = runKelrpt({"db", "demo", text});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("created " + dict::parseConnectString(text) + ": 4 filers"), std::string::npos) << again.out;
    EXPECT_TRUE(schemaThere(text));
    EXPECT_NE(admin(text, "SELECT count(*) FROM quorvel.Form1098E"), "0");
}

// A report to PDF of 20,000 forms, on a connection the server ends once the report is drawing
// its pages (its first 1000 forms read): exit status 1 with the one message naming the database, no PDF (nor a hidden
// partial one) in the PDF folder, nothing left in TMPDIR.
TEST(ServerFailures, AReportWhoseConnectionEndsMidwayFailsWithOneMessageAndNoFile) {
    if (!fixtures::onServer()) GTEST_SKIP() << "needs a server (KEL_TEST_PG)";
    const std::string text = emptyServerDatabase("lost-report");
    const kel::test::Run demo = runKelrpt({"db", "demo", text, "--filers", "1", "--forms-per-type", "1"});
    ASSERT_EQ(demo.status, 0) << demo.err;
    const std::string uplog = admin(text, "SELECT MIN(UpLogID) FROM quorvel.UpLog WHERE FormType = 6");
    admin(text,
          "INSERT INTO quorvel.Form1098E (FilerID, FormStatus, TaxYear, RcpTIN, RcpTinType, RcpAccount, RcpLName, RcpFName, "
          "RcpAdd1, RcpCity, RcpState, RcpZip, RcpCountryCode, Box1Amt, UpLogID, PrintUpLogID, DateUploaded) "
          "SELECT 1, 20, 2023, (100000000 + i)::text, 2, 'AC-' || i, 'Lastname' || (i % 997), 'First', '10 Main St', "
          "'Springfield', 'IL', '62701', 'US', 50 + i / 100.0, " +
              uplog + ", " + uplog + ", 81524 FROM generate_series(1, 20000) i");
    const std::string dir = folder("report");
    const std::string job = dir + "/job.json";
    std::ofstream(job) << R"({"ReportMode": 15, "SessionID": )" << uplog
                       << R"(, "FormType": 6, "UseExtended": 1, "ReportOrder": 25, "PreviewMode": 0,)"
                       << R"( "ValidationMode": 1, "OutputMode": 2, "PDFFileName": "Forms.pdf"})";
    const std::string tmp = folder("report-tmp"), pdf = folder("report-pdf"), err = dir + "/stderr";
    const int inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(inotify, 0);
    ::inotify_add_watch(inotify, tmp.c_str(), IN_CREATE);
    ::inotify_add_watch(inotify, pdf.c_str(), IN_CREATE);
    // The message box of the failure is answered only when it says that the connection was lost.
    const std::string answers = dir + "/answers.json";
    std::ofstream(answers) << R"({"answers": [{"id": "entry.failed", "textRegex": "the connection to the server was lost", "button": "OK"}]})";
    Child report({"--headless", "--answers", answers, "run", job, "--db", text, "--pdf-dir", pdf}, tmp, err);
    ASSERT_TRUE(report.started());
    // Its page folder, its PDF spool or the hidden partial file of its PDF: the report has opened
    // its view of the forms and draws their pages.
    const bool drawing = waitFor([&] {
        pollfd p{inotify, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return !report.running();
        alignas(inotify_event) char buf[8192];
        const ssize_t n = ::read(inotify, buf, sizeof buf);
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            const std::string name = e->len > 0 ? e->name : "";
            if (name.rfind("kelrpt-pages-", 0) == 0 || name.rfind("kelspool", 0) == 0 || name.rfind(".Forms.pdf.", 0) == 0)
                return true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
        return false;
    });
    ::close(inotify);
    ASSERT_TRUE(drawing && report.running()) << "the report ended first: " << readAll(err);
    expectFailsWhenConnectionsEnd(report, text, err);
    EXPECT_EQ(namesIn(pdf), std::vector<std::string>{});
    EXPECT_EQ(namesIn(tmp), std::vector<std::string>{});
}

// The test server's role kel_password must give a password: with the right one in a password
// file it builds a demo and tags its filers; a wrong one and none are refused, and no output
// shows the password.
TEST(ServerFailures, APasswordFileLogsInARoleThatMustGiveOne) {
    if (!fixtures::onServer()) GTEST_SKIP() << "needs a server (KEL_TEST_PG)";
    const std::string text = emptyServerDatabase("password-login");
    if (admin(text, "SELECT count(*) FROM pg_roles WHERE rolname = 'kel_password'") != "1")
        GTEST_SKIP() << "the server has no role kel_password with a scram-sha-256 line in pg_hba.conf (scripts/test makes one)";
    std::string password;
    std::random_device rd;
    for (int i = 0; i < 24; ++i) password += "0123456789abcdef"[rd() % 16];
    admin(text, "ALTER ROLE kel_password PASSWORD '" + password + "'");
    admin(text, "GRANT CREATE ON DATABASE " + admin(text, "SELECT quote_ident(current_database())") + " TO kel_password");
    const std::string dir = folder("password");
    auto passwordFile = [&](const std::string& name, const std::string& content) {
        const std::string f = dir + "/" + name;
        std::ofstream(f) << content << "\n";
        fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write);
        return f;
    };
    const std::string right = passwordFile("right", password), wrong = passwordFile("wrong", password + "x");
    const std::string db = text + " user=kel_password";
    const std::string label = dict::parseConnectString(db);
    ASSERT_NE(label.find("kel_password@"), std::string::npos) << label;

    const kel::test::Run demo = runKelrpt({"--db-password-file", right, "db", "demo", db, "--filers", "2"});
    EXPECT_EQ(demo.status, 0) << demo.err;
    EXPECT_NE(demo.out.find("created " + label + ": 2 filers"), std::string::npos) << demo.out;
    const std::string filer = admin(text, "SELECT MAX(FilerID) FROM quorvel.Filers");
    const std::string tagged = "SELECT count(*) FROM quorvel.TagFile_ F JOIN quorvel.TagSet_ S ON S.TagSetID = F.TagSetID "
                               "WHERE S.SetNo = 75 AND F.RecID = " + filer;
    ASSERT_EQ(admin(text, tagged), "0");
    const kel::test::Run tags = runKelrpt({"--db-password-file", right, "tags", "set", "75", "Filers", filer, "--db", db});
    EXPECT_EQ(tags.status, 0) << tags.err;
    EXPECT_EQ(admin(text, tagged), "1");
    for (const kel::test::Run& r : {demo, tags}) EXPECT_EQ((r.out + r.err).find(password), std::string::npos);

    const std::vector<std::vector<std::string>> refused = {
        {"--db-password-file", wrong, "tags", "set", "75", "Filers", filer, "--db", db},
        {"tags", "set", "75", "Filers", filer, "--db", db},
    };
    for (const auto& args : refused) {
        SCOPED_TRACE(args.front());
        const kel::test::Run r = runKelrpt(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("database " + label + ": the server refused the login (wrong user or password)"), std::string::npos)
            << r.err;
        EXPECT_EQ((r.out + r.err).find(password), std::string::npos);
    }
}

}  // namespace
}  // namespace kel::test
