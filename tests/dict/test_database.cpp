// The database: opening, refusing foreign files, files and keys, statements and the dialect.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/dict/builder.h"
#include "platform/dict/dialect.h"
#include "platform/dict/dict.h"
#include "platform/dict/validation.h"
#include "tests/fixtures/fixtures.h"

using namespace kel::dict;

namespace {

// Runs the sqlite3 command-line program on a database file and returns what it printed. Standard
// error is joined to the output, so a failing statement shows up in the returned text, not as an
// exception. The SQL is passed inside double quotes of a shell command, so it must hold no double
// quote, dollar sign or backquote; statements that need them go through alter instead.
std::string shell(const std::string& db, const std::string& sql) {
    std::string cmd = "sqlite3 '" + db + "' \"" + sql + "\" 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
    return out;
}

// Each refusal must be a DictError, and the good file is connected only at the end, which shows
// that a row of refused texts leaves setConnectString still able to take a proper one.
TEST(Database, RefusesWhatIsNotOurDatabase) {
    std::string good = kel::fixtures::freshDbPath("good");
    initDatabase(good);
    EXPECT_THROW(initDatabase(good), DictError) << "never overwrites";
    // In turn: nothing at all, another scheme, the right scheme without a path, a path in a folder
    // that does not exist, and a path without its scheme.
    for (const char* text : {"", "odbc:DSN=x", "sqlite:", "sqlite:/no/such/folder/x.db", "/plain/path.db"})
        EXPECT_THROW(setConnectString(text), DictError) << text;

    std::string notDb = kel::fixtures::freshDbPath("text");
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before setConnectString reads it.
    std::ofstream(notDb) << "this is not a database\n";
    EXPECT_THROW(setConnectString("sqlite:" + notDb), DictError);

    std::string foreign = kel::fixtures::freshDbPath("foreign");
    // This one is a well-formed SQLite file that lacks the dictionary tables, so the refusal has
    // to come from what it holds and not from its format.
    shell(foreign, "CREATE TABLE Customers(Id INTEGER);");
    EXPECT_THROW(setConnectString("sqlite:" + foreign), DictError);

    std::string old = kel::fixtures::freshDbPath("old");
    initDatabase(old);
    // The file is complete apart from its version number. The exception is caught below, not just
    // expected, because the message must also tell which version was found.
    shell(old, "UPDATE DctSchema SET Version = 99;");
    try {
        setConnectString("sqlite:" + old);
        FAIL() << "another schema version was accepted";
    } catch (const DictError& e) {
        EXPECT_NE(std::string(e.what()).find("version 99"), std::string::npos) << e.what();
    }
    setConnectString("sqlite:" + good);
    EXPECT_EQ(Database::current().path(), good);
}

// A server that is not there and a database without the schema: one line naming the database,
// never the password the text carries; the process keeps the database it had.
TEST(Database, AServerDatabaseItCannotUseIsOneMessageNamingIt) {
    if (!kel::fixtures::onServer()) GTEST_SKIP() << "needs a server (KEL_TEST_PG)";
    // A working database is opened first so that there is one to keep; its connect text is
    // compared again after the refusals.
    kel::fixtures::openFreshDatabase(kel::fixtures::freshDbPath("unusable"));
    const std::string fresh = kel::fixtures::freshConnectText();
    const std::string secret = "N0t-shown-4412";
    // The text to connect with, a part of the message it must give, and the database as that
    // message shows it, without the password. In the first case the host starts with a slash,
    // which PostgreSQL's client takes as a socket folder, so the attempt fails without a network.
    // In the second the login succeeds and the refusal comes afterwards, from the missing schema.
    struct Case {
        std::string text, expected, names;
    } cases[] = {
        {"host=/nonexistent/kel-no-server user=kel dbname=returns password=" + secret,
         "cannot connect to the server", "postgresql://kel@/nonexistent/kel-no-server/returns"},
        // KEL_TEST_PG names the server's own database, which holds no schema of ours.
        {std::string(std::getenv("KEL_TEST_PG")) + " password=" + secret, "schema quorvel is missing", "/postgres"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::string message;
        try {
            setConnectString(c.text);
            // ADD_FAILURE lets the loop go on to the next case, where FAIL would leave the test.
            ADD_FAILURE() << "the database was taken";
        } catch (const DictError& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        EXPECT_NE(message.find(c.names), std::string::npos) << "names the database: " << message;
        EXPECT_EQ(message.find(secret), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << "one line: " << message;
    }
    EXPECT_EQ(connectString(), fresh);
}

// The test server's role kel_password logs in only with its password (scram-sha-256), which no
// test knows: every way of giving it a wrong one, or none, is one message naming the database and
// its user, never the password given.
TEST(Database, AWrongPasswordIsOneMessageNamingTheDatabaseNeverThePassword) {
    if (!kel::fixtures::onServer()) GTEST_SKIP() << "needs a server (KEL_TEST_PG)";
    kel::fixtures::openFreshDatabase(kel::fixtures::freshDbPath("password"));
    const std::string server = kel::fixtures::freshConnectText();
    {
        // The role is looked up through the connection already open. The inner block ends this
        // statement's life before the logins are tried.
        StatementFile roles;
        ASSERT_EQ(roles.run("SELECT rolname FROM pg_roles WHERE rolname = 'kel_password'"), kNoError)
            << lastError().driverMessage;
        // No row means that the role was not set up on this server, so the test is skipped and not
        // failed.
        if (roles.next() != kNoError)
            GTEST_SKIP() << "the server has no role kel_password with a scram-sha-256 line in pg_hba.conf (scripts/test makes one)";
    }
    // The fixture's text: "host=DIR ... dbname=DB", the last dbname the one in use.
    auto word = [&](const std::string& key) {
        // Takes the value after the last "key=" up to the next space or the end of the text: with
        // "host=/tmp dbname=a dbname=b", word("dbname") gives "b". When no space follows, find
        // returns npos and substr cuts the huge length down to what is left. The key must be
        // present and its value must hold no space.
        std::size_t at = server.rfind(key + "=") + key.size() + 1;
        return server.substr(at, server.find(' ', at) - at);
    };
    const std::string host = word("host"), dbname = word("dbname");
    const std::string secret = "Wr0ng-pass-7731";
    // The keyword forms append to the fixture's text and rely on a later user replacing an earlier
    // one. The URI form gives the host as a query parameter, since a socket folder's slashes
    // cannot stand unescaped where a URI has its host.
    struct Case {
        std::string text;
        const char* how;
    } cases[] = {
        {server + " user=kel_password password=" + secret, "keywords"},
        {"postgresql://kel_password:" + secret + "@/" + dbname + "?host=" + host, "URI"},
        {server + " user=kel_password", "no password at all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Each text is tried twice, first with setConnectString and then with initConnectString:
        // both ways in must refuse the login with the same message.
        for (int init = 0; init < 2; ++init) {
            std::string message;
            try {
                if (init) initConnectString(c.text);
                else setConnectString(c.text);
                ADD_FAILURE() << "the login was not refused";
            } catch (const DictError& e) {
                message = e.what();
            }
            EXPECT_NE(message.find("the server refused the login (wrong user or password)"), std::string::npos) << message;
            EXPECT_NE(message.find("kel_password@"), std::string::npos) << "names the user: " << message;
            EXPECT_NE(message.find("/" + dbname), std::string::npos) << "names the database: " << message;
            EXPECT_EQ(message.find(secret), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << "one line: " << message;
            // The password must also stay out of the error record that outlives the exception, as
            // other code can read it through lastError.
            EXPECT_EQ(lastError().message.find(secret), std::string::npos);
        }
    }
    // The process keeps the database it had.
    EXPECT_EQ(connectString(), server);
}

// Runs `sql` on the database file through a connection of its own.
void alter(const std::string& db, const std::string& sql) {
    // sqlite3_exec runs all the statements of a text separated by semicolons and stops at the
    // first that fails, which is what lets kLooseDictionary and a case's own statement go in as
    // one string. The connection is a separate one, so the Database under test is not told of the
    // change.
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err);
    // The message is copied before sqlite3_free releases it. The result is checked last, after the
    // handle is closed, because a failing ASSERT returns from this function at once; the caller
    // carries on all the same.
    std::string m = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(h);
    ASSERT_EQ(rc, SQLITE_OK) << m;
}

// The dictionary tables rebuilt without their NOT NULL constraints, as a damaged or crafted
// file may hold them.
const char* kLooseDictionary =
    "ALTER TABLE DctSchema RENAME TO OldSchema;"
    "CREATE TABLE DctSchema (SchemaName, Version);"
    "INSERT INTO DctSchema SELECT SchemaName, Version FROM OldSchema; DROP TABLE OldSchema;"
    "ALTER TABLE DctTables RENAME TO OldTables;"
    "CREATE TABLE DctTables (TableName, Prefix);"
    "INSERT INTO DctTables (rowid, TableName, Prefix) SELECT rowid, TableName, Prefix FROM OldTables;"
    "DROP TABLE OldTables;";

// Each damaged dictionary is met in two ways: by setConnectString on a file already damaged, and
// by Database::current() on a new thread after a good file was connected and then damaged. Both
// must name the table, the row and the reason.
TEST(Database, RefusesHostileDictionaryRowsNamingTheRow) {
    struct Case {
        const char* sql;
        const char* message;
    };
    // The rebuilt tables declare no column types, so SQLite keeps NULL, text and fractions just as
    // given. 4294967297 is 2^32 + 1: cut to 32 bits it would become 1 and pass for an ordinary
    // version. Explicit row numbers from 900 on make the row in the message predictable, and the
    // name with a double quote checks that it is reported as it stands.
    const Case cases[] = {
        {"UPDATE DctSchema SET SchemaName = NULL", "DctSchema, row 1: SchemaName is NULL"},
        {"UPDATE DctSchema SET Version = NULL", "DctSchema, row 1: Version is NULL"},
        {"UPDATE DctSchema SET Version = 4294967297",
         "DctSchema, row 1, field Version: 4294967297 does not fit its LONG field (-2147483648 to 2147483647)"},
        {"UPDATE DctSchema SET Version = 'abc'", "DctSchema, row 1, field Version: \"abc\" is not a number"},
        {"UPDATE DctSchema SET Version = 1.5", "DctSchema, row 1, field Version: 1.5 is not a whole number"},
        {"INSERT INTO DctTables (rowid, TableName, Prefix) VALUES (900, NULL, 'NUL')",
         "DctTables, row 900: TableName is NULL"},
        {"INSERT INTO DctTables (rowid, TableName, Prefix) VALUES (901, 'Filers2', NULL)",
         "DctTables, row 901: Prefix is NULL"},
        {"INSERT INTO DctTables (rowid, TableName, Prefix) VALUES (902, '   ', 'BLK')",
         "DctTables, row 902: TableName is blank"},
        {"INSERT INTO DctTables (rowid, TableName, Prefix) VALUES (903, 'Ghost', 'GHO')",
         "DctTables, row 903 (Ghost): no such table in the file"},
        {"INSERT INTO DctTables (rowid, TableName, Prefix) VALUES (904, 'Gh\"ost', 'GHQ')",
         "DctTables, row 904 (Gh\"ost): no such table in the file"},
        {"CREATE INDEX Filers_BY_LOWNAME ON Filers (lower(Name))",
         "(Filers): key Filers_BY_LOWNAME is on an expression"},
    };
    // Each case starts from a copy of one new database.
    const std::string blank = kel::fixtures::freshDbPath("dictblank");
    initDatabase(blank);
    // copy_file without options fails when the target exists, so this relies on freshDbPath giving
    // a path where no file is.
    auto copyOfBlank = [&](const std::string& name) {
        std::string path = kel::fixtures::freshDbPath(name);
        std::filesystem::copy_file(blank, path);
        return path;
    };
    // The file that is connected while still undamaged and then altered. It is spoilt in each
    // round, so the end of the loop replaces it with a new copy.
    std::string good = copyOfBlank("dictgood");
    int n = 0;
    for (const Case& c : cases) {
        std::string path = copyOfBlank("dict" + std::to_string(n++));
        alter(path, std::string(kLooseDictionary) + c.sql);
        try {
            setConnectString("sqlite:" + path);
            ADD_FAILURE() << "accepted: " << c.sql;
        } catch (const DictError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        // A file damaged after it was connected is refused by the thread that opens it next.
        setConnectString("sqlite:" + good);
        // Only the key case starts with a C. It runs alone, on the dictionary as initDatabase made
        // it; the others need the NOT NULL constraints gone before their rows can be written.
        alter(good, c.sql[0] == 'C' ? std::string(c.sql) : std::string(kLooseDictionary) + c.sql);
        std::string seen;
        // The exception is caught inside the thread, because one that leaves a thread's function
        // ends the process. The join comes before seen is read, so the two threads do not touch it
        // at the same time.
        std::thread([&] {
            try {
                Database::current();
            } catch (const DictError& e) {
                seen = e.what();
            }
        }).join();
        EXPECT_NE(seen.find(c.message), std::string::npos) << c.sql << ": " << seen;
        // By now n has been raised, so the copies are dictgood1, dictgood2 and so on. The last of
        // them is undamaged and serves the quoted-name check after the loop.
        good = copyOfBlank("dictgood" + std::to_string(n));
    }
    // A table whose name holds a quote is read as a name, not as SQL.
    alter(good, "CREATE TABLE \"Odd\"\"Name\" (OddID INTEGER PRIMARY KEY, Note VARCHAR(5));"
                "INSERT INTO DctTables (TableName, Prefix) VALUES ('Odd\"Name', 'ODD')");
    setConnectString("sqlite:" + good);
    // The lookup goes by prefix, and the doubled quotes of the SQL come back as one quote in the
    // table's name.
    const TableDef* odd = Database::current().table("ODD");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->name, "Odd\"Name");
    ASSERT_EQ(odd->columns.size(), 2u);
    EXPECT_EQ(odd->columns[1].name, "Note");
}

// A key on an expression is refused when the database is connected, whatever the form of its
// definition; keys on named columns, however written, are read as their columns.
TEST(Database, RefusesAKeyOnAnExpressionAtConnectWhateverItsForm) {
    // Some of these look like columns but are not: TRUE is a constant, and SQLite reads a
    // double-quoted name that matches no column as a string. Others mix a named column with an
    // expression, which is enough to refuse the whole key.
    const char* refused[] = {
        "CREATE INDEX Filers_BY_SUM ON Filers (FilerID + 1)",
        "CREATE INDEX Filers_BY_NEG ON Filers (-FilerID)",
        "CREATE INDEX Filers_BY_CAT ON Filers (Name || PCode)",
        "CREATE INDEX Filers_BY_TRUE ON Filers (TRUE)",
        "CREATE INDEX Filers_BY_GHOST ON Filers (\"Ghost\")",
        "CREATE INDEX Filers_BY_LOW ON Filers (Name, lower(PCode) DESC)",
        "CREATE INDEX \"Filers_BY_ON\" ON Filers (PCode COLLATE NOCASE, FilerID * 2)",
    };
    const std::string blank = kel::fixtures::freshDbPath("exprblank");
    initDatabase(blank);
    int n = 0;
    for (const char* sql : refused) {
        SCOPED_TRACE(sql);
        std::string path = kel::fixtures::freshDbPath("expr" + std::to_string(n++));
        std::filesystem::copy_file(blank, path);
        alter(path, sql);
        // Cuts the key's name out of the statement, ending at a space or a quote. For the last
        // entry, whose name is quoted, this gives Filers_BY_ON without its closing quote.
        std::string index = std::string(sql).substr(std::string(sql).find("Filers_BY_"));
        index = index.substr(0, index.find_first_of(" \""));
        try {
            setConnectString("sqlite:" + path);
            ADD_FAILURE() << "accepted";
        } catch (const DictError& e) {
            EXPECT_NE(std::string(e.what()).find("(Filers): key " + index + " is on an expression, not on named columns"),
                      std::string::npos)
                << e.what();
        }
    }
    // The key is looked up by its name without the table's part, so Filers_BY_CASE is found as
    // BY_CASE. The columns are expected in the order of the key, free of quoting, collation and
    // direction.
    struct Named {
        const char* sql;
        const char* key;
        std::vector<std::string> columns;
    };
    // These cover the three ways of quoting a column, a comment with parentheses inside the list,
    // and a partial key. In the last, parentheses in the key's name and a function in its WHERE
    // clause must not make it count as a key on an expression.
    const Named named[] = {
        {"CREATE INDEX Filers_BY_CASE ON Filers (Name COLLATE NOCASE DESC, PCode ASC)", "BY_CASE", {"Name", "PCode"}},
        {"CREATE INDEX Filers_BY_QUOTED ON Filers (\"Name\", [PCode], `FilerID`)", "BY_QUOTED", {"Name", "PCode", "FilerID"}},
        {"CREATE INDEX Filers_BY_NOTE ON Filers (Name /* a note (1) */, PCode)", "BY_NOTE", {"Name", "PCode"}},
        {"CREATE INDEX \"Filers_BY_(ODD)\" ON Filers (PCode) WHERE PCode IS NOT NULL AND length(PCode) > 1", "BY_(ODD)", {"PCode"}},
    };
    for (const Named& c : named) {
        SCOPED_TRACE(c.sql);
        std::string path = kel::fixtures::freshDbPath("expr" + std::to_string(n++));
        std::filesystem::copy_file(blank, path);
        alter(path, c.sql);
        setConnectString("sqlite:" + path);
        const TableDef* filers = Database::current().table("Filers");
        ASSERT_NE(filers, nullptr);
        const KeyDef* key = filers->key(c.key);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->columns, c.columns);
    }
}

// A table's columns and keys are read when it is first used: what the file holds then, and a
// table of the dictionary gone from the file is refused naming its row, as at connect.
TEST(Database, ATablesDefinitionIsReadAtItsFirstUse) {
    const std::string path = kel::fixtures::freshDbPath("firstuse");
    initDatabase(path);
    alter(path, "CREATE TABLE Spare (SpareID INTEGER PRIMARY KEY, Note VARCHAR(5));"
                "INSERT INTO DctTables (rowid, TableName, Prefix) VALUES (950, 'Spare', 'SPR')");
    // The order matters here: Spare still exists when the file is connected, so its dictionary row
    // is accepted. The changes follow before either table is first asked for, so the new column
    // and the missing table can be seen only if the definitions are read later than the connect.
    setConnectString("sqlite:" + path);
    alter(path, "ALTER TABLE Filers ADD COLUMN Extra VARCHAR(9); CREATE INDEX Filers_BY_EXTRA ON Filers (Extra);"
                "DROP TABLE Spare");
    const TableDef* filers = Database::current().table("FLR");
    ASSERT_NE(filers, nullptr);
    const ColumnDef* extra = filers->column("Extra");
    ASSERT_NE(extra, nullptr);
    // The size is the 9 of the declared VARCHAR(9).
    EXPECT_EQ(extra->size, 9);
    ASSERT_NE(filers->key("BY_EXTRA"), nullptr);
    EXPECT_EQ(filers->key("BY_EXTRA")->columns, std::vector<std::string>{"Extra"});
    try {
        // A table that the dictionary lists but the file has lost raises DictError, naming both
        // the row and the file.
        Database::current().table("Spare");
        ADD_FAILURE() << "a table gone from the file was taken";
    } catch (const DictError& e) {
        EXPECT_NE(std::string(e.what()).find("DctTables, row 950 (Spare): no such table in the file"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

// Covers the file layer from both sides: File returns error codes, FileManager returns levels, and
// a wrong table or key name is an exception in either case.
TEST(Database, FilesKeysAndUseCounts) {
    kel::fixtures::buildSelectionFixture(kel::fixtures::freshDbPath("files"));
    File& f = file("Form1099Q");
    // Table names are matched without regard to case and lead to the same File object, so its
    // record, position and use count are shared by all who ask for it.
    EXPECT_EQ(&f, &file("FORM1099Q"));
    EXPECT_EQ(f.open(), 0);
    // The second open reports that the file is already open but is counted all the same, so it
    // needs its own close: after two opens the first close leaves the file open and the second
    // shuts it.
    EXPECT_EQ(f.open(), kFileAlreadyOpen);
    EXPECT_EQ(f.useCount(), 2);
    f.close();
    EXPECT_TRUE(f.isOpen());
    f.close();
    EXPECT_FALSE(f.isOpen());
    // The count is taken while the file is closed, so records() does not depend on an earlier
    // open.
    EXPECT_EQ(f.records(), 6);
    f.sendDriver("QUICKSCAN=on");

    // The manager works on the File that file() returns, so what is set in that record below is
    // what ag.next() starts from, and the rows it reads appear in the same record.
    FileManager ag(file("Ag1099Misc"));
    // The record is cleared, the key's field filled in, and only then the position set, since
    // set() takes the value from the record. Two rows follow from there, and the third call
    // reports the end with kLevelNotify.
    file("Ag1099Misc").record().clear();
    file("Ag1099Misc").record().setLong("ParentTaxRecID", 1);
    ASSERT_EQ(file("Ag1099Misc").set("AG1099MISC:BY_PARENTTAXRECID"), 0);
    EXPECT_EQ(ag.next(), kLevelBenign);
    EXPECT_EQ(file("Ag1099Misc").record().getDecimal("Box1Amt"), kel::rt::Decimal::parse("400"));
    EXPECT_EQ(ag.next(), kLevelBenign);
    EXPECT_EQ(ag.next(), kLevelNotify);

    File& flr = file("FLR");
    flr.record().clear();
    flr.record().setLong("FilerID", 2);
    EXPECT_EQ(FileManager(flr).fetch("FLR:BY_FILERID"), kLevelBenign);
    EXPECT_EQ(flr.record().getText("FLR:Name"), "Birchwood Credit Union");
    // A missing row is kLevelNotify through FileManager and kRecordNotFound through File, as the
    // States lookup below shows. An unknown key throws instead of giving a code.
    flr.record().setLong("FilerID", 99);
    EXPECT_EQ(FileManager(flr).fetch("FLR:BY_FILERID"), kLevelNotify);
    EXPECT_THROW(flr.fetch("BY_NOTHING"), DictError);
    File& sta = file("States");
    sta.record().clear();
    sta.record().setText("StateAbbr", "NY");
    EXPECT_EQ(sta.fetch("STA:BY_STATEABBR"), 0);
    EXPECT_EQ(sta.record().getText("StateName"), "New York");
    sta.record().setText("StateAbbr", "QQ");
    // The key's name is taken with its table prefix, as above, or without it, as here.
    EXPECT_EQ(sta.fetch("BY_STATEABBR"), kRecordNotFound);
    EXPECT_THROW(file("NoSuchTable"), DictError);
}

TEST(Database, AmountsAreExactCents) {
    if (kel::fixtures::onServer()) GTEST_SKIP() << "typeof() shows how a database file stores amounts";
    kel::fixtures::buildSelectionFixture(kel::fixtures::freshDbPath("cents"));
    StatementFile s;
    // typeof() shows the stored form beside the value read back: an amount of 250.50 is kept as
    // the integer 25050, so no binary fraction can creep in.
    s.runOrThrow("SELECT Box1Amt, typeof(Box1Amt) AS T FROM Quorvel.Form1099Q WHERE TaxRecID = 2");
    ASSERT_EQ(s.next(), 0);
    EXPECT_EQ(s.record().getText("T"), "integer");
    EXPECT_EQ(s.record().getDecimal("BOX1AMT").toString(), "250.50");
    Record& r = file("Form1099Q").record();
    // A malformed amount and an unknown field name are both exceptions, not zero or an empty text.
    EXPECT_THROW(r.setText("Box1Amt", "12.3.4"), DictError);
    EXPECT_THROW(r.getText("NoField"), DictError);
}

// A DECIMAL(13,2) box holds at most 99,999,999,999.99: whole units too large for it are refused,
// never stored beyond the box's digits nor wrapped through the 64-bit cents.
TEST(Database, WholeAmountsBeyondTheBoxAreRefused) {
    kel::fixtures::buildSelectionFixture(kel::fixtures::freshDbPath("wholeamounts"));
    Record& r = file("Form1099Q").record();
    // The largest whole amount that fits: eleven digits before the point and two after it make the
    // thirteen of DECIMAL(13,2).
    r.setLong("Box1Amt", 99999999999);
    EXPECT_EQ(r.getDecimal("Box1Amt").toString(), "99999999999.00");
    // Puts in a small known value, so that each refusal below can be seen to leave it alone.
    r.setLong("Box1Amt", 7);
    // The first value is one more than the box holds. The second is the smallest whole number
    // whose cents pass the 64-bit limit: times 100 it is 9223372036854775900, above
    // 9223372036854775807. The last two are the ends of the 64-bit range, one of them negative.
    for (std::int64_t tooBig : {std::int64_t{100000000000}, std::int64_t{92233720368547759}, INT64_MAX, INT64_MIN}) {
        EXPECT_THROW(r.setLong("Box1Amt", tooBig), kel::Error) << tooBig;
        EXPECT_EQ(r.getDecimal("Box1Amt").toString(), "7.00") << "a refused value leaves the old one";
    }
}

// The W-2 record class mirrors the W-2 form table column for column, the auxiliary amounts
// the W-2 reports print among them.
TEST(Database, TheW2RecordClassHoldsEveryW2Column) {
    kel::fixtures::buildSelectionFixture(kel::fixtures::freshDbPath("cformw2"));
    const TableDef& form = file("FormW2").def();
    const TableDef& copy = file("CFormW2").def();
    // Columns are matched by name, so their order may differ between the two tables, but the
    // declared type must be the same text.
    for (const ColumnDef& c : form.columns) {
        const ColumnDef* mirrored = copy.column(c.name);
        ASSERT_NE(mirrored, nullptr) << c.name;
        EXPECT_EQ(mirrored->declType, c.declType) << c.name;
    }
    // The loop shows that no form column is missing from the copy; equal counts then show that the
    // copy has none of its own besides.
    EXPECT_EQ(copy.columns.size(), form.columns.size());
}

TEST(Statement, ServerDialectRunsThroughTheRewrite) {
    kel::fixtures::buildSelectionFixture(kel::fixtures::freshDbPath("dialect"));
    const char* sql =
        "SELECT Level1,Sum(C1) as C1 FROM (SELECT Quorvel.Filers.Tin as Level1,IsNull(Quorvel.Form1099Q.Box1Amt,0) as C1 "
        "From Quorvel.Form1099Q Inner Join Quorvel.Filers on Quorvel.Filers.FilerID =  Quorvel.Form1099Q.FilerID "
        "Where IsNull(Quorvel.Form1099Q.Void,0) = 0 Union All SELECT Quorvel.Filers.Tin as Level1,"
        "IsNull(Quorvel.Form1099Misc.Box1Amt,0) as C1 From Quorvel.Form1099Misc Inner Join Quorvel.Filers on "
        "Quorvel.Filers.FilerID = Quorvel.Form1099Misc.FilerID) AS T1 GROUP BY Level1 ORDER BY Level1";
    // One statement brings together the Quorvel prefix, IsNull, a derived table and Union All. The
    // rows come back by Tin, and field names are found whatever their case.
    StatementFile s;
    ASSERT_EQ(s.run(sql), 0) << lastError().driverMessage;
    ASSERT_EQ(s.next(), 0);
    EXPECT_EQ(s.record().getText("level1"), "123456789");
    EXPECT_EQ(s.record().getDecimal("c1").toString(), "1950.50");  // 100 + 250.50 + 600 + 0 + 1000
    ASSERT_EQ(s.next(), 0);
    EXPECT_EQ(s.record().getDecimal("C1").toString(), "95.25");
    EXPECT_EQ(s.next(), kRecordNotAvailable);

    File& dummy = file("DummyTable");
    // The same dialect is accepted by File::sql, which fills the file's record with the columns of
    // the SELECT. Values are given for the question marks in a list, and Top 1 leaves a single row
    // before the end is reported.
    ASSERT_EQ(dummy.sql("Select Top 1 FilerID, Name From Quorvel.Filers Where Tin = ?", {Value(std::string("987654321"))}), 0);
    ASSERT_EQ(dummy.next(), 0);
    EXPECT_EQ(dummy.record().getLong("FilerID"), 2);
    EXPECT_EQ(dummy.next(), kRecordNotAvailable);

    // run() reports a failing statement by its code and leaves the reason in lastError, while
    // runOrThrow() turns a failure into an exception.
    EXPECT_EQ(s.run("SELECT Nothing FROM Quorvel.Filers"), kDriverError);
    EXPECT_NE(lastError().driverMessage.find("Nothing"), std::string::npos);
    EXPECT_THROW(s.runOrThrow("SELECT * FROM Quorvel.Filers WHERE Tin = ?"), DictError) << "a ? without its value";
}

TEST(Statement, RewriteTouchesOnlyTokens) {
    // Top n becomes a LIMIT at the end of its own SELECT, inside the parentheses when that is a
    // derived table. In the first branch of a union a plain LIMIT would not be allowed, so the
    // branch is wrapped in a SELECT of its own. Quoted text and longer names such as TopCount or
    // isnullx stay as they are.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"SELECT IsNull(a,0) FROM t", "SELECT COALESCE(a,0) FROM t"},
        {"Select Top 1 FilerID From Quorvel.Filers Where Tin = ?", "Select FilerID From Quorvel.Filers Where Tin = ? LIMIT 1"},
        {"SELECT x FROM (Select Top 2 y FROM t ORDER BY y) AS d", "SELECT x FROM (Select y FROM t ORDER BY y LIMIT 2) AS d"},
        {"Select Top 1 a FROM t Union All SELECT b FROM u", "SELECT * FROM (Select a FROM t LIMIT 1) Union All SELECT b FROM u"},
        {"SELECT 'IsNull(' AS t, TopCount, isnullx(1) FROM s", "SELECT 'IsNull(' AS t, TopCount, isnullx(1) FROM s"},
        {"SELECT Len(Name) FROM f", "SELECT LENGTH(Name) FROM f"},
        {"A.TaxRecID IN(7,12,30)", "A.TaxRecID IN(7,12,30)"},
    };
    for (auto& c : cases) EXPECT_EQ(toSqlite(c.in), c.out) << c.in;
}

TEST(Statement, SumsOfCountsStayCountsBesideSumsOfAmounts) {
    // Form1099Q of the fixture: five forms of filer 1, one of filer 2, Box1Amt 1035.75 in all.
    kel::fixtures::buildSelectionFixture(kel::fixtures::freshDbPath("sumcounts"));
    StatementFile s;
    // The outer sums run over a derived table, where a count and an amount are both plain
    // integers. Forms is 5 + 1 = 6; taken for cents it would read as 0.06. C1 must still be
    // converted to 1035.75.
    ASSERT_EQ(s.run("SELECT Sum(Forms) AS Forms, Sum(C1) AS C1 FROM (SELECT Count(*) AS Forms, Sum(Box1Amt) AS C1 "
                    "FROM Quorvel.Form1099Q GROUP BY FilerID) AS T1"),
              0)
        << lastError().driverMessage;
    ASSERT_EQ(s.next(), 0);
    EXPECT_EQ(s.record().getLong("Forms"), 6);
    EXPECT_EQ(s.record().getDecimal("C1").toString(), "1035.75");
}

TEST(DataBuilder, UpdatedAmountsReadBackAsWritten) {
    // An e-file log's amounts changed after the row was added, as the demo fills them.
    kel::fixtures::buildSelectionFixture(kel::fixtures::freshDbPath("builderupdate"));
    kel::dict::DataBuilder b;
    // add() returns the new row's number, which both the update and the query use.
    const std::int64_t id = b.add("MagLog", {{"FormType", std::int64_t{9}}, {"Amount1", std::string("1.00")}});
    // Amount17 was not given when the row was added, and its -0.05 has no whole units to carry the
    // sign, so the minus must survive the conversion to cents and back.
    b.update("MagLog", id, {{"Amount1", std::string("799050.00")}, {"Amount17", std::string("-0.05")}});
    StatementFile s;
    ASSERT_EQ(s.run("SELECT Amount1, Amount17 FROM Quorvel.MagLog WHERE MagLogID = ?", {Value{id}}), 0)
        << lastError().driverMessage;
    ASSERT_EQ(s.next(), 0);
    EXPECT_EQ(s.record().getDecimal("Amount1").toString(), "799050.00");
    EXPECT_EQ(s.record().getDecimal("Amount17").toString(), "-0.05");
}

TEST(Statement, ServerRewriteReindexesTablesByItsOwnForm) {
    // SQLite takes a table's name straight after REINDEX, while PostgreSQL wants the word TABLE
    // before it. It is put in once, not again where it already stands, and the dbo part is dropped
    // for the server. The spacing is kept, and REINDEX inside quoted text or at the start of a
    // longer word is left alone.
    struct Case {
        const char* in;
        const char* sqlite;
        const char* server;
    } cases[] = {
        {"REINDEX Quorvel.Filers", "REINDEX Quorvel.Filers", "REINDEX TABLE Quorvel.Filers"},
        {"reindex  Quorvel.dbo.Filers", "reindex  Quorvel.dbo.Filers", "reindex TABLE  Quorvel.Filers"},
        {"REINDEX TABLE quorvel.filers", "REINDEX TABLE quorvel.filers", "REINDEX TABLE quorvel.filers"},
        {"SELECT 'REINDEX x' AS Reindexed", "SELECT 'REINDEX x' AS Reindexed", "SELECT 'REINDEX x' AS Reindexed"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(toSqlite(c.in), c.sqlite) << c.in;
        EXPECT_EQ(toPostgres(c.in), c.server) << c.in;
    }
    // The back end in use takes its own form (the rebuild of a damaged key runs it).
    kel::fixtures::buildSelectionFixture(kel::fixtures::freshDbPath("reindex"));
    Database& db = Database::current();
    EXPECT_NO_THROW(db.exec(db.rewrite("REINDEX Quorvel.Form1099Q")));
}

TEST(Statement, ServerRewritePutsNullsWhereADatabaseFileSortsThem) {
    // PostgreSQL sorts NULL above all values and SQLite below them, so ascending terms need NULLS
    // FIRST and descending ones NULLS LAST. The words go after each term, before a LIMIT or a
    // closing parenthesis, and in a window's ORDER BY too. Commas inside a function or a string do
    // not end a term, and a NULLS order already written is kept.
    struct Case {
        const char* in;
        const char* server;
    } cases[] = {
        {"SELECT a FROM t ORDER BY a", "SELECT a FROM t ORDER BY a NULLS FIRST"},
        {"SELECT a FROM t ORDER BY Tin  Asc ,Level2 Desc ", "SELECT a FROM t ORDER BY Tin  Asc NULLS FIRST ,Level2 Desc NULLS LAST "},
        {"SELECT a FROM t order by IsNull(a, 'x,y') desc, Sum(b)", "SELECT a FROM t order by COALESCE(a, 'x,y') desc NULLS LAST, Sum(b) NULLS FIRST"},
        {"SELECT a FROM t ORDER BY a DESC NULLS FIRST, b NULLS LAST", "SELECT a FROM t ORDER BY a DESC NULLS FIRST, b NULLS LAST"},
        {"SELECT x FROM (Select Top 2 y FROM t ORDER BY y DESC) AS d ORDER BY x",
         "SELECT x FROM (Select y FROM t ORDER BY y DESC NULLS LAST LIMIT 2) AS d ORDER BY x NULLS FIRST"},
        {"SELECT row_number() OVER (ORDER BY a) FROM t ORDER BY 1 LIMIT 5",
         "SELECT row_number() OVER (ORDER BY a NULLS FIRST) FROM t ORDER BY 1 NULLS FIRST LIMIT 5"},
        {"SELECT 'ORDER BY a' AS OrderByText FROM t", "SELECT 'ORDER BY a' AS OrderByText FROM t"},
    };
    // Counts the places where NULLS occurs. toSqlite must leave that number as it was: nothing
    // added, and nothing written by the caller removed.
    auto nulls = [](const std::string& sql) {
        int n = 0;
        for (std::size_t at = 0; (at = sql.find("NULLS", at)) != std::string::npos; ++at) ++n;
        return n;
    };
    for (auto& c : cases) {
        EXPECT_EQ(toPostgres(c.in), c.server) << c.in;
        EXPECT_EQ(nulls(toSqlite(c.in)), nulls(c.in)) << "a database file sorts so by itself: " << c.in;
    }

    // The fixture's six Form1099Q forms with sources NULL (1, 5), '' (2), ' ' (6), 'A' (4), 'B' (3):
    // grouped by source as the balancing report groups its levels, the empty source (NULL) comes
    // first ascending and last descending, on either back end.
    kel::fixtures::buildSelectionFixture(kel::fixtures::freshDbPath("nullorder"));
    Database& db = Database::current();
    db.exec(db.rewrite("UPDATE Quorvel.Form1099Q SET FormSource = NULL WHERE TaxRecID IN (1, 5)"));
    db.exec(db.rewrite("UPDATE Quorvel.Form1099Q SET FormSource = '' WHERE TaxRecID = 2"));
    db.exec(db.rewrite("UPDATE Quorvel.Form1099Q SET FormSource = 'B' WHERE TaxRecID = 3"));
    db.exec(db.rewrite("UPDATE Quorvel.Form1099Q SET FormSource = 'A' WHERE TaxRecID = 4"));
    db.exec(db.rewrite("UPDATE Quorvel.Form1099Q SET FormSource = ' ' WHERE TaxRecID = 6"));
    // Returns the groups as one line, such as "nullx2 []x1 ", so the order and the counts are
    // compared together. The brackets tell an empty source from a blank one, and the CASE is
    // needed because joining text to NULL gives NULL. A failing statement returns its message as
    // the result, which then appears in the failed comparison.
    auto order = [](const char* direction) {
        StatementFile s;
        if (s.run("SELECT CASE WHEN Level1 IS NULL THEN 'null' ELSE '[' || Level1 || ']' END AS Shown, Sum(TCount) AS "
                  "TCount FROM (SELECT Quorvel.Form1099Q.FormSource AS Level1, Count(*) AS TCount FROM Quorvel.Form1099Q "
                  "GROUP BY Quorvel.Form1099Q.FormSource) AS T1 GROUP BY Level1 ORDER BY Level1 " +
                  std::string(direction)) != kNoError)
            return "error: " + lastError().driverMessage;
        std::string shown;
        while (s.next() == kNoError)
            shown += s.record().getText("Shown") + "x" + std::to_string(s.record().getLong("TCount")) + " ";
        return shown;
    };
    EXPECT_EQ(order("Asc"), "nullx2 []x1 [ ]x1 [A]x1 [B]x1 ");
    EXPECT_EQ(order("Desc"), "[B]x1 [A]x1 [ ]x1 []x1 nullx2 ");
}

TEST(Validation, FindsTheFixturesBadForms) {
    kel::fixtures::buildValidationFixture(kel::fixtures::freshDbPath("validation"));
    // The form's number, the severity that validation must return, and the field it must blame.
    // Severity 0 stands for a form without errors, which must leave the queue empty.
    struct Case {
        std::int64_t id;
        int severity;
        const char* field;
    } cases[] = {{1, 0, ""},         {2, 2, "RcpTIN"},   {3, 2, "RcpTIN"},   {4, 4, "RcpTIN"}, {5, 2, "RcpLName"},
                 {6, 2, "RcpAdd1"},  {7, 2, "RcpState"}, {8, 2, "Box1Amt"},  {9, 1, "Box1Amt"}};
    // The manager checks the record buffer of the same table's File, so reading a row through f is
    // what chooses the form that ValidateBuffer looks at.
    ProfileManager& pm = access("Form1098E");
    File& f = file("Form1098E");
    for (auto& c : cases) {
        bool found = false;
        // Each case starts again at the beginning of the key and reads until its form is in the
        // buffer; the loop stops there, so no later row replaces it.
        ASSERT_EQ(f.setStart("BY_FILERRCPTIN"), 0);
        while (!found && f.next() == 0) found = f.record().getLong("TaxRecID") == c.id;
        ASSERT_TRUE(found);
        // The queue is emptied for each form, so the one error expected below belongs to this form
        // alone.
        pm.ClearErrors();
        pm.SetErrorMode(3);
        EXPECT_EQ(pm.ValidateBuffer(""), c.severity) << "form " << c.id;
        if (c.severity == 0) {
            EXPECT_TRUE(pm.ReturnErrorQueue().empty());
        } else {
            ASSERT_EQ(pm.ReturnErrorQueue().size(), 1u) << "form " << c.id << ": " << pm.ReturnErrorQueue()[0].message;
            EXPECT_EQ(pm.ReturnErrorQueue()[0].field, c.field);
            EXPECT_EQ(pm.ReturnErrorQueue()[0].severity, c.severity);
        }
    }
}

TEST(Validation, AStatesSnapshotLastsAsLongAsItsHolders) {
    kel::fixtures::buildValidationFixture(kel::fixtures::freshDbPath("validation-states"));
    ProfileManager& pm = access("Form1098E");
    File& f = file("Form1098E");
    bool found = false;
    ASSERT_EQ(f.setStart("BY_FILERRCPTIN"), 0);
    while (!found && f.next() == 0) found = f.record().getLong("TaxRecID") == 7;  // RcpState "QQ"
    ASSERT_TRUE(found);
    // Validates the same buffered form each time. Nothing is read into the buffer again, so a
    // changed result can come only from the States rows or from the snapshot of them.
    const auto severity = [&pm] { return pm.ValidateBuffer(""); };
    // Adds the state QQ, which makes the form's state known, or takes it away again.
    const auto setQQ = [](bool known) {
        Database::current().exec(known ? "INSERT INTO Quorvel.States (StateAbbr, StateName) VALUES ('QQ', 'Quq')"
                                       : "DELETE FROM Quorvel.States WHERE StateAbbr = 'QQ'");
    };

    EXPECT_EQ(severity(), 2);
    {
        StatesSnapshot run;
        // This call is more than a repeat: it makes the snapshot read the table before QQ is
        // added. The next validation can then show that the added row is not seen.
        EXPECT_EQ(severity(), 2);
        setQQ(true);
        EXPECT_EQ(severity(), 2) << "the table as the snapshot first read it";
    }
    EXPECT_EQ(severity(), 0) << "no snapshot: the table as it is now";
    {
        StatesSnapshot run;
        // The same in the other direction: the snapshot reads QQ while it is there, and the result
        // stays 0 after the row is deleted.
        EXPECT_EQ(severity(), 0);
        setQQ(false);
        {
            // A holder created while another lives shares that one's snapshot, still holding QQ,
            // and its end does not drop it.
            StatesSnapshot inner;
            EXPECT_EQ(severity(), 0);
        }
        EXPECT_EQ(severity(), 0) << "kept while the outer holder lives";
    }
    EXPECT_EQ(severity(), 2);
    {
        StatesSnapshot next;
        EXPECT_EQ(severity(), 2) << "a new snapshot reads the table afresh";
        // Two failing validations come before this with no ClearErrors between them, and the queue
        // still holds one entry.
        ASSERT_EQ(pm.ReturnErrorQueue().size(), 1u);
        EXPECT_EQ(pm.ReturnErrorQueue()[0].detail, "QQ");
    }
}

TEST(Demo, CreatesAReproducibleDatabaseWithEveryFormType) {
    std::string a = kel::fixtures::freshDbPath("demo-a");
    std::string b = kel::fixtures::freshDbPath("demo-b");
    writeDemoDatabase(a, {2, 6, 7});
    writeDemoDatabase(b, {2, 6, 7});
    EXPECT_EQ(shell(a, "PRAGMA integrity_check;"), "ok\n");
    // The dumps are the whole content written as SQL, so one differing value in any table would
    // make the two texts differ.
    EXPECT_EQ(shell(a, ".dump"), shell(b, ".dump")) << "same seed, same database";
    setConnectString("sqlite:" + a);
    for (auto& ft : formTypes()) {
        StatementFile s;
        std::string t = std::string("Quorvel.") + ft.table;
        // A condition in SQLite yields 1 or 0, so summing it counts the rows where it holds. Mag
        // counts forms whose log exists and is of this form type, whose code is bound to the
        // question mark; Up and Imp only ask that the log exists.
        s.runOrThrow("SELECT count(*) AS N, "
                     "sum(MagMediaLogID IN (SELECT MagLogID FROM Quorvel.MagLog WHERE FormType = ?)) AS Mag, "
                     "sum(UpLogID IN (SELECT UpLogID FROM Quorvel.UpLog)) AS Up, "
                     "sum(ImpSessionID IN (SELECT ImpLogID FROM Quorvel.ImpLog)) AS Imp, "
                     "sum(CorrectionOrigID > 0) AS Corr, sum(Void) AS Voids, sum(FormStatus BETWEEN 100 AND 104) AS Held, "
                     "sum(IsNull(RcpTIN,'') = '') AS BlankTin FROM " + t,
                     {Value(std::int64_t{ft.code})});
        ASSERT_EQ(s.next(), 0);
        Record& r = s.record();
        EXPECT_GE(r.getLong("N"), 6) << ft.table;
        EXPECT_GT(r.getLong("Mag"), 0) << ft.table;
        EXPECT_GT(r.getLong("Up"), 0) << ft.table;
        EXPECT_GT(r.getLong("Imp"), 0) << ft.table;
        // The balancing rows add, per table they use, two departments of five corrections, one
        // void and one held form.
        const std::string table = ft.table;
        // These tables get the extra balancing rows, so the exact counts below depend on this list
        // agreeing with what writeDemoDatabase fills.
        const bool balancing = table == "FormW2" || table == "Form1099Int" || table == "Form1099Misc" ||
                               table == "Form1099R" || table == "FormW2G" || table == "Form1042S";
        // A form type has one correction of its own; two departments of five make it 1 + 2 x 5 =
        // 11. Voids and held forms go from 1 to 1 + 2 x 1 = 3 in the same way, while the blank TIN
        // stays at one for all.
        EXPECT_EQ(r.getLong("Corr"), balancing ? 11 : 1) << ft.table;
        EXPECT_EQ(r.getLong("Voids"), balancing ? 3 : 1) << ft.table;
        EXPECT_EQ(r.getLong("Held"), balancing ? 3 : 1) << ft.table;
        EXPECT_EQ(r.getLong("BlankTin"), 1) << ft.table;
    }
    // The command-line program opens the file by itself, so the tables are named without the
    // Quorvel prefix, and its output ends in a newline.
    EXPECT_NE(shell(a, "SELECT count(*) FROM AgW2 WHERE ParentTaxRecID IN (SELECT TaxRecID FROM FormW2);"), "0\n");
}

}  // namespace
