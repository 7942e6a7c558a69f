// The dictionary's helpers that read the database: zero-amount test, table names, system record,
// file managers, start-up.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "fixture_db.h"
#include "platform/dict/errorclass.h"
#include "platform/dict/filer.h"
#include "platform/dict/globals.h"
#include "platform/dict/keldct.h"
#include "platform/dict/managers.h"
#include "platform/dict/replacestr.h"
#include "platform/dict/tablename.h"
#include "platform/dict/zeroamt.h"

using namespace kel::dict;

namespace {
// 21 is not in the list: the tests below expect an empty table name for it and an error from
// CheckZeroAmtForm.
const std::vector<int> kFormTypes = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                     17, 18, 19, 20, 22, 23, 24, 25, 26, 27, 29, 30, 32, 38, 47};
}

// Adds the process-wide state of the dictionary to the cleanup. The start-up state, the GLO values
// and the managers outlive the fixture object, so what one test sets would otherwise reach the
// next. They are reset before the base class removes the database. KILL only answers false when
// nothing was started, so it can run after every test.
class DbHelpers : public FreshDatabase {
protected:
    void TearDown() override {
        KELDCT::KILL();
        ResetGlobals();
        ResetManagers();
        FreshDatabase::TearDown();
    }
};

TEST_F(DbHelpers, EveryFormTypeHasItsTableWithAmounts) {
    for (int ft : kFormTypes) {
        const std::string name = GetTableName(static_cast<BYTE>(ft));
        ASSERT_FALSE(name.empty()) << ft;
        const TableDef* def = Database::current().table(name);
        ASSERT_NE(def, nullptr) << name;
        // The name must be spelled as the dictionary spells it; finding a table by it is not
        // enough.
        EXPECT_EQ(def->name, name);
        // 3921 and 3922 report share prices and counts, but every form has some money box.
        bool hasAmount = false;
        for (const ColumnDef& c : def->columns) hasAmount |= c.kind == ColumnDef::Kind::Amount;
        EXPECT_TRUE(hasAmount) << name;
    }
    EXPECT_EQ(GetTableName(21), "");
}

TEST_F(DbHelpers, CheckZeroAmtFormLooksAtEveryAmountBox) {
    // Form 1 has no box entered (NULL) and form 2 holds a stored 0; both count as having no
    // amounts and answer 1. Type 10 selects Form1099Misc.
    exec("INSERT INTO Form1099Misc (TaxRecID, FilerID) VALUES (1, 1)");
    exec("INSERT INTO Form1099Misc (TaxRecID, FilerID, Box1Amt) VALUES (2, 1, 0)");
    exec("INSERT INTO Form1099Misc (TaxRecID, FilerID, Box1Amt) VALUES (3, 1, 1)");  // one cent
    // Amounts are stored in cents, so this is -25.00. A negative box is still an amount, and a
    // check for boxes above zero would miss it.
    exec("INSERT INTO Form1099Misc (TaxRecID, FilerID, Box1Amt) VALUES (4, 1, -2500)");
    EXPECT_EQ(CheckZeroAmtForm(1, 10, 0, 0), 1);
    EXPECT_EQ(CheckZeroAmtForm(2, 10, 0, 0), 1);
    EXPECT_EQ(CheckZeroAmtForm(3, 10, 0, 0), 0);
    EXPECT_EQ(CheckZeroAmtForm(4, 10, 0, 0), 0);
    EXPECT_THROW(CheckZeroAmtForm(99, 10, 0, 0), DictError);  // no such form: never "no amounts"
    EXPECT_THROW(CheckZeroAmtForm(1, 21, 0, 0), DictError);
}

TEST_F(DbHelpers, SystemRecordAndVersionManager) {
    // Without a loaded system record there is no version manager, so LoadSystemRecord has to come
    // before SetVersionMgr.
    EXPECT_EQ(SetVersionMgr(), nullptr);
    EXPECT_THROW(LoadSystemRecord(), DictError);  // a database without its system record
    exec("INSERT INTO SystemID (SysID, ProgID, Caption, ProductName, ProductName2, UseFilerSecurity) "
         "VALUES (1, 5, 'Quorvel W-2', 'Quorvel', 'W-2 Edition', 1)");
    LoadSystemRecord();
    EXPECT_EQ(SYSTEMID::RECORD.ProgID, 5);
    EXPECT_EQ(SYSTEMID::RECORD.Caption, "Quorvel W-2");
    // UserSecurity is filled from the column UseFilerSecurity; the two names differ.
    EXPECT_EQ(SYSTEMID::RECORD.UserSecurity, 1);
    // Set before SetVersionMgr, because the manager takes the year over from here. Its ProductText
    // joins ProductName and ProductName2 with one blank.
    GLO::ProgramTaxYear = 2024;
    VersionMgr* v = SetVersionMgr();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->ProductText, "Quorvel W-2 Edition");
    EXPECT_EQ(v->ProgramTaxYear, 2024);
    ProductClass p;
    p.FromSystemRecord();
    EXPECT_EQ(p.ProgID, 5);
}

TEST_F(DbHelpers, TheSystemRecordsTaxYearFillsTheYearsTheSettingsLeaveOpen) {
    exec("INSERT INTO SystemID (SysID, ProgID, TaxYear) VALUES (1, 4, 2023)");
    // A year of 0 counts as left open and is filled from the record (2023), while the 2024 below
    // is not overwritten.
    GLO::DisplayTaxYear = 0;
    GLO::ProgramTaxYear = 2024;  // given by the settings: kept
    LoadSystemRecord();
    EXPECT_EQ(GLO::DisplayTaxYear, 2023);
    EXPECT_EQ(GLO::ProgramTaxYear, 2024);
    GLO::DisplayTaxYear = 0;
    GLO::ProgramTaxYear = 0;
}

TEST_F(DbHelpers, FilerClassLoadsTheFilersHeading) {
    exec("INSERT INTO Filers (FilerID, PCode, Name, TIN, TinType) VALUES (12, 'P1', 'Acme Co', '123456789', 1)");
    FilerClass f;
    f.Load(12);
    EXPECT_EQ(f.Name, "Acme Co");
    EXPECT_EQ(f.TinType, 1);
    // A filer that does not exist is an error, not an empty heading.
    EXPECT_THROW(f.Load(13), DictError);
}

TEST_F(DbHelpers, FileManagersReceiveTheErrorObjectInTheListedOrder) {
    const auto& order = FileManagerOrder();
    // The set drops repeated names, so a size of 95 proves that many different managers. Positions
    // count from 0: order[30] is the 31st name.
    std::set<std::string_view> distinct(order.begin(), order.end());
    EXPECT_EQ(distinct.size(), 95u);
    EXPECT_EQ(order.front(), "TAGSET_");
    EXPECT_EQ(order[30], "FORM1099MISC");
    EXPECT_EQ(order.back(), "CFORM1099INT");

    ErrorClass errors;
    // Hands the object to one manager after another and logs each name, so the log can be compared
    // with the order position by position.
    SetErrorsInOrder(&errors);
    ASSERT_EQ(SetErrorsLog().size(), 95u);
    for (std::size_t i = 0; i < 95; ++i) EXPECT_EQ(SetErrorsLog()[i], order[i]);
    // Every listed manager's table is in the dictionary, and its manager carries the object.
    for (std::string_view name : order) EXPECT_EQ(Access(name).errors(), &errors) << name;
    // Comparing addresses shows that names are matched without regard to case and that a thread
    // gets one manager per table, not a new one at each call.
    EXPECT_EQ(&Access("Form1099Misc"), &Access("form1099misc"));
    // Another thread's managers keep their own.
    void* other = &errors;
    std::thread([&] { other = Access("Filers").errors(); }).join();
    EXPECT_EQ(other, nullptr);
}

TEST_F(DbHelpers, KelDctInitReadsTheSettingsOnce) {
    exec("INSERT INTO SystemID (SysID, ProgID, Caption, UseFilerSecurity) VALUES (1, 4, 'Quorvel 1099', 0)");
    const std::string ini = (dir_ / "system.ini").string();
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // before Init reads it.
    std::ofstream(ini) << "[Database]\nUseSQL=0\nSQLReportManager=1\n[Preferences]\nShowDebug=1\n"
                          "DefaultPathPDF=/tmp/pdf/\n";
    IniClass settings;
    settings.Init(ini);
    ErrorClass errors;
    ASSERT_TRUE(KELDCT::INIT(&errors, &settings));
    EXPECT_EQ(GLO::SystemINI, ini);
    EXPECT_EQ(GLO::UseSQL, 0);
    EXPECT_EQ(GLO::SQLReportManager, 1);
    EXPECT_EQ(GLO::ShowDebug, 1);
    EXPECT_EQ(FilePath::DefaultPathPDF, "/tmp/pdf/");
    EXPECT_EQ(SYSTEMID::RECORD.ProgID, 4);
    EXPECT_EQ(&KELDCT::Errors(), &errors);
    // A second INIT answers false and changes nothing: the error object of the first call stays,
    // although null is passed here.
    EXPECT_FALSE(KELDCT::INIT(nullptr, nullptr));  // once
    EXPECT_EQ(&KELDCT::Errors(), &errors);
    // KILL ends the started state and puts the defaults back (UseSQL from 0 to 1); with nothing
    // left to end, the next call answers false.
    EXPECT_TRUE(KELDCT::KILL());
    EXPECT_EQ(GLO::UseSQL, 1);  // the default again
    EXPECT_FALSE(KELDCT::KILL());
}

TEST_F(DbHelpers, SettingsDefaultsAndBadNumbers) {
    IniClass settings;
    settings.InitText("[Preferences]\nShowDebug=yes\n");
    // The system record is present, so the failure below can only come from "yes" not being a
    // number. The failed INIT leaves nothing started, which is why the next one can succeed.
    exec("INSERT INTO SystemID (SysID, ProgID) VALUES (1, 6)");
    EXPECT_THROW(KELDCT::INIT(nullptr, &settings), kel::Error);
    EXPECT_FALSE(KELDCT::Started());
    IniClass empty;
    empty.InitText("");
    ASSERT_TRUE(KELDCT::INIT(nullptr, &empty));
    EXPECT_EQ(GLO::UseSQL, 1);  // the data lives in the SQL database unless the settings say not
}

TEST_F(DbHelpers, ADatabaseWithoutItsSystemRecordStopsTheStartUp) {
    EXPECT_THROW(KELDCT::INIT(nullptr, nullptr), DictError);
    EXPECT_FALSE(KELDCT::Started());
}

// The fourth argument set to 1 ignores case; the fifth limits the number of replacements, with 0
// for no limit. The search goes on behind each replacement: "aaaa" becomes "aa", whereas searching
// the result again would shrink it to "a". An empty search text leaves the input as it is.
TEST(ReplaceStr, ReplacesLeftToRight) {
    EXPECT_EQ(ReplaceStr("UPLOAD.ZIP", ".ZIP", ".PDF ", 0, 0), "UPLOAD.PDF ");
    EXPECT_EQ(ReplaceStr("a.zip.ZIP", ".ZIP", ".PDF", 1, 0), "a.PDF.PDF");
    EXPECT_EQ(ReplaceStr("aaaa", "aa", "a", 0, 0), "aa");
    EXPECT_EQ(ReplaceStr("xAxA", "A", "b", 0, 1), "xbxA");
    EXPECT_EQ(ReplaceStr("abc", "", "z", 0, 0), "abc");
}

TEST(ErrorClass, ProcedureNamesArePerThread) {
    ErrorClass errors;
    errors.SetProcedureName("Form1099Misc_RptEx");
    std::string other = "unset";
    // The join comes before other is read, so the two threads never use it at the same time.
    std::thread([&] {
        errors.SetProcedureName("FormW2G_RptEx");
        other = errors.GetProcedureName();
    }).join();
    EXPECT_EQ(other, "FormW2G_RptEx");
    EXPECT_EQ(errors.GetProcedureName(), "Form1099Misc_RptEx");
}

TEST(PassQueue, PutWritesBackTheCurrentEntry) {
    EntryQueue<PassQEntry> q;
    // No entry is current yet, so there is nothing to write back to.
    EXPECT_THROW(q.put(), kel::Error);
    q.buffer.UPLOGID = 7;
    q.add();
    q.buffer.UPLOGID = 8;
    q.add();
    // get counts from 1 and makes that entry current, loading it into the buffer; entries() counts
    // from 0. The put below therefore changes entries()[0] alone, and get(3) fails with two
    // entries.
    ASSERT_TRUE(q.get(1));
    q.buffer.ID = 25;  // the printed-form count a report hands back
    q.put();
    EXPECT_EQ(q.entries()[0].ID, 25);
    EXPECT_EQ(q.entries()[1].ID, 0);
    EXPECT_FALSE(q.get(3));
}

#include "platform/dict/recip.h"

TEST_F(DbHelpers, RecipientLinesFromTheFormRecord) {
    exec("INSERT INTO Form1099Misc (TaxRecID, FilerID, RcpFName, RcpLName, RcpAdd1, RcpCity, RcpState, RcpZip) "
         "VALUES (5, 1, 'Ann', 'Lee', '9 Elm Rd', 'Dover', 'DE', '19901')");
    File& f = file("Form1099Misc");
    ASSERT_EQ(f.open(), 0);
    RecipClass rcp;
    rcp.Init();
    // A Ref points at a field of the record, so it can be bound before a row is read. It takes the
    // name with or without the table prefix, and an unknown name throws at once.
    rcp.RcpFName = Ref(f.record(), "Form1099Misc:RcpFName");
    rcp.RcpLName = Ref(f.record(), "RcpLName");
    rcp.RcpAdd1 = Ref(f.record(), "RcpAdd1");
    rcp.RcpCity = Ref(f.record(), "RcpCity");
    rcp.RcpState = Ref(f.record(), "RcpState");
    rcp.RcpZip = Ref(f.record(), "RcpZip");
    EXPECT_THROW(Ref(f.record(), "RcpNoSuchField"), DictError);
    // The key value goes into the record before setStart uses it; next then reads the row into the
    // same record the Refs point at. InitRcp has to follow, as it builds the lines from what the
    // record holds at that moment.
    f.record().setLong("TaxRecID", 5);
    ASSERT_EQ(f.setStart(f.def().keys.front().name), 0);
    ASSERT_EQ(f.next(), 0);
    rcp.InitRcp();
    // Middle initial, suffix, extra names and second address line were never bound; they count as
    // blank and leave no stray separators.
    EXPECT_EQ(rcp.PrintLine1, "Ann Lee");
    EXPECT_EQ(rcp.PrintLine2, "9 Elm Rd");
    EXPECT_EQ(rcp.PrintLine3, "Dover, DE 19901");
    f.close();
}
