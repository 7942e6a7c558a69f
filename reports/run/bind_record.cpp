/*
 * Binds a record's fields to names whose callbacks read the buffer again at each lookup, so one
 * binding serves all the records later read into that buffer.
 */
#include "reports/run/bind_record.h"

#include <string>

#include "platform/runtime/bind.h"

namespace kel::reports {

rt::ExprValue RecordFieldValue(const dict::Record& r, std::size_t i) {
    const dict::ColumnDef& c = r.fields()[i];
    const dict::Value& v = r.value(i);
    const bool numeric = c.kind != dict::ColumnDef::Kind::Text;
    if (std::holds_alternative<std::monostate>(v)) return numeric ? rt::ExprValue(0) : rt::ExprValue(std::string());
    // Amounts go through the record's decimal accessor before the held type is looked at, so none
    // takes the rounding route through double below.
    if (c.kind == dict::ColumnDef::Kind::Amount) return rt::ExprValue(r.getDecimalAt(i));
    if (const auto* iv = std::get_if<std::int64_t>(&v)) return rt::ExprValue(rt::Decimal(*iv));
    if (const auto* sv = std::get_if<std::string>(&v)) return rt::ExprValue(*sv);
    return rt::ExprValue(rt::Decimal::fromReal(std::get<double>(v), 9));
}

void BindRecordFields(std::string_view prefix, const dict::Record& r) {
    rt::BindScopes& b = rt::threadBindings();
    // Each callback refers to r but copies i, because the loop variable is gone when a name is
    // looked up.
    for (std::size_t i = 0; i < r.size(); ++i)
        b.bindVariable(std::string(prefix) + ":" + r.fields()[i].name, [&r, i] { return RecordFieldValue(r, i); });
}

}  // namespace kel::reports
