#pragma once
// What the end-to-end tests of the transaction summary reports share: a fixture of two filers
// and three forms (a master form with a Q1 row, a deleted Q2 row and a row without a date; a
// non-master form holding its own amounts, with a Q3 and a Q4 row; a second filer's form with
// two rows), every row listed in quarterly state filing log 5 (a log of the table's form type),
// and the expected bands computed from those rows.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "entry/dispatcher.h"
#include "platform/dict/builder.h"
#include "platform/runtime/dates.h"
#include "tests/reports/report_fixture.h"
#include "tests/reports_members/member_values.h"

namespace kel::test::transactions {

using rt::Decimal;
using member_values::pic;

inline constexpr rt::LONG kStateLog = 5;
inline constexpr rt::LONG kStateSession = 50;

// One amount column of a member as the member states it: the transaction field and its slot.
struct Column {
    int slot;
    std::string field;
};

struct Row {
    int form;  // 0, 1, 2 (A, B, C)
    int seq;
    rt::LONG date;
    bool deleted;
    std::map<std::string, Decimal> amounts;  // as the report counts them (a non-master's first row: the form's)
};

class TransactionRunTest : public ReportTest {
protected:
    struct Fixture {
        std::vector<std::int64_t> forms;  // TaxRecIDs of A, B, C
        std::vector<Row> rows;            // in report order
    };

    static Decimal rowAmount(int column, int form, int seq) {
        return Decimal::parse(std::to_string(100 * (column + 1) + 10 * form + seq) + "." + std::to_string(10 + seq));
    }
    static Decimal formAmount(int column) { return Decimal::parse(std::to_string(5000 + column) + ".25"); }

    // The three forms of `table`, their rows in `agTable`, every row in state log 5. `formFields`
    // and `rowFields` add member fields (by form 0..2, by form and sequence).
    Fixture build(const std::string& table, const std::string& agTable, const std::vector<Column>& columns,
                  const std::function<dict::Fields(int)>& formFields = {},
                  const std::function<dict::Fields(int, int)>& rowFields = {}) {
        dict::DataBuilder b;
        b.begin();
        const std::int64_t filers[2] = {b.addFiler("Acme Lending", "123456789", {{"PCode", std::string("P100")}, {"TinType", std::int64_t{1}}}),
                                        b.addFiler("Birchwood Credit Union", "987654321", {{"TinType", std::int64_t{1}}})};
        const dict::TableDef& formDef = dict::file(table).def();
        Fixture fx;
        const char* names[] = {"Baker", "Chen", "Adams"};
        const char* tins[] = {"111223333", "222334444", "333445555"};
        for (int f = 0; f < 3; ++f) {
            dict::Fields fl = {{"RcpTIN", std::string(tins[f])}, {"RcpTinType", std::int64_t{2}}, {"RcpLName", std::string(names[f])},
                               {"RcpFName", std::string("Pat")}, {"TaxState", std::string("NY")}, {"AgMaster", std::int64_t{f == 1 ? 0 : 1}}};
            if (f == 1 && formDef.column("AcctgDate")) fl.push_back({"AcctgDate", std::int64_t{rt::dayNumber(2024, 8, 1)}});
            if (f == 1)
                for (std::size_t c = 0; c < columns.size(); ++c)
                    if (formDef.column(columns[c].field)) fl.push_back({columns[c].field, formAmount(static_cast<int>(c)).toString(2)});
            if (formFields) {
                dict::Fields more = formFields(f);
                fl.insert(fl.end(), more.begin(), more.end());
            }
            fx.forms.push_back(b.addForm(table, filers[f == 2 ? 1 : 0], fl));
        }
        const rt::LONG q1 = rt::dayNumber(2024, 2, 10), q2 = rt::dayNumber(2024, 5, 20), q3 = rt::dayNumber(2024, 8, 1),
                       q4 = rt::dayNumber(2024, 11, 30), q3b = rt::dayNumber(2024, 7, 4), q4b = rt::dayNumber(2024, 12, 31);
        const std::vector<std::tuple<int, int, rt::LONG, bool>> plan = {{0, 1, q1, false}, {0, 2, q2, true}, {0, 3, 0, false},
                                                                        {1, 1, q3, false}, {1, 2, q4, false}, {2, 1, q3b, false},
                                                                        {2, 2, q4b, false}};
        for (const auto& [f, s, date, deleted] : plan) {
            dict::Fields tf = {{"AcctgDate", std::int64_t{date}}, {"Status", std::int64_t{deleted ? 3 : 0}}};
            Row row{f, s, date, deleted, {}};
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const Decimal own = rowAmount(static_cast<int>(c), f, s);
                tf.push_back({columns[c].field, own.toString(2)});
                const bool fromForm = f == 1 && s == 1 && formDef.column(columns[c].field) != nullptr;
                row.amounts[columns[c].field] = fromForm ? formAmount(static_cast<int>(c)) : own;
            }
            if (rowFields) {
                dict::Fields more = rowFields(f, s);
                tf.insert(tf.end(), more.begin(), more.end());
            }
            b.addTransaction(agTable, fx.forms[static_cast<std::size_t>(f)], s, tf);
            b.add("MagLogSt", {{"MagLogID", std::int64_t{kStateLog}}, {"SessionID", std::int64_t{kStateSession}},
                               {"TaxRecID", fx.forms[static_cast<std::size_t>(f)]}, {"AgRecSeq", std::int64_t{s}},
                               {"FormType", std::int64_t{dict::formTypeOfTable(table)->code}}});
            fx.rows.push_back(row);
        }
        b.commit();
        return fx;
    }

    // Print options: printed, the transaction lines listed (or not), totals only as asked.
    void answerPrintOptions(bool transactions = true, bool totalsOnly = false, const std::string& more = "") {
        answer(std::string(R"([{"id":"glo.printoptions","fields":{"Order":"TIN","Output":"Print","Transactions":")") +
               (transactions ? "1" : "0") + R"(","TotalsOnly":")" + (totalsOnly ? "1" : "0") + R"("}})" + more + "]");
    }

    std::vector<Band> dispatch(const std::string& code, const std::string& parms) {
        std::filesystem::remove(bandLog_);
        re::setProcessBandLog(bandLog_);
        entry::Dispatcher(code, "", parms);
        return bands();
    }

    static std::vector<std::string> labels(const std::vector<Band>& all) {
        std::vector<std::string> out;
        for (const Band& b : all)
            if (b.band != "?PAGEHEADER" && b.band != "?PAGEFOOTER") out.push_back(b.band);
        return out;
    }
    static std::string at(const Band& b, const std::string& label) {
        auto it = b.text.find(label);
        return it == b.text.end() ? std::string("<none>") : it->second;
    }

    // The detail lines, filer totals and grand totals the rows give, against the bands printed.
    void expectLinesAndTotals(const std::vector<Band>& all, const Fixture& fx, const std::vector<Column>& columns,
                              const std::string& agPrefix) {
        const std::vector<Band> details = only(all, "?DETAILBAND");
        ASSERT_EQ(details.size(), fx.rows.size());
        std::map<int, Decimal> filer[2], grand;
        int quarters[5] = {0, 0, 0, 0, 0};
        int counted = 0;
        for (std::size_t i = 0; i < fx.rows.size(); ++i) {
            const Row& r = fx.rows[i];
            const Band& d = details[i];
            const int q = r.date == 0 ? 0 : (rt::civilDate(r.date).month - 1) / 3 + 1;
            EXPECT_EQ(at(d, "?" + agPrefix + ":SEQID"), std::to_string(r.seq)) << i;
            EXPECT_EQ(at(d, "?AGTRANSQTR"), std::to_string(q)) << i;
            EXPECT_EQ(at(d, "?AGDETAILSTAT"), r.deleted ? "*DELETED*" : (r.date == 0 ? "" : rt::formatPicture("@D1", std::int64_t{r.date}))) << i;
            for (const Column& c : columns) {
                EXPECT_EQ(at(d, "?" + agPrefix + ":" + upper(c.field)), pic("@n(16.2)", r.amounts.at(c.field))) << i << " " << c.field;
                if (r.deleted) continue;
                filer[r.form == 2 ? 1 : 0][c.slot] += r.amounts.at(c.field);
                grand[c.slot] += r.amounts.at(c.field);
            }
            if (!r.deleted) {
                ++counted;
                ++quarters[q];
            }
        }
        const std::vector<Band> footers = only(all, "?FILERFTR");
        ASSERT_EQ(footers.size(), 2u);
        for (int f = 0; f < 2; ++f)
            for (const Column& c : columns)
                EXPECT_EQ(at(footers[static_cast<std::size_t>(f)], "?TOTALFORBOX_" + std::to_string(c.slot)), pic("@n(16.2)", filer[f][c.slot]))
                    << "filer " << f + 1 << " slot " << c.slot;
        const std::vector<Band> grands = only(all, "?GRANDTOTALS");
        ASSERT_EQ(grands.size(), 1u);
        const Band& g = grands[0];
        for (const Column& c : columns) EXPECT_EQ(at(g, "?GRANDTOTALS_" + std::to_string(c.slot)), pic("@N18.2", grand[c.slot])) << c.slot;
        EXPECT_EQ(at(g, "?GRANDTOTALS_29"), std::to_string(counted));
        EXPECT_EQ(at(g, "?GRANDTOTALS_31"), "3");
        EXPECT_EQ(at(g, "?GRANDTOTALS_32"), "2");
        for (int q = 1; q <= 4; ++q) EXPECT_EQ(at(g, "?GRANDTOTALS_" + std::to_string(20 + q)), std::to_string(quarters[q])) << q;
    }

    static std::string upper(std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }
};

}  // namespace kel::test::transactions
