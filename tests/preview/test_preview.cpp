// The previewer and the printer over real page images: page-of-pages, the scripted answers,
// copies, and PDFs in the spool folder or through lp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/os/os.h"
#include "platform/preview/preview.h"
#include "tests/os/use_env.h"
#include "platform/ui/ui.h"
#include "tests/reportengine/report_fixture.h"

using namespace kel;
using kel::re::testing::PrintedReport;

namespace {

// Runs cmd through the shell and returns what it wrote to standard output, or an empty string when
// the pipe can't be opened. The exit status is dropped, so callers judge the text alone; they
// append 2>&1 so that a tool's own error message shows up in the test's failure output.
std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// The scripted interface stays current after this returns, until the next script() or a
// setCurrent(nullptr). In Strict mode a scripted press of a button that isn't offered throws, and
// the tests below use that to prove a button is absent.
void script(const std::string& answers) {
    ui::setCurrent(ui::Scripted::fromJson(answers, "test answers", ui::Scripted::Mode::Strict));
}

}  // namespace

// Page headers are printed with the mark ?PP? where the count belongs, because the total isn't
// known until the last page exists. AssgnPgOfPg then puts the total into the page images and into
// the band log.
TEST(Preview, PageOfPagesIsFilledInEveryPageAndInTheBandLog) {
    PrintedReport p("pgofpg", 60);
    ASSERT_EQ(p.report->pages().size(), 6u);
    EXPECT_EQ(preview::AssgnPgOfPg(p.report->pages()), 6);
    p.report->close();
    for (size_t i = 0; i < 6; ++i) {
        auto texts = re::testing::pageTexts(p.report->pages().files[i]);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "?PP?"), 0) << i;
        // "Page:", the page number, "of", the count.
        auto at = std::find(texts.begin(), texts.end(), "Page:");
        ASSERT_NE(at, texts.end());
        // Guards the reads of at[1] to at[3], which would run past the end if fewer than four
        // texts were left.
        ASSERT_GE(texts.end() - at, 4);
        EXPECT_EQ(at[1], std::to_string(i + 1));
        EXPECT_EQ(at[2], "of");
        EXPECT_EQ(at[3], "6");
    }
    int headers = 0;
    for (const auto& l : re::testing::readBandLog(p.dir + "/bandlog.jsonl")) {
        if (l["band"] != "?PAGEHEADER") continue;
        ++headers;
        EXPECT_EQ(re::testing::textsOf(l)["?PRVWPGOFPGSTR"], "6");
    }
    // Without this count, a log holding no page headers at all would pass the loop unchecked.
    EXPECT_EQ(headers, 6);
}

TEST(Preview, PagesKnownToHoldNoMarkAreLeftUnread) {
    PrintedReport p("pgofpg-unmarked", 20);
    re::PageQueue& q = p.report->pages();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_TRUE(q.withoutMark.empty());  // every page header holds the mark
    // A page its writer names as unmarked is not even opened: this one is no page image at all.
    const std::string plain = p.dir + "/plain.wmf";
    { std::ofstream(plain, std::ios::binary) << "not a page image"; }
    q.files.push_back(plain);
    q.withoutMark.insert(plain);
    // The result counts the pages filled in, not the pages in the queue: 2 here, while the total
    // written into them is 3, because the unmarked page still counts as a page.
    EXPECT_EQ(preview::AssgnPgOfPg(q), 2);
    std::ifstream in(plain, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a page image");
    auto texts = re::testing::pageTexts(q.files[1]);
    auto at = std::find(texts.begin(), texts.end(), "Page:");
    ASSERT_NE(at, texts.end());
    ASSERT_GE(texts.end() - at, 4);
    EXPECT_EQ(at[1], "2");
    EXPECT_EQ(at[3], "3");
    // Named but not in the list of unmarked pages, the same file is refused.
    q.withoutMark.erase(plain);
    EXPECT_THROW(preview::AssgnPgOfPg(q), kel::Error);
}

TEST(Preview, TheFirstBrokenPageInPageOrderIsTheOneNamed) {
    PrintedReport p("pgofpg-broken", 200);
    re::PageQueue& q = p.report->pages();
    const std::size_t total = q.size();
    ASSERT_GE(total, 16u);
    // Two pages are broken so that only page order decides which one is named. Each temporary
    // stream closes at the end of its statement, so the bad content is in the file before
    // AssgnPgOfPg reads it.
    for (std::size_t i : {6u, 15u}) std::ofstream(q.files[i], std::ios::binary | std::ios::trunc) << "not a page image";
    try {
        preview::AssgnPgOfPg(q);
        ADD_FAILURE() << "broken pages accepted";
    } catch (const kel::Error& e) {
        EXPECT_NE(std::string(e.what()).find(q.files[6]), std::string::npos) << e.what();
    }
    // The pages before it are filled in.
    for (std::size_t i = 0; i < 6; ++i) {
        auto texts = re::testing::pageTexts(q.files[i]);
        auto at = std::find(texts.begin(), texts.end(), "Page:");
        ASSERT_NE(at, texts.end()) << i;
        ASSERT_GE(texts.end() - at, 4) << i;
        EXPECT_EQ(at[1], std::to_string(i + 1));
        EXPECT_EQ(at[3], std::to_string(total)) << i;
    }
}

TEST(Preview, AnswersWhatTheUserPressesAndRendersEveryPage) {
    PrintedReport p("answers", 15);
    preview::Settings s;
    s.previewFolder = p.dir + "/preview";
    preview::setSettings(s);
    preview::PreviewOptions o;
    o.extraButton = "Print to PDF format";
    // Close answers 0. Both print buttons answer 1 and differ only in the extra flag, so a caller
    // needs both values to tell them apart.
    struct Case {
        const char* button;
        int answer;
        bool extra;
    };
    for (const Case& c : {Case{"Close", 0, false}, Case{"Print", 1, false}, Case{"Print to PDF format", 1, true}}) {
        script(std::string(R"({"answers": [{"id": "preview.action", "button": ")") + c.button + "\"}]}");
        // Starts as the opposite of the expected value, so the check below fails unless
        // PrintPreview really sets it.
        bool extra = !c.extra;
        std::vector<std::string> pngs;
        EXPECT_EQ(preview::PrintPreview(p.report->pages(), 100, 0, *p.report, o, extra, &pngs), c.answer) << c.button;
        EXPECT_EQ(extra, c.extra) << c.button;
        // 15 rows make two pages. Opening draws the first page and the one after it, so both
        // images exist although the script never pages forward.
        ASSERT_EQ(pngs.size(), 2u);
        for (const auto& png : pngs) {
            // A search from the end that starts at position 0 can match only there, which makes
            // this a test for the folder as prefix.
            EXPECT_EQ(png.rfind(s.previewFolder, 0), 0u);
            EXPECT_GT(std::filesystem::file_size(png), 1000u) << png;
        }
    }
    // A report that passes no extra button offers none: the script's press is refused.
    script(R"({"answers": [{"id": "preview.action", "button": "Print to PDF format"}]})");
    bool extra = false;
    EXPECT_THROW(preview::PrintPreview(p.report->pages(), 100, 0, *p.report, {}, extra), kel::Error);
    // The current interface and the settings outlive the test, so both are put back for the tests
    // that run next.
    ui::setCurrent(nullptr);
    preview::setSettings({});
}

// Pages are drawn when shown: the first page and the one after it, then each page the user steps
// to; the pages never shown stay undrawn, and printing after that still prints every page.
TEST(Preview, DrawsOnlyThePagesShownAndTheirNeighbours) {
    PrintedReport p("lazy", 60);
    ASSERT_EQ(p.report->pages().size(), 6u);
    preview::Settings s;
    s.previewFolder = p.dir + "/preview";
    s.spoolFolder = p.dir + "/spool";
    preview::setSettings(s);
    preview::PreviewOptions o;
    o.extraButton = "Print to PDF format";
    // A directory iterator promises no order, so the names are sorted before they are compared
    // with the expected list.
    auto pngsIn = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(s.previewFolder)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    struct Case {
        std::vector<const char*> steps;  // the buttons pressed before Close
        std::vector<std::string> drawn;
    };
    // Traced for two presses of Next Page: opening draws pages 1 and 2, stepping to 2 adds 3,
    // stepping to 3 adds 4, and pages 5 and 6 stay undrawn.
    const Case cases[] = {
        {{}, {"page0001.png", "page0002.png"}},
        {{"Next Page", "Next Page"}, {"page0001.png", "page0002.png", "page0003.png", "page0004.png"}},
        {{"Previous Page"}, {"page0001.png", "page0002.png"}},  // at the first page it stays there
    };
    for (const Case& c : cases) {
        // Images left by the case before would otherwise be taken for pages drawn in this one.
        std::filesystem::remove_all(s.previewFolder);
        std::string answers = R"({"answers": [)";
        // The comma after each step is valid JSON because the Close entry follows in every case,
        // even when there are no steps.
        for (const char* b : c.steps) answers += std::string(R"({"id": "preview.action", "button": ")") + b + "\"},";
        answers += R"({"id": "preview.action", "button": "Close"}]})";
        script(answers);
        bool extra = true;
        std::vector<std::string> pngs;
        EXPECT_EQ(preview::PrintPreview(p.report->pages(), 100, 0, *p.report, o, extra, &pngs), 0);
        EXPECT_FALSE(extra);
        EXPECT_EQ(pngsIn(), c.drawn);
        EXPECT_EQ(pngs.size(), c.drawn.size());
    }
    // Opened at the last page: it alone is drawn, and Next Page stays there.
    std::filesystem::remove_all(s.previewFolder);
    script(R"({"answers": [{"id": "preview.action", "button": "Next Page"}, {"id": "preview.action", "button": "Print to PDF format"}]})");
    bool extra = false;
    // The third argument is the page to open at, counted from 1, so 6 is the last of the six
    // pages; the 0 passed above opens at the first.
    EXPECT_EQ(preview::PrintPreview(p.report->pages(), 100, 6, *p.report, o, extra), 1);
    EXPECT_TRUE(extra);
    EXPECT_EQ(pngsIn(), std::vector<std::string>{"page0006.png"});
    // Every page still prints.
    EXPECT_EQ(preview::printPages(p.report->pages(), "1098-E Ext Report").pages, 6);
    // A single page offers no paging.
    PrintedReport one("lazy-one", 5);
    script(R"({"answers": [{"id": "preview.action", "button": "Next Page"}]})");
    EXPECT_THROW(preview::PrintPreview(one.report->pages(), 100, 0, *one.report, o, extra), kel::Error);
    ui::setCurrent(nullptr);
    preview::setSettings({});
}

TEST(Preview, HandleCopiesRepeatsTheWholeSet) {
    re::PageQueue q;
    q.files = {"a", "b", "c"};
    // The 2 is the total number of sets, not the number added: three names become six. Only the
    // list changes, so the names need no files behind them.
    preview::HandleCopies(q, 2);
    EXPECT_EQ(q.files, (std::vector<std::string>{"a", "b", "c", "a", "b", "c"}));
    EXPECT_THROW(preview::HandleCopies(q, 0), kel::Error);
    EXPECT_EQ(preview::Supported(), 1);
}

TEST(Printer, WithoutAPrinterEachJobIsOnePdfInTheSpoolFolder) {
    PrintedReport p("spool", 15);
    // Done before printing so that the PDFs show the page count instead of the mark.
    preview::AssgnPgOfPg(p.report->pages());
    preview::Settings s;
    s.spoolFolder = p.dir + "/spool";
    preview::setSettings(s);
    // Two pages in two copies give the 4 pages expected below. Both jobs carry the same title, yet
    // each needs its own file name, or the second would replace the first.
    preview::PrintResult r1 = preview::printPages(p.report->pages(), "1098-E Ext Report", 2);
    preview::PrintResult r2 = preview::printPages(p.report->pages(), "1098-E Ext Report");
    EXPECT_NE(r1.pdf, r2.pdf);
    EXPECT_EQ(r1.pages, 4);
    EXPECT_EQ(std::filesystem::path(r1.pdf).parent_path(), s.spoolFolder);
    std::string info = run("pdfinfo '" + r1.pdf + "' 2>&1");
    size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos) << info;
    // Skips the six characters of "Pages:"; stoi then passes over the blanks before the number.
    EXPECT_EQ(std::stoi(info.substr(at + 6)), 4) << info;
    // The page size is in points, 72 to the inch, so 612 x 792 is 8.5 by 11 inches.
    EXPECT_NE(info.find("612 x 792"), std::string::npos) << info;
    std::string text = run("pdftotext -layout '" + r2.pdf + "' - 2>&1");
    EXPECT_NE(text.find("ROW-15"), std::string::npos) << text;
    EXPECT_NE(text.find("Recipient TIN"), std::string::npos) << text;
    // Nothing half-written is left beside the jobs.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(s.spoolFolder)) {
        ++files;
        EXPECT_EQ(e.path().extension(), ".pdf") << e.path();
    }
    EXPECT_EQ(files, 2);
    preview::setSettings({});
}

TEST(Printer, AFailedPrintIsReportedWithTheSpoolersReason) {
    PrintedReport p("lpfail", 3);
    preview::Settings s;
    s.printer = "kel-no-such-printer";
    preview::setSettings(s);
    try {
        preview::printPages(p.report->pages(), "job");
        FAIL() << "printing to a missing printer answered success";
    } catch (const preview::PrintError& e) {
        EXPECT_NE(std::string(e.what()).find("kel-no-such-printer"), std::string::npos) << e.what();
    }
    // Clears the printer name as well; otherwise the next failure could come from the missing
    // printer instead of the missing page image.
    s = {};
    s.spoolFolder = p.dir + "/spool";
    preview::setSettings(s);
    re::PageQueue broken;
    broken.files = {p.dir + "/missing.wmf"};
    EXPECT_THROW(preview::printPages(broken, "job"), preview::PrintError);
    preview::setSettings({});
}

TEST(Printer, CopiesPrintEachPageInTurnCollatedCopiesTheWholeSet) {
    PrintedReport p("copies", 15);  // two pages: rows 1-11 and 12-15
    preview::Settings s;
    s.spoolFolder = p.dir + "/spool";
    preview::setSettings(s);
    // The second page of the PDF is enough to tell the two orders apart, since ROW-11 stands only
    // on report page 1 and ROW-15 only on report page 2.
    auto secondPage = [&](const std::string& pdf) { return run("pdftotext -f 2 -l 2 '" + pdf + "' - 2>&1"); };

    // Uncollated, FlushPreview itself repeats each page, so the sheets come out as 1, 1, 2, 2.
    p.report->setCopies(2);
    p.report->setCollate(false);
    preview::PrintResult uncollated = preview::FlushPreview(*p.report);
    EXPECT_EQ(uncollated.pages, 4);
    EXPECT_NE(secondPage(uncollated.pdf).find("ROW-11"), std::string::npos);  // page 1 again

    p.report->setCollate(true);
    // Collated copies are made in the queue, which becomes 1, 2, 1, 2. The report's copy count is
    // still 2, but FlushPreview must not apply it again: the result is 4 pages, not 8.
    preview::HandleCopies(p.report->pages(), 2);
    preview::PrintResult collated = preview::FlushPreview(*p.report);
    EXPECT_EQ(collated.pages, 4);
    EXPECT_NE(secondPage(collated.pdf).find("ROW-15"), std::string::npos);  // then page 2
    preview::setSettings({});
}

// A full disk: the spool gets no file (not a damaged one), and the failure names it.
TEST(Printer, OnAFullDiskNoPdfIsLeftAndTheFailureSaysWhy) {
    PrintedReport p("diskfull", 15);
    preview::Settings s;
    s.spoolFolder = p.dir + "/spool";
    preview::setSettings(s);
    // With no room the first byte already fails; with 100 or 5000 bytes part of a file can be
    // written first, so the printer also has to remove what it began.
    for (long long room : {0LL, 100LL, 5000LL}) {
        // Must be declared before the ScopedEnv that uses it, so that it is destroyed after it.
        os::FaultEnv full(os::realEnv(), {s.spoolFolder, room, 0, 0});
        os::internal::ScopedEnv use(full);
        try {
            preview::printPages(p.report->pages(), "1098-E Ext Report");
            ADD_FAILURE() << "a full disk printed with " << room << " bytes of room";
        } catch (const preview::PrintError& e) {
            EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(std::filesystem::is_empty(s.spoolFolder)) << room;
    }
    preview::setSettings({});
}

// Without a spool folder of its own the printer uses the user's private one, and refuses a
// planted link in its place.
TEST(Printer, TheDefaultSpoolFolderIsPrivateAndNeverALink) {
    PrintedReport p("privspool", 3);
    const std::string tmp = p.dir + "/tmp";
    std::filesystem::create_directories(tmp);
    const char* old = std::getenv("TMPDIR");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", tmp.c_str(), 1);
    preview::setSettings({});
    const std::string own = tmp + "/kelrpt-spool-" + std::to_string(::getuid());
    preview::PrintResult r = preview::printPages(p.report->pages(), "job");
    EXPECT_EQ(std::filesystem::path(r.pdf).parent_path(), own);
    // The mask keeps just the permission bits; owner_all means 0700, with nothing for group or
    // others.
    EXPECT_EQ(std::filesystem::status(own).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);

    // The link can take the folder's name only once the real folder is gone.
    std::filesystem::remove_all(own);
    std::filesystem::create_directories(p.dir + "/elsewhere");
    std::filesystem::create_directory_symlink(p.dir + "/elsewhere", own);
    EXPECT_THROW(preview::printPages(p.report->pages(), "job"), preview::PrintError);
    // Had the printer followed the link, its file would have landed here.
    EXPECT_TRUE(std::filesystem::is_empty(p.dir + "/elsewhere"));
    // Here old serves only as a flag for whether the variable was set; its value comes from the
    // copy.
    if (old) ::setenv("TMPDIR", saved.c_str(), 1);
    else ::unsetenv("TMPDIR");
}
