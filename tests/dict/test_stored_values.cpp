// Stored values that their record field cannot hold are refused where a row is read, naming the
// table, the row and the field; stored texts that are not UTF-8 are read with U+FFFD.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dict/dict.h"
#include "tests/fixtures/fixtures.h"

using namespace kel::dict;

namespace {

// The selection fixture's Form1099Q forms in key order (filer, recipient TIN): 1 2 3 4 6 5.
class StoredValues : public ::testing::Test {
protected:
    void SetUp() override { kel::fixtures::buildSelectionFixture(kel::fixtures::freshDbPath("stored-values")); }
    void TearDown() override { setDataTrace(nullptr); }

    // The forms the view reads before it ends, and how it ends.
    std::vector<std::int64_t> readAll(View& v, int& endCode) {
        std::vector<std::int64_t> ids;
        EXPECT_EQ(v.open(), kNoError) << lastError().driverMessage;
        while ((endCode = v.next()) == kNoError) ids.push_back(file("Form1099Q").record().getLong("TaxRecID"));
        return ids;
    }
};

TEST_F(StoredValues, AValueItsFieldCannotHoldEndsTheReadNamingTableRowAndField) {
    struct Case {
        const char* set;  // SQL assignment on form 3
        bool serverHoldsIt;
        std::vector<std::int64_t> readBefore;
        const char* message;
    } cases[] = {
        {"FormStatus = 259", true, {1, 2}, "Form1099Q, row 3, field FormStatus: 259 does not fit its BYTE field (0 to 255)"},
        {"Void = -1", true, {1, 2}, "Form1099Q, row 3, field Void: -1 does not fit its BYTE field (0 to 255)"},
        {"DateFiled = 4294967300", false, {1, 2}, "Form1099Q, row 3, field DateFiled: 4294967300 does not fit its LONG field (-2147483648 to 2147483647)"},
        {"DateFiled = 'garbage'", false, {1, 2}, "Form1099Q, row 3, field DateFiled: \"garbage\" is not a number"},
        {"TaxYear = 2.5", false, {1, 2}, "Form1099Q, row 3, field TaxYear: 2.5 is not a whole number"},
        // A filer past LONG sorts after the others: every other form is read first.
        {"FilerID = 4294967297", false, {1, 2, 4, 6, 5}, "Form1099Q, row 3, field FilerID: 4294967297 does not fit its LONG field (-2147483648 to 2147483647)"},
        {"Box1Amt = 100000000000000", false, {1, 2}, "Form1099Q, row 3, field Box1Amt: 1000000000000.00 does not fit its DECIMAL(13,2) field"},
    };
    for (const Case& c : cases) {
        if (kel::fixtures::onServer() && !c.serverHoldsIt) continue;
        SCOPED_TRACE(c.set);
        kel::fixtures::buildSelectionFixture(kel::fixtures::freshDbPath("stored-values"));
        Database& db = Database::current();
        db.exec(db.rewrite(std::string("UPDATE Quorvel.Form1099Q SET ") + c.set + " WHERE TaxRecID = 3"));
        View v("Form1099Q", "BY_FILERRCPTIN");
        int end = kNoError;
        EXPECT_EQ(readAll(v, end), c.readBefore);
        EXPECT_EQ(end, kDriverError);
        EXPECT_EQ(lastError().driverMessage, c.message);
        EXPECT_FALSE(v.isOpen());

        // The table read in key order and a statement's result refuse it alike.
        File& f = file("Form1099Q");
        ASSERT_EQ(f.setStart("BY_FILERRCPTIN"), kNoError);
        int rc = kNoError;
        while ((rc = f.next()) == kNoError) {}
        EXPECT_EQ(rc, kDriverError);
        EXPECT_EQ(lastError().driverMessage, c.message);
        StatementFile s;
        ASSERT_EQ(s.run("SELECT TaxRecID, " + std::string(c.set).substr(0, std::string(c.set).find(' ')) +
                        " FROM Form1099Q WHERE TaxRecID IN (1, 3) ORDER BY TaxRecID"),
                  kNoError);
        EXPECT_EQ(s.next(), kNoError);
        EXPECT_EQ(s.next(), kDriverError);
        const std::string field = std::string(c.message).substr(std::string(c.message).find(", field "));
        EXPECT_EQ(lastError().driverMessage, "statement result, row 2" + field);
    }
}

TEST_F(StoredValues, ATextThatIsNotUtf8IsReadWithTheReplacementCharacterAndOneTraceLine) {
    if (kel::fixtures::onServer()) GTEST_SKIP() << "the server holds UTF-8 texts only";
    std::vector<std::string> lines;
    setDataTrace([&](std::string_view line) { lines.emplace_back(line); });
    // "Chen" with its last letter cut inside a character, and a CP1252 "é" near the start of a
    // short text and past the eighth byte of a longer one.
    Database::current().exec("UPDATE Quorvel.Form1099Q SET RcpLName = X'4368C3', RcpFName = X'52E96E6565', "
                             "RcpAdd1 = X'3132204D61696E2053E974' WHERE TaxRecID = 3");
    View v("Form1099Q", "BY_FILERRCPTIN");
    int end = kNoError;
    EXPECT_EQ(readAll(v, end), (std::vector<std::int64_t>{1, 2, 3, 4, 6, 5}));
    EXPECT_EQ(end, kRecordNotAvailable);
    File& f = file("Form1099Q");
    f.record().clear();
    f.record().setLong("FilerID", 1);
    f.record().setText("RcpTIN", "333445555");
    f.record().setLong("TaxRecID", 3);
    ASSERT_EQ(f.fetch("BY_FILERRCPTIN"), kNoError);
    EXPECT_EQ(f.record().getText("RcpLName"), "Ch\xEF\xBF\xBD");
    EXPECT_EQ(f.record().getText("RcpFName"), "R\xEF\xBF\xBDnee");
    EXPECT_EQ(f.record().getText("RcpAdd1"), "12 Main S\xEF\xBF\xBDt");
    const std::vector<std::string> expected = {
        "Form1099Q, row 3, field RcpLName: the stored text is not valid UTF-8; read as \"Ch\xEF\xBF\xBD\"",
        "Form1099Q, row 3, field RcpFName: the stored text is not valid UTF-8; read as \"R\xEF\xBF\xBDnee\"",
        "Form1099Q, row 3, field RcpAdd1: the stored text is not valid UTF-8; read as \"12 Main S\xEF\xBF\xBDt\"",
    };
    EXPECT_EQ(lines, (std::vector<std::string>{expected[0], expected[1], expected[2], expected[0], expected[1], expected[2]}));
}

}  // namespace
