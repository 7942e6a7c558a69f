// The server back end: PostgreSQL through libpq. The tables are in schema quorvel, created from
// the same schema text as a database file (translated once, in initServer), with every column's
// declared type kept in its comment so the library reads back exactly the definitions SQLite
// gives it. Amounts are NUMERIC on the server; they cross the connection as decimal texts and are
// turned into integer cents (and back) digit by digit, never through binary floating point.
//
// The connection text may carry a password: it is registered as a secret with the debug log and
// the band log the moment the text is parsed, and no message of this file ever quotes the text;
// messages name the database by host, port, dbname and user only.
#include <dlfcn.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <type_traits>

#include "platform/dict/backend.h"
#include "platform/dict/dialect.h"
#include "platform/dict/dict_internal.h"
#include "platform/os/debuger.h"
#include "platform/runtime/text.h"

namespace kel::dict::internal {
namespace {

// libpq, loaded when a server is first used (a connection text names one): a run on a database
// file maps neither it nor what it brings (TLS, Kerberos, LDAP, SASL). Kept for the process.
struct Pq {
    decltype(&::PQclear) PQclear;
    decltype(&::PQcmdStatus) PQcmdStatus;
    decltype(&::PQcmdTuples) PQcmdTuples;
    decltype(&::PQconnectdbParams) PQconnectdbParams;
    decltype(&::PQconnectionNeedsPassword) PQconnectionNeedsPassword;
    decltype(&::PQconninfoFree) PQconninfoFree;
    decltype(&::PQconninfoParse) PQconninfoParse;
    decltype(&::PQenterPipelineMode) PQenterPipelineMode;
    decltype(&::PQerrorMessage) PQerrorMessage;
    decltype(&::PQexec) PQexec;
    decltype(&::PQexecParams) PQexecParams;
    decltype(&::PQexitPipelineMode) PQexitPipelineMode;
    decltype(&::PQfinish) PQfinish;
    decltype(&::PQfmod) PQfmod;
    decltype(&::PQfname) PQfname;
    decltype(&::PQfreemem) PQfreemem;
    decltype(&::PQftable) PQftable;
    decltype(&::PQftablecol) PQftablecol;
    decltype(&::PQftype) PQftype;
    decltype(&::PQgetResult) PQgetResult;
    decltype(&::PQgetisnull) PQgetisnull;
    decltype(&::PQgetlength) PQgetlength;
    decltype(&::PQgetvalue) PQgetvalue;
    decltype(&::PQnfields) PQnfields;
    decltype(&::PQntuples) PQntuples;
    decltype(&::PQpipelineSync) PQpipelineSync;
    decltype(&::PQresultErrorField) PQresultErrorField;
    decltype(&::PQresultErrorMessage) PQresultErrorMessage;
    decltype(&::PQresultStatus) PQresultStatus;
    decltype(&::PQsendQueryParams) PQsendQueryParams;
    decltype(&::PQsetNoticeProcessor) PQsetNoticeProcessor;
    decltype(&::PQstatus) PQstatus;
    decltype(&::PQtransactionStatus) PQtransactionStatus;
};

// libpq's ABI name, the same since PostgreSQL 8.
constexpr const char* kLibpq = "libpq.so.5";

Pq loadPq() {
    void* handle = ::dlopen(kLibpq, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        throw DictError(std::string("the PostgreSQL client library cannot be loaded: ") + (why != nullptr ? why : kLibpq));
    }
    Pq l{};
    auto bind = [&](auto& entry, const char* name) {
        void* f = ::dlsym(handle, name);
        if (f == nullptr) throw DictError(std::string("the PostgreSQL client library ") + kLibpq + " has no " + name);
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(f);
    };
    bind(l.PQclear, "PQclear");
    bind(l.PQcmdStatus, "PQcmdStatus");
    bind(l.PQcmdTuples, "PQcmdTuples");
    bind(l.PQconnectdbParams, "PQconnectdbParams");
    bind(l.PQconnectionNeedsPassword, "PQconnectionNeedsPassword");
    bind(l.PQconninfoFree, "PQconninfoFree");
    bind(l.PQconninfoParse, "PQconninfoParse");
    bind(l.PQenterPipelineMode, "PQenterPipelineMode");
    bind(l.PQerrorMessage, "PQerrorMessage");
    bind(l.PQexec, "PQexec");
    bind(l.PQexecParams, "PQexecParams");
    bind(l.PQexitPipelineMode, "PQexitPipelineMode");
    bind(l.PQfinish, "PQfinish");
    bind(l.PQfmod, "PQfmod");
    bind(l.PQfname, "PQfname");
    bind(l.PQfreemem, "PQfreemem");
    bind(l.PQftable, "PQftable");
    bind(l.PQftablecol, "PQftablecol");
    bind(l.PQftype, "PQftype");
    bind(l.PQgetResult, "PQgetResult");
    bind(l.PQgetisnull, "PQgetisnull");
    bind(l.PQgetlength, "PQgetlength");
    bind(l.PQgetvalue, "PQgetvalue");
    bind(l.PQnfields, "PQnfields");
    bind(l.PQntuples, "PQntuples");
    bind(l.PQpipelineSync, "PQpipelineSync");
    bind(l.PQresultErrorField, "PQresultErrorField");
    bind(l.PQresultErrorMessage, "PQresultErrorMessage");
    bind(l.PQresultStatus, "PQresultStatus");
    bind(l.PQsendQueryParams, "PQsendQueryParams");
    bind(l.PQsetNoticeProcessor, "PQsetNoticeProcessor");
    bind(l.PQstatus, "PQstatus");
    bind(l.PQtransactionStatus, "PQtransactionStatus");
    return l;
}

// Throws DictError when libpq cannot be loaded; a later call tries again.
const Pq& pq() {
    static const Pq loaded = loadPq();
    return loaded;
}

constexpr Oid kBoolOid = 16, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kOidOid = 26, kFloat4Oid = 700,
              kFloat8Oid = 701, kNumericOid = 1700;

std::string lower(std::string_view s) { return rt::lowerAscii(s); }

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    for (auto& ch : s)
        if (ch == '\n' || ch == '\t') ch = ' ';
    return s;
}

// "-1234.5" at 2 places -> -123450; nullopt when the text is no plain decimal, has more places or
// does not fit.
std::optional<std::int64_t> scaledInteger(std::string_view t, int places) {
    bool negative = !t.empty() && t[0] == '-';
    if (negative || (!t.empty() && t[0] == '+')) t.remove_prefix(1);
    auto dot = t.find('.');
    std::string_view whole = t.substr(0, dot);
    std::string_view frac = dot == std::string_view::npos ? std::string_view() : t.substr(dot + 1);
    while (static_cast<int>(frac.size()) > places && frac.back() == '0') frac.remove_suffix(1);
    if (whole.empty() && frac.empty()) return std::nullopt;
    if (static_cast<int>(frac.size()) > places || whole.size() + static_cast<std::size_t>(places) > 18) return std::nullopt;
    std::int64_t v = 0;
    for (char ch : whole) {
        if (!std::isdigit(static_cast<unsigned char>(ch))) return std::nullopt;
        v = v * 10 + (ch - '0');
    }
    for (int i = 0; i < places; ++i) {
        char ch = i < static_cast<int>(frac.size()) ? frac[static_cast<std::size_t>(i)] : '0';
        if (!std::isdigit(static_cast<unsigned char>(ch))) return std::nullopt;
        v = v * 10 + (ch - '0');
    }
    return negative ? -v : v;
}

// An integer scaled by 10^places as the decimal text the server reads: -123450 at 2 -> "-1234.50".
std::string decimalText(std::int64_t v, int places) {
    bool negative = v < 0;
    std::string digits = std::to_string(v);
    if (negative) digits.erase(0, 1);
    if (places <= 0) return (negative ? "-" : "") + digits;
    while (static_cast<int>(digits.size()) <= places) digits.insert(0, "0");
    digits.insert(digits.size() - static_cast<std::size_t>(places), ".");
    return (negative ? "-" : "") + digits;
}

// The system's ? marks as $1, $2, ...; quoted texts and names are left alone. Answers the count.
std::string numberedMarks(const std::string& sql, int& count) {
    std::string out;
    out.reserve(sql.size() + 16);
    count = 0;
    char quote = 0;
    for (char ch : sql) {
        if (quote) {
            if (ch == quote) quote = 0;
            out += ch;
        } else if (ch == '\'' || ch == '"') {
            quote = ch;
            out += ch;
        } else if (ch == '?') {
            out += "$" + std::to_string(++count);
        } else {
            out += ch;
        }
    }
    return out;
}

// The spelling of every name a statement writes, by its lower case: the server folds result
// names to lower case, the library answers them as the statement spelled them.
std::map<std::string, std::string> spellings(const std::string& sql) {
    std::map<std::string, std::string> out;
    char quote = 0;
    for (std::size_t i = 0; i < sql.size();) {
        char ch = sql[i];
        if (quote) {
            if (ch == quote) quote = 0;
            ++i;
        } else if (ch == '\'' || ch == '"') {
            quote = ch;
            ++i;
        } else if (std::isalpha(static_cast<unsigned char>(ch)) || ch == '_') {
            std::size_t j = i;
            while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_')) ++j;
            std::string w = sql.substr(i, j - i);
            out.emplace(lower(w), w);
            i = j;
        } else {
            ++i;
        }
    }
    return out;
}

struct ColumnKey {
    Oid table;
    int column;
    bool operator<(const ColumnKey& o) const { return table != o.table ? table < o.table : column < o.column; }
};

// The server connection, shared by a ServerConnection and the rows it handed out: rows may
// outlive the connection object (a view kept open across a new connection text), and the
// connection ends with the last of them.
struct Link {
    PGconn* conn = nullptr;
    std::string label;
    std::uint64_t cursors = 0;         // cursor names given so far
    std::vector<std::string> toClose;  // cursors read to their end or given up, closed by the next query
    Link() = default;
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    ~Link() {
        if (conn) pq().PQfinish(conn);
    }
};

// Rows come from a cursor this many at a time; a statement of fewer rows is done in one fetch.
constexpr int kFetchRows = 1000;

bool connectionLost(const Link& link) { return pq().PQstatus(link.conn) == CONNECTION_BAD; }

// The server's message, or that the connection is gone.
std::string failure(const Link& link, const PGresult* r) {
    std::string m = trimmed(r ? pq().PQresultErrorMessage(r) : pq().PQerrorMessage(link.conn));
    if (m.empty()) m = trimmed(pq().PQerrorMessage(link.conn));
    if (connectionLost(link))
        return "the connection to the server was lost" + (m.empty() ? std::string() : " (" + m + ")");
    return m;
}

std::string sqlState(const PGresult* r) {
    const char* s = r ? pq().PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    return s ? s : "";
}

// A statement that failed: a lost connection ends whatever was running, wherever it was (no
// caller can go on without its database, and none may take the missing rows for an empty
// result); another failure is the library's error, and its code is answered.
int statementFailed(const Link& link, const PGresult* r, const std::string& sql, std::string_view what) {
    std::string state = sqlState(r);
    std::string m = failure(link, r);
    if (connectionLost(link)) throw DictError("database " + link.label + ": " + m);
    int kind = state == "55P03" || state == "40P01" ? kFileLocked : kDriverError;
    // The cause first: a message box that shows the start of a long text still shows it.
    setError(kind, kind == kFileLocked ? "File Is Locked" : "File System Error", state,
             "database " + link.label + ": " + m + " (" + std::string(what) + ")");
    setErrorStatement(sql);
    return kind;
}

// The rows of one statement: the whole result, or those of a cursor read kFetchRows at a time
// (the cursor's name set), so that a long result never sits in memory whole.
class ServerRows : public Rows {
public:
    ServerRows(std::shared_ptr<Link> link, PGresult* res, const std::map<ColumnKey, ColumnDef>& columns,
               const std::string& sql, std::string cursor, std::string_view what)
        : link_(std::move(link)), res_(res), cursor_(std::move(cursor)), sql_(sql), what_(what) {
        auto spelled = spellings(sql);
        int n = pq().PQnfields(res_);
        for (int i = 0; i < n; ++i) {
            std::string name = pq().PQfname(res_, i);
            ColumnDef c;
            auto it = columns.find({pq().PQftable(res_, i), pq().PQftablecol(res_, i)});
            if (it != columns.end()) c = it->second;
            else c = makeColumn(name, "");
            auto sp = spelled.find(name);
            c.name = sp != spelled.end() ? sp->second : name;
            if (it != columns.end() && lower(it->second.name) == name && sp == spelled.end()) c.name = it->second.name;
            places_.push_back(c.kind == ColumnDef::Kind::Amount ? c.places : -1);
            cols_.push_back(std::move(c));
        }
        if (!cursor_.empty() && pq().PQntuples(res_) < kFetchRows) endCursor();
    }
    ~ServerRows() override {
        pq().PQclear(res_);
        endCursor();
    }
    int next() override {
        if (row_ + 1 < pq().PQntuples(res_)) {
            ++row_;
            return kNoError;
        }
        if (!cursor_.empty()) {
            if (int rc = fetch(); rc != kNoError) return rc;
            if (pq().PQntuples(res_) > 0) {
                row_ = 0;
                return kNoError;
            }
        }
        row_ = pq().PQntuples(res_);
        return kRecordNotAvailable;
    }
    int columnCount() const override { return static_cast<int>(cols_.size()); }
    ColumnDef column(int i) const override { return cols_.at(static_cast<std::size_t>(i)); }
    Value value(int i) const override {
        if (row_ < 0 || row_ >= pq().PQntuples(res_) || pq().PQgetisnull(res_, row_, i)) return std::monostate{};
        std::string t(pq().PQgetvalue(res_, row_, i), static_cast<std::size_t>(pq().PQgetlength(res_, row_, i)));
        switch (pq().PQftype(res_, i)) {
        case kBoolOid: return static_cast<std::int64_t>(t == "t" ? 1 : 0);
        case kInt2Oid:
        case kInt4Oid:
        case kInt8Oid:
        case kOidOid: return static_cast<std::int64_t>(std::strtoll(t.c_str(), nullptr, 10));
        case kFloat4Oid:
        case kFloat8Oid: return std::strtod(t.c_str(), nullptr);
        case kNumericOid: {
            // A column of a table: at its declared places. An expression (a sum, IsNull(amount,0)):
            // the only decimals the database holds are amounts, so as cents when it has at most
            // two places, else as its text (exact either way). The server prints every place of a
            // decimal's scale, and an amount's scale is at least two, so an expression written
            // without a point is a whole number: the server sums a count (bigint) as NUMERIC.
            int places = places_[static_cast<std::size_t>(i)];
            int mod = pq().PQfmod(res_, i);
            if (places < 0 && mod >= 4) places = (mod - 4) & 0xffff;
            if (places < 0 && t.find('.') == std::string::npos) places = 0;
            if (places < 0) places = 2;
            if (auto v = scaledInteger(t, places)) return *v;
            return t;
        }
        default: return t;
        }
    }

private:
    // The next rows of the cursor in place of those read (none at its end).
    int fetch() {
        const std::string sql = "FETCH " + std::to_string(kFetchRows) + " FROM " + cursor_;
        PGresult* r = pq().PQexec(link_->conn, sql.c_str());
        if (pq().PQresultStatus(r) != PGRES_TUPLES_OK || pq().PQnfields(r) != pq().PQnfields(res_)) {
            const std::string cursor = cursor_;
            endCursor();
            int code = kDriverError;
            try {
                code = statementFailed(*link_, r, sql_, what_);
            } catch (...) {
                pq().PQclear(r);
                throw;
            }
            pq().PQclear(r);
            return code;
        }
        pq().PQclear(res_);
        res_ = r;
        row_ = -1;
        if (pq().PQntuples(res_) < kFetchRows) endCursor();
        return kNoError;
    }
    // The cursor is read to its end or given up: the next query closes it on the server.
    void endCursor() noexcept {
        if (cursor_.empty()) return;
        try {
            if (!connectionLost(*link_)) link_->toClose.push_back(cursor_);
        } catch (...) {
            // Out of memory: the cursor lasts until the connection ends.
        }
        cursor_.clear();
    }

    std::shared_ptr<Link> link_;
    PGresult* res_;
    int row_ = -1;
    std::string cursor_;  // empty: the whole result is in res_, or the cursor is done
    std::string sql_;
    std::string what_;
    std::vector<ColumnDef> cols_;
    std::vector<int> places_;
};

std::mutex gPasswordMutex;
std::optional<std::string> gPassword;  // setServerPassword

// A connection to the server, or DictError naming the database: a refused login says so in one
// line (the server's text is left out: it adds nothing and names the socket or address again).
PGconn* connectTo(const ConnectTarget& t) {
    std::optional<std::string> password;
    {
        std::lock_guard<std::mutex> lock(gPasswordMutex);
        password = gPassword;
    }
    // The text as the dbname, expanded; a password given apart comes after it and is the one used.
    const char* keys[] = {"dbname", password ? "password" : nullptr, nullptr};
    const char* values[] = {t.target.c_str(), password ? password->c_str() : nullptr, nullptr};
    PGconn* c = pq().PQconnectdbParams(keys, values, 1);
    if (!c) throw DictError("database " + t.label + ": out of memory");
    if (pq().PQstatus(c) == CONNECTION_OK) {
        // What the server says outside an answer (its notices, and the FATAL line of a connection
        // it ends while idle) never reaches stderr: a failure is the one message that names the
        // database, from the statement that finds it.
        pq().PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
        return c;
    }
    std::string m = trimmed(pq().PQerrorMessage(c));
    bool refused = pq().PQconnectionNeedsPassword(c) || m.find("password authentication failed") != std::string::npos ||
                   m.find("no password supplied") != std::string::npos;
    pq().PQfinish(c);
    if (refused) throw DictError("database " + t.label + ": the server refused the login (wrong user or password)");
    throw DictError("database " + t.label + ": cannot connect to the server: " + m);
}

class ServerConnection : public Connection {
public:
    explicit ServerConnection(const ConnectTarget& t) : ServerConnection(t, connectTo(t)) {}
    // Takes `conn` over (also when it throws).
    ServerConnection(const ConnectTarget& t, PGconn* conn) : label_(t.label), link_(adopt(conn)) {
        link_->label = label_;
        {
            // A cursor is planned as the statement it holds would be: for all of its rows.
            PGresult* r = pq().PQexec(link_->conn,
                                 "SET search_path TO quorvel; SET client_min_messages TO warning; "
                                 "SET cursor_tuple_fraction TO 1");
            pq().PQclear(r);
            r = pq().PQexec(link_->conn, "SELECT SchemaName, Version FROM quorvel.DctSchema");
            if (pq().PQresultStatus(r) != PGRES_TUPLES_OK) {
                std::string state = sqlState(r);
                std::string m = trimmed(pq().PQresultErrorMessage(r));
                pq().PQclear(r);
                if (state == "42P01" || state == "3F000")
                    throw DictError("database " + label_ +
                                    ": schema quorvel is missing (kelrpt db init writes it): not a database of this "
                                    "application");
                throw DictError("database " + label_ + ": " + m);
            }
            if (pq().PQntuples(r) < 1) {
                pq().PQclear(r);
                throw DictError("database " + label_ + ": the schema record is missing");
            }
            std::string name = pq().PQgetvalue(r, 0, 0);
            const Value stored = pq().PQgetisnull(r, 0, 1) ? Value() : Value(std::string(pq().PQgetvalue(r, 0, 1)));
            const std::int64_t version = schemaVersion(stored, "database " + label_);
            pq().PQclear(r);
            if (name != "Quorvel")
                throw DictError("database " + label_ + ": schema \"" + name + "\" is not this application's schema Quorvel");
            if (version != kSchemaVersion)
                throw DictError("database " + label_ + ": schema version " + std::to_string(version) +
                                ", this program needs version " + std::to_string(kSchemaVersion));
        }
    }

    const std::string& label() const override { return label_; }

    std::unique_ptr<Rows> query(const std::string& sql, const std::vector<Bound>& params, std::string_view what,
                                int& code) override {
        code = kNoError;
        traceStatement(sql);
        if (pq().PQtransactionStatus(link_->conn) == PQTRANS_IDLE && readsRows(sql))
            if (auto rows = cursor(sql, params, what, code)) return rows;
        if (code != kNoError) return nullptr;
        PGresult* r = run(sql, params, what, code);
        if (!r) return nullptr;
        return std::make_unique<ServerRows>(link_, r, columns_, sql, std::string(), what);
    }

    int change(const std::string& sql, const std::vector<Bound>& params, std::string_view what,
               std::int64_t* changed) override {
        int code = kNoError;
        traceStatement(sql);
        PGresult* r = run(sql, params, what, code);
        if (!r) return code;
        if (changed) *changed = std::strtoll(pq().PQcmdTuples(r), nullptr, 10);
        pq().PQclear(r);
        return kNoError;
    }

    void exec(std::string_view sql) override {
        PGresult* r = pq().PQexec(link_->conn, std::string(sql).c_str());
        auto st = pq().PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            std::string m = failure(*link_, r);
            pq().PQclear(r);
            throw DictError("database " + label_ + ": " + m);
        }
        // COMMIT of a transaction that a failed statement spoiled ends it undone.
        const bool undone = std::string_view(pq().PQcmdStatus(r)) == "ROLLBACK" && lower(trimmed(std::string(sql))) == "commit";
        pq().PQclear(r);
        if (undone) throw DictError("database " + label_ + ": a statement failed, nothing of the transaction was written");
    }

    std::string rewrite(std::string_view serverSql) const override { return rewrites_(serverSql); }
    std::string quoteId(std::string_view name) const override { return internal::quoteId(lower(name)); }
    std::string table(const TableDef& t) const override { return "quorvel." + quoteId(t.name); }
    std::string rowOrder(const TableDef& t) const override {
        return t.primaryColumn.empty() ? std::string("rowid") : quoteId(t.primaryColumn);
    }
    std::string truth(const std::string& expr) const override { return "(" + expr + " <> 0)"; }
    std::string orderTerm(const std::string& expr, bool descending) const override {
        return expr + (descending ? " DESC NULLS LAST" : " NULLS FIRST");
    }

    std::vector<TableDef> loadTables() override {
        std::vector<TableDef> tables;
        std::map<std::string, std::size_t> byLower;
        PGresult* r = checked("SELECT TableName, Prefix FROM quorvel.DctTables");
        for (int i = 0; i < pq().PQntuples(r); ++i) {
            for (int col : {0, 1}) {
                std::string v = pq().PQgetvalue(r, i, col);
                if (pq().PQgetisnull(r, i, col) || v.find_first_not_of(' ') == std::string::npos) {
                    pq().PQclear(r);
                    throw DictError("database " + label_ + ": dictionary table DctTables, row " + std::to_string(i + 1) +
                                    ": " + (col ? "Prefix" : "TableName") + " is " + (v.empty() ? "NULL or blank" : "blank"));
                }
            }
            TableDef t;
            t.name = pq().PQgetvalue(r, i, 0);
            t.prefix = pq().PQgetvalue(r, i, 1);
            tables.push_back(std::move(t));
        }
        pq().PQclear(r);
        // The order a database file gives them (TableName without regard to letter case).
        std::sort(tables.begin(), tables.end(), [](const TableDef& a, const TableDef& b) { return lower(a.name) < lower(b.name); });
        for (std::size_t i = 0; i < tables.size(); ++i) byLower[lower(tables[i].name)] = i;
        r = checked(
            "SELECT c.relname, c.oid, a.attnum, col_description(c.oid, a.attnum) FROM pg_attribute a "
            "JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE n.nspname = 'quorvel' AND c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped "
            "ORDER BY c.relname, a.attnum");
        for (int i = 0; i < pq().PQntuples(r); ++i) {
            auto it = byLower.find(pq().PQgetvalue(r, i, 0));
            if (it == byLower.end() || pq().PQgetisnull(r, i, 3)) continue;  // the hidden row-order column
            // The comment: "<Name> <declared type>[ PK]".
            std::string note = pq().PQgetvalue(r, i, 3);
            bool pk = note.size() > 3 && note.compare(note.size() - 3, 3, " PK") == 0;
            if (pk) note.erase(note.size() - 3);
            auto sp = note.find(' ');
            ColumnDef c = makeColumn(note.substr(0, sp), sp == std::string::npos ? "" : note.substr(sp + 1));
            TableDef& t = tables[it->second];
            if (pk) t.primaryColumn = c.name;
            columns_[{static_cast<Oid>(std::strtoul(pq().PQgetvalue(r, i, 1), nullptr, 10)), std::atoi(pq().PQgetvalue(r, i, 2))}] = c;
            t.columns.push_back(std::move(c));
        }
        pq().PQclear(r);
        r = checked(
            "SELECT t.relname, i.relname, ix.indisunique, a.attname FROM pg_index ix "
            "JOIN pg_class i ON i.oid = ix.indexrelid JOIN pg_class t ON t.oid = ix.indrelid "
            "JOIN pg_namespace n ON n.oid = t.relnamespace "
            "CROSS JOIN LATERAL unnest(ix.indkey) WITH ORDINALITY AS k(attnum, ord) "
            "JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.attnum "
            "WHERE n.nspname = 'quorvel' AND NOT ix.indisprimary ORDER BY t.relname, i.relname, k.ord");
        for (int i = 0; i < pq().PQntuples(r); ++i) {
            auto it = byLower.find(pq().PQgetvalue(r, i, 0));
            if (it == byLower.end()) continue;
            TableDef& t = tables[it->second];
            std::string iname = pq().PQgetvalue(r, i, 1);
            std::string lead = lower(t.name) + "_";
            if (iname.rfind(lead, 0) != 0) continue;
            std::string kname = upper(iname.substr(lead.size()));
            if (t.keys.empty() || t.keys.back().name != kname) {
                KeyDef k;
                k.name = kname;
                k.unique = std::string(pq().PQgetvalue(r, i, 2)) == "t";
                t.keys.push_back(std::move(k));
            }
            const ColumnDef* c = t.column(pq().PQgetvalue(r, i, 3));
            t.keys.back().columns.push_back(c ? c->name : pq().PQgetvalue(r, i, 3));
        }
        pq().PQclear(r);
        return tables;
    }

private:
    static std::shared_ptr<Link> adopt(PGconn* conn) {
        try {
            auto link = std::make_shared<Link>();
            link->conn = conn;
            return link;
        } catch (...) {
            pq().PQfinish(conn);
            throw;
        }
    }

    PGresult* checked(const char* sql) {
        PGresult* r = pq().PQexec(link_->conn, sql);
        if (pq().PQresultStatus(r) != PGRES_TUPLES_OK) {
            std::string m = failure(*link_, r);
            pq().PQclear(r);
            throw DictError("database " + label_ + ": " + m);
        }
        return r;
    }

    // A statement's ? marks numbered and its values as the texts the server reads.
    struct Sent {
        std::string text;
        std::vector<std::string> texts;
        std::vector<const char*> values;
        std::vector<Oid> types;
        int count() const { return static_cast<int>(values.size()); }
    };
    // False with `code` set when the marks and the values do not agree.
    static bool prepare(const std::string& sql, const std::vector<Bound>& params, std::string_view what, Sent& out,
                        int& code) {
        int marks = 0;
        out.text = numberedMarks(sql, marks);
        if (marks != static_cast<int>(params.size())) {
            code = setDriverError(kDriverError, "25", std::string(what),
                                  "it has " + std::to_string(marks) + " parameter marks but " +
                                      std::to_string(params.size()) + " values were given");
            setErrorStatement(sql);
            return false;
        }
        out.texts.assign(params.size(), std::string());
        out.values.assign(params.size(), nullptr);
        out.types.assign(params.size(), 0);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const Value& v = params[i].value;
            if (auto p = std::get_if<std::int64_t>(&v)) {
                out.texts[i] = decimalText(*p, params[i].places);
                if (params[i].places > 0) out.types[i] = kNumericOid;
            } else if (auto s = std::get_if<std::string>(&v)) {
                out.texts[i] = *s;
            } else if (auto d = std::get_if<double>(&v)) {
                char buf[40];
                std::snprintf(buf, sizeof buf, "%.17g", *d);
                out.texts[i] = buf;
                out.types[i] = kFloat8Oid;
            } else {
                continue;
            }
            out.values[i] = out.texts[i].c_str();
        }
        return true;
    }

    // The statement run at once, its whole result answered.
    PGresult* run(const std::string& sql, const std::vector<Bound>& params, std::string_view what, int& code) {
        Sent sent;
        if (!prepare(sql, params, what, sent, code)) return nullptr;
        PGresult* r = pq().PQexecParams(link_->conn, sent.text.c_str(), sent.count(), sent.types.data(), sent.values.data(),
                                   nullptr, nullptr, 0);
        auto st = pq().PQresultStatus(r);
        if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) {
            code = kNoError;
            return r;
        }
        try {
            code = statementFailed(*link_, r, sql, what);
        } catch (...) {
            pq().PQclear(r);
            throw;
        }
        pq().PQclear(r);
        return nullptr;
    }

    // A statement that only reads rows (a cursor can hold it).
    static bool readsRows(std::string_view sql) {
        std::size_t i = 0;
        while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(')) ++i;
        std::size_t j = i;
        while (j < sql.size() && std::isalpha(static_cast<unsigned char>(sql[j]))) ++j;
        const std::string word = upper(sql.substr(i, j - i));
        return word == "SELECT" || word == "VALUES";
    }

    // The results of one part of a pipeline up to its sync: the first failure (else the last
    // rows) is kept, the others cleared. False when the connection ended before the sync.
    struct Part {
        PGresult* failed = nullptr;
        PGresult* rows = nullptr;
        ~Part() {
            pq().PQclear(failed);
            pq().PQclear(rows);
        }
    };
    bool readPart(Part& part) {
        for (int nulls = 0; nulls < 2;) {
            PGresult* r = pq().PQgetResult(link_->conn);
            if (!r) {
                if (connectionLost(*link_)) return false;
                ++nulls;
                continue;
            }
            nulls = 0;
            const auto st = pq().PQresultStatus(r);
            if (st == PGRES_PIPELINE_SYNC) {
                pq().PQclear(r);
                return true;
            }
            if (st == PGRES_TUPLES_OK && !part.failed) {
                pq().PQclear(part.rows);
                part.rows = r;
            } else if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && (!part.failed || pq().PQresultStatus(part.failed) == PGRES_PIPELINE_ABORTED)) {
                pq().PQclear(part.failed);
                part.failed = r;
            } else {
                pq().PQclear(r);
            }
        }
        return false;
    }

    // A statement that reads rows, through a cursor held past its own transaction: the server
    // keeps the result and hands it over kFetchRows at a time. The cursors given up since the
    // last query are closed, the cursor declared and its first rows fetched, all in one exchange
    // with the server. Outside a transaction only (a cursor declared in one would end with it):
    // there the whole result is read at once. nullptr with `code` kNoError when the cursor
    // refused the statement (run it as it stands, and its error is the server's own for it).
    std::unique_ptr<Rows> cursor(const std::string& sql, const std::vector<Bound>& params, std::string_view what,
                                 int& code) {
        Sent sent;
        if (!prepare(sql, params, what, sent, code)) return nullptr;
        PGconn* c = link_->conn;
        const std::string name = "kel_rows_" + std::to_string(++link_->cursors);
        const std::string declare = "DECLARE " + name + " NO SCROLL CURSOR WITH HOLD FOR " + sent.text;
        const std::string fetch = "FETCH " + std::to_string(kFetchRows) + " FROM " + name;
        if (!pq().PQenterPipelineMode(c)) return nullptr;
        std::vector<std::string> closing;
        closing.swap(link_->toClose);
        bool sent_ = true;
        for (const std::string& n : closing)
            sent_ = sent_ && pq().PQsendQueryParams(c, ("CLOSE " + n).c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        if (!closing.empty()) sent_ = sent_ && pq().PQpipelineSync(c);
        // The statement runs whole when its transaction ends (the sync), and the fetch reads
        // what it kept.
        sent_ = sent_ && pq().PQsendQueryParams(c, declare.c_str(), sent.count(), sent.types.data(), sent.values.data(),
                                           nullptr, nullptr, 0);
        sent_ = sent_ && pq().PQpipelineSync(c);
        sent_ = sent_ && pq().PQsendQueryParams(c, fetch.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        sent_ = sent_ && pq().PQpipelineSync(c);
        Part closed, declared, fetched;
        bool whole = sent_ && (closing.empty() || readPart(closed));
        whole = whole && readPart(declared) && readPart(fetched);
        whole = pq().PQexitPipelineMode(c) && whole;
        if (!whole || connectionLost(*link_)) {
            if (connectionLost(*link_))
                throw DictError("database " + label_ + ": " + failure(*link_, declared.failed ? declared.failed : fetched.failed));
            throw DictError("database " + label_ + ": " + trimmed(pq().PQerrorMessage(c)));
        }
        if (declared.failed) return nullptr;
        if (fetched.failed || !fetched.rows) {
            link_->toClose.push_back(name);
            code = statementFailed(*link_, fetched.failed, sql, what);
            return nullptr;
        }
        PGresult* first = fetched.rows;
        fetched.rows = nullptr;
        return std::make_unique<ServerRows>(link_, first, columns_, sql, name, what);
    }

    std::string label_;
    std::shared_ptr<Link> link_;
    mutable RewriteCache rewrites_{toPostgres};
    std::map<ColumnKey, ColumnDef> columns_;
};

// ---- the schema -------------------------------------------------------------------------------

// The statements of the schema text, comments removed.
std::vector<std::string> statements(std::string_view text) {
    std::vector<std::string> out;
    std::string cur;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (quote) {
            cur += ch;
            if (ch == quote) quote = 0;
        } else if (ch == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            while (i < text.size() && text[i] != '\n') ++i;
            cur += '\n';
        } else if (ch == ';') {
            if (cur.find_first_not_of(" \n\t\r") != std::string::npos) out.push_back(cur);
            cur.clear();
        } else {
            if (ch == '\'') quote = ch;
            cur += ch;
        }
    }
    if (cur.find_first_not_of(" \n\t\r") != std::string::npos) out.push_back(cur);
    return out;
}

// Splits at the commas outside parentheses.
std::vector<std::string> topLevel(std::string_view body) {
    std::vector<std::string> out;
    std::string cur;
    int depth = 0;
    char quote = 0;
    for (char ch : body) {
        if (quote) {
            if (ch == quote) quote = 0;
        } else if (ch == '\'') quote = ch;
        else if (ch == '(') ++depth;
        else if (ch == ')') --depth;
        else if (ch == ',' && depth == 0) {
            out.push_back(cur);
            cur.clear();
            continue;
        }
        cur += ch;
    }
    out.push_back(cur);
    return out;
}

std::string strip(std::string s) { return std::string(rt::trimWhitespace(s)); }

// One column of CREATE TABLE as the server declares it; `note` gets its comment.
std::string serverColumn(const std::string& def, std::string& name, std::string& note) {
    std::string d = strip(def);
    std::size_t sp = d.find_first_of(" \t\n");
    name = d.substr(0, sp);
    std::string rest = sp == std::string::npos ? "" : strip(d.substr(sp));
    // The declared type: a word and an optional (...).
    std::size_t e = 0;
    while (e < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[e])) || rest[e] == '_')) ++e;
    if (e < rest.size() && rest[e] == '(') e = rest.find(')', e) + 1;
    std::string type = rest.substr(0, e);
    std::string tail = rest.substr(e);
    // SQLite's storage checks and case-blind collation have no place here.
    for (std::size_t c; (c = upper(tail).find("CHECK")) != std::string::npos;) {
        std::size_t open = tail.find('(', c);
        int depth = 0;
        std::size_t k = open;
        for (; k < tail.size(); ++k) {
            if (tail[k] == '(') ++depth;
            else if (tail[k] == ')' && --depth == 0) break;
        }
        tail.erase(c, k + 1 - c);
    }
    bool nocase = false;
    for (std::size_t c; (c = upper(tail).find("COLLATE NOCASE")) != std::string::npos;) {
        tail.erase(c, 14);
        nocase = true;
    }
    std::string u = upper(type);
    std::string server;
    if (u == "TINYINT") server = "SMALLINT";
    else if (u == "DATE" || u == "TIME") server = "INTEGER";
    else if (u.rfind("DECIMAL", 0) == 0) server = "NUMERIC" + type.substr(7);
    else if (u == "REAL" || u == "DOUBLE" || u == "FLOAT") server = "DOUBLE PRECISION";
    // A database file does not hold a text to its declared size (the records do): neither does
    // the server; the size stays in the column's comment.
    else if (u.rfind("VARCHAR", 0) == 0) server = std::string("TEXT") + (nocase ? " COLLATE nocase" : " COLLATE \"C\"");
    else server = type;
    bool pk = u == "INTEGER" && upper(tail).find("PRIMARY KEY") != std::string::npos;
    note = name + " " + type + (pk ? " PK" : "");
    return name + " " + server + " " + strip(tail);
}

std::string literal(const std::string& s) {
    std::string r = "'";
    for (char ch : s) {
        if (ch == '\'') r += '\'';
        r += ch;
    }
    return r + "'";
}

// The schema text as the server runs it in schema quorvel.
std::string serverSchema() {
    // Texts compare and sort byte by byte, as in a database file; the names SQLite compares
    // without regard to letter case (NOCASE) get a collation that does the same.
    std::string out = "CREATE SCHEMA quorvel;\nSET search_path TO quorvel;\n"
                      "CREATE COLLATION nocase (provider = icu, locale = 'und-u-ks-level2', deterministic = false);\n"
                      // An INSERT that leaves the integer primary column empty takes the next number
                      // of the table's sequence (TG_ARGV[1]), which two writers never share; a row
                      // given its number moves the sequence past it.
                      "CREATE FUNCTION next_key() RETURNS trigger LANGUAGE plpgsql AS $$\n"
                      "DECLARE\n"
                      "  seq regclass := format('%I.%I', TG_TABLE_SCHEMA, TG_ARGV[1])::regclass;\n"
                      "  k bigint := (to_jsonb(NEW) ->> TG_ARGV[0])::bigint;\n"
                      "  last bigint;\n"
                      "BEGIN\n"
                      "  IF k IS NULL THEN\n"
                      "    NEW := jsonb_populate_record(NEW, jsonb_build_object(TG_ARGV[0], nextval(seq)));\n"
                      "  ELSE\n"
                      "    EXECUTE format('SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM %s', seq) INTO last;\n"
                      "    IF k > last THEN PERFORM setval(seq, k); END IF;\n"
                      "  END IF;\n"
                      "  RETURN NEW;\n"
                      "END $$;\n";
    for (const std::string& raw : statements(schemaSql())) {
        std::string s = strip(raw);
        static constexpr std::string_view kCreateTable = "CREATE TABLE";
        if (upper(s).rfind(kCreateTable, 0) != 0) {
            out += s + ";\n";
            continue;
        }
        std::size_t open = s.find('(');
        std::string table = strip(s.substr(kCreateTable.size(), open - kCreateTable.size()));
        std::string body = s.substr(open + 1, s.rfind(')') - open - 1);
        std::vector<std::string> cols, notes;
        std::string pk;
        for (const std::string& def : topLevel(body)) {
            std::string name, note;
            cols.push_back(serverColumn(def, name, note));
            if (note.size() > 3 && note.compare(note.size() - 3, 3, " PK") == 0) pk = name;
            notes.push_back("COMMENT ON COLUMN " + table + "." + name + " IS " + literal(note) + ";\n");
        }
        out += "CREATE TABLE " + table + " (\n";
        // rowid, as the system's SQL may name it: the integer primary column, or for a table without
        // one the order its rows were added in. It has no comment, so no record shows it.
        if (pk.empty()) out += "  rowid BIGSERIAL,\n";
        for (std::size_t i = 0; i < cols.size(); ++i) out += "  " + cols[i] + ",\n";
        if (!pk.empty()) out += "  rowid INTEGER GENERATED ALWAYS AS (" + pk + ") STORED,\n";
        out.erase(out.size() - 2);
        out += "\n);\n";
        if (!pk.empty()) {
            const std::string keys = lower(table) + "_keys";
            out += "CREATE SEQUENCE " + keys + ";\n";
            out += "CREATE TRIGGER " + table + "_next_key BEFORE INSERT ON " + table +
                   " FOR EACH ROW EXECUTE FUNCTION next_key(" + literal(lower(pk)) + ", " + literal(keys) + ");\n";
        }
        for (auto& n : notes) out += n;
    }
    return out;
}

}  // namespace

ConnectTarget parseServerTarget(std::string_view text) {
    std::string t(text);
    char* err = nullptr;
    PQconninfoOption* opts = pq().PQconninfoParse(t.c_str(), &err);
    if (!opts) {
        pq().PQfreemem(err);
        throw DictError("connection text: not a valid PostgreSQL connection text (postgresql://user@host:port/dbname or "
                        "host=... dbname=... user=...)");
    }
    std::map<std::string, std::string> v;
    for (PQconninfoOption* o = opts; o->keyword; ++o)
        if (o->val && *o->val) v[o->keyword] = o->val;
    pq().PQconninfoFree(opts);
    if (v.count("password")) {
        kel::os::Debuger::redact(v["password"]);
    }
    std::string label = "postgresql://";
    if (v.count("user")) label += v["user"] + "@";
    label += v.count("host") ? v["host"] : std::string("localhost");
    if (v.count("port")) label += ":" + v["port"];
    label += "/" + (v.count("dbname") ? v["dbname"] : std::string());
    return {ConnectTarget::Kind::Server, t, label};
}

}  // namespace kel::dict::internal

namespace kel::dict {

void setServerPassword(std::string password) {
    kel::os::Debuger::redact(password);
    std::lock_guard<std::mutex> lock(internal::gPasswordMutex);
    internal::gPassword = std::move(password);
}

bool connectTextHoldsPassword(std::string_view text) {
    const std::string t(text);
    if (connectTextFor(t).rfind("sqlite:", 0) == 0) return false;
    char* err = nullptr;
    PQconninfoOption* opts = internal::pq().PQconninfoParse(t.c_str(), &err);
    if (!opts) {
        internal::pq().PQfreemem(err);
        return false;
    }
    bool held = false;
    for (PQconninfoOption* o = opts; o->keyword; ++o)
        if (std::string_view(o->keyword) == "password" && o->val && *o->val) held = true;
    internal::pq().PQconninfoFree(opts);
    return held;
}

}  // namespace kel::dict

namespace kel::dict::internal {

std::unique_ptr<Connection> openServer(const ConnectTarget& target) { return std::make_unique<ServerConnection>(target); }

namespace {

// Writes the schema through `c` (in one statement string: as its own transaction, or as part of
// the one open on `c`); throws DictError naming the database when the server refuses it.
void writeSchema(PGconn* c, const ConnectTarget& target) {
    PGresult* r = pq().PQexec(c, "SET client_min_messages TO warning");
    pq().PQclear(r);
    r = pq().PQexec(c, serverSchema().c_str());
    if (pq().PQresultStatus(r) != PGRES_COMMAND_OK) {
        const char* s = pq().PQresultErrorField(r, PG_DIAG_SQLSTATE);
        std::string state = s ? s : "";
        std::string m = trimmed(pq().PQresultErrorMessage(r));
        pq().PQclear(r);
        if (state == "42P06")
            throw DictError("database " + target.label + ": schema quorvel exists already; refusing to overwrite it");
        if (pq().PQstatus(c) == CONNECTION_BAD) m = "the connection to the server was lost (" + m + ")";
        throw DictError("database " + target.label + ": cannot write the schema: " + m);
    }
    pq().PQclear(r);
}

}  // namespace

void initServer(const ConnectTarget& target) {
    PGconn* c = connectTo(target);
    // One string, one transaction: the schema is written whole or not at all.
    try {
        writeSchema(c, target);
    } catch (...) {
        pq().PQfinish(c);
        throw;
    }
    pq().PQfinish(c);
}

std::unique_ptr<Connection> openServerBuilding(const ConnectTarget& target) {
    PGconn* c = connectTo(target);
    try {
        PGresult* r = pq().PQexec(c, "BEGIN");
        const bool begun = pq().PQresultStatus(r) == PGRES_COMMAND_OK;
        pq().PQclear(r);
        if (!begun) throw DictError("database " + target.label + ": cannot begin: " + trimmed(pq().PQerrorMessage(c)));
        writeSchema(c, target);
    } catch (...) {
        pq().PQfinish(c);
        throw;
    }
    return std::make_unique<ServerConnection>(target, c);
}

}  // namespace kel::dict::internal
