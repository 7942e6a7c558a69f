// The form catalog against what the library holds: every row's procedure (and transaction report)
// is registered, its table is a table of the database, its layout is an embedded module, and no
// two rows claim one name or one form type on one database.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "platform/dict/builder.h"
#include "platform/dict/dict.h"
#include "platform/reportengine/resources.h"
#include "reports/base/form_catalog.h"
#include "reports/base/report_registry.h"
#include "tests/reports_members/member_fixture.h"

namespace {

using kel::base::FormCatalog;
using kel::base::FormEntry;

// Goes through the catalog row by row. The fixture database is committed first because the table
// check looks each name up in the current database.
TEST(FormCatalog, EveryRowNamesWhatTheLibraryHolds) {
    kel::dict::DataBuilder b;
    kel::testing::startFixture("form_catalog", b);
    b.commit();
    // Holds report procedures and transaction reports together, so a transaction report may not
    // reuse the name of a form's procedure either.
    std::set<std::string_view> procedures;
    std::set<std::pair<int, bool>> served;
    for (const FormEntry& f : FormCatalog()) {
        SCOPED_TRACE(std::string(f.procedure));
        EXPECT_TRUE(procedures.insert(f.procedure).second) << "a second row of the same procedure";
        EXPECT_NE(kel::base::findReportProcedure(f.procedure), nullptr) << "no member registered it";
        if (!f.transactionReport.empty()) {
            EXPECT_TRUE(procedures.insert(f.transactionReport).second);
            EXPECT_NE(kel::base::findReportProcedure(f.transactionReport), nullptr);
        }
        for (bool sql : {false, true}) {
            // A row for any database serves both passes; otherwise the row must match the pass.
            // For a row marked Sql the comparison gives false when sql is false and true when it
            // is true, and for the remaining kind it is the other way round.
            const bool serves = f.database == kel::base::OnDatabase::Any || (f.database == kel::base::OnDatabase::Sql) == sql;
            if (serves) {
                // The key is the pair of type and database, so one form type may have two rows if
                // they serve different databases, as form type 20 does. A row for any database
                // takes both keys and collides with either.
                EXPECT_TRUE(served.insert({f.formType, sql}).second) << "form type " << int(f.formType) << " twice";
            }
        }
        EXPECT_NE(kel::dict::Database::current().table(std::string(f.table)), nullptr) << f.table;
        EXPECT_TRUE(kel::re::resourceText(f.layoutModule).has_value()) << f.layoutModule;
        EXPECT_FALSE(f.queryLabel.empty());
    }
    kel::testing::resetThread();
}

// Form type 20 has a different procedure on each database, and a transaction report only with SQL.
// Form type 28 with SQL expects empty names: a type without a procedure there is an ordinary
// answer for the lookup by number.
TEST(FormCatalog, TheRouterAndTheProcedureNamesReadIt) {
    struct Case {
        int formType;
        bool sql;
        const char *procedure, *transactions;
    } cases[] = {
        {6, false, "Form1098E_RptEx", ""},         {6, true, "Form1098E_RptEx", ""},
        {8, false, "Form1099Int_RptEx", "Ag1099Int_Rpt"}, {20, false, "FormW2_RptEx", ""},
        {20, true, "FormW2_RptExSQL", "AgW2_Rpt"}, {28, true, "", ""},
        {47, true, "Form1098F_RptEx", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("form type " + std::to_string(c.formType) + (c.sql ? " with SQL" : ""));
        EXPECT_EQ(kel::base::ReportProcedureName(static_cast<kel::rt::BYTE>(c.formType), c.sql), c.procedure);
        EXPECT_EQ(kel::base::TransactionReportName(static_cast<kel::rt::BYTE>(c.formType), c.sql), c.transactions);
    }
    // Unlike the lookup by form type, asking for a procedure name the catalog doesn't have is an
    // error and throws.
    EXPECT_THROW(kel::base::CatalogForm("Form9999_RptEx"), kel::Error);
    EXPECT_EQ(kel::base::CatalogFormOfTransactionReport("AgW2_Rpt")->procedure, "FormW2_RptExSQL");
}

}  // namespace
