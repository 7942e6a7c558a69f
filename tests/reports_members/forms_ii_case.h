#pragma once
// The two-filer end-to-end case of a control-totals member: the fixture's forms (all in one print
// session), a job of report mode 8 through the router, and the band log's detail lines and
// totals bands against texts computed from the fixture.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/dict/builder.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/picture.h"
#include "tests/reports/report_fixture.h"
#include "tests/reports_members/member_values.h"

namespace kel::test::forms_ii {

using dict::Fields;
using rt::Decimal;

using member_values::amountOf;
using member_values::check;
using member_values::Form;
using member_values::kSession;
using member_values::numberOf;
using member_values::pic;
using member_values::textOf;
inline constexpr std::int64_t kNewYearsEve2009 = 76339;  // 31 December 2009
inline int ticked(const Form& f, const std::string& name) { return numberOf(f, name) == 1 ? 1 : 0; }
inline bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// Sum of a field over forms.
inline Decimal sum(const std::vector<Form>& forms, const std::string& field) {
    Decimal s;
    for (const Form& f : forms) s += amountOf(f, field);
    return s;
}
inline int count(const std::vector<Form>& forms, const std::function<bool(const Form&)>& p) {
    int n = 0;
    for (const Form& f : forms) n += p(f) ? 1 : 0;
    return n;
}

struct MemberCase {
    std::string table;
    rt::BYTE formType = 0;
    std::vector<Form> forms;  // in the order the report lists them (filer, then TIN)
    std::function<std::map<std::string, std::string>(const Form&)> detail;
    std::function<std::map<std::string, std::string>(const std::vector<Form>&)> totals;
};

class FormsIITest : public ReportTest {
protected:
    using More = std::function<void(dict::DataBuilder&, const std::vector<std::int64_t>&)>;

    // Builds the two filers and the member's forms (all in print session 7), runs the job.
    std::vector<Band> runMember(const MemberCase& m, const More& more = {},
                                const std::function<void(TypeRptJobParms&)>& adjust = {}) {
        dict::DataBuilder b;
        const std::int64_t filers[2] = {b.addFiler("Acme Lending", "123456789"), b.addFiler("Birchwood Credit Union", "987654321")};
        std::vector<std::int64_t> ids;
        int n = 0;
        for (const Form& f : m.forms) {
            Fields fields = {{"PrintLogID", std::int64_t{kSession}}, {"RcpLName", std::string("Payee ") + std::to_string(++n)},
                             {"RcpFName", std::string("Pat")}, {"RcpAdd1", std::string("1 Main St")},
                             {"RcpCity", std::string("Albany")}, {"RcpState", std::string("NY")}, {"RcpZip", std::string("12207")},
                             {"RcpTinType", std::int64_t{2}}};
            fields.insert(fields.end(), f.fields.begin(), f.fields.end());
            ids.push_back(b.addForm(m.table, filers[f.filer - 1], fields));
        }
        if (more) more(b, ids);
        TypeRptJobParms j = job(8, kSession);
        j.FormType = m.formType;
        j.PrintTransactions = 1;
        if (adjust) adjust(j);
        return run(j);
    }

    // Detail lines in fixture order; the two filer totals and the grand totals.
    void expectDetailAndTotals(const MemberCase& m, const std::vector<Band>& all) {
        const auto details = only(all, "?DETAILBAND");
        ASSERT_EQ(details.size(), m.forms.size());
        for (std::size_t i = 0; i < m.forms.size(); ++i)
            for (const auto& [label, want] : m.detail(m.forms[i])) {
                ASSERT_TRUE(details[i].text.count(label)) << "form " << i + 1 << " " << label;
                EXPECT_EQ(details[i].text.at(label), want) << "form " << i + 1 << " " << label;
            }
        std::vector<Form> first, second;
        for (const Form& f : m.forms) (f.filer == 1 ? first : second).push_back(f);
        const auto totals = only(all, "?REPORTTOTALS");
        ASSERT_EQ(totals.size(), 3u) << "filer 1, filer 2, grand totals";
        auto expectTotals = [&](const Band& band, const std::vector<Form>& forms, std::size_t n, const char* which) {
            EXPECT_EQ(band.text.at("?TOTALFORMCOUNT"), std::to_string(n)) << which;
            for (const auto& [label, want] : m.totals(forms)) {
                ASSERT_TRUE(band.text.count(label)) << which << " " << label;
                EXPECT_EQ(band.text.at(label), want) << which << " " << label;
            }
        };
        expectTotals(totals[0], first, first.size(), "filer 1");
        // The form count runs on over the filers; the box totals start again.
        expectTotals(totals[1], second, first.size() + second.size(), "filer 2");
        expectTotals(totals[2], m.forms, m.forms.size(), "grand totals");
    }
};

}  // namespace kel::test::forms_ii
