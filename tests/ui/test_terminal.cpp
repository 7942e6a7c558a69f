#include <sstream>
#include <variant>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/ui/ui.h"

namespace ui = kel::ui;

TEST(Terminal, AsksShowsLinesAndReadsButtonsByNumberOrText) {
    std::istringstream in("maybe\nno\n\n");
    std::ostringstream out, bar;
    auto t = ui::Transcript::inMemory();
    ui::Terminal term(in, out, bar, -1, t);
    ui::Message m;
    m.id = "report.confirm";
    m.caption = "Quorvel 1099";
    m.text = "First line|Second line";
    m.buttons = ui::Yes | ui::No;
    m.defaultButton = ui::Yes;
    EXPECT_EQ(term.message(m), ui::No);  // "maybe" is refused, "no" answers
    EXPECT_EQ(term.message(m), ui::Yes); // empty line: the default
    // End of input with no Cancel to take: no answer is guessed, the run ends.
    EXPECT_THROW(term.message(m), ui::Unanswered);
    EXPECT_NE(out.str().find("First line\nSecond line\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Please answer"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(t->lines()[0])["by"], "terminal");
}

TEST(Terminal, ProgressBarShowsThePercentOnTheBarStream) {
    std::istringstream in;
    std::ostringstream out, bar;
    ui::Terminal term(in, out, bar);
    auto p = term.openProgress({"report.progress", "Printing", "Reading"});
    p->update(45, "Filer 2");
    p->update(45, "Filer 2");
    p->update(150);
    EXPECT_FALSE(p->cancelRequested());
    p->close();
    std::string s = bar.str();
    EXPECT_NE(s.find(" 45% Filer 2"), std::string::npos) << s;
    EXPECT_NE(s.find("100% Filer 2"), std::string::npos) << s;
    EXPECT_EQ(std::count(s.begin(), s.end(), '\r'), 3);  // opened, 45%, 100%: a repeat is not redrawn
    EXPECT_TRUE(out.str().empty());
}

TEST(Terminal, EndOfInputCancelsEntryAndPicksCancelWhereOffered) {
    std::istringstream in("");
    std::ostringstream out, bar;
    ui::Terminal term(in, out, bar);
    ui::Message m;
    m.id = "x";
    m.buttons = ui::OK | ui::Cancel;
    EXPECT_EQ(term.message(m), ui::Cancel);
    EXPECT_EQ(term.enterText({"t", "", "", "x", 0}), std::nullopt);
    EXPECT_EQ(term.chooseFile({"f", "", "", ui::FilePrompt::Mode::Save, "/a.pdf", ""}), std::nullopt);
}

// End of input is Cancel wherever one is shown, also a wizard page's "Cancel" among its own
// buttons, else Close; the only button of a box is pressed; several buttons and no Cancel answer
// nothing.
TEST(Terminal, EndOfInputIsCancel) {
    ui::Dialog page;
    page.id = "wizard.page";
    page.fields = {{"Name", "Name", ui::Field::Kind::Text, "x", {}}};
    page.buttonTexts = "&Back|&Next|&Finish|&Cancel";
    page.defaultButton = 2;
    ui::Dialog okCancel;
    okCancel.id = "dialog";
    okCancel.fields = page.fields;
    okCancel.buttons = ui::OK | ui::Cancel;
    okCancel.defaultButton = ui::OK;
    ui::Dialog okOnly = okCancel;
    okOnly.buttons = ui::OK;
    ui::Dialog printClose = okCancel;
    printClose.buttonTexts = "&Print|&Close";
    ui::Dialog printNext = okCancel;
    printNext.buttonTexts = "&Print|&Next Page";
    ui::Message retry;
    retry.id = "retry";
    retry.buttonTexts = "&Retry|&Cancel";
    retry.defaultButton = 1;
    ui::Message info;
    info.id = "info";
    ui::Message question;
    question.id = "question";
    question.buttons = ui::Yes | ui::No;
    question.defaultButton = ui::No;

    struct Case {
        const char* name;
        std::variant<ui::Dialog, ui::Message> prompt;
        std::optional<unsigned> pressed;  // none: cancelled (nullopt); 0: Unanswered
    } cases[] = {
        {"wizard page", page, 4u},
        {"OK and Cancel", okCancel, std::nullopt},
        {"OK only", okOnly, ui::OK},
        {"Print and Close", printClose, 2u},
        {"Print and Next", printNext, 0u},
        {"Retry and Cancel", retry, 2u},
        {"information", info, ui::OK},
        {"Yes and No", question, 0u},
    };
    for (const Case& c : cases) {
        for (const char* input : {"", "\n"}) {
            // A dialog's fields take the empty line (their value kept); its buttons then meet the end.
            if (*input && std::holds_alternative<ui::Message>(c.prompt)) continue;
            std::istringstream in(input);
            std::ostringstream out, bar;
            ui::Terminal term(in, out, bar);
            if (c.pressed == 0u) {
                if (auto* d = std::get_if<ui::Dialog>(&c.prompt)) EXPECT_THROW(term.dialog(*d), ui::Unanswered) << c.name;
                else EXPECT_THROW(term.message(std::get<ui::Message>(c.prompt)), ui::Unanswered) << c.name;
                continue;
            }
            if (auto* d = std::get_if<ui::Dialog>(&c.prompt)) {
                std::optional<ui::DialogAnswer> a = term.dialog(*d);
                EXPECT_EQ(a.has_value(), c.pressed.has_value()) << c.name;
                if (a && c.pressed) {
                    EXPECT_EQ(a->button, *c.pressed) << c.name;
                }
            } else {
                EXPECT_EQ(term.message(std::get<ui::Message>(c.prompt)), *c.pressed) << c.name;
            }
        }
    }
}

// A mistyped number, or a value that the field's check refuses, is asked again with the reason;
// the dialog then goes on with the value typed next.
TEST(Terminal, AFieldThatRefusesItsValueIsAskedAgain) {
    ui::Dialog d;
    d.id = "page";
    d.buttons = ui::OK | ui::Cancel;
    d.defaultButton = ui::OK;
    ui::Field row{"Row", "Highlighted row", ui::Field::Kind::Number, "1", {}};
    ui::Field date{"Cutoff", "Cutoff date", ui::Field::Kind::Text, "", {}};
    date.check = [](const std::string& v) { return v == "2/30/2024" ? std::string("\"2/30/2024\" is not a date") : std::string(); };
    ui::Field type{"Type", "Report option", ui::Field::Kind::Choice, "0", {"0", "1", "2"}};
    d.fields = {row, date, type};
    std::istringstream in("p1\n3\n2/30/2024\n3/1/2024\np1\n2\n\n");
    std::ostringstream out, bar;
    ui::Terminal term(in, out, bar);
    std::optional<ui::DialogAnswer> a = term.dialog(d);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->button, ui::OK);
    EXPECT_EQ(a->fields["Row"], "3");
    EXPECT_EQ(a->fields["Cutoff"], "3/1/2024");
    EXPECT_EQ(a->fields["Type"], "2");
    EXPECT_NE(out.str().find("\"p1\" is not one of the choices shown."), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\"p1\" is not a number."), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\"2/30/2024\" is not a date"), std::string::npos) << out.str();
}

// A refused answer: the terminal says why and returns, so the page is asked again; a script ends
// the run, naming the prompt and the reason, in its exception and its transcript.
TEST(Refuse, TheTerminalSaysWhyAScriptEndsTheRun) {
    std::istringstream in;
    std::ostringstream out, bar;
    auto t = ui::Transcript::inMemory();
    ui::Terminal term(in, out, bar, -1, t);
    term.refuse("wizard.options", "Next needs a level 1.");
    EXPECT_NE(out.str().find("Next needs a level 1."), std::string::npos) << out.str();
    ASSERT_EQ(t->lines().size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(t->lines()[0])["kind"], "refused");

    for (ui::Scripted::Mode mode : {ui::Scripted::Mode::Strict, ui::Scripted::Mode::Defaults}) {
        auto st = ui::Transcript::inMemory();
        auto s = ui::Scripted::empty(mode, st);
        try {
            s->refuse("wizard.options", "Next needs a level 1.");
            ADD_FAILURE() << "a script went on after a refusal";
        } catch (const ui::Refused& e) {
            EXPECT_STREQ(e.what(), "wizard.options: Next needs a level 1.");
        }
        ASSERT_EQ(st->lines().size(), 1u);
        const nlohmann::json rec = nlohmann::json::parse(st->lines()[0]);
        EXPECT_EQ(rec["kind"], "refused");
        EXPECT_EQ(rec["id"], "wizard.options");
        EXPECT_EQ(rec["reason"], "Next needs a level 1.");
    }
}

// A scripted value that the field's check refuses is an error naming the answer and the field.
TEST(Scripted, AValueTheFieldRefusesIsAnError) {
    ui::Dialog d;
    d.id = "page";
    ui::Field date{"Cutoff", "Cutoff date", ui::Field::Kind::Text, "", {}};
    date.check = [](const std::string& v) { return v == "2/30/2024" ? std::string("not a date") : std::string(); };
    d.fields = {date};
    auto s = ui::Scripted::fromJson(R"([{"id":"page","fields":{"Cutoff":"2/30/2024"}}])", "answers",
                                    ui::Scripted::Mode::Strict);
    try {
        (void)s->dialog(d);
        ADD_FAILURE() << "a refused value was taken";
    } catch (const ui::ScriptError& e) {
        EXPECT_NE(std::string(e.what()).find("answer 1 (id page): field \"Cutoff\" of dialog page refuses \"2/30/2024\": not a date"),
                  std::string::npos)
            << e.what();
    }
}
