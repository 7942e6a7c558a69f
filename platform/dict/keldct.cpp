/*
 * Starts the dictionary library and shuts it down, with the started flag changed under one mutex
 * so that concurrent INIT or KILL calls do the work once.
 */
#include "platform/dict/keldct.h"

#include <mutex>

#include "platform/dict/dict.h"
#include "platform/dict/globals.h"
#include "platform/dict/managers.h"
#include "platform/dict/tags.h"

namespace kel::dict::KELDCT {

namespace {
std::mutex startMutex;
bool started = false;
ErrorClass ownErrors;
ErrorClass* errorsInUse = &ownErrors;
}  // namespace

bool INIT(ErrorClass* errors, IniClass* settings) {
    std::lock_guard<std::mutex> lock(startMutex);
    if (started) return false;
    if (settings) {
        GLO::SystemINI = settings->Path().string();
        LoadSettings([settings](std::string_view section, std::string_view key, std::string_view fallback) {
            return settings->Fetch(section, key, fallback);
        });
    }
    if (!connectString().empty()) LoadSystemRecord();
    errorsInUse = errors ? errors : &ownErrors;
    // Set last: an exception from the reads above leaves the flag false, so INIT can be tried
    // again.
    started = true;
    return true;
}

bool KILL() {
    std::lock_guard<std::mutex> lock(startMutex);
    if (!started) return false;
    ClearAllTags();
    // Managers refer to the thread's files, so they go before resetThreadFiles.
    ResetManagers();
    resetThreadFiles();
    ResetGlobals();
    errorsInUse = &ownErrors;
    started = false;
    return true;
}

bool Started() {
    std::lock_guard<std::mutex> lock(startMutex);
    return started;
}

ErrorClass& Errors() { return *errorsInUse; }

}  // namespace kel::dict::KELDCT
