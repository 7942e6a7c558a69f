// The e-file log wizard's state: the tabs each report type shows, the Next rules, the step texts
// and the starting dates.
#include <gtest/gtest.h>

#include "filing_fixture.h"
#include "reports/filing/maglog_wizard.h"

namespace kel::reports::filing {
namespace {

// These tests drive the wizard's state without a window: they choose a report type, select tabs
// and ask whether Next is allowed. The report type decides which tabs are visible, and the list
// tabs look at the shared tag sets, so tests must clear the tags they set. The starting dates are
// taken from the global tax year when the state is constructed.
class MagLogWizardStateTest : public test::FilingDb {};

TEST_F(MagLogWizardStateTest, TabsShownPerReportType) {
    const std::vector<std::pair<BYTE, std::vector<std::string>>> cases = {
        {0, {"TABINTRO", "TABSELECTCRITERIA", "TABSELECTDATERANGE", "TABCONFIRM"}},
        {1, {"TABINTRO", "TABSELECTCRITERIA", "TABSELECTFILERSPCODE", "TABSELECTDATERANGE", "TABCONFIRM"}},
        {2, {"TABINTRO", "TABSELECTCRITERIA", "TABSELECTFILERSEIN", "TABSELECTDATERANGE", "TABCONFIRM"}},
        {3, {"TABINTRO", "TABSELECTCRITERIA", "TABSELECTFORMS", "TABSELECTDATERANGE", "TABCONFIRM"}},
        {4, {"TABINTRO", "TABSELECTCRITERIA", "TABSELECTSESSION", "TABCONFIRM"}},
    };
    // Type 0 stands for no choice made yet, so the setter is not called and the starting set of
    // tabs is checked.
    for (const auto& [type, tabs] : cases) {
        MagLogWizardState w;
        if (type != 0) w.SetReportType(type);
        EXPECT_EQ(w.sheet().visiblePages(), tabs) << int(type);
    }
    MagLogWizardState w;  // choosing again replaces the earlier choice's tabs
    w.SetReportType(4);
    w.SetReportType(1);
    EXPECT_FALSE(w.sheet().hidden("TABSELECTDATERANGE"));
    EXPECT_TRUE(w.sheet().hidden("TABSELECTSESSION"));
}

TEST_F(MagLogWizardStateTest, NextFollowsTheTabsCondition) {
    MagLogWizardState w;
    EXPECT_TRUE(w.NextAllowed());  // intro
    w.sheet().select("TABSELECTCRITERIA");
    // Next stays blocked on the criteria tab until a report type is chosen.
    EXPECT_FALSE(w.NextAllowed());
    w.SetReportType(2);
    EXPECT_TRUE(w.NextAllowed());
    const std::pair<const char*, LONG> lists[] = {{"TABSELECTFILERSPCODE", kFilerTags}, {"TABSELECTFILERSEIN", kFilerTags},
                                                  {"TABSELECTFORMS", kFormTypeTags}, {"TABSELECTSESSION", kSessionTags}};
    for (const auto& [tab, set] : lists) {
        w.sheet().select(tab);
        EXPECT_FALSE(w.NextAllowed()) << tab;
        dict::SETTAG::PTRM(set, 12);
        EXPECT_TRUE(w.NextAllowed()) << tab;
        // Both filer tabs share one tag set, so without clearing it the second would start with
        // Next already allowed.
        dict::NEWTAG::PTRM(set);
    }
    w.sheet().select("TABSELECTDATERANGE");
    EXPECT_TRUE(w.NextAllowed());
}

TEST_F(MagLogWizardStateTest, DatesOfTheTaxYearAndStepTexts) {
    dict::GLO::DisplayTaxYear = 2023;
    MagLogWizardState w;
    EXPECT_EQ(w.DateFrom, 81088);  // 01/01/2023
    EXPECT_EQ(w.DateThru, 81452);  // 12/31/2023
    // The year must change before the next state is constructed. Without a tax year the starting
    // date is 0, not a date computed from year 0.
    dict::GLO::DisplayTaxYear = 0;
    MagLogWizardState none;
    EXPECT_EQ(none.DateFrom, 0);
    EXPECT_EQ(MagLogWizardState::StepTextsOf("TABINTRO").title, "Welcome to the eFile Log Report wizard");
    EXPECT_EQ(MagLogWizardState::StepTextsOf("TABSELECTSESSION").text, "This step lets you include log session to include in this report.");
    EXPECT_EQ(MagLogWizardState::StepTextsOf("TABCONFIRM").title, "Ready to generate eFile Log Report");
}

}  // namespace
}  // namespace kel::reports::filing
