// The control-totals reports read only the form fields they use: every member over the demo
// database, once with the fields its run chose and once with every field read, prints the same
// bands, and no form needed a field its run did not read.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/dict/builder.h"
#include "platform/dict/dict.h"
#include "reports/base/form_catalog.h"
#include "tests/reports/report_fixture.h"

namespace {

namespace Mode = kel::base::ReportMode;
using kel::test::Band;

// The run's date and time are the clock's, not the data's.
std::vector<Band> withoutClock(std::vector<Band> bands) {
    for (Band& b : bands) {
        b.text.erase("?REPORTRUNDATE");
        b.text.erase("?REPORTRUNTIME");
    }
    return bands;
}

std::string describe(const Band& b) {
    std::string s = "page " + std::to_string(b.page) + " " + b.band;
    for (const auto& [label, text] : b.text) s += " " + label + "=" + text;
    return s;
}

// The columns the SELECT of the report's view of `table` names (the statement whose FROM is the
// table as A), or -1 when none ran.
int columnsSelected(const std::vector<std::string>& statements, const std::string& table) {
    for (const std::string& s : statements) {
        const std::size_t from = s.find(" FROM ");
        if (s.rfind("SELECT ", 0) != 0 || from == std::string::npos) continue;
        const std::string rest = s.substr(from);
        if (rest.find(table) == std::string::npos || rest.find(" AS A") == std::string::npos) continue;
        int columns = 1;
        for (std::size_t i = 0; i < from; ++i) columns += s[i] == ',';
        return columns;
    }
    return -1;
}

class FieldsRead : public kel::test::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        kel::dict::writeDemoDatabase((dir_ / "demo.db").string(), kel::dict::DemoOptions{});
        kel::dict::LoadSystemRecord();
        kel::base::ResetLibraryForTests();
        // Whatever the reports say (no forms of a type in the session, notes) is acknowledged.
        answer(R"([{"kind": "message", "button": "OK", "repeat": true}])");
    }
    void TearDown() override {
        kel::dict::GLO::FilterPayerType = 0;
        kel::dict::setEveryFieldRead(false);
        kel::dict::setStatementTrace(nullptr);
        ReportTest::TearDown();
    }

    // The bands of the job, read as the run chooses (`every` false) or reading every field, and
    // the statements it sent.
    std::vector<Band> runReading(const TypeRptJobParms& j, bool every, std::vector<std::string>* statements = nullptr) {
        kel::dict::setEveryFieldRead(every);
        std::mutex m;
        if (statements)
            kel::dict::setStatementTrace([&](std::string_view sql) {
                std::lock_guard lock(m);
                statements->emplace_back(sql);
            });
        std::vector<Band> bands = withoutClock(run(j));
        kel::dict::setStatementTrace(nullptr);
        kel::dict::setEveryFieldRead(false);
        return bands;
    }
};

// The demo's e-file session (the main job's selection) with the findings of every form, and every
// form of the demo's first filer without them, for each form type the catalog has a report of.
TEST_F(FieldsRead, EveryMemberOnTheDemoPrintsTheSameAsReadingEveryFieldAndLoadsNoField) {
    struct Job {
        const char* what;
        kel::rt::BYTE mode;
        kel::rt::LONG session;
        kel::rt::BYTE validation;
    };
    const Job jobs[] = {{"e-file session 1 with findings", Mode::EFileSession, 1, 1}, {"all forms of filer 1", Mode::AllForFiler, 0, 0}};
    int printed = 0;
    for (const kel::base::FormEntry& form : kel::base::FormCatalog()) {
        if (form.database == kel::base::OnDatabase::NotSql) continue;
        for (const Job& job : jobs) {
            SCOPED_TRACE(std::string(form.procedure) + ", " + job.what);
            TypeRptJobParms j = this->job(job.mode, job.session);
            j.FormType = form.formType;
            j.ValidationMode = job.validation;
            kel::dict::GLO::FilterFilerID = 1;
            kel::dict::GLO::FilterPayerType = 1;  // the W-2 forms of one payer type, not asked for
            const std::vector<Band> every = runReading(j, true);
            const std::uint64_t loads = kel::dict::unreadFieldLoads();
            std::vector<std::string> statements;
            const std::vector<Band> chosen = runReading(j, false, &statements);
            EXPECT_EQ(kel::dict::unreadFieldLoads(), loads) << "a form needed a field its run did not read";
            const int selected = columnsSelected(statements, std::string(form.table));
            const auto columns = static_cast<int>(kel::dict::file(form.table).def().columns.size());
            EXPECT_GT(selected, 0) << "no view of " << form.table;
            EXPECT_LT(selected, columns) << "the view of " << form.table << " read every field";
            ASSERT_EQ(chosen.size(), every.size());
            for (std::size_t i = 0; i < every.size(); ++i)
                ASSERT_EQ(describe(chosen[i]), describe(every[i])) << "band " << i;
            for (const Band& b : every) printed += b.band == "?DETAILBAND" || b.band.rfind("?DETAIL", 0) == 0;
        }
    }
    EXPECT_GT(printed, 100) << "the demo's forms were printed";
}

}  // namespace
