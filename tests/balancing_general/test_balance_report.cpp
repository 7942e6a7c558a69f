// "TOTALS" end to end over the fixture: the wizard's answers, the report's bands as the band log
// shows them, compared with sums the test computes from the fixture's forms.
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "entry/dispatcher.h"
#include "platform/dict/builder.h"
#include "platform/dict/globals.h"
#include "platform/reportengine/bandlog.h"
#include "platform/ui/ui.h"
#include "reports/balancing/general/balance_report.h"
#include "tests/balancing_general/balancing_fixture.h"

namespace dict = kel::dict;
namespace ui = kel::ui;
using nlohmann::json;

namespace {

// The fixture's forms as its header lists them (filer, state, status, void, parent, corrected,
// box 1..3 in cents).
struct Form {
    int filer;
    std::string state;
    int status, isVoid, parent, corrected;
    long long box[3];
};
// Must stay in step with the fixture, since the expected sums come from this table. The third form
// was corrected, the fourth is its correction and names it as parent 3, the sixth has a status of
// 100 or more, and the seventh is void; none of these four belongs in the uncorrected originals.
const std::vector<Form> kForms = {{1, "CA", 3, 0, 0, 0, {10000, 1000, 100}}, {1, "NY", 0, 0, 0, 0, {20000, 2000, 0}},
                                  {1, "CA", 3, 0, 0, 80000, {30000, 0, 0}},  {1, "CA", 13, 0, 3, 80000, {35000, 0, 0}},
                                  {2, "CA", 4, 0, 0, 0, {5000, 500, 0}},     {2, "CA", 102, 0, 0, 0, {99900, 0, 0}},
                                  {2, "TX", 0, 1, 0, 0, {7700, 0, 0}},       {3, "NY", 6, 0, 0, 0, {4000, 0, 0}}};
// The texts are compared character by character, including the wider gap before MAIN. Filer 3
// shows "Applied For" in place of a TIN.
const std::map<int, std::string> kFilerText = {{1, "Filer: 12-3456789   MAIN Acme Lending"},
                                               {2, "Filer: 98-7654321 Birch Supply"},
                                               {3, "Filer: Applied For Applied Corp"}};

// Writes cents as the report shows amounts, for values of zero or more. Commas go in from the
// right so that the positions still to come do not shift: 1234567 gives "12345", one comma at
// index 2, then ".67", so "12,345.67".
std::string money(long long cents) {
    std::string whole = std::to_string(cents / 100);
    for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(static_cast<std::size_t>(i), ",");
    char frac[4];
    std::snprintf(frac, sizeof frac, "%02lld", cents % 100);
    return whole + "." + frac;
}

// Whole cents keep the expected sums exact; they become text only when compared.
struct Sums {
    long long box[3] = {0, 0, 0};
    long long count = 0;
    void add(const Sums& o) {
        for (int i = 0; i < 3; ++i) box[i] += o.box[i];
        count += o.count;
    }
};

// Reads the band log, which holds one JSON object per line in print order. A log that cannot be
// opened gives an empty list, which then fails in the band comparisons of the tests.
std::vector<json> bandsOf(const std::string& path) {
    std::vector<json> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
}

std::string control(const json& band, const std::string& label) {
    for (const auto& c : band["controls"])
        if (c["label"] == label) return c["text"];
    return "<none>";
}

bool hasControl(const json& band, const std::string& label) { return control(band, label) != "<none>"; }

// Runs the report as the program would, with a fresh database, a band log beside it and the
// globals the report reads. Tests may change the form type or the data after SetUp, but must do so
// before they call the Dispatcher.
class BalanceReportEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = kel::fixtures::freshDbPath("balance_report");
        kel::test::buildBalancingFixture(db_);
        log_ = std::filesystem::path(db_).replace_extension(".bands").string();
        // The log is set for the whole process, so TearDown has to switch it off again.
        kel::re::setProcessBandLog(log_);
        dict::SYSTEMID::RECORD.ProgID = 4;
        dict::SYSTEMID::RECORD.Caption = "Quorvel 1099";
        dict::ThreadMan::PrimaryFormType = 10;
        dict::GLO::DisplayTaxYear = 2026;
    }
    // The globals, tags and current user interface outlive a test object, so they are put back
    // here; otherwise the next test would start with this one's settings. Both files are removed
    // last, after the log has been switched off and the thread's files reset.
    void TearDown() override {
        kel::re::setProcessBandLog("");
        ui::setCurrent(nullptr);
        dict::ResetGlobals();
        dict::ClearAllTags();
        dict::resetThreadFiles();
        std::filesystem::remove(db_);
        std::filesystem::remove(log_);
    }
    // Wraps a test's wizard answers in a JSON array and adds the two that follow a report with
    // output: yes to the preview, then close it. A test whose report never reaches the preview
    // needs its own script.
    void answer(const std::string& wizard) {
        transcript_ = ui::Transcript::inMemory();
        ui::setCurrent(ui::Scripted::fromJson("[" + wizard + R"js(,
            {"id":"report.askpreview","button":"Yes"},{"id":"preview.action","button":"Close"}])js",
                                              "answers", ui::Scripted::Mode::Strict, transcript_));
    }
    std::string db_, log_;
    std::shared_ptr<ui::Transcript> transcript_;
};

}  // namespace

// Two levels, Filer then Tax State, originals not corrected, a page per filer.
TEST_F(BalanceReportEndToEnd, TotalsByFilerAndStateThroughTheDispatcher) {
    // The js delimiter is needed because a text such as "(Not Corrected)" holds a parenthesis
    // followed by a quote, which would end a plain raw string. The form page gets no field, so the
    // form type from SetUp stays.
    answer(R"js({"id":"balancing.wizard.intro","button":"Next"},{"id":"balancing.wizard.selectform","button":"Next"},
      {"id":"balancing.wizard.options","fields":{"GROUPBYDESC_1":"Filer","GROUPBYDESC_2":"Tax State","PAGEBREAK":"1"},"button":"Next"},
      {"id":"balancing.wizard.corrections","fields":{"ISCORRECTIONS":"Originals (Not Corrected)"},"button":"Next"},
      {"id":"balancing.wizard.confirm","button":"Finish"})js");
    kel::entry::Dispatcher("TOTALS", "", "");

    // Expected: originals never corrected, not void, status below 100; filers by TIN, states A-Z.
    std::map<int, std::map<std::string, Sums>> groups;
    // Applies the query's row rules to the table by hand. The map order doubles as the expected
    // print order: filers 1, 2 and 3 follow the report's TIN order, and states sort by name.
    for (const Form& f : kForms) {
        if (f.parent || f.isVoid || f.corrected || f.status >= 100) continue;
        Sums& s = groups[f.filer][f.state];
        for (int i = 0; i < 3; ++i) s.box[i] += f.box[i];
        s.count += 1;
    }
    std::vector<json> bands = bandsOf(log_);
    std::vector<json> body;
    int pages = 0;
    // Page headers are checked here and footers dropped, so that the walk below sees the body
    // bands without regard to where a page ends.
    for (const json& b : bands) {
        if (b["band"] == "?PAGEHEADER") {
            ++pages;
            EXPECT_EQ(control(b, "?REPORTTITLE"), "Form 1099-MISC Balancing Report");
            EXPECT_EQ(control(b, "?LOCGROUPBY"), "Group By Filer, Tax State");
            EXPECT_EQ(control(b, "?SELECTRECORDSTRING"), "Originals (Not Corrected)");
            EXPECT_EQ(control(b, "?BOXDESC_2"), "Royalties");
        } else if (b["band"] != "?PAGEFOOTER") {
            body.push_back(b);
        }
    }
    std::size_t at = 0;
    // Takes the next body band and checks its name. It moves on even after a mismatch, and past
    // the end it returns an empty band; that one is static because the caller keeps a reference to
    // it after the call.
    auto expectBand = [&](const std::string& name) -> const json& {
        static const json none = json::object({{"band", "<end>"}, {"controls", json::array()}});
        const json& b = at < body.size() ? body[at] : none;
        EXPECT_EQ(b["band"], name) << "band " << at;
        ++at;
        return b;
    };
    // The block names the row of controls: BOXTOTAL4 on a detail line, BOXTOTAL1 on the level-1
    // subtotal, BOXTOTALT on the grand total. Suffixes 1 to 3 are the amounts and 21 is the form
    // count.
    auto expectAmounts = [&](const json& b, const std::string& block, const Sums& s) {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(control(b, "?" + block + "_" + std::to_string(i + 1)), money(s.box[i])) << block;
        EXPECT_EQ(control(b, "?" + block + "_21"), std::to_string(s.count)) << block;
        EXPECT_FALSE(hasControl(b, "?" + block + "_4")) << "only the form's three amount columns show";
    };
    Sums grand;
    bool first = true;
    // Rebuilds the expected band order from the groups. Filer 1 gives its header, then CA with
    // 100.00 and NY with 200.00, each as header, detail and spacer, then a subtotal of 300.00. The
    // page break comes between filers, so not before the first.
    for (const auto& [filer, states] : groups) {
        if (!first) expectBand("?PAGEBREAKBAND");
        first = false;
        EXPECT_EQ(control(expectBand("?GROUPHEADER1"), "?HEADER_1"), kFilerText.at(filer));
        Sums filerSums;
        for (const auto& [state, sums] : states) {
            EXPECT_EQ(control(expectBand("?GROUPHEADER2"), "?HEADER_2"), "Tax State: " + state);
            expectAmounts(expectBand("?DETAILLINE"), "BOXTOTAL4", sums);
            expectBand("?SPACERLINE");
            filerSums.add(sums);
        }
        const json& sub = expectBand("?REPORTTOTALS:5");
        EXPECT_EQ(control(sub, "?HEADERSAVE_1"), kFilerText.at(filer));
        expectAmounts(sub, "BOXTOTAL1", filerSums);
        grand.add(filerSums);
    }
    expectAmounts(expectBand("?REPORTTOTALS:2"), "BOXTOTALT", grand);
    expectBand("?CLOSINGLINE");
    // Catches bands left over after the closing line, which the walk itself would not notice.
    EXPECT_EQ(at, body.size());
    // Two page breaks between three filers make three pages; the grand total shares the last one.
    // Its 4 forms are two of filer 1 and one each of filers 2 and 3.
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(grand.count, 4);
}

// Levels Filer then Filer Dept.: a NULL and an empty department are one group, and two filers
// sharing a TIN each print as one group, ordered by FilerID. Acme Lending's first two forms get
// the departments NULL and "" and a third form of department "2"; a fifth filer, Acme Second,
// shares its TIN with forms of department "" and "1".
TEST_F(BalanceReportEndToEnd, BlankDepartmentsAndFilersSharingATinAreOneGroupEach) {
    std::int64_t second = 0, blank = 0;
    {
        dict::DataBuilder b;
        b.begin();
        // Adds a form that passes the row rules of the uncorrected originals, so a missing line in
        // the report can only come from the grouping. The returned record number lets the UPDATE
        // below find the form again.
        auto form = [&](std::int64_t filer, const char* dept, const char* box1) {
            return b.addForm("Form1099Misc", filer,
                             {{"FilerDept", std::string(dept)}, {"FormSource", std::int64_t{1}}, {"FormCategory", std::int64_t{0}},
                              {"Box17Str1", std::string("CA")}, {"FormStatus", std::int64_t{3}}, {"Void", std::int64_t{0}},
                              {"CorrectionParentID", std::int64_t{0}}, {"DateCorrected", std::int64_t{0}},
                              {"Box1Amt", std::string(box1)}, {"Box2Amt", std::string("0")}, {"Box3Amt", std::string("0")},
                              {"RcpLName", std::string("Recipient")}});
        };
        form(1, "2", "10.00");
        second = b.addFiler("Acme Second", "123456789", {{"PCode", std::string("ACME2")}});
        // Department 9 is a placeholder that the UPDATE below empties. It is in none of the
        // expected lines, so a failed update would show up as a group of its own.
        blank = form(second, "9", "20.00");
        form(second, "1", "30.00");
        b.commit();
    }
    dict::Database& db = dict::Database::current();
    // Records 1 and 2 are Acme Lending's forms of 100.00 and 200.00. One gets NULL and the other
    // an empty text, so two groups would appear if the report told them apart.
    db.exec(db.rewrite("UPDATE Quorvel.Form1099Misc SET FilerDept = NULL WHERE TaxRecID = 1"));
    db.exec(db.rewrite("UPDATE Quorvel.Form1099Misc SET FilerDept = '' WHERE TaxRecID IN (2, " + std::to_string(blank) + ")"));
    answer(R"js({"id":"balancing.wizard.intro","button":"Next"},{"id":"balancing.wizard.selectform","button":"Next"},
      {"id":"balancing.wizard.options","fields":{"GROUPBYDESC_1":"Filer","GROUPBYDESC_2":"Filer Dept."},"button":"Next"},
      {"id":"balancing.wizard.corrections","fields":{"ISCORRECTIONS":"Originals (Not Corrected)"},"button":"Next"},
      {"id":"balancing.wizard.confirm","button":"Finish"})js");
    kel::entry::Dispatcher("TOTALS", "", "");

    // A blank department leaves its header ending in blanks after the colon; trimming keeps the
    // expected texts readable.
    auto clip = [](std::string t) {
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    };
    // Reduces the log to headers and detail lines, indented by level, so a single comparison
    // covers order, grouping and sums.
    std::vector<std::string> shown;
    for (const json& b : bandsOf(log_)) {
        if (b["band"] == "?GROUPHEADER1") shown.push_back(clip(control(b, "?HEADER_1")));
        else if (b["band"] == "?GROUPHEADER2") shown.push_back("  " + clip(control(b, "?HEADER_2")));
        else if (b["band"] == "?DETAILLINE") shown.push_back("    " + control(b, "?BOXTOTAL4_1") + " #" + control(b, "?BOXTOTAL4_21"));
    }
    // The blank group of Acme Lending holds 100.00 + 200.00 = 300.00 from 2 forms. Acme Second has
    // the same TIN but keeps its own header and its own blank group, because the groups follow
    // FilerID and not the TIN.
    const std::vector<std::string> expected = {
        "Filer: 12-3456789   MAIN Acme Lending", "  Filer Dept.:", "    300.00 #2", "  Filer Dept.: 2", "    10.00 #1",
        "Filer: 12-3456789 Acme Second",        "  Filer Dept.:", "    20.00 #1",  "  Filer Dept.: 1", "    30.00 #1",
        "Filer: 98-7654321 Birch Supply",       "  Filer Dept.: 1", "    50.00 #1",
        "Filer: Applied For Applied Corp",      "  Filer Dept.: 1", "    40.00 #1"};
    EXPECT_EQ(shown, expected);
}

// A form type without amount fields: the refused statement is shown with the database's error
// and nothing is previewed (never "Nothing to Preview.").
TEST_F(BalanceReportEndToEnd, ARefusedStatementIsShownNotTakenForNoRecords) {
    // Replaces the form type from SetUp, and has to be done before the Dispatcher starts the
    // report.
    dict::ThreadMan::PrimaryFormType = 8;
    transcript_ = ui::Transcript::inMemory();
    // Written out instead of using answer(), which would add a preview to close. Here the answer
    // after the preview question is the OK on the box that shows the statement.
    ui::setCurrent(ui::Scripted::fromJson(R"js([
      {"id":"balancing.wizard.intro","button":"Next"},{"id":"balancing.wizard.selectform","button":"Next"},
      {"id":"balancing.wizard.options","fields":{"GROUPBYDESC_1":"Source"},"button":"Next"},
      {"id":"balancing.wizard.corrections","button":"Next"},{"id":"balancing.wizard.confirm","button":"Finish"},
      {"id":"report.askpreview","button":"Yes"},{"id":"balancing.report.sql","button":"OK"}])js",
                                          "answers", ui::Scripted::Mode::Strict, transcript_));
    // Without field records the amount list is empty and the select lists get an empty item, which
    // the database rejects as a syntax error.
    dict::Database::current().exec("DELETE FROM SysFormFields WHERE FormID = 8");
    kel::entry::Dispatcher("TOTALS", "", "");
    // The transcript is joined into one text so that the checks can look for a dialog or message
    // wherever it occurred.
    std::string all;
    for (const auto& l : transcript_->lines()) all += l + "\n";
    EXPECT_NE(all.find("balancing.report.sql"), std::string::npos) << all;
    EXPECT_EQ(all.find("report.nothing"), std::string::npos) << all;
    EXPECT_NE(all.find("the database refused its query"), std::string::npos);
    EXPECT_EQ(all.find("preview.action"), std::string::npos);
}

// Thousands of selected filers: the wizard's filer list reaches the statement whole. 2,000 more
// filers with one form each; all are tagged but Birch Supply and the last filer added, so a list
// cut anywhere would lose the later filers' forms from the totals.
TEST_F(BalanceReportEndToEnd, ThousandsOfSelectedFilersAreTakenWhole) {
    constexpr int kMore = 2000;
    auto count = [](long long n) { return money(n * 100).substr(0, money(n * 100).size() - 3); };  // "4,002"
    // Writes cents without thousands separators for storing. The two decimals are taken as
    // separate digits, so 105 gives "1.05" and not "1.5".
    auto plain = [](long long cents) { return std::to_string(cents / 100) + "." + std::to_string(cents % 100 / 10) + std::to_string(cents % 10); };
    std::map<std::string, Sums> byState;
    {
        dict::DataBuilder b;
        b.begin();
        for (int i = 1; i <= kMore; ++i) {
            // Nine-digit numbers from 200000001 to 200002000, so no two filers share a TIN.
            const std::string ein = std::to_string(200000000 + i);
            const std::int64_t id = b.addFiler(i == kMore ? "Zed Last" : "Bulk Filer " + std::to_string(i), ein,
                                               {{"PCode", std::string("BULK")}});
            const std::string state = i % 3 == 0 ? "NY" : "CA";
            // The amounts differ from filer to filer, so leaving one out changes the totals and
            // not just the count. For i = 150 they are 150.50, 3.00 and 0.01.
            const long long cents[3] = {100LL * i + i % 100, i % 7 * 100LL, 1};
            b.addForm("Form1099Misc", id,
                      {{"FilerDept", std::int64_t{1}}, {"FormSource", std::int64_t{1}}, {"FormCategory", std::int64_t{0}},
                       {"Box17Str1", state}, {"FormStatus", std::int64_t{3}}, {"Void", std::int64_t{0}},
                       {"CorrectionParentID", std::int64_t{0}}, {"DateCorrected", std::int64_t{0}},
                       {"Box1Amt", plain(cents[0])}, {"Box2Amt", plain(cents[1])}, {"Box3Amt", plain(cents[2])},
                       {"RcpLName", std::string("Recipient")}});
            // Skipped only after its form was added: the form is in the database but not in the
            // expected sums, so a report that ignored the selection would come out too high.
            if (i == kMore) continue;  // the last filer stays untagged
            Sums& s = byState[state];
            for (int k = 0; k < 3; ++k) s.box[k] += cents[k];
            s.count += 1;
        }
        b.commit();
    }
    // The fixture's own originals, never corrected, of the tagged filers (all but Birch Supply).
    for (const Form& f : kForms) {
        if (f.filer == 2 || f.parent || f.isVoid || f.corrected || f.status >= 100) continue;
        Sums& s = byState[f.state];
        for (int k = 0; k < 3; ++k) s.box[k] += f.box[k];
        s.count += 1;
    }
    // The filer page is answered three times: tag all, untag Birch Supply, untag Zed Last. The
    // fixture has four filers, so 2,000 + 4 - 2 = 2,002 stay selected, and the confirm page must
    // show that number before Finish is pressed.
    answer(R"js({"id":"balancing.wizard.intro","button":"Next"},{"id":"balancing.wizard.selectform","button":"Next"},
      {"id":"balancing.wizard.options","fields":{"GROUPBYDESC_1":"Tax State","GROUPBYDESC_2":"Filer","SELECTOPTION":"Selected Filers"},"button":"Next"},
      {"id":"balancing.wizard.filers","fields":{"Action":"Tag All"},"button":"Apply"},
      {"id":"balancing.wizard.filers","fields":{"Locate":"birch","Action":"Untag"},"button":"Apply"},
      {"id":"balancing.wizard.filers","fields":{"Locate":"zed","Action":"Untag"},"button":"Next"},
      {"id":"balancing.wizard.corrections","fields":{"ISCORRECTIONS":"Originals (Not Corrected)"},"button":"Next"},
      {"id":"balancing.wizard.confirm","textRegex":"Selected Filers: 2002 selected Filers","button":"Finish"})js");
    kel::entry::Dispatcher("TOTALS", "", "");

    std::vector<json> body;
    for (const json& b : bandsOf(log_))
        if (b["band"] != "?PAGEHEADER" && b["band"] != "?PAGEFOOTER") body.push_back(b);
    // A subtotal per state, a detail line per filer and state.
    std::vector<std::string> shown;
    Sums grand;
    int details = 0;
    // Points into body, which is not changed after this, so the pointer stays valid until the
    // checks at the end.
    const json* totals = nullptr;
    for (const json& b : body) {
        if (b["band"] == "?DETAILLINE") ++details;
        if (b["band"] == "?REPORTTOTALS:2") totals = &b;
        if (b["band"] != "?REPORTTOTALS:5") continue;
        const std::string header = control(b, "?HEADERSAVE_1");
        ASSERT_EQ(header.rfind("Tax State: ", 0), 0u) << header;
        // 11 is the length of "Tax State: ". The ASSERT before it makes sure the header starts
        // with that text, so what remains is the state.
        const std::string state = header.substr(11);
        shown.push_back(state);
        // Throws for a state with no expected sums, which ends the test instead of comparing
        // against zeros.
        const Sums& want = byState.at(state);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(control(b, "?BOXTOTAL1_" + std::to_string(k + 1)), money(want.box[k])) << state << " box " << k + 1;
        EXPECT_EQ(control(b, "?BOXTOTAL1_21"), count(want.count)) << state;
        // Adds the expected sums, not the printed ones, so the grand total is checked
        // independently of the subtotals.
        grand.add(want);
    }
    // TX must be missing: the one form in that state is void, and its filer is not selected.
    EXPECT_EQ(shown, (std::vector<std::string>{"CA", "NY"}));
    // The result is 2,002, the same as the number of selected filers, but by coincidence: one
    // selected fixture filer has no forms, and Acme Lending prints two lines.
    EXPECT_EQ(details, kMore - 1 + 3);  // the bulk filers but the last; Acme Lending in CA and NY, Applied Corp
    // Ends the test if no grand total was printed, since the next lines dereference the pointer.
    ASSERT_NE(totals, nullptr);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(control(*totals, "?BOXTOTALT_" + std::to_string(k + 1)), money(grand.box[k]));
    // The form count equals the number of detail lines, because here each filer and state pair has
    // exactly one form that counts.
    EXPECT_EQ(control(*totals, "?BOXTOTALT_21"), count(kMore - 1 + 3));
}
