#include <sstream>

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
    EXPECT_EQ(term.message(m), ui::Yes); // end of input, no Cancel: the default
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
