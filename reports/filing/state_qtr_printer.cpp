/*
 * Checks a caller's queue of state quarter rows, sorts it and prints it with totals per filer
 * within a state and for the whole report. The order of calls matters: CheckStateQtrQueue comes
 * first, because sorting and printing rely on valid pointers and readable amounts, then
 * SortStateQtrQueue, because PrintEntry finds a new group by comparing a row with the one before.
 * PrintEntry then takes the rows one by one, and PrintEnd closes the last group and prints the
 * grand totals.
 */
#include <algorithm>
#include "platform/runtime/values.h"
#include <cctype>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/dict/globals.h"
#include "platform/glo/glo.h"
#include "platform/runtime/bcd.h"
#include "platform/runtime/dates.h"
#include "reports/filing/state_qtr_report.h"

namespace kel::reports::filing {

namespace {

// A CSTRING field: the text before its zero.
template <std::size_t N>
std::string_view cstring(const char (&field)[N]) {
    // The search stops at the field's size, so a field without a zero gives all N characters and
    // nothing beyond it is read.
    return std::string_view(field, ::strnlen(field, N));
}
template <std::size_t N>
bool terminated(const char (&field)[N]) {
    return ::memchr(field, 0, N) != nullptr;
}

// STATE is taken as exactly two characters, with no search for a zero.
std::string_view stateOf(const TypeStateQTRQueue& row) { return std::string_view(row.STATE, 2); }

// Seven bytes hold 13 digits, two of them after the point, so the largest amount is
// 99,999,999,999.99. Bytes that do not decode throw a DecimalError.
rt::Decimal amount(const std::uint8_t (&bytes)[7]) { return rt::decodeBcd(std::span<const std::uint8_t>(bytes, 7), 13, 2); }

// The runtime's comparison of texts: trailing blanks do not count.
int compareTexts(std::string_view a, std::string_view b) {
    auto trim = [](std::string_view s) {
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
        return s;
    };
    return trim(a).compare(trim(b));
}

}  // namespace

rt::Decimal TaxableWages(const TypeStateQTRQueue& row) { return amount(row.TAXABLEWAGES); }
rt::Decimal TaxWithheld(const TypeStateQTRQueue& row) { return amount(row.TAXWITHHELD); }

// Returns nothing when the queue can be printed, otherwise a message about the first problem met,
// with rows counted from 1. The queue itself is not changed.
std::optional<std::string> CheckStateQtrQueue(const KelRptStateQTRQueue* queue) {
    if (queue == nullptr) return "StateQTRReport: no queue was given.";
    if (queue->records < 0) return "StateQTRReport: the queue's row count " + std::to_string(queue->records) + " is negative.";
    // Null entries are accepted as long as the row count is 0.
    if (queue->records > 0 && queue->entries == nullptr) return "StateQTRReport: the queue has rows but no entries.";
    for (std::int32_t i = 0; i < queue->records; ++i) {
        const TypeStateQTRQueue& row = queue->entries[i];
        std::string where = "StateQTRReport: row " + std::to_string(i + 1) + " ";
        auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
        if (!letter(row.STATE[0]) || !letter(row.STATE[1])) {
            std::string shown;
            // The cast is needed because isprint is undefined for negative char values. A state of
            // N followed by a zero byte is shown as "N?".
            for (char c : stateOf(row)) shown += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
            return where + "has the state \"" + shown + "\", which is not two letters.";
        }
        if (!terminated(row.EINTINSUBKEY)) return where + "has an EINTINSUBKEY without its terminating zero.";
        if (!terminated(row.FILERNAME)) return where + "has a FILERNAME without its terminating zero.";
        if (!terminated(row.LRCPNAME)) return where + "has an LRCPNAME without its terminating zero.";
        if (!terminated(row.FRCPNAME)) return where + "has an FRCPNAME without its terminating zero.";
        if (!terminated(row.RCPTIN)) return where + "has an RCPTIN without its terminating zero.";
        // The amounts are decoded only to see whether they throw; caught here, a bad one is
        // reported with its row number instead of breaking off a report half printed.
        try {
            (void)TaxableWages(row);
            (void)TaxWithheld(row);
        } catch (const rt::DecimalError& e) {
            return where + "has an amount that does not read: " + e.what();
        }
    }
    return std::nullopt;
}

// Orders by state, then EINTINSUBKEY, then RCPTIN; rows equal in all three keep the caller's
// order. PrintEntry breaks on FILERID, which is no sort key, so the rows of one filer must share
// an EINTINSUBKEY to stay together.
void SortStateQtrQueue(KelRptStateQTRQueue& queue) {
    if (queue.records <= 0) return;
    std::stable_sort(queue.entries, queue.entries + queue.records, [](const TypeStateQTRQueue& a, const TypeStateQTRQueue& b) {
        if (int c = compareTexts(stateOf(a), stateOf(b)); c != 0) return c < 0;
        if (int c = compareTexts(cstring(a.EINTINSUBKEY), cstring(b.EINTINSUBKEY)); c != 0) return c < 0;
        return compareTexts(cstring(a.RCPTIN), cstring(b.RCPTIN)) < 0;
    });
}

StateQtrPrinter::StateQtrPrinter(re::Report& report, rt::BYTE detailFlag, rt::LONG recordsToProcess)
    : report_(report), DetailFlag(detailFlag), RecordsToProcess(recordsToProcess) {
    tin_.Init();
    report_.setValue("?REPORTRUNDATE", static_cast<int64_t>(rt::today()));
    report_.setValue("?TAXYEAR", std::to_string(dict::GLO::DisplayTaxYear));
}

// Prints the running group and sets its sums and count back to zero for the next one; the grand
// totals are untouched. It must run before SAVEHEADER is replaced, since that still names the
// group being closed.
void StateQtrPrinter::PrintGroupTotals() {
    report_.setValue("?SAVEHEADER", std::string(rt::utf8First(SAVEHEADER, 29)));
    report_.setValue("?RECCOUNT", static_cast<int64_t>(RECCOUNT));
    report_.setValue("?TAXABLEWAGEST", TAXABLEWAGEST.value());
    report_.setValue("?TAXWITHHELDT", TAXWITHHELDT.value());
    report_.printBand("?GROUPTOTALS");
    TAXABLEWAGEST = rt::Decimal(0);
    TAXWITHHELDT = rt::Decimal(0);
    RECCOUNT = 0;
}

void StateQtrPrinter::PrintFilerHeader() { report_.printBand("?FILERHEADER"); }

// Sets the row's values first, because the filer header sets none of its own and must show the new
// row. Totals printed from here belong to the group before it, which is why they take their
// heading from SAVEHEADER.
void StateQtrPrinter::PrintEntry(const TypeStateQTRQueue& row) {
    // ReportQ := the entry.
    report_.setValue("?REPORTQ:STATE", std::string(stateOf(row)));
    report_.setValue("?REPORTQ:QNO", static_cast<int64_t>(row.QNO));
    report_.setValue("?REPORTQ:EINTINSUBKEY", rt::utf8Valid(cstring(row.EINTINSUBKEY)));
    report_.setValue("?REPORTQ:FILERNAME", rt::utf8Valid(cstring(row.FILERNAME)));  // the caller's bytes: never a stop
    report_.setValue("?REPORTQ:LRCPNAME", rt::utf8Valid(cstring(row.LRCPNAME)));
    report_.setValue("?REPORTQ:FRCPNAME", rt::utf8Valid(cstring(row.FRCPNAME)));
    report_.setValue("?REPORTQ:TAXABLEWAGES", TaxableWages(row));
    report_.setValue("?REPORTQ:TAXWITHHELD", TaxWithheld(row));
    report_.setValue("?FORMNAME", glo::GetFormName(row.FORMTYPE));
    std::string state(stateOf(row));
    // The first row has no group before it to close, so it only opens one.
    if (first_) {
        first_ = false;
        PrevState = state;
        PrintFilerHeader();
        PrevFilerID = row.FILERID;
        SAVEHEADER = std::string(cstring(row.EINTINSUBKEY));
    } else {
        bool stateChanged = compareTexts(state, PrevState) != 0;
        if (stateChanged) {
            PrintGroupTotals();
            report_.printBand("?PAGEBREAKBAND");
            PrevState = state;
        }
        if (row.FILERID != PrevFilerID) {
            // A change of state has already printed and cleared the totals; without this test a
            // row that changes both state and filer would print a second band of zeros.
            if (!stateChanged && PrevFilerID > 0) PrintGroupTotals();
            PrintFilerHeader();
            PrevFilerID = row.FILERID;
            SAVEHEADER = std::string(cstring(row.EINTINSUBKEY));
        }
    }
    // Added after the breaks, so the row counts towards its own group. With 100.00 and 50.00 for
    // one filer and 30.00 for the next, the groups show 150.00 and 30.00 and the grand total
    // 180.00.
    TAXABLEWAGEST += TaxableWages(row);
    TAXABLEWAGESGT += TaxableWages(row);
    TAXWITHHELDT += TaxWithheld(row);
    TAXWITHHELDGT += TaxWithheld(row);
    ++RECCOUNT;
    // The flag governs only the detail line; the row is in the totals either way.
    if (DetailFlag == 1) {
        tin_.Process(cstring(row.RCPTIN), row.RCPTINTYPE);
        report_.setValue("?RCPTIN", tin_.GetFormatted().substr(0, 11));
        report_.printBand("?REPORTTOTALS:4");
    }
}

// Call it once after the last row: no later row comes to close the final group, so that happens
// here. RecordsToProcess is printed as it was given to the constructor, not counted from the rows.
void StateQtrPrinter::PrintEnd() {
    if (first_) return;  // no entry: no page
    PrintGroupTotals();
    report_.setValue("?RECORDSTOPROCESS", static_cast<int64_t>(RecordsToProcess));
    report_.setValue("?TAXABLEWAGESGT", TAXABLEWAGESGT.value());
    report_.setValue("?TAXWITHHELDGT", TAXWITHHELDGT.value());
    report_.printBand("?GRANDTOTALS");
}

}  // namespace kel::reports::filing
