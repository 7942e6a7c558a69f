/*
 * Runs a fixed table of small checks in order, writes one line for each and ends with a count. A
 * check receives the shared Run and either returns a sentence for its ok line or throws;
 * RunSelfcheck turns a std::exception into a FAIL line and goes on to the next check. The checks
 * hand each other no results, but a transcript supplied by the caller collects the lines of both
 * UI checks, which then read their own newest line back from it.
 */
#include "entry/selfcheck.h"

#include <functional>

#include <nlohmann/json.hpp>

#include "platform/os/debuger.h"
#include "platform/os/env.h"
#include "platform/os/os.h"
#include "platform/runtime/dates.h"
#include "platform/runtime/halt.h"
#include "platform/runtime/ini.h"
#include "platform/runtime/picture.h"
#include "platform/ui/ui.h"

namespace kel::entry {
namespace {

// What the checks run with: the run's settings file and transcript.
struct Run {
    std::string settings;
    std::shared_ptr<kel::ui::Transcript> transcript;
};


// A check answers what it did, or throws with what went wrong.
struct Check {
    const char* name;
    std::function<std::string(const Run&)> run;
};

// The caller builds the message before the call, even when the condition holds, so the expression
// passed as `what` must be valid in both cases.
void expect(bool ok, const std::string& what) {
    if (!ok) throw kel::Error(what);
}

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

std::string checkPicture(const Run&) {
    // The number with its sign and commas takes 10 characters, so four leading blanks bring it to
    // 14.
    const std::string expected = "    -1,234,567";  // @n-14: 14 wide, grouped, leading minus
    std::string text = kel::rt::formatPicture("@n-14", int64_t{-1234567});
    expect(text == expected, "@n-14 of -1234567 gave " + inQuotes(text) + ", expected " + inQuotes(expected));
    // The same picture is used in the other direction; the blanks and commas must be gone, leaving
    // the plain digits and the sign.
    std::string back = kel::rt::deformatPicture("@n-14", text).toString();
    expect(back == "-1234567", "@n-14 read " + inQuotes(text) + " back as " + back);
    return "@n-14 of -1234567 is " + inQuotes(text) + " and reads back as " + back;
}

std::string checkDayNumber(const Run&) {
    // The expected day is written as a literal, so an error shared by dayNumber and civilDate
    // would still show; the round trip alone would hide it.
    kel::rt::LONG day = kel::rt::dayNumber(2019, 3, 31);
    expect(day == 79716, "31 March 2019 gave day " + std::to_string(day) + ", expected 79716");
    auto date = kel::rt::civilDate(day);
    expect(date == kel::rt::CivilDate{2019, 3, 31}, "day 79716 did not convert back to 31 March 2019");
    std::string text = kel::rt::formatPicture("@D2", int64_t{day});
    expect(text == "03/31/2019", "@D2 of 79716 gave " + inQuotes(text));
    // Today's number differs from run to run, so it can only be tested for being a valid day, not
    // for a value.
    kel::rt::LONG today = kel::rt::today();
    expect(kel::rt::isValidDay(today), "today's day number " + std::to_string(today) + " is not a date");
    return "31 March 2019 is day 79716, @D2 " + inQuotes(text) + "; today is day " + std::to_string(today) + " (" +
           kel::rt::formatPicture("@D10-", int64_t{today}) + ")";
}

// The scripted UI used by the checks: its own answers, so the check never waits for a person;
// its prompts go to the run's transcript when one was asked for.
struct LocalUi {
    std::shared_ptr<kel::ui::Transcript> transcript;
    std::unique_ptr<kel::ui::Scripted> ui;
    explicit LocalUi(const Run& ctx) {
        // A transcript is needed even when the run has none, because lastLine reads the prompts
        // back from it.
        transcript = ctx.transcript ? ctx.transcript : kel::ui::Transcript::inMemory();
        // The ids are those the two UI checks give their prompts, so an id changed in one place
        // must be changed in the other.
        ui = kel::ui::Scripted::fromJson(R"({"answers": [
                {"id": "selfcheck.message", "button": "&No"},
                {"id": "selfcheck.progress", "cancelAt": 100}
            ]})",
                                         "(selfcheck answers)", kel::ui::Scripted::Mode::Strict, transcript);
    }
    // Searches from the newest line backwards, since a transcript shared with the run may already
    // hold older lines of the same kind. A line without a kind is passed over; finding no match
    // throws and so fails the check.
    nlohmann::json lastLine(const std::string& kind) const {
        auto lines = transcript->lines();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            auto j = nlohmann::json::parse(*it);
            if (j.value("kind", "") == kind) return j;
        }
        throw kel::Error("the transcript has no " + kind + " line");
    }
};

std::string checkMessageBox(const Run& ctx) {
    LocalUi local(ctx);
    kel::ui::Message m;
    m.id = "selfcheck.message";
    m.caption = "kelrpt self-check";
    m.text = "This is the self-check's message box.|Answer No.";
    m.icon = kel::ui::Icon::Question;
    m.buttonTexts = "&Yes|&No";
    unsigned answer = local.ui->message(m);
    // Buttons count from 1 in the order of buttonTexts, which makes "&No" in "&Yes|&No" number 2.
    expect(answer == 2, "the scripted answer No came back as " + std::to_string(answer));
    auto line = local.lastLine("message");
    // The default 0 makes a line without an answer field fail the comparison.
    expect(line.value("answer", 0u) == 2u, "the transcript does not show the answer 2");
    return "scripted message box \"&Yes|&No\" answered No (button 2), transcript line " +
           std::to_string(line.value("seq", 0));
}

std::string checkProgress(const Run& ctx) {
    LocalUi local(ctx);
    auto progress = local.ui->openProgress({"selfcheck.progress", "kelrpt self-check", "Working"});
    int steps = 0;
    // The values 0, 25, 50, 75 and 100 give five updates. Cancelling is asked about before each
    // update, so a request that came too early would leave fewer than five steps and fail below.
    for (int pct = 0; pct <= 100 && !progress->cancelRequested(); pct += 25) {
        progress->update(pct, "step " + std::to_string(++steps));
    }
    // The flag is taken while the window is still open; the transcript is searched only after
    // close(), because the line wanted is the closing one.
    bool cancelled = progress->cancelRequested();
    progress->close();
    auto line = local.lastLine("progress.close");
    expect(steps == 5 && cancelled, "the progress window ran " + std::to_string(steps) + " steps");
    expect(line.value("percent", -1) == 100, "the transcript does not show the window closed at 100%");
    return "progress window ran 0% to 100% in 5 updates, cancel requested at 100% as scripted, closed";
}

std::string checkIni(const Run& ctx) {
    // A settings file given by the caller is only loaded and counted, not changed. A file with no
    // sections still passes; a load that throws fails the check.
    if (!ctx.settings.empty()) {
        auto ini = kel::rt::IniFile::load(ctx.settings);
        size_t keys = 0;
        for (const auto& s : ini.sections()) keys += ini.keys(s).size();
        return "read the settings file " + ctx.settings + ": " + std::to_string(ini.sections().size()) +
               " sections, " + std::to_string(keys) + " keys";
    }
    std::string path = kel::os::makeTempFile("kelrpt-selfcheck-", ".ini");
    // Deletes the temporary file on every way out of the function, including the exception thrown
    // by a failed expect.
    struct Remove {
        std::string p;
        ~Remove() { kel::os::removeTempFile(p); }
    } remove{path};
    kel::rt::IniFile ini;
    ini.put("DISPLAY STRINGS 2.0", "Caption", "Quorvel 1099");
    ini.saveAs(path);
    auto back = kel::rt::IniFile::load(path);
    // Section and key are asked for in a different letter case than they were written in, so this
    // also requires lookups to ignore case.
    auto value = back.get("display strings 2.0", "CAPTION");
    expect(value && *value == "Quorvel 1099", "the key written to " + path + " did not read back");
    return "wrote and read back [DISPLAY STRINGS 2.0] Caption in a temporary settings file";
}

std::string checkOs(const Run&) {
    std::string path = kel::os::makeTempFile("kelrpt-selfcheck-", ".txt");
    struct Remove {
        std::string p;
        ~Remove() { kel::os::removeTempFile(p); }
    } remove{path};
    // The length test comes first because size() - 4 is unsigned and would wrap for a shorter
    // name.
    expect(path.size() > 4 && path.compare(path.size() - 4, 4, ".txt") == 0, "the temporary name " + path + " lost its suffix");
    kel::os::writeFileAtomically(path, "self-check\n");
    // Starts empty, so a read that delivers nothing fails the comparison below even though its
    // result is ignored.
    std::string line;
    (void)kel::os::readWhole(path, line);
    expect(line == "self-check\n", "the atomic write to " + path + " did not read back");
    std::string masked = kel::os::Debuger::masked("Password=selfcheck");
    expect(masked.find("selfcheck") == std::string::npos, "the debug log would show a password");
    return "temporary file " + path + " written atomically and read back; debug log masks passwords";
}

}  // namespace

bool RunSelfcheck(const std::string& settings, const std::shared_ptr<kel::ui::Transcript>& transcript, std::ostream& out) {
    const Run ctx{settings, transcript};
    const Check checks[] = {
        {"picture", checkPicture},          {"day number", checkDayNumber}, {"message box", checkMessageBox},
        {"progress window", checkProgress}, {"settings file", checkIni},    {"files", checkOs},
    };
    int passed = 0, total = 0;
    for (const auto& c : checks) {
        ++total;
        try {
            // The check finishes before anything is written, so one that throws leaves no partial
            // ok line.
            std::string did = c.run(ctx);
            out << "ok    " << c.name << ": " << did << "\n";
            ++passed;
        } catch (const kel::rt::Halted&) {
            // A halt is caught ahead of the general handler and passed on, so it gets neither a
            // FAIL line nor the closing count.
            throw;
        } catch (const std::exception& e) {
            out << "FAIL  " << c.name << ": " << e.what() << "\n";
        }
    }
    out << "selfcheck: " << passed << " of " << total << " checks passed\n";
    return passed == total;
}

}  // namespace kel::entry
