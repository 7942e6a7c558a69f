// The reports' own PDF settings, read back from files the real kelrpt writes: the automatic PDF
// (AES 256-bit, blank passwords, every permission, version 1.7, the viewer shows the document's
// title, no page layout or mode) and Print to PDF with encryption and a password (printing only).
// A change to any of them must show here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/host/run_kelrpt.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

struct SettingsCase {
    const char* name;
    const char* previewAndOutput;  // the job's PreviewMode and OutputMode
    const char* answers;           // the answers file's entries ("" for none); PDF stands for the file
    const char* password;          // the user password a reader gives
    std::vector<const char*> encryption;  // lines of qpdf --show-encryption
};

class PdfSettings : public DemoDatabaseTest {
protected:
    PdfSettings() : DemoDatabaseTest("kel_pdf_settings") {}
};

TEST_F(PdfSettings, TheReportsWriteTheirPdfSettings) {
    const SettingsCase cases[] = {
        // The automatic PDF of an upload-log job: SetSecurity(3, 256, -4, "", "").
        {"automatic PDF", R"("PreviewMode": 0, "OutputMode": 2)", "", "",
         {"R = 6", "P = -4", "User password = ", "extract for accessibility: allowed", "extract for any purpose: allowed",
          "print low resolution: allowed", "print high resolution: allowed", "modify document assembly: allowed",
          "modify forms: allowed", "modify annotations: allowed", "modify other: allowed", "modify anything: allowed",
          "stream encryption method: AESv3", "string encryption method: AESv3", "file encryption method: AESv3"}},
        // Print to PDF from the previewer, 256-bit with a password: permissions 0xFFFFF8C4 (print only).
        {"print to PDF", R"("PreviewMode": 1, "OutputMode": 0)",
         R"({"id": "preview.action", "button": "Print to PDF format"},
            {"id": "report.pdfname", "path": "PDF"},
            {"id": "glo.pdfoptions", "fields": {"Version": "1.7", "Encryption": "256-bit", "UserPassword": "s3cret 1099",
                                                "OpenAfter": "0", "HardCopy": "0"}})",
         "s3cret 1099",
         {"R = 6", "P = -1340", "extract for accessibility: allowed", "extract for any purpose: not allowed",
          "print low resolution: allowed", "print high resolution: allowed", "modify document assembly: not allowed",
          "modify forms: not allowed", "modify annotations: not allowed", "modify other: not allowed",
          "modify anything: not allowed", "stream encryption method: AESv3", "file encryption method: AESv3"}},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = (dir_ / "pdf" / "1098-E Upload Log 22.pdf").string();
        fs::remove(pdf);
        const std::string job = (dir_ / "job.json").string();
        std::ofstream(job) << R"({"ReportMode": 15, "SessionID": 22, "FormType": 6, "UseExtended": 1, "ReportOrder": 25, )"
                           << c.previewAndOutput << R"(, "ValidationMode": 1, "PDFFileName": "1098-E Upload Log 22.pdf"})";
        std::vector<std::string> args = {"--headless"};
        if (*c.answers) {
            std::string answers = c.answers;
            answers.replace(answers.find("\"PDF\""), 5, "\"" + pdf + "\"");
            const std::string file = (dir_ / "answers.json").string();
            std::ofstream(file) << "{\"answers\": [" << answers << "]}";
            args.insert(args.end(), {"--answers", file});
        }
        args.insert(args.end(), {"run", job, "--db", db_, "--pdf-dir", (dir_ / "pdf").string()});
        const kel::test::Run r = runKelrpt(args);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(fs::exists(pdf)) << r.out << r.err;

        const std::string pw = *c.password ? " --password=" + quoted(c.password) : "";
        const std::string shown = readPipe("qpdf --show-encryption" + pw + " " + quoted(pdf) + " 2>&1");
        for (const char* line : c.encryption) EXPECT_NE(shown.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << shown;
        if (*c.password) {
            // Without the password no reader opens it; the owner password is not blank.
            EXPECT_NE(std::system(("qpdf --check " + quoted(pdf) + " >/dev/null 2>&1").c_str()), 0);
        }
        // Version 1.7 with the extension AES 256-bit needs; the viewer shows the title; no page
        // layout and no page mode.
        EXPECT_NE(readPipe("pdfinfo" + std::string(*c.password ? " -upw " + quoted(c.password) : "") + " " + quoted(pdf))
                      .find("PDF version:     1.7\n"),
                  std::string::npos);
        std::smatch root;
        const std::string trailer = readPipe("qpdf --show-object=trailer" + pw + " " + quoted(pdf));
        ASSERT_TRUE(std::regex_search(trailer, root, std::regex(R"(/Root (\d+) 0 R)"))) << trailer;
        const std::string catalog = readPipe("qpdf --show-object=" + root[1].str() + pw + " " + quoted(pdf));
        EXPECT_TRUE(std::regex_search(catalog, std::regex(R"(/ExtensionLevel 8\b)"))) << catalog;
        EXPECT_TRUE(std::regex_search(catalog, std::regex(R"(/ViewerPreferences <<\s*/DisplayDocTitle true\s*>>)"))) << catalog;
        EXPECT_EQ(catalog.find("/PageLayout"), std::string::npos) << catalog;
        EXPECT_EQ(catalog.find("/PageMode"), std::string::npos) << catalog;
    }
}

}  // namespace
}  // namespace kel::test
