// Statements run again and again: the same text with other values, two at once, statements that
// outlive their connection, schema changes between runs, and more texts than are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/dict/dict.h"
#include "tests/fixtures/fixtures.h"

using namespace kel::dict;

namespace {

// The TaxRecIDs the statement file reads from here to its end.
std::vector<std::int64_t> rest(StatementFile& s) {
    std::vector<std::int64_t> ids;
    while (s.next() == kNoError) ids.push_back(s.record().getLong("TaxRecID"));
    return ids;
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

const char* const kByFiler = "SELECT TaxRecID FROM Quorvel.Form1099Q WHERE FilerID = ? ORDER BY TaxRecID";

TEST(StatementReuse, TheSameTextRunsAgainWithItsOwnValuesAlsoWhileAnotherIsOpen) {
    // Form1099Q of the fixture: TaxRecIDs 1, 2, 3, 4, 6 of filer 1 and 5 of filer 2.
    kel::fixtures::buildSelectionFixture(kel::fixtures::freshDbPath("reuse"));
    const std::vector<std::int64_t> filer1{1, 2, 3, 4, 6}, filer2{5}, none;
    StatementFile a, b;
    ASSERT_EQ(a.run(kByFiler, {Value(std::int64_t{1})}), kNoError) << lastError().driverMessage;
    ASSERT_EQ(a.next(), kNoError);
    EXPECT_EQ(a.record().getLong("TaxRecID"), 1);
    // The first is open in the middle of its rows: the second has rows of its own.
    ASSERT_EQ(b.run(kByFiler, {Value(std::int64_t{2})}), kNoError) << lastError().driverMessage;
    ASSERT_EQ(b.next(), kNoError);
    EXPECT_EQ(b.record().getLong("TaxRecID"), 5);
    EXPECT_EQ(rest(a), (std::vector<std::int64_t>{2, 3, 4, 6}));
    EXPECT_EQ(rest(b), std::vector<std::int64_t>{});

    // Run after run, ended or abandoned half-way: each run reads its own value's rows from the start.
    struct Run {
        std::int64_t filer;
        std::size_t readBeforeTheNext;  // rows read before the statement is run again
        const std::vector<std::int64_t>* rows;
    } runs[] = {{2, 1, &filer2}, {1, 2, &filer1}, {1, 5, &filer1}, {2, 1, &filer2}, {1, 9, &filer1}, {3, 1, &none}};
    StatementFile s;
    for (const Run& r : runs) {
        ASSERT_EQ(s.run(kByFiler, {Value(r.filer)}), kNoError) << lastError().driverMessage;
        std::vector<std::int64_t> got;
        while (got.size() < r.readBeforeTheNext && s.next() == kNoError) got.push_back(s.record().getLong("TaxRecID"));
        std::vector<std::int64_t> want;
        want.assign(r.rows->begin(), r.rows->begin() + static_cast<long>(std::min(r.readBeforeTheNext, r.rows->size())));
        EXPECT_EQ(got, want) << "filer " << r.filer;
    }
}

TEST(StatementReuse, RowsOutliveTheConnectionTheyCameFrom) {
    kel::fixtures::buildSelectionFixture(kel::fixtures::freshDbPath("outlive"));
    StatementFile s;
    ASSERT_EQ(s.run(kByFiler, {Value(std::int64_t{1})}), kNoError) << lastError().driverMessage;
    ASSERT_EQ(s.next(), kNoError);
    // Setting the connection text again drops this thread's connection at its next use.
    setConnectString(kel::fixtures::freshConnectText());
    (void)Database::current();
    EXPECT_EQ(rest(s), (std::vector<std::int64_t>{2, 3, 4, 6}));
    s.close();
    ASSERT_EQ(s.run(kByFiler, {Value(std::int64_t{2})}), kNoError) << lastError().driverMessage;
    EXPECT_EQ(rest(s), std::vector<std::int64_t>{5});
}

TEST(StatementReuse, ASchemaChangeBetweenRunsIsSeenByTheNextRun) {
    kel::fixtures::buildSelectionFixture(kel::fixtures::freshDbPath("schemachange"));
    Database& db = Database::current();
    const std::string select = "SELECT * FROM Quorvel.Scratch";
    db.exec(db.rewrite("CREATE TABLE Quorvel.Scratch (A INTEGER, B VARCHAR(5))"));
    StatementFile s;
    ASSERT_EQ(s.run("INSERT INTO Quorvel.Scratch (A, B) VALUES (?, ?)", {Value(std::int64_t{7}), Value(std::string("x"))}),
              kNoError)
        << lastError().driverMessage;
    ASSERT_EQ(s.next(), kRecordNotAvailable);
    ASSERT_EQ(s.run(select), kNoError) << lastError().driverMessage;
    ASSERT_EQ(s.next(), kNoError);
    EXPECT_EQ(s.record().size(), 2u);
    EXPECT_EQ(s.record().getText("B"), "x");
    s.close();  // a table is not dropped under a statement still reading it

    // Dropped through exec: the same text is refused when it is run, naming the table.
    db.exec(db.rewrite("DROP TABLE Quorvel.Scratch"));
    EXPECT_EQ(s.run(select), kDriverError);
    EXPECT_NE(lower(lastError().driverMessage).find("scratch"), std::string::npos) << lastError().driverMessage;

    // Made again with other columns: the record takes the new ones.
    db.exec(db.rewrite("CREATE TABLE Quorvel.Scratch (A INTEGER, C VARCHAR(5), D INTEGER)"));
    ASSERT_EQ(s.run("INSERT INTO Quorvel.Scratch (A, C, D) VALUES (1, 'c', 4)"), kNoError) << lastError().driverMessage;
    ASSERT_EQ(s.next(), kRecordNotAvailable);
    ASSERT_EQ(s.run(select), kNoError) << lastError().driverMessage;
    ASSERT_EQ(s.next(), kNoError);
    EXPECT_EQ(s.record().size(), 3u);
    EXPECT_FALSE(s.record().has("B"));
    EXPECT_EQ(s.record().getText("C"), "c");
    EXPECT_EQ(s.record().getLong("D"), 4);
    s.close();

    // Dropped by a statement of its own: refused all the same.
    ASSERT_EQ(s.run("DROP TABLE Quorvel.Scratch"), kNoError) << lastError().driverMessage;
    s.next();
    EXPECT_EQ(s.run(select), kDriverError);
    EXPECT_NE(lower(lastError().driverMessage).find("scratch"), std::string::npos) << lastError().driverMessage;
}

TEST(StatementReuse, AStatementThatFailedRunsAgainWithOtherValues) {
    kel::fixtures::buildSelectionFixture(kel::fixtures::freshDbPath("failedrun"));
    const char* const text = "SELECT abs(CAST(? AS BIGINT)) AS N FROM Quorvel.Filers WHERE FilerID = 1";
    StatementFile s;
    // The absolute value of the lowest 64-bit integer overflows (when run, or at the first row).
    int code = s.run(text, {Value(std::numeric_limits<std::int64_t>::min())});
    if (code == kNoError) code = s.next();
    EXPECT_EQ(code, kDriverError);
    ASSERT_EQ(s.run(text, {Value(std::int64_t{-5})}), kNoError) << lastError().driverMessage;
    ASSERT_EQ(s.next(), kNoError);
    EXPECT_EQ(s.record().getLong("N"), 5);
}

TEST(StatementReuse, MoreTextsThanAreKeptEachAnswerTheirOwn) {
    // Filers of the fixture: 1 "Acme Lending", 2 "Birchwood Credit Union".
    kel::fixtures::buildSelectionFixture(kel::fixtures::freshDbPath("manytexts"));
    StatementFile s;
    for (int round = 0; round < 2; ++round) {
        for (int k = 0; k < 80; ++k) {
            const std::string text = "SELECT " + std::to_string(k) + " AS N, Name FROM Quorvel.Filers WHERE FilerID = ?";
            ASSERT_EQ(s.run(text, {Value(std::int64_t{1 + k % 2})}), kNoError) << lastError().driverMessage;
            ASSERT_EQ(s.next(), kNoError);
            EXPECT_EQ(s.record().getLong("N"), k);
            EXPECT_EQ(s.record().getText("Name"), k % 2 ? "Birchwood Credit Union" : "Acme Lending");
        }
    }
}

}  // namespace
