// Form 1042-S end to end: two filers through the router; the detail lines with the intermediary
// texts and the formatted payer, agent and intermediary TINs, voided forms printed, the totals
// slots and counts, the state breakdown per filer and for the run; report mode 13; the
// session-type rule and the intermediary texts as tables of cases.
#include <gtest/gtest.h>

#include "platform/dict/globals.h"
#include "platform/glo/glo.h"
#include "reports/forms/form1042s/form1042s.h"
#include "tests/reports_members/forms_ii_case.h"

namespace {

using namespace kel::test::forms_ii;
using kel::test::Band;
using kel::reports::Form1042SNqiAddress;
using kel::reports::Form1042SNqiName;
using kel::reports::Form1042SSessionTypeKeeps;

// Pairs each amount slot of the totals band with the form field summed into it. The slot is not
// the box number: Box5Amt goes to slot 3 and Box11Amt to slot 9. ExpectedTotals builds the control
// label from the slot, so a wrong pair compares a sum with another box's control.
const std::pair<int, const char*> kAmountSlots[] = {
    {2, "Box2Amt"}, {3, "Box5Amt"}, {4, "Box6Amt"}, {5, "Box7Amt"}, {6, "Box8Amt"},
    {7, "Box9Amt"}, {8, "Box10Amt"}, {9, "Box11Amt"}, {10, "SWWithheldAmt"},
};

// The tests address these forms by index and compare detail line i with form i, so the list has to
// stay in the order the report prints: by filer, then by TIN, a blank TIN first. A form added in
// the middle shifts the indexes used by hand below and the sets the totals are taken over.
std::vector<Form> Forms() {
    return {
        // Filer 1: a voided form without TIN (printed: the member has no void rule outside modes
        // 2 and 3), intermediary name line 2 alone, both chapter boxes; then a form with an
        // amendment number and formatted agent and intermediary TINs. Same state, two state IDs.
        {1, {{"RcpTIN", std::string("")}, {"Void", std::int64_t{1}}, {"Box2Amt", std::string("1000.00")},
             {"Box5Amt", std::string("100.00")}, {"Box6Amt", std::string("900.00")}, {"Box7Amt", std::string("300.00")},
             {"Box10Amt", std::string("300.00")}, {"SWWithheldAmt", std::string("50.00")}, {"SWState", std::string("NY")},
             {"SWStateID", std::string("B-77")}, {"Box3Chk", std::int64_t{1}}, {"Box4Chk", std::int64_t{1}},
             {"NqiName2", std::string("Harbor Nominees   ")}, {"NqiAdd1", std::string("5 Harbor Rd")},
             {"NqiCity", std::string("Toronto")}, {"NqiState", std::string("ON")}, {"NqiZip", std::string("M5V 1A1")},
             {"PayerTIN", std::string("123456789")}, {"PayerTinType", std::int64_t{1}}}},
        {1, {{"RcpTIN", std::string("111223333")}, {"Box2Amt", std::string("500.00")}, {"Box8Amt", std::string("12.34")},
             {"Box9Amt", std::string("1.00")}, {"Box11Amt", std::string("2.50")}, {"SWWithheldAmt", std::string("20.00")},
             {"SWState", std::string("NY")}, {"SWStateID", std::string("A-11")}, {"BoxNotEscrowChk", std::int64_t{1}},
             {"CorrSequenceNum", std::int64_t{1}}, {"PWAgentTIN", std::string("987654321")}, {"PWAgentTinType", std::int64_t{1}},
             {"NqiTIN", std::string("222334444")}, {"NqiTinType", std::int64_t{2}}}},
        // Filer 2: no state at all; a state the States file does not know, a chapter 4 box of 2.
        {2, {{"RcpTIN", std::string("333445555")}, {"Box2Amt", std::string("250.50")}, {"Box7Amt", std::string("25.05")}}},
        {2, {{"RcpTIN", std::string("444556666")}, {"Box2Amt", std::string("100.00")}, {"SWWithheldAmt", std::string("5.00")},
             {"SWState", std::string("ZZ")}, {"SWStateID", std::string("X")}, {"Box4Chk", std::int64_t{2}},
             {"DateCorrected", kNewYearsEve2009}}},
    };
}

// Works out one totals band from the forms it covers, so the same function serves a filer and the
// whole run. For filer 1, slot 2 is 1000.00 + 500.00 = 1500.00, slots 27, 28 and 29 are 1 each,
// slot 30 is 2 forms and slot 31 is 1 blank TIN. For the run, slot 2 is 1850.50 and slot 30 is 4.
std::map<std::string, std::string> ExpectedTotals(const std::vector<Form>& forms) {
    std::map<std::string, std::string> t;
    for (const auto& [slot, field] : kAmountSlots) t["?TOTALFORBOX_" + std::to_string(slot)] = pic("@N18.2", sum(forms, field));
    t["?TOTALFORBOX_27"] = pic("@N9", count(forms, [](const Form& f) { return numberOf(f, "Box3Chk") > 0; }));
    // Any value above zero counts, not just 1: the last form has 2 in Box4Chk, so filer 2's slot
    // 28 is 1 and the run's is 2.
    t["?TOTALFORBOX_28"] = pic("@N9", count(forms, [](const Form& f) { return numberOf(f, "Box4Chk") > 0; }));
    t["?TOTALFORBOX_29"] = pic("@N9", count(forms, [](const Form& f) { return numberOf(f, "BoxNotEscrowChk") > 0; }));
    t["?TOTALFORBOX_30"] = pic("@N9", static_cast<std::int64_t>(forms.size()));
    t["?TOTALFORBOX_31"] = pic("@N9", count(forms, [](const Form& f) { return blank(textOf(f, "RcpTIN")); }));
    return t;
}

class Form1042S : public FormsIITest {};

// The case sets no detail or totals functions. Everything is checked here by hand against the
// bands, in three passes: detail lines, totals bands, then the order of the state lines between
// the totals.
TEST_F(Form1042S, TwoFilersDetailTotalsAndStates) {
    MemberCase m;
    m.table = "Form1042S";
    m.formType = 22;
    m.forms = Forms();
    const auto all = runMember(m);

    const auto headers = only(all, "?PAGEHEADER");
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(headers[0].text.at("?STRINGTITLE"), "Print Session Summary");
    EXPECT_EQ(headers[0].text.at("?REPORTQUERY"), "All forms in Print Session " + std::to_string(kSession) + " (reset forms excluded)");
    const auto details = only(all, "?DETAILBAND");
    ASSERT_EQ(details.size(), 4u) << "the voided form prints";
    // Form i is expected on line i, which holds because the fixture is already in print order. The
    // last state, ZZ, prints as entered on the detail line; its "(not found)" text belongs to the
    // state lines.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(details[i].text.at("?FORM1042S:BOX2AMT"), pic("@n16.2", amountOf(m.forms[i], "Box2Amt"))) << i;
        EXPECT_EQ(details[i].text.at("?FORM1042S:SWSTATE"), textOf(m.forms[i], "SWState")) << i;
    }
    EXPECT_EQ(details[0].text.at("?NQINAME"), "Harbor Nominees");
    EXPECT_EQ(details[0].text.at("?NQIADDRESS"), "5 Harbor Rd\r\nToronto, ON M5V 1A1");
    // The TIN type chooses where the dashes go: type 1 gives two digits and seven (12-3456789),
    // type 2 gives three, two and four (222-33-4444, checked below for the intermediary).
    EXPECT_EQ(details[0].text.at("?FORM1042S:PAYERTIN"), "12-3456789");
    EXPECT_EQ(details[1].text.at("?FORM1042S:PWAGENTTIN"), "98-7654321");
    EXPECT_EQ(details[1].text.at("?FORM1042S:NQITIN"), "222-33-4444");
    EXPECT_EQ(details[1].text.at("?NQINAME"), "");
    // The amendment number and its prompt show only from 1 up.
    EXPECT_EQ(details[0].text.count("?STRINGAMENDMENT"), 0u);
    // A hidden control is missing from the band's texts altogether, so the check is for a count of
    // 0. A lookup with at() would throw here instead of giving an empty text.
    EXPECT_EQ(details[0].text.count("?FORM1042S:CORRSEQUENCENUM"), 0u);
    EXPECT_EQ(details[1].text.at("?STRINGAMENDMENT"), "Amendment number:");
    EXPECT_EQ(details[1].text.at("?FORM1042S:CORRSEQUENCENUM"), "1");
    // The fourth form is the one with a DateCorrected in the fixture, and that date is what brings
    // up the correction text.
    EXPECT_EQ(details[3].text.at("?TYPEOFCORRECTION"), "* Has corrections *");

    const auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 3u) << "filer 1, filer 2, grand totals";
    // One set of forms for each totals band, in print order. Sums carried over from filer 1 into
    // filer 2 would show at once: slot 2 of the second band has to be 350.50, not 1850.50.
    const std::vector<std::vector<Form>> sets = {{m.forms[0], m.forms[1]}, {m.forms[2], m.forms[3]}, m.forms};
    for (std::size_t i = 0; i < 3; ++i)
        for (const auto& [label, want] : ExpectedTotals(sets[i]))
            EXPECT_EQ(totals[i].text.at(label), want) << "totals band " << i + 1 << " " << label;

    // The state lines: after each filer's totals, then the run's rows after the grand totals,
    // in order of state and state ID; a blank state first.
    std::vector<std::string> lines;
    // Flattens the bands into one list, with "|" standing for a totals band, so a single
    // comparison checks the state rows' texts, their order and which totals they follow. The other
    // bands are skipped.
    for (const Band& b : all)
        if (b.band == "?REPORTTOTALS") lines.push_back("|");
        else if (b.band == "?STATEDETAIL")
            lines.push_back(b.text.at("?STATEDISPLAY") + " " + b.text.at("?STATEQ:STATEID") + " " + b.text.at("?STATEQ:INCOMEAMT") +
                            " " + b.text.at("?STATEQ:WITHHELDAMT") + " " + b.text.at("?STATEQ:ITEMCOUNT"));
    // Rows are grouped by state and state ID together, so New York gives two rows, and A-11 comes
    // before B-77 although the B-77 form prints first. The two blanks after "(not specified)"
    // surround an empty state ID. No key is shared by the two filers, so the run's rows repeat the
    // filers' figures, merged into one order.
    const std::vector<std::string> want = {
        "|", "NY - New York A-11 500.00 20.00 1", "NY - New York B-77 1,000.00 50.00 1",
        "|", "(not specified)  250.50 0.00 1", "ZZ - (not found) X 100.00 5.00 1",
        "|", "(not specified)  250.50 0.00 1", "NY - New York A-11 500.00 20.00 1", "NY - New York B-77 1,000.00 50.00 1",
        "ZZ - (not found) X 100.00 5.00 1"};
    EXPECT_EQ(lines, want);
}

// Mode 13 picks forms by ReturnID. The two forms differ in it by one, so a run that ignored the
// field would print two detail lines instead of one.
TEST_F(Form1042S, Mode13IsTheForm1042TSession) {
    MemberCase m;
    m.table = "Form1042S";
    m.formType = 22;
    m.forms = {{1, {{"RcpTIN", std::string("111223333")}, {"ReturnID", std::int64_t{kSession}}}},
               {1, {{"RcpTIN", std::string("222334444")}, {"ReturnID", std::int64_t{kSession + 1}}}}};
    const auto all = runMember(m, {}, [](TypeRptJobParms& j) { j.ReportMode = 13; });
    EXPECT_EQ(only(all, "?DETAILBAND").size(), 1u);
    const auto headers = only(all, "?PAGEHEADER");
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(headers[0].text.at("?STRINGTITLE"), "Form 1042-T Session Summary");
    EXPECT_EQ(headers[0].text.at("?REPORTQUERY"), "All forms in Form 1042-T Session " + std::to_string(kSession));
}

// Mode 2: statuses 0, 10 and 20 of the current filer, then the session-type rule; session type 0
// keeps voided, pro-rata and correction forms alike.
TEST_F(Form1042S, Mode2StatusesAndSessionType) {
    // The database is built by hand rather than through runMember because the same six forms are
    // run five times, with a different session type each time.
    kel::dict::DataBuilder b;
    auto filer = b.addFiler("Acme Lending", "123456789");
    b.begin();
    struct Row {
        std::int64_t status, voided, proRata, parent;
    };
    // The first four rows have a pending status and one trait each: plain, voided, pro-rata,
    // correction. The last two are plain forms with statuses 30 and 105. They would pass session
    // types 0 and 1, so their absence from the counts shows that the status rule works by itself.
    const Row rows[] = {{0, 0, 0, 0}, {10, 1, 0, 0}, {20, 0, 1, 0}, {0, 0, 0, 99}, {30, 0, 0, 0}, {105, 0, 0, 0}};
    int n = 0;
    for (const Row& r : rows)
        b.addForm("Form1042S", filer,
                  {{"RcpTIN", std::to_string(100000000 + ++n)}, {"FormStatus", r.status}, {"Void", r.voided},
                   {"FormIsProRata", r.proRata}, {"CorrectionParentID", r.parent}, {"Box2Amt", std::string("1.00")}});
    b.commit();
    // The filer is handed over through the global filter and not through the job, so it has to be
    // set before the first run.
    kel::dict::GLO::FilterFilerID = static_cast<kel::rt::LONG>(filer);
    TypeRptJobParms j = job(2);
    j.FormType = 22;
    j.SuppressNoRecsMsg = 1;
    // Expected number of detail lines by session type: 0 keeps all four pending rows, 1 the plain
    // one, 4 the pro-rata one, 2 the correction. Type 5 wants a form that is both correction and
    // pro-rata, and no row is both, hence 0. The first pair is spelled out because the element
    // type of the list is deduced from it.
    for (const auto& [type, forms] : {std::pair{0, 4u}, {1, 1u}, {4, 1u}, {2, 1u}, {5, 0u}}) {
        kel::dict::GLO::FilterSessionType = static_cast<kel::rt::BYTE>(type);
        const auto all = run(j);
        EXPECT_EQ(only(all, "?DETAILBAND").size(), forms) << "session type " << type;
        // With no forms the header is not looked at, since at(0) on an empty list would throw.
        if (forms == 0) continue;
        EXPECT_EQ(only(all, "?PAGEHEADER").at(0).text.at("?REPORTQUERY"),
                  "All PENDING " + kel::glo::GetSessionType(static_cast<kel::rt::BYTE>(type), 0) + " Forms");
    }
    // The filter is global and the loop leaves it at 5, so it is put back to 0 for whatever runs
    // next.
    kel::dict::GLO::FilterSessionType = 0;
}

// Checks the session-type rule by itself, without a database, including combinations that the run
// above has no rows for.
TEST(Form1042SSessionType, WhichFormsPass) {
    struct Case {
        int type;
        bool correction, proRata, voided, keeps;
    };
    // Type 1 keeps forms with none of the three traits. Type 4 needs pro-rata and refuses
    // corrections and voids. Types 2 and 3 need a correction that is not pro-rata, types 5 and 6
    // one that is, and for these four a void makes no difference. Types 0 and 7 stand for values
    // without a rule and keep everything.
    const Case cases[] = {
        {1, false, false, false, true}, {1, false, false, true, false}, {1, false, true, false, false}, {1, true, false, false, false},
        {4, false, true, false, true},  {4, false, true, true, false},  {4, false, false, false, false}, {4, true, true, false, false},
        {2, true, false, false, true},  {3, true, false, true, true},   {2, true, true, false, false},  {3, false, false, false, false},
        {5, true, true, false, true},   {6, true, true, true, true},    {5, true, false, false, false}, {6, false, true, false, false},
        {0, true, true, true, true},    {7, false, false, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Form1042SSessionTypeKeeps(c.type, c.correction, c.proRata, c.voided), c.keeps)
            << "type " << c.type << " correction " << c.correction << " pro-rata " << c.proRata << " void " << c.voided;
}

TEST(Form1042SIntermediary, NameAndAddressTexts) {
    EXPECT_EQ(Form1042SNqiName("", "Second only  ", ""), "Second only");
    EXPECT_EQ(Form1042SNqiName("A Bank", "", "c/o Trust"), "A Bank\r\nc/o Trust");
    // Three lines of 40 and two line breaks of two characters make 124, so a size of 120 shows
    // that the text is cut to its limit.
    EXPECT_EQ(Form1042SNqiName(std::string(40, 'x'), std::string(40, 'y'), std::string(40, 'z')).size(), 120u);
    // The blank second address line leaves no empty line behind, and the comma belongs between
    // city and state.
    EXPECT_EQ(Form1042SNqiAddress("1 Quay St", "", "Sydney", "NS", "2000"), "1 Quay St\r\nSydney, NS 2000");
    EXPECT_EQ(Form1042SNqiAddress("", "", "", "ON", "K1A"), "ON K1A") << "no separator while the text is blank";
    EXPECT_EQ(Form1042SNqiAddress("", "", "", "", "K1A"), "K1A");
    EXPECT_EQ(Form1042SNqiAddress("", "", "", "", ""), "");
}

// Splits the descriptor by hand: the byte A6 closes a field and AB closes an item. Both are
// terminators and not separators, so the last field and the last item must be closed as well.
TEST(Form1042SFieldList, CountryFieldsFirstAndTheKinds) {
    const std::string_view text = kel::reports::Form1042SMember().fieldDescriptor;
    std::vector<std::vector<std::string>> items;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\xAB') {
            std::vector<std::string> fields;
            std::size_t f = start;
            // f is where the current field begins. After the last A6 it stands just past that
            // byte, which is the position of the closing AB, so f equal to i means that no text is
            // left over in the item.
            for (std::size_t k = start; k < i; ++k)
                if (text[k] == '\xA6') {
                    fields.emplace_back(text.substr(f, k - f));
                    f = k + 1;
                }
            EXPECT_EQ(f, i) << "every field is closed";
            items.push_back(fields);
            start = i + 1;
        }
    ASSERT_EQ(items.size(), 124u);
    EXPECT_EQ(items[0][2], "COU:CountryCode");
    EXPECT_EQ(items[5][0], "0- all programs, 5- W2, 6- 1042s");
    EXPECT_EQ(items[6][2], "Form1042S:FilerDept");
    EXPECT_EQ(items[123][2], "Form1042S:SWState");
    // Field 6, the control, is looked at before field 5, the data type. Check boxes and drop lists
    // have a data type too and would otherwise be counted as texts or numbers. The four counts add
    // up to the 124 items.
    int texts = 0, numbers = 0, checks = 0, drops = 0;
    for (const auto& it : items) {
        ASSERT_EQ(it.size(), 9u);
        if (it[6] == "2") ++checks;
        else if (it[6] == "3") ++drops;
        else if (it[5] == "1") ++texts;
        else ++numbers;
    }
    EXPECT_EQ(texts, 64);
    EXPECT_EQ(numbers, 44);
    EXPECT_EQ(checks, 12);
    EXPECT_EQ(drops, 4);
}

}  // namespace
