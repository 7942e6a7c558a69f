#include "platform/runtime/outcome.h"

namespace kel::rt {
namespace {
thread_local std::optional<std::string> tFailure;
thread_local std::optional<std::string> tUnshown;
}

void noteFailure(std::string_view message, bool shown) {
    if (!tFailure) tFailure = std::string(message);
    if (!shown && !tUnshown) tUnshown = std::string(message);
}
std::optional<std::string> notedFailure() { return tFailure; }
std::optional<std::string> takeUnshownFailure() {
    std::optional<std::string> r = std::move(tUnshown);
    tUnshown.reset();
    return r;
}
void clearNotedFailure() {
    tFailure.reset();
    tUnshown.reset();
}

}  // namespace kel::rt
