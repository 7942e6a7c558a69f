// KELGLO:INIT and KELGLO:KILL.
#include <atomic>

#include "platform/glo/glo.h"

namespace kel::glo::KELGLO {

namespace {
std::atomic<bool> started{false};
}

// The library holds no state of its own beyond this flag: the error and settings objects belong
// to the host and are read by the dictionary library.
bool INIT(kel::dict::ErrorClass* /*errors*/, kel::dict::IniClass* /*settings*/) {
    bool expected = false;
    return started.compare_exchange_strong(expected, true);
}

bool KILL() {
    bool expected = true;
    return started.compare_exchange_strong(expected, false);
}

bool Started() { return started.load(); }

}  // namespace kel::glo::KELGLO
