// Form 1098-F end to end: two filers through the router; the detail blocks with the Box 8 codes
// side by side, each filer's totals (its form count and missing TINs in totals slots) and the run
// totals, against what the fixture says; the runs without detail and with a barcode; the query
// wizard's list of 90 items, every one a column of the form table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/dict/builder.h"
#include "platform/dict/dict.h"
#include "platform/querywizard/querywizard.h"
#include "reports/forms/form1098f/form1098f.h"
#include "tests/reports_members/member_fixture.h"
#include "tests/reports_members/member_run.h"

namespace {

using namespace kel::test::members;
using kel::test::Band;

constexpr std::int64_t kNewYearsEve2009 = 76339;

// In the order the report lists them: filer, then TIN.
const std::vector<Form> kForms = {
    {1, {{"RcpTIN", std::string("")}, {"RcpAccount", std::string("ACCT-0123456789-ABCDEFGHI")}, {"Box1Amt", std::string("1500.00")},
         {"Box2Amt", std::string("1000.00")}, {"Box3Amt", std::string("500.00")}, {"Box4Date", kNewYearsEve2009},
         {"Box5Str", std::string("Superior Court of Albany County")}, {"Box6Str", std::string("CV-2009-114")},
         {"Box7Str", std::string("State v. Acme Lending")}, {"Box8Str1", std::string("X")}, {"Box8Str3", std::string("X")}}},
    {1, {{"RcpTIN", std::string("111223333")}, {"Box1Amt", std::string("-25.50")}, {"Box3Amt", std::string("-25.50")}}},
    {2, {{"RcpTIN", std::string("   ")}, {"Box2Amt", std::string("0.01")}}},
    {2, {{"RcpTIN", std::string("333445555")}, {"Box1Amt", std::string("99999999.99")}, {"Box2Amt", std::string("12.34")},
         {"Box8Str2", std::string("A")}, {"Box8Str8", std::string("H")}}},
};

// Puts the first character of each of the eight codes in its own position, with a blank for an
// empty code, then trims both ends. For the last form the positions give " A     H", which becomes
// "A     H"; the blanks inside stay because they show which codes are set.
std::string box8(const Form& f) {
    std::string s;
    for (int i = 1; i <= 8; ++i) {
        const std::string c = textOf(f, "Box8Str" + std::to_string(i));
        s += c.empty() ? ' ' : c[0];
    }
    // The band log holds a control's text without surrounding blanks.
    const auto b = s.find_first_not_of(' ');
    // With no codes at all there is no first character to start from, and substr at npos would
    // throw, so the empty text is returned directly.
    return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The expected texts of one detail block. The account is cut to 20 characters: the first form's 25
// become ACCT-0123456789-ABCD.
std::map<std::string, std::string> detailOf(const Form& f) {
    return {
        {"?FORM1098F:RCPACCOUNT", textOf(f, "RcpAccount").substr(0, 20)},
        {"?FORM1098F:BOX1AMT", pic("@N(18.2)", amountOf(f, "Box1Amt"))},
        {"?FORM1098F:BOX2AMT", pic("@N(18.2)", amountOf(f, "Box2Amt"))},
        {"?FORM1098F:BOX3AMT", pic("@N(18.2)", amountOf(f, "Box3Amt"))},
        {"?FORM1098F:BOX4DATE", pic("@d17b", numberOf(f, "Box4Date"))},
        {"?FORM1098F:BOX5STR", textOf(f, "Box5Str")},
        {"?FORM1098F:BOX6STR", textOf(f, "Box6Str")},
        {"?FORM1098F:BOX7STR", textOf(f, "Box7Str")},
        {"?BOX8CODES", box8(f)},
    };
}

// Here slot and box number agree for the three amounts, so field name and label are built from the
// same number. The form count and the missing TINs take slots 30 and 31. Every figure covers just
// the given forms, the form count included, so no count of earlier filers is passed in. Filer 1's
// slot 1 is 1500.00 - 25.50 = 1474.50.
std::map<std::string, std::string> totalsOf(const std::vector<Form>& forms) {
    std::map<std::string, std::string> out;
    for (int box = 1; box <= 3; ++box) {
        Decimal sum;
        for (const Form& f : forms) sum += amountOf(f, "Box" + std::to_string(box) + "Amt");
        out["?TOTALFORBOX_" + std::to_string(box)] = pic("@N(20.2)", sum);
    }
    std::int64_t noTin = 0;
    // Adds 1 for a TIN without any non-blank character, which covers the empty TIN of filer 1 and
    // the three blanks of filer 2.
    for (const Form& f : forms) noTin += textOf(f, "RcpTIN").find_first_not_of(' ') == std::string::npos;
    out["?TOTALFORBOX_30"] = pic("@N9", static_cast<std::int64_t>(forms.size()));
    out["?TOTALFORBOX_31"] = pic("@N9", noTin);
    return out;
}

class Form1098FTest : public MemberRun {
protected:
    // Fixes the table and the form type, 47, for both tests. The tweak receives the job's
    // parameters to change what a case needs; by default it is empty and the job stays as runForms
    // makes it.
    std::vector<Band> run1098F(const std::vector<Form>& forms, const std::function<void(TypeRptJobParms&)>& tweak = {}) {
        return runForms("Form1098F", 47, forms, {}, tweak);
    }
};

// Works in two steps: each band against the texts computed from the fixture, then literal texts
// for the cases where the layout matters, such as blanks between codes and the parentheses round a
// negative amount.
TEST_F(Form1098FTest, TwoFilersDetailAndTotals) {
    const auto all = run1098F(kForms);

    const auto details = only(all, "?DETAILBAND");
    ASSERT_EQ(details.size(), kForms.size());
    for (std::size_t i = 0; i < kForms.size(); ++i) expectTexts(details[i], detailOf(kForms[i]), "form " + std::to_string(i + 1));
    // What the fixture shows: codes 1 and 3 with a blank between, no codes at all, a negative box.
    EXPECT_EQ(details[0].text.at("?BOX8CODES"), "X X");
    EXPECT_EQ(details[1].text.at("?BOX8CODES"), "");
    // The parentheses in the picture @N(18.2) stand for the minus sign.
    EXPECT_EQ(details[1].text.at("?FORM1098F:BOX1AMT"), "(25.50)");
    EXPECT_EQ(details[3].text.at("?BOX8CODES"), "A     H") << "code 2 and code 8, five blanks between";

    const auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 3u) << "filer 1, filer 2, grand totals";
    expectTexts(totals[0], totalsOf(ofFiler(kForms, 1)), "filer 1");
    expectTexts(totals[1], totalsOf(ofFiler(kForms, 2)), "filer 2");
    expectTexts(totals[2], totalsOf(kForms), "grand totals");
    EXPECT_EQ(totals[1].text.at("?TOTALFORBOX_30"), "2") << "a filer counts its own forms only";
    EXPECT_EQ(totals[2].text.at("?TOTALFORBOX_31"), "2") << "an empty and an all-blank TIN";
    // The control must be absent from the band, not merely empty, so the label itself is counted.
    for (const Band& t : totals) EXPECT_EQ(t.text.count("?TOTALFORMCOUNT"), 0u) << "the layout counts in slot 30";
}

// Runs that differ from the plain one in one option: the totals never change.
TEST_F(Form1098FTest, TotalsOnlyAndBarcode) {
    struct Case {
        const char* name;
        bool totalsOnly;
        const char* barcode;
    };
    // A barcode with a character Code 39 cannot write ('#') leaves the barcode out, not the report.
    for (const Case c : {Case{"totals only", true, ""}, Case{"barcode asked for", false, "SB12345"},
                         Case{"barcode Code 39 cannot write", false, "SB#12345"}}) {
        SCOPED_TRACE(c.name);
        // All the cases run inside one test, and the fixture was already set up for it. Each round
        // therefore takes that set-up down and makes a new one, so that it loads the forms into a
        // fresh database. The last set-up is taken down by the test framework.
        TearDown();
        SetUp();
        const auto all = run1098F(kForms, [&](TypeRptJobParms& j) {
            j.PrintTotalsOnly = c.totalsOnly ? 1 : 0;
            j.ValidationMode = 1;
            // Writes at most the size of the field, closing zero included, so a longer barcode
            // would be cut and not run over the next member.
            std::snprintf(j.Barcode, sizeof j.Barcode, "%s", c.barcode);
        });
        // The barcode cases must print every detail line, including the one whose barcode cannot
        // be written.
        EXPECT_EQ(only(all, "?DETAILBAND").size(), c.totalsOnly ? 0u : kForms.size());
        // Validation is switched on for every case, so without these checks its error bands could
        // still appear in a run that should hold totals alone.
        if (c.totalsOnly) {
            EXPECT_TRUE(only(all, "?ERRORINFO").empty());
            EXPECT_TRUE(only(all, "?ERRORLINE").empty());
        }
        const auto totals = only(all, "?REPORTTOTALS");
        ASSERT_EQ(totals.size(), 3u);
        expectTexts(totals[0], totalsOf(ofFiler(kForms, 1)), "filer 1");
        expectTexts(totals[2], totalsOf(kForms), "grand totals");
        // Neither barcode control may show up in any band, and this is expected of all three
        // cases, the one with a writable barcode too.
        for (const Band& b : all) {
            EXPECT_EQ(b.text.count("?TBARCODE"), 0u) << b.band;
            EXPECT_EQ(b.text.count("?STRINGSBRPT"), 0u) << b.band;
        }
    }
}

// The function under test returns eight characters every time, blanks at the ends included. The
// helper box8 above trims them because it is compared with the band log.
TEST(Form1098FBox8, CodesKeepTheirPositions) {
    using Codes = std::array<std::string, 8>;
    // An empty code and a blank one both leave a blank, and of a longer code such as "XY" the
    // first character is taken, so that the codes after it keep their places.
    const struct {
        Codes codes;
        const char* text;
    } cases[] = {
        {{"1", "", "3", "", "", "", "", ""}, "1 3     "},
        {{"", "", "", "", "", "", "", ""}, "        "},
        {{" ", "B", " ", "", "", "", "", "H"}, " B     H"},
        {{"A", "B", "C", "D", "E", "F", "G", "H"}, "ABCDEFGH"},
        {{"XY", "", "", "", "", "", "", ""}, "X       "},
    };
    for (const auto& c : cases) EXPECT_EQ(kel::reports::Form1098FBox8Codes(c.codes), c.text);
}

// The query wizard's list: 90 items of ten fields (the last empty), each naming a column of the
// form table; a few items as the form gives them.
TEST(Form1098FFieldList, NinetyItemsOfTheTable) {
    // No form is added: the database is needed for its table definitions, against which the names
    // in the list are checked.
    kel::dict::DataBuilder b;
    kel::testing::startFixture("form1098f_fields", b);
    b.commit();
    const auto& m = kel::reports::Form1098FMember();
    EXPECT_EQ(m.queryLabel, "FORM1098F");
    const auto entries = kel::qw::parseFieldDescriptor(m.fieldDescriptor);
    ASSERT_EQ(entries.size(), 90u);
    const kel::dict::TableDef* table = kel::dict::Database::current().table("Form1098F");
    // Stops the test here when the table is missing, because the loop below goes through this
    // pointer.
    ASSERT_NE(table, nullptr);
    for (const auto& e : entries) {
        // The name must begin with "Form1098F:", which is 10 characters long; what follows, from
        // position 10 on, is the column to look up. The prefix is asserted first, so the substr
        // cannot start past the end of a shorter name.
        const std::string name(e.QWFLDNAME.clip());
        ASSERT_EQ(name.rfind("Form1098F:", 0), 0u) << name;
        EXPECT_NE(table->column(name.substr(10)), nullptr) << name;
    }
    // The items as texts: the wizard's entry keeps 40 characters of a description.
    const std::string_view text = m.fieldDescriptor;
    // Cuts the raw text into items a second time, independently of the parser, to reach the full
    // descriptions. Item 31's description, for one, is longer than the 40 characters an entry
    // keeps.
    std::vector<std::string_view> items;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\xAB') {
            items.push_back(text.substr(start, i - start));
            // Nine A6 bytes split an item into ten fields. A missing one would shift the fields
            // after it, so that a type could be read as a length.
            EXPECT_EQ(std::count(items.back().begin(), items.back().end(), '\xA6'), 9) << items.back();
            start = i + 1;
        }
    EXPECT_EQ(start, text.size()) << "the last item is closed too";
    // Both lists must have 90 elements before the loop below indexes them with the same number.
    ASSERT_EQ(items.size(), 90u);
    struct Want {
        std::size_t item;  // 1-based
        const char *field, *picture;
        int length, type, control;
        const char *description, *options;
    };
    // A sample that covers the three control kinds and several lengths and pictures. In the
    // options of item 43 each text is followed by its stored value after "#", so type 1 is the EIN
    // and type 2 the SSN. Item 45 begins with a blank that belongs to the text and must survive
    // the parser.
    for (const Want& w : {Want{43, "Form1098F:RcpTinType", "@n1B", 1, 2, 3, "Tin type/format (blank=?,1=EIN,2=SSN)",
                               "Unformatted|#0|EIN (nn-nnnnnnn)|#1|SSN (nnn-nn-nnnn)|#2"},
                          Want{45, "Form1098F:RcpAddressType", "@s1", 1, 1, 3, "Recipient Address Type (blank, C or O)", " U.S.A.|Canada|Other"},
                          Want{61, "Form1098F:TinStatus", "@n-7", 2, 2, 1, "TIN validation status code", ""},
                          Want{8, "Form1098F:DateDeleted", "@n-14", 4, 2, 1, "Date the form was deleted for keeping accurate record counts", ""},
                          Want{10, "Form1098F:TimeLastEdit", "@T7B", 4, 2, 1, "TimeLastEdit", ""},
                          Want{76, "Form1098F:Box1Amt", "@n_13.2", 12, 2, 1, "Box 1 Amount", ""},
                          Want{79, "Form1098F:Box4Date", "@d2B", 4, 2, 1, "Box 4: Date of order/agreement", ""},
                          Want{82, "Form1098F:Box7Str", "@s40", 40, 1, 1, "Box 7: Name or description of matter/suit/agreement", ""},
                          Want{90, "Form1098F:Box8Str8", "@s1", 1, 1, 1, "Box 8: Code #8", ""},
                          Want{31, "Form1098F:MagGenAsCFS", "@n3", 1, 2, 2, "Flags if record was generated into mag file with State CFS code",
                               "Designated as CFS in Federal File"}}) {
        SCOPED_TRACE(w.item);
        // The item numbers in the table count from 1, the vectors from 0.
        const auto& e = entries[w.item - 1];
        EXPECT_EQ(e.QWFLDNAME.clip(), w.field);
        EXPECT_EQ(e.QWFLDPICTURE.clip(), w.picture);
        EXPECT_EQ(e.QWFLDLENGTH, w.length);
        EXPECT_EQ(e.QWFLDDATATYPE, w.type);
        EXPECT_EQ(e.QWFLDCONTROL, w.control);
        EXPECT_EQ(e.QWFLDOPTIONS.clip(), std::string(w.options));
        const std::string_view item = items[w.item - 1];
        // The description is everything before the first A6 and is compared whole here, not in the
        // shortened form of the entry.
        EXPECT_EQ(item.substr(0, item.find('\xA6')), w.description);
    }
    // This test has no fixture class to clean up after it, so it undoes startFixture itself.
    kel::testing::resetThread();
}

}  // namespace
