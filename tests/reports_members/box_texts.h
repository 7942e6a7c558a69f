#pragma once
// Shared by the member tests of the 1099-R, -B, -DIV, -PATR and -S reports: a form of the fixture
// as the fields it was written with, what the band log shows for a value through a picture, and a
// run of a job of report mode 8 (every form of print session 7) over two filers.
#include <algorithm>
#include <functional>
#include <tuple>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/dict/builder.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/picture.h"
#include "tests/reports/report_fixture.h"
#include "tests/reports_members/member_values.h"

namespace kel::test::boxes {

using member_values::amountOf;
using member_values::check;
using member_values::Form;
using member_values::kSession;
using member_values::numberOf;
using member_values::ofFiler;
using member_values::pic;
using member_values::textOf;

// The recipient TIN is missing: empty or blanks only.
inline bool blankTin(const Form& f) { return textOf(f, "RcpTIN").find_first_not_of(' ') == std::string::npos; }
inline bool ticked(const Form& f, const std::string& name) { return numberOf(f, name) == 1; }

inline rt::Decimal sumOf(const std::vector<Form>& forms, const std::string& field) {
    rt::Decimal s;
    for (const Form& f : forms) s += amountOf(f, field);
    return s;
}
inline int countOf(const std::vector<Form>& forms, const std::function<bool(const Form&)>& p) {
    return static_cast<int>(std::count_if(forms.begin(), forms.end(), p));
}

class MemberTest : public ReportTest {
protected:
    // Two filers and the forms (all in print session 7, a recipient in Albany NY); `more` may add
    // rows for the form ids; then the job of report mode 8 for the form type, ordered by TIN.
    std::vector<Band> runForms(const std::string& table, rt::BYTE formType, const std::vector<Form>& forms,
                               const std::function<void(TypeRptJobParms&)>& options = {},
                               const std::function<void(dict::DataBuilder&, const std::vector<std::int64_t>&)>& more = {}) {
        dict::DataBuilder b;
        const std::int64_t filers[2] = {b.addFiler("Acme Lending", "123456789"), b.addFiler("Birchwood Credit Union", "987654321")};
        std::vector<std::int64_t> ids;
        int n = 0;
        for (const Form& f : forms) {
            dict::Fields fields = {{"PrintLogID", std::int64_t{kSession}}, {"RcpLName", std::string("Payee ") + std::to_string(++n)},
                                   {"RcpFName", std::string("Pat")}, {"RcpAdd1", std::string("1 Main St")},
                                   {"RcpCity", std::string("Albany")}, {"RcpState", std::string("NY")}, {"RcpZip", std::string("12207")},
                                   {"RcpTinType", std::int64_t{2}}};
            for (const auto& field : f.fields) {
                auto same = std::find_if(fields.begin(), fields.end(), [&](const auto& x) { return x.first == field.first; });
                if (same != fields.end()) same->second = field.second;
                else fields.push_back(field);
            }
            ids.push_back(b.addForm(table, filers[f.filer - 1], fields));
        }
        if (more) more(b, ids);
        TypeRptJobParms j = job(8, kSession);
        j.FormType = formType;
        if (options) options(j);
        return run(j);
    }

    // The band sequence of totals and state breakdowns: "T" per totals band, "H" per breakdown
    // header, "state|id|income|withheld|count" per line (income left out when `income` is false).
    static std::vector<std::string> stateSequence(const std::vector<Band>& all, bool income) {
        std::vector<std::string> got;
        for (const Band& b : all) {
            if (b.band == "?REPORTTOTALS") got.push_back("T");
            else if (b.band == "?STATEDETAILHDR") got.push_back("H");
            else if (b.band == "?STATEDETAIL")
                got.push_back(b.text.at("?STATEDISPLAY") + "|" + b.text.at("?STATEQ:STATEID") + "|" +
                              (income ? b.text.at("?STATEQ:INCOMEAMT") + "|" : std::string()) +
                              b.text.at("?STATEQ:WITHHELDAMT") + "|" + b.text.at("?STATEQ:ITEMCOUNT"));
        }
        return got;
    }

    // What stateSequence should show for the filers' forms: "T", "H" and the lines in key order.
    // `names` maps each state of the fixture to its text.
    static std::vector<std::string> expectedStates(const std::vector<Form>& forms, const std::map<std::string, std::string>& names,
                                                   const std::string& stateField, const std::string& idField,
                                                   const std::string& withheldField, const std::string& incomeField,
                                                   bool incomeShown = false) {
        incomeShown = incomeShown || !incomeField.empty();
        std::map<std::pair<std::string, std::string>, std::tuple<rt::Decimal, rt::Decimal, int>> rows;
        for (const Form& f : forms) {
            auto& r = rows[{textOf(f, stateField), textOf(f, idField)}];
            if (!incomeField.empty()) std::get<0>(r) += amountOf(f, incomeField);
            std::get<1>(r) += amountOf(f, withheldField);
            std::get<2>(r) += 1;
        }
        std::vector<std::string> out = {"T", "H"};
        for (const auto& [k, v] : rows)
            out.push_back(names.at(k.first) + "|" + k.second + "|" + (incomeShown ? pic("@n17.2", std::get<0>(v)) + "|" : std::string()) +
                          pic("@n17.2", std::get<1>(v)) + "|" + std::to_string(std::get<2>(v)));
        return out;
    }
};

}  // namespace kel::test::boxes
