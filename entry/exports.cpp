// The exported entries of libkelrpt.so under their exact names (include/kelrpt.h); each one
// forwards to the library's own C++ entry inside Guarded, so no exception reaches the host.
#include "kelrpt.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "entry/dispatcher.h"
#include "reports/base/library.h"
#include "entry/outcome.h"
#include "reports/base/report_registry.h"
#include "entry/router.h"
#include "platform/runtime/error.h"

namespace {
// A null pointer from the host reads as empty text. The view borrows the host's buffer without
// copying it, so it holds only while the host's string does.
std::string_view textOf(const char* s) { return s ? std::string_view(s) : std::string_view(); }
}  // namespace

using kel::entry::Guarded;

extern "C" {

KELRPT_EXPORT void KELRPT_INIT(KelRptErrorClass* errors, KelRptIniClass* settings) {
    Guarded("INIT", [&] { kel::base::KELRPT::INIT(errors, settings); }, settings);
}

KELRPT_EXPORT void KELRPT_INITDLL(KelRptFilerClass* filer, KelRptProductClass* product) {
    Guarded("INITDLL", [&] { kel::base::KELRPT::INITDLL(filer, product); });
}

KELRPT_EXPORT void KELRPT_KILL(void) {
    Guarded("KILL", [] {
        // KILL finishes before the default interface is removed, so whatever it still does happens
        // ahead of that removal.
        kel::base::KELRPT::KILL();
        kel::entry::RemoveDefaultInterface();
    });
}

KELRPT_EXPORT void KELRPT_DISPATCHER(const char* request, const char* callerTag, const char* parms) {
    Guarded("Dispatcher", [&] { kel::entry::Dispatcher(textOf(request), textOf(callerTag), textOf(parms)); });
}

KELRPT_EXPORT void RunExtReport(TypeRptJobParms* job, const char* note) {
    Guarded("RunExtReport", [&] {
        // The null check stands inside the lambda so that the refusal goes through Guarded like
        // any other failure; note is passed on as given, null included.
        if (job == nullptr) throw kel::Error("RunExtReport: no job record given");
        kel::entry::RunExtReport(*job, note);
    });
}

KELRPT_EXPORT void StateQTRReport(KelRptStateQTRQueue* stateQtrQueue, uint8_t detail) {
    Guarded("StateQTRReport", [&] {
        if (stateQtrQueue == nullptr) throw kel::Error("StateQTRReport: no state queue given");
        kel::base::CallStateQTRReport(stateQtrQueue, detail);
    });
}

KELRPT_EXPORT void UploadSummaryRpt(int32_t sessionID, uint8_t askPreview, uint8_t reprint, uint8_t fromWizard) {
    Guarded("UploadSummaryRpt", [&] { kel::base::CallUploadSummaryRpt(sessionID, askPreview, reprint, fromWizard); });
}

KELRPT_EXPORT void UploadBulkTinSummaryRpt(int32_t sessionID, uint8_t askPreview, uint8_t reprint, uint8_t fromWizard) {
    Guarded("UploadBulkTinSummaryRpt",
            [&] { kel::base::CallUploadBulkTinSummaryRpt(sessionID, askPreview, reprint, fromWizard); });
}

KELRPT_EXPORT int32_t KELRPT_OUTCOME(char* message, size_t size) {
    try {
        // Read under its own try rather than through Guarded: this entry asks about the outcome of
        // earlier work and does no report work itself.
        const kel::entry::EntryOutcome o = kel::entry::LastOutcome();
        if (message != nullptr && size > 0) {
            // One byte is kept for the terminator. With the three bytes of "aé" and size 3, n
            // starts at 2, where the second byte of é lies; the loop steps back to 1 and only "a"
            // is copied.
            std::size_t n = std::min(o.message.size(), size - 1);
            // Back to the start of a UTF-8 character when the cut falls inside one.
            if (n < o.message.size())
                while (n > 0 && (static_cast<unsigned char>(o.message[n]) & 0xC0u) == 0x80u) --n;
            std::memcpy(message, o.message.data(), n);
            message[n] = '\0';
        }
        // A failure outranks output: a run that produced something and then failed answers
        // KELRPT_FAILED.
        return o.failed ? KELRPT_FAILED : o.produced ? KELRPT_PRODUCED : KELRPT_NOTHING;
    } catch (...) {
        // Ends the text at its first byte, so the host never reads a buffer that was left
        // unfilled.
        if (message != nullptr && size > 0) message[0] = '\0';
        return KELRPT_FAILED;
    }
}

}  // extern "C"
