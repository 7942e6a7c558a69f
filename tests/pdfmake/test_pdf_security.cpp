// Files the creation library encrypts itself (AES 256-bit), read back by real readers.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pdfmake/pdfmake.h"
#include "tests/pdfmake/pdf_fixture.h"

using namespace kel::pdfmake;
using kel::testpdf::pageText;
using kel::testpdf::run;
using kel::testpdf::ScratchDir;
using kel::testpdf::shq;

namespace {

struct SecurityCase {
    const char* name;
    std::int32_t level;
    std::uint32_t permissions;
    const char* user;   // as the callers pass it: UTF-8, or CP1252 from a host that speaks it
    const char* owner;
    const char* userUtf8;  // what a reader is given to open it
    std::vector<const char*> shown;  // lines of qpdf --show-encryption
};

// A page with two texts, a non-ASCII title, the case's security; written, then read as a user.
TEST(PdfSecurity, WrittenFilesOpenAsAskedAndReadTheSame) {
    const SecurityCase cases[] = {
        {"open", 0, 0, "", "", "", {"File is not encrypted"}},
        {"aes-empty-user", 3, 0xFFFFFFFCu, "", "", "",
         {"R = 6", "P = -4", "extract for any purpose: allowed", "print high resolution: allowed",
          "modify document assembly: allowed", "stream encryption method: AESv3",
          "string encryption method: AESv3", "file encryption method: AESv3"}},
        {"aes-user-password", 3, 0xFFFFFFFCu, "s\xE9same 1099", "owner secret", "s\xC3\xA9same 1099",
         {"R = 6", "P = -4", "modify anything: allowed", "stream encryption method: AESv3"}},
        // Typed as UTF-8, the text itself is the password (never read as CP1252 and encoded again).
        {"aes-utf8-password", 3, 0xFFFFFFFCu, "P\xC3\xA4ssw\xC3\xB6rd\xE2\x82\xAC", "owner secret",
         "P\xC3\xA4ssw\xC3\xB6rd\xE2\x82\xAC", {"R = 6", "stream encryption method: AESv3"}},
        // Printing only (bits 3 and 12; 7 and 8 are reserved); accessibility is always granted.
        {"aes-print-only", 3, 0xFFFFF8C4u, "", "own-Xy9", "",
         {"R = 6", "P = -1340", "print low resolution: allowed", "print high resolution: allowed",
          "extract for accessibility: allowed", "extract for any purpose: not allowed",
          "modify document assembly: not allowed", "modify forms: not allowed", "modify annotations: not allowed",
          "modify other: not allowed"}},
    };
    ScratchDir dir;
    const std::string wmf = dir / "page.wmf";
    kel::testpdf::writePage(wmf, {"Form 1099-MISC totals", "Grand total 12,345.67"});
    for (const SecurityCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t doc = 0;
        ASSERT_EQ(PDM_NewDocumentEx(&doc, 0), PDM_OK);
        ASSERT_EQ(PDM_SetDocumentInfoA(doc, 0, "Zo\xC3\xAB's totals"), PDM_OK);
        ASSERT_EQ(PDM_SetSecurityA(doc, c.level, c.level == 3 ? 256 : 0, static_cast<std::int32_t>(c.permissions),
                                   c.user, c.owner),
                  PDM_OK);
        const std::int32_t image = kel::testpdf::loadImage(doc, wmf);
        ASSERT_GT(image, 0);
        std::int32_t page = 0;
        ASSERT_EQ(PDM_AddPage(doc, 612, 792, &page), PDM_OK);
        ASSERT_EQ(PDM_PlaceImage(page, image, 0, 792, 612, 792), PDM_OK);
        ASSERT_EQ(PDM_EndPage(page), PDM_OK);
        const std::string pdf = dir / (std::string(c.name) + ".pdf");
        ASSERT_EQ(PDM_WriteDocumentExA(doc, pdf.c_str(), 4096, 0, ""), PDM_OK);
        PDM_ReleaseDocument(doc);

        const std::string pw = *c.userUtf8 ? " -upw " + shq(c.userUtf8) : "";
        const std::string qpw = *c.userUtf8 ? " --password=" + shq(c.userUtf8) : "";
        const auto check = run("qpdf --check" + qpw + " " + shq(pdf));
        EXPECT_EQ(check.status, 0) << check.output;
        const std::string shown = run("qpdf --show-encryption" + qpw + " " + shq(pdf)).output;
        for (const char* line : c.shown) EXPECT_NE(shown.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << shown;

        const std::string text = pageText(pdf, 1, c.userUtf8);
        EXPECT_NE(text.find("Form 1099-MISC totals"), std::string::npos) << text;
        EXPECT_NE(text.find("Grand total 12,345.67"), std::string::npos) << text;
        const auto info = run("pdfinfo" + pw + " " + shq(pdf)).output;
        EXPECT_NE(info.find("Title:           Zo\xC3\xAB's totals\n"), std::string::npos) << info;
        const auto png = run("pdftoppm -r 20 -png" + pw + " " + shq(pdf) + " " + shq(dir / "shown"));
        EXPECT_EQ(png.status, 0) << png.output;

        // Decrypted by another reader, the same text.
        const std::string plain = dir / "plain.pdf";
        ASSERT_EQ(run("qpdf --decrypt" + qpw + " " + shq(pdf) + " " + shq(plain)).status, 0);
        EXPECT_EQ(pageText(plain, 1), text);
        std::filesystem::remove(plain);

        if (*c.userUtf8) {
            // Without its user password it opens for no reader; the owner password opens it too.
            EXPECT_NE(run("pdftotext " + shq(pdf) + " -").status, 0);
            EXPECT_NE(run("qpdf --check " + shq(pdf)).status, 0);
            EXPECT_EQ(run("qpdf --check --password=" + shq(c.owner) + " " + shq(pdf)).status, 0);
        }
    }
}

TEST(PdfSecurity, RefusesWhatItCannotWrite) {
    ScratchDir dir;
    std::int32_t doc = 0;
    ASSERT_EQ(PDM_NewDocumentEx(&doc, 0), PDM_OK);
    EXPECT_EQ(PDM_SetSecurityA(doc + 1000, 3, 256, -4, "", ""), PDM_E_HANDLE);
    EXPECT_EQ(PDM_SetSecurityA(doc, 1, 128, -4, "", ""), PDM_E_UNSUPPORTED);  // RC4
    EXPECT_EQ(PDM_SetSecurityA(doc, 2, 128, -4, "", ""), PDM_E_UNSUPPORTED);  // AES 128-bit
    EXPECT_EQ(PDM_SetSecurityA(doc, 3, 128, -4, "", ""), PDM_E_UNSUPPORTED);
    const std::string tooLong(256, 'x');
    EXPECT_EQ(PDM_SetSecurityA(doc, 3, 256, -4, tooLong.c_str(), ""), PDM_E_ARGUMENT);
    EXPECT_EQ(PDM_SetSecurityA(doc, 3, 256, -4, "", tooLong.c_str()), PDM_E_ARGUMENT);
    EXPECT_EQ(PDM_SetSecurityA(doc, 3, 256, -4, "u", "o"), PDM_OK);
    const std::string wmf = dir / "page.wmf";
    kel::testpdf::writePage(wmf, {"one"});
    const std::int32_t image = kel::testpdf::loadImage(doc, wmf);
    std::int32_t page = 0;
    ASSERT_EQ(PDM_AddPage(doc, 612, 792, &page), PDM_OK);
    ASSERT_EQ(PDM_PlaceImage(page, image, 0, 792, 612, 792), PDM_OK);
    ASSERT_EQ(PDM_EndPage(page), PDM_OK);
    // Streams already in the file were encrypted (or not) with what was set before them.
    EXPECT_EQ(PDM_SetSecurityA(doc, 0, 0, 0, "", ""), PDM_E_STATE);
    PDM_ReleaseDocument(doc);
}

}  // namespace
