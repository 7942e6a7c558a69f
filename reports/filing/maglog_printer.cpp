/*
 * Prints the e-file log report from MagLog records, one call of ProcessLogRecord per log, with
 * headings and totals at each change of form type, TIN or PCode. Attach must come before the first
 * log, and PrintClosingBands after the last. Changes are found by comparing the log with
 * LastFormType, LastEIN and LastPCode, which the previous call left behind. Each log goes into
 * three totals sets that differ in when they are printed and cleared. The field queue supplies the
 * column headings and decides how many amount columns show.
 */
#include <algorithm>
#include "platform/runtime/values.h"
#include <string_view>

#include "reports/base/library.h"
#include "reports/base/support_text.h"
#include "platform/dict/dict.h"
#include "platform/dict/globals.h"
#include "platform/glo/glo.h"
#include "platform/runtime/dates.h"
#include "platform/runtime/picture.h"
#include "reports/run/totals.h"
#include "platform/ui/ui.h"
#include "reports/filing/filing_support.h"
#include "reports/filing/maglog_report.h"
#include "platform/runtime/outcome.h"

namespace kel::reports::filing {

namespace {

// An empty text counts as blank, like one made of spaces.
bool isBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// A field in the queue takes up a heading column, so leaving these names out moves the later
// fields one column to the left.
constexpr const char* kFieldsLeftOut[] = {"OilGasAmt1", "OilGasAmt2", "OilGasAmt3", "XtraAmt1", "BoxXAmt"};

std::string columnLabel(const char* prefix, int column) { return std::string(prefix) + std::to_string(column); }

// Copies the current MagLog record, "Amount1" to "Amount19" into slots 1 to 19, so later steps do
// not depend on the record buffer for the amounts.
LogAmounts CurrentLogAmounts() {
    const dict::Record& log = dict::file("MagLog").record();
    LogAmounts a;
    a.FormType = static_cast<BYTE>(log.getLong("FormType"));
    a.PayeeCount = static_cast<LONG>(log.getLong("FormCount"));
    for (int k = 1; k <= kLogAmounts; ++k) a.Amount[static_cast<std::size_t>(k)] = log.getDecimal("Amount" + std::to_string(k));
    return a;
}

// The three totals bands and the column prefix of their amounts.
struct TotalsBand {
    const char* band;
    const char* prefix;
};
// A prefix plus a column number makes the field label: column 3 of the form totals is
// "?BOXTOTAL2_3", and number 25 is the form count.
constexpr TotalsBand kFormTotals{"?REPORTTOTALS:3", "?BOXTOTAL2_"};
constexpr TotalsBand kFormEinTotals{"?REPORTTOTALS:4", "?BOXTOTAL3_"};
constexpr TotalsBand kLogLine{"?LOGLINE", "?BOXTOTAL4_"};

}  // namespace

// Lists the active amount fields of a form type for one tax year, in key order. Entry n becomes
// the heading of column n + 1, so the order has to match the columns in the table behind
// LogColumnsOf. If the table cannot be positioned, the list is empty and no amount column shows.
std::vector<FieldQueueEntry> BuildFieldQueue(BYTE formType, LONG taxYear) {
    std::vector<FieldQueueEntry> queue;
    OpenedFile opened("SysFormFields");
    dict::File& fields = *opened;
    fields.record().clear();
    fields.record().setLong("FormID", formType);
    fields.record().setText("ShortDesc", "");
    if (fields.set("BY_FORMIDSHORTDESC") != dict::kNoError) return queue;
    LONG recordNo = 0;
    while (fields.next() == dict::kNoError) {
        // Counts rejected records too, so RECID rises in reading order but may have gaps: if the
        // third of four records is rejected, the entries carry 1, 2 and 4.
        ++recordNo;
        const dict::Record& r = fields.record();
        // A record of another form is passed over and does not end the list; reading goes on until
        // next() reports something other than success.
        if (r.getLong("FormID") != formType) continue;
        // Both ends belong to the range: a field valid from 2020 through 2022 is taken for 2020
        // and for 2022.
        if (taxYear < r.getLong("YearFrom") || taxYear > r.getLong("YearThru")) continue;
        if (r.getText("FieldStatus") != "A" || r.getText("AmountStatus") != "A") continue;
        std::string name = r.getText("FieldName");
        if (formType == 24 && name == "Box3Num") continue;
        if (std::find(std::begin(kFieldsLeftOut), std::end(kFieldsLeftOut), name) != std::end(kFieldsLeftOut)) continue;
        queue.push_back({name, std::string(rt::utf8First(r.getText("Description"), 38)), recordNo});
    }
    std::stable_sort(queue.begin(), queue.end(), [](const auto& a, const auto& b) { return a.RECID < b.RECID; });
    return queue;
}

// The type must match the single letter exactly, while trailing blanks of the correction code are
// cut: "C" with "G " gives "G Corrections". An unlisted type is shown in the text, so it can be
// seen on the report.
std::string TransTypeText(std::string_view type, std::string_view corrCode) {
    std::string code = TrimmedRight(std::string(corrCode));
    if (type == "O") return "Original";
    if (type == "C") return code + " Corrections";
    if (type == "X") return code + " Repl/Corr";
    if (type == "R") return "Repl/Orig";
    if (type == "T") return "Test";
    return "*Unknown: " + std::string(type);
}

MagLogPrinter::MagLogPrinter(MagLogReportParameters parameters) : p_(std::move(parameters)) {
    tin_.Init();
    ClearBoxTotals(BOXTOTAL4);
    ClearBoxTotals(BOXTOTAL3);
    ClearBoxTotals(BOXTOTAL2);
}

// Keeps a pointer to the report, which must outlive the printing, and sets the values that stay
// the same for the whole run.
void MagLogPrinter::Attach(re::Report& report) {
    report_ = &report;
    report.setValue("?REPORTTITLE", "MagLog Report");
    report.setValue("?LOCGROUPBY", p_.GenAddlSubtotsByEIN == 1 ? "Form,EIN,PCode" : "Form,EIN");
    static constexpr const char* kSelection[] = {"", "Selected filers by PCode", "Selected filers by EIN",
                                                 "Selected form types", "Selected sessions"};
    // The text is picked by ReportType, so 3 gives "Selected form types"; a number above 4 has no
    // entry and gives an empty text.
    report.setValue("?SELECTRECORDSTRING", p_.ReportType <= 4 ? kSelection[p_.ReportType] : "");
    report.setValue("?REPORTRUNDATE", static_cast<int64_t>(rt::today()));
    report.setValue("?TAXYEAR", static_cast<int64_t>(dict::GLO::DisplayTaxYear));
    report.setValue("?PDATEFROM", static_cast<int64_t>(p_.PDateFrom));
    report.setValue("?PDATETHRU", static_cast<int64_t>(p_.PDateThru));
    SetHeadings();
}

// Does nothing before Attach. It sets all 24 descriptions, empty ones included, so that a form
// type with fewer fields does not keep the headings of the one before.
void MagLogPrinter::SetHeadings() {
    if (report_ == nullptr) return;
    report_->setValue("?CURRENTFORMNAME", CurrentFormName);
    report_->setValue("?CURRENTFORMNAME:2", CurrentFormName);
    for (int c = 1; c <= kAmountColumns; ++c) report_->setValue(columnLabel("?BOXDESC", c), BOXDESC[static_cast<std::size_t>(c)]);
}

void MagLogPrinter::PrintBand(const char* label) { report_->printBand(label); }

// The values must be set before the band is printed. Column 25 is set apart from the amounts
// because it holds the form count.
void MagLogPrinter::PrintTotals(const char* band, const char* prefix, const BoxTotals& totals) {
    for (int c = 1; c <= kAmountColumns; ++c) report_->setValue(columnLabel(prefix, c), totals[static_cast<std::size_t>(c)].value());
    report_->setValue(columnLabel(prefix, kFormCountColumn), totals[kFormCountColumn].value());
    PrintBand(band);
}

// Turns the queue into headings, or refuses a form type with more fields than columns: 24 still
// fit, 25 do not. The headings are cleared first, so after a refusal they are empty. CurFormType
// must already be the new type, as the messages name it.
bool MagLogPrinter::CheckFieldCount() {
    for (auto& d : BOXDESC) d.clear();
    if (FieldQueue.size() > static_cast<std::size_t>(kAmountColumns)) {
        std::string formName = glo::GetFormName(CurFormType);
        base::Trace(">>>>>>>>>>ERROR: " + formName + " - Max BoxDesc = " + std::to_string(kAmountColumns) +
                     ", FieldQueue Recs = " + std::to_string(FieldQueue.size()));
        ui::message("maglog.toomanyfields",
                    "Unable to process " + formName + " - too many fields." + "||Report cancelled, please contact:" + "|" +
                        "\t" + base::SupportText(),
                    dict::SYSTEMID::RECORD.Caption, ui::Icon::Stop);
        rt::noteFailure("Unable to process " + formName + " - too many fields.");
        return false;
    }
    // The queue counts from 0 and the headings from 1; BOXDESC[0] stays empty.
    for (std::size_t n = 0; n < FieldQueue.size(); ++n) BOXDESC[n + 1] = FieldQueue[n].DESCRIPTION;
    return true;
}

void MagLogPrinter::ShowUsedColumns() {
    // HideAllColumns, then the used ones shown again; the headings are never hidden.
    auto used = static_cast<int>(FieldQueue.size());
    // With 5 fields, columns 1 to 5 show and 6 to 24 are hidden in all three bands. Columns are
    // also shown again here, since the form type before may have had fewer. The form count, column
    // 25, is not touched.
    for (const TotalsBand& b : {kFormTotals, kFormEinTotals, kLogLine})
        for (int c = 1; c <= kAmountColumns; ++c) report_->setHidden(columnLabel(b.prefix, c), c > used);
}

// Handles one log in a fixed order: totals of the finished form type, headings, adding the
// amounts, the log line, and last the values for the next comparison. MagLog and the matching
// Filers record must both be current on entry. TooManyFields returns before the amounts are added
// and before the Last values change.
MagLogPrinter::Step MagLogPrinter::ProcessLogRecord() {
    const dict::Record& log = dict::file("MagLog").record();
    dict::File& filers = dict::file("Filers");
    const LogAmounts amounts = CurrentLogAmounts();

    CurrentFormName = glo::GetFormName(amounts.FormType);
    MagLogID = static_cast<LONG>(log.getLong("MagLogID"));
    GTotalForms_ += amounts.PayeeCount;
    SessionStatus = TransTypeText(log.getText("TransType"), log.getText("CorrCode"));
    CurFormType = amounts.FormType;

    // TIN and PCode are copied now because the fetch below clears and refills the Filers record.
    std::string tin = filers.record().getText("TIN");
    std::string pcode = filers.record().getText("PCode");
    // The first log continues nothing, also when its TIN and PCode are blank (a filer gone).
    const bool first = LastFormType == 0;
    if (CurFormType != LastFormType) {
        if (LastFormType != 0) {
            // The old totals have to print before ShowUsedColumns adapts the bands to the new form
            // type's number of fields.
            PrintTotals(kFormEinTotals.band, kFormEinTotals.prefix, BOXTOTAL3);
            ClearBoxTotals(BOXTOTAL3);
            ClearBoxTotals(BOXTOTAL4);
            PrintTotals(kFormTotals.band, kFormTotals.prefix, BOXTOTAL2);
            ClearBoxTotals(BOXTOTAL2);
        }
        FieldQueue = BuildFieldQueue(CurFormType, dict::GLO::DisplayTaxYear);
        if (!CheckFieldCount()) return Step::TooManyFields;
        ShowUsedColumns();
        if (LastFormType != 0) PrintBand("?PAGEBREAKBAND");
        SetHeadings();  // the new form type's page starts with its own headings
        // A filer that goes on into the new form type gets a "(cont)" heading with the TIN
        // formatted earlier. The test for a new filer below then fails, so it is neither headed
        // nor counted twice.
        if (!first && tin == LastEIN) {
            Header1Str = "Filer: " + FormattedFilerTIN + " (cont)";
            report_->setValue("?HEADER1STR", Header1Str);
            PrintBand("?FILERHEADING");
        }
        if (!first && p_.GenAddlSubtotsByEIN == 1 && pcode == LastPCode) {
            Header2Str = "PCode: " + pcode + " (cont)";
            report_->setValue("?HEADER2STR", Header2Str);
            PrintBand("?PCODEHEADING");
        }
    }
    // GTotalFilers_ goes up here at each change of TIN between neighbouring logs.
    if (first || tin != LastEIN) {
        // The Form/EIN totals stay open over the filers of a form type: they print at the form
        // change and at the end, covering every filer of the form type.
        LONG filerID = static_cast<LONG>(log.getLong("FilerID"));
        filers.record().clear();
        filers.record().setLong("FilerID", filerID);
        if (filers.fetch("BY_FILERID") == dict::kNoError) {
            tin_.Process(filers.record().getText("TIN"), static_cast<std::uint8_t>(filers.record().getLong("TinType")));
            FormattedFilerTIN = TrimmedRight(tin_.GetFormatted());
        } else {
            // Without this the heading would show the TIN of the filer before.
            FormattedFilerTIN.clear();
        }
        Header1Str = "Filer: " + FormattedFilerTIN;
        report_->setValue("?HEADER1STR", Header1Str);
        PrintBand("?FILERHEADING");
        ++GTotalFilers_;
    }
    if (p_.GenAddlSubtotsByEIN == 1 && (first || pcode != LastPCode)) {
        std::string name2 = filers.record().getText("Name2");
        std::string name = filers.record().getText("Name");
        // Name2 goes before Name, and with both blank the heading is the PCode alone.
        Header2Str = !isBlank(name2) ? "PCode: " + pcode + " - " + name2
                     : !isBlank(name) ? "PCode: " + pcode + " - " + name
                                      : "PCode: " + pcode;
        report_->setValue("?HEADER2STR", Header2Str);
        PrintBand("?PCODEHEADING");
    }
    AddLogToBoxTotals(BOXTOTAL4, amounts);
    AddLogToBoxTotals(BOXTOTAL3, amounts);
    AddLogToBoxTotals(BOXTOTAL2, amounts);
    // With this option BOXTOTAL4 is printed and cleared after each log, so it holds the amounts of
    // just that log.
    if (p_.GenAddlSubtotsByEIN == 1) {
        report_->setValue("?MAGLOGID", static_cast<int64_t>(MagLogID));
        report_->setValue("?SESSIONSTATUS", SessionStatus);
        PrintTotals(kLogLine.band, kLogLine.prefix, BOXTOTAL4);
        ClearBoxTotals(BOXTOTAL4);
    }
    // Set last, because the comparisons above need the values of the log before. A LastFormType of
    // 0 stands for no log yet.
    LastFormType = CurFormType;
    LastPCode = pcode;
    LastEIN = tin;
    return Step::Printed;
}

void MagLogPrinter::PrintClosingBands() {
    // The report totals print with 14 positions: a count wider than that is refused before any
    // closing band, never printed as '#'.
    for (const auto& [what, count] : {std::pair<const char*, std::int64_t>{"Total Forms", GTotalForms_},
                                      std::pair<const char*, std::int64_t>{"Total Filers", GTotalFilers_}})
        if (rt::formatPicture("@n14", count).find_first_not_of('#') == std::string::npos)
            throw TotalsOverflow(std::string(what) + ": " + std::to_string(count) + " does not fit 14 positions");
    PrintTotals(kFormEinTotals.band, kFormEinTotals.prefix, BOXTOTAL3);
    PrintTotals(kFormTotals.band, kFormTotals.prefix, BOXTOTAL2);
    // Emptied before the page break so that SetHeadings blanks the form name and column headings
    // for the report totals, which belong to no single form type.
    for (auto& d : BOXDESC) d.clear();
    CurrentFormName.clear();
    PrintBand("?PAGEBREAKBAND");
    SetHeadings();
    report_->setValue("?GTOTALFORMS", static_cast<int64_t>(GTotalForms_));
    report_->setValue("?GTOTALFILERS", static_cast<int64_t>(GTotalFilers_));
    PrintBand("?REPORTTOTALS:2");
}

void MagLogPrinter::PrintCancelled() { PrintBand("?REPORTCANCELLED"); }

}  // namespace kel::reports::filing
