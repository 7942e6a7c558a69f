/*
 * Runs the making, signing, streaming and merging of PDFs from end to end and lets outside tools
 * (pdfinfo, pdftotext, qpdf, pdfsig) judge the files. A test usually makes the out folder, writes
 * page images, calls configure, changes single settings and then starts the run, which answers 1
 * for success and 0 for failure. The fixture keeps output, temporary files and debug log in one
 * scratch folder, so a failed run can be checked for leftovers and for its message. The merge
 * tests build their input files in the same way and then work on the list, where 0 means success.
 */
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "pdf/pdf_merge.h"
#include "pdf/pdf_report.h"
#include "pdf/pdf_tools.h"
#include "pdf_test_support.h"
#include "platform/dict/globals.h"
#include "platform/os/debuger.h"
#include "platform/os/os.h"
#include "platform/pdfmake/pdfmake.h"
#include "platform/pdftool/pdftool.h"
#include "platform/reportengine/layout.h"
#include "platform/reportengine/report.h"
#include "platform/ui/ui.h"

using kel::pdf::PdfReportClass;
using namespace kel::pdftest;

namespace {

// Surrounds each test with its own scratch folder, TMPDIR, scripted user interface and debug log.
// These are settings of the whole process, so TearDown has to take them back before the next test.
class GeneratePdf : public ::testing::Test {
protected:
    void SetUp() override {
        kel::os::setHeadless(true);
        // The folder must exist before TMPDIR names it: tempFolder falls back to /tmp for one that
        // doesn't, and noTempLeft would then watch a folder nobody uses.
        std::filesystem::create_directories(dir / "tmp");
        // Copied into a string because setenv may invalidate the pointer from getenv. An unset and
        // an empty TMPDIR look the same afterwards, and both end up unset.
        oldTmp_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        setenv("TMPDIR", (dir / "tmp").c_str(), 1);
        kel::ui::setCurrent(kel::ui::Scripted::empty(kel::ui::Scripted::Mode::Strict));
        kel::dict::GLO::ShowDebug = 1;
        kel::os::Debuger::setLogFile(dir / "debug.log");
    }
    void TearDown() override {
        // Runs before the dir member is destroyed, so neither the log nor TMPDIR points into the
        // folder when it is deleted.
        kel::os::Debuger::setLogFile("");
        kel::dict::GLO::ShowDebug = 0;
        kel::ui::setCurrent(nullptr);
        if (oldTmp_.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", oldTmp_.c_str(), 1);
    }
    // Every run removes its temporary PDFs and placeholders, whatever its outcome.
    bool noTempLeft() { return std::filesystem::is_empty(dir / "tmp"); }
    std::string oldTmp_;
    // The report set-up every report makes, with a fixed letter paper.
    void configure(PdfReportClass& pdf, const std::string& name, bool landscape = false) {
        // The name and the folder together give the output path: "Totals" becomes out/Totals.pdf.
        // The folder is only named here; the test has to create it.
        pdf.InitOptions(0, name, dir / "out");
        // The sixth argument turns the paper: 0 is upright, 1 is landscape.
        pdf.SetPaper(1, 0, 0, 0, 0, landscape ? 1 : 0, 0);
        pdf.SetCompression(1, 0, 1, 0xFFFF, 75, 0xFFFF, 0xFFFF);
        pdf.SetAuthor(0, "Pat Preparer");
        pdf.SetTitle(0, "Form 1099-MISC Control Totals");
        pdf.SetSubject(0, "1099-MISC");
        pdf.SetCreator(0, "Quorvel 1099 v2019.1");
        pdf.SetKeywords(0, "");
        pdf.SetLinkAnalyzer(0);
        // The two hex digits are the PDF version: 0x17 shows up as 1.7 in the finished file and
        // 0x14 as 1.4.
        pdf.SetSpecVersion(0x17, 1);
        pdf.SetPageLayout(0);
        pdf.SetPageMode(0);
        pdf.SetViewerPrefs(0x20);
        pdf.SetRun(0, 1, "");
    }
    // The stem goes into both the file name and the text of a page, so a test can tell from the
    // extracted text which image a page came from. Using a stem twice in one test overwrites the
    // earlier images.
    std::vector<std::string> pages(const std::string& stem, int n, bool landscape = false) {
        std::filesystem::create_directories(dir / "pages");
        std::vector<std::string> out;
        for (int i = 1; i <= n; ++i) {
            out.push_back(writePage(dir / ("pages/" + stem + std::to_string(i) + ".wmf"),
                                    stem + " page " + std::to_string(i) + " text", landscape));
        }
        return out;
    }
    std::string log() { return readFile(dir / "debug.log"); }
    bool outEmpty() {
        // With an error code, is_empty answers false for a folder that doesn't exist, so a true
        // answer also proves that out is there.
        std::error_code ec;
        return std::filesystem::is_empty(dir / "out", ec);
    }
    Scratch dir;
};

TEST_F(GeneratePdf, PagesBecomeAPdfWithTheDocumentSettings) {
    std::filesystem::create_directories(dir / "out");
    PdfReportClass pdf;
    configure(pdf, "Totals");
    const auto files = pages("Misc", 3);
    // The log is printed on failure because the answer itself is only 0 or 1.
    ASSERT_EQ(pdf.GeneratePdf(files, 0, 0, 0), 1) << log();
    const std::string out = dir / "out/Totals.pdf";
    ASSERT_EQ(pdf.FILENAME, out);
    const CommandRun info = run("pdfinfo '" + out + "'");
    ASSERT_EQ(info.status, 0) << info.output;
    // The blanks belong to the fixed columns of pdfinfo's output, so the text has to match them
    // exactly.
    EXPECT_NE(info.output.find("Pages:           3"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("612 x 792 pts"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Title:           Form 1099-MISC Control Totals"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Subject:         1099-MISC"), std::string::npos);
    EXPECT_NE(info.output.find("Author:          Pat Preparer"), std::string::npos);
    EXPECT_NE(info.output.find("Creator:         Quorvel 1099 v2019.1"), std::string::npos);
    EXPECT_NE(info.output.find("PDF version:     1.7"), std::string::npos) << info.output;
    const CommandRun text = run("pdftotext '" + out + "' -");
    const auto p1 = text.output.find("Misc page 1 text"), p2 = text.output.find("Misc page 2 text"),
               p3 = text.output.find("Misc page 3 text");
    // npos is the largest value of its type. With p3 found, the two comparisons below can hold
    // only if p1 and p2 were found as well.
    ASSERT_NE(p3, std::string::npos) << text.output;
    EXPECT_LT(p1, p2);
    EXPECT_LT(p2, p3);
    // qpdf exits with 0 only when it has neither errors nor warnings about the file's structure.
    EXPECT_EQ(run("qpdf --check '" + out + "'").status, 0);
    // The log file would be listed here too, had anything been written to it.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"out", "pages", "tmp"}));  // no trace: nothing failed
    EXPECT_TRUE(noTempLeft());
    // Without splitting, one run adds one entry to the list of generated files.
    ASSERT_EQ(pdf.GENFILENAMELIST->size(), 1u);
}

TEST_F(GeneratePdf, LandscapePaperIsWideAndPagesUseTheirOwnSizeWithoutPaper) {
    std::filesystem::create_directories(dir / "out");
    PdfReportClass pdf;
    configure(pdf, "Wide", true);
    ASSERT_EQ(pdf.GeneratePdf(pages("Land", 1, true), 0, 0, 0), 1) << log();
    EXPECT_NE(run("pdfinfo '" + (dir / "out/Wide.pdf") + "'").output.find("792 x 612 pts"), std::string::npos);

    PdfReportClass own;
    configure(own, "Own");
    // Undoes the letter paper from configure: with 0 as the first argument the page takes the size
    // of its image. That image is 11000 by 8500 units, so the result is 792 by 612 points although
    // no landscape was asked for.
    own.SetPaper(0, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(own.GeneratePdf(pages("Own", 1, true), 0, 0, 0), 1) << log();
    EXPECT_NE(run("pdfinfo '" + (dir / "out/Own.pdf") + "'").output.find("792 x 612 pts"), std::string::npos);
}

TEST_F(GeneratePdf, SecurityWithPasswordsIsAes256WithThePermissions) {
    std::filesystem::create_directories(dir / "out");
    PdfReportClass pdf;
    configure(pdf, "Secret");
    // As a signed 32-bit number the mask is -1852. The accessibility bit adds 512, which gives the
    // -1340 expected below. Among the bits set are 0x004 for printing and 0x800 for printing in
    // high resolution.
    pdf.SetSecurity(3, 32, static_cast<kel::rt::LONG>(0xFFFFF8C4u), "open-sesame", "owner-Xy9");
    ASSERT_EQ(pdf.GeneratePdf(pages("Sec", 2), 0, 0, 0), 1) << log();
    const std::string out = dir / "out/Secret.pdf";
    const CommandRun enc = run("qpdf --password=owner-Xy9 --show-encryption '" + out + "'");
    EXPECT_NE(enc.output.find("AESv3"), std::string::npos) << enc.output;
    // 0xFFFFF8C4 asks for printing only; the AES-256 handler always grants the accessibility bit.
    EXPECT_NE(enc.output.find("P = -1340"), std::string::npos) << enc.output;
    EXPECT_NE(enc.output.find("print high resolution: allowed"), std::string::npos) << enc.output;
    EXPECT_NE(enc.output.find("extract for any purpose: not allowed"), std::string::npos) << enc.output;
    EXPECT_NE(enc.output.find("print low resolution: allowed"), std::string::npos) << enc.output;
    EXPECT_NE(enc.output.find("modify document assembly: not allowed"), std::string::npos) << enc.output;
    // A user password is set, so opening without one has to fail, while the user password alone is
    // enough on the next line.
    EXPECT_NE(run("pdfinfo '" + out + "'").status, 0);
    EXPECT_EQ(run("pdfinfo -upw open-sesame '" + out + "'").status, 0);
    // The log is read after a run that used both passwords; neither may be in it.
    const std::string l = log();
    EXPECT_EQ(l.find("open-sesame"), std::string::npos);
    EXPECT_EQ(l.find("owner-Xy9"), std::string::npos);
    EXPECT_TRUE(noTempLeft());

    PdfReportClass blank;  // the reports' set-up: security on, blank passwords, every permission
    configure(blank, "Blank");
    // -4 sets all bits but the lowest two, so nothing is forbidden. With a blank user password
    // qpdf needs no password below. The second argument is 32 above and 256 here, and both give
    // AESv3.
    blank.SetSecurity(3, 256, -4, "", "");
    ASSERT_EQ(blank.GeneratePdf(pages("Bl", 1), 0, 0, 0), 1) << log();
    const CommandRun enc2 = run("qpdf --show-encryption '" + (dir / "out/Blank.pdf") + "'");
    EXPECT_NE(enc2.output.find("P = -4"), std::string::npos) << enc2.output;
    EXPECT_NE(enc2.output.find("AESv3"), std::string::npos) << enc2.output;
}

TEST_F(GeneratePdf, BadPagesFailTheRunWithATraceAndNoFile) {
    std::filesystem::create_directories(dir / "out");
    auto good = pages("G", 2);
    std::ofstream(dir / "pages/not.wmf") << "this is no metafile";
    struct Case { std::string bad; const char* why; } cases[] = {
        {dir / "pages/missing.wmf", "missing or not a placeable metafile"},
        {dir / "pages/not.wmf", "missing or not a placeable metafile"},
    };
    for (const auto& c : cases) {
        PdfReportClass pdf;
        configure(pdf, "Bad");
        // The bad page stands between two good ones, so the message has to say page 2, counted
        // from 1, and the good first page must not leave a partial file.
        std::vector<std::string> list = {good[0], c.bad, good[1]};
        EXPECT_EQ(pdf.GeneratePdf(list, 0, 0, 0), 0) << c.bad;
        EXPECT_TRUE(outEmpty());
        // The message has to hold the page number, the path and the reason together, so one line
        // of the log is enough to find the culprit.
        EXPECT_NE(log().find("page 2 (" + c.bad + ") is " + c.why), std::string::npos) << log();
    }
    // Two bad pages among many: the first of them is the one named.
    {
        // The runs above already put missing.wmf into the log, so the check that it isn't named
        // would fail without a fresh one.
        std::filesystem::remove(dir / "debug.log");
        PdfReportClass pdf;
        configure(pdf, "Bad");
        // One good image is listed 1500 times, which makes a long run without writing 1500 files.
        // Index 1100 is page 1101. The later bad page must not be the one reported, whatever order
        // the pages are looked at in.
        std::vector<std::string> list(1500, good[0]);
        list[1100] = dir / "pages/not.wmf";
        list[1300] = dir / "pages/missing.wmf";
        EXPECT_EQ(pdf.GeneratePdf(list, 0, 0, 0), 0);
        EXPECT_TRUE(outEmpty());
        EXPECT_NE(log().find("page 1101 (" + (dir / "pages/not.wmf") + ")"), std::string::npos) << log();
        EXPECT_EQ(log().find("missing.wmf"), std::string::npos) << log();
    }
    // A placeable header without a drawable body: the size is read, loading it fails.
    std::string header(22, '\0');
    const unsigned char h[] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0x34, 0x21, 0xF8, 0x2A, 0xE8, 0x03};
    // Fills the first 16 of the 22 bytes and leaves the rest zero; no records follow them in the
    // file.
    std::copy(std::begin(h), std::end(h), header.begin());
    std::ofstream(dir / "pages/headonly.wmf", std::ios::binary) << header;
    PdfReportClass pdf;
    configure(pdf, "Bad");
    EXPECT_EQ(pdf.GeneratePdf(std::vector<std::string>{good[0], dir / "pages/headonly.wmf"}, 0, 0, 0), 0);
    EXPECT_TRUE(outEmpty());
    EXPECT_NE(log().find("could not be loaded"), std::string::npos) << log();

    // A page whose headers are sound but one of whose records points past its object table: it
    // is refused when it is drawn, and the run says so.
    {
        std::ifstream in(good[0], std::ios::binary);
        // The empty braces become a default iterator, which marks the end of the stream.
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // Reads two bytes, the low one first. The casts matter because char may be signed, and a
        // byte of 0x80 or more would otherwise set all the higher bits.
        const auto u16 = [&](std::size_t i) {
            return static_cast<std::size_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
        };
        // Steps from record to record, starting behind the file headers. A record begins with its
        // size as two 16-bit halves, counted in 16-bit words, hence the factor 2 to get bytes; its
        // function number follows at offset 4. The bound of 8 keeps the reads and the change below
        // inside the buffer.
        for (std::size_t at = 40; at + 8 <= bytes.size(); at += 2 * (u16(at) | u16(at + 2) << 16)) {
            if (u16(at + 4) == 0x012D) {  // META_SELECTOBJECT
                // The low byte comes first, so the object index becomes 0x7FFF. Nothing else in
                // the file changes, which is why the checks made on loading have nothing to object
                // to.
                bytes[at + 6] = '\xFF';
                bytes[at + 7] = '\x7F';
                break;
            }
        }
        std::ofstream(dir / "pages/badrecord.wmf", std::ios::binary) << bytes;
    }
    PdfReportClass drawn;
    configure(drawn, "Bad");
    // The page before the bad one draws without trouble, so the failure comes when part of the
    // document already exists, and that part has to be dropped.
    EXPECT_EQ(drawn.GeneratePdf(std::vector<std::string>{good[1], dir / "pages/badrecord.wmf", good[1]}, 0, 0, 0), 0);
    EXPECT_TRUE(outEmpty());
    EXPECT_NE(log().find("could not be"), std::string::npos) << log();
    // The drawing library's own error code has to reach the log, not just the fact that something
    // failed.
    EXPECT_NE(log().find(std::to_string(kel::pdfmake::PDM_E_FORMAT)), std::string::npos) << log();

    PdfReportClass none;
    configure(none, "None");
    // An empty page list answers 0 too, rather than giving a PDF without pages.
    EXPECT_EQ(none.GeneratePdf(std::vector<std::string>{}, 0, 0, 0), 0);
    none.SetFileName("");
    EXPECT_EQ(none.GeneratePdf(good, 0, 0, 0), 0);
    // Checked once at the end for all the runs above, as they share one temporary folder.
    EXPECT_TRUE(noTempLeft());
}

TEST_F(GeneratePdf, MissingTargetFolderAnswersZeroAndLeavesNoFile) {
    PdfReportClass pdf;
    configure(pdf, "Lost");  // dir/out is never made
    EXPECT_EQ(pdf.GeneratePdf(pages("L", 1), 0, 0, 0), 0);
    // The run reports the folder as a failure and doesn't create it.
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    EXPECT_TRUE(noTempLeft());
    EXPECT_NE(log().find("could not be written"), std::string::npos) << log();
}

TEST_F(GeneratePdf, SplitsIntoNumberedFiles) {
    std::filesystem::create_directories(dir / "out");
    PdfReportClass pdf;
    configure(pdf, "Report");
    // The last two arguments switch splitting on and allow 2 pages per file: 5 pages give files of
    // 2, 2 and 1.
    ASSERT_EQ(pdf.GeneratePdf(pages("S", 5), 0, 1, 2), 1) << log();
    for (const char* n : {"Report_1.pdf", "Report_2.pdf", "Report_3.pdf"}) {
        EXPECT_EQ(run("qpdf --check '" + (dir / "out/") + n + "'").status, 0) << n;
    }
    // Page 5 is the only page of the third file, so finding it there shows where the cuts were
    // made.
    EXPECT_NE(run("pdftotext '" + (dir / "out/Report_3.pdf") + "' -").output.find("S page 5 text"), std::string::npos);
    // When splitting, the plain name is only the base for the numbered ones.
    EXPECT_FALSE(std::filesystem::exists(dir / "out/Report.pdf"));
}

TEST_F(GeneratePdf, CancelAnsweredYesAnswersZeroAndNo_ContinuesWithTheProgressTexts) {
    std::filesystem::create_directories(dir / "out");
    auto transcript = kel::ui::Transcript::inMemory();
    // The script makes the progress window report a cancel after its first step and then answers
    // the question with No, so the run has to carry on to the end.
    kel::ui::setCurrent(kel::ui::Scripted::fromJson(
        R"({"answers":[{"kind":"progress","cancelAfter":1},{"id":"pdf.cancel","button":"No"}]})", "answers",
        kel::ui::Scripted::Mode::Strict, transcript));
    PdfReportClass pdf;
    configure(pdf, "Kept");
    // The second argument is 1 here, which shows the progress window; the runs with 0 never show
    // one.
    ASSERT_EQ(pdf.GeneratePdf(pages("C", 3), 1, 0, 0), 1) << log();
    const auto lines = transcript->lines();
    bool asked = false, closed = false;
    for (const auto& l : lines) {
        asked |= l.find("Do you wish to Cancel the PDF Generation?") != std::string::npos;
        // Number and percentage must stand in the same line, so the window has to reach both the
        // last page and 100.
        closed |= l.find("Page 3 of 3") != std::string::npos && l.find("100") != std::string::npos;
    }
    EXPECT_TRUE(asked);
    EXPECT_TRUE(closed) << lines.back();

    // The same cancel, but confirmed: the run has to stop and drop what it has drawn so far.
    kel::ui::setCurrent(kel::ui::Scripted::fromJson(
        R"({"answers":[{"kind":"progress","cancelAfter":1},{"id":"pdf.cancel","button":"Yes"}]})", "answers",
        kel::ui::Scripted::Mode::Strict));
    PdfReportClass cancelled;
    configure(cancelled, "Gone");
    EXPECT_EQ(cancelled.GeneratePdf(pages("D", 3), 1, 0, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "out/Gone.pdf"));
    EXPECT_TRUE(noTempLeft());
}

// Signing with a certificate of the system's store (SOURCE 1, PCERT its handle): an NSS
// database made here holds the certificate and its key.
TEST_F(GeneratePdf, SignedWithAStoreCertificatePassesPdfsig) {
    std::filesystem::create_directories(dir / "out");
    const std::string store = dir / "nssdb", noise = dir / "noise.bin";
    std::filesystem::create_directories(store);
    // The noise file gives certutil its random seed, so it doesn't wait for somebody to type. The
    // steps are joined by &&, so a status of 0 means that the database exists and holds the
    // self-signed certificate with its key.
    const CommandRun made = run("(head -c 256 /dev/urandom > '" + noise + "' && certutil -N -d 'sql:" + store +
                                "' --empty-password && certutil -S -d 'sql:" + store +
                                "' -n 'Report Signer' -s 'CN=Report Signer' -x -t 'CTu,Cu,Cu' -k rsa -g 2048 -Z SHA256"
                                " -v 2 -z '" + noise + "') 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    // Each byte becomes one UTF-16 unit, which is right for ASCII paths.
    const std::u16string wideStore(store.begin(), store.end());
    std::int32_t handle = 0;
    // The test opens the handle and closes it itself further down. That closing succeeds after a
    // finished run, so signing must leave the handle open.
    ASSERT_EQ(kel::pdftool::PDT_OpenStoreCertificate(wideStore.c_str(), u"Report Signer", &handle), kel::pdftool::PDT_OK);
    // With SOURCE 1 the certificate comes from the open handle in PCERT; no file and no password
    // are involved.
    auto sign = [&](PdfReportClass& pdf, std::int32_t certificate) {
        pdf.DSG.SOURCE = 1;
        pdf.DSG.PCERT = certificate;
        pdf.DSG.PAGEINDEX = -1;  // the last page
        pdf.DSG.REASON = "Control totals approved";
    };
    PdfReportClass pdf;
    configure(pdf, "StoreSigned");
    sign(pdf, handle);
    ASSERT_EQ(pdf.GeneratePdf(pages("StoreSigned", 2), 0, 0, 0), 1) << log();
    const std::string out = dir / "out/StoreSigned.pdf";
    const CommandRun sig = run("pdfsig '" + out + "'");
    EXPECT_NE(sig.output.find("Signer Certificate Common Name: Report Signer"), std::string::npos) << sig.output;
    // Validity is checked apart from the signer's name: the name alone would also be shown for a
    // file changed after signing.
    EXPECT_NE(sig.output.find("Signature Validation: Signature is Valid."), std::string::npos) << sig.output;
    EXPECT_EQ(run("qpdf --check '" + out + "'").status, 0);
    EXPECT_TRUE(noTempLeft());
    // A handle that is no longer open writes no file, not an unsigned one.
    ASSERT_EQ(kel::pdftool::PDT_CloseStoreCertificate(handle), kel::pdftool::PDT_OK);
    PdfReportClass closed;
    configure(closed, "StoreUnsigned");
    sign(closed, handle);
    // The settings are the same as in the run that worked; only the handle has been closed.
    // Handing out an unsigned file would hide the failure from the caller.
    EXPECT_EQ(closed.GeneratePdf(pages("U", 1), 0, 0, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "out/StoreUnsigned.pdf"));
    EXPECT_TRUE(noTempLeft());
}

TEST_F(GeneratePdf, SignedWithAPfxFilePassesPdfsig) {
    std::filesystem::create_directories(dir / "out");
    const std::string key = dir / "key.pem", cert = dir / "cert.pem", pfx = dir / "signer.p12";
    // Makes a self-signed certificate and packs it with its key into one PKCS#12 file under a
    // password. The -nodes option leaves the key file unencrypted, so the second command doesn't
    // stop to ask for a password.
    const CommandRun made = run("(openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + key + "' -out '" + cert +
                                "' -days 2 -subj '/CN=Report Signer' && openssl pkcs12 -export -inkey '" + key +
                                "' -in '" + cert + "' -out '" + pfx + "' -passout pass:pfx-Secret7)");
    ASSERT_EQ(made.status, 0) << made.output;
    // With SOURCE 2 the certificate is read from a file, so a path and a password take the place
    // of the handle.
    auto sign = [&](PdfReportClass& pdf, const std::string& password) {
        pdf.DSG.SOURCE = 2;
        pdf.DSG.PFXFILE = pfx;
        pdf.DSG.PFXPASSWORD = password;
        pdf.DSG.PAGEINDEX = 1;
        pdf.DSG.REASON = "Control totals approved";
        pdf.DSG.LOCATION = "Back office";
    };
    // Plain, and with the reports' own security (AES-256, blank passwords, every permission).
    for (bool secured : {false, true}) {
        SCOPED_TRACE(secured ? "secured" : "plain");
        const std::string name = secured ? "SignedSecure" : "Signed";
        PdfReportClass pdf;
        configure(pdf, name);
        // The user password is blank, so the tools below open the secured file without being given
        // one.
        if (secured) pdf.SetSecurity(3, 256, -4, "", "");
        sign(pdf, "pfx-Secret7");
        ASSERT_EQ(pdf.GeneratePdf(pages(name, 2), 0, 0, 0), 1) << log();
        const std::string out = dir / ("out/" + name + ".pdf");
        const CommandRun sig = run("pdfsig '" + out + "'");
        EXPECT_NE(sig.output.find("Signer Certificate Common Name: Report Signer"), std::string::npos) << sig.output;
        EXPECT_NE(sig.output.find("Signature Validation: Signature is Valid."), std::string::npos) << sig.output;
        EXPECT_EQ(run("qpdf --check '" + out + "'").status, 0);
        // Looks for the last page, to show that the pages are still readable after signing and, in
        // the second round, encrypting.
        EXPECT_NE(run("pdftotext '" + out + "' -").output.find(name + " page 2 text"), std::string::npos);
        EXPECT_TRUE(noTempLeft());
    }
    // A wrong certificate password writes no file (not an unsigned one) and stays out of the trace.
    PdfReportClass wrong;
    configure(wrong, "Unsigned");
    sign(wrong, "not-the-Pfx-pw");
    EXPECT_EQ(wrong.GeneratePdf(pages("U", 1), 0, 0, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "out/Unsigned.pdf"));
    EXPECT_TRUE(noTempLeft());
    // The log has to name the signature as the cause, yet hold neither the wrong password nor the
    // right one used in the runs before. It covers the whole test, so one look is enough for all
    // of them.
    EXPECT_NE(log().find("signature"), std::string::npos) << log();
    EXPECT_EQ(log().find("not-the-Pfx-pw"), std::string::npos);
    EXPECT_EQ(log().find("pfx-Secret7"), std::string::npos);
}

// ---- the merge list ----------------------------------------------------------------------------

class MergeList : public GeneratePdf {
protected:
    // Makes an input file through the ordinary report run, so the merge tests work on the files
    // this program really writes. With a user password the file is encrypted and its owner
    // password is "own". A failed run is recorded, but the path is still returned.
    std::string makePdf(const std::string& name, int n, const std::string& userPw = "") {
        PdfReportClass pdf;
        configure(pdf, name);
        if (!userPw.empty()) pdf.SetSecurity(3, 256, -4, userPw, "own");
        EXPECT_EQ(pdf.GeneratePdf(pages(name, n), 0, 0, 0), 1) << log();
        // Holds the full path of the finished file, not just the name given to configure.
        return pdf.FILENAME;
    }
};

TEST_F(MergeList, JoinsFilesInListOrderWithBookmarks) {
    std::filesystem::create_directories(dir / "out");
    const std::string a = makePdf("A", 2), b = makePdf("B", 3), c = makePdf("C", 1);
    kel::pdf::PdfMergeClass merge;
    // The list has to be set up by Free first; until then AddFile answers -1.
    EXPECT_EQ(merge.AddFile(1, 1, a, "", ""), -1);  // before Free
    merge.Free(1);
    ASSERT_EQ(merge.AddFile(1, 0, a, "", "First file"), 0);
    ASSERT_EQ(merge.AddFile(1, 0, b, "", "Second file"), 0);
    ASSERT_EQ(merge.AddFile(1, 0, c, "", "Third file"), 0);
    // The page count is already known after adding, so AddFile has to open the file and not merely
    // note its path.
    EXPECT_EQ(merge.FNQ[1].PDFPAGECOUNT, 3);
    // A file that can't be opened is refused at once and not queued, so the list still has its
    // three entries.
    EXPECT_EQ(merge.AddFile(1, 1, dir / "out/none.pdf", "", ""), -1);
    EXPECT_EQ(merge.FNQ.size(), 3u);
    const std::string target = dir / "merged.pdf";
    ASSERT_EQ(merge.Merge(target), 0);
    // 2, 3 and 1 pages make 6.
    EXPECT_EQ(run("qpdf --show-npages '" + target + "'").output, "6\n");
    const std::string text = run("pdftotext '" + target + "' -").output;
    // Compares the last page of one file with the first page of the next, which would also show
    // pages slipping in between.
    EXPECT_LT(text.find("A page 2 text"), text.find("B page 1 text"));
    EXPECT_LT(text.find("B page 3 text"), text.find("C page 1 text"));
    const std::string json = run("qpdf --json '" + target + "'").output;
    for (const char* t : {"First file", "Second file", "Third file"}) EXPECT_NE(json.find(t), std::string::npos) << t;
    // With 0 the list is given up but the files stay on disk; with 1, as in the next test, they
    // are deleted as well.
    merge.DeleteFiles(0);
    EXPECT_TRUE(std::filesystem::exists(a));
    EXPECT_EQ(merge.Merge(target), -1);  // after DeleteFiles
}

TEST_F(MergeList, OneFileIsCopiedAndAFailedCopyIsNoSuccess) {
    std::filesystem::create_directories(dir / "out");
    const std::string a = makePdf("One", 1);
    kel::pdf::PdfMergeClass merge;
    merge.Free(0);
    EXPECT_EQ(merge.Merge(dir / "x.pdf"), -1);  // empty list
    ASSERT_EQ(merge.AddFile(1, 1, a, "", ""), 0);
    ASSERT_EQ(merge.Merge(dir / "copy.pdf"), 0);
    // Equal byte for byte: a single file is passed on as it is and not written anew.
    EXPECT_EQ(readFile(dir / "copy.pdf"), readFile(a));
    // A failed copy has to be reported like a failed merge, and it doesn't create the folder.
    EXPECT_NE(merge.Merge(dir / "nofolder/copy.pdf"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "nofolder"));
    merge.DeleteFiles(1);
    EXPECT_FALSE(std::filesystem::exists(a));
}

TEST_F(MergeList, EncryptedFileNeedsItsPassword) {
    std::filesystem::create_directories(dir / "out");
    const std::string locked = makePdf("Locked", 2, "pw-1"), open = makePdf("Open", 1);
    kel::pdf::PdfMergeClass merge;
    merge.Free(0);
    EXPECT_EQ(merge.AddFile(1, 1, locked, "", ""), -1);
    EXPECT_EQ(merge.AddFile(0, 1, locked, "wrong", ""), -1);
    // Both refusals, without a password and with a wrong one, left nothing in the list.
    EXPECT_TRUE(merge.FNQ.empty());
    ASSERT_EQ(merge.AddFile(0, 1, locked, "pw-1", ""), 0);
    ASSERT_EQ(merge.AddFile(1, 1, open, "", ""), 0);
    ASSERT_EQ(merge.Merge(dir / "both.pdf"), 0);
    // The merged file keeps the first file's encryption, also through the merge's optimisation.
    EXPECT_EQ(run("qpdf --password=pw-1 --show-npages '" + (dir / "both.pdf") + "'").output, "3\n");
    // Opening without the password must fail, or the joined file would expose the pages of the
    // encrypted one.
    EXPECT_NE(run("qpdf --show-npages '" + (dir / "both.pdf") + "'").status, 0);

    // The first file unreadable at merge time: a non-zero code and no target.
    merge.FNQ[0].PDFPASSWORD = "changed";
    // The entry was accepted with the right password earlier, so this failure shows that Merge
    // opens the files again with whatever password the entry holds now.
    EXPECT_NE(merge.Merge(dir / "none.pdf"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "none.pdf"));
}

// A later file opens with its own password, each bookmark text lands at its own file's first
// page, and a later file that no longer opens is -1 (not the tools library's code), writing nothing.
TEST_F(MergeList, ALaterFileOpensWithItsPasswordAndEachBookmarkIsAtItsFilesFirstPage) {
    std::filesystem::create_directories(dir / "out");
    const std::string open = makePdf("Open", 1), locked = makePdf("Locked", 2, "pw-2");
    kel::pdf::PdfMergeClass merge;
    merge.Free(1);
    // The unprotected file comes first, and the result follows it: the page count below is read
    // without a password.
    ASSERT_EQ(merge.AddFile(1, 0, open, "", "Open file"), 0);
    ASSERT_EQ(merge.AddFile(0, 0, locked, "pw-2", "Locked file"), 0);
    const std::string target = dir / "merged.pdf";
    ASSERT_EQ(merge.Merge(target), 0);
    EXPECT_EQ(run("qpdf --show-npages '" + target + "'").output, "3\n");
    const std::string outlines = run("qpdf --json --json-key=outlines '" + target + "'").output;
    // The titles are looked up with their JSON key, so the same words elsewhere in the output
    // don't count.
    const auto first = outlines.find("\"title\": \"Open file\""), second = outlines.find("\"title\": \"Locked file\"");
    ASSERT_NE(first, std::string::npos) << outlines;
    ASSERT_NE(second, std::string::npos) << outlines;
    EXPECT_NE(outlines.find("\"destpageposfrom1\": 1"), std::string::npos) << outlines;
    // The first file has 1 page, so the second one starts on page 2 of the result.
    EXPECT_NE(outlines.find("\"destpageposfrom1\": 2"), std::string::npos) << outlines;
    // Titles and page numbers are each in ascending order, which ties the first title to page 1
    // and the second to page 2.
    EXPECT_LT(outlines.find("\"destpageposfrom1\": 1"), outlines.find("\"destpageposfrom1\": 2"));
    EXPECT_LT(first, second);

    // The target already exists from the merge that worked, and a failed one must leave it as it
    // was, byte for byte.
    const std::string before = readFile(target);
    merge.FNQ[1].PDFPASSWORD = "changed";
    EXPECT_EQ(merge.Merge(target), -1);
    EXPECT_EQ(readFile(target), before);
    // Deleting goes by the list, so even the file that no longer opened is removed.
    merge.DeleteFiles(1);
    EXPECT_FALSE(std::filesystem::exists(locked));
}

TEST_F(MergeList, ToolsWrapperPageRangeChecks) {
    std::filesystem::create_directories(dir / "out");
    const std::string a = makePdf("R1", 2), b = makePdf("R2", 3);
    kel::pdf::PdfToolsClass target, source;
    target.Init(1, 0, "");
    source.Init(1, 0, "");
    ASSERT_EQ(target.ReadDocument(0, 1, a, ""), 0);
    ASSERT_EQ(source.ReadDocument(0, 1, b, ""), 0);
    // Pages count from 1 and an end of -1 means the last page. The refused calls start at 0, end
    // at 4 of 3 pages, run backwards from 3 to 2, or insert at position 0. The accepted one takes
    // all pages with -1 as the position.
    EXPECT_EQ(target.InsertPagesTo(source, -1, 0, -1), -1);
    EXPECT_EQ(target.InsertPagesTo(source, -1, 1, 4), -1);
    EXPECT_EQ(target.InsertPagesTo(source, -1, 3, 2), -1);
    EXPECT_EQ(target.InsertPagesTo(source, 0, 1, -1), -1);
    EXPECT_EQ(target.InsertPagesTo(source, -1, 1, -1), 0);
    // 2 pages and 3 inserted ones make 5, which also shows that none of the refused calls inserted
    // anything.
    EXPECT_EQ(target.GetPageCount(), 5);
    EXPECT_EQ(target.Optimize(0, 0, 0), 0);
    EXPECT_EQ(target.SetSecurity(0, 0, 0, 0, 0, "", ""), 0);
}

}  // namespace

namespace {

// The bytes of a page image with one line of text.
std::vector<std::uint8_t> pageBytes(const std::string& text) {
    // Much like writePage, but without the ruled line, and the image stays in memory as a sink
    // takes it.
    kel::re::WmfWriter w(8500, 11000);
    w.text(1000, 1000, text, kel::re::WmfFont::fromPoints("Arial", 12));
    return w.bytes();
}

}  // namespace

// Pages handed to the stream while the report runs, more of them than it queues: every one is in
// the file, in the order handed over. A page whose count mark cannot be drawn before the count is
// known fails the stream at that page (the pages before it were taken), and no file is left.
TEST_F(GeneratePdf, StreamedPagesComeInTheirOrderAndTheFirstRefusedPageFailsTheFile) {
    std::filesystem::create_directories(dir / "out");
    const kel::re::ReportLayout layout;
    struct Case {
        int refused;  // 0: none
    };
    for (const Case c : {Case{70}, Case{0}}) {  // the refused one first: it leaves the folder empty
        SCOPED_TRACE(c.refused);
        PdfReportClass pdf;
        const std::string name = "Streamed" + std::to_string(c.refused);
        configure(pdf, name);
        const std::string out = dir / ("out/" + name + ".pdf");
        // The sink is borrowed from pdf: the test doesn't delete it and uses it only until
        // WriteStream.
        kel::re::PageSink* sink = pdf.BeginStream(layout, out);
        ASSERT_NE(sink, nullptr);
        constexpr int kPages = 150;
        // The second argument marks a page that shows the page count. In the failing case that is
        // page 70, and the other 80 are still handed over, so the sink has to go on taking pages
        // after a refusal without blocking.
        for (int i = 1; i <= kPages; ++i) sink->page(pageBytes("Streamed page " + std::to_string(i)), i == c.refused, false);
        pdf.SetFileName(out);
        if (c.refused) {
            // Handing over pages gives no answer, so a refused page comes to light only here.
            EXPECT_EQ(pdf.WriteStream(), 0);
            EXPECT_FALSE(std::filesystem::exists(out));
            EXPECT_NE(log().find("page 70 shows the page count inside a text"), std::string::npos) << log();
            EXPECT_TRUE(outEmpty());
            continue;
        }
        ASSERT_EQ(pdf.WriteStream(), 1) << log();
        const CommandRun info = run("pdfinfo '" + out + "'");
        EXPECT_NE(info.output.find("Pages:           150"), std::string::npos) << info.output;
        const std::string text = run("pdftotext '" + out + "' -").output;
        std::size_t at = 0;
        for (int i = 1; i <= kPages; ++i) {
            // The line break keeps "page 1" from matching "page 10". Each search starts behind the
            // previous hit, so a page out of order would not be found.
            const std::size_t found = text.find("Streamed page " + std::to_string(i) + "\n", at);
            ASSERT_NE(found, std::string::npos) << "page " << i;
            at = found + 1;
        }
    }
    EXPECT_TRUE(noTempLeft());
}

// Pages drawn while the report runs, beside the page files the previewer shows: the file is the
// drawn document, with the version and information set after the drawing, when nothing more is
// asked for; otherwise (security chosen, other pages in the queue, a drawn page refused) the
// page files are drawn as without it. The drawn and the filed pages say which was used; the
// temporary folder is left empty on every path.
TEST_F(GeneratePdf, PagesDrawnAheadAreTheFileWhenTheChosenOptionsAllowElseThePageFilesAre) {
    std::filesystem::create_directories(dir / "out");
    const kel::re::ReportLayout layout;
    // Each row changes one thing against the first, so the source column shows what that single
    // change does.
    struct Case {
        const char* name;
        int pages;
        int refused;     // a drawn page whose count mark can't be drawn ahead (0: none)
        bool secured;    // AES-256 with a password chosen after the drawing
        bool extraFile;  // the queue holds one page file more than was drawn
        const char* source;  // the text the file's pages show
    };
    const Case cases[] = {
        {"Plain", 70, 0, false, false, "Drawn"},
        {"Secured", 3, 0, true, false, "Filed"},
        {"MorePages", 3, 0, false, true, "Filed"},
        {"Refused", 3, 2, false, false, "Filed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto transcript = kel::ui::Transcript::inMemory();
        kel::ui::setCurrent(kel::ui::Scripted::fromJson(R"({"answers":[]})", "answers", kel::ui::Scripted::Mode::Strict, transcript));
        PdfReportClass pdf;
        configure(pdf, c.name);
        kel::re::PageQueue queue;
        // Drawing starts while the queue is still empty. The queue gets its files below and is
        // handed to GeneratePdf, so it has to live as long as the run.
        kel::re::PageSink* copy = pdf.BeginDrawAhead(layout, queue);
        ASSERT_NE(copy, nullptr);
        // The page files say "Filed" and the drawn pages "Drawn", although in use both would show
        // the same pages. Only this difference lets the test see which were used.
        queue.files = pages(std::string("Filed") + c.name, c.pages + (c.extraFile ? 1 : 0));
        for (int i = 1; i <= c.pages; ++i) copy->page(pageBytes("Drawn page " + std::to_string(i)), i == c.refused, false);
        // The file and PDF options, answered after the report.
        pdf.SetSpecVersion(0x14, 1);
        // Set after the pages were drawn, so a title found in the file proves that the late
        // settings reach a document already drawn.
        pdf.SetTitle(0, "Chosen after the drawing");
        if (c.secured) pdf.SetSecurity(3, 256, -4, "open-sesame", "owner-Xy9");
        // The answer is 1 in all four rows: drawn pages that can't be used are no failure, since
        // the page files are there to take their place.
        ASSERT_EQ(pdf.GeneratePdf(queue, 1, 0, 0), 1) << log();
        const std::string out = dir / ("out/" + std::string(c.name) + ".pdf");
        const std::string password = c.secured ? "-upw open-sesame " : "";
        // Without a password pdfinfo may succeed only for the files that aren't secured.
        EXPECT_EQ(run("pdfinfo '" + out + "'").status == 0, !c.secured);
        const CommandRun info = run("pdfinfo " + password + "'" + out + "'");
        // In the MorePages row 3 pages were drawn and 4 are filed. The file must have 4, so a
        // count of 3 would mean that the drawn pages were wrongly used.
        const int shown = c.pages + (c.extraFile ? 1 : 0);
        EXPECT_NE(info.output.find("Pages:           " + std::to_string(shown) + "\n"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("Title:           Chosen after the drawing"), std::string::npos) << info.output;
        // AES-256 is a 1.7 extension: a secured file says 1.7 whatever was asked.
        EXPECT_NE(info.output.find(c.secured ? "PDF version:     1.7" : "PDF version:     1.4"), std::string::npos) << info.output;
        const std::string text = run("pdftotext " + password + "'" + out + "' -").output;
        // Gives "Drawn page " for drawn pages and, for the MorePages row, "FiledMorePages page "
        // for filed ones.
        const std::string prefix = std::string(c.source) + (std::string(c.source) == "Filed" ? c.name : "") + " page ";
        std::size_t at = 0;
        for (int i = 1; i <= shown; ++i) {
            const std::size_t found = text.find(prefix + std::to_string(i), at);
            ASSERT_NE(found, std::string::npos) << "page " << i << "\n" << text;
            at = found + 1;
        }
        // The other source must not appear at all: a file that mixes drawn and filed pages is
        // wrong even if its count is right.
        EXPECT_EQ(text.find(std::string(c.source) == "Drawn" ? "Filed" : "Drawn"), std::string::npos) << text;
        EXPECT_EQ(run("qpdf " + (c.secured ? std::string("--password=open-sesame ") : "") + "--check '" + out + "'").status, 0);
        // The status window shows every page either way.
        bool lastPage = false;
        for (const auto& l : transcript->lines())
            lastPage |= l.find("progress.close") != std::string::npos &&
                        l.find("Page " + std::to_string(shown) + " of " + std::to_string(shown)) != std::string::npos;
        EXPECT_TRUE(lastPage);
        // Checked in each round, so a leftover is reported under the case that caused it.
        EXPECT_TRUE(noTempLeft());
    }
}

// A cancel in the status window over pages drawn ahead answers 0 and leaves no file; a drawing
// never asked for is dropped with its scratch when the object is killed or goes.
TEST_F(GeneratePdf, PagesDrawnAheadThatAreCancelledOrNeverAskedForLeaveNothing) {
    std::filesystem::create_directories(dir / "out");
    const kel::re::ReportLayout layout;
    // Only the cancelled ending uses these answers, as the other two never call GeneratePdf.
    kel::ui::setCurrent(kel::ui::Scripted::fromJson(
        R"({"answers":[{"kind":"progress","cancelAfter":1},{"id":"pdf.cancel","button":"Yes"}]})", "answers",
        kel::ui::Scripted::Mode::Strict));
    for (int ending = 0; ending < 3; ++ending) {  // 0 cancelled, 1 killed, 2 destroyed
        SCOPED_TRACE(ending);
        {
            // The inner block destroys pdf before the checks below. For the third ending that is
            // the whole test; after Kill it also shows that the destructor copes with an object
            // already killed.
            PdfReportClass pdf;
            configure(pdf, "Gone");
            kel::re::PageQueue queue;
            kel::re::PageSink* copy = pdf.BeginDrawAhead(layout, queue);
            ASSERT_NE(copy, nullptr);
            // The page files are written in the pages folder, not under TMPDIR, so they don't
            // count as leftovers.
            queue.files = pages("Gone", 3);
            for (int i = 1; i <= 3; ++i) copy->page(pageBytes("Drawn page " + std::to_string(i)), false, false);
            if (ending == 0) {
                EXPECT_EQ(pdf.GeneratePdf(queue, 1, 0, 0), 0);
            } else if (ending == 1) {
                pdf.Kill();
            }
        }
        // Nothing may be in out either: drawing ahead must not touch the target before the file is
        // asked for.
        EXPECT_TRUE(outEmpty());
        EXPECT_TRUE(noTempLeft());
    }
}
