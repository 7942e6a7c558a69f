// The selection of the transaction summary reports: the selection lines and titles of every
// mode, and the clauses run through the dictionary's view against small SQLite fixtures (which
// rows each mode selects; mode 37 over sessions with no and with very many import logs).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/dict/builder.h"
#include "platform/dict/dict.h"
#include "platform/dict/managers.h"
#include "reports/transactions/selection.h"
#include "tests/fixtures/fixtures.h"

namespace {

using kel::reports::transactions::BadModeText;
using kel::reports::transactions::ModeServed;
using kel::reports::transactions::ReportTitle;
using kel::reports::transactions::Selection;
using kel::reports::transactions::SelectionClause;
using kel::reports::transactions::SelectionText;
namespace dict = kel::dict;

// An empty `want` marks a mode that the selection has no line for: 34 and 35 have a line under W2
// but none under Family. The bracketed text goes in as passed, so an empty one still leaves "()"
// and two blanks stay two blanks. Mode 38 uses neither the number nor the bracketed text.
TEST(TransactionSelection, SelectionLinesOfEveryMode) {
    struct Case {
        Selection s;
        int mode;
        std::string bracketed;
        std::string want;
    };
    const std::vector<Case> cases = {
        {Selection::Family, 32, "", "for Single Quarterly State Filing Log ID 12 ()"},
        {Selection::Family, 33, "CA", "All Filers for Quarterly State Filing Session ID 12 (CA)"},
        {Selection::Family, 36, "note", "for Single Transactional Import Log 12 (note)"},
        {Selection::Family, 37, "", "All Filers for Transactional Import Session ID 12 ()"},
        {Selection::Family, 38, "ignored", "Missing or Invalid Accounting Date, Region Code and/or SUTA State"},
        {Selection::Family, 34, "CA", ""},
        {Selection::Family, 35, "CA", ""},
        {Selection::Family, 31, "CA", ""},
        {Selection::W2, 32, "NY", "for Single Quarterly State Filing Log ID 12 (NY)"},
        {Selection::W2, 34, "NY", "for Single State Subset Log ID 12 (NY)"},
        {Selection::W2, 35, "  ", "All Filers for State Subset Session ID 12 (  )"},
        {Selection::W2, 37, "NY", "All Filers for Transactional Import Session ID 12 (NY)"},
        {Selection::W2, 38, "NY", "Missing or Invalid Accounting Date, Region Code and/or SUTA State"},
        {Selection::W2, 39, "NY", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectionText(c.s, static_cast<kel::rt::BYTE>(c.mode), 12, c.bracketed), c.want) << c.mode;
    // A long note: the line stops at 100 characters.
    const std::string note(200, 'x');
    // The fixed text up to and including the opening bracket is 44 characters, so 56 of the 200
    // x's fit and the closing bracket is cut off.
    const std::string line = SelectionText(Selection::Family, 32, 7, note);
    EXPECT_EQ(line, ("for Single Quarterly State Filing Log ID 7 (" + note).substr(0, 100));
}

// A title is the form name, a short word for the kind of log or session, and the number. Mode 38
// has no log behind it, so its title leaves the number out.
TEST(TransactionSelection, TitlesAndBadModes) {
    EXPECT_EQ(ReportTitle("1099-R", 32, 5), "1099-R Qtr Log 5");
    EXPECT_EQ(ReportTitle("1099-R", 33, 5), "1099-R Qtr Session 5");
    EXPECT_EQ(ReportTitle("W-2", 34, 5), "W-2 Subset Log 5");
    EXPECT_EQ(ReportTitle("W-2", 35, 5), "W-2 Subset Session 5");
    EXPECT_EQ(ReportTitle("5498", 36, 5), "5498 Import Log 5");
    EXPECT_EQ(ReportTitle("5498", 37, 5), "5498 Import Session 5");
    EXPECT_EQ(ReportTitle("W-2G", 38, 0), "W-2G Transaction Errors");
    // The prefix depends on the selection: Family puts "_Rpt" after the table name it is given,
    // while W2 answers with "W2_AgRpt" although "AgW2" is passed.
    EXPECT_EQ(BadModeText(Selection::Family, "Ag1099Misc", 34), "Ag1099Misc_Rpt: Bad mode = 34");
    EXPECT_EQ(BadModeText(Selection::W2, "AgW2", 40), "W2_AgRpt: Bad mode = 40");
    // Runs through every value of a one-byte mode, so modes outside 32 to 38 are shown to be
    // refused too. The counter is an int because a byte would wrap from 255 to 0 and the loop
    // would not end.
    for (int mode = 0; mode < 256; ++mode) {
        const bool family = mode == 32 || mode == 33 || mode == 36 || mode == 37 || mode == 38;
        const bool w2 = mode >= 32 && mode <= 38;
        EXPECT_EQ(ModeServed(Selection::Family, static_cast<kel::rt::BYTE>(mode)), family) << mode;
        EXPECT_EQ(ModeServed(Selection::W2, static_cast<kel::rt::BYTE>(mode)), w2) << mode;
        // A clause exists exactly where the mode is served, so callers can take an empty optional
        // as a bad mode.
        EXPECT_EQ(SelectionClause(Selection::Family, static_cast<kel::rt::BYTE>(mode), 1, 14).has_value(), family) << mode;
    }
}

// The clauses bind the number and the form type; the text holds neither.
TEST(TransactionSelection, NumbersAreBoundNeverSpliced) {
    for (Selection s : {Selection::Family, Selection::W2})
        for (int mode = 32; mode <= 38; ++mode) {
            // Both numbers are unusual enough not to turn up in the SQL by chance, as a small form
            // type such as 14 might, so finding one in the text means it was spliced in.
            const auto c = SelectionClause(s, static_cast<kel::rt::BYTE>(mode), 987654, 219);
            // Family has no clause for modes 34 and 35.
            if (!c) continue;
            EXPECT_EQ(c->text.find("987654"), std::string::npos) << mode;
            EXPECT_EQ(c->text.find("219"), std::string::npos) << mode;
            for (const dict::Value& v : c->params) {
                // std::get throws if the parameter holds another type, so this also checks that
                // the numbers are bound as 64-bit integers.
                const std::int64_t bound = std::get<std::int64_t>(v);
                EXPECT_TRUE(bound == 987654 || bound == 219) << mode << ": " << bound;
            }
            EXPECT_EQ(static_cast<std::size_t>(std::count(c->text.begin(), c->text.end(), '?')) -
                          (mode == 38 && s == Selection::W2 ? 2 : 0),
                      c->params.size())
                << mode;
        }
}

// A fixture database per test and the rows a mode's clause selects, as (TaxRecID, SeqID).
class ClauseOnDatabase : public ::testing::Test {
protected:
    // Each test gets a database named after itself, and managers and thread files are reset first
    // so that no state of an earlier test carries over. The builder is left inside a transaction,
    // so a test body can add rows at once.
    void SetUp() override {
        const std::string path = kel::fixtures::freshDbPath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        dict::ResetManagers();
        dict::resetThreadFiles();
        kel::fixtures::openFreshDatabase(path);
        b.begin();
        b.addSystemRecord(4);
        filer = b.addFiler("Acme Lending", "123456789");
    }
    void TearDown() override {
        dict::ResetManagers();
        dict::resetThreadFiles();
    }

    using Rows = std::set<std::pair<std::int64_t, std::int64_t>>;
    // Commits what the test has added, runs the mode's clause through a view joining forms to
    // their transactions, and collects the keys. The mode must be one the selection serves. The
    // result is a set, so it says nothing about the order of the rows.
    Rows selected(Selection s, const std::string& form, const std::string& ag, int mode, kel::rt::LONG n) {
        b.commit();
        const auto clause = SelectionClause(s, static_cast<kel::rt::BYTE>(mode), n,
                                            static_cast<kel::rt::BYTE>(dict::formTypeOfTable(form)->code));
        EXPECT_TRUE(clause.has_value());
        dict::View v(form, ag, dict::View::Join::Transactions);
        v.setFilter("SQL(" + clause->text + ")");
        // The values travel apart from the text and fill its placeholders in order, so both have
        // to be set before the view is opened.
        v.setSqlParams(clause->params);
        EXPECT_EQ(v.open(), dict::kNoError) << dict::lastError().message << " " << dict::lastError().driverMessage;
        Rows rows;
        // The keys are read from the two files' current records, which each next() replaces, so
        // they are copied before the view moves on.
        while (v.next() == dict::kNoError)
            rows.insert({dict::file(form).record().getLong("TaxRecID"), dict::file(ag).record().getLong("SeqID")});
        v.close();
        // Opens a transaction again because the next call starts with a commit; this lets a test
        // call selected() several times or add rows in between.
        b.begin();
        return rows;
    }
    // A state filing log's row of the form type's form `taxRecID`.
    void listInLog(std::int64_t magLog, std::int64_t session, std::int64_t taxRecID, std::int64_t seq, int formType) {
        b.add("MagLogSt", {{"MagLogID", magLog}, {"SessionID", session}, {"TaxRecID", taxRecID}, {"AgRecSeq", seq},
                           {"FormType", std::int64_t{formType}}});
    }

    dict::DataBuilder b;
    std::int64_t filer = 0;
};

TEST_F(ClauseOnDatabase, FamilyModesSelectTheListedTransactions) {
    const auto f1 = b.addForm("Form1099R", filer, {{"RcpTIN", std::string("111223333")}});
    const auto f2 = b.addForm("Form1099R", filer, {{"RcpTIN", std::string("222334444")}});
    for (std::int64_t s = 1; s <= 3; ++s) {
        // The rows of f1 go to import logs 41, 42 and 43 in turn, so only its first belongs to log
        // 41, where f2 has three. The third row of f1 has date 0, which counts as missing.
        b.addTransaction("Ag1099R", f1, s, {{"ImpSessionID", std::int64_t{40 + s}}, {"AcctgDate", std::int64_t{s == 3 ? 0 : 80000}}});
        b.addTransaction("Ag1099R", f2, s, {{"ImpSessionID", std::int64_t{41}}, {"AcctgDate", std::int64_t{80000 + s}}});
    }
    b.addTransaction("Ag1099R", f2, 4, {{"ImpSessionID", std::int64_t{43}}});  // no accounting date (NULL)
    listInLog(5, 50, f1, 2, 14);
    listInLog(5, 50, f2, 1, 14);
    // Log 6 shares session 50 with log 5, so mode 33 returns this row on top of the two that mode
    // 32 finds in log 5.
    listInLog(6, 50, f2, 3, 14);
    listInLog(6, 50, f1, 0, 14);  // a whole form: not a transaction of the family's logs
    listInLog(5, 50, f2, 2, 10);  // a 1099-MISC form of the same number: not this 1099-R's row
    b.addForm("Form1099R", filer, {{"RcpTIN", std::string("333445555")}});  // no transaction row: nothing to list
    const auto imp = b.add("ImpMast", {{"FileName", std::string("a.csv")}});
    const auto log42 = b.add("ImpLog", {{"SessionID", imp}, {"FilerID", filer}});
    (void)log42;
    // Row 2 of f2 must stay out: its only entry in log 5 carries form type 10, not 14.
    EXPECT_EQ(selected(Selection::Family, "Form1099R", "Ag1099R", 32, 5), (Rows{{f1, 2}, {f2, 1}}));
    EXPECT_EQ(selected(Selection::Family, "Form1099R", "Ag1099R", 33, 50), (Rows{{f1, 2}, {f2, 1}, {f2, 3}}));
    EXPECT_EQ(selected(Selection::Family, "Form1099R", "Ag1099R", 36, 41), (Rows{{f1, 1}, {f2, 1}, {f2, 2}, {f2, 3}}));
    // Mode 38 picks rows by their own fields, so the number passed is 0. A date of 0 (f1, row 3)
    // and a NULL date (f2, row 4) are both found, though neither row is listed in a state filing
    // log.
    EXPECT_EQ(selected(Selection::Family, "Form1099R", "Ag1099R", 38, 0), (Rows{{f1, 3}, {f2, 4}}));
}

// Despite its name, ImpSessionID on a transaction holds the number of an import log. Mode 37
// therefore has to go from the session to its logs in ImpLog, and from those to the transactions.
TEST_F(ClauseOnDatabase, ImportSessionSelectsEveryLogOfItAndNothingWithoutLogs) {
    const auto form = b.addForm("Form1099Int", filer, {{"RcpTIN", std::string("111223333")}});
    const auto empty = b.add("ImpMast", {{"FileName", std::string("none.csv")}});
    const auto big = b.add("ImpMast", {{"FileName", std::string("big.csv")}});
    // 300 import logs: their numbers joined by commas need far more than 512 characters.
    std::vector<std::int64_t> logs;
    // Six-digit numbers make the joined list 300 * 6 + 299 = 2,099 characters long.
    for (int i = 0; i < 300; ++i) logs.push_back(b.add("ImpLog", {{"SessionID", big}, {"ImpLogID", std::int64_t{100000 + i}}}));
    b.addTransaction("Ag1099Int", form, 1, {{"ImpSessionID", logs.front()}});
    // The first and last logs each get a row, so a list cut short would lose this one.
    b.addTransaction("Ag1099Int", form, 2, {{"ImpSessionID", logs.back()}});
    b.addTransaction("Ag1099Int", form, 3, {{"ImpSessionID", std::int64_t{99}}});  // another import's row
    EXPECT_EQ(selected(Selection::Family, "Form1099Int", "Ag1099Int", 37, big), (Rows{{form, 1}, {form, 2}}));
    // A session without logs must open normally and give no rows, rather than fail or drop the
    // condition.
    EXPECT_TRUE(selected(Selection::Family, "Form1099Int", "Ag1099Int", 37, empty).empty());
    EXPECT_EQ(selected(Selection::W2, "Form1099Int", "Ag1099Int", 36, logs.back()), (Rows{{form, 2}}));
}

// A large import log is read by walking the forms in the report's order instead of sorting its
// rows: the same rows in the same order (filer, recipient TIN, form, sequence number), and still
// no form without a row of the log.
TEST_F(ClauseOnDatabase, WalkingTheFormsReadsTheSameRowsInTheSameOrder) {
    const auto other = b.addFiler("Birchwood", "987654321");
    struct FormRow {
        std::int64_t filer;
        const char* tin;
    };
    // Added out of order: the order comes from the filer and TIN, not the form numbers.
    const FormRow forms[] = {{other, "111000001"}, {filer, "999000001"}, {filer, "111000002"}, {other, "555000003"}, {filer, "555000004"}};
    std::vector<std::int64_t> ids;
    for (const FormRow& f : forms) ids.push_back(b.addForm("Form1099Ltc", f.filer, {{"RcpTIN", std::string(f.tin)}}));
    const auto imp = b.add("ImpMast", {{"FileName", std::string("q.csv")}});
    const auto log = b.add("ImpLog", {{"SessionID", imp}, {"FilerID", filer}});
    for (std::size_t i = 0; i < ids.size(); ++i)
        for (std::int64_t seq : {3, 1, 2})  // rows added out of sequence too
            if (i != 3) b.addTransaction("Ag1099Ltc", ids[i], seq, {{"ImpSessionID", seq == 2 && i == 1 ? log + 100 : log}});
    // This test opens its own views instead of calling selected(), so it must commit the rows
    // itself.
    b.commit();
    using Ordered = std::vector<std::pair<std::int64_t, std::int64_t>>;
    // filer (lower number first), then TIN: forms 2 (111000002), 4 (555000004), 1 (999000001) of the
    // first filer, then form 0 of the other; form 3 has no row.
    Ordered expected;
    for (std::size_t i : {2, 4, 1, 0})
        for (std::int64_t seq : {1, 2, 3})
            if (!(seq == 2 && i == 1)) expected.push_back({ids[i], seq});
    // The import has just this one log, so mode 36 with the log number and mode 37 with the
    // session number must give the same 11 rows: four forms of three, less the one put in another
    // log.
    for (const auto& [mode, number] : {std::pair<int, std::int64_t>{36, log}, {37, imp}})
        for (bool walk : {false, true}) {
            const auto clause = SelectionClause(Selection::Family, static_cast<kel::rt::BYTE>(mode), static_cast<kel::rt::LONG>(number), 9);
            ASSERT_TRUE(clause.has_value());
            dict::View v("Form1099Ltc", "Ag1099Ltc", dict::View::Join::Transactions);
            // TaxRecID comes before SeqID so that the rows of one form stay together even where
            // two forms share a filer and TIN.
            v.setOrder("Form1099Ltc:FilerID, Form1099Ltc:RcpTIN, Form1099Ltc:TaxRecID, Ag1099Ltc:SeqID");
            v.setFilter("SQL(" + clause->text + ")");
            v.setSqlParams(clause->params);
            // Walking changes how the rows are reached, not which ones or their order, so both
            // settings are held to the same expected list.
            v.setWalkMainTable(walk);
            ASSERT_EQ(v.open(), dict::kNoError) << dict::lastError().driverMessage;
            Ordered rows;
            while (v.next() == dict::kNoError)
                rows.push_back({dict::file("Form1099Ltc").record().getLong("TaxRecID"), dict::file("Ag1099Ltc").record().getLong("SeqID")});
            v.close();
            EXPECT_EQ(rows, expected) << "mode " << mode << (walk ? ", walking the forms" : ", sorting the rows");
        }
    // Leaves the builder inside a transaction again, as selected() does.
    b.begin();
}

TEST_F(ClauseOnDatabase, W2ModesSelectWholeFormsAndSingleTransactions) {
    const auto whole = b.addForm("FormW2", filer, {{"RcpTIN", std::string("111223333")}, {"AuxStr3", std::string("R1")},
                                                  {"Box15Str1_1", std::string("X")}, {"Box15Str2_1", std::string("NY")}, {"AgMaster", std::int64_t{1}}});
    const auto single = b.addForm("FormW2", filer, {{"RcpTIN", std::string("222334444")}, {"AuxStr3", std::string("R1")},
                                                   {"Box15Str1_1", std::string("X")}, {"Box15Str2_1", std::string("NY")}, {"AgMaster", std::int64_t{1}}});
    const auto suta = b.addForm("FormW2", filer, {{"RcpTIN", std::string("333445555")}, {"AuxStr3", std::string("R1")},
                                                 {"Box15Str1_1", std::string("X")}, {"Box15Str2_1", std::string("??")}, {"AgMaster", std::int64_t{1}}});
    for (std::int64_t s = 1; s <= 3; ++s) {
        const std::string rowSuta = s == 2 ? "??" : "NY";  // "??" on a transaction is not tested
        // Row 3 of both forms has no region code, which is what mode 38 looks for on master forms.
        const std::string region = s == 3 ? "" : "R2";
        for (auto f : {whole, single})
            b.addTransaction("AgW2", f, s, {{"AuxStr3", region}, {"Box15Str1_1", std::string("X")}, {"Box15Str2_1", rowSuta}});
    }
    b.addTransaction("AgW2", suta, 1, {{"AuxStr3", std::string("R2")}, {"Box15Str1_1", std::string("X")}, {"Box15Str2_1", std::string("NY")}});
    listInLog(8, 80, whole, 0, 20);
    // Log 8 lists `whole` with sequence 0, which brings in its three rows, but `single` only by
    // its transaction 2. Log 9 adds transaction 3 of `single` to the same session.
    listInLog(8, 80, single, 2, 20);
    listInLog(9, 80, single, 3, 20);
    listInLog(9, 80, whole, 0, 14);  // a 1099-R form of the same number, in a log of this session
    EXPECT_EQ(selected(Selection::W2, "FormW2", "AgW2", 32, 8), (Rows{{whole, 1}, {whole, 2}, {whole, 3}, {single, 2}}));
    EXPECT_EQ(selected(Selection::W2, "FormW2", "AgW2", 33, 80),
              (Rows{{whole, 1}, {whole, 2}, {whole, 3}, {single, 2}, {single, 3}}));
    // The subset modes take the whole form whatever sequence is listed: log 9 names only
    // transaction 3 of `single`, yet all three rows come back, where mode 32 would give one.
    EXPECT_EQ(selected(Selection::W2, "FormW2", "AgW2", 34, 9), (Rows{{single, 1}, {single, 2}, {single, 3}}));
    EXPECT_EQ(selected(Selection::W2, "FormW2", "AgW2", 35, 80),
              (Rows{{whole, 1}, {whole, 2}, {whole, 3}, {single, 1}, {single, 2}, {single, 3}}));
    // Mode 38: the W-2 whose own SUTA state is "??", and the master W-2s' rows without a region code.
    EXPECT_EQ(selected(Selection::W2, "FormW2", "AgW2", 38, 0), (Rows{{whole, 3}, {single, 3}, {suta, 1}}));
}

}  // namespace
