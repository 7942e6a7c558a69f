// Statement files: one SQL text sent to the database, its result read as records.
#include <sqlite3.h>

#include "platform/dict/dialect.h"
#include "platform/dict/dict.h"
#include "platform/dict/dict_internal.h"

namespace kel::dict {

struct StatementFile::Stmt {
    sqlite3_stmt* st = nullptr;
    sqlite3* db = nullptr;
    std::unique_ptr<Database> own;  // a connection of its own when the owner names another file
    ~Stmt() {
        if (st) sqlite3_finalize(st);
    }
};

StatementFile::StatementFile() = default;
StatementFile::~StatementFile() = default;

int StatementFile::run(std::string_view statement, std::vector<Value> params) {
    clearError();
    stmt_.reset();
    record_ = Record();
    auto s = std::make_unique<Stmt>();
    Database& db = Database::current();
    if (!owner_.empty() && parseConnectString(owner_) != db.path())
        throw DictError("statement file: owner \"" + owner_ + "\" is not the open database " + db.path());
    s->db = db.raw();
    std::string text = toSqlite(statement);
    if (sqlite3_prepare_v2(s->db, text.c_str(), -1, &s->st, nullptr) != SQLITE_OK)
        return internal::setSqliteError(s->db, sqlite3_errcode(s->db), "statement \"" + text + "\"");
    if (sqlite3_bind_parameter_count(s->st) != static_cast<int>(params.size())) {
        internal::setError(kDriverError, "File System Error", "25",
                           "statement \"" + text + "\": it has " + std::to_string(sqlite3_bind_parameter_count(s->st)) +
                               " parameter marks but " + std::to_string(params.size()) + " values were given");
        return kDriverError;
    }
    internal::bindValues(s->st, params);
    std::vector<ColumnDef> cols;
    for (int i = 0; i < sqlite3_column_count(s->st); ++i)
        cols.push_back(internal::columnFromDeclType(sqlite3_column_name(s->st, i), sqlite3_column_decltype(s->st, i)));
    record_ = Record(std::move(cols));
    stmt_ = std::move(s);
    return kNoError;
}

void StatementFile::runOrThrow(std::string_view statement, std::vector<Value> params) {
    if (run(statement, std::move(params)) != kNoError)
        throw DictError(lastError().driverMessage);
}

int StatementFile::next() {
    clearError();
    if (!stmt_) {
        internal::setError(kRecordNotAvailable, "Record Not Available");
        return kRecordNotAvailable;
    }
    int rc = sqlite3_step(stmt_->st);
    if (rc == SQLITE_ROW) {
        internal::readRow(stmt_->st, 0, record_);
        return kNoError;
    }
    if (rc == SQLITE_DONE) {
        internal::setError(kRecordNotAvailable, "Record Not Available");
        return kRecordNotAvailable;
    }
    int code = internal::setSqliteError(stmt_->db, rc, "statement \"" + std::string(sqlite3_sql(stmt_->st)) + "\"");
    stmt_.reset();
    return code;
}

void StatementFile::close() { stmt_.reset(); }

}  // namespace kel::dict
