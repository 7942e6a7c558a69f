// Form 1099-INT end to end: jobs of report mode 8 through the router over two filers; the detail
// blocks, the transaction lines under their forms, the totals of each filer and of the run and
// the state breakdowns, against what the fixture says; then the options that change what is
// listed (SQL database off, PrintTransactions 0, PrintTotalsOnly, one filer).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "reports/base/job_record.h"
#include "platform/dict/globals.h"
#include "reports/forms/form1099int/form1099int.h"
#include "tests/reports_members/member_run.h"

namespace {

using namespace kel::test::members;
using kel::test::Band;

constexpr std::int64_t kNewYearsEve2009 = 76339;  // 31 December 2009

// In the order the report lists them: filer, then TIN.
const std::vector<Form> kForms = {
    {1, {{"RcpTIN", std::string("   ")}, {"RcpAccount", std::string("INT-0000111122223333444XY")}, {"Box1Amt", std::string("100.00")},
         {"Box2Amt", std::string("2.00")}, {"Box7Str", std::string("ABCDEFGHIJKLMNOPQRST")}, {"TinNotice", std::int64_t{1}},
         {"FatcaChk", std::int64_t{1}}, {"XtraIntType", std::int64_t{2}}, {"SWState", std::string("NY")},
         {"SWStateID", std::string("NY-1")}, {"SWWithheldAmt", std::string("5.00")}}},
    {1, {{"RcpTIN", std::string("111223333")}, {"Box3Amt", std::string("3.00")}, {"Box4Amt", std::string("4.00")},
         {"Box8Amt", std::string("8.00")}, {"Box10Amt", std::string("10.00")}, {"Box12Amt", std::string("12.00")},
         {"Box13Amt", std::string("-13.00")}, {"BoxCUSIP", std::string("123456789AB")}, {"SWState", std::string("NY")},
         {"SWStateID", std::string("NY-1")}, {"SWWithheldAmt", std::string("10.00")}}},
    {2, {{"RcpTIN", std::string("")}, {"Box1Amt", std::string("1.25")}, {"Box5Amt", std::string("5.00")},
         {"Box6Amt", std::string("6.00")}, {"Box9Amt", std::string("9.00")}, {"Box11Amt", std::string("11.00")}}},
    {2, {{"RcpTIN", std::string("333445555")}, {"Box1Amt", std::string("50.00")}, {"SWState", std::string("XX")},
         {"SWStateID", std::string("X-9")}, {"SWWithheldAmt", std::string("2.50")}}},
};

// One transaction row to be written under a form. A status of 1 makes the line print *DELETED* in
// place of its date, and a date of 0 means that no date is stored at all.
struct Row {
    // Zero-based position in kForms, not a record ID; runInt looks up the real ID when it writes
    // the row.
    std::size_t form;
    std::int64_t seq, status, date;
    const char* box1;
    const char* box7;
    const char* state;
};
// Three rows under the first form (the second deleted, the third without a date), one under the
// third; the third form's row lies right after the first form's rows.
const std::vector<Row> kRows = {{0, 1, 0, kNewYearsEve2009, "60.00", "CANADA", "NY"},
                                {0, 2, 1, kNewYearsEve2009, "30.00", "", "NY"},
                                {0, 3, 0, 0, "10.00", "", ""},
                                {2, 1, 0, kNewYearsEve2009, "1.25", "", "CA"}};

// Works out the texts of one detail block from the fixture form, keyed by the label of the printed
// control.
std::map<std::string, std::string> detailOf(const Form& f) {
    // The account and Box 7 are cut to the width that prints: the 25 characters of the first
    // form's account become "INT-0000111122223333", and its Box 7 ends at P. Box 12 is kept out of
    // the loop below because its picture differs, with a B that blanks a zero.
    std::map<std::string, std::string> out = {
        {"?FORM1099INT:RCPACCOUNT", textOf(f, "RcpAccount").substr(0, 20)},
        {"?FORM1099INT:BOX7STR", textOf(f, "Box7Str").substr(0, 16)},
        {"?FORM1099INT:BOX12AMT", pic("@n16.2B", amountOf(f, "Box12Amt"))},
        {"?FORM1099INT:BOXCUSIP", textOf(f, "BoxCUSIP")},
        {"?FORM1099INT:SWSTATE", textOf(f, "SWState")},
        {"?FORM1099INT:SWSTATEID", textOf(f, "SWStateID")},
        {"?FORM1099INT:XTRAINTTYPE", check(f, "XtraIntType")},
        {"?FORM1099INT:FATCACHK", check(f, "FatcaChk")},
        {"?FORM1099INT:TINNOTICE", check(f, "TinNotice")},
    };
    for (const char* field : {"Box1Amt", "Box2Amt", "Box3Amt", "Box4Amt", "Box5Amt", "Box6Amt", "Box8Amt", "Box9Amt", "Box10Amt",
                              "Box11Amt", "Box13Amt", "SWWithheldAmt"}) {
        std::string label = std::string("?FORM1099INT:") + field;
        // The labels are upper case while the field names are mixed, so "Box1Amt" becomes
        // "BOX1AMT". The cast to unsigned char is needed because toupper is undefined for negative
        // char values.
        for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // There is no B here, so an amount that the form lacks is expected as a printed zero. The
        // bracketed picture also has a negative value to show, the -13.00 in Box 13 of the second
        // form.
        out[label] = pic("@N(18.2)", amountOf(f, field));
    }
    return out;
}

// `listed`: the number of transaction lines the forms' filer(s) printed.
std::map<std::string, std::string> totalsOf(const std::vector<Form>& forms, std::int64_t listed) {
    std::map<std::string, std::string> out;
    // The slot numbers mostly follow the box numbers, but 7 is left out because Box 7 holds text,
    // and the state withholding goes to slot 15.
    const std::pair<int, const char*> boxes[] = {{1, "Box1Amt"},   {2, "Box2Amt"},   {3, "Box3Amt"},   {4, "Box4Amt"},  {5, "Box5Amt"},
                                                 {6, "Box6Amt"},   {8, "Box8Amt"},   {9, "Box9Amt"},   {10, "Box10Amt"}, {11, "Box11Amt"},
                                                 {12, "Box12Amt"}, {13, "Box13Amt"}, {15, "SWWithheldAmt"}};
    for (const auto& [slot, field] : boxes) {
        // Starts again at zero for each slot. Over all forms slot 1 comes to 100.00 + 1.25 + 50.00
        // = 151.25, and slot 15 to 5.00 + 10.00 + 2.50 = 17.50.
        Decimal sum;
        for (const Form& f : forms) sum += amountOf(f, field);
        out["?TOTALFORBOX_" + std::to_string(slot)] = pic("@N(20.2)", sum);
    }
    std::int64_t noTin = 0, notices = 0, noncontractual = 0, fatca = 0;
    for (const Form& f : forms) {
        // An empty TIN and one of spaces both give npos, and the comparison adds 1 for each. The
        // fixture has one of either kind, so the run counts two.
        noTin += textOf(f, "RcpTIN").find_first_not_of(' ') == std::string::npos;
        notices += numberOf(f, "TinNotice");
        // Counts forms, not values: the XtraIntType of 2 in the first form adds 1. The notice and
        // FATCA lines add the field itself, which works because the fixture sets those to 1.
        noncontractual += numberOf(f, "XtraIntType") != 0;
        fatca += numberOf(f, "FatcaChk");
    }
    out["?TOTALFORBOX_30"] = pic("@n9", static_cast<std::int64_t>(forms.size()));
    out["?TOTALFORBOX_31"] = pic("@n9", noTin);
    out["?TOTALFORBOX_32"] = pic("@n9", notices);
    out["?TOTALFORBOX_33"] = pic("@n9", noncontractual);
    // The number of lines can't be worked out from the forms, since it depends on the options of
    // the job; that is why the caller passes it in.
    out["?TOTALFORBOX_34"] = pic("@n9", listed);
    out["?TOTALFORBOX_35"] = pic("@n9", fatca);
    return out;
}

// Goes from the row to its form and from there to the filer, which gives 3 for filer 1 and 1 for
// filer 2. Deleted rows count too.
std::int64_t rowsOf(int filer) {
    std::int64_t n = 0;
    for (const Row& r : kRows) n += kForms[r.form].filer == filer;
    return n;
}

// Expected breakdown of a set of forms: a title and a heading mark, then one line for each pair of
// state and state ID. The map sorts by that pair, so a blank state comes first, then NY, then XX.
// Filer 1 gives a single line, "NY - New York|NY-1|0.00|15.00|2".
std::vector<std::string> stateLinesOf(const std::vector<Form>& forms) {
    std::map<std::pair<std::string, std::string>, std::pair<Decimal, int>> rows;
    for (const Form& f : forms) {
        // The first access creates the entry with a zero amount and a zero count, so a new pair
        // needs no special case.
        auto& r = rows[{textOf(f, "SWState"), textOf(f, "SWStateID")}];
        r.first += amountOf(f, "SWWithheldAmt");
        r.second += 1;
    }
    // A state used in kForms must have its name here, or at() below throws.
    const std::map<std::string, std::string> names = {{"", "(not specified)"}, {"NY", "NY - New York"}, {"XX", "XX - (not found)"}};
    std::vector<std::string> out = {"T", "H"};
    for (const auto& [k, v] : rows)
        out.push_back(names.at(k.first) + "|" + k.second + "|0.00|" + pic("@n17.2", v.first) + "|" + std::to_string(v.second));
    return out;
}

// Detail blocks (D) and transaction lines in print order.
std::vector<std::string> listing(const std::vector<Band>& all) {
    // Bands other than detail blocks and transaction lines are passed over, so page breaks and
    // totals don't disturb the comparison. A line is joined as number|date or status|Box 1|Box
    // 7|state.
    std::vector<std::string> got;
    for (const Band& b : all) {
        if (b.band == "?DETAILBAND") got.push_back("D");
        else if (b.band == "?AG_DETAIL")
            got.push_back(b.text.at("?AG1099INT:SEQID") + "|" + b.text.at("?AGDETAILSTAT") + "|" + b.text.at("?AG1099INT:BOX1AMT") + "|" +
                          b.text.at("?AG1099INT:BOX7STR") + "|" + b.text.at("?AG1099INT:SWSTATE"));
    }
    return got;
}

// Adds transaction rows to the forms that the base fixture writes and runs.
class Form1099IntTest : public MemberRun {
protected:
    // Runs the report over the given forms. The callback gets the IDs of the stored forms in the
    // order of `forms`, and the rows of kRows are attached through them.
    std::vector<Band> runInt(const std::vector<Form>& forms, const std::function<void(TypeRptJobParms&)>& tweak) {
        return runForms("Form1099Int", 8, forms,
                        [&](kel::dict::DataBuilder& b, const std::vector<std::int64_t>& ids) {
                            for (const Row& r : kRows) {
                                // With only filer 1 in the job there are two IDs, so the row of
                                // the third form is skipped. This works because the forms of filer
                                // 1 stand first in kForms and keep their positions; reordering
                                // kForms would attach rows to the wrong forms.
                                if (r.form >= ids.size()) continue;
                                Fields f = {{"Status", r.status}, {"Box1Amt", std::string(r.box1)}, {"Box7Str", std::string(r.box7)},
                                            {"SWState", std::string(r.state)}};
                                // A date of 0 leaves the field out rather than storing a zero,
                                // which is the case behind the line "3||10.00||".
                                if (r.date) f.push_back({"AcctgDate", r.date});
                                b.addTransaction("Ag1099Int", ids[r.form], r.seq, f);
                            }
                        },
                        tweak);
    }
};

TEST_F(Form1099IntTest, TwoFilersWithTransactionLinesAndStateBreakdowns) {
    const auto all = runInt(kForms, [](TypeRptJobParms& j) { j.PrintTransactions = 1; });

    const auto details = only(all, "?DETAILBAND");
    // The loop below uses the index of a form as the index of its block, so a wrong number of
    // blocks has to stop the test first.
    ASSERT_EQ(details.size(), kForms.size());
    for (std::size_t i = 0; i < kForms.size(); ++i) expectTexts(details[i], detailOf(kForms[i]), "form " + std::to_string(i + 1));

    // The rows come right under their form, in key order; a deleted row shows no date.
    const std::vector<std::string> want = {"D", "1|12/31/2009|60.00|CANADA|NY", "2|*DELETED*|30.00||NY", "3||10.00||",
                                           "D", "D", "1|12/31/2009|1.25||CA", "D"};
    // Forms 2 and 4 have no rows, so their D stands alone. The line after the third D shows that
    // the row is listed under its own form, not with the rows stored just before it.
    EXPECT_EQ(listing(all), want);

    const auto totals = only(all, "?REPORTTOTALS");
    ASSERT_EQ(totals.size(), 3u) << "filer 1, filer 2, grand totals";
    expectTexts(totals[0], totalsOf(ofFiler(kForms, 1), rowsOf(1)), "filer 1");
    expectTexts(totals[1], totalsOf(ofFiler(kForms, 2), rowsOf(2)), "filer 2");
    // The grand totals count the lines of both filers, 3 + 1 = 4.
    expectTexts(totals[2], totalsOf(kForms, rowsOf(1) + rowsOf(2)), "grand totals");

    std::vector<std::string> states;
    // The breakdowns are expected after one another: filer 1, filer 2, then one over all forms, in
    // which the lines of both filers are merged.
    for (const auto& part : {stateLinesOf(ofFiler(kForms, 1)), stateLinesOf(ofFiler(kForms, 2)), stateLinesOf(kForms)})
        states.insert(states.end(), part.begin(), part.end());
    EXPECT_EQ(stateSequence(all), states);
}

// What each option changes; the box totals, counts and breakdowns of the plain run stay.
TEST_F(Form1099IntTest, OptionsThatChangeTheListing) {
    struct Case {
        const char* name;
        // What goes into the run.
        bool useSql, printTransactions, totalsOnly, oneFiler;
        // What should come out: whether detail blocks print and whether transaction lines print.
        bool detail, lines;
    };
    const Case cases[] = {
        {"SQL database off", false, true, false, false, true, false},
        {"PrintTransactions 0", true, false, false, false, true, false},
        {"totals only", true, true, true, false, false, false},
        {"one filer", true, true, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework sets the fixture up once for the whole test, so each case tears it
        // down and builds it again to start from an empty state. The last SetUp is matched by the
        // framework's own TearDown.
        TearDown();
        SetUp();
        const std::vector<Form> forms = c.oneFiler ? ofFiler(kForms, 1) : kForms;
        const auto all = runInt(forms, [&](TypeRptJobParms& j) {
            // This is a global rather than a job parameter, so it is set in the callback that
            // adjusts the job.
            kel::dict::GLO::UseSQL = c.useSql ? 1 : 0;
            j.PrintTransactions = c.printTransactions ? 1 : 0;
            j.PrintTotalsOnly = c.totalsOnly ? 1 : 0;
        });
        // The global outlives the run; without this line the case with SQL off would leak into the
        // next one and into later tests.
        kel::dict::GLO::UseSQL = 1;
        EXPECT_EQ(only(all, "?DETAILBAND").size(), c.detail ? forms.size() : 0u);
        EXPECT_EQ(only(all, "?AG_DETAIL").empty(), !c.lines);
        const auto totals = only(all, "?REPORTTOTALS");
        // A job with one filer has a single totals block and one breakdown. It is checked here and
        // leaves the loop early, since the checks below index a third block.
        if (c.oneFiler) {
            ASSERT_EQ(totals.size(), 1u) << "no grand totals";
            expectTexts(totals[0], totalsOf(forms, rowsOf(1)), "filer 1");
            EXPECT_EQ(stateSequence(all), stateLinesOf(forms));
            continue;
        }
        ASSERT_EQ(totals.size(), 3u);
        // The count line shows, with no transaction counted.
        expectTexts(totals[0], totalsOf(ofFiler(forms, 1), 0), "filer 1");
        // The rows were written to the database in these cases as well, so the expected 0 comes
        // from the option and not from missing data.
        expectTexts(totals[2], totalsOf(forms, 0), "grand totals");
        EXPECT_EQ(totals[2].text.count("?STRINGAGTOTAL"), 1u);
        std::vector<std::string> states;
        for (const auto& part : {stateLinesOf(ofFiler(forms, 1)), stateLinesOf(ofFiler(forms, 2)), stateLinesOf(forms)})
            states.insert(states.end(), part.begin(), part.end());
        EXPECT_EQ(stateSequence(all), states);
    }
}

// The query wizard's field list: 61 items of nine fields; the item of Form1099Int:TaxState as the form has it.
TEST(Form1099IntFieldList, ItemsAndOneRow) {
    kel::test::member_values::expectFieldList(kel::reports::Form1099IntMember().fieldDescriptor, 61, "Form1099Int:TaxState", "Recipient Tax State");
}

// The automatic PDF of an upload log: the landscape layout with its transaction and state bands
// reaches the file, and the form count goes back to the caller.
TEST_F(Form1099IntTest, AutomaticPdfOfAnUploadLog) {
    // Works on a copy, as kForms is shared by the other tests. The log number 31 added to each
    // form is the one the job asks for as its SessionID.
    std::vector<Form> forms = kForms;
    for (Form& f : forms) f.fields.push_back({"UpLogID", std::int64_t{31}});
    kel::dict::GLO::PassQueue.buffer = {};
    kel::dict::GLO::PassQueue.add();
    // Makes the one queue entry the current one before the job starts. The queue counts from 1,
    // while entries() below counts from 0; both mean the same entry.
    ASSERT_TRUE(kel::dict::GLO::PassQueue.get(1));
    // The bands that runInt returns are ignored here, because the result to check is the PDF file.
    runInt(forms, [](TypeRptJobParms& j) {
        j.ReportMode = 15;
        j.SessionID = 31;
        j.OutputMode = 2;
        j.PrintTransactions = 1;
        kel::base::setPdfFileName(j, "upload-31.pdf");
    });
    EXPECT_EQ(kel::dict::GlobalResponse, kel::dict::RequestCompleted);
    // The form count comes back in the ID of the queue entry, 4 for this fixture.
    EXPECT_EQ(kel::dict::GLO::PassQueue.entries()[0].ID, static_cast<kel::rt::LONG>(forms.size()));
    const std::string pdf = (dir_ / "pdf" / "upload-31.pdf").string();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string txt = (dir_ / "upload-31.txt").string();
    // Needs pdftotext on the machine; if the command is missing or fails, the test stops here. The
    // quotes keep a path with spaces in one piece.
    ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + txt + "'").c_str()), 0);
    std::ifstream in(txt);
    // The extra brackets around the first iterator are needed: without them the line would declare
    // a function instead of reading the file.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One phrase or more from each kind of band. Only their presence is checked, not their place
    // on the page.
    for (const char* want : {"1099-INT for", "Acme Lending", "Trans:", "*DELETED*", "Transactions Count =",
                             "State Withholding Breakdown", "NY - New York", "Grand Totals for Session", "CANADA"})
        EXPECT_NE(text.find(want), std::string::npos) << want;
}

// A form's transaction lines stand between its detail block and its findings.
TEST_F(Form1099IntTest, TransactionLinesComeBeforeTheFindings) {
    const auto all = runInt(kForms, [](TypeRptJobParms& j) {
        j.PrintTransactions = 1;
        j.ValidationMode = 1;
    });
    // The bands of the first form's block (its blank TIN has findings), a run of findings as one.
    std::vector<std::string> firstForm;
    // Turns true at the first detail block; the next detail block ends the loop, so just the bands
    // of the first form are collected.
    bool in = false;
    for (const Band& b : all) {
        if (b.band == "?DETAILBAND") {
            if (in) break;
            in = true;
        }
        // Page headers and footers are left out because a page break may fall inside the block.
        // Neighbouring bands of the same kind are folded into one, except the transaction lines,
        // which are kept one by one so that their number is checked.
        if (in && b.band != "?PAGEHEADER" && b.band != "?PAGEFOOTER" && (firstForm.empty() || firstForm.back() != b.band || b.band == "?AG_DETAIL"))
            firstForm.push_back(b.band);
    }
    // The three transaction lines are the three rows of the first form, the deleted one included.
    const std::vector<std::string> want = {"?DETAILBAND", "?AG_DETAIL", "?AG_DETAIL", "?AG_DETAIL", "?ERRORINFO", "?ERRORLINE"};
    EXPECT_EQ(firstForm, want);
}

}  // namespace
