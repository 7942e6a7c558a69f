/*
 * Holds one thread's notes on the current call, where the first text put in a slot stays until it
 * is taken or cleared.
 */
#include "platform/runtime/outcome.h"

namespace kel::rt {
namespace {
thread_local std::optional<std::string> tFailure;
thread_local std::optional<std::string> tUnshown;
thread_local bool tProduced = false;
thread_local std::optional<std::string> tNothing;
}

void noteFailure(std::string_view message, bool shown) {
    if (!tFailure) tFailure = std::string(message);
    // Tested apart from tFailure, so an unshown failure is kept even when a shown one came first.
    if (!shown && !tUnshown) tUnshown = std::string(message);
}
std::optional<std::string> notedFailure() { return tFailure; }
std::optional<std::string> takeUnshownFailure() {
    std::optional<std::string> r = std::move(tUnshown);
    // A moved-from optional still counts as holding a value, so only the reset empties the slot.
    tUnshown.reset();
    return r;
}
void noteProduced() { tProduced = true; }
bool producedOutput() { return tProduced; }
void noteNothing(std::string_view why) {
    if (!tNothing) tNothing = std::string(why);
}
std::optional<std::string> notedNothing() { return tNothing; }
void clearNotedFailure() {
    tFailure.reset();
    tUnshown.reset();
    tProduced = false;
    tNothing.reset();
}

}  // namespace kel::rt
