/*
 * Holds one process-wide atomic flag that openWithProgram checks before it spawns anything.
 */
#include <atomic>

#include "platform/os/os.h"

namespace kel::os {
namespace {
std::atomic<bool> gHeadless{false};
}

void setHeadless(bool on) { gHeadless.store(on); }
bool headless() { return gHeadless.load(); }

}  // namespace kel::os
