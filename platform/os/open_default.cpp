#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/os/env.h"
#include "platform/os/os.h"

extern char** environ;

namespace kel::os {
namespace {

constexpr const char* kOpener = "xdg-open";
constexpr auto kWaitForOpener = std::chrono::milliseconds(2000);

}  // namespace

OpenResult openWithDefaultProgram(const std::string& path) { return openWithProgram(kOpener, path); }

OpenResult openWithProgram(const std::string& program, const std::string& path) {
    const char* const opener = program.c_str();
    if (program.empty()) return {OpenOutcome::Failed, "cannot open \"" + path + "\": no program named"};
    if (headless()) {
        return {OpenOutcome::Headless, "not opened (headless): " + path};
    }
    if (path.empty() || !env().exists(path)) {
        return {OpenOutcome::Failed, "cannot open \"" + path + "\": no such file"};
    }
    // An argument starting with '-' would be read by the opener as an option.
    std::string arg = (path[0] == '-') ? "./" + path : path;
    char* argv[] = {const_cast<char*>(opener), arg.data(), nullptr};
    // The opener's chatter goes to stderr: stdout carries the program's results.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, opener, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return {OpenOutcome::Failed,
                "cannot open \"" + path + "\": cannot start " + opener + ": " + std::strerror(rc)};
    }
    // Some openers return at once, others stay until the viewer closes: a failure shows within
    // the first moments, so wait only that long and reap a long-lived opener in the background.
    auto deadline = std::chrono::steady_clock::now() + kWaitForOpener;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {OpenOutcome::Opened, ""};
            std::string why = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                                : "killed by signal " + std::to_string(WTERMSIG(status));
            return {OpenOutcome::Failed, "cannot open \"" + path + "\": " + opener + " failed (" + why + ")"};
        }
        if (done < 0 && errno != EINTR) {
            return {OpenOutcome::Failed,
                    "cannot open \"" + path + "\": waiting for " + opener + ": " + std::strerror(errno)};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {OpenOutcome::Opened, ""};
}

}  // namespace kel::os
