#pragma once
// Helpers shared by the files of the dictionary library; not part of its interface.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dict/dict.h"
#include "platform/runtime/text.h"

namespace kel::dict {
class DataBuilder;
struct FormTypeInfo;
}

namespace kel::dict::internal {

class Rows;

// ASCII letters in capitals and compared without their case: the runtime's text functions.
inline std::string upper(std::string_view s) { return kel::rt::upperAscii(s); }
inline bool equalNoCase(std::string_view a, std::string_view b) { return kel::rt::equalsIgnoringCase(a, b); }
// Counts this thread's resets of its files (resetThreadFiles): a File* kept from an earlier count
// may be gone.
std::uint64_t threadFilesGeneration();
void setError(int code, std::string message, std::string driverCode = {},
              std::string driverMessage = {});
// The SQL text of the statement the last error of this thread is about (setError clears it).
void setErrorStatement(std::string_view sql);
// The SQL value of a record field (amount fields scaled to integers).
Value storedValue(const ColumnDef& c, const Value& v);
// Fills `rec` (laid out for `columns`) from the row; `first` is the first column of the row (a
// table's read has its row number in column 0 before it). A stored value that its field cannot
// hold (a number past the field's type or digits, a text that is no number in a number field) is
// refused: kDriverError, lastError() naming the table, the row (its primary column) and the field
// and why; without `table` it names a statement's result, its row by `ordinal`. A stored text that is not valid UTF-8 is
// read with U+FFFD in place of each bad byte and one line to the data trace (setDataTrace).
int readRow(const Rows& rows, int first, Record& rec, const TableDef* table, std::int64_t ordinal = 0);
// readRow for a result that holds some of the record's fields: result column first + j is field
// fields[j]; the other fields are left as they are.
int readFields(const Rows& rows, int first, Record& rec, const std::vector<std::size_t>& fields, const TableDef* table);
// Why the stored value `v` does not fit the field `c`, or empty when it fits.
std::string unfitValue(const ColumnDef& c, const Value& v);
// A quoted SQL identifier.
std::string quoteId(std::string_view name);
// The demo's small upload session and its bulk TIN-matching session (demo_upload.cpp).
void writeUploadDemo(DataBuilder& b, std::uint64_t seed);
// Five filed forms of `ft` in the e-file session with every field a report prints filled in
// (demo_forms.cpp); `magLogs` and `impLogs` are the session's logs of this form type, by filer.
void writeFilledForms(DataBuilder& b, const FormTypeInfo& ft, const std::vector<std::int64_t>& filers,
                      const std::vector<std::int64_t>& magLogs, const std::vector<std::int64_t>& impLogs,
                      std::int64_t xmitSession, std::int64_t sessionDay, std::uint64_t seed);

}  // namespace kel::dict::internal
