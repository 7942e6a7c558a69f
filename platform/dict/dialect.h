#pragma once
// The one place that knows the SQL dialects. The system's statements are written for a server
// dialect; toSqlite() rewrites them so that SQLite runs them with the same meaning:
//
//   IsNull(x, y)            -> COALESCE(x, y)
//   SELECT TOP n ...        -> SELECT ... LIMIT n   (the LIMIT closes the SELECT the TOP opened:
//                              at the end of its parenthesis or of the statement; a TOP select
//                              that is one arm of a UNION is wrapped as SELECT * FROM (... LIMIT n))
//   Len(x)                  -> LENGTH(x)
//   GetDate()               -> the runtime's day number of today (a plain number)
//
// toPostgres() rewrites them for PostgreSQL (the tables in schema quorvel, names in lower case):
//
//   IsNull, TOP, Len, GetDate   as for SQLite
//   instr(text, part)       -> strpos(text, part)
//   Quorvel.dbo.Table       -> Quorvel.Table (the three-part name of the table in its schema)
//   REINDEX name            -> REINDEX TABLE name
//   ORDER BY a, b DESC      -> ORDER BY a NULLS FIRST, b DESC NULLS LAST   (NULLs sort lowest, as in
//                              a database file; a term that names where its NULLs go is kept)
//   "Name", [Name]          -> "name"   (the server folds unquoted names to lower case; the tables
//                              are created so; result names are spelled back by the back end)
//
// Everything else passes through unchanged, byte for byte: quoted texts '...' and quoted names
// "..." / [...] are never looked into, and numbers the system writes into its SQL itself (session
// numbers, day numbers, FilerIDs) stay as they are. The rewrite works on tokens, never on raw
// substrings, so a text such as 'IsNull(' or a column called TopCount is left alone.
//
// The rewrite does not make a spliced text safe: a statement that must carry a text from outside
// takes it as a bound parameter (a ? mark and a value), which this layer never splices.
#include <string>
#include <string_view>

namespace kel::dict {

std::string toSqlite(std::string_view serverSql);
std::string toPostgres(std::string_view serverSql);

}  // namespace kel::dict
