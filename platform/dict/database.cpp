// The connection: the connection text, per-thread connections to the back end it names, and the
// table definitions read back from the database.
#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/dict/backend.h"
#include "platform/dict/dict.h"
#include "platform/dict/dict_internal.h"

namespace kel::dict {
namespace detail {
extern const std::string_view kSchemaText;
}

namespace {

// Guards gConnectText. The generation is also raised under this lock, so a text and its number
// change together, while current() reads the number without it.
std::mutex gConnectMutex;
std::string gConnectText;
// Stays 0 until a text is first set, then rises by one with each new text. A thread whose stored
// number differs knows that its connection is out of date.
std::atomic<unsigned> gConnectGeneration{0};

thread_local FileErrorInfo tError;

struct ThreadDb {
    unsigned generation = 0;
    std::unique_ptr<Database> db;
};
thread_local ThreadDb tDb;
thread_local ThreadDb tChecked;  // the connection setConnectString opened on this thread

bool startsWithNoCase(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && internal::upper(s.substr(0, p.size())) == internal::upper(p);
}

}  // namespace

// The kind comes from the declared type, compared in capitals. The first test that fits decides,
// and whatever fits none is Text.
ColumnDef internal::makeColumn(std::string name, std::string declType) {
    ColumnDef c;
    c.name = std::move(name);
    c.declType = std::move(declType);
    std::string t = internal::upper(c.declType);
    auto num = [&](std::size_t from) {
        int a = 0, b = 0;
        // "DECIMAL(10,2)" gives size 10 and places 2. sscanf stops at the first mismatch, so
        // "DECIMAL(10)" leaves places 0 and a bare "DECIMAL" leaves both 0.
        std::sscanf(t.c_str() + from, "(%d,%d", &a, &b);
        return std::pair<int, int>(a, b);
    };
    if (t.rfind("DECIMAL", 0) == 0) {
        c.kind = ColumnDef::Kind::Amount;
        auto [a, b] = num(7);
        c.size = a;
        c.places = b;
    } else if (t == "DATE") {
        c.kind = ColumnDef::Kind::Date;
    } else if (t == "TIME") {
        c.kind = ColumnDef::Kind::Time;
    } else if (t.find("INT") != std::string::npos) {
        // Found anywhere in the type, so BIGINT and SMALLINT count as integers too.
        c.kind = ColumnDef::Kind::Integer;
    } else if (t == "REAL" || t == "DOUBLE" || t == "FLOAT") {
        c.kind = ColumnDef::Kind::Real;
    } else {
        c.kind = ColumnDef::Kind::Text;
        auto p = t.find('(');
        // "VARCHAR(40)" gives 40, as atoi stops at the closing bracket. Without a bracket the size
        // keeps its default.
        if (p != std::string::npos) c.size = std::atoi(t.c_str() + p + 1);
    }
    return c;
}


// Replaces this thread's whole error record and empties its statement, so setErrorStatement has to
// come after this call or its text is lost.
void internal::setError(int code, std::string message, std::string driverCode,
                        std::string driverMessage) {
    tError.code = code;
    tError.message = std::move(message);
    tError.driverCode = std::move(driverCode);
    tError.driverMessage = std::move(driverMessage);
    tError.statement.clear();
}

void internal::setErrorStatement(std::string_view sql) { tError.statement.assign(sql); }

// Answers the code it was given, so a caller can record the failure and return it in one
// expression.
int internal::setDriverError(int code, std::string driverCode, std::string what, std::string_view message) {
    setError(code, code == kFileLocked ? "File Is Locked" : "File System Error", std::move(driverCode),
             what + ": " + std::string(message));
    return code;
}

std::vector<internal::Bound> internal::bound(const std::vector<Value>& values) {
    std::vector<Bound> out;
    out.reserve(values.size());
    for (auto& v : values) out.push_back({v, 0});
    return out;
}

namespace {
std::function<void(std::string_view)> gTrace;
}

void setStatementTrace(std::function<void(std::string_view sql)> trace) { gTrace = std::move(trace); }

void internal::traceStatement(std::string_view sql) {
    if (gTrace) gTrace(sql);
}

const FileErrorInfo& lastError() { return tError; }
void clearError() { tError = FileErrorInfo{}; }

std::string_view schemaSql() { return detail::kSchemaText; }

internal::ConnectTarget internal::parseTarget(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (startsWithNoCase(text, "sqlite:")) {
        std::string path(text.substr(7));
        if (path.empty())
            throw DictError("connection text \"" + std::string(text) + "\": names no database file");
        return {ConnectTarget::Kind::Sqlite, path, path};
    }
    // The schemes are matched at the start without regard to case, but the two keys are found
    // anywhere and in small letters.
    if (startsWithNoCase(text, "postgresql://") || startsWithNoCase(text, "postgres://") ||
        text.find("host=") != std::string_view::npos || text.find("dbname=") != std::string_view::npos)
        return parseServerTarget(text);
    // The text may hold a password: it is never quoted.
    throw DictError("connection text: expected sqlite:/path/to/file.db, postgresql://user@host/dbname or "
                    "host=... dbname=...");
}

std::string parseConnectString(std::string_view text) { return internal::parseTarget(text).label; }

// Uses the same tests as parseTarget and has to stay in step with it. Whatever they do not
// recognize is taken for a file path: "/tmp/demo.db" becomes "sqlite:/tmp/demo.db".
std::string connectTextFor(std::string_view text) {
    bool named = startsWithNoCase(text, "sqlite:") || startsWithNoCase(text, "postgresql://") ||
                 startsWithNoCase(text, "postgres://") || text.find("host=") != std::string_view::npos ||
                 text.find("dbname=") != std::string_view::npos;
    return named ? std::string(text) : "sqlite:" + std::string(text);
}

namespace {
std::unique_ptr<internal::Connection> openTarget(const internal::ConnectTarget& t) {
    return t.kind == internal::ConnectTarget::Kind::Sqlite ? internal::openSqlite(t.target)
                                                           : internal::openServer(t);
}
}  // namespace

struct DatabaseAccess {
    static std::unique_ptr<Database> make(std::unique_ptr<internal::Connection> conn) {
        return std::unique_ptr<Database>(new Database(std::move(conn)));
    }
};

// The connection is opened before the shared text is touched, so a text that fails to parse or
// open throws and leaves the earlier one in force. Other threads notice the new generation at
// their next current().
void setConnectString(std::string_view text) {
    auto target = internal::parseTarget(text);
    auto db = DatabaseAccess::make(openTarget(target));  // throws for anything unusable
    unsigned gen = 0;
    {
        std::lock_guard<std::mutex> lock(gConnectMutex);
        gConnectText = std::string(text);
        gen = ++gConnectGeneration;
    }
    // The connection opened to check the text is this thread's when it next asks for one, unless
    // another text was set in between; it is not opened and read a second time.
    tChecked.db = std::move(db);
    tChecked.generation = gen;
}

std::string connectString() {
    std::lock_guard<std::mutex> lock(gConnectMutex);
    return gConnectText;
}

Database::Database(std::unique_ptr<internal::Connection> conn) : conn_(std::move(conn)) {
    path_ = conn_->label();
    tables_ = conn_->loadTables();
    // 0 marks a table whose definition complete() still has to load, 1 one that is ready. A back
    // end that loads everything at once starts with all of them ready.
    complete_.assign(tables_.size(), conn_->loadsTablesLazily() ? 0 : 1);
    // A name is found before a prefix, the first table before a later one.
    for (std::size_t i = 0; i < tables_.size(); ++i) byName_.emplace(internal::upper(tables_[i].name), i);
    // emplace keeps an entry that is already there, and the order of the two loops rests on that.
    // Plain assignment would let a later prefix take over a table's name.
    for (std::size_t i = 0; i < tables_.size(); ++i) byName_.emplace(internal::upper(tables_[i].prefix), i);
}

// A Database is its thread's own: no lock is needed to fill a table in.
const TableDef& Database::complete(std::size_t i) const {
    if (!complete_[i]) {
        conn_->loadTable(tables_[i]);
        // Set after loadTable returns, so a load that throws is tried again at the next use.
        complete_[i] = 1;
    }
    return tables_[i];
}

// Loads whatever definitions are still missing, which can be slow on a lazy back end. table()
// completes just the one it finds.
const std::vector<TableDef>& Database::tables() const {
    for (std::size_t i = 0; i < tables_.size(); ++i) complete(i);
    return tables_;
}

Database::~Database() = default;

Database& Database::current() {
    // The number is read before the text. If another thread sets a text in between, this one opens
    // the newer text under the older number and simply reconnects next time. The other order could
    // keep an old text under the new number.
    unsigned gen = gConnectGeneration.load();
    if (!tDb.db || tDb.generation != gen) {
        std::string text = connectString();
        if (text.empty())
            throw DictError("no database: FilePath:SQLConnectString is not set");
        // Runs while the old connection still exists, which is destroyed next. A Database
        // reference kept from an earlier call is dangling after that.
        resetThreadFiles();
        tDb.db.reset();
        if (tChecked.db && tChecked.generation == gen) {
            tDb.db = std::move(tChecked.db);
        } else {
            tChecked.db.reset();
            tDb.db.reset(new Database(openTarget(internal::parseTarget(text))));
        }
        // Set last: if opening throws, tDb.db is empty and the next call tries again.
        tDb.generation = gen;
    }
    return *tDb.db;
}

const TableDef* Database::table(std::string_view nameOrPrefix) const {
    auto it = byName_.find(internal::upper(nameOrPrefix));
    return it == byName_.end() ? nullptr : &complete(it->second);
}

void Database::exec(std::string_view sql) { conn_->exec(sql); }
std::string Database::rewrite(std::string_view serverSql) const { return conn_->rewrite(serverSql); }

// Takes the part after the last colon, so "ABC:RcpTIN" looks for RcpTIN whatever stands before the
// colon. Answers null when no column has that name.
const ColumnDef* TableDef::column(std::string_view n) const {
    auto colon = n.rfind(':');
    if (colon != std::string_view::npos) n = n.substr(colon + 1);
    for (auto& c : columns)
        if (internal::equalNoCase(c.name, n)) return &c;  // no copy per column: a hot lookup
    return nullptr;
}

// Drops what precedes the last colon and then the table's own name with an underscore: for table
// Form1098E, "X:Form1098E_ByFiler" looks for BYFILER.
const KeyDef* TableDef::key(std::string_view n) const {
    std::string u = internal::upper(n);
    auto colon = u.rfind(':');
    if (colon != std::string::npos) u = u.substr(colon + 1);
    std::string lead = internal::upper(name) + "_";
    if (u.rfind(lead, 0) == 0) u = u.substr(lead.size());
    for (auto& k : keys)
        if (internal::upper(k.name) == u) return &k;
    return nullptr;
}

namespace {
thread_local int tTransactionDepth = 0;
}

// The depth belongs to the thread, like the connection. Inside an open transaction a further one
// just raises the depth, and the outermost alone begins and ends the work in the database.
Transaction::Transaction() {
    if (tTransactionDepth > 0) {
        ++tTransactionDepth;
        return;
    }
    Database::current().conn().beginWrite();
    tTransactionDepth = 1;
    outermost_ = true;
}

void Transaction::commit() {
    if (done_) return;
    done_ = true;
    if (!outermost_) {
        --tTransactionDepth;
        return;
    }
    // Cleared before COMMIT is sent, so a failure does not make the thread's next Transaction
    // believe it is nested.
    tTransactionDepth = 0;
    try {
        Database::current().exec("COMMIT");
    } catch (...) {
        // The destructor does nothing once done_ is set, so a failed commit has to be rolled back
        // here. An error of the rollback is swallowed, and the caller gets the commit's own.
        try {
            Database::current().exec("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
}

Transaction::~Transaction() {
    if (done_) return;
    // An inner transaction that ends without commit undoes nothing itself. Its rows stand or fall
    // with the outermost.
    if (!outermost_) {
        --tTransactionDepth;
        return;
    }
    tTransactionDepth = 0;
    try {
        Database::current().exec("ROLLBACK");
    } catch (...) {
        // A lost connection has undone it already.
    }
}

void internal::beginServerBuild(std::string_view connectText) {
    const auto target = parseTarget(connectText);
    if (target.kind != ConnectTarget::Kind::Server) throw DictError("database " + target.label + ": not a server");
    auto db = DatabaseAccess::make(openServerBuilding(target));
    unsigned gen = 0;
    {
        std::lock_guard<std::mutex> lock(gConnectMutex);
        gConnectText = std::string(connectText);
        gen = ++gConnectGeneration;
    }
    resetThreadFiles();
    // Placed straight into tDb with the new generation, so this thread's next current() answers
    // this very connection, with the build's transaction open on it, and does not open another.
    tDb.db = std::move(db);
    tDb.generation = gen;
}

void initDatabase(const std::string& path) { internal::initSqlite(path); }

void initConnectString(std::string_view connectText) {
    auto target = internal::parseTarget(connectText);
    if (target.kind == internal::ConnectTarget::Kind::Sqlite) internal::initSqlite(target.target);
    else internal::initServer(target);
}

}  // namespace kel::dict
