// The five members end to end: a job of report mode 8 (every form of print session 7, whatever
// its filer) through the router, over a fixture of two filers per form; the band log's detail
// lines, filer totals, state lines and grand totals against what the fixture says.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dict/builder.h"
#include "platform/dict/globals.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/picture.h"
#include "tests/reports/report_fixture.h"

namespace {

using kel::dict::Fields;
using kel::dict::FieldValue;
using kel::rt::Decimal;
using kel::test::Band;

// Dates are day numbers. A form that leaves its date out reads as 0 in the helpers below, and the
// date pictures ending in B turn that into an empty text.
constexpr std::int64_t kNewYearsEve2009 = 76339;  // 31 December 2009
// Goes both into each form's PrintLogID and into the job; the two have to agree for the job to
// pick the forms up.
constexpr kel::rt::LONG kSession = 7;

// A form lists just the fields its test cares about: text for amounts and strings, integers for
// dates, years and check boxes. The helpers read a field that is not listed as empty or zero, so
// the expected values need no special case for it.
struct Form {
    int filer;  // 1 or 2
    Fields fields;
};

// The first field of that name wins, and an integer is turned into its digits. A field left out
// and one stored as "" both come back empty, which is what the blank TIN counts rely on. Only the
// test's own fields are searched, not the recipient defaults that runMember adds.
std::string textOf(const Form& f, const std::string& name) {
    for (const auto& [n, v] : f.fields)
        if (n == name) return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::to_string(std::get<std::int64_t>(v));
    return {};
}
// Amounts stay in Decimal from the text onwards, so the expected sums carry no binary rounding.
Decimal amountOf(const Form& f, const std::string& name) {
    const std::string t = textOf(f, name);
    return t.empty() ? Decimal() : Decimal::parse(t);
}
// Meant for whole-number fields: stoll throws on text that does not start with a number and would
// stop at the point of an amount such as "9000.00".
std::int64_t numberOf(const Form& f, const std::string& name) {
    const std::string t = textOf(f, name);
    return t.empty() ? 0 : std::stoll(t);
}
// Totals count a box only when it holds exactly 1, unlike check() below, which shows a mark for
// any value but 0. Several fixtures store a 2 to keep the two rules apart: such a form prints
// "[X]" yet adds nothing to its count.
bool ticked(const Form& f, const std::string& name) { return numberOf(f, name) == 1; }
// A control's text as the band log holds it: formatted, without surrounding blanks.
std::string pic(const std::string& picture, const Decimal& v) {
    // The picture pads the value to its width, while the band log holds the text without that
    // padding.
    std::string s = kel::rt::formatPicture(picture, v);
    const auto b = s.find_first_not_of(' ');
    // A picture ending in B gives only blanks for zero. Without this return, substr would be
    // called with npos and throw.
    if (b == std::string::npos) return {};
    // The length runs from the first to the last character that is not blank: for "  500.00" that
    // is 7 - 2 + 1 = 6.
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}
// Counts and dates come through here; an int argument prefers this overload to the one that takes
// a Decimal.
std::string pic(const std::string& picture, std::int64_t v) { return pic(picture, Decimal(v)); }
std::string check(const Form& f, const std::string& name) { return numberOf(f, name) != 0 ? "[X]" : "[ ]"; }

// What one member's test gives: its fixture, the expected detail texts of a form, and the
// expected totals-band texts of a set of forms.
struct MemberCase {
    // Passed to addForm as the table to write to. The band labels spell the same name in capitals
    // and are written out in each test.
    std::string table;
    // Tells the job which form to report on, so it has to belong to the table above.
    kel::rt::BYTE formType = 0;
    std::vector<Form> forms;  // in the order the report lists them (filer, then TIN)
    // Maps a control label to its expected text. Only the labels in the map are compared, so a
    // test may leave controls out.
    std::function<std::map<std::string, std::string>(const Form&)> detail;
    // Called three times, with filer 1's forms, filer 2's and all of them, so it has to work from
    // its argument and not from the whole fixture.
    std::function<std::map<std::string, std::string>(const std::vector<Form>&)> totals;
};

// A test fills a MemberCase, passes it to runMember, which writes the fixture and returns the
// bands in printing order, and then passes both to expectDetailAndTotals. The expected texts are
// computed from the same Form list that was written, so changing a fixture amount changes both
// sides together.
class MembersEndToEnd : public kel::test::ReportTest {
protected:
    // Builds the two filers and the member's forms (all in print session 7), runs the job.
    std::vector<Band> runMember(const MemberCase& m, const std::function<void(kel::dict::DataBuilder&, const std::vector<std::int64_t>&)>& more = {}) {
        kel::dict::DataBuilder b;
        // Form::filer counts from 1 and this array from 0, hence the filer - 1 below; a value
        // other than 1 or 2 would read outside the array.
        const std::int64_t filers[2] = {b.addFiler("Acme Lending", "123456789"), b.addFiler("Birchwood Credit Union", "987654321")};
        std::vector<std::int64_t> ids;
        int n = 0;
        for (const Form& f : m.forms) {
            // Fills in a plain recipient so that the tests need not repeat it; the running number
            // gives each form a last name of its own. The fields of the test are appended after
            // these, and no fixture here names one of the defaults again.
            Fields fields = {{"PrintLogID", std::int64_t{kSession}}, {"RcpLName", std::string("Payee ") + std::to_string(++n)},
                             {"RcpFName", std::string("Pat")}, {"RcpAdd1", std::string("1 Main St")},
                             {"RcpCity", std::string("Albany")}, {"RcpState", std::string("NY")}, {"RcpZip", std::string("12207")},
                             {"RcpTinType", std::int64_t{2}}};
            fields.insert(fields.end(), f.fields.begin(), f.fields.end());
            // The ids are kept in the order of m.forms, so ids[i] belongs to m.forms[i]. Extra
            // rows find their parent form that way.
            ids.push_back(b.addForm(m.table, filers[f.filer - 1], fields));
        }
        // Runs after the forms, whose ids it needs, and before the job, which has to see the rows
        // it adds. An empty std::function is skipped, because calling one throws.
        if (more) more(b, ids);
        TypeRptJobParms j = job(8, kSession);
        j.FormType = m.formType;
        // Asked for in every run, also by the tests that add no transaction rows.
        j.PrintTransactions = 1;
        return run(j);
    }

    // Returns void because the fatal ASSERT checks need it; one that fails leaves this helper, not
    // the test that called it.
    void expectDetailAndTotals(const MemberCase& m, const std::vector<Band>& all) {
        const auto details = only(all, "?DETAILBAND");
        // Bands and forms are paired by position, so the counts have to agree before any indexing,
        // and the fixture has to be listed in report order. A blank TIN therefore comes first
        // within its filer.
        ASSERT_EQ(details.size(), m.forms.size());
        for (std::size_t i = 0; i < m.forms.size(); ++i)
            for (const auto& [label, want] : m.detail(m.forms[i])) EXPECT_EQ(details[i].text.at(label), want) << "form " << i + 1 << " " << label;

        // The split keeps the fixture's order and puts every form that is not filer 1's into the
        // second set.
        std::vector<Form> first, second;
        for (const Form& f : m.forms) (f.filer == 1 ? first : second).push_back(f);
        const auto totals = only(all, "?REPORTTOTALS");
        ASSERT_EQ(totals.size(), 3u) << "filer 1, filer 2, grand totals";
        // The form count is a parameter of its own because it cannot be taken from the set. With
        // the 1099-A fixture, filer 2 has one form and a Box 2 total of 300.25, but its band shows
        // a form count of 2 + 1 = 3.
        auto expectTotals = [&](const Band& band, const std::vector<Form>& forms, std::size_t count, const char* which) {
            EXPECT_EQ(band.text.at("?TOTALFORMCOUNT"), std::to_string(count)) << which;
            for (const auto& [label, want] : m.totals(forms)) EXPECT_EQ(band.text.at(label), want) << which << " " << label;
        };
        expectTotals(totals[0], first, first.size(), "filer 1");
        // The form count runs on over the filers; the box totals start again.
        expectTotals(totals[1], second, first.size() + second.size(), "filer 2");
        // The same form count as in filer 2's band, now with the box totals of both filers.
        expectTotals(totals[2], m.forms, m.forms.size(), "grand totals");
    }
};

// Box 2 should come to 1000.00 - 50.00 = 950.00 for filer 1, 300.25 for filer 2 and 1250.25 in the
// grand totals. The second form's Box 5 holds 2, so filer 1 counts one ticked form, not two, and
// the grand count is 2.
TEST_F(MembersEndToEnd, Form1099A) {
    MemberCase m;
    m.table = "Form1099A";
    m.formType = 2;
    m.forms = {
        {1, {{"RcpTIN", std::string("111223333")}, {"Box1Date", kNewYearsEve2009}, {"Box2Amt", std::string("1000.00")},
             {"Box4Amt", std::string("800.00")}, {"Box5Chk", std::int64_t{1}}, {"Box6Str", std::string("House at 1 Elm St")}}},
        {1, {{"RcpTIN", std::string("222334444")}, {"Box2Amt", std::string("-50.00")}, {"Box4Amt", std::string("0.00")},
             {"Box5Chk", std::int64_t{2}}}},
        {2, {{"RcpTIN", std::string("")}, {"Box2Amt", std::string("300.25")}, {"Box4Amt", std::string("100.00")},
             {"Box5Chk", std::int64_t{1}}}},
    };
    // Just the first form has a date; the other two expect an empty text in its place.
    m.detail = [](const Form& f) {
        return std::map<std::string, std::string>{
            {"?FORM1099A:BOX1DATE", pic("@D02B", numberOf(f, "Box1Date"))},
            {"?FORM1099A:BOX2AMT", pic("@N16.2", amountOf(f, "Box2Amt"))},
            {"?FORM1099A:BOX4AMT", pic("@N16.2", amountOf(f, "Box4Amt"))},
            {"?FORM1099A:BOX5CHK", check(f, "Box5Chk")},
            {"?FORM1099A:BOX6STR", textOf(f, "Box6Str")}};
    };
    // Slots 2 and 4 take sums, 16 and 20 take counts. A bool adds 1 or 0, so each form raises a
    // count by at most one.
    m.totals = [](const std::vector<Form>& forms) {
        Decimal box2, box4;
        int liable = 0, noTin = 0;
        for (const Form& f : forms) {
            box2 += amountOf(f, "Box2Amt");
            box4 += amountOf(f, "Box4Amt");
            liable += ticked(f, "Box5Chk");
            noTin += textOf(f, "RcpTIN").empty();
        }
        return std::map<std::string, std::string>{{"?TOTALFORBOX_2", pic("@N18.2", box2)},
                                                  {"?TOTALFORBOX_4", pic("@N18.2", box4)},
                                                  {"?TOTALFORBOX_16", pic("@N7", liable)},
                                                  {"?TOTALFORBOX_20", pic("@N7", noTin)}};
    };
    expectDetailAndTotals(m, runMember(m));
}

// Box 5 appears in all three states: 1 is shown and counted, 2 is shown but not counted, and the
// form without the field shows "[ ]". Box 2 comes to 600.00, 1.50 and 601.50 over the three totals
// bands.
TEST_F(MembersEndToEnd, Form1099C) {
    MemberCase m;
    m.table = "Form1099C";
    m.formType = 4;
    m.forms = {
        {1, {{"RcpTIN", std::string("111223333")}, {"Box1Date", kNewYearsEve2009}, {"Box2Amt", std::string("500.00")},
             {"Box3Amt", std::string("20.00")}, {"Box5Chk", std::int64_t{1}}, {"Box6Str", std::string("A")},
             {"Box4Str", std::string("Credit card balance")}}},
        {1, {{"RcpTIN", std::string("222334444")}, {"Box2Amt", std::string("100.00")}, {"Box7Amt", std::string("50.00")},
             {"Box5Chk", std::int64_t{2}}}},
        {2, {{"RcpTIN", std::string("")}, {"Box2Amt", std::string("1.50")}, {"Box6Str", std::string("G")}}},
    };
    // Boxes 3 and 7 treat zero differently: the second form's missing Box 3 prints "0.00", while
    // the first form's missing Box 7 prints nothing because its picture ends in B.
    m.detail = [](const Form& f) {
        return std::map<std::string, std::string>{
            {"?FORM1099C:BOX1DATE", pic("@D2B", numberOf(f, "Box1Date"))},
            {"?FORM1099C:BOX2AMT", pic("@N16.2", amountOf(f, "Box2Amt"))},
            {"?FORM1099C:BOX3AMT", pic("@n16.2", amountOf(f, "Box3Amt"))},
            {"?FORM1099C:BOX5CHK", check(f, "Box5Chk")},
            {"?FORM1099C:BOX6STR", textOf(f, "Box6Str")},
            {"?FORM1099C:BOX7AMT", pic("@n16.2B", amountOf(f, "Box7Amt"))}};
    };
    m.totals = [](const std::vector<Form>& forms) {
        Decimal box2, box3, box7;
        int noCode = 0, liable = 0, noTin = 0;
        for (const Form& f : forms) {
            box2 += amountOf(f, "Box2Amt");
            box3 += amountOf(f, "Box3Amt");
            box7 += amountOf(f, "Box7Amt");
            // Counts forms whose Box 6 is empty, here only the second one: 1 for filer 1, 0 for
            // filer 2 and 1 in the grand totals.
            noCode += textOf(f, "Box6Str").empty();
            liable += ticked(f, "Box5Chk");
            noTin += textOf(f, "RcpTIN").empty();
        }
        return std::map<std::string, std::string>{
            {"?TOTALFORBOX_2", pic("@N18.2", box2)}, {"?TOTALFORBOX_3", pic("@N18.2", box3)},
            {"?TOTALFORBOX_7", pic("@N18.2", box7)}, {"?TOTALFORBOX_16", pic("@N9", noCode)},
            {"?TOTALFORBOX_17", pic("@n9", liable)}, {"?TOTALFORBOX_20", pic("@N9", noTin)}};
    };
    expectDetailAndTotals(m, runMember(m));
}

TEST_F(MembersEndToEnd, Form1099SA) {
    MemberCase m;
    m.table = "Form1099Msa";
    m.formType = 11;
    m.forms = {
        {1, {{"RcpTIN", std::string("")}, {"Box1Amt", std::string("250.00")}, {"Box4Amt", std::string("9000.00")},
             {"Box5Chk2", std::int64_t{1}}, {"Box5Chk3", std::int64_t{1}}, {"Box3Num", std::int64_t{4}}}},
        {1, {{"RcpTIN", std::string("111223333")}, {"Box1Amt", std::string("1000.00")}, {"Box2Amt", std::string("10.00")},
             {"Box5Chk1", std::int64_t{1}}, {"Box3Num", std::int64_t{1}}}},
        {2, {{"RcpTIN", std::string("333445555")}, {"Box1Amt", std::string("-5.00")}, {"Box5Chk1", std::int64_t{2}}}},
    };
    // Box 3 prints as a number, so a form without it shows "0". textOf gives an empty text there,
    // hence the replacement; the third form is the one that needs it.
    m.detail = [](const Form& f) {
        return std::map<std::string, std::string>{
            {"?FORM1099MSA:BOX1AMT", pic("@N16.2", amountOf(f, "Box1Amt"))},
            {"?FORM1099MSA:BOX2AMT", pic("@N16.2", amountOf(f, "Box2Amt"))},
            {"?FORM1099MSA:BOX3NUM", textOf(f, "Box3Num").empty() ? "0" : textOf(f, "Box3Num")},
            {"?FORM1099MSA:BOX4AMT", pic("@N16.2", amountOf(f, "Box4Amt"))},
            {"?FORM1099MSA:BOX5CHK1", check(f, "Box5Chk1")},
            {"?FORM1099MSA:BOX5CHK2", check(f, "Box5Chk2")},
            {"?FORM1099MSA:BOX5CHK3", check(f, "Box5Chk3")}};
    };
    m.totals = [](const std::vector<Form>& forms) {
        Decimal b1, b2, b4;
        int hsa = 0, archer = 0, ma = 0, noTin = 0;
        for (const Form& f : forms) {
            b1 += amountOf(f, "Box1Amt");
            b2 += amountOf(f, "Box2Amt");
            b4 += amountOf(f, "Box4Amt");
            hsa += ticked(f, "Box5Chk1");
            archer += ticked(f, "Box5Chk2");
            ma += ticked(f, "Box5Chk3");
            noTin += textOf(f, "RcpTIN").empty();
        }
        return std::map<std::string, std::string>{
            {"?TOTALFORBOX_1", pic("@N18.2", b1)}, {"?TOTALFORBOX_2", pic("@N18.2", b2)},
            {"?TOTALFORBOX_4", pic("@N18.2", b4)}, {"?TOTALFORBOX_16", pic("@n7", hsa)},
            {"?TOTALFORBOX_17", pic("@n7", archer)}, {"?TOTALFORBOX_18", pic("@N7", ma)},
            {"?TOTALFORBOX_20", pic("@N7", noTin)}};
    };
    expectDetailAndTotals(m, runMember(m));
}

// Besides the usual bands this test checks the state lines. NY with ID NY-1 occurs under both
// filers, so the run's breakdown has to merge what the filers' own breakdowns list separately.
TEST_F(MembersEndToEnd, Form1099GWithItsStateBreakdowns) {
    MemberCase m;
    m.table = "Form1099G";
    m.formType = 7;
    m.forms = {
        {1, {{"RcpTIN", std::string("")}, {"Box6Amt", std::string("60.00")}, {"Box9Amt", std::string("9.00")},
             {"Box8Chk", std::int64_t{2}}, {"SWWithheldAmt", std::string("5.00")}}},
        {1, {{"RcpTIN", std::string("111223333")}, {"Box1Amt", std::string("100.00")}, {"Box2Amt", std::string("20.00")},
             {"Box3Yr", std::int64_t{2019}}, {"Box8Chk", std::int64_t{1}}, {"TinNotice", std::int64_t{1}},
             {"SWState", std::string("NY")}, {"SWStateID", std::string("NY-1")}, {"SWWithheldAmt", std::string("10.00")}}},
        {2, {{"RcpTIN", std::string("333445555")}, {"Box4Amt", std::string("40.00")}, {"Box5Amt", std::string("5.00")},
             {"Box7Amt", std::string("7.00")}, {"SWState", std::string("NY")}, {"SWStateID", std::string("NY-1")},
             {"SWWithheldAmt", std::string("7.00")}}},
        {2, {{"RcpTIN", std::string("444556666")}, {"SWState", std::string("XX")}, {"SWStateID", std::string("X-9")},
             {"SWWithheldAmt", std::string("3.00")}}},
    };
    m.detail = [](const Form& f) {
        return std::map<std::string, std::string>{
            {"?FORM1099G:BOX1AMT", pic("@N16.2", amountOf(f, "Box1Amt"))},
            {"?FORM1099G:BOX3YR", pic("@N4B", numberOf(f, "Box3Yr"))},
            {"?FORM1099G:BOX7AMT", pic("@n16.2", amountOf(f, "Box7Amt"))},
            {"?FORM1099G:BOX9AMT", pic("@n16.2B", amountOf(f, "Box9Amt"))},
            {"?FORM1099G:BOX8CHK", check(f, "Box8Chk")},
            {"?FORM1099G:SWSTATE", textOf(f, "SWState")},
            {"?FORM1099G:SWWITHHELDAMT", pic("@n16.2B", amountOf(f, "SWWithheldAmt"))}};
    };
    m.totals = [](const std::vector<Form>& forms) {
        std::map<std::string, std::string> out;
        // Slot numbers follow the box numbers except 11, which holds the state withholding. Slots
        // 9 and 11 use the lower-case picture in the loop below.
        const std::pair<int, const char*> boxes[] = {{1, "Box1Amt"}, {2, "Box2Amt"}, {4, "Box4Amt"}, {5, "Box5Amt"},
                                                     {6, "Box6Amt"}, {7, "Box7Amt"}, {9, "Box9Amt"}, {11, "SWWithheldAmt"}};
        for (const auto& [slot, field] : boxes) {
            Decimal sum;
            for (const Form& f : forms) sum += amountOf(f, field);
            out["?TOTALFORBOX_" + std::to_string(slot)] = pic(slot >= 9 ? "@n18.2" : "@N18.2", sum);
        }
        // These three count forms instead of adding amounts; a TinNotice counts only when it is 1,
        // as with the check boxes.
        int trade = 0, noTin = 0, notice = 0;
        for (const Form& f : forms) {
            trade += ticked(f, "Box8Chk");
            noTin += textOf(f, "RcpTIN").empty();
            notice += ticked(f, "TinNotice");
        }
        out["?TOTALFORBOX_16"] = pic("@N7", trade);
        out["?TOTALFORBOX_20"] = pic("@N7", noTin);
        out["?TOTALFORBOX_33"] = pic("@N9", notice);
        return out;
    };
    // The band log is kept because the state lines further down are read from the same run.
    const auto all = runMember(m);
    expectDetailAndTotals(m, all);

    // Each filer's breakdown follows its totals band; the run's follows the grand totals.
    auto linesOf = [&](const std::vector<int>& filers) {
        // The map sorts by state and then by state ID, which is the order expected of the report,
        // with the blank state first.
        std::map<std::pair<std::string, std::string>, std::pair<Decimal, int>> rows;
        for (const Form& f : m.forms)
            if (std::find(filers.begin(), filers.end(), f.filer) != filers.end()) {
                // A new key starts at zero for both the sum and the count. For the whole run, NY
                // with NY-1 gets 10.00 + 7.00 = 17.00 over 2 forms.
                auto& r = rows[{textOf(f, "SWState"), textOf(f, "SWStateID")}];
                r.first += amountOf(f, "SWWithheldAmt");
                r.second += 1;
            }
        // Every state used in the fixture needs an entry, since at() throws on others. XX has no
        // name in the report but still gets a line of its own.
        const std::map<std::string, std::string> names = {{"", "(not specified)"}, {"NY", "NY - New York"}, {"XX", "XX - (not found)"}};
        // Each breakdown is expected right after one totals band and one header, so these two
        // marks open every part.
        std::vector<std::string> out = {"T", "H"};
        for (const auto& [k, v] : rows)
            out.push_back(names.at(k.first) + "|" + k.second + "|" + pic("@n17.2", v.first) + "|" + std::to_string(v.second));
        return out;
    };
    std::vector<std::string> want;
    for (const auto& part : {linesOf({1}), linesOf({2}), linesOf({1, 2})}) want.insert(want.end(), part.begin(), part.end());
    std::vector<std::string> got;
    // Bands of other kinds are passed over, so the comparison covers the order of totals, headers
    // and state lines among themselves.
    for (const Band& b : all) {
        if (b.band == "?REPORTTOTALS") got.push_back("T");
        else if (b.band == "?STATEDETAILHDR") got.push_back("H");
        else if (b.band == "?STATEDETAIL") {
            // Uses count because at() would throw on the label, and its absence is what is
            // expected here.
            EXPECT_EQ(b.text.count("?STATEQ:INCOMEAMT"), 0u) << "1099-G shows no income column";
            got.push_back(b.text.at("?STATEDISPLAY") + "|" + b.text.at("?STATEQ:STATEID") + "|" +
                          b.text.at("?STATEQ:WITHHELDAMT") + "|" + b.text.at("?STATEQ:ITEMCOUNT"));
        }
    }
    // Thirteen entries in all: four for filer 1, four for filer 2 and five for the run, where the
    // two NY lines have become one.
    EXPECT_EQ(got, want);
}

// Transaction rows are added under two of the three forms. The first form has none, which shows
// that a detail band can follow another directly.
TEST_F(MembersEndToEnd, Form1099LTCWithItsTransactionLines) {
    MemberCase m;
    m.table = "Form1099Ltc";
    m.formType = 9;
    m.forms = {
        {1, {{"RcpTIN", std::string("")}, {"Box2Amt", std::string("75.50")}, {"Box5Chk1", std::int64_t{1}},
             {"Box5Chk2", std::int64_t{1}}, {"Box3Chk2", std::int64_t{2}}}},
        {1, {{"RcpTIN", std::string("111223333")}, {"Box1Amt", std::string("500.00")}, {"Box3Chk1", std::int64_t{1}},
             {"Box4Chk", std::int64_t{1}}, {"BoxInsName", std::string("Lee Insured")}, {"BoxInsCity", std::string(" Troy ")},
             {"BoxInsState", std::string("NY")}, {"BoxInsZip", std::string("12180")}, {"Box5Date", kNewYearsEve2009}}},
        {2, {{"RcpTIN", std::string("333445555")}, {"Box1Amt", std::string("-20.00")}, {"Box3Chk2", std::int64_t{1}}}},
    };
    // Transactions: two rows under the second form (the second row deleted), one under the third.
    struct Ag {
        // Index into m.forms, counted from zero, and so into the ids that runMember hands over.
        std::size_t form;
        // A status other than 0 makes the row print as deleted in this fixture; a date of 0 means
        // the row is written without one.
        std::int64_t seq, status, date;
        const char* box1;
    };
    const std::vector<Ag> ag = {{1, 1, 0, kNewYearsEve2009, "300.00"}, {1, 2, 1, kNewYearsEve2009, "200.00"}, {2, 1, 0, 0, "-20.00"}};
    m.detail = [](const Form& f) {
        return std::map<std::string, std::string>{
            {"?FORM1099LTC:BOX1AMT", pic("@N16.2", amountOf(f, "Box1Amt"))},
            {"?FORM1099LTC:BOX2AMT", pic("@N16.2", amountOf(f, "Box2Amt"))},
            {"?FORM1099LTC:BOX3CHK1", check(f, "Box3Chk1")},
            {"?FORM1099LTC:BOX5DATE", pic("@d17b", numberOf(f, "Box5Date"))}};
    };
    // The rows listed for a set of forms: those of the forms' filers (the sets are whole filers).
    auto countOf = [&](const std::vector<Form>& forms) {
        int n = 0;
        // A row counts once if its form's filer has any form in the set. Deleted rows count too,
        // which gives 2 for filer 1, 1 for filer 2 and 3 for the run.
        for (const Ag& a : ag)
            n += std::any_of(forms.begin(), forms.end(), [&](const Form& f) { return f.filer == m.forms[a.form].filer; });
        return n;
    };
    // Captures by reference because it calls countOf, which in turn reads ag and m.forms; all of
    // them live until the test ends.
    m.totals = [&](const std::vector<Form>& forms) {
        Decimal b1, b2;
        int perDiem = 0, reimbursed = 0, qualified = 0, chronic = 0, terminal = 0, noTin = 0;
        for (const Form& f : forms) {
            b1 += amountOf(f, "Box1Amt");
            b2 += amountOf(f, "Box2Amt");
            perDiem += ticked(f, "Box3Chk1");
            reimbursed += ticked(f, "Box3Chk2");
            qualified += ticked(f, "Box4Chk");
            chronic += ticked(f, "Box5Chk1");
            terminal += ticked(f, "Box5Chk2");
            noTin += textOf(f, "RcpTIN").empty();
        }
        // Slot numbers are not box numbers throughout: slot 3 holds the count of the second Box 5
        // check, while the Box 3 checks are in 16 and 17. Slot 14 has the number of transaction
        // rows.
        return std::map<std::string, std::string>{
            {"?TOTALFORBOX_1", pic("@N18.2", b1)},      {"?TOTALFORBOX_2", pic("@N18.2", b2)},
            {"?TOTALFORBOX_3", pic("@N7", terminal)},   {"?TOTALFORBOX_16", pic("@N7", perDiem)},
            {"?TOTALFORBOX_17", pic("@N7", reimbursed)}, {"?TOTALFORBOX_18", pic("@N7", qualified)},
            {"?TOTALFORBOX_19", pic("@N7", chronic)},   {"?TOTALFORBOX_20", pic("@N7", noTin)},
            {"?TOTALFORBOX_14", pic("@n9", countOf(forms))}};
    };
    const auto all = runMember(m, [&](kel::dict::DataBuilder& b, const std::vector<std::int64_t>& ids) {
        for (const Ag& a : ag) {
            Fields f = {{"Status", a.status}, {"Box1Amt", std::string(a.box1)}};
            // Leaving the field out, instead of storing a 0, gives the row with no date that the
            // last expected line needs.
            if (a.date) f.push_back({"AcctgDate", a.date});
            b.addTransaction("Ag1099Ltc", ids[a.form], a.seq, f);
        }
    });
    expectDetailAndTotals(m, all);

    // The lines come right under their form's detail band.
    std::vector<std::string> got;
    // Each detail band becomes "D" and each transaction row a line of sequence number, status text
    // and amount, so the list shows which form every row was printed under.
    for (const Band& b : all)
        if (b.band == "?DETAILBAND") got.push_back("D");
        else if (b.band == "?AG_DETAIL") got.push_back(b.text.at("?AG1099LTC:SEQID") + "|" + b.text.at("?AGDETAILSTAT") + "|" + b.text.at("?AG1099LTC:BOX1AMT"));
    // The status column shows the date, "*DELETED*" in its place for a deleted row, or nothing
    // when there is no date. The negative amount prints in parentheses.
    const std::vector<std::string> want = {"D", "D", "1|12/31/2009|300.00", "2|*DELETED*|200.00", "D", "1||(20.00)"};
    EXPECT_EQ(got, want);
    // The insured's line of the form that has one.
    EXPECT_EQ(only(all, "?DETAILBAND")[1].text.at("?INSUREDCITYSTATEZIP"), "Troy,  NY  12180");
}

}  // namespace
