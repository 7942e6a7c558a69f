/*
 * Drives the scripted user interface through prompts and checks both the values that come back and
 * the JSON transcript lines written along the way. Answers come from a file or an inline JSON
 * text, are matched to a prompt by ID, caption, text, kind or regex, and are used up as prompts
 * take them unless they repeat. Strict mode throws when no answer is left, while Defaults mode
 * takes the prompt's own default and writes a note. An answer that matches but does not fit raises
 * ScriptError, a different failure from Unanswered.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/ui/ui.h"

using nlohmann::json;
namespace ui = kel::ui;

namespace {

// Each transcript line must be a complete JSON document by itself: json::parse throws on a broken
// one, which fails the calling test.
std::vector<json> parsed(const ui::Transcript& t) {
    std::vector<json> out;
    for (const auto& line : t.lines()) out.push_back(json::parse(line));
    return out;
}

// No default button is set here, so a test that depends on one sets it on its own copy.
ui::Message warning35() {
    ui::Message m;
    m.id = "warning.35";
    m.caption = "Quorvel 1099";
    m.text = "Record Retrieval Error|Form1098E|Press OK to go on.";
    m.icon = ui::Icon::Exclamation;
    m.buttons = ui::OK | ui::Cancel;
    return m;
}

// The stream is a temporary that closes at the end of its statement, so the text is on disk before
// the path is returned. Binary mode keeps line ends as given, and an existing file of that name is
// overwritten. The directory must already exist, as ofstream creates none.
std::string fileWith(const std::string& name, const std::string& text) {
    std::string path = std::string(KEL_BINARY_DIR) + "/tests/ui/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

}  // namespace

// The answers file drives a message box and a progress window; the transcript shows both.
TEST(Scripted, AnswersFileDrivesAMessageBoxAndAProgressWindow) {
    std::string path = fileWith("drive.json", R"({"answers": [
        {"id": "warning.35", "button": "Cancel"},
        {"kind": "progress", "caption": "Printing", "cancelAt": 60}
    ]})");
    std::string transcriptPath = std::string(KEL_BINARY_DIR) + "/tests/ui/drive.transcript.jsonl";
    auto transcript = ui::Transcript::toFile(transcriptPath);
    auto scripted = ui::Scripted::fromFile(path, ui::Scripted::Mode::Strict, transcript);

    EXPECT_EQ(scripted->message(warning35()), ui::Cancel);
    auto progress = scripted->openProgress({"report.progress", "Printing Form 1098-E", "Reading"});
    int reached = 0;
    // The cancel request is tested before each step, so the update that reaches cancelAt still
    // counts: 0, 20, 40 and 60 are reported, then pct becomes 80 and the condition ends the loop
    // with reached at 60.
    for (int pct = 0; pct <= 100 && !progress->cancelRequested(); pct += 20) {
        progress->update(pct, "Filer " + std::to_string(pct));
        reached = pct;
    }
    EXPECT_EQ(reached, 60);
    progress->close();
    EXPECT_TRUE(scripted->unusedAnswers().empty());

    std::ifstream in(transcriptPath);
    std::vector<json> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(json::parse(l));
    // Four lines stand for message, open, cancel and close; the updates at 0, 20 and 40 percent
    // leave none of their own.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["kind"], "message");
    EXPECT_EQ(lines[0]["id"], "warning.35");
    EXPECT_EQ(lines[0]["icon"], "exclamation");
    EXPECT_EQ(lines[0]["answer"], 64);
    // Answers are numbered from 1 in file order, the same numbering that load errors use.
    EXPECT_EQ(lines[0]["by"], "answer 1");
    EXPECT_EQ(lines[0]["buttons"], json::parse(R"([{"value":1,"label":"OK"},{"value":64,"label":"Cancel"}])"));
    EXPECT_EQ(lines[1]["kind"], "progress.open");
    EXPECT_EQ(lines[1]["caption"], "Printing Form 1098-E");
    EXPECT_EQ(lines[2]["kind"], "progress.cancel");
    EXPECT_EQ(lines[2]["percent"], 60);
    EXPECT_EQ(lines[3]["kind"], "progress.close");
    EXPECT_EQ(lines[3]["cancelled"], true);
    // The closing line carries the text of the last update.
    EXPECT_EQ(lines[3]["text"], "Filer 60");
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i]["seq"], i + 1);
}

TEST(Scripted, UnansweredPromptThrowsInStrictModeAndTakesTheDefaultInTheCli) {
    auto t = ui::Transcript::inMemory();
    // A bare array is accepted as well as an object holding "answers".
    auto strict = ui::Scripted::fromJson(R"([{"id": "warning.35", "button": "OK"}])", "inline", ui::Scripted::Mode::Strict, t);
    EXPECT_EQ(strict->message(warning35()), ui::OK);
    try {
        strict->message(warning35());  // the one answer is used up
        FAIL() << "a second warning.35 was answered";
    } catch (const ui::Unanswered& e) {
        std::string what = e.what();
        EXPECT_NE(what.find("warning.35"), std::string::npos) << what;
        EXPECT_NE(what.find("used up"), std::string::npos) << what;
    }
    EXPECT_THROW(strict->enterText({"report.note", "Note", "Enter a note", "", 0}), ui::Unanswered);
    // The prompt is recorded even though the call threw, so the transcript shows where a script
    // ran out.
    EXPECT_EQ(parsed(*t).back()["by"], "unanswered");

    std::ostringstream notes;
    // Both interfaces write to the same transcript, so the last line read below belongs to this
    // one.
    auto cli = ui::Scripted::empty(ui::Scripted::Mode::Defaults, t);
    cli->setNoteStream(&notes);
    ui::Message yesNo = warning35();
    yesNo.buttons = ui::Yes | ui::No;
    yesNo.defaultButton = ui::No;
    EXPECT_EQ(cli->message(yesNo), ui::No);
    EXPECT_EQ(cli->enterText({"report.note", "Note", "Enter a note", "As is", 0}), "As is");
    // With no proposed name to fall back on, the default is no file at all.
    EXPECT_EQ(cli->chooseFile({"report.pdfname", "Print to PDF", "", ui::FilePrompt::Mode::Open, "", ""}), std::nullopt);
    std::string said = notes.str();
    EXPECT_NE(said.find("warning.35"), std::string::npos) << said;
    EXPECT_NE(said.find("took the default button No"), std::string::npos) << said;
    // One note line for each of the three prompts answered by default.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3);
    EXPECT_EQ(parsed(*t).back()["by"], "default");
}

TEST(Scripted, ButtonTextsAreNumberedInOrder) {
    ui::Message m;
    m.id = "report.confirm";
    m.text = "Print the report now?";
    m.buttonTexts = "&Yes|&No|&Later";
    auto buttons = ui::buttonsOf(m);
    ASSERT_EQ(buttons.size(), 3u);
    // Buttons given as texts are valued by position, 1, 2, 3, and not by the flag bits that OK and
    // Cancel use.
    EXPECT_EQ(buttons[0].value, 1u);
    EXPECT_EQ(buttons[2].value, 3u);
    EXPECT_EQ(ui::plainLabel(buttons[2].label), "Later");
    EXPECT_EQ(ui::defaultButtonOf(m), 1u);

    // Four answers share one ID and are taken in the order written. A label matches with or
    // without its ampersand and in either case: "No" finds "&No" (2) and "&later" finds "&Later"
    // (3).
    auto s = ui::Scripted::fromJson(R"([{"id": "report.confirm", "button": "No"},
                                        {"id": "report.confirm", "button": "&later"},
                                        {"id": "report.confirm", "button": 1},
                                        {"id": "report.confirm", "button": 4}])",
                                    "inline", ui::Scripted::Mode::Strict);
    EXPECT_EQ(s->message(m), 2u);
    EXPECT_EQ(s->message(m), 3u);
    EXPECT_EQ(s->message(m), 1u);
    // 4 is the No flag, but this box has only buttons 1 to 3: an error, never a guess.
    EXPECT_THROW(s->message(m), ui::ScriptError);

    // An empty label between two bars is refused, whereas an empty line in a message text is kept.
    m.buttonTexts = "&Yes||&No";
    EXPECT_THROW(ui::buttonsOf(m), kel::Error);
    EXPECT_EQ(ui::linesOf("Line one|Line two||end"), (std::vector<std::string>{"Line one", "Line two", "", "end"}));
}

TEST(Scripted, AnswersMatchByCaptionTextAndRegexAndRepeat) {
    auto s = ui::Scripted::fromJson(R"({"answers": [
        {"captionRegex": "^Print", "text": "copies", "value": 3},
        {"idRegex": "^warning\\.", "button": "OK", "repeat": true},
        {"id": "report.pdfname", "path": "/out/a.pdf", "times": 2},
        {"kind": "choice", "value": "By Name"},
        {"id": "report.printoptions", "fields": {"ReportOrder": "2", "Preview": true}, "button": "OK"}
    ]})",
                                    "inline", ui::Scripted::Mode::Strict);
    // Both conditions of the first answer must hold: "^Print" fits the caption, and "copies" is
    // found within "Number of copies".
    EXPECT_EQ(s->enterNumber({"report.copies", "Print Options", "Number of copies", 1, 1, 99}), 3);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s->message(warning35()), ui::OK);
    ui::FilePrompt pdf{"report.pdfname", "Print to PDF", "", ui::FilePrompt::Mode::Save, "/out/x.pdf", ""};
    EXPECT_EQ(s->chooseFile(pdf), "/out/a.pdf");
    EXPECT_EQ(s->chooseFile(pdf), "/out/a.pdf");
    // "times": 2 covers exactly the two calls above.
    EXPECT_THROW(s->chooseFile(pdf), ui::Unanswered);
    // The result is a zero-based index, so "By Name" is 1.
    EXPECT_EQ(s->choose({"report.order", "Order", "", {"By TIN", "By Name"}, 0}), 1u);

    ui::Dialog d;
    d.id = "report.printoptions";
    d.fields = {{"ReportOrder", "Order", ui::Field::Kind::Choice, "1", {"1", "2", "3"}},
                {"Preview", "Preview", ui::Field::Kind::Check, "0", {}},
                {"Copies", "Copies", ui::Field::Kind::Number, "1", {}}};
    auto answer = s->dialog(d);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->button, ui::OK);
    // Copies is not in the answer and keeps its initial "1"; the JSON true for Preview becomes
    // "1".
    EXPECT_EQ(answer->fields, (std::map<std::string, std::string>{{"Copies", "1"}, {"Preview", "1"}, {"ReportOrder", "2"}}));
}

TEST(Scripted, AnswersThatDoNotFitThePromptAreErrors) {
    // Each answer matches its prompt by ID but cannot be applied: 500 is above 99, "Nope" is not
    // among the choices, and the dialog has no field "Missing".
    auto s = ui::Scripted::fromJson(R"([{"id": "n", "value": 500},
                                        {"id": "c", "value": "Nope"},
                                        {"id": "d", "fields": {"Missing": "1"}}])",
                                    "inline", ui::Scripted::Mode::Strict);
    EXPECT_THROW(s->enterNumber({"n", "", "", 1, 1, 99}), ui::ScriptError);
    EXPECT_THROW(s->choose({"c", "", "", {"A", "B"}, 0}), ui::ScriptError);
    ui::Dialog d;
    d.id = "d";
    d.fields = {{"Present", "", ui::Field::Kind::Text, "", {}}};
    EXPECT_THROW(s->dialog(d), ui::ScriptError);
}

TEST(Scripted, BadAnswersFilesNameTheFileAndWhere) {
    struct Case {
        const char* json;
        std::vector<std::string> mustSay;
    } cases[] = {
        {"{\"answers\": [\n  {\"id\": \"a\", \"button\": 1},\n  {\"id\": \"b\" \"button\": 2}\n]}",
         {"bad.json", "line 3", "column 14"}},
        {"[{\"id\": \"a\", \"buton\": 1}]", {"bad.json", "answer 1", "unknown key \"buton\""}},
        {"[{\"id\": \"a\"}]", {"answer 1", "gives no answer"}},
        {"[{\"id\": \"a\", \"button\": 1}, {\"textRegex\": \"(\", \"button\": 1}]", {"answer 2", "textRegex"}},
        {"{\"answer\": []}", {"unknown key \"answer\""}},
        {"", {"bad.json", "line 1", "column 1"}},
    };
    for (const auto& c : cases) {
        std::string path = fileWith("bad.json", c.json);
        try {
            // No prompt is shown here, so even a malformed regex has to be caught while loading.
            ui::Scripted::fromFile(path, ui::Scripted::Mode::Strict);
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const ui::ScriptError& e) {
            for (const auto& s : c.mustSay) EXPECT_NE(std::string(e.what()).find(s), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(ui::Scripted::fromFile(std::string(KEL_BINARY_DIR) + "/tests/ui/none.json", ui::Scripted::Mode::Strict),
                 ui::ScriptError);
}

TEST(CurrentUi, StartsStrictAndCanBeReplaced) {
    // Passing null leaves a strict interface without answers and hands back the former one, which
    // is put back at the end so that later tests are unaffected.
    auto previous = ui::setCurrent(nullptr);
    EXPECT_THROW(ui::message("warning.36", "View Open Error", "Quorvel 1099"), ui::Unanswered);
    ui::setCurrent(ui::Scripted::fromJson(R"([{"id": "warning.36", "button": "OK"}])", "inline", ui::Scripted::Mode::Strict));
    EXPECT_EQ(ui::message("warning.36", "View Open Error", "Quorvel 1099", ui::Icon::Stop), ui::OK);
    ui::setCurrent(std::move(previous));
}

TEST(Scripted, AFileAnswerCanTakeTheProposedName) {
    auto s = ui::Scripted::fromJson(R"({"answers": [
        {"id": "report.pdfname", "proposed": true, "repeat": true}
    ]})",
                                    "inline", ui::Scripted::Mode::Strict);
    EXPECT_EQ(s->chooseFile({"report.pdfname", "Print to PDF", "", ui::FilePrompt::Mode::Save, "/out/a.pdf", ""}),
              "/out/a.pdf");
    EXPECT_EQ(s->chooseFile({"report.pdfname", "Print to PDF", "", ui::FilePrompt::Mode::Save, "/out/b.pdf", ""}),
              "/out/b.pdf");
    // A dialog that proposes nothing cannot be answered with its proposal.
    EXPECT_THROW(s->chooseFile({"report.pdfname", "Print to PDF", "", ui::FilePrompt::Mode::Save, "", ""}),
                 ui::ScriptError);
    // "proposed" may only be true, and it excludes a path, since one answer cannot name two
    // sources; both are refused at load.
    EXPECT_THROW(ui::Scripted::fromJson(R"({"answers": [{"id": "x", "proposed": false}]})", "inline",
                                        ui::Scripted::Mode::Strict),
                 ui::ScriptError);
    EXPECT_THROW(ui::Scripted::fromJson(R"({"answers": [{"id": "x", "proposed": true, "path": "/a"}]})", "inline",
                                        ui::Scripted::Mode::Strict),
                 ui::ScriptError);
}
