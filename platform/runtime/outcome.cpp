#include "platform/runtime/outcome.h"

namespace kel::rt {
namespace {
thread_local std::optional<std::string> tFailure;
}

void noteFailure(std::string_view message) {
    if (!tFailure) tFailure = std::string(message);
}
std::optional<std::string> notedFailure() { return tFailure; }
void clearNotedFailure() { tFailure.reset(); }

}  // namespace kel::rt
