/*
 * Turns a report mode and its log or session number into the SQL condition, the header line and
 * the title of a run. ModeServed is the gate: SelectionText and SelectionClause ask it first and
 * return an empty result for a mode outside the member's rules, so the defaults of their switches
 * stand for mode 38. ReportTitle and BadModeText work without asking it. A new mode must be added
 * to the gate and the switches alike.
 */
#include "reports/transactions/selection.h"
#include "platform/runtime/values.h"

namespace kel::reports::transactions {
namespace {

using rt::BYTE;
using rt::LONG;

std::string cut(std::string s) {
    return std::string(rt::utf8First(s, kSelectionTextWidth));
}

// The state filing log rows of a log (MagLogID) or session (SessionID) number.
std::string logColumn(BYTE mode) { return (mode == 32 || mode == 34) ? "MagLogID" : "SessionID"; }

// Holds one ? mark, so params needs the session number once for each use of this text in a clause.
const std::string kSubSelectImportLogs = "Select I.ImpLogID from Quorvel.ImpLog as I WHERE I.SessionID = ?";

}  // namespace

bool ModeServed(Selection s, BYTE mode) {
    if (mode == 34 || mode == 35) return s == Selection::W2;
    return mode == 32 || mode == 33 || (mode >= 36 && mode <= 38);
}

// Mode 36 with number 12 and note X gives "for Single Transactional Import Log 12 (X)". The cut
// takes from the end, so a long note loses its closing bracket first. Mode 38 uses neither number
// nor note.
std::string SelectionText(Selection s, BYTE mode, LONG number, std::string_view bracketed) {
    if (!ModeServed(s, mode)) return {};
    const std::string n = std::to_string(number);
    const std::string tail = n + " (" + std::string(bracketed) + ")";
    switch (mode) {
        case 32: return cut("for Single Quarterly State Filing Log ID " + tail);
        case 33: return cut("All Filers for Quarterly State Filing Session ID " + tail);
        case 34: return cut("for Single State Subset Log ID " + tail);
        case 35: return cut("All Filers for State Subset Session ID " + tail);
        case 36: return cut("for Single Transactional Import Log " + tail);
        case 37: return cut("All Filers for Transactional Import Session ID " + tail);
        default: return "Missing or Invalid Accounting Date, Region Code and/or SUTA State";
    }
}

std::string ReportTitle(std::string_view formName, BYTE mode, LONG number) {
    const std::string form(formName), n = std::to_string(number);
    switch (mode) {
        case 32: return form + " Qtr Log " + n;
        case 33: return form + " Qtr Session " + n;
        case 34: return form + " Subset Log " + n;
        case 35: return form + " Subset Session " + n;
        case 36: return form + " Import Log " + n;
        case 37: return form + " Import Session " + n;
        case 38: return form + " Transaction Errors";
        default: return {};
    }
}

// Params follow the ? marks from left to right. logRows holds two, the number and then the form
// type, so each use adds that pair. Its WHERE is left open for a clause to append a condition
// before closing the parenthesis.
std::optional<SqlClause> SelectionClause(Selection s, BYTE mode, LONG number, BYTE formType) {
    if (!ModeServed(s, mode)) return std::nullopt;
    const dict::Value n = std::int64_t{number};
    const dict::Value form = std::int64_t{formType};
    // A state filing log lists forms of its own form type: a TaxRecID of another form's table is
    // another form.
    const std::string logRows =
        "Select L.TaxRecID from Quorvel.MagLogSt as L WHERE L." + logColumn(mode) + " = ? AND L.FormType = ?";
    if (s == Selection::Family) {
        switch (mode) {
            case 32:
            case 33: return SqlClause{"B.ParentTaxRecID IN(" + logRows + " AND B.SeqID = L.AgRecSeq)", {n, form}};
            case 36: return SqlClause{"B.ImpSessionID = ?", {n}};
            case 37: return SqlClause{"B.ImpSessionID IN(" + kSubSelectImportLogs + ")", {n}};
            // The transaction rows without an accounting date: a form without a transaction row
            // has none (the view's join is an inner one in this mode).
            default: return SqlClause{"B.ParentTaxRecID = A.TaxRecID AND (B.AcctgDate = 0 OR B.AcctgDate IS NULL)", {}};
        }
    }
    switch (mode) {
        case 32:
        case 33:
            // The first half takes forms logged with AgRecSeq 0, the second takes transactions by
            // parent form and SeqID. logRows is used twice, hence four params.
            return SqlClause{"A.TaxRecID IN(" + logRows + " AND L.AgRecSeq = 0) OR B.ParentTaxRecID IN(" + logRows +
                                 " AND B.SeqID = L.AgRecSeq)",
                             {n, form, n, form}};
        // Without an AgRecSeq test, a log row selects its form whichever sequence number it
        // carries.
        case 34:
        case 35: return SqlClause{"A.TaxRecID IN(" + logRows + ")", {n, form}};
        case 36: return SqlClause{"A.ImpSessionID = ? OR B.ImpSessionID = ?", {n, n}};
        case 37:
            return SqlClause{"A.ImpSessionID IN(" + kSubSelectImportLogs + ") OR B.ImpSessionID IN(" + kSubSelectImportLogs + ")",
                             {n, n}};
        default:
            return SqlClause{"A.AuxStr3 = '' OR A.AuxStr3 IS NULL  OR A.Box15Str1_1 = '' OR A.Box15Str1_1 IS NULL OR "
                             "A.Box15Str2_1 = '' OR A.Box15Str2_1 IS NULL OR A.Box15Str2_1 = '\?\?' OR (A.AgMaster = 1 AND "
                             "(B.AuxStr3 = '' OR B.AuxStr3 IS NULL  OR B.Box15Str1_1 = '' OR B.Box15Str1_1 IS NULL OR "
                             "B.Box15Str2_1 = '' OR B.Box15Str2_1 IS NULL))",
                             {}};
    }
}

std::string BadModeText(Selection s, std::string_view agTable, BYTE mode) {
    const std::string name = s == Selection::W2 ? std::string("W2_AgRpt") : std::string(agTable) + "_Rpt";
    return name + ": Bad mode = " + std::to_string(mode);
}

}  // namespace kel::reports::transactions
