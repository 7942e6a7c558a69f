#pragma once
// Halt: the runtime's HALT(level, message), which stops the program with a message.
//
// Here it throws Halted instead of ending the process, for three reasons:
// - the library runs inside a host (kelrpt, a test, another program): ending that process from
//   deep inside a report would skip the host's own clean-up and leave files half-written;
// - stack unwinding runs every destructor on the way out, so temporary files are removed,
//   the bind state is restored and open files are closed;
// - the runtime's halt "with exit level 0" would tell the caller all went well. The exported
//   entry that catches Halted shows the message and records a failed outcome, so the host ends
//   with a failure status (exitStatus(), which is never 0, for a host that catches it itself).
//
// What a caller may rely on: Halt never returns; nothing in the platform layer catches Halted
// except the exported entries (catch kel::Error handlers that must not swallow a halt catch
// Halted first and rethrow it).
#include <string>

#include "platform/runtime/error.h"

namespace kel::rt {

class Halted : public kel::Error {
public:
    Halted(int level, std::string message);

    // The level the program asked for (0 included).
    int level() const noexcept { return level_; }
    const std::string& message() const noexcept { return message_; }
    // The process exit status for this halt: the level when it is 1..255, otherwise 1.
    int exitStatus() const noexcept;

private:
    int level_;
    std::string message_;
};

[[noreturn]] void Halt(int level, std::string message);

}  // namespace kel::rt
