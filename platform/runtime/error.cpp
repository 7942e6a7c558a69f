#include "platform/runtime/error.h"
// Anchors the runtime library: error.h is header-only.
namespace kel {
namespace {
[[maybe_unused]] const char* const kRuntimeLibrary = "kel_runtime";
}
}  // namespace kel
