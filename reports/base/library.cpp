#include "reports/base/library.h"

#include <string>

#include "platform/dict/dict.h"
#include "platform/dict/globals.h"
#include "platform/dict/keldct.h"
#include "platform/dict/managers.h"
#include "platform/glo/glo.h"
#include "platform/runtime/halt.h"

namespace kel::base {
namespace {

// One copy for the library and all its threads, made when the library is loaded and torn down
// when it is unloaded.
struct LibraryState {
    kel::dict::ErrorClass ownErrors;
    kel::os::Debuger debugLog;
    kel::dict::ErrorClass* errorsInUse = nullptr;
    kel::dict::FilerClass* filer = nullptr;
    bool initDone = false;
    bool killDone = false;

    LibraryState() {
        ownErrors.Init(&kel::dict::ErrorStatusClass::ThisThread());
        errorsInUse = &ownErrors;
        debugLog.Init("KelRpt", 0, 50);
        // A stored text read with a replacement character is one trace line.
        kel::dict::setDataTrace([this](std::string_view line) { debugLog.Write(line, "", 1, 0, kel::dict::GLO::ShowDebug); });
    }
    ~LibraryState() {
        kel::dict::setDataTrace(nullptr);
        debugLog.Kill();
        errorsInUse = nullptr;
    }
};

LibraryState& state() {
    static LibraryState s;
    return s;
}

// Built while the library loads, as the runtime constructs a library's globals.
[[maybe_unused]] const LibraryState& loadedState = state();

constexpr const char* kProgramName = "DaxRpt";

}  // namespace

namespace KELRPT {

void INIT(kel::dict::ErrorClass* errors, kel::dict::IniClass* settings) {
    LibraryState& s = state();
    if (s.initDone) return;
    s.initDone = true;
    if (errors != nullptr) s.errorsInUse = errors;
    kel::dict::SetErrorsInOrder(s.errorsInUse);
    kel::dict::KELDCT::INIT(errors, settings);
    kel::glo::KELGLO::INIT(errors, settings);
}

void INITDLL(kel::dict::FilerClass* filer, kel::dict::ProductClass* product) {
    if (filer == nullptr || product == nullptr) kel::rt::Halt(0, std::string(kProgramName) + ":InitDLL failed");
    state().filer = filer;
    if (kel::dict::SetVersionMgr() == nullptr)
        Trace(std::string("***************ERROR: ") + kProgramName + " SetVersionMgr() FAILED!");
}

void KILL() {
    LibraryState& s = state();
    if (s.killDone) return;
    s.killDone = true;
    kel::dict::KELDCT::KILL();
    kel::glo::KELGLO::KILL();
}

}  // namespace KELRPT

void Trace(std::string_view text) { state().debugLog.Write(text, "", 1, 0, kel::dict::GLO::ShowDebug); }

kel::os::Debuger& DebugLog() { return state().debugLog; }
kel::dict::ErrorClass& ErrorsInUse() { return *state().errorsInUse; }
kel::dict::FilerClass* Filer() { return state().filer; }

void ResetLibraryForTests() {
    LibraryState& s = state();
    s.initDone = false;
    s.killDone = false;
    s.errorsInUse = &s.ownErrors;
    s.filer = nullptr;
    if (!s.debugLog.isOpen()) s.debugLog.Init("KelRpt", 0, 50);
}

}  // namespace kel::base
