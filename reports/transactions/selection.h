#pragma once
// The selection of a transaction summary report: which transaction rows a report mode reads, the
// selection line of its page header and its title. Pure functions of the mode, the log or
// session number and the note (or, for the W-2, the job's state), so every mode is checked
// without a database.
//
// What a caller may rely on:
// - The clause is SQL for the view's SQL(...) pass-through, with the form table as alias A and
//   the transaction table as alias B. The log or session number and the form type are never part
//   of the text: they are the bound values of the ? marks, in `params` order. No outside text
//   reaches the SQL.
// - Mode 37 selects through a sub-select on Quorvel.ImpLog with the session bound: a session
//   without import logs selects nothing, and one with any number of logs selects all of them.
// - A mode the selection does not serve has no clause (nullopt): the caller shows BadModeText.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dict/dict.h"
#include "platform/runtime/values.h"

namespace kel::reports::transactions {

// Which rules a member follows: the family's (modes 32, 33, 36, 37, 38) or the W-2's (32 to 38,
// its own clauses, the job's state in the selection line).
enum class Selection { Family, W2 };

struct SqlClause {
    std::string text;
    std::vector<dict::Value> params;
};

inline constexpr std::size_t kSelectionTextWidth = 100;  // ReportModeDesc, CSTRING(101)

bool ModeServed(Selection s, rt::BYTE mode);

// ReportModeDesc: `bracketed` is GLO:CustomNote (Family) or the job's FilterState as stored,
// blanks kept (W2). At most 100 characters; "" for a mode not served.
std::string SelectionText(Selection s, rt::BYTE mode, rt::LONG number, std::string_view bracketed);

// The report's title: "<form> Qtr Log 12", "W-2 Subset Session 3", "<form> Transaction Errors".
// "" for a mode not served.
std::string ReportTitle(std::string_view formName, rt::BYTE mode, rt::LONG number);

// The view's SQL clause for the mode, nullopt for a mode not served. `formType` is the report's
// form type: a state filing log's rows (modes 32 to 35) are those of its own form type.
std::optional<SqlClause> SelectionClause(Selection s, rt::BYTE mode, rt::LONG number, rt::BYTE formType);

// "<agTable>_Rpt: Bad mode = 34" (Family, agTable from GetAgTableName) or "W2_AgRpt: Bad mode = 34".
std::string BadModeText(Selection s, std::string_view agTable, rt::BYTE mode);

}  // namespace kel::reports::transactions
