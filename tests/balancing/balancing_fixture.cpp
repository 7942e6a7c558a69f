/*
 * Fills fresh databases with hand-picked forms whose dates, types and amounts sit on either side
 * of the balancing rules. Each builder calls start(), adds its filers and forms, and commits; the
 * ids returned along the way tie forms to filers and corrections to originals, so an original has
 * to be added before its corrections. form() supplies defaults and with() appends the fields of
 * the case, so a field may stand twice in one list and the later entry is meant to win.
 */
#include "tests/balancing/balancing_fixture.h"

#include <cstdint>

#include "platform/dict/builder.h"
#include "platform/dict/dict.h"
#include "platform/runtime/dates.h"
#include "tests/fixtures/fixtures.h"

namespace kel::reports::balancing::test {
namespace {

using dict::DataBuilder;
using dict::Fields;
using I = std::int64_t;

// 1005 cents gives "10.05": 1005 / 100 is 10, and the remainder 5 is below 10 and gets a leading
// zero. The amount must not be negative, as the remainder would carry its own minus sign.
std::string money(I cents) {
    std::string s = std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") + std::to_string(cents % 100);
    return s;
}
// Appends without replacing. When a case adds DateCreated to a form that has the default one, both
// entries stay in the list, the case's own behind the default; swapping the arguments would turn
// that order round.
Fields with(Fields f, const Fields& more) {
    f.insert(f.end(), more.begin(), more.end());
    return f;
}
void start(const std::string& path, DataBuilder& b, int progId) {
    fixtures::openFreshDatabase(path);
    b.begin();
    b.addSystemRecord(progId);
    b.addStandardStates();
}
// A form of the fixture's tax year entered 30 days before the cutoff, in department `dept`.
Fields form(I dept, const Fields& more) {
    // The recipient TIN ends in the two-digit department: 1 gives "555000001", 24 gives
    // "555000024". It has nine digits for departments 0 to 99.
    return with({{"FilerDept", dept}, {"TaxYear", I{kTaxYear}}, {"DateCreated", I{Cutoff() - 30}},
                 {"RcpTIN", "5550000" + std::string(dept < 10 ? "0" : "") + std::to_string(dept)},
                 {"RcpAccount", "ACCT-" + std::to_string(dept)}},
                more);
}
// The federal W-2 amounts of a form whose Box 2 is `box2` cents: Box 1 ten times as much.
Fields federal(I box2) { return {{"Box2Amt", money(box2)}, {"Box1Amt", money(10 * box2)}}; }

}  // namespace

rt::LONG Cutoff() { return rt::dayNumber(2020, 1, 31); }

void buildW2Fixture(const std::string& path) {
    DataBuilder b;
    start(path, b, 5);
    // Dates are day counts, so C - 1 is 30 January 2020 and C + 3 is 3 February.
    const I C = Cutoff();
    auto f1 = b.addFiler("Acme Payroll", "123456789", {{"PCode", std::string("P1")}});
    auto f2 = b.addFiler("Acme Payroll East", "123456789", {{"PCode", std::string("P2")}});
    auto f3 = b.addFiler("Birch Stores", "987654321", {{"PCode", std::string("P3")}});
    auto w2 = [&](I filer, I dept, Fields more) { return b.addForm("FormW2", filer, form(dept, more)); };

    w2(f1, 1, with(federal(1000), {{"DateCreated", C - 1}}));
    w2(f1, 2, with(federal(2000), {{"DateCreated", C}}));
    // Each box gets an amount of its own, so two swapped columns would show. Box 1 is a cent above
    // ten times Box 2, which the 941 test adds back for department 3.
    w2(f1, 3, {{"DateMagMedia", C - 1}, {"Box1Amt", "300.01"}, {"Box2Amt", "30.00"}, {"Box3Amt", "3.03"},
               {"Box4Amt", "4.04"}, {"Box5Amt", "5.05"}, {"Box6Amt", "6.06"}, {"Box12cAmt", "12.03"},
               {"Box12dAmt", "12.04"}});
    w2(f1, 4, with(federal(4000), {{"DateFiled", C}}));
    // Dated on both sides of the cutoff: the 941 test expects its 50.00 once as an original and
    // once as a late original.
    w2(f1, 5, with(federal(5000), {{"DateMagMedia", C - 5}, {"DateUploaded", C + 3}}));
    // This form and the next two share the entry date of department 1, so the void flag, the
    // status or the year alone keeps each out of the expected rows.
    w2(f1, 6, with(federal(6000), {{"DateCreated", C - 1}, {"Void", I{1}}}));
    w2(f1, 7, with(federal(7000), {{"DateCreated", C - 1}, {"FormStatus", I{100}}}));
    w2(f1, 8, with(federal(8000), {{"DateCreated", C - 1}, {"TaxYear", I{2018}}}));
    w2(f1, 9, with(federal(400), {{"DateCreated", C - 1}}));
    w2(f2, 9, with(federal(500), {{"DateCreated", C - 1}}));
    // Status 99 stands just below the 100 of department 7, and Box 1 alone is non-zero: the row
    // must be kept, with a Box 2 of 0.00.
    w2(f1, 10, {{"DateFiled", C - 1}, {"FormStatus", I{99}}, {"Box1Amt", "7.00"}, {"Box2Amt", "0.00"}});
    w2(f1, 11, {{"DateCreated", C - 1}});

    // An original of 100.00 filed 20 days before the cutoff and corrected, with its corrections.
    auto corrected = [&](I dept, std::vector<Fields> corrections) {
        // The original goes in first because each correction carries its id as both parent and
        // origin. With two corrections, as in department 27, both point at the original and
        // neither at the other.
        I o = w2(f1, dept, with(federal(10000), {{"DateFiled", C - 20}, {"DateCorrected", C - 2}}));
        for (auto& c : corrections)
            w2(f1, dept, with({{"CorrectionParentID", o}, {"CorrectionOrigID", o}, {"DateCorrected", C - 2}, {"DateCreated", C - 2}}, c));
    };
    corrected(20, {with(federal(8000), {{"TypeOfCorrection", I{3}}, {"DateFiled", C - 1}})});
    corrected(21, {with(federal(7000), {{"TypeOfCorrection", I{3}}, {"DateFiled", C + 2}})});
    // Types 2 and 4 are both left unfiled, yet the 941 test expects them to differ: department 22
    // shows just its original, department 23 also an old value of 100.00 and a new one of 90.00.
    corrected(22, {with(federal(6000), {{"TypeOfCorrection", I{2}}})});
    corrected(23, {with(federal(9000), {{"TypeOfCorrection", I{4}}})});
    corrected(24, {with(federal(3000), {{"TypeOfCorrection", I{6}}, {"DateFiled", C - 1}, {"RcpTIN", "555000024"},
                                        {"RcpAccount", "SPLIT-24"}})});
    corrected(25, {with(federal(5500), {{"TypeOfCorrection", I{3}}, {"DateFiled", C - 1}, {"WebStatus", I{1}}})});
    corrected(26, {with(federal(4400), {{"TypeOfCorrection", I{3}}, {"DateFiled", C - 1}, {"Void", I{1}}})});
    corrected(27, {with(federal(9000), {{"TypeOfCorrection", I{3}}, {"DateFiled", C - 1}}),
                   with(federal(9500), {{"TypeOfCorrection", I{3}}, {"DateFiled", C - 1}})});

    // State forms: NY, no federal amounts.
    auto st = [&](I dept, I cents, Fields more) {
        return w2(f1, dept, with({{"Box15Str1_1", std::string("NY")}, {"Box17Amt1", money(cents)}}, more));
    };
    // A state log is a MagLog header and a MagLogSt row joined by MagLogID; TaxRecID names the
    // logged form, which therefore has to be added first.
    auto log = [&](I taxRecId, I sessionDate, I formType, I period) {
        I m = b.add("MagLog", {{"SessionID", I{900}}, {"FilerID", f1}, {"FormType", formType}, {"SessionDate", sessionDate},
                               {"IsState", I{1}}, {"StateAbbr", std::string("NY")}, {"TaxYear", I{kTaxYear}}});
        b.add("MagLogSt", {{"MagLogID", m}, {"SessionID", I{900}}, {"TaxRecID", taxRecId}, {"AgRecSeq", I{0}},
                           {"FormType", formType}, {"StateAbbr", std::string("NY")}, {"AcctgPeriod", period}});
    };
    st(40, 1100, {{"DateCreated", C - 1}});
    st(41, 1200, {{"MagGenAsCFS", I{1}}, {"DateFiled", C - 1}});
    st(42, 1300, {{"MagGenAsCFS", I{1}}, {"DateCreated", C - 1}});
    log(st(43, 1400, {{"DateCreated", C - 1}}), C - 1, 20, 0);
    log(st(44, 1500, {{"DateCreated", C - 1}}), C, 20, 0);
    st(45, 0, {{"DateCreated", C - 1}});
    log(st(46, 1600, {{"DateCreated", C - 1}}), C - 1, 20, 1);
    // Entered on the cutoff, so only the log could make it early, and that log is of form type 10
    // instead of 20; the state test leaves its 17.00 out of the 203.00.
    log(st(47, 1700, {{"DateCreated", C}}), C - 1, 10, 0);
    auto stateCorrected = [&](I dept, Fields correction) {
        I o = st(dept, 5000, {{"MagGenAsCFS", I{1}}, {"DateFiled", C - 20}, {"DateCorrected", C - 2}});
        w2(f1, dept, with({{"Box15Str1_1", std::string("NY")}, {"CorrectionParentID", o}, {"CorrectionOrigID", o},
                           {"DateCorrected", C - 2}, {"DateCreated", C - 2}},
                          correction));
    };
    stateCorrected(50, {{"TypeOfCorrection", I{3}}, {"CorrImpactState", std::string("Y")}, {"Box17Amt1", "40.00"}});
    stateCorrected(51, {{"TypeOfCorrection", I{1}}, {"CorrImpactState", std::string("-")}, {"Box17Amt1", "45.00"}});
    stateCorrected(52, {{"TypeOfCorrection", I{3}}, {"MagGenAsCFS", I{1}}, {"DateFiled", C + 1}, {"Box17Amt1", "42.00"}});

    w2(f3, 30, with(federal(100000), {{"DateFiled", C - 1}}));
    // Both forms are of 2018, outside the fixture's year, yet the 941 test expects the split form
    // in its closing list.
    I o3 = w2(f3, 31, with(federal(300), {{"TaxYear", I{2018}}, {"DateFiled", C - 400}}));
    w2(f3, 31, with(federal(300), {{"TaxYear", I{2018}}, {"CorrectionParentID", o3}, {"CorrectionOrigID", o3},
                                   {"TypeOfCorrection", I{6}}, {"RcpTIN", "555000031"}, {"RcpAccount", "SPLIT-31"}}));
    b.commit();
}

void build945Fixture(const std::string& path) {
    DataBuilder b;
    start(path, b, 4);
    const I C = Cutoff();
    auto f1 = b.addFiler("Acme Payroll", "123456789", {{"PCode", std::string("P1")}});
    b.addForm("Form1099R", f1, form(1, {{"Box4Amt", "100.00"}, {"DateFiled", C - 1}, {"Box10Amt", "10.00"},
                                        {"Box11Str1", std::string("CA")}, {"MagGenAsCFS", I{1}}}));
    b.addForm("Form1099Misc", f1, form(1, {{"Box4Amt", "50.00"}, {"DateFiled", C - 1}}));
    b.addForm("Form1099Int", f1, form(1, {{"Box4Amt", "7.00"}, {"DateCreated", C}}));
    b.addForm("FormW2G", f1, form(1, {{"Box2Amt", "9.00"}, {"DateFiled", C}}));
    I o = b.addForm("Form1099R", f1, form(2, {{"Box4Amt", "100.00"}, {"DateFiled", C - 20}, {"DateCorrected", C - 2}}));
    b.addForm("Form1099R", f1, form(2, {{"Box4Amt", "80.00"}, {"CorrectionParentID", o}, {"CorrectionOrigID", o},
                                        {"TypeOfCorrection", I{3}}, {"DateCorrected", C - 2}, {"DateFiled", C - 1}}));
    b.addForm("Form1099Misc", f1, form(3, {{"Box4Amt", "0.00"}, {"DateCreated", C - 1}}));
    // A type 3 correction left unfiled must change nothing: the 945 test expects 10.00 for
    // 1099-INT, made of this 3.00 and the late 7.00.
    I oi = b.addForm("Form1099Int", f1, form(3, {{"Box4Amt", "3.00"}, {"DateFiled", C - 20}, {"DateCorrected", C - 2}}));
    b.addForm("Form1099Int", f1, form(3, {{"Box4Amt", "2.00"}, {"CorrectionParentID", oi}, {"CorrectionOrigID", oi},
                                          {"TypeOfCorrection", I{3}}, {"DateCorrected", C - 2}}));
    I os = b.addForm("Form1099R", f1, form(4, {{"Box4Amt", "12.00"}, {"TaxYear", I{2018}}}));
    b.addForm("Form1099R", f1, form(4, {{"Box4Amt", "12.00"}, {"CorrectionParentID", os}, {"CorrectionOrigID", os},
                                        {"TypeOfCorrection", I{6}}, {"RcpTIN", "555000004"}, {"RcpAccount", "SPLIT-4"}}));
    b.commit();
}

void build1042SFixture(const std::string& path) {
    DataBuilder b;
    start(path, b, 6);
    const I C = Cutoff();
    auto f1 = b.addFiler("Acme Payroll", "123456789", {{"PCode", std::string("P1")}});
    b.addForm("Form1042S", f1, form(1, {{"Box7Amt", "300.00"}, {"DateFiled", C - 1}, {"Box22Amt", "30.00"},
                                        {"Box24Str", std::string("NY")}, {"MagGenAsCFS", I{1}}}));
    b.addForm("Form1042S", f1, form(1, {{"Box7Amt", "25.00"}, {"DateCreated", C}}));
    b.commit();
}

void buildBlankLevelsFixture(const std::string& path) {
    DataBuilder b;
    start(path, b, 6);
    const I C = Cutoff();
    auto f1 = b.addFiler("Acme Payroll", "123456789", {{"PCode", std::string("P1")}});
    auto f2 = b.addFiler("Null Tin Co", "999999999", {{"PCode", std::string("P2")}});
    auto f3 = b.addFiler("Empty Tin Co", "888888888", {{"PCode", std::string("P3")}});
    // Bypasses form(), which would fill in a department; here a form has one only when the case
    // names it.
    auto filed = [&](const char* amount, Fields more) {
        return with({{"TaxYear", I{kTaxYear}}, {"DateCreated", C - 30}, {"DateFiled", C - 1}, {"MagGenAsCFS", I{1}},
                     {"Box7Amt", std::string(amount)}},
                    more);
    };
    const I nullLevels = b.addForm("Form1042S", f1, filed("100.00", {{"Box22Amt", std::string("10.00")}}));
    const I emptyLevels = b.addForm("Form1042S", f1, filed("50.00", {{"Box22Amt", std::string("5.00")}}));
    b.addForm("Form1042S", f2, filed("7.00", {{"FilerDept", std::string("X")}}));
    b.addForm("Form1042S", f3, filed("3.00", {{"FilerDept", std::string("X")}}));
    b.commit();
    dict::Database& db = dict::Database::current();
    // The updates run after the commit, on ids kept from the builder. One form and one filer get
    // NULL, the other pair an empty string, and the report must treat both as one level: 100.00 +
    // 50.00 = 150.00 for filer 1, and 7.00 + 3.00 = 10.00 for the other two.
    db.exec(db.rewrite("UPDATE Quorvel.Form1042S SET FilerDept = NULL, Box24Str = NULL WHERE TaxRecID = " +
                       std::to_string(nullLevels)));
    db.exec(db.rewrite("UPDATE Quorvel.Form1042S SET FilerDept = '', Box24Str = '' WHERE TaxRecID = " + std::to_string(emptyLevels)));
    db.exec(db.rewrite("UPDATE Quorvel.Filers SET TIN = NULL WHERE FilerID = " + std::to_string(f2)));
    db.exec(db.rewrite("UPDATE Quorvel.Filers SET TIN = '' WHERE FilerID = " + std::to_string(f3)));
}

}  // namespace kel::reports::balancing::test
