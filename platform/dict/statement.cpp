// Statement files: one SQL text sent to the database, its result read as records.
#include "platform/dict/backend.h"
#include "platform/dict/dict.h"
#include "platform/dict/dict_internal.h"

namespace kel::dict {

// The result being read and the number of rows asked of it so far. next() raises the count before
// handing it to readRow, so the first row carries number 1.
struct StatementFile::Stmt {
    std::unique_ptr<internal::Rows> rows;
    std::int64_t rowsRead = 0;
};

StatementFile::StatementFile() = default;
StatementFile::~StatementFile() = default;

// A failed query is answered as a code, but an owner that names another database throws even here.
// The old result and record are dropped before either can happen, so a failed run never leaves
// rows of the previous statement to be read.
int StatementFile::run(std::string_view statement, std::vector<Value> params) {
    clearError();
    stmt_.reset();
    record_ = Record();
    Database& db = Database::current();
    if (!owner_.empty() && parseConnectString(owner_) != db.path())
        throw DictError("statement file: owner \"" + parseConnectString(owner_) + "\" is not the open database " +
                        db.path());
    std::string text = db.conn().rewrite(statement);
    auto s = std::make_unique<Stmt>();
    int code = kNoError;
    s->rows = db.conn().query(text, internal::bound(params), "statement", code);
    if (!s->rows) return code;
    // The record takes the result's layout before any row is read, so its columns are known even
    // when there are no rows. stmt_ is set last: after a failed run it is null and next() answers
    // kRecordNotAvailable.
    record_ = Record(s->rows->layout());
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
    int rc = stmt_->rows->next();
    if (rc == kNoError) {
        const int read = internal::readRow(*stmt_->rows, 0, record_, nullptr, ++stmt_->rowsRead);
        if (read == kNoError) return kNoError;
        stmt_.reset();
        return read;
    }
    // The end of the rows keeps the statement, while a failure below drops it.
    if (rc == kRecordNotAvailable) {
        internal::setError(kRecordNotAvailable, "Record Not Available");
        return kRecordNotAvailable;
    }
    stmt_.reset();
    return rc;
}

void StatementFile::close() { stmt_.reset(); }

}  // namespace kel::dict
