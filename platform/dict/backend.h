#pragma once
// The back end under the dictionary library: one connection to one database, statements with
// bound parameters, rows read as typed values, transactions as plain statements. database.cpp
// picks the back end from the connection text; the rest of the library talks to a Connection and
// never knows which one it has.
//
// Values cross this interface as the library holds them: amounts are integers scaled by 10^places
// (cents), dates and times integers, texts texts. A back end whose server keeps amounts as exact
// decimals converts at its edge, exactly, never through binary floating point.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dict/dict.h"

namespace kel::dict::internal {

// The value of one ? mark; `places` > 0 marks an amount held as an integer scaled by 10^places.
struct Bound {
    Value value;
    int places = 0;
};
std::vector<Bound> bound(const std::vector<Value>& values);

// The rows of one statement.
class Rows {
public:
    virtual ~Rows() = default;
    // kNoError: the next row is current; kRecordNotAvailable: the end; another code: the statement
    // failed (lastError() says why, naming the database).
    virtual int next() = 0;
    virtual int columnCount() const = 0;
    // Result column i: its name as the statement gives it, and its declared type when it is a
    // column of a table (an empty declType for an expression).
    virtual ColumnDef column(int i) const = 0;
    // Column i of the current row (amount columns scaled to integers at their places).
    virtual Value value(int i) const = 0;
    // The same into `out`; a back end may keep out's storage (a text read into a text).
    virtual void read(int i, Value& out) const { out = value(i); }
    // The layout of a record that takes these rows: column(0 .. columnCount()-1). A back end may
    // answer one it built before for the same statement.
    virtual std::shared_ptr<const Record::Layout> layout() const;
    // Held (true) around the stepping and reading of one row by a thread that is not the
    // connection's own, released (false) after it: a back end may take its connection's lock
    // once for the row instead of once for every call. Calls pair; nothing else runs between.
    virtual void holdRow(bool on) { (void)on; }
};

// `rows` read ahead of their reader by a thread of their own, a thousand rows at most; the rows,
// the end and a failure (with its lastError()) come to the reader as they would have. For a
// connection that answers rowsReadOnAnotherThread(). Without a thread to be had, `rows` itself.
// With a `shape`, the thread also reads each row into a record laid out as `shape`, as
// readRow(rows, first, record, table) would (a record of `shape`'s layout is the thread's own;
// `table` outlives the rows), or, given `fields`, as readFields(rows, first, record, *fields,
// table) would (the other fields of the records taken are NULL): the rows answered are then
// RecordsAhead.
std::unique_ptr<Rows> readAhead(std::unique_ptr<Rows> rows, const Record* shape = nullptr, int first = 0,
                                const TableDef* table = nullptr, const std::vector<std::size_t>* fields = nullptr);

// Rows whose records were read ahead (readAhead with a shape).
class RecordsAhead {
public:
    virtual ~RecordsAhead() = default;
    // The current row's record into `rec` (laid out as the shape): readRow's answer for it, with
    // lastError() set as readRow would have set it.
    virtual int takeRecord(Record& rec) = 0;
};

class Connection {
public:
    virtual ~Connection() = default;
    // The database as every message names it: a path, or server, port, database and user (never
    // a password).
    virtual const std::string& label() const = 0;
    // Runs a statement that answers rows: the rows, or nullptr with `code` (lastError() set).
    virtual std::unique_ptr<Rows> query(const std::string& sql, const std::vector<Bound>& params,
                                        std::string_view what, int& code) = 0;
    // Whether the rows of a statement may be read on another thread while this one goes on using
    // the connection (readAhead).
    virtual bool rowsReadOnAnotherThread() const { return false; }
    // Runs an INSERT, UPDATE or DELETE: the error code; `changed` the number of rows it changed.
    virtual int change(const std::string& sql, const std::vector<Bound>& params, std::string_view what,
                       std::int64_t* changed = nullptr) = 0;
    // SQL that answers no rows (BEGIN, COMMIT, fixtures); throws DictError naming the database.
    virtual void exec(std::string_view sql) = 0;
    // Begins a transaction that will write (Transaction); throws DictError naming the database.
    virtual void beginWrite() { exec("BEGIN"); }
    // The system's own SQL (written for a server dialect) as this back end runs it.
    virtual std::string rewrite(std::string_view serverSql) const = 0;
    // A column name quoted for this back end's SQL.
    virtual std::string quoteId(std::string_view name) const = 0;
    // The table as a statement of this back end names it.
    virtual std::string table(const TableDef& t) const = 0;
    // The column that orders a table's rows as they were added (also the tie-breaker of orders).
    virtual std::string rowOrder(const TableDef& t) const = 0;
    // A value used as a condition (NOT x, x AND y, a filter that is just a field): true when it is
    // not zero, as the runtime reads it.
    virtual std::string truth(const std::string& expr) const = 0;
    // An ORDER BY term; NULLs sort lowest (first ascending, last descending) on every back end.
    virtual std::string orderTerm(const std::string& expr, bool descending) const = 0;
    // An inner join whose left table is read first, in the statement's order when an index gives
    // it, so that no sort of the joined rows is needed: a server's planner chooses by its own
    // statistics.
    virtual std::string joinInOrder() const { return "INNER JOIN"; }
    // The tables of the database with their columns and keys; when loadsTablesLazily(), with
    // their names and prefixes only, each table's columns and keys then filled in by loadTable()
    // before its first use (with the same errors).
    virtual std::vector<TableDef> loadTables() = 0;
    virtual bool loadsTablesLazily() const { return false; }
    virtual void loadTable(TableDef&) {}
};

// The rewrite of the system's SQL (dialect.h) kept by statement text, so that a statement run for
// every record is rewritten once. Bounded (the least recently used text goes first); a text that
// asks for today's date is rewritten every time.
class RewriteCache {
public:
    explicit RewriteCache(std::string (*rewrite)(std::string_view)) : rewrite_(rewrite) {}
    std::string operator()(std::string_view serverSql);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    struct Kept {
        std::string text;
        std::uint64_t lastUse = 0;
    };
    std::string (*rewrite_)(std::string_view);
    std::unordered_map<std::string, Kept, Hash, std::equal_to<>> kept_;
    std::uint64_t clock_ = 0;
};

// ---- the back ends ----------------------------------------------------------------------------
struct ConnectTarget {
    enum class Kind { Sqlite, Server } kind = Kind::Sqlite;
    std::string target;  // the file path, or the server's connection text as given
    std::string label;   // as messages name it (Connection::label())
};
// Throws DictError (never quoting a password) for a text that names no database.
ConnectTarget parseTarget(std::string_view connectText);

// Open and check: throw DictError for a database that cannot be used (missing, not ours, another
// schema version, server down, refused login).
ConnectTarget parseServerTarget(std::string_view connectText);
std::unique_ptr<Connection> openSqlite(const std::string& path);
std::unique_ptr<Connection> openServer(const ConnectTarget& target);
// Write the complete schema: whole or not at all.
void initSqlite(const std::string& path);
void initServer(const ConnectTarget& target);
// A connection in a transaction that has just written the complete schema: what is written
// through it, the schema included, is there only once it commits (a build that fails or is
// killed leaves nothing). Throws as initServer.
std::unique_ptr<Connection> openServerBuilding(const ConnectTarget& target);
// The process's connection text becomes `connectText` (a server), and this thread's connection
// openServerBuilding's: the caller commits (COMMIT) or rolls back.
void beginServerBuild(std::string_view connectText);

// Shared by the back ends. traceStatement: the hook of setStatementTrace.
void traceStatement(std::string_view sql);
ColumnDef makeColumn(std::string name, std::string declType);
int setDriverError(int code, std::string driverCode, std::string what, std::string_view message);
// The Version of the schema record as stored (an integer, or a text the server hands over), or
// DictError naming `database`, the table, its row and the field when it is no LONG.
std::int64_t schemaVersion(const Value& stored, const std::string& database);

}  // namespace kel::dict::internal
