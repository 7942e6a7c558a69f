// The library loads with dlopen and answers every exported entry by its exact name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/host/run_kelrpt.h"

TEST(Exports, EveryEntryIsFoundByItsExactName) {
    void* lib = ::dlopen(KELRPT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    for (const char* name : {"KELRPT:INIT", "KELRPT:INITDLL", "KELRPT:KILL", "KELRPT:DISPATCHER", "RunExtReport",
                             "StateQTRReport", "UploadSummaryRpt", "UploadBulkTinSummaryRpt", "KELRPT:OUTCOME"}) {
        ::dlerror();
        void* sym = ::dlsym(lib, name);
        EXPECT_NE(sym, nullptr) << name << ": " << (::dlerror() ? "not found" : "");
    }
    // The C++ names of the entries are not what a host looks for.
    EXPECT_EQ(::dlsym(lib, "KELRPT_INIT"), nullptr);
    ::dlclose(lib);
}

TEST(Exports, StartUpAndShutDownThroughTheLoadedEntries) {
    void* lib = ::dlopen(KELRPT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    using InitFn = void (*)(void*, void*);
    using KillFn = void (*)();
    auto init = reinterpret_cast<InitFn>(::dlsym(lib, "KELRPT:INIT"));
    auto kill = reinterpret_cast<KillFn>(::dlsym(lib, "KELRPT:KILL"));
    ASSERT_NE(init, nullptr);
    ASSERT_NE(kill, nullptr);
    init(nullptr, nullptr);
    init(nullptr, nullptr);
    kill();
    kill();
    ::dlclose(lib);
}

// A host written in C, with no interface of its own: every entry returns to it, the prompts take
// their defaults on the library's headless interface and show in the debug output, and each
// failure is shown as a message instead of leaving the entry as an exception.
TEST(Exports, ACHostWithoutAnInterfaceGetsTheHeadlessDefaultAndEveryCallReturns) {
    const kel::test::Run r = kel::test::runProgram(KEL_C_HOST, {KELRPT_LIBRARY});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "returned: KELRPT:INIT\n"
              "returned: KELRPT:INITDLL\n"
              "returned: RunExtReport\n"
              "returned: RunExtReport without a record\n"
              "returned: KELRPT:DISPATCHER\n"
              "outcome 1: Handler for \"NOSUCHCODE\" reports not done yet\n"
              "outcome 1: Handler for \"NOSUCHC\n"
              "outcome 1\n"
              "returned: KELRPT:DISPATCHER with a session out of range\n"
              "returned: StateQTRReport\n"
              "returned: UploadSummaryRpt\n"
              "returned: KELRPT:KILL\n"
              "done\n");
    // The message each call showed, as the prompt line of the debug output gives it (the upload
    // summary fails for want of a database).
    for (const char* shown : {"KelRpt:Prompt message entry.failed", "DaxRpt:InitDLL failed",
                              "KelRpt:Prompt message router.notcreated", "has not been created yet.",
                              "RunExtReport: no job record given", "KelRpt:Prompt message dispatcher.unknown",
                              "Handler for \"NOSUCHCODE\" reports not done yet",
                              "session 4294967302 is out of range", "StateQTRReport: no state queue given",
                              "no database: FilePath:SQLConnectString is not set"})
        EXPECT_NE(r.err.find(shown), std::string::npos) << shown << "\n" << r.err;
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
}
