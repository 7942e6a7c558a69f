// Halt as an exception (why: halt.h).
#include "platform/runtime/halt.h"

namespace kel::rt {

// The base is built before the members, so it reads message before the move below empties it.
Halted::Halted(int level, std::string message)
    : kel::Error(message.empty() ? "program halted (level " + std::to_string(level) + ")" : message),
      level_(level),
      message_(std::move(message)) {}

// Unclamped, 256 would reach the parent process as 0.
int Halted::exitStatus() const noexcept { return level_ >= 1 && level_ <= 255 ? level_ : 1; }

void Halt(int level, std::string message) { throw Halted(level, std::move(message)); }

}  // namespace kel::rt
