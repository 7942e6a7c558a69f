// Results longer than the server hands over at once (it sends a cursor's rows 1000 at a time):
// every row comes, in order, also while other statements and views of the same connection are
// open beside it; and a connection lost between two pieces fails the read.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/dict/dict.h"
#include "tests/fixtures/fixtures.h"

using namespace kel::dict;

namespace {

constexpr int kForms = 2500;

// The RcpTIN of form i: not in the order of the ids.
std::int64_t tinOf(int i) { return 100000000 + (static_cast<std::int64_t>(i) * 7919) % 899999999; }

// Forms 1 .. kForms of filers 1 and 2 (odd ids filer 2).
void buildLongFixture(const std::string& name) {
    kel::fixtures::openFreshDatabase(kel::fixtures::freshDbPath(name));
    Database::current().exec(
        "INSERT INTO Quorvel.Form1099Q (TaxRecID, FilerID, RcpTIN, RcpLName) "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kForms) +
        ") "
        "SELECT i, 1 + i % 2, '' || (100000000 + (i * 7919) % 899999999), 'Name' || i FROM n");
}

// The ids of the forms with id <= last in the key order (FilerID, RcpTIN, TaxRecID).
std::vector<std::int64_t> expectedOrder(int last) {
    std::vector<std::pair<std::pair<int, std::int64_t>, std::int64_t>> keys;
    for (int i = 1; i <= last; ++i) keys.push_back({{1 + i % 2, tinOf(i)}, i});
    std::sort(keys.begin(), keys.end());
    std::vector<std::int64_t> out;
    for (auto& k : keys) out.push_back(k.second);
    return out;
}

TEST(LongResults, EveryRowComesInOrderBesideOtherOpenStatements) {
    buildLongFixture("long");
    // 1 row, exactly one piece, exactly two (the last piece is empty), two and a bit.
    for (int last : {1, 1000, 2000, kForms}) {
        SCOPED_TRACE(last);
        View view("Form1099Q", "BY_FILERRCPTIN");
        view.setFilter("Form1099Q:TaxRecID <= " + std::to_string(last));
        // A second view of the same connection read in step with the first, the other way round.
        View beside("Form1099Q");
        beside.setOrder("-Form1099Q:TaxRecID");
        ASSERT_EQ(view.open(), 0) << lastError().driverMessage;
        ASSERT_EQ(beside.open(), 0) << lastError().driverMessage;
        std::vector<std::int64_t> read, besideRead;
        int rc = 0;
        while ((rc = view.next()) == 0) {
            read.push_back(file("Form1099Q").record().getLong("TaxRecID"));
            if (beside.next() == 0) besideRead.push_back(file("Form1099Q").record().getLong("TaxRecID"));
            if (read.size() % 700 == 1) {
                // A statement of its own, run and read whole while both views are open.
                StatementFile count;
                count.runOrThrow("SELECT COUNT(*) AS N FROM Quorvel.Form1099Q WHERE FilerID = ?", {Value(std::int64_t{2})});
                ASSERT_EQ(count.next(), 0);
                EXPECT_EQ(count.record().getLong("N"), kForms / 2);
            }
        }
        EXPECT_EQ(rc, kRecordNotAvailable) << lastError().driverMessage;
        EXPECT_EQ(read, expectedOrder(last));
        ASSERT_EQ(besideRead.size(), read.size());
        for (std::size_t k = 0; k < besideRead.size(); ++k) ASSERT_EQ(besideRead[k], kForms - static_cast<std::int64_t>(k));
    }
    // A statement's rows come in pieces too.
    StatementFile all;
    all.runOrThrow("SELECT TaxRecID FROM Quorvel.Form1099Q ORDER BY TaxRecID");
    std::int64_t n = 0;
    while (all.next() == 0) ASSERT_EQ(all.record().getLong("TaxRecID"), ++n);
    EXPECT_EQ(n, kForms);
}

// A view that reads ahead on a thread of its own hands over the same rows, texts and all, in the
// same order, while the connection goes on running statements beside it; a statement that fails
// partway gives the rows before the failing one, then the failure with its message.
TEST(LongResults, AViewReadingAheadGivesTheSameRowsAndFailure) {
    buildLongFixture("ahead");
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "read ahead" : "read as asked");
        View view("Form1099Q", "BY_FILERRCPTIN");
        view.setReadAhead(ahead);
        ASSERT_EQ(view.open(), 0) << lastError().driverMessage;
        std::vector<std::int64_t> read;
        int rc = 0;
        while ((rc = view.next()) == 0) {
            const Record& r = file("Form1099Q").record();
            read.push_back(r.getLong("TaxRecID"));
            ASSERT_EQ(r.getText("RcpLName"), "Name" + std::to_string(read.back()));
            ASSERT_EQ(r.getText("RcpTIN"), std::to_string(tinOf(static_cast<int>(read.back()))));
            if (read.size() % 300 == 1) {
                StatementFile count;
                count.runOrThrow("SELECT COUNT(*) AS N FROM Quorvel.Form1099Q WHERE FilerID = ?", {Value(std::int64_t{1})});
                ASSERT_EQ(count.next(), 0);
                EXPECT_EQ(count.record().getLong("N"), kForms / 2);
            }
        }
        EXPECT_EQ(rc, kRecordNotAvailable) << lastError().driverMessage;
        EXPECT_EQ(read, expectedOrder(kForms));
        EXPECT_EQ(view.next(), kRecordNotAvailable);

        if (kel::fixtures::onServer()) continue;  // the server fails such a statement before its first row
        // Form 1500 overflows an integer in the filter: the scan of the key fails there.
        View failing("Form1099Q", "BY_FILERRCPTIN");
        failing.setReadAhead(ahead);
        failing.setFilter("SQL(CASE WHEN A.TaxRecID = 1500 THEN abs(-9223372036854775807 - 1) ELSE 1 END = 1)");
        ASSERT_EQ(failing.open(), 0) << lastError().driverMessage;
        read.clear();
        while ((rc = failing.next()) == 0) read.push_back(file("Form1099Q").record().getLong("TaxRecID"));
        std::vector<std::int64_t> before = expectedOrder(kForms);
        before.resize(static_cast<std::size_t>(std::find(before.begin(), before.end(), 1500) - before.begin()));
        EXPECT_EQ(read, before);
        EXPECT_EQ(rc, kDriverError);
        EXPECT_NE(lastError().driverMessage.find("integer overflow"), std::string::npos) << lastError().driverMessage;
        EXPECT_NE(lastError().statement.find("abs("), std::string::npos) << lastError().statement;
    }
    if (kel::fixtures::onServer()) return;
    // A stored value its field cannot hold (a text in a number field) ends the walk at its form,
    // named, after the forms before it.
    Database::current().exec("UPDATE Quorvel.Form1099Q SET FormStatus = 'twenty' WHERE TaxRecID = 1700");
    std::vector<std::int64_t> before = expectedOrder(kForms);
    before.resize(static_cast<std::size_t>(std::find(before.begin(), before.end(), 1700) - before.begin()));
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "read ahead" : "read as asked");
        View view("Form1099Q", "BY_FILERRCPTIN");
        view.setReadAhead(ahead);
        ASSERT_EQ(view.open(), 0) << lastError().driverMessage;
        std::vector<std::int64_t> read;
        int rc = 0;
        while ((rc = view.next()) == 0) read.push_back(file("Form1099Q").record().getLong("TaxRecID"));
        EXPECT_EQ(read, before);
        EXPECT_EQ(rc, kDriverError);
        EXPECT_EQ(lastError().driverMessage.find("Form1099Q, row 1700, field FormStatus"), 0u) << lastError().driverMessage;
        EXPECT_EQ(view.next(), kRecordNotAvailable);
    }
}

// The server ends the connection while a view has read its first rows: the rows the view had
// come, then the read that needs the server fails with the one message naming the database,
// never taken for the end of the rows.
TEST(LongResults, AConnectionLostBetweenTwoPiecesFailsTheRead) {
    if (!kel::fixtures::onServer()) GTEST_SKIP() << "needs a server (KEL_TEST_PG)";
    buildLongFixture("lost");
    const std::string text = kel::fixtures::freshConnectText();
    View view("Form1099Q", "BY_FILERRCPTIN");
    ASSERT_EQ(view.open(), 0) << lastError().driverMessage;
    ASSERT_EQ(view.next(), 0);
    PGconn* other = PQconnectdb(text.c_str());
    PGresult* r = PQexec(other,
                         "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                         "WHERE datname = current_database() AND pid <> pg_backend_pid()");
    PQclear(r);
    for (int i = 0; i < 100; ++i) {  // until the server has ended it
        r = PQexec(other, "SELECT 1 FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()");
        const bool gone = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 0;
        PQclear(r);
        if (gone) break;
        ::usleep(50000);
    }
    PQfinish(other);
    int read = 1;
    std::string message;
    try {
        while (view.next() == 0) ++read;
        ADD_FAILURE() << "the rows ended without the server, after " << read;
    } catch (const DictError& e) {
        message = e.what();
    }
    EXPECT_LT(read, kForms);
    EXPECT_EQ(message.find("database " + parseConnectString(text) + ": the connection to the server was lost"), 0u)
        << message;
    // The next connection is a new one.
    setConnectString(text);
    EXPECT_EQ(file("Form1099Q").records(), kForms);
}

}  // namespace
