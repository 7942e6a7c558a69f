/*
 * Opening a file is tested without a desktop: a small shell script stands in for the opener or
 * viewer and creates a marker file beside its argument, so the marker tells whether it ran and
 * with what path. For the default program the script is named xdg-open and PATH is narrowed to the
 * scratch folder. Headless mode and PATH belong to the whole process, so scope objects put them
 * back. The last test follows debug output into its files.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/os/os.h"
#include "scratch_dir.h"

using kel::test::ScopedEnv;
using kel::test::ScratchDir;

namespace {
std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

struct HeadlessScope {
    // The old setting is read in the initializer, before the body changes it, so nested scopes
    // unwind correctly.
    explicit HeadlessScope(bool on) : old(kel::os::headless()) { kel::os::setHeadless(on); }
    ~HeadlessScope() { kel::os::setHeadless(old); }
    bool old;
};
}  // namespace

TEST(OpenWithDefaultProgram, RefusedWhenHeadlessAndNothingIsStarted) {
    ScratchDir dir;
    std::string file = dir.file("a.pdf");
    kel::os::writeFileAtomically(file, "%PDF-1.4\n");
    // An opener on PATH that would leave a mark if it were started.
    std::string opener = dir.file("xdg-open");
    // The marker is made with the shell's own ":" and a redirection, because with PATH reduced to
    // this folder an external command such as touch would not be found.
    kel::os::writeFileAtomically(opener, "#!/bin/sh\n: > \"$1.opened\"\n");
    ASSERT_EQ(::chmod(opener.c_str(), 0755), 0);
    ScopedEnv path("PATH", dir.path().c_str());

    // The opener is executable and on PATH by now, so a missing marker means the call was refused,
    // not that the lookup failed.
    HeadlessScope headless(true);
    auto r = kel::os::openWithDefaultProgram(file);
    EXPECT_EQ(r.outcome, kel::os::OpenOutcome::Headless);
    EXPECT_FALSE(r.done());
    EXPECT_NE(r.message.find("headless"), std::string::npos);
    EXPECT_FALSE(std::ifstream(file + ".opened").good());
}

TEST(OpenWithDefaultProgram, PassesThePathAsOneArgumentAndReportsFailures) {
    ScratchDir dir;
    HeadlessScope headless(false);
    // A name a shell would split and expand: with an argv it arrives as it stands.
    std::string file = dir.file("a b;$(touch x).pdf");
    kel::os::writeFileAtomically(file, "%PDF-1.4\n");
    std::string opener = dir.file("xdg-open");
    // The marker appears only for exactly one argument. Had the name been split at its blank, the
    // test would fail, the script would exit with status 1 and no marker would be left.
    kel::os::writeFileAtomically(opener, "#!/bin/sh\n[ $# -eq 1 ] && : > \"$1.opened\"\n");
    ASSERT_EQ(::chmod(opener.c_str(), 0755), 0);
    {
        ScopedEnv path("PATH", dir.path().c_str());
        auto r = kel::os::openWithDefaultProgram(file);
        EXPECT_TRUE(r.done()) << r.message;
        EXPECT_TRUE(std::ifstream(file + ".opened").good());
        EXPECT_FALSE(std::ifstream(dir.file("x")).good());

        // The script would succeed for this name too, since it never looks at the file itself; the
        // failure has to come from a check on the path.
        auto missing = kel::os::openWithDefaultProgram(dir.file("missing.pdf"));
        EXPECT_EQ(missing.outcome, kel::os::OpenOutcome::Failed);
        EXPECT_NE(missing.message.find("missing.pdf"), std::string::npos);
    }
    {
        // Only the content changes: the atomic write keeps the mode of the file it replaces, so
        // the script stays executable without another chmod.
        kel::os::writeFileAtomically(opener, "#!/bin/sh\nexit 3\n");
        ScopedEnv path("PATH", dir.path().c_str());
        auto r = kel::os::openWithDefaultProgram(file);
        EXPECT_EQ(r.outcome, kel::os::OpenOutcome::Failed);
        EXPECT_NE(r.message.find("exit status 3"), std::string::npos) << r.message;
    }
    {
        // This folder is never created, so xdg-open cannot be found although the script still
        // exists one level up.
        ScopedEnv path("PATH", dir.file("empty").c_str());
        auto r = kel::os::openWithDefaultProgram(file);
        EXPECT_EQ(r.outcome, kel::os::OpenOutcome::Failed);
        EXPECT_NE(r.message.find("xdg-open"), std::string::npos) << r.message;
    }
}

TEST(OpenWithProgram, StartsTheNamedProgramWithThePathAlone) {
    ScratchDir dir;
    HeadlessScope headless(false);
    std::string file = dir.file("c d;$(touch y).pdf");
    kel::os::writeFileAtomically(file, "%PDF-1.4\n");
    // The viewer is named by its full path, so PATH is left alone here.
    std::string viewer = dir.file("viewer");
    kel::os::writeFileAtomically(viewer, "#!/bin/sh\n[ $# -eq 1 ] && : > \"$1.viewed\"\n");
    ASSERT_EQ(::chmod(viewer.c_str(), 0755), 0);
    struct Case {
        std::string program;
        kel::os::OpenOutcome outcome;
        const char* message;
    } cases[] = {
        {viewer, kel::os::OpenOutcome::Opened, ""},
        {dir.file("no-such-viewer"), kel::os::OpenOutcome::Failed, "cannot start"},
        {"", kel::os::OpenOutcome::Failed, "no program named"},
    };
    for (const Case& c : cases) {
        auto r = kel::os::openWithProgram(c.program, file);
        EXPECT_EQ(r.outcome, c.outcome) << c.program << ": " << r.message;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    }
    EXPECT_TRUE(std::ifstream(file + ".viewed").good());
    EXPECT_FALSE(std::ifstream(dir.file("y")).good());
    {
        // Nested inside the outer scope, this turns headless on for one call with a viewer that
        // has just worked, so the refusal can only come from the mode.
        HeadlessScope quiet(true);
        EXPECT_EQ(kel::os::openWithProgram(viewer, file).outcome, kel::os::OpenOutcome::Headless);
    }
}

TEST(DebugOutput, OneLinePerCallToTheChosenFile) {
    ScratchDir dir;
    kel::os::setDebugOutputFile(dir.file("debug.txt"));
    kel::os::debugOutput("first");
    // The line break is expected as a blank, which keeps one call to one line.
    kel::os::debugOutput("two\nlines");
    kel::os::setDebugOutputFile("");
    {
        // Two calls have already been made by now, so the variable must be looked up at the time
        // of the call and not remembered from the first one.
        ScopedEnv env("KEL_DEBUG_OUTPUT", dir.file("env.txt").c_str());
        kel::os::debugOutput("by environment");
    }
    EXPECT_EQ(linesOf(dir.file("debug.txt")), (std::vector<std::string>{"first", "two lines"}));
    EXPECT_EQ(linesOf(dir.file("env.txt")), (std::vector<std::string>{"by environment"}));
}
