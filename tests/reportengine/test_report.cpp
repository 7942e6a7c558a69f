// The report object: values through pictures, control changes, pagination and the band log.
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/reportengine/bandlog.h"
#include "platform/reportengine/layout.h"
#include "platform/reportengine/report.h"
#include "platform/runtime/outcome.h"
#include "tests/reportengine/report_fixture.h"

using namespace kel::re;
using kel::re::testing::SampleValues;

namespace {

// The report keeps a pointer to the sample's resolver, so the sample must outlive it; callers
// declare the sample first. Changing sample.values between bands changes what the next band
// prints. Pages and log both go under dir, which the caller removes.
std::unique_ptr<Report> sampleReport(SampleValues& sample, const std::string& dir) {
    auto r = Report::open("KelRpt$KelRpt002", "P1$REPORT");
    r->setResolver(&sample.resolver);
    r->setPageFolder(dir + "/pages");
    r->setBandLog(dir + "/bandlog.jsonl");
    return r;
}

// Flattens the log to "page band" strings in print order, such as "1 ?PAGEHEADER", so one
// comparison checks both pagination and order.
std::vector<std::string> bandsOf(const std::vector<nlohmann::json>& log) {
    std::vector<std::string> out;
    for (const auto& l : log) out.push_back(std::to_string(l["page"].get<int>()) + " " + l["band"].get<std::string>());
    return out;
}

}  // namespace

// Follows values from the resolver through the pictures to the log. The log is read only after the
// inner block has destroyed the report.
TEST(Report, SmallPrintWritesOneLinePerBandWithFormattedTexts) {
    std::string dir = kel::re::testing::tempDir("small");
    SampleValues sample;
    {
        auto r = sampleReport(sample, dir);
        r->printBand("?DETAILBAND");
        // A band reads its values when it prints, so these changes show in the second detail line
        // and leave the first as it was.
        sample.values["FORM1098E:RcpTIN"] = "";
        sample.values["FORM1098E:Box1Amt"] = kel::rt::Decimal::parse("-5");
        sample.values["FORM1098E:Box2Chk"] = 2;
        sample.values["FORM1098E:DateLastEdit"] = 80000;
        r->printBand("?DETAILBAND");
        sample.values["TotalFormCount"] = 2;
        sample.values["TotalForBox_1"] = kel::rt::Decimal::parse("1229.56");
        sample.values["TotalForBox_20"] = 1;
        sample.values["TotalForBox_16"] = 1;
        r->printBand("?REPORTTOTALS");
        EXPECT_EQ(r->endReport().size(), 1u);
    }
    auto log = kel::re::testing::readBandLog(dir + "/bandlog.jsonl");
    // Only three bands were printed by name; the report itself put the header before the first and
    // the footer after the last.
    EXPECT_EQ(bandsOf(log), (std::vector<std::string>{"1 ?PAGEHEADER", "1 ?DETAILBAND", "1 ?DETAILBAND",
                                                       "1 ?REPORTTOTALS", "1 ?PAGEFOOTER"}));
    ASSERT_EQ(log.size(), 5u);
    // The first detail line in print order: labels and texts as the pictures make them.
    std::vector<std::pair<std::string, std::string>> first;
    // Kept as a list of pairs rather than a map, because the order of the controls is part of what
    // is checked.
    for (const auto& c : log[1]["controls"]) first.emplace_back(c["label"], c["text"]);
    std::vector<std::pair<std::string, std::string>> expected = {
        {"?FORM1098E:RCPTIN", "123-45-6789"}, {"?CURRENTRCP:PRINTLINE1", "Jane Q Public"},
        {"?CURRENTRCP:PRINTLINE2", "12 Elm St"}, {"?CURRENTRCP:PRINTLINE3", "Springfield, IL 62701"},
        {"?CURRENTRCP:PRINTLINE4", ""}, {"?FORM1098E:RCPACCOUNT", "ACCT-1"}, {"?DISPLAYSTATUS", "Pending"},
        {"?TYPEOFCORRECTION", ""}, {"?FORM1098E:DATELASTEDIT", ""}, {"?FORM1098E:TIMELASTEDIT", ""},
        {"?FORM1098E:FILERDEPT", "LOANS"}, {"?FORM1098E:FORMCATEGORY", "CAT"}, {"?FORM1098E:FORMSOURCE", "KEYED"},
        {"?STRINGBOX1", "1:"}, {"?FORM1098E:BOX1AMT", "1,234.56"}, {"?FORM1098E:BOX2CHK", "[X]"}};
    EXPECT_EQ(first, expected);
    auto second = kel::re::testing::textsOf(log[2]);
    EXPECT_EQ(second["?FORM1098E:RCPTIN"], "");
    EXPECT_EQ(second["?FORM1098E:BOX1AMT"], "-5.00");
    EXPECT_EQ(second["?FORM1098E:BOX2CHK"], "[X]");  // any nonzero byte shows ticked
    // Only that a nonzero date prints something is checked here; the first line, above, shows an
    // empty text for the sample's own date.
    EXPECT_NE(second["?FORM1098E:DATELASTEDIT"], "");
    auto totals = kel::re::testing::textsOf(log[3]);
    EXPECT_EQ(totals["?TOTALFORMCOUNT"], "2");
    EXPECT_EQ(totals["?TOTALFORBOX_1"], "1,229.56");
    EXPECT_EQ(totals["?STRINGCOUNTCAP"], "1098-E Count =");
    auto header = kel::re::testing::textsOf(log[0]);
    EXPECT_EQ(header["?FLRLINE1"], "Acme Student Lending");
    EXPECT_EQ(header["?REPORTPAGENO"], "1");
    // The page-count mark stays as it is in the log: ending the report does not replace it with a
    // number.
    EXPECT_EQ(header["?PRVWPGOFPGSTR"], "?PP?");
    EXPECT_EQ(header.count("?CUSTOMNOTEINDICATOR"), 0u);  // hidden in the layout
    EXPECT_EQ(kel::re::testing::textsOf(log[4])["?TBARCODE"], "KEL1098E");
    std::filesystem::remove_all(dir);
}

// Numbered rows show that page changes neither lose, repeat nor reorder a row, and that every page
// is framed by its own header and footer.
TEST(Report, SixtyRowsPaginateWithHeaderAndFooterOnEveryPage) {
    std::string dir = kel::re::testing::tempDir("sixty");
    SampleValues sample;
    std::vector<std::string> files;
    {
        auto r = sampleReport(sample, dir);
        // Each row gets its own account text, which is what ties a log line back to the call that
        // printed it.
        for (int i = 1; i <= 60; ++i) {
            sample.values["FORM1098E:RcpAccount"] = "ROW-" + std::to_string(i);
            r->printBand("?DETAILBAND");
        }
        r->printBand("?REPORTTOTALS");
        files = r->endReport().files;
        // 8167 of body holds 11 detail bands of 708: 60 rows need 6 pages, the totals fit the sixth.
        EXPECT_EQ(r->pageCount(), 6);
    }
    ASSERT_EQ(files.size(), 6u);
    auto log = kel::re::testing::readBandLog(dir + "/bandlog.jsonl");
    std::map<int, int> details;
    std::map<int, std::vector<std::string>> bandsByPage;
    int row = 0;
    for (const auto& l : log) {
        int page = l["page"];
        std::string band = l["band"];
        bandsByPage[page].push_back(band);
        if (band == "?DETAILBAND") {
            ++details[page];
            // The row counter runs on across pages: page 2 must begin with ROW-12, right after the
            // eleven rows of page 1.
            EXPECT_EQ(kel::re::testing::textsOf(l)["?FORM1098E:RCPACCOUNT"], "ROW-" + std::to_string(++row));
        }
        if (band == "?PAGEHEADER") {
            EXPECT_EQ(kel::re::testing::textsOf(l)["?REPORTPAGENO"], std::to_string(page));
            EXPECT_EQ(kel::re::testing::textsOf(l)["?PRVWPGOFPGSTR"], "?PP?");
        }
    }
    EXPECT_EQ(row, 60);
    // Five full pages of 11 make 55 rows, which leaves 5 for the sixth.
    EXPECT_EQ(details, (std::map<int, int>{{1, 11}, {2, 11}, {3, 11}, {4, 11}, {5, 11}, {6, 5}}));
    for (const auto& [page, bands] : bandsByPage) {
        EXPECT_EQ(bands.front(), "?PAGEHEADER") << page;
        EXPECT_EQ(bands.back(), "?PAGEFOOTER") << page;
    }
    // The footer is the last entry of the page, so the totals are looked for one place before it.
    EXPECT_EQ(bandsByPage[6][bandsByPage[6].size() - 2], "?REPORTTOTALS");
    for (size_t i = 0; i < files.size(); ++i) {
        // Reads the page files themselves, since the log alone would not show that the header's
        // label, the page-count mark and the page number were drawn.
        auto texts = kel::re::testing::pageTexts(files[i]);
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Recipient TIN"), texts.end()) << files[i];
        EXPECT_NE(std::find(texts.begin(), texts.end(), "?PP?"), texts.end()) << files[i];
        EXPECT_NE(std::find(texts.begin(), texts.end(), std::to_string(i + 1)), texts.end()) << files[i];
    }
    std::filesystem::remove_all(dir);
}

// The filer's name changes after page 1 has its header and before the break. Page 1 must keep the
// old name and page 2 show the new one.
TEST(Report, PageBreakStartsANewPageWhoseHeaderShowsTheValuesOfThatMoment) {
    std::string dir = kel::re::testing::tempDir("break");
    SampleValues sample;
    {
        auto r = sampleReport(sample, dir);
        r->printBand("?DETAILBAND");
        r->printBand("?REPORTTOTALS");
        sample.values["FlrLine1"] = "Second Filer Inc";
        r->printBand("?PAGEBREAK");
        r->printBand("?PAGEBREAK");  // nothing open: no empty page
        r->printBand("?DETAILBAND");
        // Two pages, not three: the second break found no open page and did nothing.
        EXPECT_EQ(r->endReport().size(), 2u);
    }
    auto log = kel::re::testing::readBandLog(dir + "/bandlog.jsonl");
    std::vector<std::string> headers;
    for (const auto& l : log)
        if (l["band"] == "?PAGEHEADER") headers.push_back(kel::re::testing::textsOf(l)["?FLRLINE1"]);
    EXPECT_EQ(headers, (std::vector<std::string>{"Acme Student Lending", "Second Filer Inc"}));
    std::filesystem::remove_all(dir);
}

// Bound names read from a bind stack follow it from band to band: a variable's value at each
// band, a name shadowed in a pushed scope, the outer binding again after the pop, an unbound
// name an error; a picture changed between bands formats the next band.
TEST(Report, BoundNamesFollowTheBindStackBetweenBands) {
    std::string dir = kel::re::testing::tempDir("bindstack");
    SampleValues sample;
    kel::rt::BindScopes names;
    // Binds every sample value first; the amount is then bound again by reference, so later
    // assignments to the variable are seen without another bind.
    for (const auto& [name, value] : sample.values) names.bind(name, value);
    kel::rt::Decimal amount = kel::rt::Decimal::parse("1234.56");
    names.bindRef("FORM1098E:Box1Amt", amount);
    {
        auto r = sampleReport(sample, dir);
        // Replaces the resolver that sampleReport set. The scopes and the amount are declared
        // outside this block so that they outlive the report reading them.
        r->setResolver(&names);
        r->printBand("?DETAILBAND");
        amount = kel::rt::Decimal::parse("-5");
        // The new picture works on the same value: -5 prints as "-$5.00" from the next band on,
        // while the line already printed keeps "1,234.56".
        r->setPicture("?FORM1098E:BOX1AMT", "@N$12.2");
        r->printBand("?DETAILBAND");
        names.push();
        // The name is written in lower case on purpose: it must shadow the mixed-case binding, so
        // lookup ignores case.
        names.bind("form1098e:rcpaccount", "ACCT-2");
        r->printBand("?DETAILBAND");
        names.pop();
        r->printBand("?DETAILBAND");
        // After the pop only the outer binding is left, so removing it leaves the name unbound and
        // the next band has to fail, naming it.
        EXPECT_TRUE(names.unbind("FORM1098E:RcpAccount"));
        try {
            r->printBand("?DETAILBAND");
            ADD_FAILURE() << "a band printed a control whose bound name is not bound";
        } catch (const kel::Error& e) {
            EXPECT_NE(std::string(e.what()).find("FORM1098E:RcpAccount"), std::string::npos) << e.what();
        }
    }
    auto log = kel::re::testing::readBandLog(dir + "/bandlog.jsonl");
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& entry : log) {
        if (entry["band"] != "?DETAILBAND") continue;
        auto texts = kel::re::testing::textsOf(entry);
        seen.emplace_back(texts["?FORM1098E:BOX1AMT"], texts["?FORM1098E:RCPACCOUNT"]);
    }
    // Four entries for five calls: the band that threw left no line in the log. ACCT-2 appears
    // only in the third, printed between push and pop.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                        {"1,234.56", "ACCT-1"}, {"-$5.00", "ACCT-1"}, {"-$5.00", "ACCT-2"}, {"-$5.00", "ACCT-1"}}));
    std::filesystem::remove_all(dir);
}

// Changes made before the first band must show in the header, which prints with that band. The log
// is checked for texts, the page file for the position.
TEST(Report, ControlChangesReachThePage) {
    std::string dir = kel::re::testing::tempDir("changes");
    SampleValues sample;
    std::string page;
    {
        auto r = sampleReport(sample, dir);
        r->setText("?STRINGTITLE", "Extended Control Totals Report");
        EXPECT_EQ(r->text("?STRINGTITLE"), "Extended Control Totals Report");
        r->setText("?STRINGFORMTYPE", r->text("?STRINGFORMTYPE") + " for 2024");
        r->setHidden("?CUSTOMNOTEINDICATOR", false);
        r->setHidden("?FORM1098E:RCPACCOUNT", true);
        // The text set below has 36 characters, so a picture of 40 lets it through whole.
        r->setPicture("?FLRLINE3", "@S40");
        Rect p2 = r->position("?FLRLINE2");
        Rect p3 = r->position("?FLRLINE3");
        // Takes the left edge and width from the second line but keeps the third line's own top
        // and height, so it moves sideways only.
        r->setPosition("?FLRLINE3", Rect{p2.x, p3.y, p2.width, p3.height});
        r->setFontWeight("?REPORTQUERY", 700);
        EXPECT_EQ(r->fontWeight("?REPORTQUERY"), 700);
        r->setFontSize("?REPORTQUERY", 9);
        EXPECT_EQ(r->fontSize("?REPORTQUERY"), 9);
        r->setValue("?REPORTQUERY", "Tagged forms only (manually selected)");
        sample.values["FlrLine3"] = "A line longer than twenty characters";
        r->printBand("?DETAILBAND");
        page = r->endReport().files.at(0);
        // The report has ended by now, yet the setters still check their arguments: an unknown
        // label and a bad picture are both errors.
        EXPECT_THROW(r->setText("?NOSUCHCONTROL", "x"), LayoutError);
        EXPECT_THROW(r->setPicture("?FLRLINE3", "@Z"), kel::Error);
    }
    auto log = kel::re::testing::readBandLog(dir + "/bandlog.jsonl");
    auto header = kel::re::testing::textsOf(log.at(0));
    EXPECT_EQ(header["?STRINGTITLE"], "Extended Control Totals Report");
    EXPECT_EQ(header["?STRINGFORMTYPE"], "1098-E for 2024");
    EXPECT_EQ(header["?CUSTOMNOTEINDICATOR"], "* See notes on last page*");
    EXPECT_EQ(header["?FLRLINE3"], "A line longer than twenty characters");
    EXPECT_EQ(header["?REPORTQUERY"], "Tagged forms only (manually selected)");
    // A hidden control is missing from the entry altogether, which is different from being there
    // with an empty text; hence the count.
    EXPECT_EQ(kel::re::testing::textsOf(log.at(1)).count("?FORM1098E:RCPACCOUNT"), 0u);
    // The moved line starts where ?FLRLINE2 starts: centred text in a box at the header's 250 + 2333.
    kel::re::WmfPage wmf = kel::re::readWmfFile(page);
    // Without this flag the test would pass when no record carries the text, because the position
    // checks inside the loop would never run.
    bool found = false;
    for (const auto& rec : wmf.records) {
        if (rec.function != kel::re::wmf::META_EXTTEXTOUT) continue;
        if (kel::re::recordText(rec) != "A line longer than twenty characters") continue;
        found = true;
        // Centred text is anchored at the middle of its box: 250 + 2333 gives the left edge, 2583,
        // and half the width of 3302 adds 1651, so 4234. Below, the header's top of 500 plus 365
        // gives 865.
        EXPECT_EQ(kel::re::recordTextPoint(rec).first, 250 + 2333 + 3302 / 2);
        EXPECT_EQ(kel::re::recordTextPoint(rec).second, 500 + 365);
    }
    EXPECT_TRUE(found);
    std::filesystem::remove_all(dir);
}

// One report goes through a missing value, an unknown band and calls made after its end, and must
// stay usable after the first two.
TEST(Report, FaultsAreErrorsNamingTheReportAndControl) {
    SampleValues sample;
    std::string dir = kel::re::testing::tempDir("faults");
    auto r = sampleReport(sample, dir);
    r->setBandLog("");
    // Removes the value rather than emptying it: an empty value prints as empty text, a missing
    // one is an error.
    sample.values.erase("FORM1098E:RcpAccount");
    try {
        r->printBand("?DETAILBAND");
        FAIL() << "a bound name without a value printed";
    } catch (const kel::Error& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("KelRpt$KelRpt002 P1$REPORT"), std::string::npos) << m;
        EXPECT_NE(m.find("?FORM1098E:RCPACCOUNT"), std::string::npos) << m;
        EXPECT_NE(m.find("FORM1098E:RcpAccount"), std::string::npos) << m;
    }
    // With the value back, the same report prints the band that failed before, so the error did
    // not end it.
    sample.values["FORM1098E:RcpAccount"] = "A";
    EXPECT_THROW(r->printBand("?NOBAND"), LayoutError);
    r->printBand("?DETAILBAND");
    r->endReport();
    // Ending the report is final for printing: a later band is refused rather than starting
    // another page.
    EXPECT_THROW(r->printBand("?DETAILBAND"), kel::Error);
    EXPECT_THROW(r->setLandscape(true), kel::Error);  // pages exist already
    // The report is destroyed before its folder is removed, so that its closing work does not run
    // against a missing folder.
    r.reset();
    std::filesystem::remove_all(dir);
}

// The size must be the same in two places: as the report answers it before printing, and in the
// bounds of the page file it wrote.
TEST(Report, LandscapeAndPaperGiveThePageSize) {
    SampleValues sample;
    std::string dir = kel::re::testing::tempDir("paper");
    auto r = sampleReport(sample, dir);
    r->setPaper(5);
    r->setLandscape(true);
    // Landscape puts the longer side across: 14000 wide and 8500 high.
    EXPECT_EQ(r->pageWidth(), 14000);
    EXPECT_EQ(r->pageHeight(), 8500);
    r->printBand("?DETAILBAND");
    kel::re::WmfPage page = kel::re::readWmfFile(r->endReport().files.at(0));
    EXPECT_EQ(page.right - page.left, 14000);
    EXPECT_EQ(page.bottom - page.top, 8500);
    // A paper number the report does not know is refused rather than replaced by a default.
    EXPECT_THROW(r->setPaper(4711), kel::Error);
    r.reset();
    std::filesystem::remove_all(dir);
}

// These reports are given no page folder, so they make a temporary one and own it. The paths are
// copied out while each report lives and looked up again after it is gone.
TEST(Report, TemporaryPagesGoWithTheReportNamedFoldersStay) {
    SampleValues sample;
    std::string page;
    {
        Report r(findLayout("KelRpt$KelRpt002", "P1$REPORT"));
        r.setResolver(&sample.resolver);
        r.printBand("?DETAILBAND");
        page = r.endReport().files.at(0);
        EXPECT_TRUE(std::filesystem::exists(page));
    }
    EXPECT_FALSE(std::filesystem::exists(page));
    // A long report's temporary folder goes whole as well, every page and the folder itself.
    std::vector<std::string> files;
    std::string folder;
    {
        Report r(findLayout("KelRpt$KelRpt002", "P1$REPORT"));
        r.setResolver(&sample.resolver);
        for (int i = 0; i < 700; ++i) {
            r.printBand("?DETAILBAND");
            // Ending the page after every row gives one file per row, 700 in all, without having
            // to fill pages.
            r.endPage();
        }
        files = r.endReport().files;
        // The folder's name has to be fetched here, as the report is gone after this block.
        folder = r.pageFolder();
    }
    ASSERT_EQ(files.size(), 700u);
    for (const auto& f : files) EXPECT_FALSE(std::filesystem::exists(f)) << f;
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
}

// Works on a log alone, without a report: the entry goes in with the mark and the secret, and the
// written lines must show neither.
TEST(BandLog, SecretsAreMaskedAndThePageCountFilled) {
    // Registered before the lines are made and not on the log itself: masking draws on a list
    // shared beyond this one log.
    kel::re::registerSecret("s3cr3t-Pw");
    BandLog log;
    log.add(BandLogEntry{1, "?PAGEHEADER", {{"?PRVWPGOFPGSTR", "?PP?"}, {"?PASSWORD", "pw: s3cr3t-Pw!"}}});
    log.replacePageCountMark(7);
    std::string lines = log.jsonLines();
    EXPECT_EQ(lines.find("s3cr3t"), std::string::npos) << lines;
    // Each entry is one line of JSON, so the text is cut at the first line break before it is
    // parsed.
    auto j = nlohmann::json::parse(lines.substr(0, lines.find('\n')));
    EXPECT_EQ(j["page"], 1);
    EXPECT_EQ(j["band"], "?PAGEHEADER");
    EXPECT_EQ(j["controls"][0]["text"], "7");
    // Only the secret inside the text is replaced, and the words around it stay. Its nine
    // characters come out as eight asterisks, so the mask does not show the length.
    EXPECT_EQ(j["controls"][1]["text"], "pw: ********!");
}

// The log holds taxpayer numbers, so its file must end with mode 0600, both when flushTo creates
// it and when a file with wider permissions is already there.
TEST(BandLog, TheFileIsTheOwnersAloneWhetherMadeOrTakenOver) {
    const std::string dir = kel::re::testing::tempDir("bandlog-mode");
    const std::string made = dir + "/made.jsonl", kept = dir + "/kept.jsonl";
    // Only this path exists beforehand. Its mode is set explicitly afterwards, because the mode of
    // a new file depends on the umask.
    std::ofstream(kept) << "old\n";
    ::chmod(kept.c_str(), 0644);
    for (const std::string& path : {made, kept}) {
        BandLog log;
        log.add(BandLogEntry{1, "?DETAILBAND", {{"?RCPTIN", "123-45-6789"}}});
        log.flushTo(path);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
        // The mask drops the file-type bits that st_mode also carries and leaves just the
        // permissions.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    }
    std::filesystem::remove_all(dir);
}

// The path is set for the process, so both reports write there without a setBandLog of their own.
// The second adds its lines after the first's instead of replacing them.
TEST(BandLog, ProcessWideLogCollectsEveryReportOfTheRun) {
    std::string dir = kel::re::testing::tempDir("process");
    kel::re::setProcessBandLog(dir + "/run.jsonl");
    SampleValues sample;
    for (int i = 0; i < 2; ++i) {
        Report r(findLayout("KelRpt$KelRpt002", "P1$REPORT"));
        r.setResolver(&sample.resolver);
        // Neither report is ended by hand: destroying it closes the page with its footer and
        // writes the log.
        r.printBand("?REPORTCANCELLED");
    }
    kel::re::setProcessBandLog("");
    auto log = kel::re::testing::readBandLog(dir + "/run.jsonl");
    // Page numbers start at 1 again for the second report, so the page alone does not identify a
    // line in a log shared by several reports.
    EXPECT_EQ(bandsOf(log), (std::vector<std::string>{"1 ?PAGEHEADER", "1 ?REPORTCANCELLED", "1 ?PAGEFOOTER",
                                                       "1 ?PAGEHEADER", "1 ?REPORTCANCELLED", "1 ?PAGEFOOTER"}));
    EXPECT_EQ(kel::re::testing::textsOf(log[1])["?STRINGCANCELLED"],
              "* * * Report cancelled by user request -- data is incomplete * * *");
    std::filesystem::remove_all(dir);
}

// Prints the same data twice, with the log kept and not kept; the switch may change what is held
// in memory but not what is drawn.
TEST(Report, ABandLogNobodyReadsKeepsNoEntriesAndThePagesStayTheSame) {
    std::string dir = kel::re::testing::tempDir("unlogged");
    SampleValues sample;
    // Sets the account text from ROW-1 again on each use, so the second report gets the same
    // values as the first. Fifteen rows make two pages: 11 on the first, 4 and the totals on the
    // second.
    auto print = [&](Report& r) {
        for (int i = 1; i <= 15; ++i) {
            sample.values["FORM1098E:RcpAccount"] = "ROW-" + std::to_string(i);
            r.printBand("?DETAILBAND");
        }
        r.printBand("?REPORTTOTALS");
        return r.endReport().files;
    };
    auto kept = Report::open("KelRpt$KelRpt002", "P1$REPORT");
    kept->setResolver(&sample.resolver);
    kept->setPageFolder(dir + "/kept");
    auto keptFiles = print(*kept);
    auto unlogged = Report::open("KelRpt$KelRpt002", "P1$REPORT");
    unlogged->setResolver(&sample.resolver);
    unlogged->setPageFolder(dir + "/unlogged");
    unlogged->setBandLogKept(false);
    auto unloggedFiles = print(*unlogged);

    EXPECT_FALSE(kept->bandLog().entries().empty());
    EXPECT_TRUE(unlogged->bandLog().entries().empty());
    ASSERT_EQ(keptFiles.size(), 2u);
    ASSERT_EQ(unloggedFiles.size(), keptFiles.size());
    // Compares the texts read from the files and not the bytes, page by page; the counts are
    // asserted equal first, so the index is valid for both lists.
    for (std::size_t i = 0; i < keptFiles.size(); ++i)
        EXPECT_EQ(kel::re::testing::pageTexts(unloggedFiles[i]), kel::re::testing::pageTexts(keptFiles[i])) << i;

    // A path named later turns keeping on again.
    unlogged->setBandLog(dir + "/late.jsonl");
    // Naming a path overrides the earlier setBandLogKept(false), even on a report that has already
    // ended.
    EXPECT_TRUE(unlogged->bandLogKept());
    std::filesystem::remove_all(dir);
}

// A band log that cannot be written when a report is destroyed before it closes becomes the
// failure of the call the report ran in; a failure already unwinding is the one reported; and
// close() itself throws.
TEST(BandLog, ALogNotWrittenAtDestructionIsTheFailureOfTheCall) {
    const std::string dir = kel::re::testing::tempDir("lostlog");
    // Two ways to fail: the first path opens but takes no data, the second cannot be opened
    // because its folder does not exist. Each has its own message.
    const struct {
        std::string path;
        const char* says;
    } cases[] = {
        {"/dev/full", "band log /dev/full: write failed"},  // the device that is always full
        {dir + "/no-such-folder/bandlog.jsonl", "/no-such-folder/bandlog.jsonl: cannot open"},
    };
    SampleValues sample;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The noted failure outlives the report that left it, so it is cleared before each step;
        // otherwise one from the previous case could satisfy the check.
        kel::rt::clearNotedFailure();
        {
            // First way out: the report is destroyed normally without close(). Nothing is thrown
            // to the caller, so the lost log can only be learned from the noted failure.
            Report r(findLayout("KelRpt$KelRpt002", "P1$REPORT"));
            r.setResolver(&sample.resolver);
            r.setPageFolder(dir + "/pages");
            r.setBandLog(c.path);
            r.printBand("?DETAILBAND");
        }
        auto failure = kel::rt::notedFailure();
        ASSERT_TRUE(failure.has_value());
        EXPECT_NE(failure->find("KelRpt$KelRpt002"), std::string::npos) << *failure;
        EXPECT_NE(failure->find(c.says), std::string::npos) << *failure;

        kel::rt::clearNotedFailure();
        try {
            Report r(findLayout("KelRpt$KelRpt002", "P1$REPORT"));
            r.setResolver(&sample.resolver);
            r.setPageFolder(dir + "/pages");
            r.setBandLog(c.path);
            r.printBand("?DETAILBAND");
            // Second way out: this exception destroys the report while unwinding. The log fails
            // again, but the caller must catch this error, and nothing may be noted beside it.
            throw kel::Error("the first failure");
        } catch (const kel::Error& e) {
            EXPECT_STREQ(e.what(), "the first failure");
        }
        EXPECT_FALSE(kel::rt::notedFailure().has_value()) << *kel::rt::notedFailure();

        // Third way out: an explicit close() reports the same failure by throwing, where the
        // caller can handle it.
        Report r(findLayout("KelRpt$KelRpt002", "P1$REPORT"));
        r.setResolver(&sample.resolver);
        r.setPageFolder(dir + "/pages");
        r.setBandLog(c.path);
        r.printBand("?DETAILBAND");
        try {
            r.close();
            ADD_FAILURE() << "close() did not throw";
        } catch (const kel::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // Leaves no noted failure behind for the tests that run after this one.
    kel::rt::clearNotedFailure();
    std::filesystem::remove_all(dir);
}

// A band kept with the bands after it starts the next page rather than stand alone at a page's
// foot; a page that a band starts because it did not fit begins with the headings in force, as
// they printed; a group's totals end its heading; a page begun by a page-break band repeats none.
TEST(Report, BandsKeptTogetherAndHeadingsRepeatedOnTheNextPage) {
    // The body is 1000 high, with ?GROUP 200, ?SUBGROUP 100, ?ROW and ?TOTALS 300 each, so three
    // rows fit with 100 to spare. A group kept with its subgroup and first row needs 200 + 100 +
    // 300 = 600. Heading 1 is the outer level and 2 the inner.
    const auto file = kel::re::parseLayoutFile(R"({"module": "Test$Keep", "reports": {"P1$REPORT": {
      "paper": "letter", "body": {"x": 240, "y": 1000, "width": 8000, "height": 1000},
      "bands": [
        {"label": "?GROUP", "kind": "break", "height": 200, "heading": 1, "keepWithNext": ["?SUBGROUP", "?ROW"], "controls": [
          {"kind": "string", "label": "?GROUPNAME", "x": 0, "y": 0, "width": 3000, "height": 150, "picture": "@s20"}]},
        {"label": "?SUBGROUP", "kind": "break", "height": 100, "heading": 2, "keepWithNext": ["?ROW"], "controls": [
          {"kind": "string", "label": "?SUBNAME", "x": 0, "y": 0, "width": 3000, "height": 90, "picture": "@s20"}]},
        {"label": "?ROW", "kind": "detail", "height": 300, "controls": [
          {"kind": "text", "x": 0, "y": 0, "width": 1000, "height": 150, "text": "row"}]},
        {"label": "?TOTALS", "kind": "break", "height": 300, "endsHeading": 1, "controls": [
          {"kind": "text", "x": 0, "y": 0, "width": 1000, "height": 150, "text": "totals"}]},
        {"label": "?BREAK", "kind": "pagebreak"}]}}})",
                                               "Test$Keep");
    struct Step {
        const char* band;
        // Null leaves the group's text as the last step set it, so a text given with a ?ROW step
        // changes the value while the printed heading stays as it was.
        const char* group;  // the group's text before the band prints, or null
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        // One string per log entry, such as "2 ?GROUP (repeated) A"; a band without controls, like
        // the page break, ends after its name.
        std::vector<std::string> printed;  // page, band and its name
    };
    // In the first case two rows use 600. The group alone would fit at 800, but with what it is
    // kept with it needs 1200, so it moves. In the second, headings and two rows use 900, the next
    // row overflows, and the repeated heading still says A although the value is B by then.
    const Case cases[] = {
        {"a group that does not fit with its first rows moves to the next page",
         {{"?ROW", nullptr}, {"?ROW", nullptr}, {"?GROUP", "A"}, {"?SUBGROUP", nullptr}, {"?ROW", nullptr}},
         {"1 ?ROW row", "1 ?ROW row", "2 ?GROUP A", "2 ?SUBGROUP s", "2 ?ROW row"}},
        {"rows past the page's foot follow their group's headings, as they printed",
         {{"?GROUP", "A"}, {"?SUBGROUP", nullptr}, {"?ROW", nullptr}, {"?ROW", "B"}, {"?ROW", nullptr}, {"?ROW", nullptr}},
         {"1 ?GROUP A", "1 ?SUBGROUP s", "1 ?ROW row", "1 ?ROW row", "2 ?GROUP (repeated) A", "2 ?SUBGROUP (repeated) s", "2 ?ROW row",
          "2 ?ROW row"}},
        {"a heading that starts the page brings only the outer ones",
         {{"?GROUP", "A"}, {"?SUBGROUP", nullptr}, {"?ROW", nullptr}, {"?ROW", nullptr}, {"?SUBGROUP", nullptr}, {"?ROW", nullptr}},
         {"1 ?GROUP A", "1 ?SUBGROUP s", "1 ?ROW row", "1 ?ROW row", "2 ?GROUP (repeated) A", "2 ?SUBGROUP s", "2 ?ROW row"}},
        {"a group's totals end its headings",
         {{"?GROUP", "A"}, {"?ROW", nullptr}, {"?TOTALS", nullptr}, {"?ROW", nullptr}, {"?ROW", nullptr}},
         {"1 ?GROUP A", "1 ?ROW row", "1 ?TOTALS totals", "2 ?ROW row", "2 ?ROW row"}},
        {"a page-break band's page repeats no heading",
         {{"?GROUP", "A"}, {"?ROW", nullptr}, {"?BREAK", nullptr}, {"?ROW", nullptr}},
         {"1 ?GROUP A", "1 ?ROW row", "1 ?BREAK", "2 ?ROW row"}},
    };
    for (const Case& c : cases) {
        std::string dir = kel::re::testing::tempDir("keep");
        {
            Report r(file.reports.at(0));
            r.setPageFolder(dir + "/pages");
            r.setBandLog(dir + "/bandlog.jsonl");
            // This layout binds no names, so no resolver is set; the texts come from setValue. The
            // subgroup's text stays the same throughout, and only the group's changes by step.
            r.setValue("?SUBNAME", kel::rt::ExprValue("s"));
            for (const Step& s : c.steps) {
                if (s.group) r.setValue("?GROUPNAME", kel::rt::ExprValue(s.group));
                r.printBand(s.band);
            }
            r.close();
        }
        std::vector<std::string> printed;
        for (const auto& l : kel::re::testing::readBandLog(dir + "/bandlog.jsonl")) {
            // The "repeated" key may be missing from an entry, so it is read with a default of
            // false; indexing would not give that.
            std::string line = std::to_string(l["page"].get<int>()) + " " + l["band"].get<std::string>() +
                               (l.value("repeated", false) ? " (repeated)" : "");
            // Each band here has at most one control, so the order in which the texts come back
            // cannot change the line.
            for (const auto& [label, text] : kel::re::testing::textsOf(l)) line += " " + text;
            printed.push_back(line);
        }
        EXPECT_EQ(printed, c.printed) << c.what;
        std::filesystem::remove_all(dir);
    }
}
