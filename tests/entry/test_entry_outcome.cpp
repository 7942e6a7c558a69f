// The exported entries never end by an exception: a failure is shown, traced and kept as the
// call's outcome; a host that installs no interface gets the headless default its settings
// configure.
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

#include "reports/base/job_record.h"
#include "entry/outcome.h"
#include "entry_fixture.h"
#include "kelrpt.h"
#include "platform/dict/errorclass.h"
#include "platform/runtime/halt.h"
#include "platform/runtime/outcome.h"

namespace kel::test {
namespace {

// Drives the exported entries against test doubles and small settings texts, then reads back what
// a failing call leaves behind. A test puts its failure in onRun_, which runs in place of the
// report procedure, or hands the dispatcher something it refuses, and compares LastOutcome() with
// the messages shown. Both are shared between calls: messages() keeps growing through a test, so
// loops note its size before a call, while the outcome is that of the latest call. The last three
// tests take the interface away first, so that KELRPT_INIT has to supply one from its settings.
class EntryOutcomeTest : public EntryTest {
protected:
    // A job the router hands to a report procedure (a test double here).
    static TypeRptJobParms job() {
        TypeRptJobParms j = kel::base::clearedJob();
        j.ReportMode = 2;
        j.FormType = 10;
        j.UseExtended = 1;
        return j;
    }
    // The transcript holds one JSON document per line, and a line that does not parse throws and
    // fails the test. A file that cannot be opened gives an empty vector, which the caller's size
    // check catches.
    std::vector<nlohmann::json> transcriptOf(const std::filesystem::path& p) const {
        std::vector<nlohmann::json> out;
        std::ifstream in(p);
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }
};

TEST_F(EntryOutcomeTest, AFailureInsideAnEntryIsShownAndKeptAsTheOutcome) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        const char* message;
    };
    // The text of a kel::Error, a halt or an unanswered prompt comes through unchanged. A standard
    // exception gets a prefix: std::length_error("basic_string::_M_create") is kept and shown as
    // "internal error: basic_string::_M_create".
    const Case cases[] = {
        {"platform failure", [] { throw kel::Error("Quorvel.Form1099Misc: disk I/O error"); },
         "Quorvel.Form1099Misc: disk I/O error"},
        {"halt", [] { kel::rt::Halt(0, "Report halted"); }, "Report halted"},
        {"standard exception", [] { throw std::length_error("basic_string::_M_create"); },
         "internal error: basic_string::_M_create"},
        {"unanswered prompt", [] { throw kel::ui::Unanswered("no scripted answer for dialog report.printoptions"); },
         "no scripted answer for dialog report.printoptions"},
    };
    for (const Case& c : cases) {
        onRun_ = [&](TypeRptJobParms&) { c.fail(); };
        // Set to another value before the call, so that the RequestCancelled expected below must
        // come from this failure and cannot be left over from the previous round.
        kel::dict::GlobalResponse = kel::dict::RequestCompleted;
        const std::size_t shownBefore = messages().size();
        TypeRptJobParms j = job();
        EXPECT_NO_THROW(RunExtReport(&j, nullptr)) << c.name;
        const kel::entry::EntryOutcome o = kel::entry::LastOutcome();
        EXPECT_TRUE(o.failed) << c.name;
        EXPECT_EQ(o.message, c.message) << c.name;
        EXPECT_EQ(kel::dict::GlobalResponse, kel::dict::RequestCancelled) << c.name;
        // Exactly one new message, since a failure must not be shown twice. It is an ASSERT
        // because back() below needs a list that is not empty.
        ASSERT_EQ(messages().size(), shownBefore + 1) << c.name;
        EXPECT_EQ(messages().back(), c.message) << c.name;
    }
    // The next call starts with a clean outcome.
    onRun_ = nullptr;
    TypeRptJobParms j = job();
    RunExtReport(&j, nullptr);
    EXPECT_FALSE(kel::entry::LastOutcome().failed);
}

TEST_F(EntryOutcomeTest, ARefusalShownByTheLibraryFailsTheCall) {
    // 4294967302 is 2^32 + 6. Narrowed to 32 bits it would turn into session 6 and look valid, so
    // the range has to be judged on the wide value. The parameter "6" lacks the session number
    // after the comma and is refused as a malformed call instead.
    const struct {
        const char* code;
        const char* parms;
        const char* message;
    } cases[] = {
        {"NOSUCHCODE", "", "Handler for \"NOSUCHCODE\" reports not done yet"},
        {"RPTWIZ", "", "Invalid call in KelRpt: RPTWIZ"},
        {"MAGALL", "6", "Invalid SessionRpt call (Form,SessionID): 6"},
        {"MAGALL", "6,4294967302", "session 4294967302 is out of range (-2147483648 to 2147483647)"},
        {"TOTALS", "", "BalanceReportWizard: this report is not available yet"},
    };
    kel::base::services().BalanceReportWizard = nullptr;  // a report this build does not hold
    for (const auto& c : cases) {
        KELRPT_DISPATCHER(c.code, "", c.parms);
        EXPECT_TRUE(kel::entry::LastOutcome().failed) << c.code;
        EXPECT_EQ(kel::entry::LastOutcome().message, c.message) << c.code;
    }
    // Shown once each: the not-available message is the wizard's own.
    EXPECT_EQ(messages().size(), std::size(cases));
    // 2147483647 is the upper bound itself and must be accepted. This call comes after the count
    // above, which covers the refused calls.
    KELRPT_DISPATCHER("MAGALL", "", "6,2147483647");
    EXPECT_FALSE(kel::entry::LastOutcome().failed) << kel::entry::LastOutcome().message;
}

// A failure the library noted without showing it (a PDF or band log that could not be written)
// is shown once when the call returns and fails the call; one it showed itself is not shown again.
TEST_F(EntryOutcomeTest, AFailureNobodyWasShownIsShownWhenTheCallReturns) {
    // A note with false as its second argument is a failure nobody has seen; without it the text
    // counts as shown already. The first failure noted becomes the outcome and later ones do not
    // replace it. In "shown, then unshown" the outcome stays "Invalid call in KelRpt: X", and of
    // the two unshown notes just the first, "write failed", is shown. In the last case the
    // exception's text is what gets shown, yet the earlier PDF note remains the outcome.
    const struct {
        const char* name;
        std::function<void()> note;
        const char* outcome;
        std::vector<std::string> shown;
    } cases[] = {
        {"unshown", [] { kel::rt::noteFailure("the PDF a.pdf was not written: disk full", false); },
         "the PDF a.pdf was not written: disk full", {"the PDF a.pdf was not written: disk full"}},
        {"shown", [] { kel::rt::noteFailure("Invalid call in KelRpt: X"); }, "Invalid call in KelRpt: X", {}},
        {"shown, then unshown",
         [] {
             kel::rt::noteFailure("Invalid call in KelRpt: X");
             kel::rt::noteFailure("band log /dev/full: write failed", false);
             kel::rt::noteFailure("band log /dev/full: write failed again", false);
         },
         "Invalid call in KelRpt: X", {"band log /dev/full: write failed"}},
        {"unshown, then a failure that ends the call",
         [] {
             kel::rt::noteFailure("the PDF b.pdf was not written", false);
             throw kel::Error("disk I/O error");
         },
         "the PDF b.pdf was not written", {"disk I/O error"}},
    };
    for (const auto& c : cases) {
        onRun_ = [&](TypeRptJobParms&) { c.note(); };
        const std::size_t shownBefore = messages().size();
        TypeRptJobParms j = job();
        RunExtReport(&j, nullptr);
        EXPECT_TRUE(kel::entry::LastOutcome().failed) << c.name;
        EXPECT_EQ(kel::entry::LastOutcome().message, c.outcome) << c.name;
        // One copy is taken so that begin() and end() below belong to the same vector. The part
        // from shownBefore on is what this call added, compared with its order and count.
        const std::vector<std::string> all = messages();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(shownBefore), all.end()), c.shown) << c.name;
    }
    onRun_ = nullptr;
    TypeRptJobParms j = job();
    RunExtReport(&j, nullptr);
    EXPECT_FALSE(kel::entry::LastOutcome().failed);
}

// A transaction job of a form type without a transaction report shows why and fails the call;
// one that has its report still succeeds.
TEST_F(EntryOutcomeTest, ATransactionReportThatIsNotAvailableFailsTheCall) {
    const struct {
        unsigned char formType;
        bool failed;
        const char* message;
    } cases[] = {
        {6, true, "1098-E transaction report not available yet."},
        {10, false, ""},
    };
    for (const auto& c : cases) {
        TypeRptJobParms j = job();
        // Replaces the mode 2 that job() sets, which makes this a transaction job: form type 10
        // then reaches its report, while 6 ends in the message.
        j.ReportMode = 34;
        j.FormType = c.formType;
        const std::size_t shownBefore = messages().size();
        RunExtReport(&j, nullptr);
        // The cast prints the form type as a number. Streamed as an unsigned char, 10 would come
        // out as a line break.
        EXPECT_EQ(kel::entry::LastOutcome().failed, c.failed) << int(c.formType);
        EXPECT_EQ(kel::entry::LastOutcome().message, c.message) << int(c.formType);
        EXPECT_EQ(messages().size(), shownBefore + (c.failed ? 1 : 0)) << int(c.formType);
    }
}

TEST_F(EntryOutcomeTest, WithoutAnInterfaceTheSettingsChooseTheHeadlessDefault) {
    const auto answers = dir_ / "answers.json";
    const auto transcript = dir_ / "prompts.jsonl";
    // The temporary stream is closed at the end of this statement, so the answers are on disk
    // before KELRPT_INIT reads them.
    std::ofstream(answers) << R"([{"id": "dispatcher.refused", "button": "OK"}])";
    kel::dict::IniClass settings;
    settings.InitText("[Interface]\nAnswers=" + answers.string() + "\nTranscript=" + transcript.string() + "\n");

    // The test must start with no interface installed; otherwise the check after KELRPT_INIT would
    // not show that the settings supplied one.
    kel::ui::setCurrent(nullptr);
    ASSERT_FALSE(kel::ui::installed());
    KELRPT_INIT(nullptr, &settings);
    EXPECT_TRUE(kel::ui::installed());
    // Answers are matched by prompt id. RPTWIZ raises dispatcher.refused and takes the first
    // scripted answer; NOSUCHCODE raises dispatcher.unknown, which the answers file does not list,
    // and falls back to the default.
    KELRPT_DISPATCHER("RPTWIZ", "", "");
    KELRPT_DISPATCHER("NOSUCHCODE", "", "");
    KELRPT_KILL();
    EXPECT_FALSE(kel::ui::installed());

    // Read after KELRPT_KILL has removed the interface. Two lines for two dispatcher calls also
    // mean that start-up and shut-down prompted for nothing.
    const auto lines = transcriptOf(transcript);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].value("id", ""), "dispatcher.refused");
    EXPECT_EQ(lines[0].value("by", ""), "answer 1");
    EXPECT_EQ(lines[1].value("id", ""), "dispatcher.unknown");
    EXPECT_EQ(lines[1].value("by", ""), "default");
    struct stat st {};
    ASSERT_EQ(::stat(transcript.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds. 0600 leaves reading and writing
    // to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(EntryOutcomeTest, AnInterfaceKindThatNamesNoneFailsTheCallAndTheHeadlessDefaultAnswers) {
    kel::dict::IniClass settings;
    settings.InitText("[Interface]\nKind=window\n");
    kel::ui::setCurrent(nullptr);
    // The unknown kind fails this call but does not leave the host without an interface: the
    // dispatcher call below still has somewhere to show its message, and its own failure replaces
    // this one as the outcome.
    KELRPT_INIT(nullptr, &settings);
    EXPECT_TRUE(kel::entry::LastOutcome().failed);
    EXPECT_EQ(kel::entry::LastOutcome().message, "[Interface] Kind=window names no interface (desktop, terminal or headless)");
    KELRPT_DISPATCHER("NOSUCHCODE", "", "");
    EXPECT_EQ(kel::entry::LastOutcome().message, "Handler for \"NOSUCHCODE\" reports not done yet");
    KELRPT_KILL();
}

TEST_F(EntryOutcomeTest, ADefaultThatCannotBeSetUpFailsTheCallAndStillAnswers) {
    kel::dict::IniClass settings;
    settings.InitText("[Interface]\nAnswers=" + (dir_ / "missing.json").string() + "\n");
    kel::ui::setCurrent(nullptr);
    KELRPT_INIT(nullptr, &settings);
    EXPECT_TRUE(kel::entry::LastOutcome().failed);
    // Searched for and not compared whole, because the message also carries the scratch folder's
    // path, which is not fixed.
    EXPECT_NE(kel::entry::LastOutcome().message.find("missing.json: cannot be read"), std::string::npos)
        << kel::entry::LastOutcome().message;
    // The plain default answers what comes next.
    KELRPT_DISPATCHER("NOSUCHCODE", "", "");
    EXPECT_EQ(kel::entry::LastOutcome().message, "Handler for \"NOSUCHCODE\" reports not done yet");
    KELRPT_KILL();
}

}  // namespace
}  // namespace kel::test
