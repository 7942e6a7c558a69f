#pragma once
// The query of the general balancing report: the amount fields of the form type from the
// form-field table, one SQL statement over the form table built from them, the group-by levels
// and the options, and the rows of its result.
//
// What the report relies on:
// - BuildBalanceStatement writes the statement in the server dialect, exactly as the pieces below
//   are joined; the run passes it through the dictionary's rewrite. Nothing from outside enters
//   the text: the table and column names are the dictionary's and the wizard's fixed choices, and
//   the chosen filers are numbers that this code formats itself.
// - The chosen filers limit the form rows (WHERE, in both arms of the union), so the statement
//   stays valid whatever the group-by levels are. No piece has a length limit.
// - RunBalanceStatement binds the result columns by name without regard to case (Level1..Level4,
//   C1..C20, TCount; every other column is ignored) and reports a statement the database refuses
//   as such, never as a result without rows.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/decimal.h"
#include "platform/runtime/values.h"

namespace kel::reports::balancing {

using kel::rt::BYTE;
using kel::rt::LONG;

// One group-by level (GroupByQueue entry, FLTQ:).
struct GroupByEntry {
    std::string COLUMNNAME;  // column of the form table: FilerID, FilerDept, FormSource, ...
    std::string COLUMNDESC;  // the level's caption ("Filer")
    std::string SORTORDER;   // "Asc" or "Desc" (held as four characters, "Asc ")
};

// One amount field of the form (FieldQueue entry, FLDQ:).
struct FieldQueueEntry {
    std::string FORMAMTFIELD;
    std::string DESCRIPTION;
    LONG RECID = 0;
};

// One result row (ResultQueue entry, RESQ:): COLUMN 1..20 the amount sums, 21 the form count.
struct BalanceResultRow {
    std::array<std::string, 4> LEVEL;
    std::array<kel::rt::Decimal, 21> COLUMN{};
};

struct BalanceQueryInput {
    std::string table;              // GetTableName(SelectedFormType)
    BYTE isCorrections = 0;         // RJP:ISCORRECTIONS
    BYTE filedOriginals = 0;        // RJP:FILEDORIGINALS
    std::vector<LONG> filers;       // the chosen FilerIDs; empty for all filers
    std::vector<GroupByEntry> levels;
    std::vector<FieldQueueEntry> fields;  // in column order
};

// The FilerIDs of RJP:SQLSELECTFILERS ("12,57,301"; blank: none), read by ReadFilerList. Throws
// kel::Error with its problem for a list it refuses.
std::vector<LONG> ParseFilerList(std::string_view text);

// The amount fields of a form type (FieldQueue), sorted as the report shows them: form type 5 by
// description, every other by its sort number. Reads SysFormFields; throws kel::dict::DictError
// when the table cannot be read.
std::vector<FieldQueueEntry> LoadFieldQueue(BYTE formType);

std::string BuildBalanceStatement(const BalanceQueryInput& in);

struct BalanceResult {
    std::vector<BalanceResultRow> rows;
    std::optional<std::string> error;  // the database refused the statement or a read failed
};
BalanceResult RunBalanceStatement(const std::string& statement);

}  // namespace kel::reports::balancing
