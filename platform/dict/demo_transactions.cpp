// The demo's transaction summary data: for each form type with a transaction table, forms of
// two filers whose transaction rows span the four quarters (a deleted row, rows without an
// accounting date, master and non-master forms), a quarterly state filing session with its
// logs listing them in MagLogSt (single transactions, and whole W-2s), and an import session
// whose import logs the rows came from. W-2s carry Box 12 codes (one left blank) and their rows
// region codes and SU wages. Its own random sequence, so the rest of the demo is unchanged.
//
// Fixed numbers, for the demo's requests: the state filing session 900, its logs
// 9000 + 10 x form type + filer (0 or 1), the import session 900 and its import logs numbered
// like the state logs. A demo with so many filers that its numbered e-file or import logs reach
// 9000 puts these logs above them instead, at the next multiple of 10,000.

#include <algorithm>
#include <string>

#include "platform/dict/builder.h"
#include "platform/dict/dict.h"
#include "platform/runtime/dates.h"

namespace kel::dict {
namespace {

constexpr std::int64_t kStateSession = 900;
constexpr std::int64_t kImportSession = 900;

std::int64_t logNumber(std::int64_t base, int formType, std::size_t filer) {
    return base + 10 * formType + static_cast<std::int64_t>(filer);
}

// The highest row number of `column` in `table` so far (0 for none).
std::int64_t highest(const char* table, const char* column) {
    StatementFile st;
    st.runOrThrow(std::string("SELECT MAX(") + column + ") AS ID FROM " + table);
    return st.next() == kNoError ? st.record().getLong("ID") : 0;
}

// Where the fixed log numbers start: 9000 while every numbered log is below it.
std::int64_t logBase() {
    const std::int64_t top = std::max(highest("MagLog", "MagLogID"), highest("ImpLog", "ImpLogID"));
    return top < 9000 ? 9000 : (top / 10000 + 1) * 10000;
}

const char* const kRecipients[] = {"Abbott", "Brennan", "Castillo", "Dimitrov", "Eriksen", "Fontaine", "Gallagher", "Haddad"};
// Box 12 codes of the W-2s, a to d; a blank one is not a code.
const char* const kBox12Codes[][4] = {{"D", "", "DD", "W"}, {"E", "D", "C", "  "}, {"AA", "D", "", ""}, {"", "", "", ""}};
const char* const kRegions[] = {"R1", "R2", "", "NORTHEAST-7"};

}  // namespace

void writeTransactionDemo(DataBuilder& b, const std::vector<std::int64_t>& filers, std::uint64_t seed) {
    DemoRandom r(seed * 7919 + 13);
    const rt::LONG yearStart = rt::dayNumber(2024, 1, 2);
    b.add("ImpMast", {{"ImpSessionID", kImportSession}, {"SessionDate", std::int64_t{yearStart + 200}},
                      {"FileName", std::string("transactions2024.csv")}, {"UserName", std::string("demo")},
                      {"Description", std::string("Quarterly transactions")}});
    const std::size_t filerCount = filers.size() < 2 ? filers.size() : 2;
    const std::int64_t base = logBase();
    int name = 0;
    for (const FormTypeInfo& ft : formTypes()) {
        if (ft.agTable == nullptr) continue;
        const TableDef& form = file(ft.table).def();
        const TableDef& ag = file(ft.agTable).def();
        const bool w2 = ft.code == 20;
        for (std::size_t f = 0; f < filerCount; ++f) {
            const std::int64_t log = logNumber(base, ft.code, f);
            b.add("MagLog", {{"MagLogID", log}, {"SessionID", kStateSession}, {"FilerID", filers[f]},
                             {"FormType", std::int64_t{ft.code}}, {"Status", std::string("O")}, {"IsState", std::int64_t{1}},
                             {"StateAbbr", std::string("NY")}, {"SessionDate", std::int64_t{yearStart + 210}},
                             {"TaxYear", std::int64_t{2024}}, {"UserName", std::string("demo")}});
            b.add("ImpLog", {{"ImpLogID", log}, {"SessionID", kImportSession}, {"FilerID", filers[f]},
                             {"FormType", std::int64_t{ft.code}}, {"SessionDate", std::int64_t{yearStart + 200}},
                             {"FileName", std::string("transactions2024.csv")}});
            for (int k = 0; k < 2; ++k) {
                const bool master = k == 0;
                Fields fl = {{"RcpTIN", std::to_string(r.range(100000000, 999999999))}, {"RcpTinType", std::int64_t{2}},
                             {"RcpLName", std::string(kRecipients[name++ % 8])}, {"RcpFName", std::string("Jordan")},
                             {"RcpAdd1", std::string("12 Ledger Ln")}, {"RcpCity", std::string("Albany")},
                             {"RcpState", std::string("NY")}, {"RcpZip", std::string("12207")}, {"TaxState", std::string("NY")},
                             {"TaxYear", std::int64_t{2024}}, {"FormStatus", std::int64_t{0}}, {"AgMaster", std::int64_t{master}},
                             {"ImpSessionID", log}};
                if (!master)  // a form that is not a master holds its own amounts
                    for (const ColumnDef& c : form.columns)
                        if (c.kind == ColumnDef::Kind::Amount && !DemoLeavesEmpty(ft.table, c.name))
                            fl.push_back({c.name, r.amount(10, 900)});
                if (w2) {
                    const auto& codes = kBox12Codes[(f * 2 + static_cast<std::size_t>(k)) % 4];
                    fl.push_back({"Box12aStr", std::string(codes[0])});
                    fl.push_back({"Box12bStr", std::string(codes[1])});
                    fl.push_back({"Box12cStr", std::string(codes[2])});
                    fl.push_back({"Box12dStr", std::string(codes[3])});
                    fl.push_back({"SWState1", std::string("NY")});
                    fl.push_back({"LWLocality1", std::string("ALBANY")});
                    fl.push_back({"AuxStr3", std::string(master ? "R1" : "")});  // a non-master without a region code
                    fl.push_back({"Box15Str1_1", std::string("NY")});
                    fl.push_back({"Box15Str2_1", std::string(f == 1 && !master ? "??" : "NY")});
                }
                const std::int64_t taxRecID = b.addForm(ft.table, filers[f], fl);
                // Whole W-2s in the state logs: the first form of each filer.
                if (w2 && master)
                    b.add("MagLogSt", {{"MagLogID", log}, {"SessionID", kStateSession}, {"TaxRecID", taxRecID},
                                       {"AgRecSeq", std::int64_t{0}}, {"FormType", std::int64_t{ft.code}},
                                       {"StateAbbr", std::string("NY")}});
                for (int s = 1; s <= 4; ++s) {
                    // One row per quarter; the fourth row of the second form has no accounting date, the
                    // second row of the first filer's first form is deleted.
                    const bool noDate = k == 1 && s == 4;
                    Fields tf = {{"AcctgDate", std::int64_t{noDate ? 0 : yearStart + 91 * (s - 1) + r.range(0, 80)}},
                                 {"ImpSessionID", log}, {"FilerID", filers[f]},
                                 {"Status", std::int64_t{(f == 0 && k == 0 && s == 2) ? 3 : 0}}};
                    for (const ColumnDef& c : ag.columns)
                        if (c.kind == ColumnDef::Kind::Amount) tf.push_back({c.name, r.amount(10, 2500)});
                    if (w2) {
                        tf.push_back({"AuxStr3", std::string(kRegions[(static_cast<std::size_t>(s) + f) % 4])});
                        tf.push_back({"Box15Str1_1", std::string("NY")});
                        tf.push_back({"Box15Str2_1", std::string("NY")});
                    }
                    b.addTransaction(ft.agTable, taxRecID, s, tf);
                    if (!(w2 && master) && s != 3)  // the third quarter's rows are in no state log
                        b.add("MagLogSt", {{"MagLogID", log}, {"SessionID", kStateSession}, {"TaxRecID", taxRecID},
                                           {"AgRecSeq", std::int64_t{s}}, {"FormType", std::int64_t{ft.code}},
                                           {"StateAbbr", std::string("NY")}});
                }
            }
        }
    }
}

}  // namespace kel::dict
