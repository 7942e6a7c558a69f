/*
 * Turns a form type into its table definition, builds one SELECT that flags a nonzero amount
 * column, and answers the inverse of that flag. Each step needs the one before: table name,
 * definition, SQL text, row. A failure at any of them leaves by a DictError, so an answer comes
 * only from a row that was read.
 */
#include "platform/dict/zeroamt.h"

#include "platform/dict/dict.h"
#include "platform/dict/tablename.h"

namespace kel::dict {

kel::rt::BYTE CheckZeroAmtForm(kel::rt::LONG taxRecID, kel::rt::BYTE formType, kel::rt::LONG, kel::rt::LONG) {
    const std::string table = GetTableName(formType);
    if (table.empty()) throw DictError("CheckZeroAmtForm: form type " + std::to_string(formType) + " has no form table");
    const TableDef* def = Database::current().table(table);
    if (!def) throw DictError("CheckZeroAmtForm: the database has no table " + table);
    // The column names come from the dictionary itself; only the record ID is a value.
    std::string amounts;
    for (const ColumnDef& c : def->columns) {
        if (c.kind != ColumnDef::Kind::Amount) continue;
        if (!amounts.empty()) amounts += " OR ";
        // COALESCE makes an empty box compare as 0. Two columns A and B give "COALESCE(A, 0) <> 0
        // OR COALESCE(B, 0) <> 0".
        amounts += "COALESCE(" + c.name + ", 0) <> 0";
    }
    const std::string key = def->primaryColumn.empty() ? "TaxRecID" : def->primaryColumn;
    // Without amount columns the query selects the constant 0, but still needs the row to exist.
    const std::string sql = "SELECT " + (amounts.empty() ? std::string("0") : "CASE WHEN " + amounts + " THEN 1 ELSE 0 END") +
                            " AS HasAmount FROM " + table + " WHERE " + key + " = ?";
    StatementFile st;
    if (st.run(sql, {std::int64_t{taxRecID}}) != kNoError)
        throw DictError("CheckZeroAmtForm: " + lastError().driverMessage);
    int rc = st.next();
    if (rc == kRecordNotAvailable)
        throw DictError("CheckZeroAmtForm: " + table + " has no form with " + key + " " + std::to_string(taxRecID));
    if (rc != kNoError) throw DictError("CheckZeroAmtForm: " + lastError().driverMessage);
    return st.record().getLong("HasAmount") == 0 ? 1 : 0;
}

}  // namespace kel::dict
