// What a run maps: the desktop interface is a module beside libkelrpt.so, so a run without a
// window maps no Qt, and a --gui run whose module is missing or is not the library's stops with
// one line saying so and status 1 (a failure), never a crash; the server's client library is
// mapped only when a connection text names a server, and the certificate store's NSS only when a
// certificate of it is opened (tests/pdftool sign with one).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/run_kelrpt.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

// The libraries the dynamic linker started in a run, as LD_DEBUG=libs names them.
std::vector<std::string> initialised(const std::string& ldDebugOutput) {
    std::vector<std::string> libs;
    std::istringstream in(ldDebugOutput);
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find("calling init: ");
        if (at != std::string::npos) libs.push_back(line.substr(at + 14));
    }
    return libs;
}

bool anyQt(const std::vector<std::string>& libs) {
    for (const std::string& l : libs)
        if (l.find("libQt6") != std::string::npos) return true;
    return false;
}

bool anyNamed(const std::vector<std::string>& libs, const std::string& name) {
    for (const std::string& l : libs)
        if (fs::path(l).filename() == name) return true;
    return false;
}

TEST(DesktopModule, ARunWithoutAWindowLoadsNoQtAndAGuiRunLoadsTheModule) {
    const kel::test::Run headless = runProgram("/usr/bin/env", {"LD_DEBUG=libs", KELRPT_BINARY, "--headless", "selfcheck"});
    ASSERT_EQ(headless.status, 0) << headless.err;
    const std::vector<std::string> plain = initialised(headless.err);
    ASSERT_TRUE(anyNamed(plain, "libkelrpt.so")) << headless.err.substr(0, 2000);
    EXPECT_FALSE(anyQt(plain)) << headless.err.substr(0, 4000);
    EXPECT_FALSE(anyNamed(plain, "libkelrpt-desktop.so"));
    // Nor the certificate store's NSS, which only signing with a certificate of the store loads.
    EXPECT_FALSE(anyNamed(plain, "libnss3.so"));
    EXPECT_FALSE(anyNamed(plain, "libsmime3.so"));

    const kel::test::Run gui = runProgram("/usr/bin/env", {"LD_DEBUG=libs", "QT_QPA_PLATFORM=offscreen", KELRPT_BINARY, "--gui", "selfcheck"});
    ASSERT_EQ(gui.status, 0) << gui.err.substr(0, 4000);
    const std::vector<std::string> windows = initialised(gui.err);
    EXPECT_TRUE(anyNamed(windows, "libkelrpt-desktop.so"));
    EXPECT_TRUE(anyQt(windows));
}

TEST(ServerClient, IsLoadedOnlyWhenAConnectionTextNamesAServer) {
    const fs::path dir = fs::temp_directory_path() / ("kel_server_client_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const kel::test::Run file = runProgram("/usr/bin/env", {"LD_DEBUG=libs", KELRPT_BINARY, "db", "demo", (dir / "demo.db").string()});
    EXPECT_EQ(file.status, 0) << file.err.substr(file.err.size() > 2000 ? file.err.size() - 2000 : 0);
    const std::vector<std::string> plain = initialised(file.err);
    ASSERT_TRUE(anyNamed(plain, "libkelrpt.so"));
    EXPECT_FALSE(anyNamed(plain, "libpq.so.5")) << file.err.substr(0, 4000);
    // A server that is not there (an empty folder for its socket): the client is loaded and says so.
    const kel::test::Run server = runProgram(
        "/usr/bin/env", {"LD_DEBUG=libs", KELRPT_BINARY, "db", "init", "host=" + dir.string() + " dbname=none"});
    EXPECT_EQ(server.status, 1);
    EXPECT_TRUE(anyNamed(initialised(server.err), "libpq.so.5"));
    EXPECT_NE(server.err.find("kelrpt: database postgresql://" + dir.string() + "/none: cannot connect to the server"),
              std::string::npos)
        << server.err.substr(server.err.size() > 2000 ? server.err.size() - 2000 : 0);
    fs::remove_all(dir);
}

// The library looks for its module in its own folder: a folder that holds the library (a link to
// the built one) and, beside it, no module, a file that is no shared object, or a shared object
// that is not the module.
TEST(DesktopModule, AMissingOrForeignModuleStopsAGuiRunSayingSo) {
    const fs::path dir = fs::temp_directory_path() / ("kel_desktop_module_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::create_symlink(KELRPT_LIBRARY, dir / "libkelrpt.so");
    const std::string module = (dir / "libkelrpt-desktop.so").string();
    const std::string lead = "kelrpt: the desktop interface cannot be loaded: " + module;
    struct Case {
        const char* what;
        int kind;  // 0 none, 1 a text file, 2 the library itself
        std::string expectedStart;
        std::string expectedEnd;
    };
    const Case cases[] = {
        {"no module", 0, lead + ": ", "No such file or directory\n"},
        {"a text file", 1, lead + ": ", "\n"},
        {"not the module", 2, lead, " is not the desktop module of this library's build\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(module);
        if (c.kind == 1) std::ofstream(module) << "not a shared object\n";
        if (c.kind == 2) fs::create_symlink(KELRPT_LIBRARY, module);
        const kel::test::Run r = runProgram("/usr/bin/env", {"LD_LIBRARY_PATH=" + dir.string(), "QT_QPA_PLATFORM=offscreen",
                                                  KELRPT_BINARY, "--gui", "selfcheck"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(r.err.rfind(c.expectedStart, 0), 0u) << r.err;
        ASSERT_GE(r.err.size(), c.expectedEnd.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - c.expectedEnd.size()), c.expectedEnd) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kel::test
