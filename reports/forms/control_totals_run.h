#pragma once
// The control-totals family of the report run (reports/run/report_run.h): one run of the shared
// control-totals procedure over a member's form table. Members' hooks (control_totals.h) receive
// the run and may read and change what is public here; the routines answer a BYTE as the run's
// routines do: 0 go on, nonzero = ProcedureReturn has run and the procedure returns at once.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/pdf_report.h"
#include "pdf/type_parms_pdf.h"
#include "platform/dict/barcode.h"
#include "platform/dict/dict.h"
#include "platform/dict/recip.h"
#include "platform/dict/tin.h"
#include "platform/dict/validation.h"
#include "platform/querywizard/querywizard.h"
#include "platform/reportengine/progress.h"
#include "platform/reportengine/report.h"
#include "platform/runtime/bind.h"
#include "platform/runtime/decimal.h"
#include "reports/forms/control_totals.h"
#include "reports/run/report_run.h"
#include "reports/run/totals.h"

namespace kel::reports {

inline constexpr int kTotalSlots = 50;
using TotalsArray = TotalsSlots<kTotalSlots, 21>::Array;  // slot 0 unused: slots are 1..50

// A field's text without its leading and trailing blanks (what the detail lines test and show).
std::string Trimmed(std::string_view s);
// Empty or blanks only (a missing TIN, an empty box text).
inline bool Blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

class ControlTotalsRun : public ReportRun {
public:
    ControlTotalsRun(const ControlTotalsMember& member, TypeRptJobParms& job);
    ~ControlTotalsRun() override;

    // ---- what hooks may use ------------------------------------------------------------------
    // (and the run's own accessors: report(), reportOpen(), showPreview(), ...)
    const ControlTotalsMember& member() const { return member_; }
    TypeRptJobParms& job() { return JobParm; }
    dict::File& formFile() { return form_; }  // the form file (its record is FORM<...>:RECORD)
    dict::Record& record() { return form_.record(); }
    dict::RecipClass& recipient() { return CurrentRcp; }
    // The current filer's totals slots; a totals step adds to them (AddToSlot).
    TotalsArray& totalForBox() { return TotalForBox; }
    LONG totalFormCount() const { return TotalFormCount; }
    LONG filerCount() const { return FilerCount; }
    LONG filterSessionID() const { return FilterSessionID; }
    // The selection text of the page header (CSTRING(101): a longer text is cut).
    std::string reportQuery() const { return ReportQuery.str(); }
    void setReportQuery(std::string_view text) { ReportQuery = text; }
    void setTypeOfCorrection(std::string_view text) { TypeOfCorrection = text; }
    // The status part of the view's filter (STRING(4096)), as the mode left it.
    const std::string& queryFilter() const { return QueryFilter; }
    void setQueryFilter(std::string text) { QueryFilter = std::move(text); }

    // ---- routines ----------------------------------------------------------------------------
    BYTE BindFilterVars();
    BYTE InitQueryWizard();
    BYTE FillQueryFields();
    BYTE GetFilerInfo();

private:
    // The family's steps of the run.
    BYTE Prepare() override;
    BYTE ChoosePreview() override;
    BYTE BeforeReading() override;
    void OpenSource() override;
    int NextRecord() override;
    Verdict CheckRecord() override;
    void ReportOpening() override;
    std::string PdfSubject() override;
    BYTE DetailStep() override;
    void WindowClosing() override;
    BYTE EndOfData() override;
    AutomaticPdf AutomaticOutput() override;
    std::optional<std::string> StreamedPdfFile() override;
    dict::File* PrimaryFile() override { return &form_; }
    void CloseFiles() override;
    void Release() override;

    // The form fields the run reads (its view reads only these; TotalsStep's, the recipient
    // lines', the checks', the layout's controls' and the hooks').
    std::vector<std::string> FieldsRead();
    void TotalsStep();
    void PrintFindings();
    BYTE FilerBreak();
    void CorrectionText();

    // Naming: the procedure's own variables keep their names (JobParm, TotalForBox, ReportQuery
    // ...); what the run adds of its own ends in '_'; hooks reach either through the accessors.
    const ControlTotalsMember& member_;
    TypeRptJobParms& JobParm;
    dict::File& form_;

    TotalsArray TotalForBox{};
    TotalsArray GrandTotals{};
    LONG TotalFormCount = 0;
    LONG FilerCount = 0, LastFilerID = 0, FilerIDToFind = 0;
    rt::CString<41> FlrLine1, FlrLine2, FlrLine3, FlrTinLine;
    rt::CString<101> ReportQuery;
    rt::String<15> DisplayStatus;
    rt::String<25> TypeOfCorrection;
    rt::String<40> FieldName;
    rt::String<255> Message;
    std::string QueryFilter;            // STRING(4096): checked against that width where it is set
    std::string StateFilter;
    std::vector<dict::Value> stateFilterParams_;  // the bound values of StateFilter's ? marks
    LONG FilterSessionID = 0;
    dict::RecipClass CurrentRcp;
    dict::TinClass FilerTin, RecipientTin;
    dict::BarcodeClass PageBarcode;
    qw::TCQW::FieldsQueue QueryFields;
    qw::QueryWizardFeatures QueryFeatures;
    std::string QueryIniName;
    std::string QueryLabel;
    BYTE QueryFlags = 0;
    LONG QueryError = 0;
    BYTE ValidationResult = 0;
    BYTE FilesOpened = 0;

    std::unique_ptr<ControlTotalsHooks> hooks_;
    std::unique_ptr<dict::View> view_;
    dict::ProfileManager& access_;
    dict::StatesSnapshot states_;  // the States table as the run found it, read once
    // The fields of the form read for every form, bound to their positions once.
    struct FormFields {
        dict::FieldAt FormStatus{"FormStatus"}, TaxRecID{"TaxRecID"}, FilerID{"FilerID"}, FilerDept{"FilerDept"},
            CorrectionParentID{"CorrectionParentID"}, Void{"Void"}, TypeOfCorrection{"TypeOfCorrection"},
            CorrCode1{"CorrCode1"}, CorrCode2{"CorrCode2"}, CorrCode3{"CorrCode3"}, Corrected{"Corrected"},
            DateCorrected{"DateCorrected"}, RcpTIN{"RcpTIN"}, RcpTinType{"RcpTinType"};
    } fields_;
    struct SlotFields {  // member_.totals' fields, slot by slot
        dict::FieldAt field, operand, unlessSet;
    };
    std::vector<SlotFields> totalsFields_;
    std::string formName_;  // GetFormName of the job's form type
};

}  // namespace kel::reports
