// The upload sheets end to end: the session of the upload fixture printed, previewed and
// written as PDF; the queue entries, the columns by program kind, the closing bands by the
// session's state, and the secrets they print.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "entry/dispatcher.h"
#include "platform/dict/globals.h"
#include "platform/os/debuger.h"
#include "platform/runtime/dates.h"
#include "reports/filing/upload_sheets.h"
#include "reports/filing/upload_texts.h"
#include "tests/upload/upload_fixture.h"
#include "tests/fixtures/fixtures.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;
using reports::upload::UploadBulkTinSummaryRpt;
using reports::upload::UploadSummaryRpt;

// Fixture for running the two sheets directly, through the dispatcher and through the host
// program. What a sheet printed is judged from the band log, and its files from the pdf folder.
class UploadSheet : public UploadTest {
protected:
    void TearDown() override {
        // The INI path and the program number are global and some tests change them, so both are
        // put back here; otherwise the next test would print with another test's credentials or as
        // the W-2 program.
        dict::GLO::SystemINI.clear();
        dict::SYSTEMID::RECORD.ProgID = 4;
        UploadTest::TearDown();
    }
    std::vector<Band> bandsOf(const std::string& label) const { return only(bands(), label); }
    // Lists the bands in printing order without page headers and footers. Those come wherever a
    // page happens to break, so leaving them in would tie the expected order to the page length.
    std::vector<std::string> bandOrder() const {
        std::vector<std::string> out;
        for (const Band& b : bands())
            if (b.band != "?PAGEHEADER" && b.band != "?PAGEFOOTER3") out.push_back(b.band);
        return out;
    }
};

TEST_F(UploadSheet, WritesItsPdfNamedAfterTheUploadFileAndQueuesEveryLog) {
    UploadSummaryRpt(5, 0, 0, 0);
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCompleted);
    const std::string file = pdf("ABC.PDF");
    ASSERT_GE(pageCount(file), 1);
    const std::string text = pageText(file, 1);
    for (const char* want : {"Quorvel Service Bureau Upload", "Summary and Instructions", "Session Number:", "abc.zip",
                             "Acme Lending", "Birchwood Credit Union", "1098-E", "1099-INT", "Approval Required!",
                             "Filed with the IRS"})
        EXPECT_NE(text.find(want), std::string::npos) << want;

    // One entry per log in key order, as the fixture has them.
    const auto& q = dict::GLO::PassQueue.entries();
    // The queue's size is asserted first because the loop indexes it by the fixture's list. The
    // count stays 0 at this stage: the service-bureau loop fills it in later from the reports.
    ASSERT_EQ(q.size(), logs_.size());
    for (std::size_t i = 0; i < logs_.size(); ++i) {
        EXPECT_EQ(q[i].UPLOGID, logs_[i].upLogID);
        EXPECT_EQ(q[i].FILERID, logs_[i].filerID);
        EXPECT_EQ(q[i].FORMTYPE, logs_[i].formType);
        EXPECT_EQ(q[i].ID, 0);
        EXPECT_EQ(q[i].PAYERTYPE, 0);
    }
    // The detail lines are in log order, 11, 12, 13, and not in the filer and form type order the
    // loop uses later. So index 1 is log 12 with its 3 forms, and index 2 is the 1099-INT log.
    auto lines = bandsOf("?DETAILBAND");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text["?UPLOG:UPLOGID"], "11");
    EXPECT_EQ(lines[0].text["?FLR:TIN"], "123456789");
    EXPECT_EQ(lines[0].text["?FLR:PCODE"], "P100");
    EXPECT_EQ(lines[0].text["?YESNO"], "n/a");
    EXPECT_EQ(lines[2].text["?LOGFORMNAME"], "1099-INT");
    EXPECT_EQ(lines[2].text["?YESNO"], "No");
    EXPECT_EQ(lines[1].text["?UPLOG:FORMCOUNT"], "3");

    // With the last argument set, the sheet's name gets a prefix, so this second sheet lands
    // beside ABC.PDF and does not replace it.
    UploadSummaryRpt(5, 0, 0, 1);
    EXPECT_TRUE(fs::exists(pdf("CompleteWizABC.PDF")));
}

// Numbers print whole on both sheets: a session number of four digits, more than 999 logs and a
// log number of six digits.
TEST_F(UploadSheet, SessionNumbersLogCountsAndLogIdsPrintWhole) {
    {
        dict::DataBuilder b;
        // The session says 1500 logs but only one log row is added. The sheets print the stored
        // count, so a large number can be tested without building that many rows.
        addSession(b, 1042, "F", "big.zip", 1500);
        b.add("UpLog", {{"UpLogID", std::int64_t{123456}}, {"SessionID", std::int64_t{1042}}, {"FilerID", filer1_},
                        {"FormType", std::int64_t{6}}, {"FormCount", std::int64_t{1}}, {"CFSFP", std::int64_t{0}},
                        {"ZipName", std::string("big.zip")}});
        // The bulk sheet looks for this row and raises a prompt when the session has none, which
        // would disturb the run.
        b.add("UpDetail", {{"SessionID", std::int64_t{1042}}, {"Password", std::string("pw")}});
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"?UPSESSION:SESSIONID", "1042"}, {"?UPSESSION:LOGCOUNT", "1500"}, {"?UPLOG:UPLOGID", "123456"},
        {"?UPSESSION:LOGCOUNT:2", "1500"}, {"?UPSESSION:SESSIONID:2", "1042"}};
    for (auto sheet : {&UploadSummaryRpt, &UploadBulkTinSummaryRpt}) {
        // Each sheet gets an empty band log, so the texts gathered below come from that sheet
        // alone.
        fs::remove(bandLog_);
        sheet(1042, 0, 0, 0);
        ASSERT_EQ(dict::GlobalResponse, dict::RequestCompleted);
        // Collects the different texts each field was printed with. A field must end up with just
        // one, so a number shown whole in one place and grouped or cut short in another fails:
        // "1042" and "1,042" would make two.
        std::map<std::string, std::set<std::string>> shown;
        for (const Band& band : bands())
            for (const auto& [label, text] : band.text) shown[label].insert(text);
        // The sheets don't share all their fields, so a label that is absent is passed over. The
        // two counts after the loop keep this from hiding too much: session number and log number
        // have to appear on both.
        for (const auto& [label, text] : expected)
            if (shown.count(label)) {
                EXPECT_EQ(shown[label], std::set<std::string>{text}) << label;
            }
        EXPECT_EQ(shown.count("?UPSESSION:SESSIONID"), 1u);
        EXPECT_EQ(shown.count("?UPLOG:UPLOGID"), 1u);
    }
}

TEST_F(UploadSheet, ClosingBandsFollowTheSessionsState) {
    struct Case {
        const char* task;
        int uploaded, voided, wizard, transfer;
        bool bulk;
        int cfsfp;
        std::vector<std::string> want;
    };
    // Despite its name this is the tail of the list: the bands that close a sheet for a session
    // not yet uploaded. The helper below appends them to the bands that depend on the task.
    const std::vector<std::string> before = {"?CONFIRMTOTALSFOOT", "?STRING43G:5", "?CONTACTINFO"};
    auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), before.begin(), before.end());
        return head;
    };
    // The rows differ in few values so that each rule shows. Task F with wizard 1 gets the same
    // "what next" band as an uploaded session. Transfer method 3 adds the manual upload band at
    // the end. The federal and state band needs more than bulk and CFSFP: task F has it, task P
    // with the same two values does not. A void date overrides everything, and only the contact
    // band is left, even with uploaded 1 and transfer 3.
    for (const Case& c : {
             Case{"P", 0, 0, 0, 0, false, 0, with({"?CONFIRMTOTALSALL", "?CONFIRMTOTALSPRINT"})},
             Case{"F", 0, 0, 0, 0, false, 0, with({"?CONFIRMTOTALSALL", "?CONFIRMTOTALSFILE"})},
             Case{"B", 0, 0, 0, 0, false, 0, with({"?CONFIRMTOTALSALL", "?CONFIRMTOTALSFILE"})},
             Case{"T", 0, 0, 0, 0, false, 0, with({"?CONFIRMTOTALSALL"})},
             Case{"T", 0, 0, 0, 0, true, 0, with({"?CONFIRMTOTALSALL"})},
             Case{"F", 1, 0, 0, 0, false, 1, {"?WHATNEXTUPLD", "?CONTACTINFO"}},
             Case{"F", 0, 0, 1, 3, false, 0, {"?WHATNEXTUPLD", "?CONTACTINFO", "?MANUALUPLD"}},
             Case{"F", 1, 0, 0, 0, true, 1, {"?WHATNEXTUPLD", "?CMBFEDSTINFO", "?CONTACTINFO"}},
             Case{"P", 1, 0, 0, 3, true, 1, {"?WHATNEXTUPLD", "?CONTACTINFO", "?MANUALUPLD"}},
             Case{"B", 1, 1, 0, 3, false, 1, {"?CONTACTINFO"}},
         }) {
        reports::upload::UploadSession s;
        s.Task = c.task;
        s.Uploaded = c.uploaded;
        // The session has no separate void flag here: a nonzero date stands for voided and 0 for
        // not voided.
        s.VoidDate = c.voided ? 80000 : 0;
        s.TransferMethod = std::to_string(c.transfer);
        s.CFSFP = static_cast<rt::BYTE>(c.cfsfp);
        EXPECT_EQ(reports::upload::ClosingBands(s, static_cast<rt::BYTE>(c.wizard), c.bulk), c.want)
            << c.task << c.uploaded << c.voided << c.wizard << c.bulk;
    }
    // The same order in a printed sheet, after the header and the log lines.
    UploadSummaryRpt(5, 0, 0, 0);
    // The fixture's session is not yet uploaded and is to be filed, so this is the task F row of
    // the table above, seen through a real print.
    EXPECT_EQ(bandOrder(), (std::vector<std::string>{"?DETAILHEADER", "?DETAILBAND", "?DETAILBAND", "?DETAILBAND",
                                                     "?CONFIRMTOTALSALL", "?CONFIRMTOTALSFILE", "?CONFIRMTOTALSFOOT",
                                                     "?STRING43G:5", "?CONTACTINFO"}));
}

TEST_F(UploadSheet, SbrptPreviewsAReprintAndWritesNoFile) {
    // The preview waits for an action, so the answer that closes it has to be supplied before the
    // dispatch.
    answer(R"([{"id":"preview.action","button":"Close"}])");
    entry::Dispatcher("SBRPT", "", "5");
    EXPECT_TRUE(fs::is_empty(dir_ / "pdf"));
    auto footers = bandsOf("?PAGEFOOTER3");
    ASSERT_FALSE(footers.empty());
    EXPECT_EQ(footers[0].text["?BIGFOOTERMSG"], "- REPRINT -");
    EXPECT_EQ(prompts(), std::vector<std::string>{"preview.action"});

    // The second round voids the same session and prints it again. The void message then takes the
    // place of the reprint mark in the footer, and the closing bands shrink to the contact band.
    dict::DataBuilder().update("UpSession", 5, {{"VoidDate", std::int64_t{rt::dayNumber(2019, 10, 25)}},
                                                {"VoidedBy", std::string("Jane Roe")}});
    fs::remove(bandLog_);
    // The first preview's footers must go, as the check below reads the first footer in the log.
    re::setProcessBandLog(bandLog_);
    answer(R"([{"id":"preview.action","button":"Close"}])");
    entry::Dispatcher("SBRPT", "", "5");
    footers = bandsOf("?PAGEFOOTER3");
    ASSERT_FALSE(footers.empty());
    EXPECT_EQ(footers[0].text["?BIGFOOTERMSG"], "* * * File voided by Jane Roe on 10/25/2019 - do not upload! * * *");
    EXPECT_EQ(bandOrder().back(), "?CONTACTINFO");
}

TEST_F(UploadSheet, MissingSessionSaysNothingToPrintAndQueuesNothing) {
    answer(R"([{"id":"report.nothing.print","button":"Ok"}])");
    // No session 77 exists. The queue has to stay empty as well, since the loop would take any
    // entry as a sign that there is work to do.
    UploadSummaryRpt(77, 0, 0, 0);
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCancelled);
    EXPECT_EQ(dict::GLO::PassQueue.records(), 0u);
    EXPECT_TRUE(fs::is_empty(dir_ / "pdf"));
    EXPECT_EQ(prompts(), std::vector<std::string>{"report.nothing.print"});
}

TEST_F(UploadSheet, W2ProgramNamesPayerTypesAndTheSsa) {
    dict::SYSTEMID::RECORD.ProgID = 5;
    // Under this program number the CFSFP column is read as a payer type: 6 prints as "(Hshld)"
    // after the form name and is passed on in the queue entry. In the first test, under the other
    // program, the entries' payer type is 0.
    dict::Database::current().exec("UPDATE UpLog SET CFSFP = 6");
    UploadSummaryRpt(5, 0, 0, 0);
    auto lines = bandsOf("?DETAILBAND");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text["?LOGFORMNAME"], "1098-E (Hshld)");
    EXPECT_EQ(lines[0].text.count("?YESNO"), 0u);  // hidden: the filer name takes its place
    for (const auto& e : dict::GLO::PassQueue.entries()) EXPECT_EQ(e.PAYERTYPE, 6);
    auto all = bandsOf("?CONFIRMTOTALSALL");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].text["?WHATTODO"], "Filed with the SSA");
}

TEST_F(UploadSheet, AFilerThatIsGoneShowsItsIdAndStillQueues) {
    // Log 12 now points to a filer that doesn't exist. The sheet must still print its line and
    // queue it with the id 99, so one bad log neither stops the sheet nor drops out of the queue
    // unnoticed.
    dict::Database::current().exec("UPDATE UpLog SET FilerID = 99 WHERE UpLogID = 12");
    UploadSummaryRpt(5, 0, 0, 0);
    auto lines = bandsOf("?DETAILBAND");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].text["?FLR:TIN"], "*BAD ID: 99");
    EXPECT_EQ(lines[1].text["?FLR:NAME"], "System ERROR");
    EXPECT_EQ(dict::GLO::PassQueue.entries()[1].FILERID, 99);
}

TEST_F(UploadSheet, CredentialsArePrintedButReachNoLog) {
    const std::string ini = (dir_ / "kel.ini").string();
    std::ofstream(ini) << "[SvcBureau]\nUploadLoginID=QvLogin4471\nUploadPassword=Zq9-Site-731\n";
    dict::GLO::SystemINI = ini;
    const std::string debugLog = (dir_ / "debug.log").string();
    // Debug output is switched on and sent to a file on purpose, so that a credential written
    // there would be caught.
    os::Debuger::setLogFile(debugLog);
    dict::GLO::ShowDebug = 1;
    dict::DataBuilder b;
    b.add("UpDetail", {{"SessionID", std::int64_t{5}}, {"Password", std::string("Fp-58213-x")}});
    // Uploaded with transfer method 3 brings in the manual upload band, as the table of closing
    // bands shows. Task T keeps the session one of the kinds that table pairs with the bulk sheet.
    dict::DataBuilder().update("UpSession", 5, {{"Uploaded", std::int64_t{1}}, {"TransferMethod", std::int64_t{3}},
                                                {"Task", std::string("T")}});
    // The bulk sheet writes ABC.PDF. The summary sheet is called with its last argument set and so
    // writes under the prefixed name; without that it would overwrite the file read below.
    UploadBulkTinSummaryRpt(5, 0, 0, 0);
    UploadSummaryRpt(5, 0, 0, 1);
    // Debugging is turned off before the checks, so that nothing more is written to the log while
    // it is read and later tests start without it.
    dict::GLO::ShowDebug = 0;
    os::Debuger::setLogFile("");

    std::string printed;
    for (int p = 1; p <= pageCount(pdf("ABC.PDF")); ++p) printed += pageText(pdf("ABC.PDF"), p);
    for (const char* secret : {"QvLogin4471", "Zq9-Site-731", "Fp-58213-x"}) {
        // The printed page is checked first: the credentials must really have been used, or their
        // absence from the logs would prove nothing. The nonempty band log at the end guards the
        // same point from the other side.
        EXPECT_NE(printed.find(secret), std::string::npos) << secret;
        EXPECT_EQ(slurp(bandLog_).find(secret), std::string::npos) << secret;
        EXPECT_EQ(slurp(debugLog).find(secret), std::string::npos) << secret;
        for (const std::string& l : transcript_->lines()) EXPECT_EQ(l.find(secret), std::string::npos) << secret;
    }
    EXPECT_NE(printed.find("Confirmation Sheet and Instructions"), std::string::npos);
    EXPECT_NE(printed.find("Bulk Tin Matched"), std::string::npos);
    EXPECT_FALSE(slurp(bandLog_).empty());
}

TEST_F(UploadSheet, AShortPasswordIsMaskedInItsFieldButNotInsideOtherWords) {
    const std::string ini = (dir_ / "kel.ini").string();
    // The password is chosen to be part of a form name: "098" sits inside "1098-E". Masking by
    // plain text replacement would spoil every such name in the log.
    std::ofstream(ini) << "[SvcBureau]\nUploadLoginID=98\nUploadPassword=098\n";
    dict::GLO::SystemINI = ini;
    UploadSummaryRpt(5, 0, 0, 0);
    auto lines = bandsOf("?DETAILBAND");
    ASSERT_FALSE(lines.empty());
    // A search backwards from position 0 can only match at the start, so this tests that the form
    // name begins with "1098-E".
    EXPECT_EQ(lines[0].text["?LOGFORMNAME"].rfind("1098-E", 0), 0u) << lines[0].text["?LOGFORMNAME"];
    const std::string log = slurp(bandLog_);
    // The quotation marks limit the search to a field that consists of the password alone, which
    // is what must be masked. The last check looks for the shape a replacement inside the form
    // name would leave.
    EXPECT_EQ(log.find("\"098\""), std::string::npos);
    EXPECT_EQ(log.find("\"98\""), std::string::npos);
    EXPECT_NE(log.find("1098-E"), std::string::npos);
    EXPECT_EQ(log.find("1********-E"), std::string::npos);
}

TEST_F(UploadSheet, BulkSheetWithoutUploadDetailSaysSoOnce) {
    // The fixture's session has no upload detail row. One prompt is expected although the sheet
    // prints three log lines, so the missing row must not be reported line by line.
    answer(R"([{"id":"upload.detail","button":"OK"}])");
    UploadBulkTinSummaryRpt(5, 0, 0, 0);
    EXPECT_EQ(prompts(), std::vector<std::string>{"upload.detail"});
    std::string printed = pageText(pdf("ABC.PDF"), 1);
    EXPECT_NE(printed.find("** Error ***"), std::string::npos);
    auto lines = bandsOf("?DETAILBAND");
    ASSERT_EQ(lines.size(), 3u);
    // This field is looked for because it tells that the bulk sheet's columns were printed in
    // spite of the error.
    EXPECT_EQ(lines[0].text.count("?FLR:TINSUBKEY"), 1u);
}

TEST_F(UploadSheet, AnUploadFileNameOutsideTheFolderIsRefused) {
    // Counted from the pdf folder, two steps up lead to the parent of the test's folder, and the
    // sheet's name is in capitals, so EVIL.PDF there is the file that must not appear.
    dict::DataBuilder().update("UpSession", 5, {{"ZipName", std::string("../../evil.zip")}});
    answer(R"([{"id":"upload.pdfname","button":"OK"}])");
    UploadSummaryRpt(5, 0, 0, 0);
    EXPECT_EQ(prompts(), std::vector<std::string>{"upload.pdfname"});
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCancelled);
    EXPECT_TRUE(fs::is_empty(dir_ / "pdf"));
    EXPECT_FALSE(fs::exists(dir_.parent_path() / "EVIL.PDF"));
}

// A link planted in the PDF folder under the sheet's name leads elsewhere: refused, and the
// file it points to is left as it was.
TEST_F(UploadSheet, ALinkInThePdfFolderUnderTheSheetsNameIsRefused) {
    const fs::path outside = dir_ / "outside.pdf";
    { std::ofstream(outside) << "keep"; }
    // The name itself is harmless, so a check of its text would let it pass; only looking at what
    // is already in the folder can find the link.
    fs::create_symlink(outside, dir_ / "pdf" / "ABC.PDF");
    answer(R"([{"id":"upload.pdfname","button":"OK"}])");
    UploadSummaryRpt(5, 0, 0, 0);
    EXPECT_EQ(prompts(), std::vector<std::string>{"upload.pdfname"});
    EXPECT_EQ(dict::GlobalResponse, dict::RequestCancelled);
    // The link must still be a link: it was neither written through nor replaced by a regular
    // file.
    EXPECT_TRUE(fs::is_symlink(dir_ / "pdf" / "ABC.PDF"));
    EXPECT_EQ(slurp(outside.string()), "keep");
}

}  // namespace
}  // namespace kel::test

#ifdef KELRPT_BINARY
namespace kel::test {
namespace {

// The host drives the exports by their names; its exit status follows the call's outcome (a
// session without logs has nothing to produce: 3).
TEST_F(UploadSheet, HostCommandWritesTheSheetAndRunsTheLoopAfterIt) {
    // The host runs as a process of its own on the same database, so this thread lets go of its
    // files first.
    dict::resetThreadFiles();
    // The host's printer spools into the user's folder under TMPDIR: the test's own folder.
    const std::string k = "TMPDIR='" + dir_.string() + "' " + std::string(KELRPT_BINARY) + " --headless ";
    // The shell prints the host's exit status after its output, so one captured text holds both
    // the messages and the result.
    const std::string where = " --db '" + fixtures::connectTextOf(db_) + "' --pdf-dir '" + (dir_ / "pdf").string() + "' 2>&1; echo rc=$?";
    struct Case {
        std::string args;
        const char* rc;
    };
    // Status 2 is for arguments that make no sense, here a session that is no number and an
    // unknown sheet. Session 77 is well formed but absent, so it ends with 3 instead.
    for (const Case& c : {Case{"upload summary 5 --wizard", "rc=0"}, Case{"upload bulktin 77", "rc=3"},
                          Case{"upload summary five", "rc=2"}, Case{"upload neither 5", "rc=2"}}) {
        const std::string out = run(k + c.args + where);
        EXPECT_NE(out.find(c.rc), std::string::npos) << c.args << "\n" << out;
    }
    EXPECT_TRUE(fs::exists(pdf("CompleteWizABC.PDF")));
    // Sheet and loop run in one process because the queue lives in memory: the entries the sheet
    // leaves are what lets the loop start.
    const std::string out =
        run(k + "upload summary 5 --then-dispatch UPLOOP '000000000005 Loop.pdf'" + where);
    EXPECT_NE(out.find("UPLOOP: done"), std::string::npos) << out;
    EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
    // The sheet's page, then the three reports.
    EXPECT_EQ(pageCount(pdf("ABC.PDF")), 4) << out;
    EXPECT_NE(pageText(pdf("ABC.PDF"), 1).find("Summary and Instructions"), std::string::npos);
}

}  // namespace
}  // namespace kel::test
#endif
