/*
 * Builds small PDF files in a scratch folder, merges them with MergePDF and inspects the result
 * through outside tools: qpdf for page count, structure and encryption, pdfinfo for the document
 * information. A merge takes a list of paths, with a file key where one is known, and answers the
 * target path on success or an empty string on failure. The source pages carry distinct texts, so
 * reading a merged page back tells which file it came from. The first entry matters most, as its
 * document information and encryption pass to the result, and it is often the target as well.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include <sys/resource.h>

#include "platform/glo/glo.h"
#include "platform/pdftool/pdftool.h"
#include "platform/runtime/text.h"
#include "tests/pdfmake/pdf_fixture.h"

namespace {

using kel::glo::MergePDF;
using kel::glo::TypeMergeQ;
using namespace kel::testpdf;

// Answers -1 when qpdf fails, which no expected count equals, so an unreadable file fails the
// comparison. std::stoi ignores the newline after the number.
int pageCount(const std::string& pdf) {
    Run r = run("qpdf --show-npages " + shq(pdf));
    return r.status == 0 ? std::stoi(r.output) : -1;
}

// One, two and one pages are merged, so the result has four, and report A must keep its own two
// pages in order.
TEST(MergePDF, WritesThePagesOfEveryFileInListOrderEvenOverTheFirstFile) {
    ScratchDir dir;
    ASSERT_EQ(makePdf(dir, dir / "summary.pdf", {{"Summary sheet"}}), 0);
    ASSERT_EQ(makePdf(dir, dir / "a.pdf", {{"Report A page 1"}, {"Report A page 2"}}), 0);
    ASSERT_EQ(makePdf(dir, dir / "b.pdf", {{"Report B page 1"}}), 0);

    // The first listed file is the target itself, as the upload loop merges into its summary.
    const std::string target = dir / "summary.pdf";
    // The target is both read and replaced in this one call, so its old page has to be taken in
    // before the new file takes its place.
    EXPECT_EQ(MergePDF({{target}, {dir / "a.pdf"}, {dir / "b.pdf"}}, target), target);
    ASSERT_EQ(pageCount(target), 4);
    EXPECT_NE(pageText(target, 1).find("Summary sheet"), std::string::npos);
    EXPECT_NE(pageText(target, 2).find("Report A page 1"), std::string::npos);
    EXPECT_NE(pageText(target, 3).find("Report A page 2"), std::string::npos);
    EXPECT_NE(pageText(target, 4).find("Report B page 1"), std::string::npos);
    // qpdf answers 0 just when it finds neither errors nor warnings.
    EXPECT_EQ(run("qpdf --check " + shq(target)).status, 0);
}

// The merged file carries the first file's document information, not that of a later file and
// not none: the upload sheet's title, subject and creator stay on the merged upload PDF.
TEST(MergePDF, TheFirstFilesDocumentInformationIsKept) {
    using namespace kel::pdftool;
    // Both source files get a title, subject and creator first; the merged file is then read back
    // with pdfinfo.
    ScratchDir dir;
    ASSERT_EQ(makePdf(dir, dir / "summary.pdf", {{"Summary sheet"}}), 0);
    ASSERT_EQ(makePdf(dir, dir / "a.pdf", {{"Report A page 1"}}), 0);
    struct Info {
        const char* file;
        std::vector<std::pair<std::int32_t, const char*>> entries;  // kind 0 title, 1 subject, 4 creator
    };
    // The two files differ in all three entries, so a value taken from the wrong file can't pass
    // for the right one.
    const Info infos[] = {{"summary.pdf", {{0, "Quorvel 2023 Upload 1042 Summary"}, {1, "Upload Summary"}, {4, "Quorvel"}}},
                          {"a.pdf", {{0, "Control Totals"}, {1, "Form 1099-MISC"}, {4, "Other Creator"}}}};
    for (const Info& info : infos) {
        std::int32_t doc = 0;
        ASSERT_EQ(PDT_Init(&doc), 0);
        std::u16string path;
        // The calls ending in W take UTF-16, so path and text are converted from UTF-8 first.
        ASSERT_TRUE(kel::rt::utf8ToUtf16(dir / info.file, path));
        ASSERT_EQ(PDT_ReadDocumentW(doc, path.c_str(), 0), 0);
        for (const auto& [kind, text] : info.entries) {
            std::u16string wide;
            ASSERT_TRUE(kel::rt::utf8ToUtf16(text, wide));
            ASSERT_EQ(PDT_SetDocumentInfoW(doc, kind, wide.c_str()), 0);
        }
        // Written back over the file it was read from, so the merge below finds the entries in
        // place.
        ASSERT_EQ(PDT_WriteDocumentW(doc, path.c_str(), 0, 0), 0);
    }
    const std::string target = dir / "summary.pdf";
    ASSERT_EQ(MergePDF({{target}, {dir / "a.pdf"}}, target), target);
    ASSERT_EQ(pageCount(target), 2);
    const std::string info = run("pdfinfo " + shq(target)).output;
    // pdfinfo pads its labels with blanks, hence " +". The closing newline makes the value end
    // there, so "Quorvel" doesn't match a longer creator.
    for (const char* line : {"Title: +Quorvel 2023 Upload 1042 Summary\n", "Subject: +Upload Summary\n", "Creator: +Quorvel\n"})
        EXPECT_TRUE(std::regex_search(info, std::regex(line))) << line << "\n" << info;
}

// The upload loop merges every report of a session in one call: a list longer than the files a
// process may hold open at once is merged all the same, each file's pages in list order.
TEST(MergePDF, MergesMoreFilesThanTheProcessMayHoldOpen) {
    ScratchDir dir;
    constexpr int kFiles = 120;
    std::vector<TypeMergeQ> list;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = dir / ("r" + std::to_string(i) + ".pdf");
        // The word after the number closes it off: a search for "Report 1 end" doesn't match
        // report 11 or 110.
        ASSERT_EQ(makePdf(dir, name, {{"Report " + std::to_string(i) + " end"}}), 0);
        list.push_back({name});
    }
    // Counts the descriptors open now, the one used for listing the folder included, so the limit
    // can be set relative to them.
    int open = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++open;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Leaves room for about 40 more files, far fewer than the 120 listed: with 10 open the limit
    // is 50. A merge that held all its inputs open would run out. The hard limit stays as it was,
    // so the soft one can be raised again.
    low.rlim_cur = static_cast<rlim_t>(open + 40);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const std::string target = dir / "merged.pdf";
    const std::string answer = MergePDF(list, target);
    // Restored before the answer is checked: a failed ASSERT leaves the test at once and would
    // keep the low limit for later tests. The tools started below also inherit it.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_EQ(answer, target);
    ASSERT_EQ(pageCount(target), kFiles);
    // Pages count from 1 and reports from 0, so page 60 must show "Report 59 end".
    for (int page : {1, 2, 60, kFiles})
        EXPECT_NE(pageText(target, page).find("Report " + std::to_string(page - 1) + " end"), std::string::npos) << page;
    EXPECT_EQ(run("qpdf --check " + shq(target)).status, 0);
}

// Files the program encrypted itself (AES 256-bit, blank passwords), listed with the file keys
// their writer kept: merged in list order whether an entry's key fits, is another file's or is
// missing, and the merged file keeps the first file's encryption (its key and permissions).
TEST(MergePDF, EncryptedFilesListedWithTheirFileKeys) {
    using namespace kel::pdfmake;
    ScratchDir dir;
    // Writes one encrypted single-page file and hands its key out through a parameter, because
    // ASSERT needs a function that returns nothing.
    auto encrypted = [&](const std::string& name, const std::string& text, FileKey& key) {
        const std::string wmf = dir / (name + ".wmf");
        writePage(wmf, {text});
        std::int32_t doc = 0;
        ASSERT_EQ(PDM_NewDocumentEx(&doc, 0), PDM_OK);
        // The -4 is the permission value that must show up again as "P = -4" in the merged file.
        ASSERT_EQ(PDM_SetSecurityA(doc, 3, 256, -4, "", ""), PDM_OK);
        std::int32_t page = 0;
        ASSERT_EQ(PDM_AddPage(doc, 612, 792, &page), PDM_OK);
        ASSERT_EQ(PDM_PlaceImage(page, loadImage(doc, wmf), 0, 792, 612, 792), PDM_OK);
        ASSERT_EQ(PDM_EndPage(page), PDM_OK);
        const std::string pdf = dir / name;
        ASSERT_EQ(PDM_WriteDocumentExA(doc, pdf.c_str(), 4096, 0, ""), PDM_OK);
        // The key is asked for after writing and before the release, while the document handle is
        // still valid.
        ASSERT_EQ(PDM_GetFileKey(doc, &key), PDM_OK);
        PDM_ReleaseDocument(doc);
        std::filesystem::remove(wmf);
    };
    FileKey sheet, a, b, c;
    encrypted("sheet.pdf", "Upload summary sheet", sheet);
    encrypted("a.pdf", "Report A totals", a);
    encrypted("b.pdf", "Report B totals", b);
    encrypted("c.pdf", "Report C totals", c);
    // Read before the merge, which replaces sheet.pdf; afterwards the original key could no longer
    // be compared.
    const std::string keyOfSheet = run("qpdf --show-encryption-key --show-encryption " + shq(dir / "sheet.pdf")).output;
    const std::string target = dir / "sheet.pdf";
    // The sheet and a.pdf come with their own keys, b.pdf with the key of c.pdf, and c.pdf with
    // none. A wrong or absent key must not stop the merge.
    ASSERT_EQ(MergePDF({{target, sheet}, {dir / "a.pdf", a}, {dir / "b.pdf", c}, {dir / "c.pdf"}}, target), target);
    ASSERT_EQ(pageCount(target), 4);
    const char* texts[] = {"Upload summary sheet", "Report A totals", "Report B totals", "Report C totals"};
    for (int page = 1; page <= 4; ++page)
        EXPECT_NE(pageText(target, page).find(texts[page - 1]), std::string::npos) << page;
    EXPECT_EQ(run("qpdf --check " + shq(target)).status, 0);
    const std::string shown = run("qpdf --show-encryption-key --show-encryption " + shq(target)).output;
    for (const char* line : {"R = 6\n", "P = -4\n", "User password = \n", "file encryption method: AESv3\n"})
        EXPECT_NE(shown.find(line), std::string::npos) << line << shown;
    // Cuts out the line from its label up to the newline, or answers an empty string when the
    // label isn't there.
    const auto keyLine = [](const std::string& text) {
        const auto at = text.find("Encryption key = ");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    // Guards the next check: if qpdf printed no key for either file, two empty strings would
    // compare as equal.
    EXPECT_FALSE(keyLine(keyOfSheet).empty());
    EXPECT_EQ(keyLine(shown), keyLine(keyOfSheet));
}

TEST(MergePDF, AFailureLeavesTheTargetAsItWas) {
    ScratchDir dir;
    ASSERT_EQ(makePdf(dir, dir / "summary.pdf", {{"Summary sheet"}}), 0);
    const std::string target = dir / "summary.pdf";
    const auto before = std::filesystem::file_size(target);
    // The first file is readable and the second doesn't exist, so the target may not be touched
    // until the whole list has been read.
    EXPECT_EQ(MergePDF({{target}, {dir / "missing.pdf"}}, target), "");
    // An empty list is a failure too; it doesn't produce an empty PDF.
    EXPECT_EQ(MergePDF({}, target), "");
    EXPECT_EQ(std::filesystem::file_size(target), before);
    EXPECT_EQ(pageCount(target), 1);
    // A failed merge must leave no work file behind in the folder.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"summary.pdf"});
}

}  // namespace
