#pragma once
// Runs the kelrpt binary with an argument vector and collects its exit status, stdout and stderr.
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace kel::test {

struct Run {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `binary` with `args`, `input` on its standard input. `stopWhen`, when given, is asked after
// each piece of output what has come so far; once it answers true the program is killed (SIGKILL)
// and its output is read to the end.
inline Run runProgram(const std::string& binary, const std::vector<std::string>& args, const std::string& input = "",
                      const std::function<bool(const Run&)>& stopWhen = nullptr) {
    int outPipe[2], errPipe[2], inPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0 || ::pipe(inPipe) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0], inPipe[1]}) {
        posix_spawn_file_actions_addclose(&fa, fd);
    }
    std::vector<std::string> all{binary};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, binary.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ::close(inPipe[0]);
    if (rc != 0) throw std::runtime_error("cannot start " + binary);
    if (!input.empty()) (void)!::write(inPipe[1], input.data(), input.size());
    ::close(inPipe[1]);

    Run r;
    bool killed = false;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
        if (stopWhen && !killed && stopWhen(r)) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// The standard output of a shell command (a checking tool run on a file the test wrote).
inline std::string readPipe(const std::string& cmd) {
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    if (p == nullptr) return out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
    return out;
}

// `s` as one word of a shell command, whatever it holds.
inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

#ifdef KELRPT_BINARY
inline Run runKelrpt(const std::vector<std::string>& args, const std::string& input = "") {
    return runProgram(KELRPT_BINARY, args, input);
}

// A test folder of its own in the temporary folder (NAME_PID, with a "pdf" folder) holding the
// demo database kelrpt writes; removed after the test.
class DemoDatabaseTest : public ::testing::Test {
protected:
    explicit DemoDatabaseTest(const std::string& name) : name_(name) {}
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / (name_ + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "pdf");
        db_ = (dir_ / "demo.db").string();
        const kel::test::Run r = runKelrpt({"db", "demo", db_});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string name_;
    std::filesystem::path dir_;
    std::string db_;
};
#endif

}  // namespace kel::test
