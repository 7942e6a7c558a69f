// The report run with a family of its own: rows counted 1..n over a one-band layout, each step
// noting that it ran. What the run calls in which order, what each outcome leaves in
// GlobalResponse and the run's flags, and how many rows each tick of the timer loop takes.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "reports/base/library.h"
#include "platform/reportengine/resources.h"
#include "platform/runtime/error.h"
#include "reports/run/report_run.h"
#include "tests/reports/report_fixture.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;
using reports::AutomaticPdf;
using reports::ReportRun;
using rt::BYTE;
using rt::LONG;

// Ten detail bands to a page; the progress window is the shared one.
constexpr const char* kLayout = R"({"module": "Test$ReportRun",
  "reports": {"P1$REPORT": {"caption": "Counted Rows", "paper": "letter",
    "body": {"x": 500, "y": 500, "width": 7500, "height": 10000},
    "bands": [{"label": "?DETAIL", "kind": "detail", "height": 1000, "controls": [
      {"kind": "string", "label": "?ROW", "x": 0, "y": 0, "width": 2000, "picture": "@n9", "use": "RunTestRow"}]}]}},
  "windows": {"P1$PROGRESSWINDOW": {"shared": "PROGRESSWINDOW"}}})";

// What the family does: how many rows, which it skips, where a read fails or a step throws.
struct Script {
    // With all defaults the script is a plain run: three rows, none skipped, no failure, sent to
    // the printer.
    int rows = 3;
    std::set<int> skipped;
    // Zero turns this off, since reads are counted from 1. A value of 3 with three rows gives two
    // good reads and then the error.
    int readFailsAt = 0;    // the read (1-based) that answers a driver error
    // The number of the row whose detail step throws. Zero matches no row.
    int detailThrowsAt = 0;
    bool preview = false;
    bool refuse = false;    // Prepare ends the run
    // Rows are still read and reach the detail step, but no band is printed, so the report ends up
    // without a page.
    bool printsNothing = false;
    AutomaticPdf automatic;
};

// The family under test. Its steps do almost nothing but write their name to the log, and the
// script decides what they return. The log belongs to the caller, so it can still be read after
// the family is gone, even when Run throws.
class CountedRows : public ReportRun {
public:
    CountedRows(Script s, std::vector<std::string>& log) : ReportRun(Parameters()), s_(std::move(s)), log_(log) {}

    // Static because the base class constructor needs the result before this object's own members
    // exist.
    static reports::RunParameters Parameters() {
        reports::RunParameters p;
        p.procedureName = "CountedRows_Rpt";
        p.layoutModule = "Test$ReportRun";
        p.recordsName = "CountedRows";
        return p;
    }

protected:
    BYTE Prepare() override {
        log_.push_back("Prepare");
        // Refusing goes through ProcedureReturn, which still leads to Release, and hands its
        // result back to the run. The refused case expects no progress window and a cancelled
        // response.
        return s_.refuse ? ProcedureReturn() : 0;
    }
    BYTE ChoosePreview() override {
        log_.push_back("ChoosePreview");
        setShowPreview(s_.preview);
        return 0;
    }
    BYTE BeforeReading() override {
        log_.push_back("BeforeReading");
        // The total that progress is measured against. It includes rows that will be skipped: with
        // 100 rows, 40 percent is reached at row 40.
        setRecordsToProcess(s_.rows);
        return 0;
    }
    void OpenSource() override {
        log_.push_back("OpenSource");
        // Binds the variable itself under the name the ?ROW control uses, so each printed band
        // shows the row that was read last without binding again.
        rt::threadBindings().bindRef("RunTestRow", row_);
    }
    int NextRecord() override {
        ++reads_;
        // The failure is tested before the end of the data and leaves row_ as it was, so no new
        // row appears to have been read.
        if (reads_ == s_.readFailsAt) {
            log_.push_back("Read fails");
            return dict::kDriverError;
        }
        // With no rows the very first read ends here, which is how the cases without a record come
        // about.
        if (reads_ > s_.rows) {
            log_.push_back("Read end");
            return dict::kRecordNotAvailable;
        }
        // Set before returning, since CheckRecord, DetailStep and the layout all take the current
        // row from it.
        row_ = reads_;
        log_.push_back("Read " + std::to_string(row_));
        return dict::kNoError;
    }
    // Not logged, so a skipped row shows in the log as a read without a detail: "Read 2" is
    // followed directly by "Read 3".
    Verdict CheckRecord() override { return s_.skipped.count(row_) ? Verdict::Skip : Verdict::Print; }
    void ReportOpening() override { log_.push_back("ReportOpening"); }
    BYTE DetailStep() override {
        log_.push_back("Detail " + std::to_string(row_));
        // Thrown after the log entry, so the log shows which detail step failed and what ran after
        // it.
        if (row_ == s_.detailThrowsAt) throw kel::Error("row " + std::to_string(row_) + " cannot be printed");
        if (!s_.printsNothing) report().printBand("?DETAIL");
        return 0;
    }
    void WindowClosing() override { log_.push_back("WindowClosing"); }
    BYTE EndOfData() override {
        log_.push_back("EndOfData");
        return 0;
    }
    AutomaticPdf AutomaticOutput() override {
        log_.push_back("AutomaticOutput");
        return s_.automatic;
    }
    void CloseSource() override { log_.push_back("CloseSource"); }
    void CloseFiles() override { log_.push_back("CloseFiles"); }
    void Release() override { log_.push_back("Release"); }

private:
    Script s_;
    std::vector<std::string>& log_;
    int reads_ = 0;
    LONG row_ = 0;
};

// What a finished run left behind.
struct Ran {
    // Copied out of the family, which no longer exists when run() returns.
    std::vector<std::string> log;
    bool cancelRequested = false, previewPartial = false, pdfWritten = false;
};

class ReportRunTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        re::addResource("Test$ReportRun", kLayout);
        // Stands for the procedure that called the report. The tests look for this name after the
        // run, so a run has to put the caller's name back on every path.
        base::ErrorsInUse().SetProcedureName("Caller_Proc");
    }
    void TearDown() override {
        // The observers set by the tests refer to their local variables. One left in place would
        // be called by a later test after those variables are gone.
        reports::setTickObserver(nullptr);
        ReportTest::TearDown();
    }

    Ran run(const Script& s) {
        // Some tests run several reports in a row. Removing the log first keeps the bands of an
        // earlier run out of the printed rows.
        std::filesystem::remove(bandLog_);
        re::setProcessBandLog(bandLog_);
        // Declared before the family, which keeps a reference to r.log and must therefore be
        // destroyed first. If Run throws, nothing is returned, so the test of a throwing step
        // builds its own family and log.
        Ran r;
        CountedRows family(s, r.log);
        family.Run();
        r.cancelRequested = family.cancelRequested();
        r.previewPartial = family.previewPartial();
        r.pdfWritten = family.pdfWritten();
        return r;
    }

    // The detail bands printed, by the row each shows.
    std::vector<std::string> printedRows() const {
        std::vector<std::string> rows;
        for (const Band& b : only(bands(), "?DETAIL")) rows.push_back(Trimmed(b.text.at("?ROW")));
        return rows;
    }
    // Removes the blanks that the numeric picture can put around a number, so "        3" becomes
    // "3". A text of blanks only gives an empty string, and without that check substr would throw.
    static std::string Trimmed(const std::string& s) {
        const auto b = s.find_first_not_of(' ');
        return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(' ') - b + 1);
    }
    std::size_t spooled() const {
        std::size_t n = 0;
        // Iterating over a missing folder throws, and the outcome cases delete the folder before
        // each run. No folder counts as nothing printed.
        if (fs::is_directory(dir_ / "spool"))
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_ / "spool")) ++n;
        return n;
    }
    bool progressOpened() const {
        // Each transcript line is a JSON object. A line without a kind reads as an empty text and
        // is passed over.
        for (const std::string& l : transcript_->lines())
            if (nlohmann::json::parse(l).value("kind", "") == "progress.open") return true;
        return false;
    }
};

// The report opens only after the first row has been read, and automatic output is asked for after
// the end of the data but before the source and files close. Row 2 is read but gets no detail
// step.
TEST_F(ReportRunTest, CallsTheFamilysStepsInTheOrderOfItsContract) {
    Script s;
    s.rows = 4;
    s.skipped = {2};
    const Ran r = run(s);
    EXPECT_EQ(r.log, (std::vector<std::string>{"Prepare", "ChoosePreview", "BeforeReading", "OpenSource", "Read 1",
                                               "ReportOpening", "Detail 1", "Read 2", "Read 3", "Detail 3", "Read 4",
                                               "Detail 4", "Read end", "WindowClosing", "EndOfData", "AutomaticOutput",
                                               "CloseSource", "CloseFiles", "Release"}));
    EXPECT_EQ(printedRows(), (std::vector<std::string>{"1", "3", "4"}));
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);
    EXPECT_EQ(spooled(), 1u) << "the printer got the report";
    EXPECT_EQ(base::ErrorsInUse().GetProcedureName(), "Caller_Proc");
}

TEST_F(ReportRunTest, EachOutcomeSetsItsResponseFlagsAndPrompts) {
    const std::string pdf = (dir_ / "pdf" / "counted.pdf").string();
    const std::string nowhere = (dir_ / "no-such-folder" / "counted.pdf").string();
    // The last four fields have defaults, so a case that lists fewer values expects no flag set
    // and nothing spooled.
    struct Case {
        const char* what;
        Script script;
        std::string answers;
        BYTE response;
        std::vector<std::string> prompts;
        bool cancelRequested = false, previewPartial = false, pdfWritten = false;
        std::size_t spooled = 0;
    };
    auto script = [](int rows, bool preview) {
        Script s;
        s.rows = rows;
        s.preview = preview;
        return s;
    };
    auto automatic = [&](AutomaticPdf::Kind kind, const std::string& file) {
        Script s = script(3, false);
        s.automatic.kind = kind;
        s.automatic.file = file;
        return s;
    };
    Script refused = script(3, false);
    refused.refuse = true;
    Script failedRead = script(3, false);
    // The first read fails, so no row is printed. The later failure is set at read 3, after two
    // rows have been printed, and still expects nothing to be spooled.
    failedRead.readFailsAt = 1;
    Script failedLater = script(3, false);
    failedLater.readFailsAt = 3;
    Script blankRows = script(3, false);
    blankRows.printsNothing = true;
    // Two answers without the surrounding brackets, so that cases can append more before the loop
    // turns them into a JSON array. With 60 rows the cancel comes at row 24, before the end of the
    // first tick.
    const std::string cancelAt40 = R"({"id": "report.progress", "cancelAt": 40}, {"id": "report.cancel", "button": "&Yes"})";
    const Case cases[] = {
        {"printed", script(3, false), "", dict::RequestCompleted, {}, false, false, false, 1},
        {"previewed and printed", script(3, true), R"({"id": "preview.action", "button": "&Print"})",
         dict::RequestCompleted, {"preview.action"}, false, false, false, 1},
        {"previewer closed", script(3, true), R"({"id": "preview.action", "button": "&Close"})", dict::RequestCancelled,
         {"preview.action"}},
        {"cancelled with a partial preview", script(60, true),
         cancelAt40 + R"(, {"id": "report.cancel.partial", "button": "&Yes"}, {"id": "preview.action", "button": "&Print"})",
         dict::RequestCompleted, {"report.cancel", "report.cancel.partial", "preview.action"}, true, true, false, 1},
        {"cancelled without the partial preview", script(60, true),
         cancelAt40 + R"(, {"id": "report.cancel.partial", "button": "&No"})", dict::RequestCancelled,
         {"report.cancel", "report.cancel.partial"}, true},
        // On the print path a cancel prints the pages made so far.
        {"cancelled while printing", script(60, false), cancelAt40, dict::RequestCancelled, {"report.cancel"}, true,
         false, false, 1},
        {"no record to print", script(0, false), R"({"id": "report.nothing.print", "button": 1})", dict::RequestCancelled,
         {"report.nothing.print"}},
        {"records that print no page", blankRows, R"({"id": "report.nothing.print", "button": 1})",
         dict::RequestCancelled, {"report.nothing.print"}},
        {"no record to preview", script(0, true), R"({"id": "report.nothing.preview", "button": 1})",
         dict::RequestCancelled, {"report.nothing.preview"}},
        // A failed read is a database failure, never "nothing to print".
        {"the first read fails", failedRead, R"({"id": "warning.35", "button": 1})", dict::RequestCancelled,
         {"warning.35"}},
        {"a read fails after rows were printed", failedLater, R"({"id": "warning.35", "button": 1})",
         dict::RequestCancelled, {"warning.35"}},
        {"refused at start", refused, "", dict::RequestCancelled, {}},
        {"written as PDF without a dialog", automatic(AutomaticPdf::Kind::Write, pdf), "", dict::RequestCompleted, {}},
        {"a PDF that cannot be written", automatic(AutomaticPdf::Kind::Write, nowhere), "", dict::RequestCancelled, {}},
        {"a PDF refused", automatic(AutomaticPdf::Kind::Refuse, pdf), "", dict::RequestCancelled, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one folder, so a printout or PDF left by one case would be counted in
        // the next.
        fs::remove_all(dir_ / "spool");
        fs::remove(pdf);
        answer("[" + c.answers + "]");
        // Cleared so that the response of the case before cannot pass for the result of this one.
        dict::GlobalResponse = 0;
        const Ran r = run(c.script);
        EXPECT_EQ(dict::GlobalResponse, c.response);
        EXPECT_EQ(prompts(), c.prompts);
        EXPECT_EQ(r.cancelRequested, c.cancelRequested);
        EXPECT_EQ(r.previewPartial, c.previewPartial);
        // No case expects this flag, not even the one that writes a PDF without a dialog. That one
        // is checked by the file itself further down.
        EXPECT_EQ(r.pdfWritten, c.pdfWritten);
        EXPECT_EQ(spooled(), c.spooled);
        // Only a refusal in Prepare ends the run before the progress window opens. Runs without
        // any row still open it.
        EXPECT_EQ(progressOpened(), !c.script.refuse);
        EXPECT_EQ(r.log.back(), "Release") << "ProcedureReturn ends every path";
        // Exactly once matters as well as last: a second release would mean that two paths both
        // ended the run.
        EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "Release"), 1);
        EXPECT_EQ(base::ErrorsInUse().GetProcedureName(), "Caller_Proc");
        // The case is found by its label, so changing the text in the table means changing it here
        // too.
        const bool written = std::string(c.what) == "written as PDF without a dialog";
        EXPECT_EQ(fs::exists(pdf), written);
        EXPECT_FALSE(fs::exists(nowhere));
    }
}

// The tick values add up to the rows printed, not the rows read. 60 rows give 25, 25 and 10, while
// exactly 25 rows give one tick and no empty one after it. With 30 rows and 10 skipped, a single
// tick reads all 30 and reports 20.
TEST_F(ReportRunTest, EachTickTakesUpTo25PrintedRows) {
    struct Case {
        int rows;
        std::set<int> skipped;
        std::vector<int> ticks;
    } cases[] = {
        {0, {}, {}},
        {1, {}, {1}},
        {25, {}, {25}},
        {26, {}, {25, 1}},
        {60, {}, {25, 25, 10}},
        // Skipped rows are read within a tick but are not among its rows.
        {30, {3, 6, 9, 12, 15, 18, 21, 24, 27, 30}, {20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        // A run without rows asks the "nothing to print" question and needs an answer for it. The
        // other runs must get by without a prompt.
        answer(c.rows == 0 ? R"([{"id": "report.nothing.print", "button": 1}])" : "[]");
        std::vector<int> ticks;
        reports::setTickObserver([&](const reports::RunTick& t) {
            EXPECT_EQ(t.procedure, "CountedRows_Rpt");
            // Compared before the value is added, so the first tick is number 1. A new observer
            // per case also checks that numbering starts again with each run.
            EXPECT_EQ(t.tick, static_cast<int>(ticks.size()) + 1);
            ticks.push_back(t.processed);
        });
        Script s;
        s.rows = c.rows;
        s.skipped = c.skipped;
        run(s);
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_EQ(printedRows().size(), static_cast<std::size_t>(c.rows) - c.skipped.size());
    }
}

TEST_F(ReportRunTest, ACancelTheUserTakesBackLeavesTicksOfOneRow) {
    // Cancel at 40% of 100 rows, then "Ignore" at the partial-preview question: the run goes on
    // to the last row, one row a tick from the cancel on.
    answer(R"([{"id": "report.progress", "cancelAt": 40}, {"id": "report.cancel", "button": "&Yes"},
               {"id": "report.cancel.partial", "button": "&Ignore"}, {"id": "preview.action", "button": "&Print"}])");
    std::vector<int> ticks;
    reports::setTickObserver([&](const reports::RunTick& t) { ticks.push_back(t.processed); });
    Script s;
    s.rows = 100;
    s.preview = true;
    const Ran r = run(s);
    EXPECT_EQ(printedRows().size(), 100u);
    EXPECT_FALSE(r.cancelRequested);
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);
    // An assertion that stops the test, because the next lines index into the vector.
    ASSERT_GE(ticks.size(), 3u);
    // The cancel is asked once the 40th row has moved the thermometer: in the second tick.
    EXPECT_EQ(ticks[0], 25);
    EXPECT_EQ(ticks[1], 25);
    // The first two ticks take 50 rows, including rows 41 to 50 after the cancel was taken back.
    // The other 50 rows take one tick each.
    EXPECT_EQ(ticks.size(), 2u + 50u);
    for (std::size_t i = 2; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], 1) << "tick " << i + 1;
}

// After the throw in row 2 the log goes straight to the closing steps. WindowClosing, EndOfData
// and AutomaticOutput are left out, but source, files and release still run in their usual order.
TEST_F(ReportRunTest, AStepThatThrowsStillEndsInProcedureReturn) {
    Script s;
    s.rows = 5;
    s.detailThrowsAt = 2;
    std::vector<std::string> log;
    {
        // The inner block destroys the family before the checks, so they see the state that
        // remains after its destructor has run.
        CountedRows family(s, log);
        EXPECT_THROW(family.Run(), kel::Error);
    }
    EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
              (std::vector<std::string>{"Detail 2", "CloseSource", "CloseFiles", "Release"}));
    EXPECT_EQ(base::ErrorsInUse().GetProcedureName(), "Caller_Proc");
    bool closed = false;
    for (const std::string& l : transcript_->lines())
        if (nlohmann::json::parse(l).value("kind", "") == "progress.close") closed = true;
    EXPECT_TRUE(closed) << "the progress window is closed";
}

}  // namespace
}  // namespace kel::test
