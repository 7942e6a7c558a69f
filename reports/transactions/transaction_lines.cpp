/*
 * Formats the texts of a transaction row and runs the filer and recipient breaks with their
 * totals. For each row CheckBreaks must come before AddTransaction, since opening a filer clears
 * TotalForBox. A footer is printed only when a later row causes a break, so the last filer needs
 * its own PrintFilerFooter call after the last row. Amounts gather in TotalForBox and reach
 * GrandTotals when the filer closes.
 */
#include "reports/transactions/transaction_lines.h"
#include "platform/runtime/values.h"

#include <cctype>

#include "platform/dict/tin.h"
#include "platform/runtime/dates.h"
#include "platform/runtime/picture.h"

namespace kel::reports::transactions {
namespace {

std::string clipped(std::string_view s) { return std::string(rt::clipText(s)); }

std::string cutTo(std::string s, std::size_t width) {
    return std::string(rt::utf8First(s, width));
}

}  // namespace

// May gives (5 - 1) / 3 + 1 = 2; 0 means no valid date, and AddTransaction then skips the
// quarterly count.
BYTE TransactionQuarter(LONG acctgDate) {
    if (!rt::isValidDay(acctgDate)) return 0;
    const int month = rt::civilDate(acctgDate).month;
    return static_cast<BYTE>((month - 1) / 3 + 1);
}

std::string DetailStatus(BYTE status, LONG acctgDate) {
    if (status == kDeletedStatus) return "*DELETED*";
    if (!rt::isValidDay(acctgDate)) return {};
    return rt::formatPicture("@D1", static_cast<std::int64_t>(acctgDate));
}

// A bare "1234567" is padded to "001234567" and formatted, but "12-34567" keeps its seven digits
// and comes back as given, as does text with a letter in it.
std::string FormattedTin(std::string_view tin, BYTE tinType) {
    if (tinType != dict::TinEIN && tinType != dict::TinSSN) return std::string(tin);
    const std::string text = clipped(tin);
    std::string digits;
    bool separators = false;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
        else if (c == '-' || c == ' ') separators = true;
        else return std::string(tin);
    }
    // A bare number of fewer than nine digits is shown with its leading zeros.
    if (!separators && !digits.empty() && digits.size() < 9) digits.insert(0, 9 - digits.size(), '0');
    if (digits.size() != 9) return std::string(tin);
    return dict::TinClass::Format(digits, tinType);
}

std::string FilerAddressLine(std::string_view city, std::string_view state, std::string_view zip,
                             std::string_view addressType) {
    if (clipped(addressType) == "O") return cutTo(clipped(city), 40);
    return cutTo(clipped(city) + ", " + clipped(state) + "  " + clipped(zip), 40);
}

std::string RecipientFullName(std::string_view last, std::string_view first) {
    const std::string f = clipped(first);
    return cutTo(f.empty() ? clipped(last) : clipped(last) + ", " + f, 60);
}

void TransactionBreaks::CheckBreaks(LONG filerID, LONG taxRecID, BreakBands& bands) {
    // recipientOpened_ makes the first row open a filer even if its id equals the initial
    // currentFiler_. A new filer also opens a recipient, so taxRecID is compared only within one
    // filer.
    if (filerID != currentFiler_ || !recipientOpened_) {
        PrintFilerFooter(bands);
        PrintFilerHeader(filerID, taxRecID, bands);
    } else if (taxRecID != currentForm_) {
        PrintRecipientFooter(bands);
        PrintRecipientHeader(taxRecID, bands);
    }
}

void TransactionBreaks::PrintFilerHeader(LONG filerID, LONG taxRecID, BreakBands& bands) {
    if (ended_) return;
    // The previous filer's totals must already be in GrandTotals, or they are lost here.
    TotalForBox = FilerTotals{};
    AddToSlot(GrandTotals, kFilersSlot, rt::Decimal(1), "Filers Listed");
    bands.FilerHeader(filerID, totalsOnly_);
    currentFiler_ = filerID;
    filerOpen_ = true;
    PrintRecipientHeader(taxRecID, bands);
}

void TransactionBreaks::PrintRecipientHeader(LONG taxRecID, BreakBands& bands) {
    if (ended_) return;
    AddToSlot(GrandTotals, kRecipientsSlot, rt::Decimal(1), "Recipients Listed");
    bands.RecipientHeader(!totalsOnly_);
    currentForm_ = taxRecID;
    recipientOpened_ = true;
}

void TransactionBreaks::PrintRecipientFooter(BreakBands& bands) {
    // currentForm_ is still the form being closed; the next header replaces it.
    if (recipientOpened_ && !totalsOnly_) bands.RecipientFooter(currentForm_);
}

void TransactionBreaks::PrintFilerFooter(BreakBands& bands) {
    if (!recipientOpened_ || !filerOpen_) return;  // a filer's totals go into the run's once
    PrintRecipientFooter(bands);
    // Added before filerOpen_ is cleared: an overflow leaves the filer open and GrandTotals
    // unchanged, while a failure in the footer band cannot make the totals count twice.
    AddSlots(GrandTotals, TotalForBox, "Grand Totals");
    filerOpen_ = false;
    bands.FilerFooter(currentFiler_);
}

TransactionBreaks::Line TransactionBreaks::AddTransaction(BYTE status, LONG acctgDate,
                                                          const std::vector<SlotAmount>& amounts, bool statusText) {
    Line line;
    line.AgTransQtr = TransactionQuarter(acctgDate);
    if (statusText) line.AgDetailStat = DetailStatus(status, acctgDate);
    // A deleted row keeps its quarter and status text for printing but adds to no total or count.
    if (status == kDeletedStatus) return line;
    FilerTotals sum = TotalForBox;  // all or nothing: an overflow leaves the filer's totals as they were
    for (const SlotAmount& a : amounts) AddToSlot(sum, a.slot, a.amount, "Filer Totals");
    // A second-quarter row adds 1 to slot kQuarterSlots + 2; an undated one is counted only under
    // Transactions.
    if (line.AgTransQtr != 0) AddToSlot(sum, kQuarterSlots + line.AgTransQtr, rt::Decimal(1), "Quarterly Counts");
    AddToSlot(sum, kTransactionsSlot, rt::Decimal(1), "Transactions");
    TotalForBox = sum;
    line.counted = true;
    return line;
}

}  // namespace kel::reports::transactions
