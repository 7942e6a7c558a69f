#pragma once
// The tables through which the router and the dispatcher reach the report procedures, wizards
// and loops of the other subsystems.
//
// The router's tables come from the form catalog (form_catalog.h): which report procedure (by
// name) serves each form type, and which transaction report serves each form type in the
// transaction modes 32 to 38. The procedures themselves are registered by name from the
// subsystems that build them, either at load with
//
//     KEL_REPORT_PROCEDURE(Form1098E_RptEx);   // registered as "Form1098E_RptEx"
//
// (at namespace scope, in the namespace of the function) or by an explicit
// registerReportProcedure() call. A name that is in the tables but has no procedure registered
// yet is answered the way the router answers a form type without a report procedure; the router
// never pretends a report ran.
//
// The wizards and loops of the balancing and filing reports, and the three reports the host
// calls directly, sit in services(): an empty slot makes the request show "... is not available
// yet" and leave with ReportNotAvailable.
//
// Registration happens at load or in a test's set-up, before any report runs; the tables are not
// locked.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "reports/base/job_record.h"
#include "platform/runtime/error.h"

namespace kel::base {

using ReportProcedure = std::function<void(TypeRptJobParms&)>;

// The report procedure's name for a form type, "" when the form type has none. Form type 20 is
// served by "FormW2_RptExSQL" with useSql and "FormW2_RptEx" without.
std::string_view ReportProcedureName(BYTE formType, bool useSql);
// The transaction report's name for a form type in the transaction modes, "" when none
// ("AgW2_Rpt" for form type 20 only with useSql).
std::string_view TransactionReportName(BYTE formType, bool useSql);
// Every name of the two tables (for the registration check and the host's listing).
const std::vector<std::string_view>& KnownReportProcedures();

// Registers (or replaces) the procedure of a name from the tables; kel::Error for a name that
// is in neither table. An empty function removes the registration.
void registerReportProcedure(std::string_view name, ReportProcedure fn);
// The registered procedure of a name, or null.
const ReportProcedure* findReportProcedure(std::string_view name);
// Removes every registration (tests).
void clearReportProcedures();

struct ReportProcedureRegistrar {
    ReportProcedureRegistrar(std::string_view name, void (*fn)(TypeRptJobParms&));
};
#define KEL_REPORT_CONCAT_(a, b) a##b
#define KEL_REPORT_CONCAT(a, b) KEL_REPORT_CONCAT_(a, b)
// The procedure's name is the function's own name.
#define KEL_REPORT_PROCEDURE(fn) \
    static const ::kel::base::ReportProcedureRegistrar KEL_REPORT_CONCAT(kelReportProcedure_, __LINE__){#fn, fn}

// The wizards, loops and directly called reports of the other subsystems, by their names.
struct ReportServices {
    std::function<void(BYTE totals945)> BalanceReportWizard;
    std::function<void()> MagLogReportWizard;
    std::function<void(LONG impSessionID)> ImpFilerReport;
    std::function<void(LONG upSessionID, std::string_view pdfName, BYTE print)> SBLoopControl;
    std::function<void(LONG sessionID, BYTE askPreview, BYTE reprint, BYTE fromWizard)> UploadSummaryRpt;
    std::function<void(LONG sessionID, BYTE askPreview, BYTE reprint, BYTE fromWizard)> UploadBulkTinSummaryRpt;
    std::function<void(void* stateQtrQueue, BYTE detail)> StateQTRReport;
};
ReportServices& services();

// The request text of the service-bureau loops (UPLOOP, WEBLOOP): the upload session in its first
// 12 characters, one separating character, and from there on the name of the merged PDF.
inline constexpr std::size_t kLoopSessionChars = 12;
inline constexpr std::size_t kLoopPdfNameStart = kLoopSessionChars + 1;
inline constexpr std::size_t kLoopPdfNameChars = 255;  // the longest name the loop is given

// A report that this build does not hold: the user was told "<name>: this report is not
// available yet." and the request ended.
class ReportNotAvailable : public kel::Error {
public:
    explicit ReportNotAvailable(const std::string& name);
    const std::string& name() const noexcept { return name_; }

private:
    std::string name_;
};
// Shows the message (prompt id "entry.notavailable") and throws ReportNotAvailable.
[[noreturn]] void ReportIsNotAvailable(const std::string& name);

// The calls of the dispatcher and the exports: the registered service, or ReportIsNotAvailable.
void CallBalanceReportWizard(BYTE totals945);
void CallMagLogReportWizard();
void CallImpFilerReport(LONG impSessionID);
void CallSBLoopControl(LONG upSessionID, std::string_view pdfName, BYTE print);
void CallUploadSummaryRpt(LONG sessionID, BYTE askPreview, BYTE reprint, BYTE fromWizard);
void CallUploadBulkTinSummaryRpt(LONG sessionID, BYTE askPreview, BYTE reprint, BYTE fromWizard);
void CallStateQTRReport(void* stateQtrQueue, BYTE detail);

}  // namespace kel::base
