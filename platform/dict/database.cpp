// The connection: connection text, per-thread SQLite connections with the file attached as
// Quorvel, the schema check, and the table definitions read back from the attached file.
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <unistd.h>

#include "platform/dict/dict.h"
#include "platform/dict/dict_internal.h"

namespace kel::dict {
namespace detail {
extern const std::string_view kSchemaText;
}

namespace {

std::mutex gConnectMutex;
std::string gConnectText;
std::atomic<unsigned> gConnectGeneration{0};

thread_local FileErrorInfo tError;

struct ThreadDb {
    unsigned generation = 0;
    std::unique_ptr<Database> db;
};
thread_local ThreadDb tDb;

bool startsWithNoCase(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && internal::upper(s.substr(0, p.size())) == internal::upper(p);
}

ColumnDef makeColumn(std::string name, std::string declType) {
    ColumnDef c;
    c.name = std::move(name);
    c.declType = std::move(declType);
    std::string t = internal::upper(c.declType);
    auto num = [&](std::size_t from) {
        int a = 0, b = 0;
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
        c.kind = ColumnDef::Kind::Integer;
    } else if (t == "REAL" || t == "DOUBLE" || t == "FLOAT") {
        c.kind = ColumnDef::Kind::Real;
    } else {
        c.kind = ColumnDef::Kind::Text;
        auto p = t.find('(');
        if (p != std::string::npos) c.size = std::atoi(t.c_str() + p + 1);
    }
    return c;
}

}  // namespace

ColumnDef internal::columnFromDeclType(std::string name, const char* declType) {
    if (!declType) {
        ColumnDef c;
        c.name = std::move(name);
        c.kind = ColumnDef::Kind::Text;  // refined per value
        c.declType.clear();
        return c;
    }
    return makeColumn(std::move(name), declType);
}

std::string internal::upper(std::string_view s) {
    std::string r(s);
    for (auto& ch : r)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return r;
}

void internal::setError(int code, std::string message, std::string driverCode,
                        std::string driverMessage) {
    tError.code = code;
    tError.message = std::move(message);
    tError.driverCode = std::move(driverCode);
    tError.driverMessage = std::move(driverMessage);
}

int internal::setSqliteError(sqlite3* db, int rc, std::string_view what) {
    int ext = db ? sqlite3_extended_errcode(db) : rc;
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    int code = kDriverError;
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) code = kFileLocked;
    setError(code, code == kFileLocked ? "File Is Locked" : "File System Error",
             std::to_string(ext), std::string(what) + ": " + msg);
    return code;
}

const FileErrorInfo& lastError() { return tError; }
void clearError() { tError = FileErrorInfo{}; }

std::string_view schemaSql() { return detail::kSchemaText; }

std::string parseConnectString(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!startsWithNoCase(text, "sqlite:"))
        throw DictError("connection text \"" + std::string(text) +
                        "\": expected sqlite:/path/to/file.db (no other database is supported)");
    std::string path(text.substr(7));
    if (path.empty())
        throw DictError("connection text \"" + std::string(text) + "\": names no database file");
    return path;
}

namespace {

void execOrThrow(sqlite3* db, const std::string& sql, const std::string& what) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string m = err ? err : "unknown error";
        sqlite3_free(err);
        throw DictError(what + ": " + m);
    }
}

// Opens an in-memory main database with `path` attached as Quorvel, checks that the file is a
// database of this schema and version.
sqlite3* openAttached(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw DictError("database \"" + path + "\": no such file");
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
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
        int version = sqlite3_column_int(st, 1);
        sqlite3_finalize(st);
        if (!nameText || versionNull)
            throw DictError("database \"" + path + "\": dictionary table DctSchema, row 1: " +
                            (nameText ? "Version" : "SchemaName") + " is NULL");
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

// Table definitions: DctTables gives names and prefixes; columns and keys come from the file.
// Every row read is checked: a NULL or blank name, a row naming no table of the file, or a key
// that is not on named columns (an index on an expression) refuses the database, naming the
// table and the row.
std::vector<TableDef> readTableDefs(sqlite3* db, const std::string& path) {
    const std::string where = "database \"" + path + "\"";
    std::vector<TableDef> tables;
    std::vector<std::string> rows;  // "row N (Name)" of each table, for the messages below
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
            rows.push_back(row + " (" + t.name + ")");
            tables.push_back(std::move(t));
        }
    }
    for (std::size_t i = 0; i < tables.size(); ++i) {
        TableDef& t = tables[i];
        const std::string& row = rows[i];
        {
            Prepared q(db, "PRAGMA Quorvel.table_info(" + internal::quoteId(t.name) + ")", where);
            while (sqlite3_step(q.st) == SQLITE_ROW) {
                std::string cname = reinterpret_cast<const char*>(sqlite3_column_text(q.st, 1));
                const unsigned char* ty = sqlite3_column_text(q.st, 2);
                ColumnDef c = makeColumn(cname, ty ? reinterpret_cast<const char*>(ty) : "");
                if (sqlite3_column_int(q.st, 5) == 1 && internal::upper(c.declType) == "INTEGER")
                    t.primaryColumn = c.name;
                t.columns.push_back(std::move(c));
            }
        }
        if (t.columns.empty()) throw DictError(where + ": " + row + ": no such table in the file");
        std::vector<std::pair<std::string, bool>> idx;
        {
            Prepared q(db, "PRAGMA Quorvel.index_list(" + internal::quoteId(t.name) + ")", where);
            while (sqlite3_step(q.st) == SQLITE_ROW)
                idx.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q.st, 1)),
                                 sqlite3_column_int(q.st, 2) != 0);
        }
        std::string lead = internal::upper(t.name) + "_";
        for (auto& [iname, uniq] : idx) {
            std::string u = internal::upper(iname);
            if (u.rfind(lead, 0) != 0) continue;  // sqlite_autoindex_...
            KeyDef k;
            k.name = iname.substr(lead.size());
            k.unique = uniq;
            Prepared q(db, "PRAGMA Quorvel.index_info(" + internal::quoteId(iname) + ")", where);
            while (sqlite3_step(q.st) == SQLITE_ROW) {
                const unsigned char* col = sqlite3_column_text(q.st, 2);
                if (!col)
                    throw DictError(where + ": " + row + ": key " + iname +
                                    " is on an expression, not on named columns");
                k.columns.emplace_back(reinterpret_cast<const char*>(col));
            }
            t.keys.push_back(std::move(k));
        }
    }
    return tables;
}

}  // namespace

void setConnectString(std::string_view text) {
    std::string path = parseConnectString(text);
    sqlite3* db = openAttached(path);  // throws for anything unusable
    try {
        readTableDefs(db, path);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
    std::lock_guard<std::mutex> lock(gConnectMutex);
    gConnectText = std::string(text);
    ++gConnectGeneration;
}

std::string connectString() {
    std::lock_guard<std::mutex> lock(gConnectMutex);
    return gConnectText;
}

Database::Database(std::string path) : path_(std::move(path)) {
    db_ = openAttached(path_);
    try {
        tables_ = readTableDefs(db_, path_);
    } catch (...) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

Database::~Database() {
    if (db_) sqlite3_close_v2(db_);
}

Database& Database::current() {
    unsigned gen = gConnectGeneration.load();
    if (!tDb.db || tDb.generation != gen) {
        std::string text = connectString();
        if (text.empty())
            throw DictError("no database: FilePath:SQLConnectString is not set");
        resetThreadFiles();
        tDb.db.reset();
        tDb.db.reset(new Database(parseConnectString(text)));
        tDb.generation = gen;
    }
    return *tDb.db;
}

const TableDef* Database::table(std::string_view nameOrPrefix) const {
    std::string u = internal::upper(nameOrPrefix);
    for (auto& t : tables_)
        if (internal::upper(t.name) == u) return &t;
    for (auto& t : tables_)
        if (internal::upper(t.prefix) == u) return &t;
    return nullptr;
}

void Database::exec(std::string_view sql) {
    execOrThrow(db_, std::string(sql), "database \"" + path_ + "\"");
}

const ColumnDef* TableDef::column(std::string_view n) const {
    std::string u = internal::upper(n);
    auto colon = u.rfind(':');
    if (colon != std::string::npos) u = u.substr(colon + 1);
    for (auto& c : columns)
        if (internal::upper(c.name) == u) return &c;
    return nullptr;
}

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

void initDatabase(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(path, ec) && fs::file_size(path, ec) > 0)
        throw DictError("database \"" + path + "\": the file exists already; refusing to overwrite it");
    fs::path target(path);
    fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (!fs::is_directory(dir, ec))
        throw DictError("database \"" + path + "\": folder " + dir.string() + " does not exist");
    std::string tmp = (dir / ("." + target.filename().string() + ".tmp" + std::to_string(getpid()))).string();
    fs::remove(tmp, ec);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(tmp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        std::string m = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw DictError("database \"" + path + "\": cannot create: " + m);
    }
    try {
        execOrThrow(db, "BEGIN", "schema");
        execOrThrow(db, std::string(schemaSql()), "schema");
        execOrThrow(db, "COMMIT", "schema");
    } catch (...) {
        sqlite3_close(db);
        fs::remove(tmp, ec);
        throw;
    }
    sqlite3_close(db);
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        throw DictError("database \"" + path + "\": cannot rename the new file into place");
    }
}

}  // namespace kel::dict
