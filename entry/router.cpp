#include "entry/router.h"

#include <cstring>

#include "entry/outcome.h"
#include "reports/base/job_runner.h"
#include "reports/base/report_registry.h"
#include "platform/dict/dict.h"
#include "platform/dict/globals.h"
#include "platform/glo/glo.h"
#include "platform/ui/ui.h"

namespace kel::entry {
using namespace kel::base;
namespace {

std::function<void(const RouteEvent&)>& observer() {
    static std::function<void(const RouteEvent&)> o;
    return o;
}

void notify(const TypeRptJobParms& job, std::string_view procedure, bool built, bool transaction, bool refused) {
    if (!observer()) return;
    RouteEvent e;
    e.job = job;
    e.procedure = std::string(procedure);
    e.built = built;
    e.transaction = transaction;
    e.refused = refused;
    observer()(e);
}

void stopMessage(std::string id, std::string text) {
    kel::ui::Message m;
    m.id = std::move(id);
    m.caption = kel::dict::SYSTEMID::RECORD.Caption;
    m.text = std::move(text);
    m.icon = kel::ui::Hand;
    m.buttons = kel::ui::OK;
    kel::ui::current().message(m);
}

// Shown, and the call fails: no report exists for the job.
void ReportNotCreated(const TypeRptJobParms& job) {
    const std::string text = std::string("The ") + (job.UseExtended == 0 ? "Standard" : "Extended") + " Control " +
                             "Totals report for Form " + kel::glo::GetFormName(job.FormType) + " has not been created yet.";
    stopMessage("router.notcreated", text);
    NoteFailure(text);
}

// Runs the named procedure, or answers as for a form type without one.
void callProcedure(TypeRptJobParms& job, std::string_view name, bool transaction) {
    const ReportProcedure* fn = name.empty() ? nullptr : findReportProcedure(name);
    notify(job, name, fn != nullptr, transaction, fn == nullptr);
    if (fn != nullptr) {
        (*fn)(job);
        return;
    }
    if (transaction) {
        // Shown, and the call fails: a host must not take the missing report for a printed one.
        const std::string text = kel::glo::GetFormName(job.FormType) + " transaction report not available yet.";
        stopMessage("router.notransaction", text);
        NoteFailure(text);
    } else
        ReportNotCreated(job);
}

// Clears the e-file note when the report ends, also when it ends by an exception.
struct EFileNoteGuard {
    bool set = false;
    ~EFileNoteGuard() {
        if (set) kel::dict::GLO::CustomNote = "";
    }
};

}  // namespace

// The reports run their further jobs through this router (reports/base/job_runner.h); installed
// while the library loads, before any entry can be called.
[[maybe_unused]] const bool kRouterInstalled = (kel::base::InstallJobRunner(&RunExtReport), true);

void setRouteObserver(std::function<void(const RouteEvent&)> o) { observer() = std::move(o); }

std::string EFileName(BYTE progId) {
    // CSTRING(65) fields: 64 characters at most.
    auto cut = [](std::string s) { return std::string(kel::rt::utf8Cut(s, 64)); };
    if (progId == ProgID::Forms1099 || progId == ProgID::Forms1042S) {
        const kel::dict::Record& r = kel::dict::file("FORM4804").record();
        return r.has("DOSName4804") ? cut(r.getText("DOSName4804")) : std::string();
    }
    if (progId == ProgID::FormsW2) {
        const kel::dict::Record& r = kel::dict::file("FORM6559").record();
        for (const char* field : {"DOSName6559", "DOSName"})
            if (r.has(field)) return cut(r.getText(field));
        return {};
    }
    return {};
}

void RunExtReport(TypeRptJobParms& job, const char* note) {
    auto& customNote = kel::dict::GLO::CustomNote;
    if (note != nullptr && note != customNote.c_str()) customNote = std::string(note, ::strnlen(note, customNote.kCapacity));

    const bool transaction = isTransactionMode(job.ReportMode);
    if (transaction) {
        job.ReportOrder = 0;
        job.ValidationMode = 0;
    }
    if (job.UseExtended == 0) {
        notify(job, {}, false, transaction, true);
        ReportNotCreated(job);
        return;
    }
    const bool useSql = kel::dict::GLO::UseSQL != 0;
    if (job.FormType == 20 && useSql) {
        callProcedure(job, transaction ? TransactionReportName(20, true) : ReportProcedureName(20, true), transaction);
        return;
    }
    if (transaction) {
        callProcedure(job, TransactionReportName(job.FormType, useSql), true);
        return;
    }
    EFileNoteGuard guard;
    if (isEFileMode(job.ReportMode)) {
        customNote = "eFile Generation Filename: " + EFileName(kel::dict::SYSTEMID::RECORD.ProgID);
        job.PrintCustomNotes = 1;
        job.SkipNotesEntry = 1;
        guard.set = true;
    }
    callProcedure(job, ReportProcedureName(job.FormType, useSql), false);
}

}  // namespace kel::entry
