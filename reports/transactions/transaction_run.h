#pragma once
// One run of the transaction summary report: the shared report run (reports/run) with the
// family's print options, selection, breaks and totals. Members' hooks (transaction_member.h)
// receive the run and may use what is public here.
#include <memory>
#include <string>

#include "platform/dict/dict.h"
#include "reports/run/report_run.h"
#include "reports/transactions/transaction_lines.h"
#include "reports/transactions/transaction_member.h"

namespace kel::reports::transactions {

class TransactionRun : public ReportRun, private BreakBands {
public:
    TransactionRun(const TransactionMember& member, TypeRptJobParms& job);
    ~TransactionRun() override;

    // ---- what hooks may use ------------------------------------------------------------------
    const TransactionMember& member;
    TypeRptJobParms& JobParm;
    dict::File& form;  // the form table (alias A); its record holds the row's form
    dict::File& ag;    // the transaction table (alias B); its record holds the row's transaction
    TransactionBreaks breaks;

    // The run's texts that the layout shows by name.
    std::string ReportModeDesc;  // CSTRING(101)
    std::string FlrPCodeHdr;     // CSTRING(26)
    std::string FilerAddress;    // CSTRING(41): the filer address line
    std::string RcpFullName;     // CSTRING(61)
    std::string AgDetailStat;    // CSTRING(13)
    BYTE AgTransQtr = 0;

    void PrintBand(const std::string& band) { report().printBand(band); }

protected:
    BYTE Prepare() override;
    BYTE ChoosePreview() override;
    BYTE BeforeReading() override;
    void OpenSource() override;
    int NextRecord() override;
    void ReportOpening() override;
    BYTE DetailStep() override;
    BYTE EndOfData() override;
    dict::File* PrimaryFile() override { return &form; }
    // A summary of many thousand pages is mostly wanted as a PDF: its pages are drawn into one
    // while the report runs, so the previewer's "Print to PDF now" only writes the file.
    bool DrawPdfAhead() override { return true; }
    void CloseFiles() override;

private:
    void BindNames();
    // The fields of the form and of the transaction row the view reads (see the .cpp).
    void ChooseFieldsRead(dict::View& view);
    // Prints `band` with the form record's `field` set to `value`, then restores the row's own.
    void PrintFor(const char* field, LONG value, const char* band);
    // BreakBands
    void FilerHeader(LONG filerID, bool totalsOnly) override;
    void RecipientHeader(bool printBand) override;
    void RecipientFooter(LONG taxRecID) override;
    void FilerFooter(LONG filerID) override;

    // The fields each row is read by, found once.
    struct RowFields {
        dict::FieldAt filerID{"FilerID"}, taxRecID{"TaxRecID"}, status{"Status"}, acctgDate{"AcctgDate"};
        std::vector<dict::FieldAt> amounts;  // member.amounts, in order
    } fields_;
    std::vector<SlotAmount> amounts_;  // the row's amounts, kept from row to row
    std::unique_ptr<TransactionHooks> hooks_;
    std::unique_ptr<dict::View> view_;
    bool filesOpened_ = false;
    bool pageBeforeFilers_ = true;  // a new page for every filer after the first
    int filersPrinted_ = 0;
};

}  // namespace kel::reports::transactions
