// DataBuilder and the form-type table.
#include "platform/dict/builder.h"

#include <cstdio>

#include "platform/dict/backend.h"
#include "platform/dict/dict_internal.h"

namespace kel::dict {

// The codes have gaps (20 is followed by 22), so a row's place in the list is not its code, and a
// lookup must compare the code field. The last field is null for many forms; test it before use.
// The vector is built on the first call and never changed, which keeps the pointers given out by
// the two lookups below valid.
const std::vector<FormTypeInfo>& formTypes() {
    static const std::vector<FormTypeInfo> k = {
        {1, "Form1098", "1098", nullptr},         {2, "Form1099A", "1099-A", nullptr},
        {3, "Form1099B", "1099-B", nullptr},      {4, "Form1099C", "1099-C", nullptr},
        {5, "Form1099Div", "1099-DIV", nullptr},  {6, "Form1098E", "1098-E", nullptr},
        {7, "Form1099G", "1099-G", nullptr},      {8, "Form1099Int", "1099-INT", "Ag1099Int"},
        {9, "Form1099Ltc", "1099-LTC", "Ag1099Ltc"}, {10, "Form1099Misc", "1099-MISC", "Ag1099Misc"},
        {11, "Form1099Msa", "1099-SA", nullptr},  {12, "Form1099OID", "1099-OID", nullptr},
        {13, "Form1099Patr", "1099-PATR", nullptr}, {14, "Form1099R", "1099-R", "Ag1099R"},
        {15, "Form1099S", "1099-S", nullptr},     {16, "Form1098T", "1098-T", nullptr},
        {17, "Form5498", "5498", "Ag5498"},       {18, "Form5498Msa", "5498-SA", nullptr},
        {19, "FormW2G", "W-2G", "AgW2G"},         {20, "FormW2", "W-2", "AgW2"},
        {22, "Form1042S", "1042-S", nullptr},     {23, "Form1099Q", "1099-Q", nullptr},
        {24, "Form1099Cap", "1099-CAP", nullptr}, {25, "Form1099H", "1099-H", nullptr},
        {26, "Form5498Esa", "5498-ESA", nullptr}, {27, "Form1098C", "1098-C", nullptr},
        {29, "Form3921", "3921", nullptr},        {30, "Form3922", "3922", nullptr},
        {32, "Form1099K", "1099-K", nullptr},     {38, "Form8966", "8966", nullptr},
        {47, "Form1098F", "1098-F", nullptr},
    };
    return k;
}

// A code that falls in a gap, such as 21, gives null, so the result must be tested.
const FormTypeInfo* formType(int code) {
    for (auto& f : formTypes())
        if (f.code == code) return &f;
    return nullptr;
}

// Both names are upper-cased before comparing, so "formw2" finds FormW2. Only the table field is
// searched: "AgW2" gives null.
const FormTypeInfo* formTypeOfTable(std::string_view table) {
    std::string u = internal::upper(table);
    for (auto& f : formTypes())
        if (internal::upper(f.table) == u) return &f;
    return nullptr;
}

// The add methods and update neither start nor end a transaction themselves; a caller who wants
// several rows to stand or fall together puts the calls between begin and commit.
void DataBuilder::begin() { Database::current().exec("BEGIN"); }
void DataBuilder::commit() { Database::current().exec("COMMIT"); }

namespace {
// Fields are set in list order, so when a name occurs twice the later value is the one left. The
// add methods below depend on this: they put their defaults in front of the caller's fields.
void applyFields(Record& r, const Fields& fields) {
    for (auto& [name, v] : fields) {
        if (auto p = std::get_if<std::int64_t>(&v)) r.setLong(name, *p);
        else r.setText(name, std::get<std::string>(v));
    }
}
// Every add method ends here. The row is built in the file's own record, so whatever that record
// held before the call is lost.
std::int64_t addRow(std::string_view table, const Fields& fields) {
    File& f = file(table);
    // Without this, values of the previous row would carry over into columns the new fields don't
    // name.
    f.record().clear();
    applyFields(f.record(), fields);
    if (f.add() != kNoError)
        throw DictError("adding a row to " + f.name() + ": " + lastError().driverMessage);
    // Read only after the add has succeeded. A 0 here means the table has no primary column.
    return f.def().primaryColumn.empty() ? 0 : f.record().getLong(f.def().primaryColumn);
}
}  // namespace

std::int64_t DataBuilder::add(std::string_view table, const Fields& fields) { return addRow(table, fields); }

// The caller's fields follow the defaults, so a TinType in more replaces the 1 set here.
std::int64_t DataBuilder::addFiler(std::string_view name, std::string_view ein, const Fields& more) {
    Fields f = {{"Name", std::string(name)}, {"TIN", std::string(ein)}, {"TinType", std::int64_t{1}}};
    f.insert(f.end(), more.begin(), more.end());
    return addRow("Filers", f);
}

// The table is checked before anything is written, and an Ag table is refused too. FormStatus and
// Void start at 0 unless fields gives them again.
std::int64_t DataBuilder::addForm(std::string_view table, std::int64_t filerId, const Fields& fields) {
    if (!formTypeOfTable(table)) throw DictError("addForm: " + std::string(table) + " is not a form table");
    Fields f = {{"FilerID", filerId}, {"FormStatus", std::int64_t{0}}, {"Void", std::int64_t{0}}};
    f.insert(f.end(), fields.begin(), fields.end());
    return addRow(table, f);
}

// Unlike addForm, this checks neither the table name nor that the parent row exists; the caller
// also chooses seq.
std::int64_t DataBuilder::addTransaction(std::string_view agTable, std::int64_t parent, std::int64_t seq,
                                         const Fields& fields) {
    Fields f = {{"ParentTaxRecID", parent}, {"SeqID", seq}, {"Status", std::int64_t{0}}};
    f.insert(f.end(), fields.begin(), fields.end());
    return addRow(agTable, f);
}

// Writes only the named columns, directly by SQL and not through the file's record, and throws if
// the statement fails or matches no row.
void DataBuilder::update(std::string_view table, std::int64_t id, const Fields& fields) {
    File& f = file(table);
    if (f.def().primaryColumn.empty()) throw DictError("update: " + f.name() + " has no primary column");
    // Change the fields of the row with that primary column; no row changed is no such row.
    Fields setList = fields;
    std::string sets;
    std::vector<internal::Bound> params;
    // One more than the fields, for the id that the WHERE clause takes.
    params.reserve(setList.size() + 1);
    // A separate record converts each value to its column's form, leaving the file's current
    // record untouched.
    Record scratch(f.def().columns, f.def().prefix);
    applyFields(scratch, setList);
    // SET text and parameters grow in step, because the question marks are matched by position:
    // Name and TIN give two placeholders and two values, in that order.
    for (auto& [name, v] : setList) {
        (void)v;
        const ColumnDef& c = *f.def().column(name);
        sets += (sets.empty() ? "" : ", ") + internal::quoteId(c.name) + " = ?";
        // An amount crosses as its scaled integer with its places, as File's own writes do: the
        // server takes it as a decimal, not as a whole number of cents.
        params.push_back({scratch.value(name), c.kind == ColumnDef::Kind::Amount ? c.places : 0});
    }
    // Must come last, since the WHERE placeholder follows all those of SET.
    params.push_back({Value(id), 0});
    internal::Connection& conn = Database::current().conn();
    const std::string upd = conn.rewrite("UPDATE Quorvel." + internal::quoteId(f.name()) + " SET " + sets + " WHERE " +
                                       internal::quoteId(f.def().primaryColumn) + " = ?");
    std::int64_t changed = 0;
    if (conn.change(upd, params, "update(" + f.name() + ")", &changed) != kNoError)
        throw DictError("update of " + f.name() + " failed: " + lastError().driverMessage);
    if (changed == 0) throw DictError("update: no row " + std::to_string(id) + " in " + f.name());
}

// StateCode is the place in this list, counted from 1: AL is 1, DC 9, WY 51. Inserting or
// reordering a state renumbers those after it.
void DataBuilder::addStandardStates() {
    static const char* k[][2] = {
        {"AL", "Alabama"}, {"AK", "Alaska"}, {"AZ", "Arizona"}, {"AR", "Arkansas"}, {"CA", "California"},
        {"CO", "Colorado"}, {"CT", "Connecticut"}, {"DE", "Delaware"}, {"DC", "District of Columbia"},
        {"FL", "Florida"}, {"GA", "Georgia"}, {"HI", "Hawaii"}, {"ID", "Idaho"}, {"IL", "Illinois"},
        {"IN", "Indiana"}, {"IA", "Iowa"}, {"KS", "Kansas"}, {"KY", "Kentucky"}, {"LA", "Louisiana"},
        {"ME", "Maine"}, {"MD", "Maryland"}, {"MA", "Massachusetts"}, {"MI", "Michigan"}, {"MN", "Minnesota"},
        {"MS", "Mississippi"}, {"MO", "Missouri"}, {"MT", "Montana"}, {"NE", "Nebraska"}, {"NV", "Nevada"},
        {"NH", "New Hampshire"}, {"NJ", "New Jersey"}, {"NM", "New Mexico"}, {"NY", "New York"},
        {"NC", "North Carolina"}, {"ND", "North Dakota"}, {"OH", "Ohio"}, {"OK", "Oklahoma"}, {"OR", "Oregon"},
        {"PA", "Pennsylvania"}, {"RI", "Rhode Island"}, {"SC", "South Carolina"}, {"SD", "South Dakota"},
        {"TN", "Tennessee"}, {"TX", "Texas"}, {"UT", "Utah"}, {"VT", "Vermont"}, {"VA", "Virginia"},
        {"WA", "Washington"}, {"WV", "West Virginia"}, {"WI", "Wisconsin"}, {"WY", "Wyoming"}};
    int code = 1;
    // Braced lists are evaluated left to right, so the CFSFP test sees code already incremented:
    // AL stores 1 and tests 2, giving 0; AK stores 2 and tests 3, giving 1. Moving the CFSFP entry
    // ahead of StateCode would change which states get the 1.
    for (auto& s : k)
        addRow("States", {{"StateAbbr", std::string(s[0])}, {"StateName", std::string(s[1])}, {"StateCode", std::int64_t{code++}},
                          {"CFSFP", std::int64_t{code % 3 == 0 ? 1 : 0}}});
}

// HasTaxTreaty is 0 for US and 1 for the other five.
void DataBuilder::addStandardCountries() {
    static const char* k[][2] = {{"US", "United States"}, {"CA", "Canada"}, {"MX", "Mexico"},
                                 {"GB", "United Kingdom"}, {"DE", "Germany"}, {"JP", "Japan"}};
    for (auto& c : k)
        addRow("Country", {{"CountryCode", std::string(c[0])}, {"CountryName", std::string(c[1])},
                           {"HasTaxTreaty", std::int64_t{std::string_view(c[0]) == "US" ? 0 : 1}}});
}

void DataBuilder::addSystemRecord(int progId) {
    addRow("SystemID", {{"SysID", std::int64_t{1}}, {"ProgID", std::int64_t{progId}},
                        {"Caption", std::string("Quorvel Information Returns")},
                        {"ProductName", std::string("Quorvel")}, {"ProductName2", std::string("Information Returns")},
                        {"SupportText", std::string("Please call support at 555-0100.")},
                        {"UseFilerSecurity", std::int64_t{0}}, {"TaxYear", std::int64_t{2023}}});
}

// One SplitMix64 step: the state advances by a fixed odd constant and a mixed copy is returned.
// Equal starting states give equal sequences, so adding or removing a draw shifts every value
// after it. Unsigned wraparound is part of the method.
std::uint64_t DemoRandom::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Both ends are included: range(1, 9) has a span of 9, the remainder is 0 to 8, and the result 1
// to 9. lo must not exceed hi; with hi one below lo the span would be 0 and the remainder
// undefined.
std::int64_t DemoRandom::range(std::int64_t lo, std::int64_t hi) {
    std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;
    return lo + static_cast<std::int64_t>(next() % span);
}

// The first digit is drawn from 1 to 9, so the text keeps its n digits even when read as a number.
// An n of 0 gives an empty text and draws nothing.
std::string DemoRandom::digits(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + range(i == 0 ? 1 : 0, 9));
    return s;
}

// Draws in cents, so amount(10, 20) can give anything from "10.00" to "20.00", not just whole
// dollars.
std::string DemoRandom::amount(std::int64_t loDollars, std::int64_t hiDollars) {
    return centsText(range(loDollars * 100, hiDollars * 100));
}

// The match is exact, case included, unlike formTypeOfTable.
bool DemoLeavesEmpty(std::string_view table, std::string_view column) {
    static constexpr std::pair<std::string_view, std::string_view> kLaterColumns[] = {
        {"Form1099R", "Box12Amt"}, {"Form1099R", "Box15Amt"}, {"FormW2", "Box9Amt"}};
    for (const auto& [t, c] : kLaterColumns)
        if (t == table && c == column) return true;
    return false;
}

// The sign is written apart from the digits, because -5 cents has 0 whole dollars and would
// otherwise lose its minus: it gives "-0.05", and 12345 gives "123.45".
std::string centsText(std::int64_t cents) {
    // Negated as unsigned, since the lowest int64 value has no positive counterpart and negating
    // it as signed would overflow.
    const std::uint64_t whole = cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    // The longest result, for that lowest value, is 21 characters and the terminator, so 32 is
    // enough.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%llu.%02llu", cents < 0 ? "-" : "", static_cast<unsigned long long>(whole / 100),
                  static_cast<unsigned long long>(whole % 100));
    return buf;
}

}  // namespace kel::dict
