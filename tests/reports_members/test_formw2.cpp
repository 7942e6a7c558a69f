// Form W-2 without the SQL back end, end to end through the router: the detail blocks, the
// totals of each filer and of the run, and the Box 12 code totals after the last filer's totals;
// then the payer-type filter and its choice at start-up, the W-3 and W-3c session modes, the
// control-number order, and the Box 12 block's lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/dict/globals.h"
#include "platform/glo/glo.h"
#include "platform/querywizard/querywizard.h"
#include "reports/forms/formw2/formw2.h"
#include "tests/reports_members/member_run.h"

namespace {

using namespace kel::test::members;
using kel::test::Band;
namespace GLO = kel::dict::GLO;

// As the fixture values need exact types, s makes a std::string and i a std::int64_t out of a
// plain literal.
std::string s(const char* v) { return std::string(v); }
std::int64_t i(std::int64_t v) { return v; }

// In the order the report lists them (order 25: filer, then TIN).
const std::vector<Form> kForms = {
    {1, {{"RcpTIN", s("111223333")}, {"RcpControlNo", s("CTL-0001-ABCDEFGH")}, {"PayerType", i(1)}, {"Box1Amt", s("50000.00")},
         {"Box2Amt", s("7000.00")}, {"Box3Amt", s("50000.00")}, {"Box4Amt", s("3100.00")}, {"Box12aStr", s("D")},
         {"Box12aAmt", s("100.00")}, {"Box12bStr", s("")}, {"Box12bAmt", s("50.00")}, {"Box13Chk2", i(1)},
         {"SWState1", s("NY")}, {"SWStateID1", s("NY-1")}, {"SWIncomeAmt1", s("50000.00")}, {"SWWithheldAmt1", s("2000.00")}}},
    {1, {{"RcpTIN", s("222334444")}, {"PayerType", i(3)}, {"Box1Amt", s("1.25")}, {"Box5Amt", s("5.00")}, {"Box6Amt", s("6.00")},
         {"Box7Amt", s("7.00")}, {"Box8Amt", s("8.00")}, {"Box10Amt", s("10.00")}, {"Box11Amt", s("-11.00")},
         {"Box12aStr", s(" DD")}, {"Box12aAmt", s("500.00")}, {"Box13Chk1", i(1)}, {"Box13Chk3", i(1)},
         {"LWIncomeAmt2", s("40.00")}, {"LWWithheldAmt2", s("4.00")}, {"SWIncomeAmt2", s("30.00")}, {"SWWithheldAmt2", s("3.00")},
         {"LWIncomeAmt1", s("20.00")}, {"LWWithheldAmt1", s("2.00")}}},
    {2, {{"RcpTIN", s("333445555")}, {"PayerType", i(1)}, {"Box1Amt", s("900.00")}, {"Box12cStr", s("DD")},
         {"Box12cAmt", s("250.00")}, {"Box12dStr", s("d")}, {"Box12dAmt", s("1.00")}, {"Box13Chk2", i(1)}}},
};

// Slots of the amount totals and the fields they sum. Slots 12 to 15 are missing because the Box
// 12 lines use them, and 16 to 18 because they hold the Box 13 counts. From 19 on, the first state
// and locality pairs come before the second ones.
const std::pair<int, const char*> kSlots[] = {
    {1, "Box1Amt"},       {2, "Box2Amt"},         {3, "Box3Amt"},       {4, "Box4Amt"},         {5, "Box5Amt"},
    {6, "Box6Amt"},       {7, "Box7Amt"},         {8, "Box8Amt"},       {10, "Box10Amt"},       {11, "Box11Amt"},
    {19, "SWIncomeAmt1"}, {20, "SWWithheldAmt1"}, {21, "LWIncomeAmt1"}, {22, "LWWithheldAmt1"}, {23, "SWIncomeAmt2"},
    {24, "SWWithheldAmt2"}, {25, "LWIncomeAmt2"}, {26, "LWWithheldAmt2"}};

// Slot 11 and the state and local slots use the small-n picture and the rest the capital one, so a
// new slot needs its place in this rule as well as in kSlots.
std::string pictureOfSlot(int slot) {
    if (slot == 11 || slot >= 19) return "@n18.2";
    return "@N18.2";
}

// Expected totals of a group of forms. The count is passed in because it runs on over the filers,
// whereas the sums belong to the group: Box 1 is 50,001.25 for filer 1 and 50,901.25 for the run.
std::map<std::string, std::string> totalsOf(const std::vector<Form>& forms, std::int64_t count) {
    std::map<std::string, std::string> out;
    for (const auto& [slot, field] : kSlots) {
        Decimal sum;
        for (const Form& f : forms) sum += amountOf(f, field);
        out["?TOTALFORBOX_" + std::to_string(slot)] = pic(pictureOfSlot(slot), sum);
    }
    const std::pair<int, const char*> checks[] = {{16, "Box13Chk1"}, {17, "Box13Chk2"}, {18, "Box13Chk3"}};
    for (const auto& [slot, field] : checks) {
        std::int64_t n = 0;
        // Adds up the stored values instead of counting checks, which is the same thing as long as
        // the fixture uses just 0 and 1 in these fields.
        for (const Form& f : forms) n += numberOf(f, field);
        out["?TOTALFORBOX_" + std::to_string(slot)] = pic(slot == 16 ? "@n7" : "@N7", n);
    }
    // Slot 29 counts the TINs that begin with the letter A. The main fixture has none and expects
    // 0; the applied-for test checks a count of 1 with a literal.
    std::int64_t applied = 0;
    for (const Form& f : forms) applied += textOf(f, "RcpTIN").starts_with("A") ? 1 : 0;
    out["?TOTALFORBOX_29"] = pic("@N7", applied);
    out["?TOTALFORMCOUNT"] = pic("@N7", count);
    return out;
}

// The Box 12 block as the test expects it from the forms: per code (left-justified, "??" for a
// blank code with an amount), in the order of the codes' characters.
std::vector<std::pair<std::string, Decimal>> codesOf(const std::vector<Form>& forms) {
    std::map<std::string, Decimal> sums;
    for (const Form& f : forms)
        for (char c : std::string("abcd")) {
            std::string code = textOf(f, std::string("Box12") + c + "Str");
            const Decimal amount = amountOf(f, std::string("Box12") + c + "Amt");
            const auto b = code.find_first_not_of(' ');
            if (b == std::string::npos && amount == Decimal()) continue;
            code = b == std::string::npos ? "??" : code.substr(b);
            // Pads a one-letter code to two characters after the leading blanks are cut, so " DD"
            // becomes "DD" and "D" becomes "D" with a blank. Without the padding the keys would
            // not match the two-character code texts the report prints.
            code.resize(2, ' ');
            sums[code] += amount;
        }
    return {sums.begin(), sums.end()};
}

// The code lines of a run: "Code: X |amount" per filled position.
std::vector<std::string> codeLines(const std::vector<Band>& all) {
    std::vector<std::string> out;
    for (const Band& b : all) {
        if (b.band != "?BOX12LINE") continue;
        std::string line;
        // A line has four positions whose amounts sit in slots 12 to 15, hence 11 + k. An unused
        // position has no entry in the map; find turns that into an empty part where at would
        // throw, so each line always has four parts.
        for (int k = 1; k <= 4; ++k) {
            auto c = b.text.find("?STRINGCODE" + std::to_string(k));
            auto a = b.text.find("?TOTALFORBOX_" + std::to_string(11 + k));
            line += (c == b.text.end() ? "" : c->second) + "|" + (a == b.text.end() ? "" : a->second) + ";";
        }
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> expectedLines(const std::vector<std::pair<std::string, Decimal>>& codes) {
    std::vector<std::string> out;
    // Lays the codes out four to a line and fills the last line with empty positions. Five codes
    // give two lines, the second with one code and three empty parts.
    for (std::size_t n = 0; n < codes.size(); n += 4) {
        std::string line;
        for (std::size_t k = 0; k < 4; ++k) {
            if (n + k < codes.size()) {
                // Both characters: a one-letter code keeps its trailing blank.
                line += "Code: " + codes[n + k].first + "|" + pic(k < 2 ? "@N18.2B" : "@n18.2B", codes[n + k].second) + ";";
            } else {
                line += "|;";
            }
        }
        out.push_back(line);
    }
    // A run without any code still prints one line, with "No Codes" in the first position and no
    // amount.
    if (codes.empty()) out.push_back("No Codes|;|;|;|;");
    return out;
}

// Runs the W-2 member with the payer-type globals in a known state. Tests that need several runs
// use freshCase between them, and the payer-type list is filled only by the tests that want one.
class FormW2Test : public MemberRun {
protected:
    void SetUp() override {
        MemberRun::SetUp();
        GLO::UseSQL = 0;  // the router sends W-2 here only without the SQL back end
        GLO::FilterPayerType = 0;
        GLO::ActivePayerTypes.free();
    }
    // The globals are cleared again because a run can write to them: choosing a payer type at
    // start-up stores it in FilterPayerType. UseSQL goes back to 1 so that later tests don't
    // inherit the setting made for this form.
    void TearDown() override {
        GLO::FilterPayerType = 0;
        GLO::ActivePayerTypes.free();
        GLO::UseSQL = 1;
        MemberRun::TearDown();
    }
    std::vector<Band> runW2(const std::vector<Form>& forms, const std::function<void(TypeRptJobParms&)>& tweak = {}) {
        return runForms("FormW2", 20, forms, {}, tweak);
    }
    // Leaves out page headers, page footers and detail bands, so the result shows just how totals,
    // code lines and page breaks follow one another and does not depend on how many forms fill a
    // page.
    static std::vector<std::string> bandSequence(const std::vector<Band>& all) {
        std::vector<std::string> out;
        for (const Band& b : all)
            if (b.band != "?PAGEHEADER" && b.band != "?PAGEFOOTER" && b.band != "?DETAILBAND") out.push_back(b.band);
        return out;
    }
    // A case of a table on a database of its own.
    void freshCase(bool first) {
        // The first case uses the database the framework's SetUp has just made. Later cases close
        // it and open another, so forms from the case before are not listed again. SetUp also
        // resets the filter globals, so a case must set its own after this call.
        if (first) return;
        TearDown();
        SetUp();
    }
    // Appends one record per code by filling the buffer and adding it. It does not clear the list
    // first, so repeated calls build it up and an empty list adds nothing.
    static void activePayerTypes(std::initializer_list<kel::rt::BYTE> codes) {
        for (kel::rt::BYTE c : codes) {
            GLO::ActivePayerTypes.buffer.PayerType = c;
            GLO::ActivePayerTypes.add();
        }
    }
};

TEST_F(FormW2Test, TwoFilersWithBox12CodeTotals) {
    const auto all = runW2(kForms);
    const auto details = only(all, "?DETAILBAND");
    ASSERT_EQ(details.size(), kForms.size());
    for (std::size_t n = 0; n < kForms.size(); ++n) {
        const Form& f = kForms[n];
        // Expected texts of one form. The control number is cut to ten characters, so the first
        // form shows CTL-0001-A. The payer-type choice covers just the two codes in this fixture,
        // 1 as 941 and 3 as 943; another code would need its own text.
        std::map<std::string, std::string> want = {
            {"?FORMW2:RCPCONTROLNO", textOf(f, "RcpControlNo").substr(0, 10)},
            {"?DISPPAYERTYPE", numberOf(f, "PayerType") == 1 ? "941" : "943"},
            {"?FORMW2:BOX3AMT", pic("@n16.2", amountOf(f, "Box3Amt"))},
            {"?FORMW2:BOX11AMT", pic("@n16.2", amountOf(f, "Box11Amt"))},
            {"?FORMW2:SWSTATE1", textOf(f, "SWState1")},
            {"?FORMW2:BOX13CHK1", check(f, "Box13Chk1")},
            {"?FORMW2:BOX13CHK3", check(f, "Box13Chk3")},
            {"?FORMW2:LWWITHHELDAMT2", pic("@n16.2", amountOf(f, "LWWithheldAmt2"))},
        };
        for (const char* box : {"Box1Amt", "Box2Amt", "Box4Amt", "Box8Amt"}) {
            std::string label = std::string("?FORMW2:") + box;
            // The cast to unsigned char comes first because toupper is undefined for a negative
            // char value.
            for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            want[label] = pic("@N16.2", amountOf(f, box));
        }
        expectTexts(details[n], want, "form " + std::to_string(n + 1));
    }
    // A blank code with an amount shows as "??"; a code stored after a blank is shown left-justified.
    EXPECT_EQ(details[0].text.at("?FORMW2:BOX12BSTR"), "??");
    // The detail shows the code without the leading blank it is stored with, in line with the key
    // the code totals use.
    EXPECT_EQ(details[1].text.at("?FORMW2:BOX12ASTR"), "DD");

    const auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 3u);
    expectTexts(totals[0], totalsOf(ofFiler(kForms, 1), 2), "filer 1");
    // The count runs on over the filers; the box totals are the filer's own.
    expectTexts(totals[1], totalsOf(ofFiler(kForms, 2), 3), "filer 2");
    expectTexts(totals[2], totalsOf(kForms, 3), "grand totals");

    // The block covers the whole run and sits between the last filer's totals and the grand totals.
    const auto seq = bandSequence(all);
    // Filer 1's totals are followed straight by a page break; the Box 12 title and line come once,
    // after filer 2's totals. The grand totals start on a page of their own.
    const std::vector<std::string> want = {"?REPORTTOTALS", "?PAGEBREAK", "?REPORTTOTALS", "?BOX12TITLE", "?BOX12LINE",
                                           "?ERRORLINE", "?PAGEBREAK",    "?REPORTTOTALS"};
    EXPECT_EQ(seq, want);
    const auto codes = codesOf(kForms);
    ASSERT_EQ(codes.size(), 4u);  // ??, D, DD (both filers), d: one full line, ?? first
    EXPECT_EQ(codes.front().first, "??");
    // DD appears on one form of each filer, 500.00 and 250.00, so a block restarted per filer
    // could not produce the expected 750.00.
    EXPECT_EQ(codeLines(all), expectedLines(codes));
}

TEST_F(FormW2Test, Box12Lines) {
    // Builds a form of filer 1 from up to four code and amount pairs, which go to Boxes 12a to 12d
    // in turn. More than four pairs would run beyond the letters available.
    auto form = [](std::vector<std::pair<const char*, const char*>> entries) {
        Form f{1, {{"RcpTIN", s("111223333")}, {"PayerType", i(1)}}};
        const char letters[] = "abcd";
        for (std::size_t k = 0; k < entries.size(); ++k) {
            f.fields.push_back({std::string("Box12") + letters[k] + "Str", s(entries[k].first)});
            f.fields.push_back({std::string("Box12") + letters[k] + "Amt", s(entries[k].second)});
        }
        return f;
    };
    struct Case {
        const char* name;
        std::vector<Form> forms;
        std::size_t lines;
    } cases[] = {
        {"no entries", {form({})}, 1},
        {"blank code and zero amount skipped", {form({{"", "0.00"}})}, 1},
        {"code with zero amount listed blank", {form({{"W", "0.00"}, {"E", "5.00"}})}, 1},
        {"four codes one line", {form({{"A", "1.00"}, {"B", "2.00"}, {"C", "3.00"}, {"E", "4.00"}})}, 1},
        {"five codes two lines", {form({{"A", "1.00"}, {"B", "2.00"}, {"C", "3.00"}, {"E", "4.00"}}), form({{"F", "5.00"}})}, 2},
        {"DD and D kept apart, DD summed", {form({{"DD", "500.00"}, {"D", "10.00"}}), form({{"DD", "250.00"}})}, 1},
        {"digits before ?? before letters", {form({{"", "7.00"}, {"Z", "1.00"}, {"1", "2.00"}})}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing addresses tells whether this is the first element, which works because the
        // loop takes the cases by reference.
        freshCase(&c == &cases[0]);
        const auto all = runW2(c.forms);
        // The title must appear once in each case, including those where no code is left to list.
        EXPECT_EQ(only(all, "?BOX12TITLE").size(), 1u);
        EXPECT_EQ(only(all, "?BOX12LINE").size(), c.lines);
        EXPECT_EQ(codeLines(all), expectedLines(codesOf(c.forms)));
    }
    // The order of the characters as stored: '1' < '?' < 'Z'.
    freshCase(false);
    const auto all = runW2({form({{"", "7.00"}, {"Z", "1.00"}, {"1", "2.00"}})});
    ASSERT_EQ(codeLines(all).size(), 1u);
    // A literal line for one case, so that the order and the text format don't rest on the two
    // helpers alone. The fourth position is empty and leaves just its separators.
    EXPECT_EQ(codeLines(all)[0], "Code: 1 |2.00;Code: ??|7.00;Code: Z |1.00;|;");
}

// The code totals are compared as well as the grand totals, since both are gathered from forms
// whose detail bands are not printed.
TEST_F(FormW2Test, TotalsOnlyStillCoverEveryForm) {
    const auto all = runW2(kForms, [](TypeRptJobParms& j) { j.PrintTotalsOnly = 1; });
    EXPECT_TRUE(only(all, "?DETAILBAND").empty());
    const auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 3u);
    expectTexts(totals[2], totalsOf(kForms, 3), "grand totals");
    EXPECT_EQ(codeLines(all), expectedLines(codesOf(kForms)));
}

TEST_F(FormW2Test, PreviewerPrintToPdfNowWritesTheFile) {
    const std::string pdf = (dir_ / "w2.pdf").string();
    // Scripts the answers to the three dialogs on the way to the file: the previewer's button, the
    // file name and the PDF options. OpenAfter and HardCopy are off, so the run ends with the
    // file.
    answer(R"([{"id":"preview.action","button":"Print to PDF now"},
               {"id":"report.pdfname","path":")" + pdf + R"("},
               {"id":"glo.pdfoptions","fields":{"Version":"1.7","Encryption":"None","OpenAfter":"0","HardCopy":"0"}}])");
    runW2(kForms, [](TypeRptJobParms& j) { j.PreviewMode = 1; });
    EXPECT_EQ(kel::dict::GlobalResponse, kel::dict::RequestCompleted);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string txt = (dir_ / "w2.txt").string();
    // Needs the pdftotext program on the path; without it the command returns non-zero and the
    // test fails here. The -layout option keeps text that stands on one line of the page together,
    // which the search for "Code: DD" depends on.
    ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + txt + "'").c_str()), 0);
    std::ifstream in(txt);
    // The extra parentheses around the first iterator keep the compiler from reading this line as
    // the declaration of a function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 750.00 is the DD total over both filers, so finding it shows that the code block reached the
    // file with its sums and not just with its headings.
    for (const char* want : {"Form W-2", "Box 12 Totals by Code", "Code: DD", "750.00", "Grand Totals for Session", "111-22-3333"})
        EXPECT_NE(text.find(want), std::string::npos) << want;
}

TEST_F(FormW2Test, AppliedForTinsAndCorrectionText) {
    // The first form is itself a correction, the second has a correction date, and the third is
    // void. The third TIN also begins with A, so a void form that slipped into the totals would
    // raise the applied-for count to 2.
    std::vector<Form> forms = {
        {1, {{"RcpTIN", s("APPLIED")}, {"RcpTinType", i(0)}, {"PayerType", i(1)}, {"CorrectionParentID", i(99)},
             {"TypeOfCorrection", i(1)}, {"Corrected", i(0)}}},
        {1, {{"RcpTIN", s("")}, {"PayerType", i(1)}, {"DateCorrected", i(76339)}}},
        {1, {{"RcpTIN", s("AVOIDED")}, {"RcpTinType", i(0)}, {"PayerType", i(1)}, {"Void", i(1)}}},  // never listed
    };
    const auto all = runW2(forms);
    const auto details = only(all, "?DETAILBAND");
    ASSERT_EQ(details.size(), 2u);
    // Order 25: the blank TIN sorts first.
    EXPECT_EQ(details[0].text.at("?FORMW2:RCPTIN"), "");
    EXPECT_EQ(details[0].text.at("?TYPEOFCORRECTION"), "* Has corrections *");
    // The expected wording is taken from the shared text function for type 1, so this line checks
    // which text is chosen and that nothing is put in front of it.
    EXPECT_EQ(details[1].text.at("?TYPEOFCORRECTION"), kel::glo::GetCorrType(1, "", "", "", 0));  // no "C - " prefix
    const auto totals = only(all, "?REPORTTOTALS");
    // With a single filer there is one totals band, not a filer band followed by grand totals.
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(totals[0].text.at("?TOTALFORBOX_29"), "1");  // the blank TIN adds nothing
}

// Three forms that differ in payer type show from the listed TINs which filter was applied. The
// cases also check what is left in FilterPayerType, since a type taken at start-up is stored
// there.
TEST_F(FormW2Test, PayerTypeFilter) {
    const std::vector<Form> forms = {{1, {{"RcpTIN", s("111223333")}, {"PayerType", i(3)}, {"FormStatus", i(0)}}},
                                     {1, {{"RcpTIN", s("222334444")}, {"PayerType", i(5)}, {"FormStatus", i(0)}}},
                                     {1, {{"RcpTIN", s("333445555")}, {"PayerType", i(7)}, {"FormStatus", i(0)}}}};
    struct Case {
        const char* name;
        kel::rt::BYTE mode;
        kel::rt::BYTE filterPayerType;
        std::vector<kel::rt::BYTE> active;
        const char* answers;
        std::vector<std::string> listed;  // the TINs, formatted
        kel::rt::BYTE payerTypeAfter;
    } cases[] = {
        {"mode 2 keeps the filter's payer type", 2, 5, {}, "[]", {"222-33-4444"}, 5},
        {"mode 8 (print session) ignores it", 8, 5, {}, "[]", {"111-22-3333", "222-33-4444", "333-44-5555"}, 5},
        {"one active payer type is taken without asking", 2, 0, {7}, "[]", {"333-44-5555"}, 7},
        {"two active payer types: the user chooses", 2, 0, {3, 5}, R"([{"id":"glo.payertype","index":0}])", {"111-22-3333"}, 3},
        {"session mode neither asks nor tests", 8, 0, {3, 5}, "[]", {"111-22-3333", "222-33-4444", "333-44-5555"}, 0},
        {"cancelled choice ends the report", 2, 0, {}, R"([{"id":"glo.payertype","cancel":true}])", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshCase(&c == &cases[0]);
        GLO::FilterPayerType = c.filterPayerType;
        GLO::ActivePayerTypes.free();
        activePayerTypes({});
        // Fills the list one code at a time in the order given, which is the order the scripted
        // choice refers to: index 0 of 3 and 5 picks 3, and only the form with payer type 3 is
        // listed.
        for (kel::rt::BYTE a : c.active) activePayerTypes({a});
        answer(c.answers);
        const auto all = runW2(forms, [&](TypeRptJobParms& j) {
            j.ReportMode = c.mode;
            GLO::FilterFilerID = 1;
        });
        std::vector<std::string> listed;
        for (const Band& b : only(all, "?DETAILBAND")) listed.push_back(b.text.at("?FORMW2:RCPTIN"));
        EXPECT_EQ(listed, c.listed);
        // In mode 2 the single active type 7 is written back without a question. In mode 8 the
        // variable keeps its value: a 5 stays 5 although all three forms are listed, and a 0 stays
        // 0.
        EXPECT_EQ(GLO::FilterPayerType, c.payerTypeAfter);
        if (c.listed.empty()) {
            // A cancelled choice must end the run before anything prints, so not even a page
            // header may be there.
            EXPECT_TRUE(all.empty());
        }
    }
}

TEST_F(FormW2Test, W3SessionsAndControlNumberOrder) {
    auto f = [](const char* tin, std::int64_t returnID, std::int64_t status, const char* control) {
        return Form{1, {{"RcpTIN", s(tin)}, {"PayerType", i(1)}, {"ReturnID", returnID}, {"FormStatus", status},
                        {"RcpControlNo", s(control)}}};
    };
    // With session 4, the form with ReturnID 9 tests the session condition and the one with status
    // 5 the status condition. Control letters run C, B, A against the TIN order, so TIN order and
    // control-number order can't be mistaken for each other.
    const std::vector<Form> forms = {f("111223333", 4, 3, "C"), f("222334444", 4, 13, "B"), f("333445555", 4, 23, "A"),
                                     f("444556666", 9, 3, "D"), f("555667777", 4, 5, "E")};
    struct Case {
        const char* name;
        kel::rt::BYTE mode, order;
        std::vector<std::string> controls;
        const char* title;
        const char* query;
    } cases[] = {
        {"W-3 session: status 3 only", 11, 25, {"C"}, "Form W-3 Session Summary", "All forms in Form W-3 Session 4"},
        {"W-3c session: status 13 or 23", 12, 25, {"B", "A"}, "Form W-3c Session Summary", "All forms in Form W-3c Session 4"},
        {"control number order", 12, 26, {"A", "B"}, "Form W-3c Session Summary", "All forms in Form W-3c Session 4"},
        {"mode 10 keeps the filer's forms", 10, 25, {"C", "B", "A", "D", "E"}, "Report Title (set in Embed)",
         "**UNKNOWN Report Mode: 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshCase(&c == &cases[0]);
        const auto all = runW2(forms, [&](TypeRptJobParms& j) {
            j.ReportMode = c.mode;
            // The session number is matched against the forms' ReturnID. Mode 11 then leaves C,
            // mode 12 leaves B and A, and mode 10 applies no session condition and lists all five,
            // including the one from ReturnID 9.
            j.SessionID = 4;
            j.ReportOrder = c.order;
            GLO::FilterFilerID = 1;  // mode 10 keeps the filer condition
        });
        std::vector<std::string> controls;
        for (const Band& b : only(all, "?DETAILBAND")) controls.push_back(b.text.at("?FORMW2:RCPCONTROLNO"));
        // Compares the list in order, not as a set: the two mode 12 cases select the same two
        // forms and differ only in their sequence, B, A by TIN and A, B by control number.
        EXPECT_EQ(controls, c.controls);
        const auto header = only(all, "?PAGEHEADER");
        ASSERT_FALSE(header.empty());
        EXPECT_EQ(header[0].text.at("?STRINGTITLE"), c.title);
        EXPECT_EQ(header[0].text.at("?REPORTQUERY"), c.query);
        if (c.order == 26) {
            EXPECT_EQ(header[0].text.at("?STRINGSUBTITLE"), "Report Order: Control No., then Last Name");
        }
    }
}

}  // namespace

namespace {

// Checks the number of entries and then names at both ends and in between, so that fields
// exchanged or moved past these places are noticed even when the count of 80 still holds.
TEST(FormW2Descriptor, EightyRowsInTheFormsOrder) {
    const std::string_view text = kel::reports::FormW2Member().fieldDescriptor;
    const auto rows = kel::qw::parseFieldDescriptor(std::string(text));
    ASSERT_EQ(rows.size(), 80u);
    EXPECT_EQ(rows[0].QWFLDNAME.clip(), "FormW2:FilerDept");
    EXPECT_EQ(rows[28].QWFLDNAME.clip(), "FormW2:RcpControlNo");
    EXPECT_EQ(rows[53].QWFLDNAME.clip(), "FormW2:Box11Chk");
    EXPECT_EQ(rows[53].QWFLDOPTIONS.clip(), "Box 11 Chk");
    EXPECT_EQ(rows[79].QWFLDNAME.clip(), "FormW2:LWLocality2");
    EXPECT_EQ(rows[79].QWFLDPICTURE.clip(), "@s8");
}

}  // namespace
