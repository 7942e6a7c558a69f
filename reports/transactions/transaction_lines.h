#pragma once
// The breaks, transaction lines and totals of a transaction summary report, over bound values:
// the run hands in each row's filer, form, status, accounting date and amounts, and the breaks
// call back into the run (BreakBands) for the bands and the records they fill.
//
// What a caller may rely on:
// - Order of the bands: before a row of a new filer (or the first row) the ending filer's
//   recipient footer and filer footer, then the filer header and the recipient header; before a
//   row of a new form of the same filer the recipient footer and header. After the last row,
//   PrintFilerFooter closes the last filer. Once EndOfReport() is called no header prints.
// - Totals: a row with status 3 (deleted) adds to no slot; any other row adds its amounts to
//   their slots, 1 to slot 20 + its quarter (when it has one) and 1 to slot 29. The filer's
//   slots (DECIMAL(13,2)) go into the run's (DECIMAL(15,2)) at its footer; slot 31 counts
//   recipients and slot 32 filers, in the run's totals only.
// - A sum that does not fit its slot throws TotalsOverflow and changes no slot.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/decimal.h"
#include "platform/runtime/values.h"
#include "reports/run/totals.h"

namespace kel::reports::transactions {

using rt::BYTE;
using rt::LONG;

inline constexpr int kSlots = 35;
using FilerTotals = TotalsSlots<kSlots, 13>::Array;
using RunTotals = TotalsSlots<kSlots, 15>::Array;

inline constexpr int kQuarterSlots = 20;       // slot 20 + quarter: 21 to 24
inline constexpr int kTransactionsSlot = 29;
inline constexpr int kRecipientsSlot = 31;
inline constexpr int kFilersSlot = 32;
inline constexpr BYTE kDeletedStatus = 3;

// The quarter of an accounting date (a day number): 1 to 4 by its month, 0 for no date.
BYTE TransactionQuarter(LONG acctgDate);
// AgDetailStat: "*DELETED*" for a deleted row, else the accounting date as mm/dd/yy (blank when
// the row has no date).
std::string DetailStatus(BYTE status, LONG acctgDate);
// A TIN as the headers print it: nine digits (with or without dashes) or fewer digits (leading
// zeros supplied) in the pattern of type 1 (12-3456789) or 2 (123-45-6789); anything else, or
// another type, as stored.
std::string FormattedTin(std::string_view tin, BYTE tinType);
// The filer address line under the city: the city alone for address type "O", else
// "City, ST  zip"; at most 40 characters.
std::string FilerAddressLine(std::string_view city, std::string_view state, std::string_view zip,
                             std::string_view addressType);
// RcpFullName: "Last, First", or the last name alone without a first name; at most 60 characters.
std::string RecipientFullName(std::string_view last, std::string_view first);

struct SlotAmount {
    int slot = 0;  // 1 to 19, or 25 to 28
    rt::Decimal amount;
};

// What the breaks ask of the run.
class BreakBands {
public:
    virtual ~BreakBands() = default;
    // Reads the filer, fills the filer texts (the PCode text unless `totalsOnly`) and prints the
    // filer header band.
    virtual void FilerHeader(LONG filerID, bool totalsOnly) = 0;
    // Fills the recipient texts of the current row's form (and copies a non-master form's own
    // values into the row); prints the recipient header band when `printBand`.
    virtual void RecipientHeader(bool printBand) = 0;
    // Prints the recipient footer band for the form `taxRecID` (the row may hold the next form).
    virtual void RecipientFooter(LONG taxRecID) = 0;
    // Prints the filer footer band for the filer `filerID` (the row may hold the next filer).
    virtual void FilerFooter(LONG filerID) = 0;
};

class TransactionBreaks {
public:
    // PrintTotalsOnly: no recipient bands (recipients are still counted).
    void setTotalsOnly(bool on) { totalsOnly_ = on; }

    FilerTotals TotalForBox{};
    RunTotals GrandTotals{};

    // Before each row.
    void CheckBreaks(LONG filerID, LONG taxRecID, BreakBands& bands);
    // The transaction line of a row: its status text and quarter, and its amounts, quarter and
    // count added to the filer's slots unless it is deleted.
    struct Line {
        std::string AgDetailStat;
        BYTE AgTransQtr = 0;
        bool counted = false;
    };
    // `statusText` false: no line prints, AgDetailStat is left empty.
    Line AddTransaction(BYTE status, LONG acctgDate, const std::vector<SlotAmount>& amounts, bool statusText = true);
    // Closes the current filer (nothing before the first recipient); also after EndOfReport.
    void PrintFilerFooter(BreakBands& bands);
    void EndOfReport() { ended_ = true; }

    bool recipientOpened() const { return recipientOpened_; }
    LONG currentFiler() const { return currentFiler_; }
    LONG currentForm() const { return currentForm_; }

private:
    void PrintFilerHeader(LONG filerID, LONG taxRecID, BreakBands& bands);
    void PrintRecipientHeader(LONG taxRecID, BreakBands& bands);
    void PrintRecipientFooter(BreakBands& bands);

    bool totalsOnly_ = false;
    bool recipientOpened_ = false;
    bool ended_ = false;
    bool filerOpen_ = false;  // a filer header printed and its footer not yet
    LONG currentFiler_ = 0;
    LONG currentForm_ = 0;
};

}  // namespace kel::reports::transactions
