#include "reports/base/report_registry.h"

#include <algorithm>
#include <map>

#include "platform/dict/globals.h"
#include "platform/ui/ui.h"

namespace kel::base {
namespace {

struct FormRoute {
    BYTE formType;
    std::string_view procedure;
};
constexpr FormRoute kFormTable[] = {
    {1, "Form1098_RptEx"},     {2, "Form1099A_RptEx"},    {3, "Form1099B_RptEx"},    {4, "Form1099C_RptEx"},
    {5, "Form1099DIV_RptEx"},  {6, "Form1098E_RptEx"},    {7, "Form1099G_RptEx"},    {8, "Form1099Int_RptEx"},
    {9, "Form1099LTC_RptEx"},  {10, "Form1099Misc_RptEx"}, {11, "Form1099MSA_RptEx"}, {12, "Form1099OID_RptEx"},
    {13, "Form1099PATR_RptEx"}, {14, "Form1099R_RptEx"},  {15, "Form1099S_RptEx"},   {16, "Form1098T_RptEx"},
    {17, "Form5498_RptEx"},    {18, "Form5498MSA_RptEx"}, {19, "FormW2G_RptEx"},     {20, "FormW2_RptEx"},
    {22, "Form1042S_RptEx"},   {23, "Form1099Q_RptEx"},   {24, "Form1099Cap_RptEx"}, {25, "Form1099H_RptEx"},
    {26, "Form5498ESA_RptEx"}, {27, "Form1098C_RptEx"},   {29, "Form3921_RptEx"},    {30, "Form3922_RptEx"},
    {32, "Form1099K_RptEx"},   {38, "Form8966_RptEx"},    {47, "Form1098F_RptEx"},
};
constexpr std::string_view kW2Sql = "FormW2_RptExSQL";

// In the router's order of tests.
constexpr FormRoute kTransactionTable[] = {
    {8, "Ag1099Int_Rpt"}, {10, "Ag1099Misc_Rpt"}, {14, "Ag1099R_Rpt"},
    {9, "Ag1099Ltc_Rpt"}, {17, "Ag5498_Rpt"},     {19, "AgW2G_Rpt"},
};
constexpr std::string_view kW2Transactions = "AgW2_Rpt";

std::map<std::string, ReportProcedure, std::less<>>& registry() {
    static std::map<std::string, ReportProcedure, std::less<>> r;
    return r;
}

}  // namespace

std::string_view ReportProcedureName(BYTE formType, bool useSql) {
    if (formType == 20 && useSql) return kW2Sql;
    for (const auto& r : kFormTable)
        if (r.formType == formType) return r.procedure;
    return {};
}

std::string_view TransactionReportName(BYTE formType, bool useSql) {
    if (formType == 20) return useSql ? kW2Transactions : std::string_view{};
    for (const auto& r : kTransactionTable)
        if (r.formType == formType) return r.procedure;
    return {};
}

const std::vector<std::string_view>& KnownReportProcedures() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> n;
        for (const auto& r : kFormTable) n.push_back(r.procedure);
        n.push_back(kW2Sql);
        for (const auto& r : kTransactionTable) n.push_back(r.procedure);
        n.push_back(kW2Transactions);
        return n;
    }();
    return names;
}

void registerReportProcedure(std::string_view name, ReportProcedure fn) {
    const auto& known = KnownReportProcedures();
    if (std::find(known.begin(), known.end(), name) == known.end())
        throw kel::Error("registerReportProcedure: \"" + std::string(name) +
                         "\" is not a report procedure of the router's tables");
    if (!fn) {
        registry().erase(std::string(name));
        return;
    }
    registry()[std::string(name)] = std::move(fn);
}

const ReportProcedure* findReportProcedure(std::string_view name) {
    auto& r = registry();
    auto it = r.find(name);
    return it == r.end() ? nullptr : &it->second;
}

void clearReportProcedures() { registry().clear(); }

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
