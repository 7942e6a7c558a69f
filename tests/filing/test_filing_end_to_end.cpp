// The filing reports end to end through the host program: the dispatcher's MAGLOGTOT (the wizard
// answered from a script, then the e-file log report), FILERIMP N, and the StateQTRReport export
// over a rows file; band logs compared with what the fixture holds, refusals of bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "../host/run_kelrpt.h"
#include "filing_fixture.h"
#include "tests/fixtures/fixtures.h"

namespace kel::reports::filing {
namespace {

using dict::DataBuilder;
using nlohmann::json;

// One printed band as the tests compare it. Controls are keyed by label, so if a band logged the
// same label twice, the later text would replace the earlier one.
struct Band {
    int page;
    std::string band;
    std::map<std::string, std::string> controls;
};

// Reads the band log as one JSON object per line, in the order the bands were written. A log file
// that does not exist gives an empty list, because the first getline fails; the refusal tests rely
// on this when they expect bands() to be empty. A blank or malformed line makes json::parse throw,
// which fails the test.
std::vector<Band> readBandLog(const std::string& path) {
    std::vector<Band> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        json j = json::parse(line);
        // The get calls are strict: a page that is not a number, or a band or page key that is
        // absent, throws instead of giving a default.
        Band b{j["page"].get<int>(), j["band"].get<std::string>(), {}};
        for (const auto& c : j["controls"]) b.controls[c["label"].get<std::string>()] = c["text"].get<std::string>();
        // Page headers and footers are dropped here, so the expected lists below hold body bands
        // alone and their indexes and counts do not include them.
        if (b.band != "?PAGEHEADER" && b.band != "?PAGEFOOTER") out.push_back(b);
    }
    return out;
}

// Returns the whole file as one string, or an empty string if it cannot be opened. A search that
// expects npos therefore also passes on an absent file; the tests pair such checks with a status
// or with a text that must be found.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Seeds a small filing database, runs the host program on it with scripted answers, and reads back
// what the run left in dir(): band log, transcript and PDF folder. The tests share the seed rows,
// so a change to one row shifts the expected bands of several tests.
class FilingEndToEnd : public test::FilingDb {
protected:
    void SetUp() override {
        FilingDb::SetUp();
        DataBuilder b;
        b.begin();
        b.addSystemRecord(4);
        b.add("SysForms", {{"FormID", std::int64_t{1}}, {"FormName", std::string("1098")}, {"FormClass", std::string("S")}, {"InQuorvel", std::int64_t{1}}});
        b.add("SysForms", {{"FormID", std::int64_t{10}}, {"FormName", std::string("1099-MISC")}, {"FormClass", std::string("S")}, {"InQuorvel", std::int64_t{1}}});
        // Gives form 1 two fields, FA and FB, described as "Box A" and "Box B". Their years 2010
        // to 9999 cover the DisplayTaxYear of 2023 that kelrpt() writes into kel.ini.
        for (const char* f : {"A", "B"})
            b.add("SysFormFields", {{"FormID", std::int64_t{1}}, {"FieldName", std::string("F") + f}, {"ShortDesc", std::string(f)},
                                    {"Description", std::string("Box ") + f}, {"YearFrom", std::int64_t{2010}}, {"YearThru", std::int64_t{9999}},
                                    {"FieldStatus", std::string("A")}, {"AmountStatus", std::string("A")}});
        // Each TIN is one digit repeated nine times: id 1 gives '0' + 1, so "111111111", printed
        // as 11-1111111. Filer 1 has payer code A1 while 2 and 3 share B2, and filer 2 alone
        // carries import session 5 on its own row.
        for (std::int64_t id : {1, 2, 3})
            b.add("Filers", {{"FilerID", id}, {"TIN", std::string(9, static_cast<char>('0' + id))}, {"TinType", std::int64_t{1}},
                             {"PCode", id == 1 ? std::string("A1") : std::string("B2")}, {"Name", "Filer " + std::to_string(id)},
                             {"ImpSessionID", id == 2 ? std::int64_t{5} : std::int64_t{0}}});
        // Together with the state row below, this gives session 5 two kinds of filer: filer 2,
        // created by it, and filer 1, which belongs to the session through its state ID alone.
        b.add("FilerDpt", {{"FilerID", std::int64_t{2}}, {"Dept", std::int64_t{0}}, {"DeptFull", std::string("HQ")}, {"ImpSessionID", std::int64_t{5}}});
        b.add("StFlrTbl", {{"FilerID", std::int64_t{1}}, {"StateAbbr", std::string("NV")}, {"StateID", std::string("NV-1")}, {"ImpSessionID", std::int64_t{5}}});
        b.add("Form4804", {{"SysID", std::int64_t{1}}, {"LogCount", std::int64_t{4}}, {"SessionDate", std::int64_t{kDay}}});
        // The rows are added without a MagLogID, and the tests count on the ids following this
        // array: the first entry is log 1, the second log 2. Reordering kLogs changes the log
        // numbers in the expected lines and the rows that the UPDATE statements hit.
        for (const LogRow& l : kLogs)
            b.add("MagLog", {{"FormType", l.form}, {"FilerID", l.filer}, {"TransType", std::string(l.type)}, {"FormCount", l.count},
                             {"Amount1", std::string(l.amount1)}, {"Status", std::string("O")}, {"XmitFormID", std::int64_t{1}},
                             {"SessionDate", std::int64_t{kDay}}});
        b.commit();
        db_ = dir() + "/filing.db";
        dict::resetThreadFiles();
    }

    // One MagLog row of the seed. amount1 is in cents although it is written with two decimals:
    // "990.00" is printed as 9.90.
    struct LogRow {
        std::int64_t form, filer;
        const char* type;
        std::int64_t count;
        const char* amount1;
    };
    static constexpr std::int64_t kDay = 81300;  // 08/01/2023
    // Covers two form types that are reported and two, 20 and 22, that are left out, filer 2 under
    // both reported types, and a transaction type "Q" that the report prints as "*Unknown: Q". The
    // large count of 9 on the skipped rows would show in the grand total if they slipped in.
    static constexpr LogRow kLogs[] = {{1, 1, "O", 3, "990.00"}, {1, 2, "Q", 2, "10000.00"}, {10, 2, "C", 1, "0.00"},
                                       {10, 3, "O", 4, "5000.00"}, {20, 1, "O", 9, "100.00"}, {22, 2, "O", 9, "100.00"}};

    // Runs the host program once with the given answers script and command. Output names are
    // fixed, so a test that calls this more than once must read the results of one run before
    // starting the next, or remove them itself.
    test::Run kelrpt(const std::string& answers, std::vector<std::string> command) {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the program starts and reads it. The same holds for kel.ini on the next
        // line.
        std::ofstream(dir() + "/answers.json") << answers;
        std::ofstream(dir() + "/kel.ini") << "[Preferences]\nDisplayTaxYear=2023\n";
        std::vector<std::string> args = {"--ini", dir() + "/kel.ini", "--answers", dir() + "/answers.json", "--transcript", dir() + "/t.jsonl"};
        // The command sits between two groups of options: ini, answers and transcript before it,
        // database, band log and PDF folder after it. Arguments of the command itself, such as
        // "--detail", stay directly behind it.
        args.insert(args.end(), command.begin(), command.end());
        for (const char* o : {"--db"}) args.insert(args.end(), {o, fixtures::connectTextOf(db_)});
        args.insert(args.end(), {"--bandlog", dir() + "/bands.jsonl", "--pdf-dir", dir() + "/pdf"});
        return test::runKelrpt(args);
    }
    std::vector<Band> bands() { return readBandLog(dir() + "/bands.jsonl"); }
    std::string transcript() { return readText(dir() + "/t.jsonl"); }
    // Names of the files in the PDF folder, in whatever order the directory gives them. The exists
    // check is needed because directory_iterator throws on a folder that was not created, and that
    // case must count as no PDFs.
    std::vector<std::string> pdfs() {
        std::vector<std::string> out;
        if (std::filesystem::exists(dir() + "/pdf"))
            for (const auto& e : std::filesystem::directory_iterator(dir() + "/pdf")) out.push_back(e.path().filename().string());
        return out;
    }
    // Two answer objects joined by a comma, without brackets or a trailing comma, so the text can
    // end any "answers" array. Whatever stands before it must supply its own comma.
    static constexpr const char* kPreviewAndClose =
        R"({"id":"report.askpreview","button":"Yes"},{"id":"preview.action","button":"Close"})";
    std::string db_;
};

// Drives the wizard from its first tab to Finish, then compares each band, reduced to one line of
// page, band name and a few telling controls, with a full expected list. Extra, absent or
// reordered bands all fail the comparison.
TEST_F(FilingEndToEnd, MagLogTotThroughTheWizard) {
    std::string answers = std::string(R"({"answers":[
        {"id":"maglog.wizard.TABINTRO","button":"Next"},
        {"id":"maglog.wizard.TABSELECTCRITERIA","fields":{"ReportType":"1","GenAddlSubtotsByEIN":"1"},"button":"Next"},
        {"id":"maglog.wizard.TABSELECTFILERSPCODE","fields":{"Action":"Tag All"},"button":"Next"},
        {"id":"maglog.wizard.TABSELECTDATERANGE","fields":{"DateFrom":"01/01/2023","DateThru":"12/31/2023"},"button":"Next"},
        {"id":"maglog.wizard.TABCONFIRM","button":"Finish"},)") + kPreviewAndClose + "]}";
    test::Run r = kelrpt(answers, {"dispatch", "MAGLOGTOT"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<Band> got = bands();
    // Expected from the fixture: the logs of form types 1 and 10 in form, TIN order; 20 and 22 skipped.
    std::vector<std::string> expected, seen;
    std::int64_t forms = 0;
    // Adds the counts of the reported logs from the seed itself: 3 + 2 + 1 + 4 = 10. The two
    // excluded form types would have added 18.
    for (const LogRow& l : kLogs)
        if (l.form != 20 && l.form != 22) forms += l.count;
    // The band is copied because operator[] on its map is not const. It also inserts an empty text
    // for a label that is absent, so a control without text and a control that was not logged look
    // alike: both leave a trailing blank.
    for (Band b : got) {
        std::string line = std::to_string(b.page) + " " + b.band;
        if (b.band == "?FILERHEADING") line += " " + b.controls["?HEADER1STR"];
        if (b.band == "?PCODEHEADING") line += " " + b.controls["?HEADER2STR"];
        if (b.band == "?LOGLINE") line += " " + b.controls["?MAGLOGID"] + " " + b.controls["?SESSIONSTATUS"] + " " + b.controls["?BOXTOTAL4_1"];
        // The control ending in _25 holds the number of forms and the one ending in _1 the first
        // amount column. For form type 1 that is 3 + 2 = 5 forms and 9.90 + 100.00 = 109.90.
        if (b.band == "?REPORTTOTALS:4") line += " " + b.controls["?BOXTOTAL3_25"] + " " + b.controls["?BOXTOTAL3_1"];
        if (b.band == "?REPORTTOTALS:3") line += " " + b.controls["?BOXTOTAL2_25"] + " " + b.controls["?BOXTOTAL2_1"];
        if (b.band == "?REPORTTOTALS:2") line += " " + b.controls["?GTOTALFORMS"] + " " + b.controls["?GTOTALFILERS"];
        seen.push_back(line);
    }
    // Each form type starts a new page, and the grand totals get page 3. Filer 2 ends page 1 and
    // opens page 2, so its two headings come back with "(cont)". Filer 3 shares payer code B2 with
    // filer 2, so a new filer heading is printed for it but no new payer code heading.
    EXPECT_EQ(seen, (std::vector<std::string>{
        "1 ?FILERHEADING Filer: 11-1111111", "1 ?PCODEHEADING PCode: A1 - Filer 1", "1 ?LOGLINE 1 Original 9.90",
        "1 ?FILERHEADING Filer: 22-2222222", "1 ?PCODEHEADING PCode: B2 - Filer 2", "1 ?LOGLINE 2 *Unknown: Q 100.00",
        "1 ?REPORTTOTALS:4 5 109.90", "1 ?REPORTTOTALS:3 5 109.90", "1 ?PAGEBREAKBAND",
        "2 ?FILERHEADING Filer: 22-2222222 (cont)", "2 ?PCODEHEADING PCode: B2 (cont)", "2 ?LOGLINE 3 Corrections ",
        "2 ?FILERHEADING Filer: 33-3333333", "2 ?LOGLINE 4 Original ", "2 ?REPORTTOTALS:4 5 ", "2 ?REPORTTOTALS:3 5 ",
        "2 ?PAGEBREAKBAND", "3 ?REPORTTOTALS:2 " + std::to_string(forms) + " 3"}));
    // The criteria shown to the user must match the tagged rows. "2 form types (ALL)" stands for
    // types 1 and 10, although the log also holds rows of types 20 and 22.
    EXPECT_NE(transcript().find("Selected Filers: 3 Filers|Selected Form type: 2 form types (ALL)|Group/Sort by: Form,EIN,PCode|"
                                "Date Range: 01/01/2023 to 12/31/2023"), std::string::npos);
}

// Logs whose stored values pass what their fields hold: counts that add past a LONG are summed in
// 64 bits, a value its field cannot hold ends the reading with warning 35 naming the log and the
// field, and the run fails.
TEST_F(FilingEndToEnd, MagLogTotSumsPastALongAndRefusesValuesItsFieldsCannotHold) {
    // One script serves all the cases, since they differ in the stored data and not in what the
    // user answers.
    const std::string answers = std::string(R"({"answers":[
        {"id":"maglog.wizard.TABINTRO","button":"Next"},
        {"id":"maglog.wizard.TABSELECTCRITERIA","fields":{"ReportType":"1","GenAddlSubtotsByEIN":"1"},"button":"Next"},
        {"id":"maglog.wizard.TABSELECTFILERSPCODE","fields":{"Action":"Tag All"},"button":"Next"},
        {"id":"maglog.wizard.TABSELECTDATERANGE","fields":{"DateFrom":"01/01/2023","DateThru":"12/31/2023"},"button":"Next"},
        {"id":"maglog.wizard.TABCONFIRM","button":"Finish"},)") + kPreviewAndClose + "]}";
    // One change to the stored logs and the outcome it must have. The set text is the tail of an
    // UPDATE, with its own WHERE, because it is pasted directly behind "SET".
    struct Case {
        const char* set;  // on MagLog 2 (the second log read)
        // Where this is false, the case is skipped when the fixtures run on a server.
        bool serverHoldsIt;
        int status;
        // The sum for the first case is 2 x 2,147,483,647 + 1 + 4 = 4,294,967,299. A 32-bit sum
        // would wrap round to 3.
        const char* totalForms;  // "" when the reading ends with warning 35
        const char* refused;
    } cases[] = {
        // Logs 1 and 2 (form type 1) with 2,147,483,647 forms each, then 1 and 4 (form type 10).
        {"FormCount = 2147483647 WHERE MagLogID IN (1, 2)", true, 0, "4294967299", nullptr},
        {"IsState = 259 WHERE MagLogID = 2", true, 1, "", "MagLog, row 2, field IsState: 259 does not fit its BYTE field (0 to 255)"},
        {"XmitFormID = 4294967298 WHERE MagLogID = 2", false, 1, "",
         "MagLog, row 2, field XmitFormID: 4294967298 does not fit its LONG field (-2147483648 to 2147483647)"},
        {"SessionTime = 'garbage' WHERE MagLogID = 2", false, 1, "", "MagLog, row 2, field SessionTime: \"garbage\" is not a number"},
    };
    // The refused numbers are picked so that a silent cut would look plausible: 259 cut to a byte
    // is 3, and 4,294,967,298 cut to 32 bits is 2. The test therefore asks for the message and not
    // just for an odd result.
    for (const Case& c : cases) {
        if (fixtures::onServer() && !c.serverHoldsIt) continue;
        SCOPED_TRACE(c.set);
        dict::Database& db = dict::Database::current();
        // The cases share one database, so logs 1 and 2 are first put back to their starting
        // values. Without these two updates the huge counts of the first case, or a refused value,
        // would carry over into the cases after it.
        db.exec(db.rewrite("UPDATE Quorvel.MagLog SET FormCount = 3 WHERE MagLogID = 1"));
        db.exec(db.rewrite("UPDATE Quorvel.MagLog SET FormCount = 2, IsState = 0, XmitFormID = 1, SessionTime = 0 WHERE MagLogID = 2"));
        db.exec(db.rewrite(std::string("UPDATE Quorvel.MagLog SET ") + c.set));
        // A run that fails early may write no band log, and bands() would then read the one from
        // the previous case. remove does nothing if the file is not there.
        std::filesystem::remove(dir() + "/bands.jsonl");
        test::Run r = kelrpt(answers, {"dispatch", "MAGLOGTOT"});
        EXPECT_EQ(r.status, c.status) << r.err;
        std::string totals;
        for (Band b : bands())
            if (b.band == "?REPORTTOTALS:2") totals = b.controls["?GTOTALFORMS"];
        // Commas are taken out, so "4,294,967,299" compares equal to the plain digits in the case
        // table.
        std::string digits;
        for (char ch : totals)
            if (ch != ',') digits += ch;
        // An empty totalForms means the total is not compared. For those cases the status and the
        // refusal text carry the check.
        if (*c.totalForms) {
            EXPECT_EQ(digits, c.totalForms);
        }
        const std::string t = transcript();
        if (c.refused) {
            std::string quoted;  // as the transcript's JSON writes it
            // Writes each quote as backslash and quote, so "garbage" matches its escaped form in
            // the transcript. Other characters pass through as they are, so a refused text with a
            // backslash would need the same treatment.
            for (const char* p = c.refused; *p; ++p) quoted += *p == '"' ? std::string("\\\"") : std::string(1, *p);
            EXPECT_NE(t.find("\"Error: (" + quoted + ") attempting to access a record from the"), std::string::npos) << t;
        } else {
            // A case without a refusal must also run without warning 35; a right total alone would
            // not show that.
            EXPECT_EQ(t.find("warning.35"), std::string::npos) << t;
        }
    }
}

// A scripted range that ends before it starts is refused: the run ends on the date tab, naming it
// and why, with nothing printed.
TEST_F(FilingEndToEnd, TheWizardRefusesADateRangeThatEndsBeforeItStarts) {
    // The script goes on after the bad range with a good range and Finish. If the refusal merely
    // repeated the tab, these answers would complete the report, so they prove that the run stops
    // at the first refused answer.
    std::string answers = R"({"answers":[
        {"id":"maglog.wizard.TABINTRO","button":"Next"},
        {"id":"maglog.wizard.TABSELECTCRITERIA","fields":{"ReportType":"2"},"button":"Next"},
        {"id":"maglog.wizard.TABSELECTFILERSEIN","fields":{"Row":"2","Action":"Tag"},"button":"Next"},
        {"id":"maglog.wizard.TABSELECTDATERANGE","fields":{"DateFrom":"12/31/2023","DateThru":"01/01/2023"},"button":"Next"},
        {"id":"maglog.wizard.TABSELECTDATERANGE","fields":{"DateFrom":"01/01/2023","DateThru":"12/31/2023"},"button":"Next"},
        {"id":"maglog.wizard.TABCONFIRM","button":"Finish"}]})";
    test::Run r = kelrpt(answers, {"dispatch", "MAGLOGTOT"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("kelrpt: maglog.wizard.TABSELECTDATERANGE: The Date Thru (01/01/2023) lies before the Date From "
                         "(12/31/2023)."),
              std::string::npos)
        << r.err;
    std::string t = transcript();
    // This is a plain text match, so it depends on the transcript writing "kind" directly before
    // "id", with no spaces between.
    EXPECT_NE(t.find(R"("kind":"refused","id":"maglog.wizard.TABSELECTDATERANGE")"), std::string::npos) << t;
    EXPECT_EQ(t.find("maglog.wizard.TABCONFIRM"), std::string::npos) << t;
    EXPECT_TRUE(bands().empty());
    EXPECT_TRUE(pdfs().empty());
}

// Next on a list tab with nothing tagged, and a date that is not one, end a scripted run on that
// tab, saying why; nothing is printed.
TEST_F(FilingEndToEnd, TheWizardEndsOnAnAnswerItsTabRefuses) {
    // Each report type leads to its own list tab: 1 to payer codes, 2 to EINs, 3 to forms, 4 to
    // sessions. The first four cases cover Next without a tag on each of them.
    struct Case {
        const char* reportType;
        // One or more answer objects, separated by commas and without a trailing one, because the
        // loop closes the array right behind them. The last case needs two: it must tag filers to
        // get past the list before it can give 02/30/2023, a day the calendar does not have.
        const char* answers;  // after the criteria tab
        const char* says;
    } cases[] = {
        {"1", R"({"id":"maglog.wizard.TABSELECTFILERSPCODE","button":"Next"})",
         "kelrpt: maglog.wizard.TABSELECTFILERSPCODE: Next needs at least one tagged filer."},
        {"2", R"({"id":"maglog.wizard.TABSELECTFILERSEIN","button":"Next"})",
         "kelrpt: maglog.wizard.TABSELECTFILERSEIN: Next needs at least one tagged filer."},
        {"3", R"({"id":"maglog.wizard.TABSELECTFORMS","button":"Next"})",
         "kelrpt: maglog.wizard.TABSELECTFORMS: Next needs at least one tagged form type."},
        {"4", R"({"id":"maglog.wizard.TABSELECTSESSION","button":"Next"})",
         "kelrpt: maglog.wizard.TABSELECTSESSION: Next needs at least one tagged session."},
        {"1", R"({"id":"maglog.wizard.TABSELECTFILERSPCODE","fields":{"Action":"Tag All"},"button":"Next"},
                 {"id":"maglog.wizard.TABSELECTDATERANGE","fields":{"DateFrom":"02/30/2023"},"button":"Next"})",
         "field \"DateFrom\" of dialog maglog.wizard.TABSELECTDATERANGE refuses \"02/30/2023\""},
    };
    for (const Case& c : cases) {
        // The report type is spliced in between quotes, so "2" becomes the field text
        // "ReportType":"2".
        const std::string answers = std::string(R"({"answers":[{"id":"maglog.wizard.TABINTRO","button":"Next"},
            {"id":"maglog.wizard.TABSELECTCRITERIA","fields":{"ReportType":")") + c.reportType + R"("},"button":"Next"},)" +
                                    c.answers + "]}";
        test::Run r = kelrpt(answers, {"dispatch", "MAGLOGTOT"});
        EXPECT_EQ(r.status, 1) << c.says << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // The confirm tab must not appear in the transcript, which shows that the run ended on the
        // refusing tab and did not move on.
        EXPECT_EQ(transcript().find("maglog.wizard.TABCONFIRM"), std::string::npos) << c.says;
        EXPECT_TRUE(bands().empty()) << c.says;
    }
}

// The wizard's lists as a user drives them: the EIN list's locator goes by FilerID ("12" finds
// filer 12, EIN 05-0000000, where the EIN texts would give 22-2222222), "Next Tag" past the last
// tag says so under the wizard's caption, and the session list sorted by date orders 12/31/2022
// before 01/15/2023 and locates on the date ("12/01/2022" finds session 2).
TEST_F(FilingEndToEnd, WizardListsLocateByFilerIdAndSortSessionsByDate) {
    {
        // Adds to the rows from SetUp instead of replacing them, so the lists hold filers 1, 2, 3,
        // 12, 15 and sessions 1, 2, 3. The inner block ends the builder's life before the program
        // runs.
        DataBuilder b;
        b.begin();
        for (std::int64_t id : {12, 15})
            b.add("Filers", {{"FilerID", id}, {"TIN", std::string(id == 12 ? "050000000" : "990000000")}, {"TinType", std::int64_t{1}},
                             {"PCode", std::string("C3")}, {"Name", "Filer " + std::to_string(id)}});
        // Counted back from 08/01/2023: 213 days earlier is 12/31/2022, and 198 days earlier, for
        // session 3 below, is 01/15/2023.
        b.add("Form4804", {{"SysID", std::int64_t{2}}, {"LogCount", std::int64_t{1}}, {"SessionDate", std::int64_t{kDay - 213}}});
        b.add("Form4804", {{"SysID", std::int64_t{3}}, {"LogCount", std::int64_t{2}}, {"SessionDate", std::int64_t{kDay - 198}}});
        b.commit();
        dict::resetThreadFiles();
    }
    // "Apply" carries out the fields and keeps the tab open, so one tab can take several steps.
    // With a single tag set, "Next Tag" has nowhere to go and raises the nomoretags message, which
    // needs its own answer before the wizard can be cancelled.
    const std::string ein = std::string(R"({"answers":[
        {"id":"maglog.wizard.TABINTRO","button":"Next"},
        {"id":"maglog.wizard.TABSELECTCRITERIA","fields":{"ReportType":"2"},"button":"Next"},
        {"id":"maglog.wizard.TABSELECTFILERSEIN","fields":{"Locate":"12","Action":"Tag"},"button":"Apply"},
        {"id":"maglog.wizard.TABSELECTFILERSEIN","fields":{"Action":"Next Tag"},"button":"Apply"},
        {"id":"maglog.wizard.TABSELECTFILERSEIN.nomoretags","button":"OK"},
        {"id":"maglog.wizard.TABSELECTFILERSEIN","button":"Cancel"},
        {"id":"maglog.wizard.cancel","button":"Yes"}]})");
    test::Run r = kelrpt(ein, {"dispatch", "MAGLOGTOT"});
    ASSERT_EQ(r.status, 3) << r.err;  // cancelled: nothing produced
    std::string t = transcript();
    // The located and tagged row is number 4, the place of filer 12 in FilerID order (1, 2, 3, 12,
    // 15). Ordered by EIN text, 05-0000000 would have been row 1.
    EXPECT_NE(t.find("> 4 *  05-0000000"), std::string::npos) << t;
    bool captioned = false;
    // The stream holds its own copy of the transcript, so t can double as the line buffer. Its old
    // content is gone after the loop, which is why t is filled again before the session checks.
    for (std::istringstream lines(t); std::getline(lines, t);)
        if (t.find("\"maglog.wizard.TABSELECTFILERSEIN.nomoretags\"") != std::string::npos)
            captioned = t.find("\"caption\":\"Quorvel eFile Log Report\"") != std::string::npos;
    EXPECT_TRUE(captioned);

    const std::string sessions = std::string(R"({"answers":[
        {"id":"maglog.wizard.TABINTRO","button":"Next"},
        {"id":"maglog.wizard.TABSELECTCRITERIA","fields":{"ReportType":"4"},"button":"Next"},
        {"id":"maglog.wizard.TABSELECTSESSION","fields":{"Sort":"Session Date","Locate":"12/01/2022","Action":"Tag"},"button":"Apply"},
        {"id":"maglog.wizard.TABSELECTSESSION","button":"Cancel"},
        {"id":"maglog.wizard.cancel","button":"Yes"}]})");
    r = kelrpt(sessions, {"dispatch", "MAGLOGTOT"});
    ASSERT_EQ(r.status, 3) << r.err;
    t = transcript();
    // Rows are separated by "|" and must come as sessions 2, 3, 1. Sorting the dates as text would
    // put 01/15/2023 first and 12/31/2022 last. The located day 12/01/2022 has no session, so the
    // next later one is tagged, and the cursor then stands on the row after it.
    EXPECT_TRUE(std::regex_search(t, std::regex(R"(  1 \*  2 +12/31/2022[^|]*\|> 2    3 +01/15/2023[^|]*\|  3    1 +08/01/2023)"))) << t;
}

TEST_F(FilingEndToEnd, FilerImpListsTheSessionsFilers) {
    // The last argument is the import session. Session 5 is the one the seed rows carry, so both
    // listed filers come from it.
    test::Run r = kelrpt(std::string(R"({"answers":[)") + kPreviewAndClose + "]}", {"dispatch", "FILERIMP", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> seen;
    // The band is const here, so the label is tested with count and read with at; operator[] would
    // not compile. Bands without this control keep the trailing blank seen in the expected texts.
    for (const Band& b : bands()) seen.push_back(b.band + " " + (b.controls.count("?FLR:PCODE:2") ? b.controls.at("?FLR:PCODE:2") : ""));
    // Payer-code order: filer 1 (A1, touched: a state ID) before filer 2 (B2, created by session 5).
    EXPECT_EQ(seen, (std::vector<std::string>{"?DETAIL3 A1", "?STATEFLRHDR ", "?STATEFILERID ", "?DETAIL2 ", "?CONTACTSHDR ", "?CONTACTS "}));
}

TEST_F(FilingEndToEnd, FilerImpRefusesATextAndReportsAnEmptySession) {
    // "5x" starts with a session number that has filers. If the argument were read up to its first
    // bad character, session 5 would be printed, so the test also expects no bands.
    test::Run r = kelrpt(R"({"answers":[{"id":"dispatcher.filerimp.notnumber","button":"OK"}]})", {"dispatch", "FILERIMP", "5x"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(transcript().find("FILERIMP: the import session \\\"5x\\\" is not a session number."), std::string::npos) << transcript();
    EXPECT_TRUE(bands().empty());
    // Session 77 has no rows. The preview question still comes first, then the notice, and the run
    // ends with status 3, the same as a cancelled wizard and distinct from the 1 of a refusal.
    r = kelrpt(R"({"answers":[{"id":"report.askpreview","button":"Yes"},{"id":"report.nothing.preview","button":"OK"}]})",
               {"dispatch", "FILERIMP", "77"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(transcript().find("Nothing to Preview."), std::string::npos) << transcript();
    EXPECT_TRUE(pdfs().empty());
}

// Builds one input row of the state export. Filer 1 gets EIN 11-1111111 and every other number
// 22-2222222; the amounts are passed as text. The pairs in braces become a JSON object because
// each one starts with a string.
json stateRow(int filer, const char* state, const char* tin, const char* wages) {
    return {{"FILERID", filer}, {"EINTINSUBKEY", filer == 1 ? "11-1111111" : "22-2222222"}, {"FILERNAME", "Filer " + std::to_string(filer)},
            {"FORMTYPE", 20}, {"LRCPNAME", "Smith"}, {"RCPTIN", tin}, {"STATE", state}, {"TAXABLEWAGES", wages}, {"TAXWITHHELD", "1.00"},
            {"QNO", 3}, {"RCPTINTYPE", 2}};
}

TEST_F(FilingEndToEnd, StateQtrExportPagesPerState) {
    // The rows are given in the reverse of the expected order, so the output can be right only if
    // the program sorts them by state and then by EIN.
    json rows = json::array({stateRow(2, "NY", "300000001", "30.00"), stateRow(1, "NY", "200000001", "20.00"),
                             stateRow(1, "CA", "100000001", "10.00")});
    std::ofstream(dir() + "/rows.json") << rows.dump();
    test::Run r = kelrpt(std::string(R"({"answers":[)") + kPreviewAndClose + "]}", {"stateqtr", dir() + "/rows.json", "--detail"});
    // Standard output has one line per row with state, EIN and recipient TIN, separated by tabs
    // and in sorted order.
    EXPECT_EQ(r.out, "CA\t11-1111111\t100000001\nNY\t11-1111111\t200000001\nNY\t22-2222222\t300000001\n");
    std::vector<std::string> seen;
    for (Band b : bands()) {
        std::string line = std::to_string(b.page) + " " + b.band;
        if (b.band == "?GROUPTOTALS") line += " " + b.controls["?SAVEHEADER"] + " " + b.controls["?TAXABLEWAGEST"];
        if (b.band == "?GRANDTOTALS") line += " " + b.controls["?RECORDSTOPROCESS"] + " " + b.controls["?TAXABLEWAGESGT"];
        seen.push_back(line);
    }
    // California fills page 1 and New York page 2. The first New York row has the same EIN as the
    // row before it, and no new filer header is printed for it; the header comes when the EIN
    // changes to 22-2222222. The totals are 10.00, 20.00 and 30.00, together 60.00 over 3 records.
    EXPECT_EQ(seen, (std::vector<std::string>{"1 ?FILERHEADER", "1 ?REPORTTOTALS:4", "1 ?GROUPTOTALS 11-1111111 10.00", "1 ?PAGEBREAKBAND",
                                              "2 ?REPORTTOTALS:4", "2 ?GROUPTOTALS 11-1111111 20.00", "2 ?FILERHEADER", "2 ?REPORTTOTALS:4",
                                              "2 ?GROUPTOTALS 22-2222222 30.00", "2 ?GRANDTOTALS 3 60.00"}));
}

TEST_F(FilingEndToEnd, StateQtrRefusesAStateThatIsNotTwoLetters) {
    // The first row is valid and the second is not. One bad row refuses the whole export, so
    // nothing may be printed for California either.
    json rows = json::array({stateRow(1, "CA", "1", "1.00"), stateRow(1, "9", "2", "1.00")});
    std::ofstream(dir() + "/rows.json") << rows.dump();
    test::Run r = kelrpt(R"({"answers":[{"id":"stateqtr.refused","button":"OK"}]})", {"stateqtr", dir() + "/rows.json"});
    EXPECT_EQ(r.status, 1);
    // Rows are counted from 1, and the state appears as "9 " because it is padded to its two
    // characters.
    EXPECT_NE(transcript().find("StateQTRReport: row 2 has the state \\\"9 \\\", which is not two letters."), std::string::npos) << transcript();
    EXPECT_TRUE(bands().empty());
    EXPECT_TRUE(pdfs().empty());
    // A state of three characters fails in another way: it does not fit the field at all. The
    // message goes to standard error, and the empty answers script shows that no dialog has to be
    // answered.
    json tooLong = json::array({stateRow(1, "CAL", "1", "1.00")});
    std::ofstream(dir() + "/rows.json") << tooLong.dump();
    r = kelrpt(R"({"answers":[]})", {"stateqtr", dir() + "/rows.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("row 1: STATE holds 3 characters, at most 2 fit"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kel::reports::filing
