// Files: this thread's instance of each table, its record buffer, use count and key position.
#include <sqlite3.h>

#include <map>

#include "platform/dict/dialect.h"
#include "platform/dict/dict.h"
#include "platform/dict/dict_internal.h"

namespace kel::dict {

using internal::quoteId;
using internal::upper;

struct File::Cursor {
    sqlite3_stmt* st = nullptr;
    bool passThrough = false;  // rows of a statement sent with sql()
    ~Cursor() {
        if (st) sqlite3_finalize(st);
    }
};

class FileRegistry {
public:
    std::map<std::string, std::unique_ptr<File>> files;
    static File* make(const TableDef* def) { return new File(def); }
};

namespace {
thread_local FileRegistry tFiles;

std::string selectList(const TableDef& t) {
    std::string s = "rowid";
    for (auto& c : t.columns) s += ", " + quoteId(c.name);
    return s;
}
std::string from(const TableDef& t) { return "Quorvel." + quoteId(t.name); }
}  // namespace

File::File(const TableDef* def) : def_(def), record_(def->columns, def->prefix) {}
File::~File() = default;

File& file(std::string_view nameOrPrefix) {
    Database& db = Database::current();
    const TableDef* def = db.table(nameOrPrefix);
    if (!def) throw DictError("no table \"" + std::string(nameOrPrefix) + "\" in the dictionary");
    auto& slot = tFiles.files[upper(def->name)];
    if (!slot) slot.reset(FileRegistry::make(def));
    return *slot;
}

void resetThreadFiles() { tFiles.files.clear(); }

int File::open() {
    clearError();
    if (useCount_ > 0) {
        ++useCount_;
        internal::setError(kFileAlreadyOpen, "File Already Open");
        return kFileAlreadyOpen;
    }
    ++useCount_;
    return kNoError;
}

int File::use() {
    if (useCount_ > 0) return kNoError;
    return open();
}

void File::close() {
    if (useCount_ == 0) return;
    if (--useCount_ == 0) cursor_.reset();
}

std::int64_t File::records() {
    sqlite3* db = Database::current().raw();
    std::string q = "SELECT count(*) FROM " + from(*def_);
    sqlite3_stmt* st = nullptr;
    std::int64_t n = -1;
    if (sqlite3_prepare_v2(db, q.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    else
        internal::setSqliteError(db, sqlite3_errcode(db), "RECORDS(" + def_->name + ")");
    sqlite3_finalize(st);
    if (n < 0) throw DictError("RECORDS(" + def_->name + "): " + lastError().driverMessage);
    return n;
}

void File::sendDriver(std::string_view option) { driverOptions_.emplace_back(option); }

namespace {
const KeyDef& keyOrThrow(const TableDef& t, std::string_view key) {
    const KeyDef* k = t.key(key);
    if (!k) throw DictError("table " + t.name + ": no key \"" + std::string(key) + "\"");
    return *k;
}
}  // namespace

// After a pass-through statement the record holds the statement's layout; table reads need the
// table's own again.
namespace {
void restoreLayout(Record& r, const TableDef& def) {
    if (r.size() != def.columns.size() || (r.size() && r.fields()[0].name != def.columns[0].name))
        r = Record(def.columns, def.prefix);
}
}  // namespace

int File::setStart(std::string_view key) {
    const KeyDef& k = keyOrThrow(*def_, key);
    restoreLayout(record_, *def_);
    sqlite3* db = Database::current().raw();
    std::string order;
    for (auto& c : k.columns) order += (order.empty() ? "" : ", ") + quoteId(c);
    std::string q = "SELECT " + selectList(*def_) + " FROM " + from(*def_) + " ORDER BY " + order + ", rowid";
    cursor_ = std::make_unique<Cursor>();
    if (sqlite3_prepare_v2(db, q.c_str(), -1, &cursor_->st, nullptr) != SQLITE_OK) {
        int code = internal::setSqliteError(db, sqlite3_errcode(db), "SET(" + def_->name + ")");
        cursor_.reset();
        return code;
    }
    return kNoError;
}

int File::set(std::string_view key) {
    const KeyDef& k = keyOrThrow(*def_, key);
    restoreLayout(record_, *def_);
    sqlite3* db = Database::current().raw();
    // Row-value comparison: (a, b, c) >= (?, ?, ?); NULLs in the record count as lowest.
    std::string cols, marks, order;
    std::vector<Value> params;
    bool anyNull = false;
    for (auto& c : k.columns) {
        const Value& v = record_.value(c);
        if (std::holds_alternative<std::monostate>(v)) anyNull = true;
        params.push_back(v);
        cols += (cols.empty() ? "" : ", ") + quoteId(c);
        marks += marks.empty() ? "?" : ", ?";
    }
    order = cols;
    std::string where;
    if (!anyNull) where = " WHERE (" + cols + ") >= (" + marks + ")";
    else {
        // Leading non-null columns bound the start; a NULL and everything after it are open.
        std::string c2, m2;
        std::vector<Value> p2;
        for (std::size_t i = 0; i < k.columns.size(); ++i) {
            if (std::holds_alternative<std::monostate>(params[i])) break;
            c2 += (c2.empty() ? "" : ", ") + quoteId(k.columns[i]);
            m2 += m2.empty() ? "?" : ", ?";
            p2.push_back(params[i]);
        }
        params = p2;
        if (!c2.empty()) where = " WHERE (" + c2 + ") >= (" + m2 + ")";
    }
    std::string q = "SELECT " + selectList(*def_) + " FROM " + from(*def_) + where + " ORDER BY " + order + ", rowid";
    cursor_ = std::make_unique<Cursor>();
    if (sqlite3_prepare_v2(db, q.c_str(), -1, &cursor_->st, nullptr) != SQLITE_OK) {
        int code = internal::setSqliteError(db, sqlite3_errcode(db), "SET(" + def_->name + ")");
        cursor_.reset();
        return code;
    }
    internal::bindValues(cursor_->st, params);
    return kNoError;
}

int File::next() {
    clearError();
    if (!cursor_) {
        internal::setError(kRecordNotAvailable, "Record Not Available");
        return kRecordNotAvailable;
    }
    int rc = sqlite3_step(cursor_->st);
    if (rc == SQLITE_ROW) {
        if (cursor_->passThrough) internal::readRow(cursor_->st, 0, record_);
        else internal::readRow(cursor_->st, 1, record_);
        return kNoError;
    }
    if (rc == SQLITE_DONE) {
        internal::setError(kRecordNotAvailable, "Record Not Available");
        return kRecordNotAvailable;
    }
    int code = internal::setSqliteError(Database::current().raw(), rc, "NEXT(" + def_->name + ")");
    cursor_.reset();
    return code;
}

int File::fetch(std::string_view key) {
    clearError();
    const KeyDef& k = keyOrThrow(*def_, key);
    restoreLayout(record_, *def_);
    sqlite3* db = Database::current().raw();
    std::string where;
    std::vector<Value> params;
    for (auto& c : k.columns) {
        const Value& v = record_.value(c);
        where += (where.empty() ? "" : " AND ") + quoteId(c) + (std::holds_alternative<std::monostate>(v) ? " IS NULL" : " = ?");
        if (!std::holds_alternative<std::monostate>(v)) params.push_back(v);
    }
    std::string q = "SELECT " + selectList(*def_) + " FROM " + from(*def_) + " WHERE " + where + " ORDER BY rowid LIMIT 1";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, q.c_str(), -1, &st, nullptr) != SQLITE_OK)
        return internal::setSqliteError(db, sqlite3_errcode(db), "GET(" + def_->name + ")");
    internal::bindValues(st, params);
    int rc = sqlite3_step(st);
    int answer = kNoError;
    if (rc == SQLITE_ROW) internal::readRow(st, 1, record_);
    else if (rc == SQLITE_DONE) {
        internal::setError(kRecordNotFound, "Record Not Found");
        answer = kRecordNotFound;
    } else answer = internal::setSqliteError(db, rc, "GET(" + def_->name + ")");
    sqlite3_finalize(st);
    return answer;
}

namespace {
int runWrite(sqlite3* db, const std::string& q, const std::vector<Value>& params, const std::string& what) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, q.c_str(), -1, &st, nullptr) != SQLITE_OK)
        return internal::setSqliteError(db, sqlite3_errcode(db), what);
    internal::bindValues(st, params);
    int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return internal::setSqliteError(db, rc, what);
    return kNoError;
}
}  // namespace

int File::add() {
    clearError();
    sqlite3* db = Database::current().raw();
    std::string cols, marks;
    std::vector<Value> params;
    for (std::size_t i = 0; i < record_.size(); ++i) {
        const ColumnDef& c = record_.fields()[i];
        if (c.name == def_->primaryColumn && std::holds_alternative<std::monostate>(record_.value(i))) continue;
        cols += (cols.empty() ? "" : ", ") + quoteId(c.name);
        marks += marks.empty() ? "?" : ", ?";
        params.push_back(record_.value(i));
    }
    std::string q = "INSERT INTO " + from(*def_) + " (" + cols + ") VALUES (" + marks + ")";
    int code = runWrite(db, q, params, "ADD(" + def_->name + ")");
    if (code == kNoError && !def_->primaryColumn.empty())
        record_.setLong(def_->primaryColumn, sqlite3_last_insert_rowid(db));
    return code;
}

int File::put() {
    clearError();
    if (def_->primaryColumn.empty()) throw DictError("PUT(" + def_->name + "): the table has no primary column");
    sqlite3* db = Database::current().raw();
    std::string sets;
    std::vector<Value> params;
    for (std::size_t i = 0; i < record_.size(); ++i) {
        const ColumnDef& c = record_.fields()[i];
        if (c.name == def_->primaryColumn) continue;
        sets += (sets.empty() ? "" : ", ") + quoteId(c.name) + " = ?";
        params.push_back(record_.value(i));
    }
    params.push_back(record_.value(def_->primaryColumn));
    std::string q = "UPDATE " + from(*def_) + " SET " + sets + " WHERE " + quoteId(def_->primaryColumn) + " = ?";
    int code = runWrite(db, q, params, "PUT(" + def_->name + ")");
    if (code == kNoError && sqlite3_changes(db) == 0) {
        internal::setError(kRecordNotFound, "Record Not Found");
        return kRecordNotFound;
    }
    return code;
}

int File::erase() {
    clearError();
    if (def_->primaryColumn.empty()) throw DictError("DELETE(" + def_->name + "): the table has no primary column");
    sqlite3* db = Database::current().raw();
    std::string q = "DELETE FROM " + from(*def_) + " WHERE " + quoteId(def_->primaryColumn) + " = ?";
    int code = runWrite(db, q, {record_.value(def_->primaryColumn)}, "DELETE(" + def_->name + ")");
    if (code == kNoError && sqlite3_changes(db) == 0) {
        internal::setError(kRecordNotFound, "Record Not Found");
        return kRecordNotFound;
    }
    return code;
}

int File::sql(std::string_view statement, std::vector<Value> params) {
    clearError();
    sqlite3* db = Database::current().raw();
    std::string text = toSqlite(statement);
    cursor_ = std::make_unique<Cursor>();
    cursor_->passThrough = true;
    if (sqlite3_prepare_v2(db, text.c_str(), -1, &cursor_->st, nullptr) != SQLITE_OK) {
        int code = internal::setSqliteError(db, sqlite3_errcode(db), "statement \"" + text + "\"");
        cursor_.reset();
        return code;
    }
    internal::bindValues(cursor_->st, params);
    std::vector<ColumnDef> cols;
    for (int i = 0; i < sqlite3_column_count(cursor_->st); ++i)
        cols.push_back(internal::columnFromDeclType(sqlite3_column_name(cursor_->st, i),
                                                    sqlite3_column_decltype(cursor_->st, i)));
    record_ = Record(std::move(cols), def_->prefix);
    return kNoError;
}

int FileManager::next() {
    int code = file_->next();
    if (code == kNoError) return kLevelBenign;
    if (code == kRecordNotAvailable) return kLevelNotify;
    return kLevelFatal;
}

int FileManager::fetch(std::string_view key) {
    int code = file_->fetch(key);
    if (code == kNoError) return kLevelBenign;
    if (code == kRecordNotFound) return kLevelNotify;
    return kLevelFatal;
}

}  // namespace kel::dict
