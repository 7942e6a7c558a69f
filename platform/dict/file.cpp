// Files: this thread's instance of each table, its record buffer, use count and key position.
#include <unordered_map>

#include "platform/dict/backend.h"
#include "platform/dict/dict.h"
#include "platform/dict/dict_internal.h"

namespace kel::dict {

using internal::Bound;
using internal::upper;

// An open result that next() steps through. rowsRead advances only for pass-through rows, whose
// errors name a row by its ordinal because there is no table to give a primary column.
struct File::Cursor {
    std::unique_ptr<internal::Rows> rows;
    bool passThrough = false;  // rows of a statement sent with sql()
    std::int64_t rowsRead = 0;
};

// Owns the File objects of one thread. The key is the definition's address, so two databases with
// a table of the same name get separate Files.
class FileRegistry {
public:
    std::unordered_map<const TableDef*, std::unique_ptr<File>> files;  // by the definition of this thread's database
    // Returns an owning raw pointer; file() puts it straight into the slot's unique_ptr.
    static File* make(const TableDef* def) { return new File(def); }
};

namespace {
// One registry per thread means a record buffer, use count and cursor are not shared between
// threads, so the lookups need no lock.
thread_local FileRegistry tFiles;

// Asked for again at each use and not kept, since the current database can change between calls.
internal::Connection& conn() { return Database::current().conn(); }
std::string quoteId(std::string_view name) { return conn().quoteId(name); }
// The row order expression takes result column 0 and the table's columns follow from 1 in
// definition order. next() and fetch() pass 1 to readRow for this reason, so the two must change
// together.
std::string selectList(const TableDef& t) {
    std::string s = conn().rowOrder(t);
    for (auto& c : t.columns) s += ", " + quoteId(c.name);
    return s;
}
std::string from(const TableDef& t) { return conn().table(t); }
// The value of a field as a ? mark takes it.
Bound boundField(const ColumnDef& c, const Value& v) {
    // Only an amount field passes on its decimal places; the other kinds pass 0, as do the primary
    // column marks in put() and erase().
    return {v, c.kind == ColumnDef::Kind::Amount ? c.places : 0};
}
// The ORDER BY text of key columns, NULLs lowest as in the record's key order.
std::string keyOrder(const TableDef& t, const std::vector<std::string>& columns) {
    std::string order;
    for (auto& c : columns) order += (order.empty() ? "" : ", ") + conn().orderTerm(quoteId(c), false);
    // The row order comes last to break ties: with key columns A and B, rows equal in both still
    // come out in a fixed order.
    return order + ", " + conn().rowOrder(t);
}
// Runs a table read; the cursor, or nullptr with the code.
std::unique_ptr<internal::Rows> read(const std::string& q, const std::vector<Bound>& params, const std::string& what,
                                     int& code) {
    return conn().query(q, params, what, code);
}
}  // namespace

File::File(const TableDef* def) : def_(def), record_(def->columns, def->prefix) {}

// Builds the SELECT text once and reuses it while the connection stays the same. Quoting, table
// name and row order all come from the connection, so another connection needs the text built
// anew.
const std::string& File::selectFrom() {
    const internal::Connection* c = &conn();
    if (selectConn_ != c) {
        selectFrom_ = "SELECT " + selectList(*def_) + " FROM " + from(*def_);
        selectConn_ = c;
    }
    return selectFrom_;
}

File::~File() = default;

// Creates the File at its first use on this thread. A name and a prefix that lead to the same
// definition give the same File, and so the same record buffer and cursor. The reference holds
// until resetThreadFiles().
File& file(std::string_view nameOrPrefix) {
    Database& db = Database::current();
    const TableDef* def = db.table(nameOrPrefix);
    if (!def) throw DictError("no table \"" + std::string(nameOrPrefix) + "\" in the dictionary");
    auto& slot = tFiles.files[def];
    if (!slot) slot.reset(FileRegistry::make(def));
    return *slot;
}

namespace {
// Starts at 1, so a holder whose remembered count begins at 0 finds it out of date at the first
// comparison.
thread_local std::uint64_t tFilesGeneration = 1;
}

std::uint64_t internal::threadFilesGeneration() { return tFilesGeneration; }

// Destroys this thread's Files with their cursors and records, which leaves earlier references
// from file() dangling. Raising the count lets holders notice this and look the File up again.
void resetThreadFiles() {
    tFiles.files.clear();
    ++tFilesGeneration;
}

// Counts every call, also the one that answers kFileAlreadyOpen, so each open() needs its own
// close(). After two open() calls and one close() the count is 1 and the cursor is still there.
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

// Adds to the count only when the file is closed: open(), use(), close() ends at 0, so a use() on
// an open file must not be paired with a close() of its own.
int File::use() {
    if (useCount_ > 0) return kNoError;
    return open();
}

// A close() too many does nothing. The cursor goes with the last use, while the record buffer
// keeps its values.
void File::close() {
    if (useCount_ == 0) return;
    if (--useCount_ == 0) cursor_.reset();
}

std::int64_t File::records() {
    int code = kNoError;
    auto rows = read("SELECT count(*) FROM " + from(*def_), {}, "RECORDS(" + def_->name + ")", code);
    // -1 stands for no count received, which count(*) cannot return, so the 0 of an empty table is
    // still a valid answer. Failure is thrown here and not returned as a code.
    std::int64_t n = -1;
    if (rows && rows->next() == kNoError) {
        Value v = rows->value(0);
        if (auto p = std::get_if<std::int64_t>(&v)) n = *p;
    }
    if (n < 0) throw DictError(lastError().driverMessage.empty() ? "RECORDS(" + def_->name + "): no count"
                                                                 : lastError().driverMessage);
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
// Callers run this before they read key values, because the key's columns must exist in the
// record. When the layout is replaced, the values the record held are gone.
void restoreLayout(Record& r, const TableDef& def) {
    if (r.size() != def.columns.size() || (r.size() && r.fields()[0].name != def.columns[0].name))
        r = Record(def.columns, def.prefix);
}
}  // namespace

// Opens a cursor over the whole table in key order. The record is not filled until next() reads
// the first row.
int File::setStart(std::string_view key) {
    const KeyDef& k = keyOrThrow(*def_, key);
    restoreLayout(record_, *def_);
    std::string q = selectFrom() + " ORDER BY " + keyOrder(*def_, k.columns);
    cursor_ = std::make_unique<Cursor>();
    int code = kNoError;
    cursor_->rows = read(q, {}, "SET(" + def_->name + ")", code);
    // Without rows no cursor is kept, so a next() after the failure answers kRecordNotAvailable
    // and does not reach a null result.
    if (!cursor_->rows) cursor_.reset();
    return code;
}

// Positions at the key values now in the record, so the caller fills the key fields first. The
// start is inclusive, and the cursor runs on to the end of the table, past the rows that match the
// key; the caller decides where to stop.
int File::set(std::string_view key) {
    const KeyDef& k = keyOrThrow(*def_, key);
    restoreLayout(record_, *def_);
    // Row-value comparison: (a, b, c) >= (?, ?, ?); NULLs in the record count as lowest.
    std::string cols, marks;
    std::vector<Bound> params;
    bool anyNull = false;
    for (auto& c : k.columns) {
        const Value& v = record_.value(c);
        if (std::holds_alternative<std::monostate>(v)) anyNull = true;
        params.push_back(boundField(*def_->column(c), v));
        cols += (cols.empty() ? "" : ", ") + quoteId(c);
        marks += marks.empty() ? "?" : ", ?";
    }
    std::string where;
    // The comparison goes column by column: with (A, B) at (5, 10), the rows (5, 10), (5, 12) and
    // (6, 1) are in and (5, 9) is out.
    if (!anyNull) where = " WHERE (" + cols + ") >= (" + marks + ")";
    else {
        // Leading non-null columns bound the start; a NULL and everything after it are open.
        std::string c2, m2;
        std::vector<Bound> p2;
        // Stops at the first NULL: (5, NULL, 7) gives WHERE (A) >= (?) with 5 alone, and the 7 is
        // not used. If the first column is NULL there is no WHERE and the read starts at the top.
        for (std::size_t i = 0; i < k.columns.size(); ++i) {
            if (std::holds_alternative<std::monostate>(params[i].value)) break;
            c2 += (c2.empty() ? "" : ", ") + quoteId(k.columns[i]);
            m2 += m2.empty() ? "?" : ", ?";
            p2.push_back(params[i]);
        }
        // The values must be cut down together with the marks, or the statement would get more
        // values than it has marks.
        params = p2;
        if (!c2.empty()) where = " WHERE (" + c2 + ") >= (" + m2 + ")";
    }
    std::string q = selectFrom() + where + " ORDER BY " + keyOrder(*def_, k.columns);
    cursor_ = std::make_unique<Cursor>();
    int code = kNoError;
    cursor_->rows = read(q, params, "SET(" + def_->name + ")", code);
    if (!cursor_->rows) cursor_.reset();
    return code;
}

// Reads the next row into the record. The end of the rows is reported as kRecordNotAvailable, the
// same code as having no cursor, so a loop can treat both as finished.
int File::next() {
    clearError();
    if (!cursor_) {
        internal::setError(kRecordNotAvailable, "Record Not Available");
        return kRecordNotAvailable;
    }
    int rc = cursor_->rows->next();
    if (rc == kNoError) {
        // A statement's rows begin at column 0; a table read has the row order there and its
        // fields from column 1.
        const int read = cursor_->passThrough ? internal::readRow(*cursor_->rows, 0, record_, nullptr, ++cursor_->rowsRead)
                                              : internal::readRow(*cursor_->rows, 1, record_, def_);
        if (read == kNoError) return kNoError;
        // A row that cannot be read ends the whole read: the cursor is dropped, so calling next()
        // again does not skip past the bad row.
        cursor_.reset();
        return read;
    }
    if (rc == kRecordNotAvailable) {
        internal::setError(kRecordNotAvailable, "Record Not Available");
        return kRecordNotAvailable;
    }
    cursor_.reset();
    return rc;
}

// Looks up one row by equality on all columns of the key, with the values taken from the record.
// The cursor is left alone, but the record is the same buffer next() fills, so a found row
// replaces the one read there.
int File::fetch(std::string_view key) {
    clearError();
    const KeyDef& k = keyOrThrow(*def_, key);
    restoreLayout(record_, *def_);
    std::string where;
    std::vector<Bound> params;
    for (auto& c : k.columns) {
        const Value& v = record_.value(c);
        where += (where.empty() ? "" : " AND ") + quoteId(c) + (std::holds_alternative<std::monostate>(v) ? " IS NULL" : " = ?");
        // A NULL column is matched with IS NULL, since "= NULL" is never true in SQL. That text
        // has no mark, so no value may be added for it.
        if (!std::holds_alternative<std::monostate>(v)) params.push_back(boundField(*def_->column(c), v));
    }
    // If several rows share the key, the first in row order is taken.
    std::string q = selectFrom() + " WHERE " + where + " ORDER BY " +
                    conn().rowOrder(*def_) + " LIMIT 1";
    int code = kNoError;
    auto rows = read(q, params, "GET(" + def_->name + ")", code);
    if (!rows) return code;
    int rc = rows->next();
    if (rc == kNoError) return internal::readRow(*rows, 1, record_, def_);
    if (rc == kRecordNotAvailable) {
        // The end of the result means here that the key has no row. It gets its own code, which
        // FileManager::fetch() needs to tell a missing row from a failure.
        internal::setError(kRecordNotFound, "Record Not Found");
        return kRecordNotFound;
    }
    return rc;
}

int File::add() {
    clearError();
    // An empty primary column is left out: the database numbers the row (a database file one
    // more than the highest, the server from the table's sequence, which writers never share).
    std::string cols, marks;
    std::vector<Bound> params;
    const std::string& pk = def_->primaryColumn;
    for (std::size_t i = 0; i < record_.size(); ++i) {
        const ColumnDef& c = record_.fields()[i];
        if (c.name == pk && std::holds_alternative<std::monostate>(record_.value(i))) continue;
        cols += (cols.empty() ? "" : ", ") + quoteId(c.name);
        marks += marks.empty() ? "?" : ", ?";
        params.push_back(boundField(c, record_.value(i)));
    }
    // When every column was left out, an INSERT with an empty column list would not be portable
    // SQL, so DEFAULT VALUES is used.
    std::string q = cols.empty() ? "INSERT INTO " + from(*def_) + " DEFAULT VALUES"
                                 : "INSERT INTO " + from(*def_) + " (" + cols + ") VALUES (" + marks + ")";
    std::string what = "ADD(" + def_->name + ")";
    if (pk.empty()) return conn().change(q, params, what);
    int code = kNoError;
    // RETURNING brings back the number the database gave the row, and the record takes it, so a
    // put() or erase() can follow directly.
    auto rows = read(q + " RETURNING " + quoteId(pk), params, what, code);
    if (!rows) return code;
    int rc = rows->next();
    if (rc != kNoError) return rc == kRecordNotAvailable ? internal::setDriverError(kDriverError, "", what, "no row was added") : rc;
    record_.setValue(static_cast<std::size_t>(record_.find(pk)), rows->value(0));
    // Reads the result to its end, so that the statement finishes and an error arising after the
    // first row is still returned.
    while ((rc = rows->next()) == kNoError) {
    }
    return rc == kRecordNotAvailable ? kNoError : rc;
}

// Writes every field except the primary column, changed or not, to the row whose primary column
// the record holds. The record should therefore hold the complete row, usually from a fetch() or
// next().
int File::put() {
    clearError();
    if (def_->primaryColumn.empty()) throw DictError("PUT(" + def_->name + "): the table has no primary column");
    std::string sets;
    std::vector<Bound> params;
    for (std::size_t i = 0; i < record_.size(); ++i) {
        const ColumnDef& c = record_.fields()[i];
        if (c.name == def_->primaryColumn) continue;
        sets += (sets.empty() ? "" : ", ") + quoteId(c.name) + " = ?";
        params.push_back(boundField(c, record_.value(i)));
    }
    // Must be added after the SET values, because its mark in the WHERE is the last one in the
    // text.
    params.push_back({record_.value(def_->primaryColumn), 0});
    std::string q = "UPDATE " + from(*def_) + " SET " + sets + " WHERE " + quoteId(def_->primaryColumn) + " = ?";
    std::int64_t changed = 0;
    int code = conn().change(q, params, "PUT(" + def_->name + ")", &changed);
    // An UPDATE that matches no row is no error to the database, so the count of changed rows is
    // what shows that the row is missing.
    if (code == kNoError && changed == 0) {
        internal::setError(kRecordNotFound, "Record Not Found");
        return kRecordNotFound;
    }
    return code;
}

// Needs only the primary column's value in the record. The record itself is not cleared, so its
// values can still be read after the row is gone.
int File::erase() {
    clearError();
    if (def_->primaryColumn.empty()) throw DictError("DELETE(" + def_->name + "): the table has no primary column");
    std::string q = "DELETE FROM " + from(*def_) + " WHERE " + quoteId(def_->primaryColumn) + " = ?";
    std::int64_t changed = 0;
    int code = conn().change(q, {{record_.value(def_->primaryColumn), 0}}, "DELETE(" + def_->name + ")", &changed);
    if (code == kNoError && changed == 0) {
        internal::setError(kRecordNotFound, "Record Not Found");
        return kRecordNotFound;
    }
    return code;
}

// Runs a statement of the caller's and makes it the cursor for next(), in place of any table read
// under way.
int File::sql(std::string_view statement, std::vector<Value> params) {
    clearError();
    std::string text = conn().rewrite(statement);
    cursor_ = std::make_unique<Cursor>();
    cursor_->passThrough = true;
    int code = kNoError;
    cursor_->rows = read(text, internal::bound(params), "statement", code);
    if (!cursor_->rows) {
        cursor_.reset();
        return code;
    }
    // The columns are known only once the statement has run. From here the record has the
    // statement's fields, until setStart(), set() or fetch() restores the table's.
    record_ = Record(cursor_->rows->layout(), def_->prefix);
    return kNoError;
}

// Turns codes into levels: the end of the rows is a notice, so loops can stop on it quietly, while
// any other failure is fatal.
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
