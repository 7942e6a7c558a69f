// Form W-2 on the SQL database (GLO:UseSQL on), end to end through the router: each W-2 with its
// transaction rows under it and their count, the auxiliary amounts in the totals, the Box 12
// code totals of the whole run, and the selection of the e-file, state e-file, e-file log and
// W-3 / W-3c session modes. Expected values are computed here from the fixture.
#include <gtest/gtest.h>

#include <map>

#include "platform/dict/globals.h"
#include "platform/dict/tags.h"
#include "platform/querywizard/querywizard.h"
#include "reports/forms/formw2/formw2.h"
#include "tests/reports_members/member_run.h"

namespace {

using namespace kel::test::members;
using kel::test::Band;
namespace GLO = kel::dict::GLO;

// s and i fix which alternative of the field variant a fixture value takes, text or 64-bit
// integer. field() later tells the two apart, so an amount written as "50.00" stays text while a
// flag or an ID is a number.
std::string s(const char* v) { return std::string(v); }
std::int64_t i(std::int64_t v) { return v; }

// In the order the report lists them (order 25: filer, then TIN).
const std::vector<Form> kForms = {
    {1, {{"RcpTIN", s("111223333")}, {"PayerType", i(1)}, {"Box1Amt", s("50000.00")}, {"Box2Amt", s("7000.00")},
         {"Box12aStr", s("D")}, {"Box12aAmt", s("100.00")}, {"Box12bStr", s("")}, {"Box12bAmt", s("50.00")},
         {"AuxAmt1", s("1.10")}, {"AuxAmt2", s("2.20")}, {"AuxAmt3", s("3.30")}, {"AuxAmt4", s("4.40")},
         {"AuxStr3", s("RC77")}, {"SWState2", s("NJ")}, {"Box13Chk2", i(1)},
         {"SWState1", s("NY")}, {"SWIncomeAmt1", s("50000.00")}, {"SWWithheldAmt1", s("2000.00")}}},
    {1, {{"RcpTIN", s("APPLIED")}, {"RcpTinType", i(0)}, {"PayerType", i(3)}, {"Box1Amt", s("-12.50")},
         {"Box12aStr", s(" DD")}, {"Box12aAmt", s("500.00")}, {"AuxAmt4", s("-0.40")}, {"LWIncomeAmt1", s("20.00")}}},
    {2, {{"RcpTIN", s("333445555")}, {"PayerType", i(1)}, {"Box1Amt", s("900.00")}, {"Box12cStr", s("DD")},
         {"Box12cAmt", s("250.00")}, {"AuxAmt3", s("9.00")}, {"Box13Chk1", i(1)}}},
};

// Transaction rows: the form (index into kForms), then its fields.
struct Row {
    // Zero-based. runW2 swaps it for ids[form], so the IDs it is handed must stand in the order of
    // kForms.
    std::size_t form;
    kel::dict::Fields fields;
};
// Keep these grouped by form and in SeqID order: the e-file test compares the printed row bands
// with this list by position. The second form has no rows, which covers a W-2 with nothing under
// it, and the second row has Status 1, which covers a deleted row that still prints and still
// counts.
const std::vector<Row> kRows = {
    {0, {{"SeqID", i(1)}, {"Status", i(0)}, {"AcctgDate", i(76339)}, {"Box1Amt", s("25000.00")}, {"Box9Amt", s("0.00")},
         {"Box12aAmt", s("50.00")}, {"Box16Amt1", s("25000.00")}, {"AuxAmt2", s("1.10")}, {"AuxStr3", s("R1")},
         {"Box15Str2_1", s("NJ")}}},
    {0, {{"SeqID", i(2)}, {"Status", i(1)}, {"AcctgDate", i(76340)}, {"Box1Amt", s("25000.00")}, {"Box19Amt1", s("-3.00")}}},
    {2, {{"SeqID", i(1)}, {"Status", i(0)}, {"Box1Amt", s("900.00")}, {"Box8Amt", s("8.00")}}},
};

// Pairs the number at the end of a ?TOTALFORBOX_ control with the form field summed into it. Slots
// 9, 17, 29 and 31 are missing because totalsOf fills them by other means, and 12 to 15 because
// they belong to the Box 12 code line.
const std::pair<int, const char*> kSlots[] = {
    {1, "Box1Amt"},       {2, "Box2Amt"},         {3, "Box3Amt"},       {4, "Box4Amt"},         {5, "Box5Amt"},
    {6, "Box6Amt"},       {7, "Box7Amt"},         {8, "Box8Amt"},       {10, "Box10Amt"},       {11, "Box11Amt"},
    {19, "SWIncomeAmt1"}, {20, "SWWithheldAmt1"}, {21, "LWIncomeAmt1"}, {22, "LWWithheldAmt1"}, {23, "AuxAmt1"},
    {24, "AuxAmt2"},      {25, "AuxAmt3"},        {26, "AuxAmt4"}};

// Builds the expected texts of one totals band from the fixture alone. forms holds indexes into
// kForms; count is passed separately because the form count runs on across filers and so can
// exceed forms.size(). For forms 0 and 1, slot 1 is 50000.00 - 12.50 = 49987.50 and slot 26 is
// 4.40 - 0.40 = 4.00.
std::map<std::string, std::string> totalsOf(const std::vector<std::size_t>& forms, std::int64_t count) {
    std::map<std::string, std::string> out;
    for (const auto& [slot, field] : kSlots) {
        Decimal sum;
        for (std::size_t f : forms) sum += amountOf(kForms[f], field);
        out["?TOTALFORBOX_" + std::to_string(slot)] = pic(slot == 11 || slot >= 19 ? "@n18.2" : "@N18.2", sum);
    }
    out["?TOTALFORBOX_9"] = "0.00";  // shown, never added to
    std::int64_t applied = 0, rows = 0, retire = 0;
    for (std::size_t f : forms) {
        // A TIN that starts with a letter A, such as APPLIED, is counted as applied for: one for
        // filer 1, none for filer 2.
        applied += textOf(kForms[f], "RcpTIN").starts_with("A") ? 1 : 0;
        // Adds up the 0 or 1 flag itself. Only Box13Chk2 counts; the third form sets Box13Chk1 and
        // must leave this total at 0 for filer 2.
        retire += numberOf(kForms[f], "Box13Chk2");
        // Status is ignored, so the deleted row is included: 2 rows for filer 1, 1 for filer 2, 3
        // in all.
        for (const Row& r : kRows) rows += r.form == f ? 1 : 0;
    }
    out["?TOTALFORBOX_29"] = pic("@N7", applied);
    out["?TOTALFORBOX_17"] = pic("@N7", retire);
    out["?TOTALFORBOX_31"] = pic("@n9", rows);
    out["?TOTALFORMCOUNT"] = pic("@N7", count);
    return out;
}

// Returns the first field of that name as text, integers in decimal. A field that is absent gives
// an empty string, which callers read as "not set"; a stored empty string looks the same.
std::string field(const kel::dict::Fields& fields, const std::string& name) {
    for (const auto& [n, v] : fields)
        if (n == name) return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::to_string(std::get<std::int64_t>(v));
    return {};
}

// Runs Form W-2 over the shared fixture with the SQL switch on. The filters and tags are
// process-wide state, so they are put back around each test to keep one run from narrowing the
// selection of the next.
class FormW2SqlTest : public MemberRun {
protected:
    void SetUp() override {
        // The base goes first, so the values below stand whatever it sets up.
        MemberRun::SetUp();
        GLO::UseSQL = 1;
        GLO::FilterPayerType = 0;
        GLO::ActivePayerTypes.free();
    }
    void TearDown() override {
        GLO::FilterPayerType = 0;
        GLO::ActivePayerTypes.free();
        // The state e-file test tags forms; left in place, those tags would outlive it.
        kel::dict::ClearAllTags();
        MemberRun::TearDown();
    }
    // The forms of kForms with their transaction rows; `extra` gives further fields per form.
    std::vector<Band> runW2(const std::function<void(TypeRptJobParms&)>& tweak,
                            const std::vector<kel::dict::Fields>& extra = {},
                            const std::function<void(kel::dict::DataBuilder&, const std::vector<std::int64_t>&)>& more = {}) {
        // A copy, because kForms is also the source of the expected values and must not pick up
        // the extra fields.
        std::vector<Form> forms = kForms;
        // extra is matched to forms by position. A shorter list leaves the remaining forms as they
        // are, and surplus entries are ignored.
        for (std::size_t n = 0; n < extra.size() && n < forms.size(); ++n)
            forms[n].fields.insert(forms[n].fields.end(), extra[n].begin(), extra[n].end());
        return runForms("FormW2", 20, forms,
                        [&](kel::dict::DataBuilder& b, const std::vector<std::int64_t>& ids) {
                            ids_ = ids;
                            for (const Row& r : kRows) {
                                // The row can only be tied to its W-2 here, once the form's record
                                // ID exists; ParentTaxRecID carries that link.
                                kel::dict::Fields f = r.fields;
                                f.push_back({"ParentTaxRecID", ids[r.form]});
                                b.add("AgW2", f);
                            }
                            // An empty std::function throws when called, and most tests pass none.
                            // It runs after the transaction rows are in place.
                            if (more) more(b, ids);
                        },
                        tweak);
    }
    std::vector<std::int64_t> ids_;
};

TEST_F(FormW2SqlTest, EFileSessionListsEachW2WithItsTransactionRows) {
    // All three forms get XmitFormID 5, the same as SessionID, so the session covers the whole
    // fixture and the totals can be checked against every form.
    const auto all = runW2([](TypeRptJobParms& j) {
        j.ReportMode = 46;
        j.SessionID = 5;
        j.PrintTransactions = 1;
    }, {{{"XmitFormID", i(5)}}, {{"XmitFormID", i(5)}}, {{"XmitFormID", i(5)}}});
    ASSERT_EQ(kel::dict::GlobalResponse, kel::dict::RequestCompleted);

    // Each detail band is followed by its own rows, in SeqID order.
    std::vector<std::string> seq;
    // Drops headers and totals so that only the nesting of rows under forms is compared.
    for (const Band& b : all)
        if (b.band == "?DETAILBAND" || b.band == "?AG_DETAIL") seq.push_back(b.band);
    // The forms have 2, 0 and 1 rows, which gives two details in a row in the middle.
    EXPECT_EQ(seq, (std::vector<std::string>{"?DETAILBAND", "?AG_DETAIL", "?AG_DETAIL", "?DETAILBAND", "?DETAILBAND",
                                             "?AG_DETAIL"}));
    const auto rows = only(all, "?AG_DETAIL");
    // Fatal on mismatch, since the loop below indexes the printed rows by the size of kRows.
    ASSERT_EQ(rows.size(), kRows.size());
    for (std::size_t n = 0; n < kRows.size(); ++n) {
        const auto& f = kRows[n].fields;
        // Tested for empty before conversion, because std::stoll throws on an empty string and the
        // third row has no date. A missing date prints blank, whereas a missing amount prints
        // 0.00.
        const std::string date = field(f, "AcctgDate");
        expectTexts(rows[n],
                    {{"?AGW2:SEQID", field(f, "SeqID")},
                     {"?AGDETAILSTAT", field(f, "Status") == "1" ? "*DELETED*" : ""},
                     {"?AGW2:ACCTGDATE", date.empty() ? "" : pic("@D2", std::stoll(date))},
                     {"?AGW2:BOX1AMT", pic("@n16.2", Decimal::parse(field(f, "Box1Amt")))},
                     {"?AGW2:BOX19AMT1", field(f, "Box19Amt1").empty() ? "0.00" : pic("@n16.2", Decimal::parse(field(f, "Box19Amt1")))},
                     {"?AGW2:AUXAMT2", field(f, "AuxAmt2").empty() ? "0.00" : pic("@n16.2", Decimal::parse(field(f, "AuxAmt2")))},
                     {"?AGW2:AUXSTR3", field(f, "AuxStr3")},
                     {"?AGW2:BOX15STR2_1", field(f, "Box15Str2_1")}},
                    "row " + std::to_string(n + 1));
    }
    const auto details = only(all, "?DETAILBAND");
    ASSERT_EQ(details.size(), kForms.size());
    for (std::size_t n = 0; n < kForms.size(); ++n)
        expectTexts(details[n],
                    {{"?FORMW2:AUXAMT1", pic("@n16.2", amountOf(kForms[n], "AuxAmt1"))},
                     {"?FORMW2:AUXAMT4", pic("@n16.2", amountOf(kForms[n], "AuxAmt4"))},
                     {"?FORMW2:AUXSTR3", textOf(kForms[n], "AuxStr3")},
                     {"?FORMW2:SWSTATE2", textOf(kForms[n], "SWState2")}},
                    "form " + std::to_string(n + 1));
    EXPECT_EQ(details[1].text.at("?FORMW2:BOX12ASTR"), "DD");
    EXPECT_EQ(details[0].text.at("?FORMW2:BOX12BSTR"), "??");

    const auto totals = only(all, "?REPORTTOTALS");
    // One band for each of the two filers, then the grand totals. Amounts start afresh for each
    // filer but the form count does not: the bands show 2, 3 and 3, though filer 2 has a single
    // form.
    ASSERT_EQ(totals.size(), 3u);
    expectTexts(totals[0], totalsOf({0, 1}, 2), "filer 1");
    expectTexts(totals[1], totalsOf({2}, 3), "filer 2");
    expectTexts(totals[2], totalsOf({0, 1, 2}, 3), "grand totals");

    // Box 12 codes of both filers, once, before the grand totals: ?? 50, D 100, DD 750.
    const auto lines = only(all, "?BOX12LINE");
    ASSERT_EQ(lines.size(), 1u);
    expectTexts(lines[0], {{"?STRINGCODE1", "Code: ??"}, {"?TOTALFORBOX_12", "50.00"}, {"?STRINGCODE2", "Code: D "},
                           {"?TOTALFORBOX_13", "100.00"}, {"?STRINGCODE3", "Code: DD"}, {"?TOTALFORBOX_14", "750.00"},
                           {"?STRINGCODE4", ""}, {"?TOTALFORBOX_15", ""}},
                "codes");
    const auto header = only(all, "?PAGEHEADER");
    ASSERT_FALSE(header.empty());
    EXPECT_EQ(header[0].text.at("?STRINGTITLE"), "eFile Session Summary");
    EXPECT_EQ(header[0].text.at("?REPORTQUERY"), "All W-2 forms in eFile Session 5");
}

TEST_F(FormW2SqlTest, WithoutPrintTransactionsNoRowsAndNoCountLine) {
    // First pass: neither flag set, details print. Second pass: both set, and totals only wins
    // over the request for transactions.
    for (kel::rt::BYTE totalsOnly : {0, 1}) {
        SCOPED_TRACE(totalsOnly ? "totals only" : "detail");
        // The test framework calls SetUp and TearDown once around the whole test, so the second
        // run renews the fixture itself; the framework's final TearDown then matches this SetUp.
        if (totalsOnly) {
            TearDown();
            SetUp();
        }
        const auto all = runW2([&](TypeRptJobParms& j) {
            j.PrintTransactions = totalsOnly;  // totals only: asked for, but nothing but totals prints
            j.PrintTotalsOnly = totalsOnly;
        });
        EXPECT_TRUE(only(all, "?AG_DETAIL").empty());
        const auto totals = only(all, "?REPORTTOTALS");
        ASSERT_EQ(totals.size(), 3u);
        // In the detail pass the control is absent altogether. In the totals-only pass it is
        // present but reads 0 although three rows are stored: it counts rows listed, not rows on
        // file.
        EXPECT_EQ(totals[2].text.count("?TOTALFORBOX_31"), totalsOnly ? 1u : 0u) << "the count line is hidden";
        if (totalsOnly) {
            EXPECT_EQ(totals[2].text.at("?TOTALFORBOX_31"), "0");
        }
        // The code totals are gathered in both passes, whether or not details print.
        EXPECT_EQ(only(all, "?BOX12LINE").size(), 1u);
    }
}

// All three forms share return 4, so in modes 11 and 12 only FormStatus separates them: 3 goes to
// the W-3, 13 and 23 to the W-3c. In mode 9 the second form drops out because its log is 9, not 8.
TEST_F(FormW2SqlTest, SessionModesSelectTheirForms) {
    // Per form: e-file log 8 (mode 9), W-3 return 4 with its status (modes 11 and 12).
    const std::vector<kel::dict::Fields> extra = {
        {{"MagMediaLogID", i(8)}, {"ReturnID", i(4)}, {"FormStatus", i(3)}},
        {{"MagMediaLogID", i(9)}, {"ReturnID", i(4)}, {"FormStatus", i(13)}},
        {{"MagMediaLogID", i(8)}, {"ReturnID", i(4)}, {"FormStatus", i(23)}},
    };
    struct Case {
        const char* name;
        kel::rt::BYTE mode;
        std::vector<std::string> tins;  // formatted
        const char* title;
        const char* query;
    } cases[] = {
        {"e-file log", 9, {"111-22-3333", "333-44-5555"}, "eFile Log Summary", "All forms in Single eFile Log 8"},
        {"W-3 session: status 3", 11, {"111-22-3333"}, "Form W-3 Session Summary", "All forms in Form W-3 Session 4"},
        {"W-3c session: 13 or 23", 12, {"APPLIED", "333-44-5555"}, "Form W-3c Session Summary",
         "All forms in Form W-3c Session 4"},
        {"mode 10: the current filer's forms", 10, {"111-22-3333", "APPLIED"}, "Report Title (set in Embed)",
         "**UNKNOWN Report Mode: 10"},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already set up the first case; each later one needs a fresh fixture
        // before the forms are added again.
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        const auto all = runW2([&](TypeRptJobParms& j) {
            j.ReportMode = c.mode;
            // The same parameter is matched with a different field by mode: the log number in mode
            // 9, the return number in modes 11 and 12.
            j.SessionID = c.mode == 9 ? 8 : 4;
            // Set for every case, but only mode 10 is narrowed by it: modes 9 and 12 still list
            // 333-44-5555, which belongs to filer 2.
            GLO::FilterFilerID = 1;
            GLO::FilterPayerType = 0;
            GLO::ActivePayerTypes.free();
        }, extra);
        std::vector<std::string> tins;
        for (const Band& b : only(all, "?DETAILBAND")) tins.push_back(b.text.at("?FORMW2:RCPTIN"));
        EXPECT_EQ(tins, c.tins);
        const auto header = only(all, "?PAGEHEADER");
        ASSERT_FALSE(header.empty());
        EXPECT_EQ(header[0].text.at("?STRINGTITLE"), c.title);
        EXPECT_EQ(header[0].text.at("?REPORTQUERY"), c.query);
    }
}

// Both conditions are needed, and each excluded form fails just one: the second is tagged but for
// NJ, the third is for NY but untagged. That leaves the first form alone.
TEST_F(FormW2SqlTest, StateEFileSessionTakesTheSessionsTaggedFormsOfTheState) {
    // State session 6 holds forms 1 and 3 for NY and form 2 for NJ; only forms 1 and 2 are tagged.
    const auto all = runW2([](TypeRptJobParms& j) {
        j.ReportMode = 47;
        j.SessionID = 6;
        // Copies exactly two characters and writes no terminating zero.
        std::memcpy(j.FilterState, "NY", 2);
    }, {}, [](kel::dict::DataBuilder& b, const std::vector<std::int64_t>& ids) {
        const char* states[] = {"NY", "NJ", "NY"};
        for (std::size_t n = 0; n < ids.size(); ++n)
            b.add("MagLogSt", {{"MagLogID", i(60)}, {"SessionID", i(6)}, {"TaxRecID", ids[n]}, {"AgRecSeq", i(0)}, {"FormType", i(20)},
                               {"StateAbbr", s(states[n])}});
        // Tagging is done inside the callback because tags go by record ID, which is not known
        // before the forms are added.
        kel::dict::SETTAG::PTRM(20, static_cast<kel::rt::LONG>(ids[0]));
        kel::dict::SETTAG::PTRM(20, static_cast<kel::rt::LONG>(ids[1]));
    });
    std::vector<std::string> tins;
    for (const Band& b : only(all, "?DETAILBAND")) tins.push_back(b.text.at("?FORMW2:RCPTIN"));
    EXPECT_EQ(tins, (std::vector<std::string>{"111-22-3333"}));
    const auto header = only(all, "?PAGEHEADER");
    ASSERT_FALSE(header.empty());
    EXPECT_EQ(header[0].text.at("?STRINGTITLE"), "State eFile Session Summary");
}

// Needs no fixture or database: it parses the descriptor text held by the report member.
TEST(FormW2SqlDescriptor, SeventyFiveRowsInTheFormsOrder) {
    const std::string text(kel::reports::FormW2SqlMember().fieldDescriptor);
    const auto rows = kel::qw::parseFieldDescriptor(text);
    ASSERT_EQ(rows.size(), 75u);
    // Pins the length of the whole text, so an edit that changes it fails even in a row that is
    // not sampled below.
    EXPECT_EQ(text.size(), 4393u);
    struct Expect {
        // Counted from 1, hence the - 1 in the loop. The highest, 75, is within range because the
        // row count is asserted first.
        std::size_t item;
        const char* name;
        const char* description;
        const char* picture;
    } expect[] = {
        {1, "FormW2:FilerDept", "Filer Department code", "@s15"},
        {26, "FormW2:AcctgDate", "Tax Form Accounting Date", "@D2B"},
        {36, "FormW2:RcpName2", "Recipient Name Line 2", "@s40"},
        {54, "FormW2:Box11Chk", "Box 11 is Sec 457 checkbox", "@n3"},
        {73, "FormW2:LWLocality1", "Box 20 (1) Locality", "@s8"},
        {74, "FormW2:AuxAmt3", "Aux 3: State unemployment", "@n_12.2B"},
        {75, "FormW2:AuxAmt4", "Aux 4: State disability/SDI", "@n_12.2B"},
    };
    for (const Expect& e : expect) {
        const auto& r = rows[e.item - 1];
        EXPECT_EQ(r.QWFLDNAME.clip(), e.name) << e.item;
        EXPECT_EQ(r.QWFLDDESC.clip(), e.description) << e.item;
        EXPECT_EQ(r.QWFLDPICTURE.clip(), e.picture) << e.item;
    }
}

}  // namespace
