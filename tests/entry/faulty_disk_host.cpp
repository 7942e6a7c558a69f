// For kelrpt_faulty, the host program built for tests over a disk that fills up: before main
// runs, a fault-injecting file system is installed over the real one when KEL_FAULTY_FOLDER names
// the folder of the full disk and KEL_FAULTY_ROOM the bytes it still takes. The program and the
// library read neither; only this test build does.
#include <cstdlib>

#include "tests/os/use_env.h"

namespace {
[[maybe_unused]] const bool kInstalled = [] {
    const char* folder = std::getenv("KEL_FAULTY_FOLDER");
    const char* room = std::getenv("KEL_FAULTY_ROOM");
    if (folder == nullptr || room == nullptr || *folder == '\0' || *room == '\0') return false;
    // Kept for the life of the process: files are still written while it exits.
    static kel::os::FaultEnv* full =
        new kel::os::FaultEnv(kel::os::realEnv(), {folder, std::atoll(room), 0, 0});
    kel::os::internal::installEnv(full);
    return true;
}();
}  // namespace
