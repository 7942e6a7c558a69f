#pragma once
// The transaction lines of the control-totals reports whose forms keep child transaction rows
// (1099-LTC, and the 1099-INT, -R, W-2G, -MISC, 5498 and SQL W-2 reports): directly under each
// printed form, one ?AG_DETAIL line per transaction row of that form, counted into one slot of
// the filer's totals.
//
// One TransactionLines object belongs to one report run:
//
//   TransactionLinesMember t = CatalogTransactionLines("Form1099LTC_RptEx");  // its table
//   t.counterSlot = 14; ...
//   TransactionLines lines(t);
//   lines.Open();                                   // start-up, after the form file is open
//   lines.SetCountLine(report, useSql, printTransactions);   // OpenReport
//   lines.PrintTransactionLines(report, form.getLong("TaxRecID"), job, useSql,
//                               [&] { TotalForBox[14] += 1; });   // per form taken in
//
// What a caller may rely on:
// - Nothing is read when PrintTotalsOnly is set or PrintTransactions is 0: no line, no count.
// - Otherwise the transaction file is positioned afresh on BY_PARENTTAXRECID at the form's first
//   row and read in key order until a row of another parent, the end of the data or a failed
//   read; so two forms whose rows lie next to each other each list exactly their own rows.
// - Each listed row is counted (countRow) and printed, a deleted row (status byte not 0) too:
//   its date column shows "*DELETED*". A live row shows its accounting date through @D2 (blank
//   when the row has none) or, in a member that prints no date, nothing.
// - The line's controls are set by label: ?<PREFIX>:SEQID, ?AGDETAILSTAT and one
//   ?<PREFIX>:<FIELD> per amount column (?AG1099LTC:BOX1AMT), <PREFIX> being the transaction
//   table's record prefix.
// - A failed read ends the current form's listing; the error is left on the thread's error
//   status (ErrorStatusClass) with the table's name, as the file managers report, and the run
//   goes on with the next form.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/reportengine/report.h"
#include "platform/runtime/values.h"

namespace kel::reports {

struct TransactionLinesMember {
    std::string table;                     // "Ag1099Ltc": the form's transaction table
    int counterSlot = 0;                   // the TotalForBox slot that counts listed rows
    std::vector<std::string> amountFields; // the band's amount columns, in band order
    // Further columns of the band shown as stored: texts as texts, dates and numbers as numbers
    // (?<PREFIX>:<FIELD>, like the amounts).
    std::vector<std::string> valueFields;
    // What the date column of a live row shows.
    enum class LiveRow { AccountingDate, Blank } liveRow = LiveRow::AccountingDate;
    // Listing only in SQL mode (1099-INT): otherwise the listing ends after its first read.
    bool sqlOnly = false;
    // Where the listing runs in the per-form sequence.
    enum class Runs { AfterDetailBand, AfterFindings } runs = Runs::AfterDetailBand;
    // When the totals band's count line (?STRINGAGTOTAL and ?TOTALFORBOX_<slot>) shows.
    enum class CountLine { Always, SqlAndPrintTransactions, Sql, PrintTransactions } countLine = CountLine::Always;
};

// The transaction lines of a control-totals procedure, their table the one of the procedure's form
// type in the form catalog (glo::GetAgTableName); kel::Error for a procedure the catalog does not
// name or a form without a transaction table.
TransactionLinesMember CatalogTransactionLines(std::string_view procedure);

class TransactionLines {
public:
    explicit TransactionLines(TransactionLinesMember member);

    const TransactionLinesMember& member() const { return member_; }
    const rt::String<10>& AgDetailStat() const { return agDetailStat_; }

    // Makes the transaction file ready for reading through its file manager (UseFile(2)), as the
    // run does with its other files; answers the file layer's code (0 ready).
    int Open();

    // OpenReport: hides the count line unless the member's rule shows it.
    void SetCountLine(re::Report& report, bool useSql, bool printTransactions) const;
    bool CountLineShown(bool useSql, bool printTransactions) const;

    // PrintTransactionLines for the form whose TaxRecID is given. Answers 0 (it never ends the
    // run). countRow adds 1 to the member's counter slot.
    rt::BYTE PrintTransactionLines(re::Report& report, std::int64_t taxRecId, bool printTotalsOnly,
                                   bool printTransactions, bool useSql, const std::function<void()>& countRow);

private:
    TransactionLinesMember member_;
    rt::String<10> agDetailStat_;
};

}  // namespace kel::reports
