// The service-bureau loop end to end: the real control-totals reports through RunExtReport,
// the merged PDF read back with qpdf and pdftotext, and each declared mend.
#include <gtest/gtest.h>

#include <filesystem>

#include "entry/dispatcher.h"
#include "reports/base/report_registry.h"
#include "platform/dict/filer.h"
#include "platform/runtime/dates.h"
#include "reports/filing/sb_loop_control.h"
#include "reports/filing/upload_texts.h"
#include "tests/upload/upload_fixture.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;
using reports::upload::SBLoopControl;

// The summary sheet as the loop relies on it: one queue entry per upload log of the session in
// key order, and its PDF under the upload file's name. `sheetPdf` false writes a file that is
// not a PDF; `staleCount` is left in each entry's count.
struct SheetStandIn {
    bool sheetPdf = true;
    rt::LONG staleCount = 0;
    // Counts the sheets a run asked for. The refusal table below relies on it to tell a name
    // refused after the sheet (1) from one refused before it (0).
    int calls = 0;
};

class SBLoop : public UploadTest {
protected:
    void SetUp() override {
        UploadTest::SetUp();
        // The real sheet is kept before it is replaced: TearDown restores it, and one test
        // reinstalls it to run the loop against the genuine pages.
        saved_ = base::services().UploadSummaryRpt;
        // The lambda captures this fixture, so it must not stay in the services table once the
        // test object is gone.
        base::services().UploadSummaryRpt = [this](rt::LONG session, rt::BYTE, rt::BYTE reprint, rt::BYTE) {
            ++sheet_.calls;
            EXPECT_EQ(reprint, 0);
            dict::StatementFile st;
            st.runOrThrow("SELECT UpLogID, FilerID, FormType FROM UpLog WHERE SessionID = ? ORDER BY SessionID, UpLogID",
                          {std::int64_t{session}});
            while (st.next() == dict::kNoError) {
                // The queue is filled the way the loop's callers do it: set the shared buffer,
                // then add it as an entry. Fields not set here keep whatever the buffer held,
                // which is why the buffer is cleared below.
                auto& q = dict::GLO::PassQueue;
                q.buffer.ID = sheet_.staleCount;
                q.buffer.UPLOGID = static_cast<rt::LONG>(st.record().getLong("UpLogID"));
                q.buffer.FILERID = static_cast<rt::LONG>(st.record().getLong("FilerID"));
                q.buffer.FORMTYPE = static_cast<rt::BYTE>(st.record().getLong("FormType"));
                q.add();
            }
            // The session's upload file is abc.zip, and its sheet takes that name in capitals with
            // the PDF extension. The loop later merges into this same path, so the file is both an
            // input and the target.
            if (sheet_.sheetPdf) writeOnePagePdf(pdf("ABC.PDF"), "UPLOAD SUMMARY SHEET");
            else std::ofstream(pdf("ABC.PDF")) << "not a PDF";
        };
        // The fixed moment becomes "10-25-2019 14-05-33" in file names. Because it never advances,
        // two reports of one filer and form type are bound to collide, which a later test depends
        // on.
        reports::upload::setLoopClock({[] { return rt::dayNumber(2019, 10, 25); }, [] { return rt::clockNumber(14, 5, 33); }});
        // Entry on the host's request: the queue holds one entry from an earlier sheet.
        dict::GLO::PassQueue.buffer = {};
        // One entry has to be there, since the loop stops at once on an empty queue. The tests
        // that expect exactly the session's logs also prove that this leftover is gone after the
        // sheet has run.
        dict::GLO::PassQueue.add();
    }
    void TearDown() override {
        base::services().UploadSummaryRpt = saved_;
        reports::upload::setLoopClock({});
        UploadTest::TearDown();
    }

    // Looks for the text inside single transcript lines, so a message broken over two lines would
    // not be found.
    bool transcriptHas(const std::string& text) const {
        for (const std::string& l : transcript_->lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    // Gives -1 for a log the fixture doesn't know. No form count is negative, so a wrong log
    // number fails the comparison instead of passing as an empty report.
    int formsOf(rt::LONG upLogID) const {
        for (const FixtureLog& l : logs_)
            if (l.upLogID == upLogID) return l.forms;
        return -1;
    }

    SheetStandIn sheet_;
    std::function<void(rt::LONG, rt::BYTE, rt::BYTE, rt::BYTE)> saved_;
};

// The dispatcher's text is twelve digits of session number, a blank, then the PDF name. The name
// thus begins at the fourteenth character, as it does in the web runs, where thirteen digits come
// first.
TEST_F(SBLoop, UploadPdfRunMergesTheSheetThenEveryReportInQueueOrder) {
    entry::Dispatcher("UPLOOP", "", "000000000005 Merged.pdf");
    EXPECT_EQ(sheet_.calls, 1);
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);

    // Queue order: filer, then form type; each count is the forms of its log in the fixture.
    const std::vector<rt::LONG> order = {11, 13, 12};
    const auto& q = dict::GLO::PassQueue.entries();
    ASSERT_EQ(q.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(q[i].UPLOGID, order[i]);
        EXPECT_EQ(q[i].ID, formsOf(order[i])) << order[i];
    }

    const std::string merged = pdf("ABC.PDF");
    ASSERT_EQ(pageCount(merged), 4);
    EXPECT_NE(pageText(merged, 1).find("UPLOAD SUMMARY SHEET"), std::string::npos);
    // Pages are numbered from 1 and the sheet takes the first, so report i is on page i + 2: log
    // 11 on page 2, log 13 on page 3 and log 12 on page 4. This holds because each fixture report
    // fills one page.
    for (int i = 0; i < 3; ++i) {
        const std::string text = pageText(merged, i + 2);
        EXPECT_NE(text.find("Upload Log " + std::to_string(order[static_cast<std::size_t>(i)])), std::string::npos) << text;
        EXPECT_NE(text.find("Upload Identifier: OFNN005"), std::string::npos) << text;
        EXPECT_NE(text.find("This is Report #" + std::to_string(i + 1) + " of the 3 Control Total Reports"), std::string::npos)
            << text;
        EXPECT_EQ(text.find("UPLOAD SUMMARY SHEET"), std::string::npos);
    }
    // What stays beside it: the merged control totals under their temporary name and the files
    // of the later reports.
    EXPECT_EQ(pageCount(pdf("Temp 10-25-2019 14-05-33.PDF")), 3);
    EXPECT_TRUE(fs::exists(pdf("UploadReport " + std::to_string(filer1_) + " 8 10-25-2019 14-05-33.PDF")));
    EXPECT_TRUE(fs::exists(pdf("UploadReport " + std::to_string(filer2_) + " 6 10-25-2019 14-05-33.PDF")));
    // The given name is only a working name in an upload run: the reports are gathered under it,
    // then it is renamed to the temporary name before the sheet is merged in front.
    EXPECT_FALSE(fs::exists(pdf("Merged.pdf")));
}

TEST_F(SBLoop, UploadPdfRunWithTheRealSheetPutsTheSheetFirst) {
    base::services().UploadSummaryRpt = saved_;
    entry::Dispatcher("UPLOOP", "", "000000000005 Merged.pdf");
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);
    const std::string merged = pdf("ABC.PDF");
    const int reports = pageCount(pdf("Temp 10-25-2019 14-05-33.PDF"));
    ASSERT_EQ(reports, 3);
    // The real sheet's length is not fixed here, so it is worked out from the total. If the merged
    // file had 5 pages, the sheet would have 2 and the first report would be on page 3.
    const int sheetPages = pageCount(merged) - reports;
    ASSERT_GE(sheetPages, 1);
    const std::string first = pageText(merged, 1);
    for (const char* want : {"Quorvel Service Bureau Upload", "Summary and Instructions", "Acme Lending", "Birchwood"})
        EXPECT_NE(first.find(want), std::string::npos) << want;
    const std::vector<rt::LONG> order = {11, 13, 12};
    for (int i = 0; i < reports; ++i) {
        const std::string text = pageText(merged, sheetPages + i + 1);
        EXPECT_NE(text.find("Upload Log " + std::to_string(order[static_cast<std::size_t>(i)])), std::string::npos) << text;
        EXPECT_NE(text.find("This is Report #" + std::to_string(i + 1) + " of the 3"), std::string::npos) << text;
    }
    for (const auto& e : dict::GLO::PassQueue.entries()) EXPECT_EQ(e.ID, formsOf(e.UPLOGID)) << e.UPLOGID;
}

TEST_F(SBLoop, AReportWithoutFormsNeitherCountsNorMerges) {
    // A fourth log with no forms, and counts left over from an earlier run in every entry.
    dict::DataBuilder b;
    // Log 10 shares filer and form type with log 11 and has the lower number, so it sorts to the
    // very front. An empty report in first place is the harder case, as the first report starts
    // the merged file.
    b.add("UpLog", {{"UpLogID", std::int64_t{10}}, {"SessionID", std::int64_t{5}}, {"FilerID", filer1_},
                    {"FormType", std::int64_t{6}}, {"ZipName", std::string("abc.zip")}});
    sheet_.staleCount = 99;
    answer(R"([])");
    SBLoopControl(5, "Merged.pdf", 0);
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);
    const auto& q = dict::GLO::PassQueue.entries();
    ASSERT_EQ(q.size(), 4u);
    // Filer 1's 1098-E logs 10 and 11 come first; log 10 selects nothing.
    EXPECT_EQ(q[0].UPLOGID, 10);
    EXPECT_EQ(q[0].ID, 0);
    // Starts at 1 because log 10 was added by this test and is not in the fixture's list, where
    // formsOf would answer -1. The stale 99 must have been replaced in the other three entries as
    // well.
    for (std::size_t i = 1; i < q.size(); ++i) EXPECT_EQ(q[i].ID, formsOf(q[i].UPLOGID)) << q[i].UPLOGID;
    EXPECT_EQ(pageCount(pdf("ABC.PDF")), 4);
    // Page 2 is where log 10 would stand if its empty report had been merged.
    EXPECT_EQ(pageText(pdf("ABC.PDF"), 2).find("Upload Log 10"), std::string::npos);
}

// Two later reports of one filer and form type within the same second get the same file name:
// the merge at the end still holds each of them once, in queue order, and the name is left
// holding the later one, with nothing hidden left beside it.
TEST_F(SBLoop, ReportsSharingAFileNameAreEachMergedOnce) {
    dict::DataBuilder b;
    // Log 14 repeats the filer and form type of log 12, and the clock stands still, so both
    // reports ask for the same "UploadReport" file name.
    b.add("UpLog", {{"UpLogID", std::int64_t{14}}, {"SessionID", std::int64_t{5}}, {"FilerID", filer2_},
                    {"FormType", std::int64_t{6}}, {"ZipName", std::string("abc.zip")}});
    b.addForm("Form1098E", filer2_, {{"RcpTIN", std::string("555000111")}, {"RcpLName", std::string("Latecomer")},
                                     {"FormStatus", std::int64_t{20}}, {"UpLogID", std::int64_t{14}},
                                     {"PrintUpLogID", std::int64_t{14}}, {"Box1Amt", std::string("100.00")}});
    answer(R"([])");
    SBLoopControl(5, "Merged.pdf", 0);
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);
    const std::string merged = pdf("ABC.PDF");
    const std::vector<rt::LONG> order = {11, 13, 12, 14};
    ASSERT_EQ(pageCount(merged), 5);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::string text = pageText(merged, static_cast<int>(i) + 2);
        EXPECT_NE(text.find("Upload Log " + std::to_string(order[i])), std::string::npos) << text;
        EXPECT_NE(text.find("This is Report #" + std::to_string(i + 1) + " of the"), std::string::npos) << text;
    }
    // The shared file has one page and it belongs to log 14, yet the merged file also holds log
    // 12. The earlier report's pages must therefore be kept somewhere before the later one takes
    // over the name.
    const std::string shared = pdf("UploadReport " + std::to_string(filer2_) + " 6 10-25-2019 14-05-33.PDF");
    ASSERT_EQ(pageCount(shared), 1);
    EXPECT_NE(pageText(shared, 1).find("Upload Log 14"), std::string::npos);
    for (const auto& f : fs::directory_iterator(pdf("")))
        EXPECT_NE(f.path().filename().string().front(), '.') << f.path();
    // The shell prints qpdf's exit status, which is 0 only when it finds neither errors nor
    // warnings, so a merged file that opens but is damaged still fails.
    EXPECT_EQ(run("qpdf --check '" + merged + "' >/dev/null 2>&1; echo $?"), "0\n");
}

TEST_F(SBLoop, AFailedRenameStopsTheRunAndSaysSo) {
    // A directory with something in it is put where the temporary file should go. A file cannot be
    // renamed over it, whatever rights the test runs with.
    fs::create_directories(pdf("Temp 10-25-2019 14-05-33.PDF") + "/inside");
    answer(R"([{"id":"sbloop.rename","button":"OK"}])");
    SBLoopControl(5, "Merged.pdf", 0);
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCancelled);
    ASSERT_EQ(prompts(), std::vector<std::string>{"sbloop.rename"});
    EXPECT_TRUE(transcriptHas("- Moving File from " + pdf("Merged.pdf") + " to " + pdf("Temp 10-25-2019 14-05-33.PDF")));
    // The sheet is left as it was written, the reports merged under the given name.
    EXPECT_EQ(pageCount(pdf("ABC.PDF")), 1);
    EXPECT_EQ(pageCount(pdf("Merged.pdf")), 3);
}

TEST_F(SBLoop, AFailedMergeIsReportedAndLeavesTheTargetAsItWas) {
    // The sheet exists but is not a PDF, so the reports and the rename succeed and only the last
    // merge can fail. The three pages under the temporary name show how far the run got.
    sheet_.sheetPdf = false;
    answer(R"([{"id":"sbloop.merge","button":"OK"}])");
    SBLoopControl(5, "Merged.pdf", 0);
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCancelled);
    EXPECT_EQ(prompts(), std::vector<std::string>{"sbloop.merge"});
    EXPECT_EQ(slurp(pdf("ABC.PDF")), "not a PDF");
    EXPECT_EQ(pageCount(pdf("Temp 10-25-2019 14-05-33.PDF")), 3);
}

TEST_F(SBLoop, HostileAndMissingNamesAreRefusedBeforeAnyReport) {
    struct Case {
        const char* code;
        const char* parms;
        const char* prompt;
        int sheetCalls;
    };
    // An upload run prints its sheet before it looks at the PDF name, hence one call; a web run
    // checks the name first. The backslash is refused like a slash, and thirteen digits with
    // nothing after them count as no name.
    for (const Case& c : {Case{"UPLOOP", "000000000005 ../escape.pdf", "sbloop.badpdfname", 1},
                          Case{"UPLOOP", "000000000005 sub\\escape.pdf", "sbloop.badpdfname", 1},
                          Case{"WEBLOOP", "1234567890123", "sbloop.nopdfname", 0},
                          Case{"WEBLOOP", "1234567890123/etc/passwd", "sbloop.badpdfname", 0}}) {
        sheet_.calls = 0;
        // Each case begins with exactly one entry. Without it, a queue emptied by the case before
        // would end the run with the "no records" prompt and the name would never be checked.
        dict::GLO::PassQueue.free();
        dict::GLO::PassQueue.add();
        answer(std::string(R"([{"id":")") + c.prompt + R"(","button":"OK"}])");
        entry::Dispatcher(c.code, "", c.parms);
        EXPECT_EQ(prompts(), std::vector<std::string>{c.prompt}) << c.parms;
        EXPECT_EQ(sheet_.calls, c.sheetCalls) << c.parms;
        EXPECT_EQ(dict::GlobalResponse, dict::RequestCancelled) << c.parms;
    }
    // The text of a refusal names what was refused.
    EXPECT_TRUE(transcriptHas("PDF File Name refused: /etc/passwd"));
    // An upload file name that would leave the folder: the reports are written, the merge refused.
    dict::DataBuilder().update("UpSession", 5, {{"ZipName", std::string("../abc.zip")}});
    // Drops the files this thread holds, so the next run reads the changed session row and not a
    // record loaded earlier.
    dict::resetThreadFiles();
    answer(R"([{"id":"sbloop.zipname","button":"OK"}])");
    SBLoopControl(5, "Merged.pdf", 0);
    EXPECT_EQ(prompts(), std::vector<std::string>{"sbloop.zipname"});
    // From the pdf folder, "../abc.zip" leads to the folder above it, so that is where a stray
    // file would land. The scan below does not go into subfolders, so the sheet's own ABC.PDF
    // inside pdf is not mistaken for one.
    EXPECT_FALSE(fs::exists((dir_ / "abc.pdf")));
    EXPECT_FALSE(fs::exists((dir_ / "ABC.PDF")));
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().find("ABC"), std::string::npos) << e.path();
}

TEST_F(SBLoop, EmptyQueueAndMissingSessionEndAtOnce) {
    dict::GLO::PassQueue.free();
    answer(R"([{"id":"sbloop.norecs","button":"OK"}])");
    SBLoopControl(5, "x.pdf", 0);
    EXPECT_EQ(sheet_.calls, 0);
    EXPECT_TRUE(transcriptHas("SBLoopControl: No recs in PassQueue"));

    // An entry is needed again to get past the empty-queue check and reach the session checks. The
    // two answers serve the two calls in turn: session 0 is refused as missing, session 77 because
    // it cannot be loaded.
    dict::GLO::PassQueue.add();
    answer(R"([{"id":"sbloop.nosession","button":"OK"},{"id":"sbloop.session","button":"OK"}])");
    SBLoopControl(0, "", 1);
    SBLoopControl(77, "", 1);
    EXPECT_EQ(prompts(), (std::vector<std::string>{"sbloop.nosession", "sbloop.session"}));
    EXPECT_TRUE(transcriptHas("SBLoopControl: Missing SessionID = 0"));
    EXPECT_TRUE(transcriptHas("Unable to load Session ID 77||Reason: 35"));
}

TEST_F(SBLoop, PrinterRunPrintsEveryReportWithItsNoteAndPutsTheFilerBack) {
    dict::FilerClass host;
    host.Load(static_cast<rt::LONG>(filer2_));
    // The host's filer, form type and form name are set to values to be found again after the run.
    // Form type 20 is none of the fixture logs' types, so a run that left its last report's type
    // behind would show.
    dict::ProductClass product;
    base::KELRPT::INITDLL(&host, &product);
    dict::GLO::FilterFilerID = host.FilerID;
    dict::ThreadMan::PrimaryFormType = 20;
    dict::ThreadMan::PrimaryFormName = "W-2";
    auto& q = dict::GLO::PassQueue;
    q.free();
    for (const FixtureLog& l : logs_) {
        // The braces fill the entry by position, so this line depends on the order in which the
        // queue record declares its fields.
        q.buffer = {0, static_cast<rt::BYTE>(l.formType), 0, static_cast<rt::LONG>(l.filerID), static_cast<rt::LONG>(l.upLogID)};
        q.add();
    }
    entry::Dispatcher("UPLOOP", "", "000000000005");
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);
    // A printer run empties the queue at its end, unlike the PDF runs above, which leave the
    // entries with their counts.
    EXPECT_EQ(q.records(), 0u);
    EXPECT_EQ(host.FilerID, filer2_);
    EXPECT_EQ(dict::GLO::FilterFilerID, filer2_);
    // The plus sign promotes the byte to an int, so a mismatch is printed as a number.
    EXPECT_EQ(+dict::ThreadMan::PrimaryFormType, 20);
    EXPECT_EQ(dict::ThreadMan::PrimaryFormName.str(), "W-2");

    auto notes = only(bands(), "?CUSTOMNOTESBAND");
    ASSERT_EQ(notes.size(), 3u);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const std::string& n = notes[i].text["?GLO:CUSTOMNOTE"];
        EXPECT_NE(n.find("Upload Identifier: OFNN005"), std::string::npos) << n;
        EXPECT_NE(n.find("This is Report #" + std::to_string(i + 1) + " of the 3"), std::string::npos) << n;
        EXPECT_NE(n.find("to be Filed with the IRS by the Service Bureau."), std::string::npos) << n;
        EXPECT_NE(n.find("Upload file: /uploads/abc.zip"), std::string::npos) << n;
    }
    EXPECT_TRUE(fs::is_empty(dir_ / "pdf"));
}

TEST_F(SBLoop, WebRunWritesOneFileWithoutNotesEvenAfterAnUploadRun) {
    // The thread's session record holds a session whose notes would add lines.
    dict::DataBuilder().update("UpSession", 5, {{"ForceCorrections", std::int64_t{1}}, {"AdditionalText", std::string("Rush")}});
    // The web run's reports take the pending forms of each filer and form type.
    dict::Database::current().exec("UPDATE Form1098E SET FormStatus = 0; UPDATE Form1099Int SET FormStatus = 0");
    // This run leaves two things behind for the web run: the queue with its three entries, and a
    // loaded session whose notes must not leak into the web reports.
    SBLoopControl(5, "Upload.pdf", 0);
    auto& q = dict::GLO::PassQueue;
    std::filesystem::remove(bandLog_);
    // The band log is started afresh, because the upload run's bands do carry notes and would fail
    // the check below.
    re::setProcessBandLog(bandLog_);
    SBLoopControl(0, "1234567890123Web Run", 0);
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);
    for (const auto& e : q.entries()) EXPECT_EQ(e.ID, formsOf(e.UPLOGID)) << e.UPLOGID;
    EXPECT_EQ(pageCount(pdf("Web Run.PDF")), 3);
    EXPECT_TRUE(fs::exists(pdf("Report " + std::to_string(filer1_) + " 8 10-25-2019 14-05-33.PDF")));
    // The lookup throws if the field is absent, so the band must have been printed with an empty
    // note and not just without one.
    for (const Band& b : only(bands(), "?CUSTOMNOTESBAND")) EXPECT_EQ(b.text.at("?GLO:CUSTOMNOTE"), "");
    EXPECT_EQ(dict::GLO::CustomNote.str(), "");
}

}  // namespace
}  // namespace kel::test
