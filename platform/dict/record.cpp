// Record buffers: fields by name and position, typed getters and setters over stored values.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>

#include "platform/dict/dict.h"
#include "platform/dict/backend.h"
#include "platform/dict/dict_internal.h"
#include "platform/runtime/values.h"

namespace kel::dict {

using internal::upper;

using internal::equalNoCase;

// Mixes the name eight bytes at a time, then one zero-padded tail word. The size goes into the
// seed because a blank folds to zero just like the padding: without it "AB" and "AB " would hash
// alike.
std::size_t Record::Layout::hashName(std::string_view s) noexcept {
    // Bit 5 of every byte cleared: 'a'..'z' and 'A'..'Z' hash alike (so do a few other pairs of
    // characters, which only share a hash: find() still compares the names with equalNoCase).
    constexpr std::uint64_t kFold = ~0x2020202020202020ull;
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = s.size() * kMul;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        h = (h ^ (w & kFold)) * kMul;
        h ^= h >> 29;
    }
    // Starting from zero gives the bytes past the end of the name a fixed value; left unset, equal
    // names could hash differently.
    if (i < s.size()) {
        std::uint64_t w = 0;
        std::memcpy(&w, s.data() + i, s.size() - i);
        h = (h ^ (w & kFold)) * kMul;
        h ^= h >> 29;
    }
    // The callers keep only the low bits (mask_), so the high half is folded into them.
    return static_cast<std::size_t>(h ^ (h >> 32));
}

// Builds an open-addressing index from name to position. The capacity is a power of two, so that
// mask_ can stand for a modulo, and at least twice the number of fields: 4 fields get 8 slots, 5
// get 16. At least half of the slots therefore stay empty, which is what ends the loops in find()
// and below.
Record::Layout::Layout(std::vector<ColumnDef> fields) : fields_(std::move(fields)) {
    std::size_t capacity = 8;
    while (capacity < 2 * fields_.size()) capacity *= 2;
    // The slots and the mask must be set before the loop, since it already calls find() on the
    // partly filled table.
    slots_.assign(capacity, -1);
    mask_ = capacity - 1;
    // The first of two fields that differ only in case is the one found.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (find(fields_[i].name) >= 0) continue;
        // Linear probing: a taken slot moves the field on to the next one, wrapping at the end.
        // find() has to walk the same way.
        std::size_t k = hashName(fields_[i].name) & mask_;
        while (slots_[k] >= 0) k = (k + 1) & mask_;
        slots_[k] = static_cast<int>(i);
    }
}

// Nothing is ever taken out of the table, so the first empty slot on the walk proves that the name
// is absent. The loop has no other bound and relies on the empty slots that the constructor
// leaves.
int Record::Layout::find(std::string_view name) const {
    for (std::size_t k = hashName(name) & mask_;; k = (k + 1) & mask_) {
        const int i = slots_[k];
        if (i < 0) return -1;
        if (equalNoCase(fields_[static_cast<std::size_t>(i)].name, name)) return i;
    }
}

Record::Record(std::vector<ColumnDef> fields, std::string prefix)
    : Record(std::make_shared<const Layout>(std::move(fields)), std::move(prefix)) {}

// The size is taken from layout_, since the parameter has been moved from by then; layout_ must
// stay declared ahead of values_ in the class. A null layout makes a record without fields.
Record::Record(std::shared_ptr<const Layout> layout, std::string prefix)
    : layout_(std::move(layout)), values_(layout_ ? layout_->fields().size() : 0), prefix_(std::move(prefix)) {}

const std::vector<ColumnDef>& Record::fields() const {
    // A reference needs something that outlives the call, so a record without a layout answers
    // this shared empty list.
    static const std::vector<ColumnDef> none;
    return layout_ ? layout_->fields() : none;
}

// Whatever stands before the last colon must equal the record's prefix in any letter case: with
// prefix "Form1099Misc", "form1099misc:RcpLName" is found and "Other:RcpLName" answers -1. A
// record without a prefix ignores the qualifier and looks up the rest.
int Record::find(std::string_view name) const {
    if (!layout_) return -1;
    auto colon = name.rfind(':');
    if (colon != std::string_view::npos) {
        if (!prefix_.empty() && !equalNoCase(name.substr(0, colon), prefix_)) return -1;
        name = name.substr(colon + 1);
    }
    return layout_->find(name);
}

namespace {
[[noreturn]] void noField(const Record& r, std::string_view name) {
    throw DictError("record " + (r.prefix().empty() ? std::string("of the statement") : r.prefix()) +
                    ": no field \"" + std::string(name) + "\"");
}
// Turns the -1 of find() into a DictError, so that the accessors by name never index with it.
std::size_t at(const Record& r, std::string_view name) {
    int i = r.find(name);
    if (i < 0) noField(r, name);
    return static_cast<std::size_t>(i);
}
// The table ends at 10^38, the largest power of ten that a signed 128-bit integer holds. A
// negative n answers 1.
__int128 pow10(int n) {
    // Asked for every amount read: the powers a DECIMAL field can have are made once.
    static const std::array<__int128, 39> kPowers = [] {
        std::array<__int128, 39> p{};
        p[0] = 1;
        for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
        return p;
    }();
    if (n >= 0 && n < static_cast<int>(kPowers.size())) return kPowers[static_cast<std::size_t>(n)];
    __int128 r = 1;
    while (n-- > 0) r *= 10;
    return r;
}
}  // namespace

const Value& Record::value(std::string_view name) const { return value(at(*this, name)); }

bool Record::isNull(std::string_view name) const { return isNullAt(at(*this, name)); }
std::int64_t Record::getLong(std::string_view name) const { return getLongAt(at(*this, name)); }
rt::Decimal Record::getDecimal(std::string_view name) const { return getDecimalAt(at(*this, name)); }
std::string Record::getText(std::string_view name) const { return getTextAt(at(*this, name)); }

// Remembers where a name was found, so that reading the same field from many records looks the
// name up once. Whether the name carries a prefix is noted because only then can the record's
// prefix change the answer.
FieldAt::FieldAt(std::string name) : name_(std::move(name)), prefixed_(name_.find(':') != std::string::npos) {}

// The remembered position holds only for the same layout and, for a prefixed name, the same record
// prefix; anything else is looked up again.
std::size_t FieldAt::in(const Record& r) const {
    if (layout_ && r.layout() == layout_ && (!prefixed_ || r.prefix() == prefix_)) return pos_;
    // This throws for an unknown name before the members below change, so a failed look-up leaves
    // the earlier position and its layout together.
    const std::size_t i = at(r, name_);
    layout_ = r.layout();
    prefix_ = r.prefix();
    pos_ = i;
    return i;
}

bool Record::isNull(const FieldAt& f) const { return isNullAt(f.in(*this)); }
std::int64_t Record::getLong(const FieldAt& f) const { return getLongAt(f.in(*this)); }
rt::Decimal Record::getDecimal(const FieldAt& f) const { return getDecimalAt(f.in(*this)); }
std::string Record::getText(const FieldAt& f) const { return getTextAt(f.in(*this)); }

namespace {
[[noreturn]] void noPosition(const Record& r, std::size_t index) {
    throw DictError("record " + (r.prefix().empty() ? std::string("of the statement") : r.prefix()) +
                    ": no field at position " + std::to_string(index));
}
}  // namespace

// An unread field is held as NULL too (see markUnread), so a NULL found here is not yet an answer:
// need() comes first and the value is tested a second time.
bool Record::isNullAt(std::size_t i) const {
    if (i >= values_.size()) noPosition(*this, i);
    if (!std::holds_alternative<std::monostate>(values_[i])) return false;
    need(i);
    return std::holds_alternative<std::monostate>(values_[i]);
}

// Amounts are stored as integers scaled by the column's places: 12345 with 2 places reads as
// 123.45. NULL reads as zero, with the places of an Amount column.
rt::Decimal Record::getDecimalAt(std::size_t i) const {
    if (i >= values_.size()) noPosition(*this, i);
    // Must come before the value is judged: a NULL may only mean that the field was not read yet.
    if (std::holds_alternative<std::monostate>(values_[i])) need(i);
    const ColumnDef& c = layout_->fields()[i];
    const Value& v = values_[i];
    if (std::holds_alternative<std::monostate>(v)) return rt::Decimal::fromScaled(0, c.kind == ColumnDef::Kind::Amount ? c.places : 0);
    if (auto p = std::get_if<std::int64_t>(&v)) {
        if (c.kind == ColumnDef::Kind::Amount) return rt::Decimal::fromScaled(*p, c.places);
        if (c.declType.empty()) return rt::Decimal::fromScaled(*p, 2);  // computed: cents
        return rt::Decimal(*p);
    }
    if (auto s = std::get_if<std::string>(&v)) {
        if (s->empty()) return rt::Decimal();
        return rt::Decimal::parse(*s);
    }
    // Only a double gets this far. It is refused because a binary fraction cannot hold most cent
    // amounts exactly.
    throw DictError("field \"" + c.name + "\": holds a binary floating-point value, which is never read as money");
}

// NULL and empty text read as 0. The fraction is treated by stored type: an Amount or a double is
// cut toward zero, while a text goes through round(0).
std::int64_t Record::getLongAt(std::size_t i) const {
    if (i >= values_.size()) noPosition(*this, i);
    if (std::holds_alternative<std::monostate>(values_[i])) need(i);
    const ColumnDef& c = layout_->fields()[i];
    const Value& v = values_[i];
    if (auto p = std::get_if<std::int64_t>(&v)) {
        // Integer division drops the places: 1999 with 2 places gives 19, and -1999 gives -19.
        if (c.kind == ColumnDef::Kind::Amount) return static_cast<std::int64_t>(*p / pow10(c.places));
        return *p;
    }
    if (auto s = std::get_if<std::string>(&v)) {
        if (s->empty()) return 0;
        try {
            return rt::Decimal::parse(*s).round(0).toInt64();
        } catch (const kel::Error&) {
            // Raised again as a DictError because the parser's own error cannot name the field.
            throw DictError("field \"" + c.name + "\": \"" + *s + "\" is not a number");
        }
    }
    if (auto d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
    return 0;
}

// NULL answers an empty text, so a caller that must tell the two apart has to ask isNull(). Dates
// and times come out as their stored numbers.
std::string Record::getTextAt(std::size_t i) const {
    if (i >= values_.size()) noPosition(*this, i);
    if (std::holds_alternative<std::monostate>(values_[i])) need(i);
    const ColumnDef& c = layout_->fields()[i];
    const Value& v = values_[i];
    if (auto s = std::get_if<std::string>(&v)) return *s;
    if (auto p = std::get_if<std::int64_t>(&v)) {
        if (c.kind == ColumnDef::Kind::Amount) return rt::Decimal::fromScaled(*p, c.places).toString();
        return std::to_string(*p);
    }
    if (auto d = std::get_if<double>(&v)) {
        char buf[64];
        // Fifteen significant digits hide the binary tail: 0.1 prints as "0.1", where seventeen
        // would show 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "%.15g", *d);
        return buf;
    }
    return {};
}

// loadUnread() assigns each field that is still marked, so a mark that outlived a write would let
// a later load replace the new value. The setters therefore call wrote() ahead of their
// assignment.
void Record::setNull(std::string_view name) {
    const std::size_t i = at(*this, name);
    wrote(i);
    values_[i] = std::monostate{};
}

// The stored form follows the column: 5 becomes 500 in an Amount with 2 places and "5" in a
// declared text column. A column without a declared type takes the integer as it is.
void Record::setLong(std::string_view name, std::int64_t v) {
    std::size_t i = at(*this, name);
    wrote(i);
    const ColumnDef& c = layout_->fields()[i];
    if (c.kind == ColumnDef::Kind::Amount) {
        setDecimal(name, rt::Decimal(v));  // checks the field's digits: never stored past them
    } else if (c.kind == ColumnDef::Kind::Text && !c.declType.empty()) {
        values_[i] = std::to_string(v);
    } else {
        values_[i] = v;
    }
}

// For an Amount, fit() brings the value to the column's places and throws when the digits are too
// many: 123.45 in a DECIMAL(10,2) is stored as 12345. Whole-number kinds are rounded without
// complaint, so a caller that must refuse fractions checks first, as setText() does.
void Record::setDecimal(std::string_view name, const rt::Decimal& v) {
    std::size_t i = at(*this, name);
    wrote(i);
    const ColumnDef& c = layout_->fields()[i];
    switch (c.kind) {
    case ColumnDef::Kind::Amount: {
        // The stored 64-bit integer holds 18 digits: no declared size goes past that.
        rt::Decimal r = v.fit(c.size > 0 && c.size < 18 ? c.size : 18, c.places);
        values_[i] = static_cast<std::int64_t>(r.scaled());
        break;
    }
    case ColumnDef::Kind::Integer:
    case ColumnDef::Kind::Date:
    case ColumnDef::Kind::Time: values_[i] = v.round(0).toInt64(); break;
    case ColumnDef::Kind::Text: values_[i] = v.toString(); break;
    case ColumnDef::Kind::Real: values_[i] = v.toReal(); break;
    }
}

// Trailing blanks are dropped for each kind of column. A blank text then stays an empty text in a
// Text column but becomes NULL in the others; what remains must parse as a number there.
void Record::setText(std::string_view name, std::string_view text) {
    std::size_t i = at(*this, name);
    wrote(i);
    const ColumnDef& c = layout_->fields()[i];
    std::string_view t = text;
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    if (c.kind == ColumnDef::Kind::Text) {
        values_[i] = std::string(t);
        return;
    }
    if (t.empty() || t.find_first_not_of(' ') == std::string_view::npos) {
        values_[i] = std::monostate{};
        return;
    }
    rt::Decimal d;
    try {
        d = rt::Decimal::parse(t);
    } catch (const kel::Error&) {
        throw DictError("field \"" + c.name + "\": \"" + std::string(t) + "\" is not a number");
    }
    // Checked here because setDecimal() would round: "12.5" for an Integer column is an error, not
    // a changed number. Amounts are left to fit().
    if (c.kind != ColumnDef::Kind::Amount && d.round(0) != d)
        throw DictError("field \"" + c.name + "\": \"" + std::string(t) + "\" is not a whole number");
    setDecimal(name, d);
}

// Stores the value with no conversion or check against the column, so the caller must supply the
// form the getters expect, such as an already scaled integer for an Amount.
void Record::setValue(std::size_t index, Value v) {
    wrote(index);
    values_.at(index) = std::move(v);
}

// Exchanges whole rows without copying; the caller is left holding the record's former values. The
// sizes must agree because the getters use one index for both the layout and the values.
void Record::swapValues(std::vector<Value>& values) {
    if (values.size() != values_.size())
        throw DictError("record: " + std::to_string(values.size()) + " values for a record of " +
                        std::to_string(values_.size()) + " fields");
    values_.swap(values);
    // The row taken over counts as complete, so a NULL in it is a real NULL and starts no load.
    anyUnread_ = false;
}

void Record::clear() {
    // These NULLs are the record's content from now on, which is why the unread state is dropped
    // with them.
    for (auto& v : values_) v = std::monostate{};
    anyUnread_ = false;
}

// Declares which fields of the current row were left out by the reader, to be fetched by
// loadUnread() when one is asked for. A null or empty list means that the row is complete.
void Record::markUnread(const std::shared_ptr<const UnreadFields>& unread) {
    if (!unread || unread->fields().empty()) {
        anyUnread_ = false;
        return;
    }
    // Row after row of one reader: the marks of the last row stand and its fields not read are
    // still NULL (no reader wrote or loaded one, and the rows write none of them).
    if (unread == unread_ && !unreadTouched_ && unreadMarks_.size() == values_.size()) {
        anyUnread_ = true;
        return;
    }
    unread_ = unread;
    unreadMarks_.assign(values_.size(), 0);
    // Positions past the end of the record are ignored.
    for (std::size_t i : unread_->fields())
        if (i < unreadMarks_.size()) {
            unreadMarks_[i] = 1;
            // The getters ask for a load only when they meet NULL; a value left from the row
            // before would be answered as this row's.
            values_[i] = std::monostate{};
        }
    unreadTouched_ = false;
    anyUnread_ = true;
}

// Fetches all marked fields in one call, not just the one asked for. It is const because reading a
// field triggers it, so the members it changes have to be mutable.
void Record::loadUnread() const {
    std::vector<std::size_t> fields;
    for (std::size_t i = 0; i < unreadMarks_.size(); ++i)
        if (unreadMarks_[i]) fields.push_back(i);
    // The marks stay until the values are in: a load that fails fails again at the next read.
    std::vector<Value> loaded = unread_->load(*this, fields);
    // Compared before anything is assigned: the values are matched to fields by order alone, and a
    // short answer would be read past its end.
    if (loaded.size() != fields.size())
        throw DictError("record " + prefix_ + ": " + std::to_string(loaded.size()) + " values loaded for " +
                        std::to_string(fields.size()) + " fields not read");
    for (std::size_t j = 0; j < fields.size(); ++j) values_[fields[j]] = std::move(loaded[j]);
    anyUnread_ = false;
    // The marked fields may hold values now, so the next markUnread() must set them to NULL again
    // instead of taking its shortcut.
    unreadTouched_ = true;
}

// ---- rows into records ----------------------------------------------------------------------

Value internal::storedValue(const ColumnDef&, const Value& v) { return v; }

namespace {

// Guards gDataTrace, which one thread may replace while another is reading rows.
std::mutex gDataTraceMutex;
std::function<void(std::string_view)> gDataTrace;

// For messages only: a text is quoted, made valid UTF-8 and cut short, so a damaged or long value
// cannot spoil the line.
std::string valueText(const Value& v) {
    if (auto p = std::get_if<std::int64_t>(&v)) return std::to_string(*p);
    if (auto s = std::get_if<std::string>(&v)) return "\"" + std::string(rt::utf8First(rt::utf8Valid(*s), 40)) + "\"";
    if (auto d = std::get_if<double>(&v)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", *d);
        return buf;
    }
    return "NULL";
}

// Both bounds belong to the range; type is the name shown in the message of unfitValue().
struct WholeRange {
    std::int64_t low, high;
    const char* type;
};

// The whole numbers a field of the runtime's integer types holds; false for a type without a bound
// of its own (a 64-bit integer, an expression).
bool wholeRange(const ColumnDef& c, WholeRange& r) {
    switch (c.kind) {
    case ColumnDef::Kind::Date:
    case ColumnDef::Kind::Time: r = {INT32_MIN, INT32_MAX, "LONG"}; return true;
    case ColumnDef::Kind::Integer: {
        // Asked for every field of every row read: no copy of the type's name, and one name
        // compared, the one of its length and first letter.
        const std::string& t = c.declType;
        // Clearing bit 5 makes a lower-case letter upper-case, so "tinyint" and "TINYINT" both go
        // on to the one comparison for 'T'.
        const char first = t.empty() ? '\0' : static_cast<char>(t[0] & ~0x20);
        if (first == 'T' && internal::equalNoCase(t, "TINYINT")) r = {0, 255, "BYTE"};
        else if (first == 'S' && internal::equalNoCase(t, "SMALLINT")) r = {INT16_MIN, INT16_MAX, "SHORT"};
        else if (first == 'I' && (t.size() == 7 ? internal::equalNoCase(t, "INTEGER") : internal::equalNoCase(t, "INT")))
            r = {INT32_MIN, INT32_MAX, "LONG"};
        else return false;
        return true;
    }
    default: return false;
    }
}

}  // namespace

// Borrows unfitValue() by describing the version as an INTEGER column, so it meets the same checks
// as a field of a row. NULL needs its own test because unfitValue() accepts it.
std::int64_t internal::schemaVersion(const Value& stored, const std::string& database) {
    const ColumnDef version = internal::makeColumn("Version", "INTEGER");
    const std::string why =
        std::holds_alternative<std::monostate>(stored) ? std::string("the value is NULL") : unfitValue(version, stored);
    if (!why.empty()) throw DictError(database + ": dictionary table DctSchema, row 1, field Version: " + why);
    if (auto n = std::get_if<std::int64_t>(&stored)) return *n;
    // Neither NULL nor a double passes the checks above, so a text is all that is left, and it is
    // known to parse as a whole number.
    return rt::Decimal::parse(std::get<std::string>(stored)).toInt64();
}

// An empty function switches the trace off, as readField() tests it before the call.
void setDataTrace(std::function<void(std::string_view line)> trace) {
    std::lock_guard<std::mutex> lock(gDataTraceMutex);
    gDataTrace = std::move(trace);
}

// Answers the reason why a stored value cannot belong to its column, or an empty text when it can.
// NULL, Text and Real columns and columns without a declared type pass unchecked.
std::string internal::unfitValue(const ColumnDef& c, const Value& v) {
    if (c.declType.empty() || std::holds_alternative<std::monostate>(v)) return {};
    if (c.kind == ColumnDef::Kind::Text || c.kind == ColumnDef::Kind::Real) return {};
    if (std::holds_alternative<double>(v)) return valueText(v) + " is not a whole number";
    std::int64_t n = 0;
    if (std::holds_alternative<std::string>(v)) {
        // The server back end hands over some numbers as their text: read as the field would.
        const std::string& s = std::get<std::string>(v);
        rt::Decimal d;
        try {
            d = rt::Decimal::parse(s);
        } catch (const kel::Error&) {
            return valueText(v) + " is not a number";
        }
        if (c.kind == ColumnDef::Kind::Amount) {
            // A size that is not declared, or is past the 18 digits kept in the stored integer,
            // sets no limit here.
            if (c.size <= 0 || c.size >= 19) return {};
            try {
                (void)d.fit(c.size, c.places);
            } catch (const kel::Error&) {
                return valueText(v) + " does not fit its DECIMAL(" + std::to_string(c.size) + "," +
                       std::to_string(c.places) + ") field";
            }
            return {};
        }
        if (d.round(0) != d) return valueText(v) + " is not a whole number";
        try {
            n = d.toInt64();
        } catch (const kel::Error&) {
            return valueText(v) + " does not fit a 64-bit integer";
        }
    } else {
        // Neither NULL nor double nor text remains, so this get cannot throw.
        n = std::get<std::int64_t>(v);
    }
    if (c.kind == ColumnDef::Kind::Amount && std::holds_alternative<std::int64_t>(v)) {
        if (c.size <= 0 || c.size >= 19) return {};
        // The stored integer is already scaled, so the limit depends on the size alone: for
        // DECIMAL(5,2) it is 100000, which lets 99999 (999.99) pass and stops 100000 (1000.00).
        const __int128 limit = pow10(c.size);
        if (n >= limit || n <= -limit)
            return rt::Decimal::fromScaled(n, c.places).toString() + " does not fit its DECIMAL(" + std::to_string(c.size) +
                   "," + std::to_string(c.places) + ") field";
        return {};
    }
    WholeRange r{};
    // Columns without a bound of their own, such as a 64-bit integer, pass as well.
    if (!wholeRange(c, r) || (n >= r.low && n <= r.high)) return {};
    return std::to_string(n) + " does not fit its " + r.type + " field (" + std::to_string(r.low) + " to " +
           std::to_string(r.high) + ")";
}

namespace {

// Gathers the bits of all bytes and tests once at the end, with no branch per byte. A byte outside
// ASCII has its top bit set, and the mask picks out that bit in each of the eight positions.
bool plainAscii(std::string_view s) {
    std::size_t i = 0;
    std::uint64_t high = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        high |= w;
    }
    for (; i < s.size(); ++i) high |= static_cast<unsigned char>(s[i]);
    return (high & 0x8080808080808080ull) == 0;
}

// Reads result column `column` into field `i` of `rec`: a text made valid UTF-8, any other value
// checked against its field. `fields` maps result columns from `first` on to the record's fields
// (null: column first + i is field i).
int readField(const internal::Rows& rows, int first, int column, Record& rec, std::size_t i, const TableDef* table,
              std::int64_t ordinal, const std::vector<std::size_t>* fields) {
    // The value is read straight into the record, so one that is refused below still stands there
    // when the error is returned.
    Value& slot = rec.slot(i);
    rows.read(column, slot);
    const ColumnDef& c = rec.fields()[i];
    // Called only when there is something to report, so a good row never pays for the text or for
    // reading its key again.
    auto where = [&] {
        // A table's rows are named by their primary column (else by the row number the read
        // has in its column 0), a statement's by their place in its result.
        if (!table) return "statement result, row " + std::to_string(ordinal) + ", field " + c.name;
        // The result column that holds the primary key. With first 1, fields {4, 0} and the key at
        // field 0, the match is at j = 1 and the column is 2. It stays -1 when the key is not
        // among the columns read.
        int at = -1;
        if (const int key = table->primaryColumn.empty() ? -1 : rec.find(table->primaryColumn); key >= 0) {
            if (!fields) at = first + key;
            else
                for (std::size_t j = 0; j < fields->size(); ++j)
                    if ((*fields)[j] == static_cast<std::size_t>(key)) at = first + static_cast<int>(j);
        }
        const Value id = at >= 0 ? rows.value(at) : rows.value(0);
        const std::string row =
            std::holds_alternative<std::int64_t>(id) ? std::to_string(std::get<std::int64_t>(id)) : valueText(id);
        return table->name + ", row " + row + ", field " + c.name;
    };
    if (c.kind == ColumnDef::Kind::Text) {
        auto s = std::get_if<std::string>(&slot);
        // NULL, or a number in a Text column, has no encoding to check.
        if (!s) return kNoError;
        // Most stored texts are plain ASCII, valid as they stand: looked at eight bytes at a time.
        if (plainAscii(*s)) return kNoError;
        bool changed = false;
        std::string valid = rt::utf8Valid(*s, &changed);
        if (!changed) return kNoError;
        *s = std::move(valid);
        // The function is copied under the lock and called after its release, so a trace that
        // itself calls setDataTrace() does not deadlock.
        std::function<void(std::string_view)> trace;
        {
            std::lock_guard<std::mutex> lock(gDataTraceMutex);
            trace = gDataTrace;
        }
        if (trace) trace(where() + ": the stored text is not valid UTF-8; read as \"" + *s + "\"");
        return kNoError;
    }
    std::string why = internal::unfitValue(c, slot);
    if (why.empty()) return kNoError;
    // Unlike a damaged text, which is repaired and read on, a value that does not fit its column
    // ends the read with an error.
    return internal::setDriverError(kDriverError, "", where(), why);
}

}  // namespace

// Fields and result columns run in step from `first`. The read stops at the first field that
// fails, with the fields before it already overwritten, so the record is not to be used after an
// error.
int internal::readRow(const Rows& rows, int first, Record& rec, const TableDef* table, std::int64_t ordinal) {
    for (std::size_t i = 0; i < rec.size(); ++i)
        if (const int rc = readField(rows, first, first + static_cast<int>(i), rec, i, table, ordinal, nullptr); rc != kNoError)
            return rc;
    return kNoError;
}

// Reads a chosen set of fields: result column first + j goes to field fields[j], and the other
// fields keep what they hold.
int internal::readFields(const Rows& rows, int first, Record& rec, const std::vector<std::size_t>& fields,
                         const TableDef* table) {
    for (std::size_t j = 0; j < fields.size(); ++j)
        if (const int rc = readField(rows, first, first + static_cast<int>(j), rec, fields[j], table, 0, &fields); rc != kNoError)
            return rc;
    return kNoError;
}

// Makes a new Layout at each call. FieldAt::in() reuses a position only for the same layout, so
// the records of one result should share a single one.
std::shared_ptr<const Record::Layout> internal::Rows::layout() const {
    std::vector<ColumnDef> cols;
    cols.reserve(static_cast<std::size_t>(columnCount()));
    for (int i = 0; i < columnCount(); ++i) cols.push_back(column(i));
    return std::make_shared<const Record::Layout>(std::move(cols));
}

// A quote inside the name is doubled, so that it does not end the identifier early: a"b becomes
// "a""b".
std::string internal::quoteId(std::string_view name) {
    std::string r = "\"";
    for (char ch : name) {
        if (ch == '"') r += '"';
        r += ch;
    }
    return r + "\"";
}

}  // namespace kel::dict
