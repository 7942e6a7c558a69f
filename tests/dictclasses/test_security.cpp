#include <gtest/gtest.h>

#include "fixture_db.h"
#include "platform/dict/globals.h"
#include "platform/dict/security.h"

using namespace kel::dict;

class Rights : public FreshDatabase {
protected:
    void TearDown() override {
        ResetGlobals();
        FreshDatabase::TearDown();
    }
};

TEST_F(Rights, DeniedUnlessGranted) {
    SecurityClass s;
    s.SetUser("mary");
    EXPECT_EQ(s.CheckRights(10, 1, ""), 0);  // no row: no right
    SecurityClass::SetRight("mary", 10, 0, "", 1);  // all 1099-MISC filers
    EXPECT_EQ(s.CheckRights(10, 1, ""), 1);
    EXPECT_EQ(s.CheckRights(10, 2, "PAYROLL"), 1);
    EXPECT_EQ(s.CheckRights(8, 1, ""), 0);  // another form type
    s.SetUser("MARY");
    EXPECT_EQ(s.CheckRights(10, 1, ""), 1);  // user names without letter case
    s.SetUser("john");
    EXPECT_EQ(s.CheckRights(10, 1, ""), 0);
}

TEST_F(Rights, TheMostSpecificRowDecides) {
    SecurityClass::SetRight("mary", 0, 0, "", 1);  // everything
    SecurityClass::SetRight("mary", 0, 7, "", 0);  // but not filer 7
    SecurityClass::SetRight("mary", 20, 7, "PAYROLL", 1); // except its W-2s of department PAYROLL
    SecurityClass s;
    s.SetUser("mary");
    EXPECT_EQ(s.CheckRights(10, 1, ""), 1);
    EXPECT_EQ(s.CheckRights(10, 7, ""), 0);
    EXPECT_EQ(s.CheckRights(20, 7, "SALES"), 0);
    EXPECT_EQ(s.CheckRights(20, 7, "PAYROLL"), 1);
    SecurityClass::SetRight("mary", 20, 7, "PAYROLL", 0);  // replaced, not added
    EXPECT_EQ(s.CheckRights(20, 7, "PAYROLL"), 0);
}

TEST_F(Rights, TheSignedOnUserIsAskedByDefault) {
    SecurityClass::SetRight("clerk", 1, 0, "", 1);
    UserName_ = "clerk";
    EXPECT_EQ(Security.CheckRights(1, 5, ""), 1);
    UserName_.clear();
    EXPECT_EQ(Security.CheckRights(1, 5, ""), 0);  // nobody signed on: no right
    EXPECT_THROW(SecurityClass::SetRight("", 1, 0, "", 1), DictError);
}

TEST_F(Rights, DepartmentsAreTextsComparedWithoutSurroundingBlanks) {
    SecurityClass::SetRight("mary", 20, 7, " PAYROLL ", 1);
    SecurityClass s;
    s.SetUser("mary");
    EXPECT_EQ(s.CheckRights(20, 7, "PAYROLL   "), 1);
    EXPECT_EQ(s.CheckRights(20, 7, "PAYROLL2"), 0);
    EXPECT_EQ(s.CheckRights(20, 7, ""), 0);  // a right for one department is none for the others
    SecurityClass::SetRight("mary", 20, 7, "   ", 1);  // a blank department: every one
    EXPECT_EQ(s.CheckRights(20, 7, "SALES"), 1);
    EXPECT_EQ(s.CheckRights(20, 7, "  "), 1);
}
