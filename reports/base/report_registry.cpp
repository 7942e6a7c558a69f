/*
 * Connects report names to callable procedures and holds the replaceable service slots. Names are
 * derived from the form catalog and checked when a procedure is registered, so a misspelt name
 * fails then and not when a report is requested. A caller first turns a form type into a name,
 * then looks up the procedure under that name; either step can come back empty. The Call functions
 * run a service slot or end the request with a message and an exception.
 */
#include "reports/base/report_registry.h"

#include <algorithm>
#include <map>

#include "platform/dict/globals.h"
#include "reports/base/form_catalog.h"
#include "platform/ui/ui.h"

namespace kel::base {
namespace {

// Built on first use, so registrars that run while other files' globals are being constructed find
// a live map. The transparent comparison lets find() take a string_view without making a string.
std::map<std::string, ReportProcedure, std::less<>>& registry() {
    static std::map<std::string, ReportProcedure, std::less<>> r;
    return r;
}

}  // namespace

std::string_view ReportProcedureName(BYTE formType, bool useSql) {
    const FormEntry* f = CatalogFormOfType(formType, useSql);
    return f ? f->procedure : std::string_view{};
}

std::string_view TransactionReportName(BYTE formType, bool useSql) {
    const FormEntry* f = CatalogFormOfType(formType, useSql);
    return f ? f->transactionReport : std::string_view{};
}

// The list is built once, on the first call, and its views point at the catalog's constant texts.
const std::vector<std::string_view>& KnownReportProcedures() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> n;
        for (const FormEntry& f : FormCatalog()) n.push_back(f.procedure);
        for (const FormEntry& f : FormCatalog())
            if (!f.transactionReport.empty()) n.push_back(f.transactionReport);
        return n;
    }();
    return names;
}

void registerReportProcedure(std::string_view name, ReportProcedure fn) {
    const auto& known = KnownReportProcedures();
    // The name is checked before the empty-function case, so even removing a registration throws
    // for an unknown name.
    if (std::find(known.begin(), known.end(), name) == known.end())
        throw kel::Error("registerReportProcedure: \"" + std::string(name) +
                         "\" is not a report procedure of the router's tables");
    if (!fn) {
        registry().erase(std::string(name));
        return;
    }
    registry()[std::string(name)] = std::move(fn);
}

// The pointer leads into the map. It survives the registration of other names, but removing this
// name or clearing the registry leaves it dangling.
const ReportProcedure* findReportProcedure(std::string_view name) {
    auto& r = registry();
    auto it = r.find(name);
    return it == r.end() ? nullptr : &it->second;
}

void clearReportProcedures() { registry().clear(); }

// A null function pointer becomes an empty ReportProcedure and so removes the name. In a
// namespace-scope registrar an unknown name throws during static initialization, which terminates
// the process.
ReportProcedureRegistrar::ReportProcedureRegistrar(std::string_view name, void (*fn)(TypeRptJobParms&)) {
    registerReportProcedure(name, fn);
}

ReportServices& services() {
    static ReportServices s;
    return s;
}

ReportNotAvailable::ReportNotAvailable(const std::string& name)
    : kel::Error(name + ": this report is not available yet"), name_(name) {}

void ReportIsNotAvailable(const std::string& name) {
    kel::ui::Message m;
    m.id = "entry.notavailable";
    m.caption = kel::dict::SYSTEMID::RECORD.Caption;
    m.text = name + ": this report is not available yet.";
    m.icon = kel::ui::Hand;
    m.buttons = kel::ui::OK;
    kel::ui::current().message(m);
    throw ReportNotAvailable(name);
}

void CallBalanceReportWizard(BYTE totals945) {
    // Calling an empty std::function would throw std::bad_function_call. ReportIsNotAvailable does
    // not return, so the call below it runs only with a filled slot; the other Call functions rely
    // on the same order.
    if (!services().BalanceReportWizard) ReportIsNotAvailable("BalanceReportWizard");
    services().BalanceReportWizard(totals945);
}
void CallMagLogReportWizard() {
    if (!services().MagLogReportWizard) ReportIsNotAvailable("MagLogReportWizard");
    services().MagLogReportWizard();
}
void CallImpFilerReport(LONG impSessionID) {
    if (!services().ImpFilerReport) ReportIsNotAvailable("ImpFilerReport");
    services().ImpFilerReport(impSessionID);
}
void CallSBLoopControl(LONG upSessionID, std::string_view pdfName, BYTE print) {
    if (!services().SBLoopControl) ReportIsNotAvailable("SBLoopControl");
    services().SBLoopControl(upSessionID, pdfName, print);
}
void CallUploadSummaryRpt(LONG sessionID, BYTE askPreview, BYTE reprint, BYTE fromWizard) {
    if (!services().UploadSummaryRpt) ReportIsNotAvailable("UploadSummaryRpt");
    services().UploadSummaryRpt(sessionID, askPreview, reprint, fromWizard);
}
void CallUploadBulkTinSummaryRpt(LONG sessionID, BYTE askPreview, BYTE reprint, BYTE fromWizard) {
    if (!services().UploadBulkTinSummaryRpt) ReportIsNotAvailable("UploadBulkTinSummaryRpt");
    services().UploadBulkTinSummaryRpt(sessionID, askPreview, reprint, fromWizard);
}
void CallStateQTRReport(void* stateQtrQueue, BYTE detail) {
    if (!services().StateQTRReport) ReportIsNotAvailable("StateQTRReport");
    services().StateQTRReport(stateQtrQueue, detail);
}

}  // namespace kel::base
