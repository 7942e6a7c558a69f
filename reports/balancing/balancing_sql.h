#pragma once
// The statements of the 941 and 945 balancing reports, generated from one table of members (the
// form table, scope, kind, amount columns and category codes of each query routine) and one set
// of condition fragments. The texts are written in the server dialect of the system's SQL
// (IsNull, Union All, a derived table T1, every table in the schema Quorvel); the dictionary's
// statement file rewrites them for the database it runs on.
//
// Only numbers enter a statement: day numbers, the tax year, form-type and category codes and the
// FilerIDs of the filer list, which the caller has read with ReadFilerList and joined again
// (JoinFilerIds).
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/values.h"

namespace kel::reports::balancing {

enum class ReportKind { R941, R945 };
enum class Scope { Federal, State };
enum class Kind { Originals, Corrections };

// The filing categories a statement part can produce, in the order of a member's codes.
enum class Category { Original, LateOriginal, OldBefore, NewBefore, OldAfter, NewAfter };

struct QueryMember {
    std::string routine;               // "Query941FederalOriginals", "QueryW2GStateCorrections"
    const char* table;                 // "FormW2" (in the schema Quorvel)
    Scope scope;
    Kind kind;
    std::vector<const char*> amounts;  // the amount columns C1, C2, ... sum (941 federal: eight)
    const char* stateColumn;           // state statements: the form's first state (Level2)
    int logFormType;                   // state statements: FormType of the state filing log
    std::array<int, 6> codes;          // the category code of each Category
    int code(Category c) const { return codes[static_cast<std::size_t>(c)]; }
};

struct QueryOptions {
    std::string filerList;  // JoinFilerIds of RJP:SQLSELECTFILERS; empty for all filers
    rt::LONG cutoff = 0;
    rt::BYTE filedOriginals = 0;
    rt::LONG taxYear = 0;
};

// The four query routines of the 941 report, in the order they run.
const std::vector<QueryMember>& Members941();
// The query routines of the 945 report for a program kind, in the order they run: fourteen for
// 4 (1099-R, 1099-INT, 1099-MISC, W-2G), four for 6 (1042-S), none for any other.
std::vector<QueryMember> Members945(int progId);

// " And Quorvel.<table>.FilerID in (<list>) ", or empty for an empty list.
std::string FilerClause(std::string_view qualifiedTable, std::string_view filerList);

// The grouped statement of one query routine.
std::string CategoryStatement(ReportKind report, const QueryMember& member, const QueryOptions& options);

// The split-form listing: the statement (empty when no statement applies) and the amount heading
// ("FIT" federal, "SIT" state; empty when the heading keeps its text).
struct SplitStatement {
    std::string sql;
    std::string heading;
};
SplitStatement SplitFormsStatement(ReportKind report, int progId, bool procFederal, bool procState,
                                   std::string_view filerList);

}  // namespace kel::reports::balancing
