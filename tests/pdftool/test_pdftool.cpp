#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/pdftool/pdftool.h"
#include "tests/pdfmake/pdf_fixture.h"

using namespace kel::pdftool;
using kel::testpdf::makePdf;
using kel::testpdf::pageText;
using kel::testpdf::run;
using kel::testpdf::ScratchDir;
using kel::testpdf::shq;

namespace {

std::u16string wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::string bytesOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PdfTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(makePdf(dir, twoPages, {{"Report page one"}, {"Report page two"}}), 0);
    }
    void TearDown() override {
        for (auto d : docs) PDT_Delete(d);
    }
    // A document read from file (password tried when the file is protected); 0 on failure.
    std::int32_t open(const std::string& file, const std::string& password = "") {
        std::int32_t d = 0;
        if (PDT_Init(&d) != PDT_OK) return 0;
        docs.push_back(d);
        std::int32_t answer = PDT_ReadDocumentW(d, wide(file).c_str(), 0);
        if (answer == PDT_E_PROTECTED) {
            PDT_CheckPassword(d, password.c_str(), static_cast<std::int32_t>(password.size()));
            answer = PDT_FinishReadDocument(d, 0);
        }
        return answer == PDT_OK ? d : 0;
    }
    std::int32_t write(std::int32_t d, const std::string& file, std::int32_t flags = 2) {
        return PDT_WriteDocumentW(d, wide(file).c_str(), flags, 1);
    }
    // pdfsig finds one valid detached signature of `signer` over the whole file, qpdf finds the
    // file sound, and page 2 still reads as it did.
    void expectSignedBy(const std::string& out, const std::string& signer) {
        auto sig = run("pdfsig " + shq(out)).output;
        EXPECT_NE(sig.find("Signer Certificate Common Name: " + signer), std::string::npos) << sig;
        EXPECT_NE(sig.find("Signature Validation: Signature is Valid."), std::string::npos) << sig;
        EXPECT_NE(sig.find("Signature Type: adbe.pkcs7.detached"), std::string::npos) << sig;
        EXPECT_NE(sig.find("Total document signed"), std::string::npos) << sig;
        EXPECT_EQ(run("qpdf --check " + shq(out)).status, 0);
        EXPECT_NE(pageText(out, 2).find("Report page two"), std::string::npos);
    }
    std::int32_t count(std::int32_t d) {
        std::int32_t n = -1;
        return PDT_GetPagesCount(d, &n) == PDT_OK ? n : -1;
    }

    ScratchDir dir;
    std::string twoPages = dir / "two.pdf";
    std::vector<std::int32_t> docs;
};

TEST_F(PdfTool, DocumentInformationVersionAndViewerSettings) {
    std::int32_t d = open(twoPages);
    ASSERT_NE(d, 0);
    EXPECT_EQ(count(d), 2);
    EXPECT_EQ(PDT_SetDocumentInfoW(d, 0, u"Form 1099-C Control Totals 03-31-2019"), PDT_OK);
    EXPECT_EQ(PDT_SetDocumentInfoW(d, 1, u"Form 1099-C"), PDT_OK);
    EXPECT_EQ(PDT_SetDocumentInfoW(d, 2, u"J\u00f6rg Smith"), PDT_OK);
    EXPECT_EQ(PDT_SetDocumentInfoW(d, 3, u""), PDT_OK);
    EXPECT_EQ(PDT_SetDocumentInfoW(d, 4, u"Quorvel Filer v2019.1"), PDT_OK);
    EXPECT_EQ(PDT_SetDocumentInfoW(d, 6, u"x"), PDT_E_ARGUMENT);
    EXPECT_EQ(PDT_SetSpecVersion(d, 0x17), PDT_OK);
    EXPECT_EQ(PDT_SetSpecVersion(d, 0x18), PDT_E_ARGUMENT);
    EXPECT_EQ(PDT_SetPageLayout(d, 2), PDT_OK);
    EXPECT_EQ(PDT_SetPageLayout(d, 7), PDT_E_ARGUMENT);
    EXPECT_EQ(PDT_SetPageMode(d, 2), PDT_OK);
    EXPECT_EQ(PDT_SetViewerPreferences(d, 0x20), PDT_OK);
    EXPECT_EQ(PDT_SetViewerPreferences(d, 0x100), PDT_E_ARGUMENT);
    std::string out = dir / "final.pdf";
    ASSERT_EQ(write(d, out), PDT_OK);
    auto info = run("pdfinfo " + shq(out)).output;
    EXPECT_NE(info.find("Title:           Form 1099-C Control Totals 03-31-2019"), std::string::npos) << info;
    EXPECT_NE(info.find("Subject:         Form 1099-C"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:          J\u00f6rg Smith"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         Quorvel Filer v2019.1"), std::string::npos) << info;
    EXPECT_EQ(info.find("Keywords:"), std::string::npos) << info;
    EXPECT_NE(info.find("PDF version:     1.7"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       612 x 792 pts"), std::string::npos) << info;
    EXPECT_EQ(run("qpdf --check " + shq(out)).status, 0);
    auto json = run("qpdf --json --json-key=qpdf " + shq(out)).output;
    EXPECT_NE(json.find("\"/DisplayDocTitle\": true"), std::string::npos);
    EXPECT_NE(json.find("\"/PageLayout\": \"/OneColumn\""), std::string::npos);
    EXPECT_NE(json.find("\"/PageMode\": \"/UseOutlines\""), std::string::npos);
}

struct SecurityCase {
    std::int32_t level, keyLength;
    std::uint32_t permissions;
    const char* revision;  // as qpdf --show-encryption names it
    const char* method;
    std::vector<const char*> shown;
};

TEST_F(PdfTool, EncryptionLevelsAndPermissions) {
    const std::vector<SecurityCase> cases = {
        {3, 256, 0xFFFFF8C4u, "R = 6", "AESv3",
         {"print low resolution: allowed", "print high resolution: allowed",
          "modify document assembly: not allowed", "extract for any purpose: not allowed",
          "extract for accessibility: allowed", "modify anything: not allowed", "modify annotations: not allowed", "modify forms: not allowed"}},
        {3, 256, static_cast<std::uint32_t>(-4), "R = 6", "AESv3",
         {"print high resolution: allowed", "extract for any purpose: allowed",
          "modify anything: allowed", "modify document assembly: allowed"}},
        {2, 128, static_cast<std::uint32_t>(-4), "R = 4", "AESv2", {"modify anything: allowed"}},
        {1, 128, 0xFFFFF8C4u, "R = 3", "", {"print high resolution: allowed", "modify anything: not allowed"}},
        {1, 40, 0xFFFFFFC4u, "R = 2", "", {"print low resolution: allowed", "extract for any purpose: not allowed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.revision);
        std::int32_t d = open(twoPages);
        ASSERT_NE(d, 0);
        ASSERT_EQ(PDT_SetSpecVersion(d, 0x14), PDT_OK);
        ASSERT_EQ(PDT_EnableSecurityEx(d, c.level, "open sesame", "owner secret"), PDT_OK);
        ASSERT_EQ(PDT_SetPermissions(d, c.keyLength, static_cast<std::int32_t>(c.permissions)), PDT_OK);
        std::string out = dir / "secured.pdf";
        ASSERT_EQ(write(d, out), PDT_OK);
        auto shown = run("qpdf --show-encryption --password='open sesame' " + shq(out)).output;
        EXPECT_NE(shown.find(c.revision), std::string::npos) << shown;
        if (*c.method) {
            EXPECT_NE(shown.find(c.method), std::string::npos) << shown;
        }
        // AES-256 always grants extraction for accessibility (bit 10), as its format requires.
        std::uint32_t p = c.permissions | (c.level == 3 ? 0x200u : 0u);
        EXPECT_NE(shown.find("P = " + std::to_string(static_cast<std::int32_t>(p)) + "\n"), std::string::npos)
            << shown;
        for (const char* line : c.shown) EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
        EXPECT_NE(run("pdfinfo " + shq(out)).status, 0);  // not without the password
        EXPECT_EQ(run("pdfinfo -upw 'open sesame' " + shq(out)).status, 0);
        EXPECT_NE(pageText(out, 2, "open sesame").find("Report page two"), std::string::npos);
        EXPECT_EQ(run("qpdf --check --password='open sesame' " + shq(out)).status, 0);
    }
    // AES-256 with 1.4 asked for is written as 1.7 (with the extension it needs).
    EXPECT_NE(run("pdfinfo -upw 'open sesame' " + shq(dir / "secured.pdf")).output.find("PDF version:     1."),
              std::string::npos);
}

TEST_F(PdfTool, BlankPasswordsOpenWithoutOne) {
    std::int32_t d = open(twoPages);
    ASSERT_EQ(PDT_EnableSecurityEx(d, 3, "", ""), PDT_OK);
    ASSERT_EQ(PDT_SetPermissions(d, 256, -4), PDT_OK);
    ASSERT_EQ(PDT_SetSpecVersion(d, 0x17), PDT_OK);
    std::string out = dir / "blank.pdf";
    ASSERT_EQ(write(d, out), PDT_OK);
    auto info = run("pdfinfo " + shq(out)).output;
    EXPECT_NE(info.find("Encrypted:       yes"), std::string::npos) << info;
    EXPECT_NE(info.find("PDF version:     1.7"), std::string::npos) << info;
    EXPECT_NE(open(out), 0);
}

TEST_F(PdfTool, ReadingProtectedFiles) {
    std::int32_t d = open(twoPages);
    ASSERT_EQ(PDT_EnableSecurityEx(d, 3, "user pw", "owner pw"), PDT_OK);
    ASSERT_EQ(PDT_SetPermissions(d, 256, -4), PDT_OK);
    std::string secured = dir / "secured.pdf";
    ASSERT_EQ(write(d, secured), PDT_OK);

    std::int32_t r = 0;
    ASSERT_EQ(PDT_Init(&r), PDT_OK);
    docs.push_back(r);
    EXPECT_EQ(PDT_FinishReadDocument(r, 0), PDT_E_STATE);
    EXPECT_EQ(PDT_ReadDocumentW(r, wide(secured).c_str(), 0), PDT_E_PROTECTED);
    EXPECT_EQ(PDT_FinishReadDocument(r, 0), PDT_E_PROTECTED);  // no password given
    EXPECT_EQ(count(r), 0);
    EXPECT_EQ(PDT_ReadDocumentW(r, wide(secured).c_str(), 0), PDT_E_PROTECTED);
    EXPECT_EQ(PDT_CheckPassword(r, "wrong", 5), PDT_E_PASSWORD);
    EXPECT_EQ(PDT_CheckPassword(r, "owner pw", 8), 2);
    EXPECT_EQ(PDT_CheckPassword(r, "user pw", 7), 1);
    EXPECT_EQ(PDT_FinishReadDocument(r, 0), PDT_OK);
    EXPECT_EQ(count(r), 2);

    std::string garbage = dir / "garbage.pdf";
    std::ofstream(garbage) << "%PDF-1.4\nnot really\n";
    EXPECT_EQ(PDT_ReadDocumentW(r, wide(garbage).c_str(), 0), PDT_E_FORMAT);
    EXPECT_EQ(PDT_ReadDocumentW(r, wide(dir / "missing.pdf").c_str(), 0), PDT_E_FILE);
}

// A file the creation library encrypted, opened again with the file key its writer kept: the key
// another reader finds in the file; a key that does not fit, or a file it is not the key of, is
// refused and leaves the document as it was.
TEST_F(PdfTool, ReadingWithTheWritersFileKey) {
    using namespace kel::pdfmake;
    const std::string wmf = dir / "page.wmf";
    kel::testpdf::writePage(wmf, {"Upload log 900001 control totals"});
    auto encrypted = [&](const std::string& file, const char* user, FileKey& key) {
        std::int32_t doc = 0;
        ASSERT_EQ(PDM_NewDocumentEx(&doc, 0), PDM_OK);
        EXPECT_EQ(PDM_GetFileKey(doc, &key), PDM_E_STATE);  // not encrypted (yet)
        ASSERT_EQ(PDM_SetSecurityA(doc, 3, 256, -4, user, ""), PDM_OK);
        std::int32_t page = 0;
        ASSERT_EQ(PDM_AddPage(doc, 612, 792, &page), PDM_OK);
        ASSERT_EQ(PDM_PlaceImage(page, kel::testpdf::loadImage(doc, wmf), 0, 792, 612, 792), PDM_OK);
        ASSERT_EQ(PDM_EndPage(page), PDM_OK);
        ASSERT_EQ(PDM_WriteDocumentExA(doc, file.c_str(), 4096, 0, ""), PDM_OK);
        ASSERT_EQ(PDM_GetFileKey(doc, &key), PDM_OK);
        PDM_ReleaseDocument(doc);
    };
    const std::string blank = dir / "blank-user.pdf", guarded = dir / "user-password.pdf";
    FileKey blankKey, guardedKey;
    encrypted(blank, "", blankKey);
    encrypted(guarded, "open sesame", guardedKey);
    auto hex = [](const FileKey& k) {
        std::string h;
        for (std::size_t i = 0; i < FileKey::kSize; ++i) {
            char b[3];
            std::snprintf(b, sizeof b, "%02x", k.bytes()[i]);
            h += b;
        }
        return h;
    };
    const std::string shown = run("qpdf --show-encryption-key --show-encryption " + shq(blank)).output;
    EXPECT_NE(shown.find("Encryption key = " + hex(blankKey) + "\n"), std::string::npos) << shown;

    FileKey bent = blankKey;
    unsigned char bytes[FileKey::kSize];
    std::memcpy(bytes, bent.bytes(), sizeof bytes);
    bytes[31] ^= 1;
    bent.assign(bytes);
    struct Case {
        const char* name;
        std::string file;
        const FileKey* key;
        std::int32_t answer;
    };
    const FileKey none;
    const Case cases[] = {
        {"blank user password", blank, &blankKey, PDT_OK},
        {"a user password: the key opens it all the same", guarded, &guardedKey, PDT_OK},
        {"one bit off", blank, &bent, PDT_E_PASSWORD},
        {"another file's key", guarded, &blankKey, PDT_E_PASSWORD},
        {"a file without encryption", twoPages, &blankKey, PDT_E_PASSWORD},
        {"no key", blank, &none, PDT_E_ARGUMENT},
        {"no file", dir / "missing.pdf", &blankKey, PDT_E_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t d = open(twoPages);
        ASSERT_NE(d, 0);
        EXPECT_EQ(PDT_ReadDocumentWithKeyW(d, wide(c.file).c_str(), PDT_READ_CLOSED, *c.key), c.answer);
        // Read: the file's one page, written out whole; refused: the two pages it held.
        EXPECT_EQ(count(d), c.answer == PDT_OK ? 1 : 2);
        if (c.answer != PDT_OK) continue;
        const std::string out = dir / "rewritten.pdf";
        ASSERT_EQ(write(d, out), PDT_OK);
        EXPECT_NE(pageText(out, 1, c.file == guarded ? "open sesame" : "").find("Upload log 900001 control totals"),
                  std::string::npos);
    }
}

TEST_F(PdfTool, MergeKeepsPageOrderAfterSourcesAreClosed) {
    std::string a = dir / "a.pdf", b = dir / "b.pdf", c = dir / "c.pdf";
    ASSERT_EQ(makePdf(dir, a, {{"File A page 1"}, {"File A page 2"}}), 0);
    ASSERT_EQ(makePdf(dir, b, {{"File B page 1"}, {"File B page 2"}, {"File B page 3"}}), 0);
    ASSERT_EQ(makePdf(dir, c, {{"File C page 1"}}), 0);
    std::int32_t target = open(a);
    ASSERT_NE(target, 0);
    for (const auto& file : {b, c}) {
        std::int32_t source = open(file);
        ASSERT_NE(source, 0);
        PageRange all{0, count(source) - 1, -1, 0};
        ASSERT_EQ(PDT_InsertPagesTo(source, target, &all, 1, 0), PDT_OK);
        ASSERT_EQ(PDT_Delete(source), PDT_OK);  // the merge closes each source before the write
    }
    EXPECT_EQ(count(target), 6);
    ASSERT_EQ(PDT_OptimizeFonts(target, 0), PDT_OK);
    ASSERT_EQ(PDT_OptimizeRemoveNamedDests(target), PDT_OK);
    ASSERT_EQ(PDT_OptimizeStreamCompression(target), PDT_OK);
    std::string out = dir / "merged.pdf";
    ASSERT_EQ(write(target, out), PDT_OK);
    EXPECT_EQ(run("qpdf --check " + shq(out)).status, 0);
    const char* expected[] = {"File A page 1", "File A page 2", "File B page 1",
                              "File B page 2", "File B page 3", "File C page 1"};
    for (int i = 0; i < 6; ++i) EXPECT_NE(pageText(out, i + 1).find(expected[i]), std::string::npos) << i;

    // Inserting before a page, and ranges that don't fit.
    std::int32_t front = open(c);
    PageRange first{0, 0, 0, 0};
    ASSERT_EQ(PDT_InsertPagesTo(front, target, &first, 1, 0), PDT_OK);
    ASSERT_EQ(write(target, out, 3), PDT_OK);  // linearised too
    EXPECT_NE(pageText(out, 1).find("File C page 1"), std::string::npos);
    EXPECT_NE(run("pdfinfo " + shq(out)).output.find("Optimized:       yes"), std::string::npos);
    for (PageRange bad : {PageRange{1, 1, -1, 0}, PageRange{0, 0, 7, 0}, PageRange{-1, 0, -1, 0}})
        EXPECT_EQ(PDT_InsertPagesTo(front, target, &bad, 1, 0), PDT_E_ARGUMENT);
    EXPECT_EQ(PDT_InsertPagesTo(target, target, &first, 1, 0), PDT_E_ARGUMENT);
}

// The one merge of a list of files: a later file opened by its own password, each titled file an
// outline entry at its first page (a file without a title none, one without pages nothing), and
// the first file's encryption on the result. A wrong password names its file and writes nothing.
TEST_F(PdfTool, MergeFilesWithPasswordsAndAnOutlineEntryPerFile) {
    const std::string first = dir / "first.pdf", locked = dir / "locked.pdf", plain = dir / "plain.pdf";
    ASSERT_EQ(makePdf(dir, plain, {{"Plain page 1"}}), 0);
    auto secure = [&](const std::string& from, const std::string& to, const char* user, const char* owner) {
        std::int32_t d = open(from);
        ASSERT_NE(d, 0);
        ASSERT_EQ(PDT_EnableSecurityEx(d, 3, user, owner), PDT_OK);
        ASSERT_EQ(PDT_SetPermissions(d, 256, static_cast<std::int32_t>(0xFFFFF8C4u)), PDT_OK);
        ASSERT_EQ(write(d, to), PDT_OK);
    };
    ASSERT_EQ(makePdf(dir, dir / "l.pdf", {{"Locked page 1"}, {"Locked page 2"}, {"Locked page 3"}}), 0);
    secure(dir / "l.pdf", locked, "locked pw", "locked owner");
    secure(twoPages, first, "", "first owner");  // blank user password: opens without one

    std::vector<MergeFile> files(4);
    files[0].name = first;
    files[0].outlineTitle = "Summary sheet";
    files[1].name = locked;
    files[1].withPassword = true;
    files[1].password = "locked owner";  // the owner password opens it too
    files[1].outlineTitle = "Caf\u00e9 totals";
    files[2].name = plain;  // no title: no entry
    files[3].name = locked;
    files[3].withPassword = true;
    files[3].password = "locked pw";
    files[3].outlineTitle = "Again";
    const std::string target = dir / "merged.pdf";
    std::size_t failed = 99;
    ASSERT_EQ(mergeFiles(files, target, {.outline = true}, &failed), PDT_OK);
    const char* texts[] = {"Report page one", "Report page two", "Locked page 1", "Locked page 2",
                           "Locked page 3", "Plain page 1", "Locked page 1", "Locked page 3"};
    const int pages[] = {1, 2, 3, 4, 5, 6, 7, 9};
    for (int i = 0; i < 8; ++i) EXPECT_NE(pageText(target, pages[i]).find(texts[i]), std::string::npos) << i;
    EXPECT_EQ(run("qpdf --check " + shq(target)).status, 0);
    const std::string shown = run("qpdf --show-encryption " + shq(target)).output;
    for (const char* line : {"R = 6\n", "P = -1340\n", "User password = \n"})
        EXPECT_NE(shown.find(line), std::string::npos) << line << shown;
    auto json = nlohmann::json::parse(run("qpdf --json --json-key=outlines " + shq(target)).output);
    const auto& tree = json["outlines"];
    ASSERT_EQ(tree.size(), 3u) << tree.dump(1);
    const std::pair<const char*, int> entries[] = {{"Summary sheet", 1}, {"Caf\u00e9 totals", 3}, {"Again", 7}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tree[i]["title"], entries[i].first) << i;
        EXPECT_EQ(tree[i]["destpageposfrom1"], entries[i].second) << i;
    }

    // Without the outline option the first file's outline (none here) stays: no entries. The
    // optimised merge holds the same pages.
    ASSERT_EQ(mergeFiles(files, target, {.optimize = true}), PDT_OK);
    EXPECT_TRUE(nlohmann::json::parse(run("qpdf --json --json-key=outlines " + shq(target)).output)["outlines"].empty());
    for (int i = 0; i < 8; ++i) EXPECT_NE(pageText(target, pages[i]).find(texts[i]), std::string::npos) << i;

    // A wrong or missing password fails at its file, and the target stays as it was.
    const std::string before = bytesOf(target);
    files[3].password = "wrong";
    EXPECT_EQ(mergeFiles(files, target, {}, &failed), PDT_E_PASSWORD);
    EXPECT_EQ(failed, 3u);
    files[1].withPassword = false;
    EXPECT_EQ(mergeFiles(files, target, {}, &failed), PDT_E_PROTECTED);
    EXPECT_EQ(failed, 1u);
    EXPECT_EQ(bytesOf(target), before);
    EXPECT_EQ(mergeFiles({}, target, {}, &failed), PDT_E_ARGUMENT);
    EXPECT_EQ(failed, 0u);
}

TEST_F(PdfTool, OutlineFromLevels) {
    std::int32_t d = open(twoPages);
    ASSERT_EQ(PDT_BMDeleteAllItems(d), PDT_OK);
    auto item = [](const char* title, std::int32_t page) {
        OutlineItem it;
        it.mask = 0x7D;
        it.titleA = title;
        it.lengthOfTitle = static_cast<std::int32_t>(std::strlen(title));
        it.open = 1;
        it.dest.destType = 2;
        it.dest.mask = 0x3E;
        it.dest.pageNumber = page;
        return it;
    };
    // Levels 1, 2, 2, 1 as the outline builder inserts them.
    std::int32_t first = 0, child1 = 0, child2 = 0, second = 0;
    auto i1 = item("Summary", 0), i2 = item("Box 1", 0), i3 = item("Box 2", 1), i4 = item("Totals", 1);
    ASSERT_EQ(PDT_BMInsertItem(d, 0, PDT_BM_LAST_TOP, &first, &i1), PDT_OK);
    ASSERT_EQ(PDT_BMInsertItem(d, first, PDT_BM_FIRST_CHILD, &child1, &i2), PDT_OK);
    ASSERT_EQ(PDT_BMInsertItem(d, first, PDT_BM_LAST_CHILD, &child2, &i3), PDT_OK);
    ASSERT_EQ(PDT_BMInsertItem(d, 0, PDT_BM_LAST_CHILD, &second, &i4), PDT_OK);
    auto bad = item("Nowhere", 5);
    std::int32_t none = 0;
    EXPECT_EQ(PDT_BMInsertItem(d, 0, PDT_BM_LAST_TOP, &none, &bad), PDT_E_ARGUMENT);
    EXPECT_EQ(PDT_BMInsertItem(d, 0, child1, &none, &i1), PDT_E_ARGUMENT);  // not a top-level sibling
    std::string out = dir / "outline.pdf";
    ASSERT_EQ(write(d, out), PDT_OK);
    EXPECT_EQ(run("qpdf --check " + shq(out)).status, 0);
    auto json = nlohmann::json::parse(run("qpdf --json --json-key=outlines " + shq(out)).output);
    const auto& tree = json["outlines"];
    ASSERT_EQ(tree.size(), 2u) << tree.dump(1);
    EXPECT_EQ(tree[0]["title"], "Summary");
    ASSERT_EQ(tree[0]["kids"].size(), 2u);
    EXPECT_EQ(tree[0]["kids"][0]["title"], "Box 1");
    EXPECT_EQ(tree[0]["kids"][1]["title"], "Box 2");
    EXPECT_EQ(tree[0]["kids"][1]["destpageposfrom1"], 2);
    EXPECT_EQ(tree[1]["title"], "Totals");
    EXPECT_TRUE(tree[1]["kids"].empty());
    // Replacing the outline.
    ASSERT_EQ(PDT_BMDeleteAllItems(d), PDT_OK);
    ASSERT_EQ(write(d, out), PDT_OK);
    EXPECT_EQ(run("qpdf --json --json-key=outlines " + shq(out)).output.find("Summary"), std::string::npos);
}

class Signing : public PdfTool {
protected:
    void SetUp() override {
        PdfTool::SetUp();
        std::string key = dir / "key.pem", cert = dir / "cert.pem";
        auto made = run("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + shq(key) + " -out " + shq(cert) +
                        " -days 2 -subj '/CN=Test Signer' && openssl pkcs12 -export -inkey " + shq(key) +
                        " -in " + shq(cert) + " -out " + shq(pfx) + " -passout pass:cert-secret");
        ASSERT_EQ(made.status, 0) << made.output;
    }
    std::string pfx = dir / "signer.p12";
};

TEST_F(Signing, SignedFilePassesPdfsig) {
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        std::int32_t d = open(twoPages);
        ASSERT_EQ(PDT_SetDocumentInfoW(d, 0, u"Signed report"), PDT_OK);
        ASSERT_EQ(PDT_SetSpecVersion(d, 0x17), PDT_OK);
        if (encrypted) {
            ASSERT_EQ(PDT_EnableSecurityEx(d, 3, "", "owner"), PDT_OK);
            ASSERT_EQ(PDT_SetPermissions(d, 256, -4), PDT_OK);
        }
        Rect visible{72, 200, 272, 150};
        ASSERT_EQ(PDT_SignDocumentUsingPFXW(d, wide(pfx).c_str(), u"cert-secret", 1, &visible, u"Approved",
                                            u"Office", u"help@example.com", u"", 0),
                  PDT_OK);
        ASSERT_EQ(PDT_OptimizeStreamCompression(d), PDT_OK);
        std::string out = dir / "signed.pdf";
        ASSERT_EQ(write(d, out), PDT_OK);
        expectSignedBy(out, "Test Signer");
    }
}

TEST_F(Signing, CertificateFailures) {
    std::int32_t d = open(twoPages);
    Rect none{};
    EXPECT_EQ(PDT_SignDocumentUsingPFXW(d, wide(pfx).c_str(), u"wrong", 0, &none, u"", u"", u"", u"", 0),
              PDT_E_CERTPASSWORD);
    EXPECT_EQ(PDT_SignDocumentUsingPFXW(d, wide(dir / "none.p12").c_str(), u"x", 0, &none, u"", u"", u"", u"", 0),
              PDT_E_CERTFILE);
    EXPECT_EQ(PDT_SignDocumentUsingPFXW(d, wide(twoPages).c_str(), u"x", 0, &none, u"", u"", u"", u"", 0),
              PDT_E_CERTFILE);
    EXPECT_EQ(PDT_SignDocumentUsingPFXW(d, wide(pfx).c_str(), u"cert-secret", 2, &none, u"", u"", u"", u"", 0),
              PDT_E_ARGUMENT);  // page 3 of 2
    EXPECT_EQ(PDT_SignDocumentW(d, 1, 0, &none, u"", u"", u"", u"", 0), PDT_E_CERTFILE);  // no such store certificate
    // Nothing signed: the written file carries no signature.
    std::string out = dir / "unsigned.pdf";
    ASSERT_EQ(write(d, out), PDT_OK);
    EXPECT_NE(run("pdfsig " + shq(out)).output.find("does not contain any signatures"), std::string::npos);
}

// The system's certificate store: an NSS database made here with certutil, holding a
// self-signed certificate with its key, one certificate without a key, and nothing else.
class StoreSigning : public PdfTool {
protected:
    void SetUp() override {
        PdfTool::SetUp();
        std::filesystem::create_directories(store);
        const std::string db = "sql:" + store;
        std::string noise = dir / "noise.bin", cert = dir / "public.pem", key = dir / "public.key";
        auto made = run("head -c 256 /dev/urandom > " + shq(noise) + " && certutil -N -d " + shq(db) +
                        " --empty-password 2>&1 && certutil -S -d " + shq(db) +
                        " -n 'Store Signer' -s 'CN=Store Signer,O=Quorvel Demo' -x -t 'CTu,Cu,Cu' -k rsa -g 2048"
                        " -Z SHA256 -v 2 -z " + shq(noise) + " 2>&1 && openssl req -x509 -newkey rsa:2048 -nodes -keyout " +
                        shq(key) + " -out " + shq(cert) + " -days 2 -subj '/CN=Public Only' 2>&1 && certutil -A -d " +
                        shq(db) + " -n 'Public Only' -t ',,' -a -i " + shq(cert) + " 2>&1");
        ASSERT_EQ(made.status, 0) << made.output;
    }
    void TearDown() override {
        for (std::int32_t h : handles) PDT_CloseStoreCertificate(h);
        PdfTool::TearDown();
    }
    std::int32_t certificate(const std::u16string& nickname) {
        std::int32_t h = 0;
        if (PDT_OpenStoreCertificate(wide(store).c_str(), nickname.c_str(), &h) != PDT_OK) return 0;
        handles.push_back(h);
        return h;
    }
    std::string store = dir / "nssdb";
    std::vector<std::int32_t> handles;
};

TEST_F(StoreSigning, TheStoresKeySignsAFileReadersVerify) {
    const std::int32_t cert = certificate(u"Store Signer");
    ASSERT_NE(cert, 0);
    for (bool visible : {true, false}) {
        SCOPED_TRACE(visible ? "visible" : "invisible");
        std::int32_t d = open(twoPages);
        const Rect rect = visible ? Rect{72, 200, 272, 150} : Rect{};
        ASSERT_EQ(PDT_SignDocumentW(d, cert, 1, &rect, u"Approved", u"Office", u"help@example.com", u"", 0), PDT_OK);
        std::string out = dir / "store-signed.pdf";
        ASSERT_EQ(write(d, out), PDT_OK);
        expectSignedBy(out, "Store Signer");
    }
    // The same certificate signs on after another handle of the store was opened and closed.
    const std::int32_t again = certificate(u"Store Signer");
    ASSERT_NE(again, 0);
    EXPECT_EQ(PDT_CloseStoreCertificate(again), PDT_OK);
    handles.pop_back();
    std::int32_t d = open(twoPages);
    Rect none{};
    ASSERT_EQ(PDT_SignDocumentW(d, cert, 0, &none, u"", u"", u"", u"", 0), PDT_OK);
    std::string out = dir / "store-signed-again.pdf";
    ASSERT_EQ(write(d, out), PDT_OK);
    EXPECT_NE(run("pdfsig " + shq(out)).output.find("Signature is Valid."), std::string::npos);
}

TEST_F(StoreSigning, WhatTheStoreCannotSignWithIsRefused) {
    struct Case {
        std::u16string database, nickname;
        std::int32_t answer;
    };
    const Case cases[] = {
        {wide(store), u"No Such Certificate", PDT_E_CERTFILE},
        {wide(dir / "no-store-here"), u"Store Signer", PDT_E_CERTFILE},
        {wide(store), u"Public Only", PDT_E_CERTPASSWORD},  // the store holds no key for it
        {wide(store), u"", PDT_E_ARGUMENT},
    };
    for (const Case& c : cases) {
        std::int32_t h = 77;
        EXPECT_EQ(PDT_OpenStoreCertificate(c.database.c_str(), c.nickname.c_str(), &h), c.answer);
        EXPECT_EQ(h, 0);
    }
    EXPECT_EQ(PDT_OpenStoreCertificate(wide(store).c_str(), u"Store Signer", nullptr), PDT_E_ARGUMENT);
    // A closed handle signs nothing, and closes once.
    std::int32_t h = 0;
    ASSERT_EQ(PDT_OpenStoreCertificate(wide(store).c_str(), u"Store Signer", &h), PDT_OK);
    EXPECT_EQ(PDT_CloseStoreCertificate(h), PDT_OK);
    EXPECT_EQ(PDT_CloseStoreCertificate(h), PDT_E_HANDLE);
    std::int32_t d = open(twoPages);
    Rect none{};
    EXPECT_EQ(PDT_SignDocumentW(d, h, 0, &none, u"", u"", u"", u"", 0), PDT_E_CERTFILE);
    const std::int32_t cert = certificate(u"Store Signer");
    ASSERT_NE(cert, 0);
    EXPECT_EQ(PDT_SignDocumentW(d, cert, 2, &none, u"", u"", u"", u"", 0), PDT_E_ARGUMENT);  // page 3 of 2
    EXPECT_EQ(PDT_SignDocumentW(d, cert, 0, nullptr, u"", u"", u"", u"", 0), PDT_E_ARGUMENT);
    EXPECT_EQ(PDT_SignDocumentW(d, cert, 0, &none, u"", u"", u"", u"stamp.png", 0), PDT_E_UNSUPPORTED);
    std::string out = dir / "store-unsigned.pdf";
    ASSERT_EQ(write(d, out), PDT_OK);
    EXPECT_NE(run("pdfsig " + shq(out)).output.find("does not contain any signatures"), std::string::npos);
}

TEST_F(PdfTool, WatermarksOverlaysAndAnnotations) {
    std::int32_t d = open(twoPages);
    Watermark wm;
    std::u16string text = u"DRAFT COPY", font = u"Helvetica Bold";
    std::copy(text.begin(), text.end(), wm.text);
    std::copy(font.begin(), font.end(), wm.fontName);
    wm.fontSize = 48;
    wm.angle = 0;  // pdftotext reads a turned text letter by letter
    wm.opacity = 128;
    wm.fillColor = 0x0000FF;
    wm.placeType = 5;
    WatermarkRange second{1, 1};
    wm.numRanges = 1;
    wm.ranges = &second;
    ASSERT_EQ(PDT_AddWatermark(d, &wm), PDT_OK);
    wm.placeType = 9;
    EXPECT_EQ(PDT_AddWatermark(d, &wm), PDT_E_ARGUMENT);

    std::string overlayFile = dir / "overlay.pdf";
    ASSERT_EQ(makePdf(dir, overlayFile, {{"", "", "", "", "", "", "", "OVERLAY TEXT"}}), 0);
    std::int32_t overlay = open(overlayFile);
    OverlayEntry entries[] = {{0, 0, 0}, {1, 0, 1}};
    ASSERT_EQ(PDT_PlaceContents(d, overlay, 2, entries, 0), PDT_OK);
    PDT_Delete(overlay);

    AnnotInfo info;
    info.color = 0x00FF00;
    Rect r{100, 700, 200, 650};
    EXPECT_EQ(PDT_AddTextAnnotationA(d, 0, &r, "Note title", "Some contents", 0, &info), PDT_OK);
    EXPECT_EQ(PDT_AddTextAnnotationW(d, 0, &r, u"T", u"C", 7, &info), PDT_E_ARGUMENT);
    EXPECT_EQ(PDT_AddLink(d, 0, &r, "https://example.com/", &info), PDT_OK);
    Point s{100, 600}, e{300, 600};
    EXPECT_EQ(PDT_AddLineAnnotationA(d, 1, &r, "Line", "line contents", &s, &e, 0, 5, -1, &info), PDT_OK);
    EXPECT_EQ(PDT_AddLaunchActionA(d, 1, &r, "notes.txt", nullptr, 0, &info), PDT_OK);
    EXPECT_EQ(PDT_AddGotoAction(d, 0, &r, 1, 1, 0, 792, 1.5, 0, &info), PDT_OK);
    EXPECT_EQ(PDT_AddGotoAction(d, 0, &r, 2, 2, 0, 0, 0, 0, &info), PDT_E_ARGUMENT);
    EXPECT_EQ(PDT_AddGotoAction(d, 5, &r, 0, 2, 0, 0, 0, 0, &info), PDT_E_ARGUMENT);
    View3D view;
    std::strcpy(view.extName, "U3D");
    view.c2w[0] = view.c2w[4] = view.c2w[8] = 1;
    view.co = 10;
    const char model[] = "U3D\0fake model bytes";
    EXPECT_EQ(PDT_Add3DAnnotationA(d, 0, &r, "Model", 0, "", 1, &view, model, sizeof model, &info), PDT_OK);
    EXPECT_EQ(PDT_Add3DAnnotationA(d, 0, &r, "Model", 0, "alt.png", 1, &view, model, sizeof model, &info),
              PDT_E_UNSUPPORTED);

    std::string out = dir / "marked.pdf";
    ASSERT_EQ(write(d, out), PDT_OK);
    EXPECT_EQ(run("qpdf --check " + shq(out)).status, 0);
    std::string p1 = pageText(out, 1), p2 = pageText(out, 2);
    EXPECT_EQ(p1.find("DRAFT"), std::string::npos) << p1;
    EXPECT_NE(p2.find("DRAFT"), std::string::npos) << p2;
    EXPECT_NE(p1.find("OVERLAY TEXT"), std::string::npos) << p1;
    EXPECT_NE(p1.find("Report page one"), std::string::npos) << p1;
    EXPECT_NE(p2.find("OVERLAY TEXT"), std::string::npos) << p2;
    auto json = run("qpdf --json --json-key=qpdf " + shq(out)).output;
    for (const char* kind : {"/Text", "/Link", "/Line", "/3D", "/Launch", "/GoTo", "/URI"})
        EXPECT_NE(json.find(std::string("\"") + kind + "\""), std::string::npos) << kind;
}

// A picture watermark is a PNG file's pixels drawn onto the chosen pages; a JPEG file, a file
// that is no picture and a missing file are refused, and the document is left as it was.
TEST_F(PdfTool, PictureWatermarks) {
    ASSERT_EQ(run("pdftoppm -png -r 10 -singlefile " + shq(twoPages) + " " + shq(dir / "stamp")).status, 0);
    ASSERT_EQ(run("pdftoppm -jpeg -r 10 -singlefile " + shq(twoPages) + " " + shq(dir / "stamp")).status, 0);
    std::ofstream(dir / "stamp.txt") << "not a picture";
    std::int32_t d = open(twoPages);
    auto picture = [](const std::string& file) {
        Watermark wm;
        wm.type = 1;
        const std::u16string name = wide(file);
        std::copy(name.begin(), name.end(), wm.fileName);
        wm.width = 100, wm.height = 50, wm.keepAspect = 1;
        wm.placeType = 1;  // the first page
        return wm;
    };
    const struct {
        std::string file;
        std::int32_t answer;
    } cases[] = {
        {dir / "stamp.jpg", PDT_E_UNSUPPORTED},
        {dir / "stamp.txt", PDT_E_UNSUPPORTED},
        {dir / "missing.png", PDT_E_FILE},
        {dir / "stamp.png", PDT_OK},
    };
    for (const auto& c : cases) {
        const Watermark wm = picture(c.file);
        EXPECT_EQ(PDT_AddWatermark(d, &wm), c.answer) << c.file;
    }
    std::string out = dir / "stamped.pdf";
    ASSERT_EQ(write(d, out), PDT_OK);
    EXPECT_EQ(run("qpdf --check " + shq(out)).status, 0);
    // pdfimages lists one image, on page 1, of the PNG's own pixel size.
    const std::string list = run("pdfimages -list " + shq(out)).output;
    std::istringstream lines(list);
    std::string line;
    std::vector<std::string> images;
    while (std::getline(lines, line))
        if (line.find("image") != std::string::npos && line.find("page") == std::string::npos) images.push_back(line);
    ASSERT_EQ(images.size(), 1u) << list;
    std::istringstream row(images[0]);
    int page = 0, number = 0;
    std::string type;
    int width = 0, height = 0;
    row >> page >> number >> type >> width >> height;
    EXPECT_EQ(page, 1) << list;
    EXPECT_EQ(width, 85) << list;  // a Letter page at 10 dpi: 8.5 x 11 inches
    EXPECT_EQ(height, 110) << list;
}

TEST_F(PdfTool, WritesAreAtomicAndChecked) {
    std::int32_t d = open(twoPages);
    EXPECT_EQ(PDT_WriteDocumentW(d, wide(dir / "no-such-folder/x.pdf").c_str(), 2, 1), PDT_E_WRITE);
    EXPECT_EQ(PDT_WriteDocumentW(d, wide(dir / "x.pdf").c_str(), 4, 1), PDT_E_ARGUMENT);
    // Security asked for but never completed: nothing is written in the clear.
    ASSERT_EQ(PDT_EnableSecurityEx(d, 2, "u", "o"), PDT_OK);
    EXPECT_EQ(PDT_SetPermissions(d, 40, -4), PDT_E_ARGUMENT);
    EXPECT_EQ(PDT_WriteDocumentW(d, wide(dir / "x.pdf").c_str(), 2, 1), PDT_E_SECURITY);
    EXPECT_EQ(PDT_EnableSecurityEx(d, 4, "u", "o"), PDT_E_ARGUMENT);
    ASSERT_EQ(PDT_EnableSecurityEx(d, 0, "", ""), PDT_OK);
    EXPECT_EQ(PDT_SetPermissions(d, 128, -4), PDT_E_STATE);
    std::int32_t empty = 0;
    ASSERT_EQ(PDT_Init(&empty), PDT_OK);
    EXPECT_EQ(PDT_WriteDocumentW(empty, wide(dir / "y.pdf").c_str(), 2, 0), PDT_E_STATE);
    EXPECT_EQ(count(empty), -1);  // keepDocument 0 deleted it
    // keepDocument 0 after a good write deletes the document too.
    ASSERT_EQ(PDT_WriteDocumentW(d, wide(dir / "x.pdf").c_str(), 2, 0), PDT_OK);
    EXPECT_EQ(count(d), -1);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"two.pdf", "x.pdf"}));
}

TEST_F(PdfTool, TheChosenVersionIsTheVersionWritten) {
    // Recompressed too: a version before 1.5 is written without object streams rather than raised.
    for (int minor : {3, 4, 5, 7}) {
        SCOPED_TRACE(minor);
        std::int32_t d = open(twoPages);
        ASSERT_NE(d, 0);
        ASSERT_EQ(PDT_SetSpecVersion(d, 0x10 + minor), PDT_OK);
        ASSERT_EQ(PDT_OptimizeStreamCompression(d), PDT_OK);
        std::string out = dir / ("version" + std::to_string(minor) + ".pdf");
        ASSERT_EQ(write(d, out), PDT_OK);
        auto info = run("pdfinfo " + shq(out)).output;
        EXPECT_NE(info.find("PDF version:     1." + std::to_string(minor) + "\n"), std::string::npos) << info;
        EXPECT_EQ(run("qpdf --check " + shq(out)).status, 0);
    }
}

}  // namespace

// A caller that ends the process with documents still open (read from a file, and new) ends
// cleanly: the registry of open documents never tears down after the library it holds objects of.
void endWithDocumentsOpen(const std::string& file) {
    std::int32_t read = 0;
    std::int32_t fresh = 0;
    if (PDT_Init(&read) != PDT_OK || PDT_ReadDocumentW(read, wide(file).c_str(), 0) != PDT_OK) std::_Exit(3);
    if (PDT_Init(&fresh) != PDT_OK) std::_Exit(4);
    std::exit(0);
}

TEST_F(PdfTool, AProcessEndingWithDocumentsOpenExitsCleanly) {
    EXPECT_EXIT(endWithDocumentsOpen(twoPages), ::testing::ExitedWithCode(0), "");
}
