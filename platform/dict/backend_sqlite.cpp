// The embedded back end: an in-memory main database with the file attached as Quorvel, the schema
// check, the table definitions read back from the file, and new database files written whole.
#include <sqlite3.h>

#include <cctype>
#include <filesystem>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dict/backend.h"
#include "platform/dict/dialect.h"
#include "platform/dict/dict_internal.h"
#include "platform/os/os.h"

namespace kel::dict::internal {
namespace {

// Records SQLite's failure as the thread's last error (32 for busy/locked, else 90).
int sqliteError(sqlite3* db, int rc, std::string_view what, std::string_view sql) {
    int ext = db ? sqlite3_extended_errcode(db) : rc;
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    int code = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED ? kFileLocked : kDriverError;
    setDriverError(code, std::to_string(ext), std::string(what), msg);
    setErrorStatement(sql);
    return code;
}

void execOrThrow(sqlite3* db, const std::string& sql, const std::string& what) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string m = err ? err : "unknown error";
        sqlite3_free(err);
        throw DictError(what + ": " + m);
    }
}

void bindAll(sqlite3_stmt* st, const std::vector<Bound>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        int k = static_cast<int>(i + 1);
        const Value& v = values[i].value;
        if (auto p = std::get_if<std::int64_t>(&v)) sqlite3_bind_int64(st, k, *p);
        else if (auto s = std::get_if<std::string>(&v))
            sqlite3_bind_text(st, k, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
        else if (auto d = std::get_if<double>(&v)) sqlite3_bind_double(st, k, *d);
        else sqlite3_bind_null(st, k);
    }
}

// Prepared statements kept for reuse by their SQL text, shared by the connection and every Rows
// it hands out. A statement in use is out of the cache, so a second query of a text whose first
// is still open prepares its own; a Rows that ends gives its statement back, reset and with its
// bindings cleared, while the connection is open, and finalizes it once the connection is gone.
// At most kKept idle statements are kept, the least recently used going first. A schema change
// through this connection (exec, or a statement of the schema's own) drops the idle ones and
// any given back later, so every later statement is prepared against the new schema and a
// statement on a table that is gone fails where it always did, when it is prepared.
class StatementCache {
public:
    static constexpr std::size_t kKept = 32;
    static constexpr std::size_t kLongestText = 16 * 1024;

    struct Kept {
        sqlite3_stmt* st = nullptr;
        std::uint64_t generation = 0;  // of the schema the statement was prepared for
        std::uint64_t lastUse = 0;
        // The layout of its rows, built on first use, with the count of SQLite's own re-prepares
        // it was built after.
        std::shared_ptr<const Record::Layout> layout;
        int layoutPrepares = -1;
    };
    using Map = std::unordered_map<std::string, Kept>;
    using Node = Map::node_type;

    explicit StatementCache(sqlite3* db) : db_(db) {}
    ~StatementCache() { dropIdle(); }
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    sqlite3* db() const { return db_; }

    // The statement of `sql`, prepared for this query or idle until now; empty when SQLite
    // refuses the text (its error is the connection's).
    Node take(const std::string& sql) {
        if (auto it = idle_.find(sql); it != idle_.end()) return idle_.extract(it);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return {};
        }
        Map one;
        Kept kept;
        kept.st = st;
        kept.generation = generation_;
        one.emplace(sql, std::move(kept));
        return one.extract(one.begin());
    }

    // A statement back from its Rows; `reusable` false after it failed.
    void give(Node n, bool reusable) {
        Kept& k = n.mapped();
        if (!open_ || !reusable || k.generation != generation_ || n.key().size() > kLongestText ||
            idle_.count(n.key())) {
            sqlite3_finalize(k.st);
            return;
        }
        sqlite3_reset(k.st);
        sqlite3_clear_bindings(k.st);
        k.lastUse = ++clock_;
        sqlite3_stmt* st = k.st;
        try {
            idle_.insert(std::move(n));  // called from a destructor: nothing may escape
        } catch (...) {
            sqlite3_finalize(st);
            return;
        }
        if (idle_.size() > kKept) {
            auto oldest = idle_.begin();
            for (auto it = idle_.begin(); it != idle_.end(); ++it)
                if (it->second.lastUse < oldest->second.lastUse) oldest = it;
            sqlite3_finalize(oldest->second.st);
            idle_.erase(oldest);
        }
    }

    // The schema may have changed: nothing prepared before is kept.
    void schemaChanged() {
        ++generation_;
        dropIdle();
    }

    // The connection closes: statements still in use finalize when their Rows end.
    void close() {
        open_ = false;
        dropIdle();
    }

private:
    void dropIdle() {
        for (auto& entry : idle_) sqlite3_finalize(entry.second.st);
        idle_.clear();
    }

    sqlite3* db_;
    Map idle_;
    bool open_ = true;
    std::uint64_t generation_ = 0;
    std::uint64_t clock_ = 0;
};

// A statement that may change the schema (its first word says so).
bool changesSchema(std::string_view sql) {
    std::size_t i = 0;
    while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(')) ++i;
    std::size_t j = i;
    while (j < sql.size() && std::isalpha(static_cast<unsigned char>(sql[j]))) ++j;
    std::string word = upper(sql.substr(i, j - i));
    return word == "CREATE" || word == "DROP" || word == "ALTER" || word == "REINDEX" || word == "VACUUM" ||
           word == "ANALYZE" || word == "ATTACH" || word == "DETACH";
}

// BEGIN, COMMIT or ROLLBACK alone: SQL run through exec that cannot change the schema.
bool transactionOnly(std::string_view sql) {
    std::string u = upper(sql);
    while (!u.empty() && (std::isspace(static_cast<unsigned char>(u.back())) || u.back() == ';')) u.pop_back();
    std::size_t i = u.find_first_not_of(" \t\r\n");
    u.erase(0, i == std::string::npos ? u.size() : i);
    return u == "BEGIN" || u == "BEGIN IMMEDIATE" || u == "COMMIT" || u == "ROLLBACK" || u == "END" || u == "BEGIN TRANSACTION" ||
           u == "COMMIT TRANSACTION" || u == "ROLLBACK TRANSACTION";
}

class SqliteRows : public Rows {
public:
    SqliteRows(std::shared_ptr<StatementCache> cache, StatementCache::Node node, std::string_view what)
        : cache_(std::move(cache)), node_(std::move(node)), st_(node_.mapped().st), what_(what) {}
    ~SqliteRows() override { cache_->give(std::move(node_), !failed_); }
    int next() override {
        if (done_) return kRecordNotAvailable;
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return kNoError;
        done_ = true;
        if (rc == SQLITE_DONE) return kRecordNotAvailable;
        failed_ = true;
        const char* sql = sqlite3_sql(st_);
        return sqliteError(cache_->db(), rc, what_, sql ? sql : "");
    }
    int columnCount() const override { return sqlite3_column_count(st_); }
    ColumnDef column(int i) const override {
        const char* t = sqlite3_column_decltype(st_, i);
        ColumnDef c = makeColumn(sqlite3_column_name(st_, i), t ? t : "");
        if (!t) c.declType.clear();
        return c;
    }
    std::shared_ptr<const Record::Layout> layout() const override {
        StatementCache::Kept& k = node_.mapped();
        int prepares = sqlite3_stmt_status(st_, SQLITE_STMTSTATUS_REPREPARE, 0);
        if (!k.layout || k.layoutPrepares != prepares) {
            k.layout = Rows::layout();
            k.layoutPrepares = prepares;
        }
        return k.layout;
    }
    Value value(int i) const override {
        Value v;
        read(i, v);
        return v;
    }
    void holdRow(bool on) override {
        sqlite3_mutex* m = sqlite3_db_mutex(cache_->db());
        if (!m) return;  // a connection that does not lock its calls
        if (on) {
            sqlite3_mutex_enter(m);
            held_ = true;
        } else {
            held_ = false;
            sqlite3_mutex_leave(m);
        }
    }
    void read(int i, Value& out) const override {
        if (held_) {
            // The connection's lock is held for the row: the column's value is read through
            // the value calls, which take no lock of their own.
            readValue(sqlite3_column_value(st_, i), out);
            return;
        }
        switch (sqlite3_column_type(st_, i)) {
        case SQLITE_INTEGER: out = static_cast<std::int64_t>(sqlite3_column_int64(st_, i)); break;
        case SQLITE_FLOAT: out = sqlite3_column_double(st_, i); break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
            std::size_t n = p ? static_cast<std::size_t>(sqlite3_column_bytes(st_, i)) : 0;
            if (auto s = std::get_if<std::string>(&out)) s->assign(p ? p : "", n);
            else out.emplace<std::string>(p ? p : "", n);
            break;
        }
        default: out = std::monostate{};
        }
    }

private:
    static void readValue(sqlite3_value* v, Value& out) {
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER: out = static_cast<std::int64_t>(sqlite3_value_int64(v)); break;
        case SQLITE_FLOAT: out = sqlite3_value_double(v); break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
            std::size_t n = p ? static_cast<std::size_t>(sqlite3_value_bytes(v)) : 0;
            if (auto s = std::get_if<std::string>(&out)) s->assign(p ? p : "", n);
            else out.emplace<std::string>(p ? p : "", n);
            break;
        }
        default: out = std::monostate{};
        }
    }

    std::shared_ptr<StatementCache> cache_;
    mutable StatementCache::Node node_;
    sqlite3_stmt* st_;
    std::string what_;
    bool done_ = false;
    bool failed_ = false;
    bool held_ = false;  // holdRow(true): the connection's lock is this thread's
};

// Opens an in-memory main database with `path` attached as Quorvel, checks that the file is a
// database of this schema and version.
sqlite3* openAttached(const std::string& path) {
    std::error_code ec;
    // outside Env: SQLite opens this file itself; the check sees the disk SQLite sees
    if (!std::filesystem::is_regular_file(path, ec))
        throw DictError("database \"" + path + "\": no such file");
    sqlite3* db = nullptr;
    // Each thread has a connection of its own; the rows of a view that reads ahead are stepped
    // by a thread of the view's while the connection's thread goes on, so the connection
    // serializes its calls.
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK) {
        std::string m = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw DictError("database \"" + path + "\": " + m);
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "ATTACH DATABASE ? AS Quorvel", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, path.c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    try {
        if (rc != SQLITE_DONE)
            throw DictError("database \"" + path + "\": cannot attach: " + sqlite3_errmsg(db));
        rc = sqlite3_prepare_v2(db,
                                "SELECT SchemaName, Version FROM Quorvel.DctSchema", -1, &st,
                                nullptr);
        if (rc != SQLITE_OK) {
            std::string m = sqlite3_errmsg(db);
            if (m.find("not a database") != std::string::npos ||
                m.find("file is not") != std::string::npos)
                throw DictError("database \"" + path + "\": not an SQLite database file");
            throw DictError("database \"" + path +
                            "\": not a database of this application (no schema record: " + m +
                            ")");
        }
        rc = sqlite3_step(st);
        if (rc != SQLITE_ROW) {
            sqlite3_finalize(st);
            throw DictError("database \"" + path + "\": the schema record is missing");
        }
        const unsigned char* nameText = sqlite3_column_text(st, 0);
        bool versionNull = sqlite3_column_type(st, 1) == SQLITE_NULL;
        std::string name = nameText ? reinterpret_cast<const char*>(nameText) : "";
        Value stored;
        if (sqlite3_column_type(st, 1) == SQLITE_INTEGER) stored = static_cast<std::int64_t>(sqlite3_column_int64(st, 1));
        else if (sqlite3_column_type(st, 1) == SQLITE_FLOAT) stored = sqlite3_column_double(st, 1);
        else if (!versionNull) stored = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        sqlite3_finalize(st);
        if (!nameText || versionNull)
            throw DictError("database \"" + path + "\": dictionary table DctSchema, row 1: " +
                            (nameText ? "Version" : "SchemaName") + " is NULL");
        const std::int64_t version = schemaVersion(stored, "database \"" + path + "\"");
        if (name != "Quorvel")
            throw DictError("database \"" + path + "\": schema \"" + name +
                            "\" is not this application's schema Quorvel");
        if (version != kSchemaVersion)
            throw DictError("database \"" + path + "\": schema version " +
                            std::to_string(version) + ", this program needs version " +
                            std::to_string(kSchemaVersion));
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    return db;
}

// A prepared statement finalized when it goes out of scope.
struct Prepared {
    sqlite3_stmt* st = nullptr;
    Prepared(sqlite3* db, const std::string& sql, const std::string& what) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw DictError(what + ": " + sqlite3_errmsg(db));
    }
    ~Prepared() { sqlite3_finalize(st); }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
};

// Whether an index's SQL text (sqlite_master.sql, from which SQLite itself builds the index) is
// plainly on named columns: each term of its column list one bare name, with a COLLATE and ASC or
// DESC at most. A bare name there is a column of the table, or SQLite would not have the index;
// the words SQLite may read as a value or the row id instead are not taken as plain, nor a quoted
// name (which may be read as a text), a comment or anything else: those are asked of SQLite.
bool plainlyOnColumns(std::string_view sql) {
    std::size_t at = 0;
    // The next token: a word, a quoted name or text (its quotes kept), one other character, or
    // empty at the end or at a comment.
    auto next = [&]() -> std::string_view {
        while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at]))) ++at;
        if (at >= sql.size()) return {};
        const std::size_t from = at;
        const char c = sql[at];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (at < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[at])) || sql[at] == '_' || sql[at] == '$')) ++at;
            return sql.substr(from, at - from);
        }
        if (c == '"' || c == '\'' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            for (++at; at < sql.size(); ++at) {
                if (sql[at] != close) continue;
                if (close != ']' && at + 1 < sql.size() && sql[at + 1] == close) {
                    ++at;  // a doubled quote stands for itself
                    continue;
                }
                ++at;
                return sql.substr(from, at - from);
            }
            return {};
        }
        if ((c == '-' && sql.substr(at, 2) == "--") || (c == '/' && sql.substr(at, 2) == "/*")) return {};
        ++at;
        return sql.substr(from, 1);
    };
    auto is = [](std::string_view token, std::string_view word) { return equalNoCase(token, word); };
    auto bare = [](std::string_view token) {
        return !token.empty() && (std::isalpha(static_cast<unsigned char>(token[0])) || token[0] == '_');
    };
    // Up to the table's name after ON (the index's own name may be a quoted "ON").
    std::string_view t = next();
    while (!t.empty() && !is(t, "ON")) t = next();
    if (t.empty() || next().empty() || next() != "(") return false;
    for (;;) {
        t = next();
        static constexpr std::string_view kValues[] = {"TRUE",         "FALSE",        "NULL",  "CURRENT_DATE",
                                                       "CURRENT_TIME", "CURRENT_TIMESTAMP", "ROWID", "OID",
                                                       "_ROWID_",      "COLLATE",      "ASC",   "DESC", "NOT"};
        if (!bare(t)) return false;
        for (std::string_view v : kValues)
            if (is(t, v)) return false;
        t = next();
        if (is(t, "COLLATE")) {
            if (next().empty()) return false;
            t = next();
        }
        if (is(t, "ASC") || is(t, "DESC")) t = next();
        if (t == ")") return true;
        if (t != ",") return false;
    }
}

// The tables DctTables names, with their prefixes, in the order of their names, each with the
// "row N (Name)" of its row for the messages. Every row is checked: a NULL or blank name, or a
// row naming no table of the file, refuses the database naming the row; so does a key of a named
// table that is on an expression (an index on more than named columns).
struct TableList {
    std::vector<TableDef> tables;
    std::vector<std::string> rows;
};

[[noreturn]] void refuseExpressionKey(const std::string& where, const std::string& row, const std::string& index) {
    throw DictError(where + ": " + row + ": key " + index + " is on an expression, not on named columns");
}

TableList readTableList(sqlite3* db, const std::string& path) {
    const std::string where = "database \"" + path + "\"";
    TableList list;
    {
        Prepared q(db, "SELECT rowid, TableName, Prefix FROM Quorvel.DctTables ORDER BY TableName",
                    where);
        while (sqlite3_step(q.st) == SQLITE_ROW) {
            std::string row = "dictionary table DctTables, row " +
                              std::to_string(sqlite3_column_int64(q.st, 0));
            auto text = [&](int col, const char* field) {
                const unsigned char* v = sqlite3_column_text(q.st, col);
                std::string r = v ? reinterpret_cast<const char*>(v) : "";
                if (r.find_first_not_of(' ') == std::string::npos)
                    throw DictError(where + ": " + row + ": " + field + " is " +
                                    (v ? "blank" : "NULL"));
                return r;
            };
            TableDef t;
            t.name = text(1, "TableName");
            t.prefix = text(2, "Prefix");
            list.rows.push_back(row + " (" + t.name + ")");
            list.tables.push_back(std::move(t));
        }
    }
    // The tables and views of the file (SQLite finds a name without regard to ASCII case), and
    // the file's own table, which the schema holds no row for.
    std::unordered_map<std::string, std::size_t> named;  // upper-cased name -> table
    for (std::size_t i = 0; i < list.tables.size(); ++i) named.emplace(upper(list.tables[i].name), i);
    std::vector<char> present(list.tables.size(), 0);
    for (const char* own : {"SQLITE_MASTER", "SQLITE_SCHEMA"})
        if (auto it = named.find(own); it != named.end()) present[it->second] = 1;
    struct Index {
        std::size_t table;
        std::string name;
    };
    std::vector<Index> unclear;  // keys whose text does not show them on named columns
    {
        Prepared q(db, "SELECT type, name, tbl_name, sql FROM Quorvel.sqlite_master WHERE type IN ('table', 'view', 'index')",
                   where);
        while (sqlite3_step(q.st) == SQLITE_ROW) {
            auto text = [&](int col) {
                const unsigned char* v = sqlite3_column_text(q.st, col);
                return std::string(v ? reinterpret_cast<const char*>(v) : "");
            };
            const std::string type = text(0);
            if (type != "index") {
                if (auto it = named.find(upper(text(1))); it != named.end()) present[it->second] = 1;
                continue;
            }
            auto it = named.find(upper(text(2)));
            if (it == named.end()) continue;
            const std::string name = text(1);
            if (upper(name).rfind(upper(list.tables[it->second].name) + "_", 0) != 0) continue;  // sqlite_autoindex_...
            if (sqlite3_column_type(q.st, 3) == SQLITE_NULL || !plainlyOnColumns(text(3))) unclear.push_back({it->second, name});
        }
    }
    for (std::size_t i = 0; i < list.tables.size(); ++i)
        if (!present[i]) throw DictError(where + ": " + list.rows[i] + ": no such table in the file");
    for (const Index& k : unclear) {
        Prepared q(db, "PRAGMA Quorvel.index_info(" + quoteId(k.name) + ")", where);
        while (sqlite3_step(q.st) == SQLITE_ROW)
            if (sqlite3_column_text(q.st, 2) == nullptr) refuseExpressionKey(where, list.rows[k.table], k.name);
    }
    return list;
}

// A table's columns and keys, from the file, with the checks of readTableList: the table gone
// from the file or a key on an expression refuses it, naming its row of DctTables.
void readTableColumns(sqlite3* db, const std::string& path, const std::string& row, TableDef& t) {
    const std::string where = "database \"" + path + "\"";
    std::vector<ColumnDef> columns;
    std::string primary;
    {
        Prepared q(db, "PRAGMA Quorvel.table_info(" + quoteId(t.name) + ")", where);
        while (sqlite3_step(q.st) == SQLITE_ROW) {
            std::string cname = reinterpret_cast<const char*>(sqlite3_column_text(q.st, 1));
            const unsigned char* ty = sqlite3_column_text(q.st, 2);
            ColumnDef c = makeColumn(cname, ty ? reinterpret_cast<const char*>(ty) : "");
            if (sqlite3_column_int(q.st, 5) == 1 && upper(c.declType) == "INTEGER") primary = c.name;
            columns.push_back(std::move(c));
        }
    }
    if (columns.empty()) throw DictError(where + ": " + row + ": no such table in the file");
    std::vector<std::pair<std::string, bool>> idx;
    {
        Prepared q(db, "PRAGMA Quorvel.index_list(" + quoteId(t.name) + ")", where);
        while (sqlite3_step(q.st) == SQLITE_ROW)
            idx.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q.st, 1)),
                             sqlite3_column_int(q.st, 2) != 0);
    }
    std::vector<KeyDef> keys;
    std::string lead = upper(t.name) + "_";
    for (auto& [iname, uniq] : idx) {
        std::string u = upper(iname);
        if (u.rfind(lead, 0) != 0) continue;  // sqlite_autoindex_...
        KeyDef k;
        k.name = iname.substr(lead.size());
        k.unique = uniq;
        Prepared q(db, "PRAGMA Quorvel.index_info(" + quoteId(iname) + ")", where);
        while (sqlite3_step(q.st) == SQLITE_ROW) {
            const unsigned char* col = sqlite3_column_text(q.st, 2);
            if (!col) refuseExpressionKey(where, row, iname);
            k.columns.emplace_back(reinterpret_cast<const char*>(col));
        }
        keys.push_back(std::move(k));
    }
    t.columns = std::move(columns);
    t.keys = std::move(keys);
    t.primaryColumn = std::move(primary);
}


class SqliteConnection : public Connection {
public:
    explicit SqliteConnection(std::string path)
        : path_(std::move(path)), db_(openAttached(path_)), cache_(std::make_shared<StatementCache>(db_)) {}
    ~SqliteConnection() override {
        cache_->close();
        sqlite3_close_v2(db_);  // closes when the last statement still in use is finalized
    }

    const std::string& label() const override { return path_; }

    std::unique_ptr<Rows> query(const std::string& sql, const std::vector<Bound>& params, std::string_view what,
                                int& code) override {
        traceStatement(sql);
        if (changesSchema(sql)) cache_->schemaChanged();
        StatementCache::Node node = cache_->take(sql);
        if (!node) {
            code = sqliteError(db_, sqlite3_errcode(db_), what, sql);
            return nullptr;
        }
        sqlite3_stmt* st = node.mapped().st;
        auto rows = std::make_unique<SqliteRows>(cache_, std::move(node), what);
        if (sqlite3_bind_parameter_count(st) != static_cast<int>(params.size())) {
            code = setDriverError(kDriverError, "25", std::string(what),
                                  "it has " + std::to_string(sqlite3_bind_parameter_count(st)) +
                                      " parameter marks but " + std::to_string(params.size()) +
                                      " values were given");
            setErrorStatement(sql);
            return nullptr;
        }
        bindAll(st, params);
        code = kNoError;
        return rows;
    }

    bool rowsReadOnAnotherThread() const override { return true; }

    int change(const std::string& sql, const std::vector<Bound>& params, std::string_view what,
               std::int64_t* changed) override {
        int code = kNoError;
        auto rows = query(sql, params, what, code);
        if (!rows) return code;
        int rc = rows->next();
        if (rc != kRecordNotAvailable && rc != kNoError) return rc;
        if (changed) *changed = sqlite3_changes64(db_);
        return kNoError;
    }

    void exec(std::string_view sql) override {
        if (!transactionOnly(sql)) cache_->schemaChanged();
        execOrThrow(db_, std::string(sql), "database \"" + path_ + "\"");
    }
    // The write lock at once: a transaction that read first and wrote later could find another
    // writer holding it and fail where waiting would have done.
    void beginWrite() override { exec("BEGIN IMMEDIATE"); }
    std::string rewrite(std::string_view serverSql) const override { return rewrites_(serverSql); }
    std::string quoteId(std::string_view name) const override { return internal::quoteId(name); }
    std::string table(const TableDef& t) const override { return "Quorvel." + internal::quoteId(t.name); }
    std::string rowOrder(const TableDef&) const override { return "rowid"; }
    std::string truth(const std::string& expr) const override { return expr; }
    std::string orderTerm(const std::string& expr, bool descending) const override {
        return descending ? expr + " DESC" : expr;
    }
    // SQLite, without statistics, starts from the table an indexed filter narrows and sorts what it
    // finds; CROSS JOIN keeps the left table outermost.
    std::string joinInOrder() const override { return "CROSS JOIN"; }

    // The names and prefixes, checked, at once; a table's columns and keys when it is first used.
    std::vector<TableDef> loadTables() override {
        TableList list = readTableList(db_, path_);
        rows_.clear();
        for (std::size_t i = 0; i < list.tables.size(); ++i) rows_[list.tables[i].name] = std::move(list.rows[i]);
        return std::move(list.tables);
    }
    bool loadsTablesLazily() const override { return true; }
    void loadTable(TableDef& t) override { readTableColumns(db_, path_, rows_[t.name], t); }

private:
    std::string path_;
    std::unordered_map<std::string, std::string> rows_;  // table name -> "row N (Name)" of DctTables
    sqlite3* db_;
    std::shared_ptr<StatementCache> cache_;
    mutable RewriteCache rewrites_{toSqlite};
};

}  // namespace

std::unique_ptr<Connection> openSqlite(const std::string& path) { return std::make_unique<SqliteConnection>(path); }

void initSqlite(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // outside Env: the new database file is SQLite's; checked on the disk SQLite writes
    if (fs::exists(path, ec) && fs::file_size(path, ec) > 0)
        throw DictError("database \"" + path + "\": the file exists already; refusing to overwrite it");
    fs::path target(path);
    fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (!fs::is_directory(dir, ec))  // outside Env: the folder SQLite will write the new database into
        throw DictError("database \"" + path + "\": folder " + dir.string() + " does not exist");
    // A hidden name beside the target, registered with the run's cleanup (a signal takes it) and
    // carrying the process id (a later run removes it when this one was killed outright).
    std::string tmp;
    try {
        tmp = kel::os::makeTempFile("." + target.filename().string() + ".kelrpt-" + std::to_string(getpid()) + "-", "",
                                    dir.string());
    } catch (const kel::Error& e) {
        throw DictError("database \"" + path + "\": cannot create: " + e.what());
    }
    const std::string journal = tmp + "-journal";  // SQLite's, while the schema is written
    kel::os::registerTempFile(journal);
    const mode_t mask = ::umask(0);  // a database file gets the usual 0666 less the umask
    ::umask(mask);
    ::chmod(tmp.c_str(), 0666 & ~mask);  // outside Env: the permissions of the file SQLite is about to open and write
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(tmp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        std::string m = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        kel::os::removeTempFile(tmp);
        kel::os::removeTempFile(journal);
        throw DictError("database \"" + path + "\": cannot create: " + m);
    }
    try {
        execOrThrow(db, "BEGIN", "schema");
        execOrThrow(db, std::string(schemaSql()), "schema");
        execOrThrow(db, "COMMIT", "schema");
    } catch (...) {
        sqlite3_close(db);
        kel::os::removeTempFile(tmp);
        kel::os::removeTempFile(journal);
        throw;
    }
    sqlite3_close(db);
    kel::os::forgetTempFile(journal);
    fs::rename(tmp, path, ec);  // outside Env: the new database takes its name beside SQLite, which wrote it
    if (ec) {
        kel::os::removeTempFile(tmp);
        throw DictError("database \"" + path + "\": cannot rename the new file into place");
    }
    kel::os::forgetTempFile(tmp);
}

}  // namespace kel::dict::internal
