/*
 * Sends each trace line to the log set by setDebugLog, or else to a private one created on first
 * need.
 */
#include "pdf/trace.h"

#include <atomic>

#include "platform/dict/globals.h"
#include "platform/os/debuger.h"

namespace kel::pdf {
namespace {

std::atomic<kel::os::Debuger*> g_log{nullptr};

kel::os::Debuger& ownLog() {
    static kel::os::Debuger* log = [] {
        auto* d = new kel::os::Debuger();  // never destroyed: trace lines may come during exit
        d->Init("KelRpt", 0, 0);
        return d;
    }();
    return *log;
}

}  // namespace

void setDebugLog(kel::os::Debuger* log) { g_log.store(log); }

void trace(std::string_view text) {
    // Loaded once, so the pointer tested is the pointer used even if setDebugLog runs meanwhile.
    kel::os::Debuger* log = g_log.load();
    (log ? *log : ownLog()).Write(text, "", 1, 0, kel::dict::GLO::ShowDebug);
}

}  // namespace kel::pdf
