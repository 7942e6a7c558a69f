// A wizard filter run by the dictionary's view on a real database: its values arrive as bound
// parameters, never as SQL text.
#include <gtest/gtest.h>

#include "platform/dict/dict.h"
#include "platform/querywizard/querywizard.h"
#include "platform/ui/ui.h"
#include "tests/fixtures/fixtures.h"
#include "tests/querywizard/form1098e_descriptor.h"

namespace kel::qw {
namespace {

class WizardFilterOnTheDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::buildValidationFixture(fixtures::freshDbPath("querywizard"));
        LONG error = 0;
        QW_AddFieldsQueueData(fields, error, test::form1098eDescriptor());
        ASSERT_EQ(error, 0);
        QW_InitFieldsQueue(fields, "FORM1098E");
        features.CTSIniFile.SAVESETTINGSENABLED = 0;
        features.CTSIniFile.CTSINIFILENAME = fixtures::freshDbPath("querywizard-ini") + ".ini";
    }
    void TearDown() override { ui::setCurrent(nullptr); }

    std::string wizardFilter(const std::string& lastName) {
        const std::string answers = std::string(R"js([
          {"id":"qw.field","value":"Recipient TIN"}, {"id":"qw.operator","value":"="},
          {"id":"qw.value","value":"123456789"}, {"id":"qw.more","value":"AND"},
          {"id":"qw.field","value":"Box 1 Amount"}, {"id":"qw.operator","value":">"},
          {"id":"qw.value","value":"100"}, {"id":"qw.more","value":"AND"},
          {"id":"qw.field","value":"Recipient Last or Company Name"}, {"id":"qw.operator","value":"<>"},
          {"id":"qw.value","value":)js") + "\"" + lastName + "\"" + R"js(}, {"id":"qw.more","value":"Done"}])js";
        ui::setCurrent(ui::Scripted::fromJson(answers, "answers", ui::Scripted::Mode::Strict));
        const WizardResult r = runWizard(fields, "FORM1098E", 0, features);
        EXPECT_TRUE(r.chosen);
        return r.filter;
    }

    std::vector<std::int64_t> ids(const std::string& filter) {
        dict::View v("Form1098E");
        v.setFilter(filter);
        sql = v.sqlText();
        const auto where = sql.find(" WHERE ");
        sql = where == std::string::npos ? std::string() : sql.substr(where);
        std::vector<std::int64_t> out;
        EXPECT_EQ(v.open(), 0) << dict::lastError().driverMessage;
        while (v.next() == 0) out.push_back(dict::file("Form1098E").record().getLong("TaxRecID"));
        return out;
    }

    TCQW::FieldsQueue fields;
    QueryWizardFeatures features;
    std::string sql;
};

TEST_F(WizardFilterOnTheDatabase, SelectsTheFormsOfTheConditionWithBoundValues) {
    // Forms with TIN 123456789 and Box 1 above 100: 1, 5, 6, 7 (2 has no TIN, 8 and 9 too little);
    // of them, the one named "State" is left out.
    EXPECT_EQ(ids(wizardFilter("State")), (std::vector<std::int64_t>{1, 5, 6}));
    EXPECT_EQ(sql.find('\''), std::string::npos) << "no literal in the SQL: " << sql;
    EXPECT_EQ(sql.find("123456789"), std::string::npos) << sql;

    // A name that tries to close the quote is one value: it matches no one, so nobody is left out.
    EXPECT_EQ(ids(wizardFilter("x' OR 'a'='a")), (std::vector<std::int64_t>{1, 5, 6, 7}));
    EXPECT_EQ(sql.find('\''), std::string::npos) << "no literal in the SQL: " << sql;
}

}  // namespace
}  // namespace kel::qw
