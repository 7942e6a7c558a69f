#pragma once
// What the member tests of the 1099-OID, 5498-SA, 1098 and 1099-INT reports share: a form of the
// fixture and its values as the test reads them, pictures as the band log shows them, and one
// run of a member through the router over two filers in one print session.
#include <algorithm>
#include <cstdint>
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

namespace kel::test::members {

using dict::Fields;
using rt::Decimal;

using member_values::amountOf;
using member_values::check;
using member_values::Form;
using member_values::kSession;
using member_values::numberOf;
using member_values::ofFiler;
using member_values::pic;
using member_values::textOf;


class MemberRun : public ReportTest {
protected:
    // Two filers and the forms (all in print session 7, recipient "Payee n" in form order), then a
    // job of report mode 8 for the form type through the router; `tweak` may change the job.
    std::vector<Band> runForms(const std::string& table, rt::BYTE formType, const std::vector<Form>& forms,
                               const std::function<void(dict::DataBuilder&, const std::vector<std::int64_t>&)>& more = {},
                               const std::function<void(TypeRptJobParms&)>& tweak = {}) {
        dict::DataBuilder b;
        const std::int64_t filers[2] = {b.addFiler("Acme Lending", "123456789"), b.addFiler("Birchwood Credit Union", "987654321")};
        std::vector<std::int64_t> ids;
        int n = 0;
        for (const Form& f : forms) {
            Fields fields = {{"PrintLogID", std::int64_t{kSession}}, {"RcpLName", std::string("Payee ") + std::to_string(++n)},
                             {"RcpFName", std::string("Pat")}, {"RcpAdd1", std::string("1 Main St")},
                             {"RcpCity", std::string("Albany")}, {"RcpState", std::string("NY")}, {"RcpZip", std::string("12207")},
                             {"RcpTinType", std::int64_t{2}}};
            fields.insert(fields.end(), f.fields.begin(), f.fields.end());
            ids.push_back(b.addForm(table, filers[f.filer - 1], fields));
        }
        if (more) more(b, ids);
        TypeRptJobParms j = job(8, kSession);
        j.FormType = formType;
        if (tweak) tweak(j);
        return run(j);
    }

    // Expected texts of a band against what it showed.
    static void expectTexts(const Band& band, const std::map<std::string, std::string>& want, const std::string& which) {
        for (const auto& [label, text] : want) {
            auto it = band.text.find(label);
            ASSERT_NE(it, band.text.end()) << which << ": no " << label;
            EXPECT_EQ(it->second, text) << which << " " << label;
        }
    }
};

// The sequence of totals bands (T), state headers (H) and state lines of a run, each line as
// "display|state ID|income|withheld|count" ("" for a column the line does not show).
inline std::vector<std::string> stateSequence(const std::vector<Band>& all) {
    std::vector<std::string> got;
    auto at = [](const Band& b, const char* l) { auto it = b.text.find(l); return it == b.text.end() ? std::string("-") : it->second; };
    for (const Band& b : all) {
        if (b.band == "?REPORTTOTALS") got.push_back("T");
        else if (b.band == "?STATEDETAILHDR") got.push_back("H");
        else if (b.band == "?STATEDETAIL")
            got.push_back(at(b, "?STATEDISPLAY") + "|" + at(b, "?STATEQ:STATEID") + "|" + at(b, "?STATEQ:INCOMEAMT") + "|" +
                          at(b, "?STATEQ:WITHHELDAMT") + "|" + at(b, "?STATEQ:ITEMCOUNT"));
    }
    return got;
}

}  // namespace kel::test::members
