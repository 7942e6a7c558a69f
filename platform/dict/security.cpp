/*
 * Keeps and answers user rights as rows of UserRights. A look-up lets the database rank the
 * matching rows and takes the first; a change replaces the row with the same key inside a
 * transaction. Both trim the department with one helper, so surrounding blanks never separate a
 * stored right from its question. CheckRights() does not consult Applies(), so the caller asks
 * that first.
 */
#include "platform/dict/security.h"

#include "platform/dict/dict.h"
#include "platform/dict/globals.h"
#include "platform/runtime/text.h"

namespace kel::dict {

kel::rt::BYTE SecurityClass::Applies() const { return SYSTEMID::RECORD.UserSecurity == 1 ? 1 : 0; }

namespace {
std::string department(std::string_view text) { return std::string(rt::trimSpaces(text)); }
}  // namespace

kel::rt::BYTE SecurityClass::CheckRights(kel::rt::BYTE formType, kel::rt::LONG filerID, std::string_view filerDept) const {
    const std::string user = user_.empty() ? UserName_ : user_;
    if (user.empty()) return 0;
    StatementFile st;
    // Specificity first, denials before grants at the same specificity: the first row decides.
    const char* sql =
        "SELECT Allowed, (CASE WHEN FormType <> 0 THEN 1 ELSE 0 END + CASE WHEN FilerID <> 0 THEN 1 ELSE 0 END"
        " + CASE WHEN FilerDept <> '' THEN 1 ELSE 0 END) AS Specific FROM UserRights"
        " WHERE UserName = ? AND FormType IN (0, ?) AND FilerID IN (0, ?) AND FilerDept IN ('', ?)"
        " ORDER BY Specific DESC, Allowed ASC";
    // For form 5 of filer 7, a grant naming both scores 2 and beats a denial naming only the form,
    // which scores 1.
    if (st.run(sql, {user, std::int64_t{formType}, std::int64_t{filerID}, department(filerDept)}) != kNoError)
        throw DictError("$Security: " + lastError().driverMessage);
    int rc = st.next();
    // No matching row is an ordinary "no"; other failures throw.
    if (rc == kRecordNotAvailable) return 0;
    if (rc != kNoError) throw DictError("$Security: " + lastError().driverMessage);
    return st.record().getLong("Allowed") != 0 ? 1 : 0;
}

void SecurityClass::SetRight(std::string_view user, kel::rt::BYTE formType, kel::rt::LONG filerID,
                             std::string_view filerDept, kel::rt::BYTE allowed) {
    if (user.empty()) throw DictError("$Security.SetRight: a right needs a user name");
    StatementFile st;
    const std::vector<Value> key = {std::string(user), std::int64_t{formType}, std::int64_t{filerID},
                                    department(filerDept)};
    auto runToEnd = [&](const char* sql, std::vector<Value> params) {
        // Each statement is stepped until no row is left; anything else counts as failure.
        if (st.run(sql, std::move(params)) != kNoError || st.next() != kRecordNotAvailable)
            throw DictError("$Security.SetRight: " + lastError().driverMessage);
    };
    // Delete and insert belong together: commit() is reached only when both have succeeded.
    Transaction tx;
    runToEnd("DELETE FROM UserRights WHERE UserName = ? AND FormType = ? AND FilerID = ? AND FilerDept = ?", key);
    std::vector<Value> row = key;
    row.emplace_back(std::int64_t{allowed ? 1 : 0});
    runToEnd("INSERT INTO UserRights (UserName, FormType, FilerID, FilerDept, Allowed) VALUES (?, ?, ?, ?, ?)", row);
    tx.commit();
}

}  // namespace kel::dict
