// The transcript keeps secrets out, belongs to its owner and never loses a line silently; the
// answers file is bounded in size, nesting and pattern complexity.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/os/debuger.h"
#include "platform/ui/ui.h"

namespace ui = kel::ui;

namespace {

std::filesystem::path scratch(const std::string& name) {
    auto dir = std::filesystem::path(KEL_BINARY_DIR) / "tests" / "ui" / ("scratch_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir / name;
}

ui::Dialog pdfOptions() {
    ui::Dialog d;
    d.id = "glo.pdfoptions";
    d.caption = "PDF Options";
    ui::Field password{"UserPassword", "Password to open the file", ui::Field::Kind::Text, "", {}};
    password.secret = true;
    d.fields = {password, {"Title", "Title", ui::Field::Kind::Text, "Control Totals", {}}};
    d.buttons = ui::OK | ui::Cancel;
    return d;
}

TEST(Transcript, SecretsNeverReachTheFileWhichIsTheOwnersAlone) {
    const auto path = scratch("secrets.jsonl");
    {
        // A file that was there, readable by all, is taken over with the owner's rights only.
        std::ofstream(path) << "old\n";
        std::filesystem::permissions(path, std::filesystem::perms::all);
        auto t = ui::Transcript::toFile(path.string());
        kel::os::Debuger::redact("upl0ad-L0gin");
        auto s = ui::Scripted::fromJson(R"([{"id": "glo.pdfoptions", "fields": {"UserPassword": "s3cr3t-Pdf"}},
                                           {"id": "upload.note", "button": "OK"}])",
                                        "inline", ui::Scripted::Mode::Strict, t);
        auto a = s->dialog(pdfOptions());
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->fields.at("UserPassword"), "s3cr3t-Pdf");  // the caller gets the value
        ui::Message m;
        m.id = "upload.note";
        m.text = "Log in as upl0ad-L0gin";
        s->message(m);
    }
    std::ifstream in(path);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.find("s3cr3t-Pdf"), std::string::npos) << all;
    EXPECT_EQ(all.find("upl0ad-L0gin"), std::string::npos) << all;
    EXPECT_NE(all.find("\"UserPassword\":\"********\""), std::string::npos) << all;
    EXPECT_NE(all.find("Log in as ********"), std::string::npos) << all;
    EXPECT_NE(all.find("\"Title\":\"Control Totals\""), std::string::npos) << all;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::filesystem::remove_all(path.parent_path());
}

TEST(Transcript, ALineTheFileDoesNotTakeIsAnError) {
    auto t = ui::Transcript::toFile("/dev/full");
    try {
        t->write("message", R"({"id":"warning.35"})");
        ADD_FAILURE() << "a write to a full disk passed";
    } catch (const kel::Error& e) {
        EXPECT_NE(std::string(e.what()).find("transcript /dev/full: cannot be written"), std::string::npos) << e.what();
    }
}

TEST(Scripted, HostileAnswersFilesAreRefusedWithAReason) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string deepField = R"([{"id": "a", "button": 1, "comment": )" + std::string(70, '[') + std::string(70, ']') + "}]";
    const std::string longRegex = R"([{"textRegex": ")" + std::string(300, 'a') + R"(", "button": 1}])";
    const struct {
        std::string json;
        const char* says;
    } cases[] = {
        {deep, "nested deeper than 64 levels"},
        {deepField, "nested deeper than 64 levels"},
        {longRegex, "\"textRegex\" is longer than 256 characters"},
        {R"([{"captionRegex": "(a{1000}){1000}", "button": 1}])", "\"captionRegex\" repeats 1000 times; at most 100"},
        {R"([{"idRegex": "x{2,99999999999}", "button": 1}])", "repeats 1000000000 times"},
        {R"([{"id": "report.copies", "value": 7e777777777777777777777}])", "number overflow parsing '7e777777777777777777777'"},
        {R"([{"id": true, "button": 1}])", "answer 1 (id true): \"id\" must be a text"},
        {R"([{"idRegex": "T****ed once", "button": 1}])", "\"idRegex\" repeats a repeated part"},
        {R"([{"textRegex": "^(a+)+$", "button": 1}])", "\"textRegex\" repeats a repeated part"},
        {R"([{"textRegex": "((ab)*c)*", "button": 1}])", "repeats a repeated part"},
        {R"([{"captionRegex": "Print\\88888888888", "button": 1}])", "more than two digits"},
    };
    for (const auto& c : cases) {
        try {
            ui::Scripted::fromJson(c.json, "hostile.json", ui::Scripted::Mode::Strict);
            ADD_FAILURE() << "accepted: " << c.json.substr(0, 80);
        } catch (const ui::ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("hostile.json"), std::string::npos) << e.what();
        }
    }
    // Within the bounds: a pattern with a modest repeat and a nested comment still load.
    EXPECT_NO_THROW(ui::Scripted::fromJson(R"([{"captionRegex": "^Print.*?Report(s)? [a-z]+\\*", "button": 1}])",
                                           "lazy.json", ui::Scripted::Mode::Strict));
    EXPECT_NO_THROW(ui::Scripted::fromJson(R"({"comment": [[["x"]]], "answers": [{"textRegex": "^[0-9]{3}-[0-9]{2}", "button": 1}]})",
                                           "fine.json", ui::Scripted::Mode::Strict));
    EXPECT_THROW(ui::Scripted::fromFile("/dev/zero", ui::Scripted::Mode::Strict), ui::ScriptError);
}

// Answer patterns on a long prompt text (a previewer's text of a long report) match in time linear
// in the text: a pattern that a backtracking engine matches by one recursion per character, or by
// trying every way to split the text, answers (or is passed over) at once.
TEST(Scripted, PatternsOnALongTextMatchWithoutRecursionOrBacktracking) {
    auto s = ui::Scripted::fromJson(R"([{"textRegex": "^(.|.)*Z", "button": "Cancel"},
                                        {"textRegex": "^.*Close", "button": "OK"}])",
                                    "long.json", ui::Scripted::Mode::Strict);
    ui::Message m;
    m.id = "preview.action";
    m.buttons = ui::OK | ui::Cancel;
    for (int i = 0; i < 20000; ++i) m.text += "Page " + std::to_string(i) + " ";
    m.text += "Print or Close";
    ASSERT_GT(m.text.size(), 139000u);
    EXPECT_EQ(s->message(m), ui::OK);
}

// An answer that "kind" makes fit a prompt, but that lacks what that prompt needs, is a script
// error naming the answer, never a failure of the reader.
TEST(Scripted, AKindForcedAnswerWithoutItsValueIsAScriptError) {
    auto s = ui::Scripted::fromJson(R"([{"id": "m", "kind": "message", "cancel": true},
                                        {"id": "f", "kind": "file", "button": 1},
                                        {"id": "n", "kind": "number", "cancel": false},
                                        {"id": "t", "kind": "text", "index": 2}])",
                                    "kinds.json", ui::Scripted::Mode::Strict);
    ui::Message m;
    m.id = "m";
    EXPECT_THROW(s->message(m), ui::ScriptError);
    EXPECT_THROW(s->chooseFile({"f", "", "", ui::FilePrompt::Mode::Save, "/tmp/a.pdf", ""}), ui::ScriptError);
    EXPECT_THROW(s->enterNumber({"n", "", "", 1, 1, 9}), ui::ScriptError);
    EXPECT_THROW(s->enterText({"t", "", "", "", 0}), ui::ScriptError);
}

}  // namespace
