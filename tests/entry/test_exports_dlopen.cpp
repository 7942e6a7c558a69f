// The library loads with dlopen and answers every exported entry by its exact name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

TEST(Exports, EveryEntryIsFoundByItsExactName) {
    void* lib = ::dlopen(KELRPT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    for (const char* name : {"KELRPT:INIT", "KELRPT:INITDLL", "KELRPT:KILL", "KELRPT:DISPATCHER", "RunExtReport",
                             "StateQTRReport", "UploadSummaryRpt", "UploadBulkTinSummaryRpt"}) {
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
