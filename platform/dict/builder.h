#pragma once
// DataBuilder: writes rows into the open database (Database::current()) through the same record
// and file code the reports read with. The demo database and every test fixture are built with
// it, so fixtures are small, readable and exactly what the library itself would store.
//
//   DataBuilder b;
//   auto filer = b.addFiler("Acme Lending", "123456789");
//   auto form  = b.addForm("Form1098E", filer, {{"RcpTIN", "987654321"}, {"Box1Amt", "1234.56"}});
//
// Field values are texts or integers: a text for an amount field is read as a decimal ("12.50"),
// an integer for an amount field is whole units. Unknown fields throw DictError.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/dict/dict.h"

namespace kel::dict {

using FieldValue = std::variant<std::int64_t, std::string>;
using Fields = std::vector<std::pair<std::string, FieldValue>>;

// The form types: code and table name, in code order (1 Form1098 ... 47 Form1098F).
struct FormTypeInfo {
    int code;
    const char* table;
    const char* name;  // "1098-E"
    const char* agTable;  // transaction table or nullptr
};
const std::vector<FormTypeInfo>& formTypes();
const FormTypeInfo* formType(int code);
const FormTypeInfo* formTypeOfTable(std::string_view table);

class DataBuilder {
public:
    // Writes into the current connection's database; all rows of one builder go in one
    // transaction when begin()/commit() are used.
    DataBuilder() = default;
    void begin();
    void commit();

    // Any row of any table; answers the new row's primary column (0 when it has none).
    std::int64_t add(std::string_view table, const Fields& fields);
    std::int64_t addFiler(std::string_view name, std::string_view ein, const Fields& more = {});
    std::int64_t addForm(std::string_view table, std::int64_t filerId, const Fields& fields);
    std::int64_t addTransaction(std::string_view agTable, std::int64_t parentTaxRecId, std::int64_t seqId,
                                const Fields& fields);
    // Sets fields of an existing row (by its primary column).
    void update(std::string_view table, std::int64_t id, const Fields& fields);
    // The 50 states and DC; a few countries; the system record (ProgID 4 unless given).
    void addStandardStates();
    void addStandardCountries();
    void addSystemRecord(int progId = 4);
};

// The demo database: `kelrpt db demo`. Deterministic for one seed: the same options always give
// the same rows. Creates the database (`path` a file path or a connection text: connectTextFor) and
// makes it the process's connection.
struct DemoOptions {
    int filers = 4;
    int formsPerType = 6;
    std::uint64_t seed = 1;
    int progId = 4;  // the system record's program kind: 4 the 1099 program, 5 W-2, 6 1042-S
};
void writeDemoDatabase(const std::string& path, const DemoOptions& options);
// The balancing reports' rows of the demo database (demo_balancing.cpp).
void addBalancingDemoRows(DataBuilder& b);

// Columns added to the form tables after the demo's data was fixed (Form1099R Box12Amt and
// Box15Amt, FormW2 Box9Amt): the demo leaves them empty and draws no number for them, so every
// other value of the demo stays as it was.
bool DemoLeavesEmpty(std::string_view table, std::string_view column);

// A number of cents as an amount text: 123456 is "1234.56", -5 is "-0.05".
std::string centsText(std::int64_t cents);

// The seeded generator the demo uses (SplitMix64): the same numbers on every platform.
class DemoRandom {
public:
    explicit DemoRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // Uniform in [lo, hi].
    std::int64_t range(std::int64_t lo, std::int64_t hi);
    // n decimal digits, the first not 0 (TINs, account and ZIP numbers).
    std::string digits(int n);
    // An amount text of loDollars to hiDollars, to the cent ("1234.56").
    std::string amount(std::int64_t loDollars, std::int64_t hiDollars);
    template <class T>
    const T& pick(const std::vector<T>& v) { return v[static_cast<std::size_t>(range(0, static_cast<std::int64_t>(v.size()) - 1))]; }

private:
    std::uint64_t state_;
};

}  // namespace kel::dict
