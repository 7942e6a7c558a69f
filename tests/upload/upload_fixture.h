#pragma once
// An upload session with three upload logs over two filers, the forms each log selects, and
// helpers that read PDFs back with the real tools (qpdf, pdftotext).
//
//   UpSession 5: class O, task F, upload file "abc.zip" in "/uploads/", 3 logs
//   UpLog 11: filer 1 (Acme Lending), Form 1098-E, forms 1098-E #1, #2
//   UpLog 12: filer 2 (Birchwood Credit Union), Form 1098-E, forms 1098-E #3, #4, #5
//   UpLog 13: filer 1, Form 1099-INT, form 1099-INT #1
// The loop sorts by filer and form type: 11, 13, 12.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dict/builder.h"
#include "tests/reports/report_fixture.h"

namespace kel::test {

struct FixtureLog {
    std::int64_t upLogID;
    std::int64_t filerID;
    int formType;
    const char* table;
    int forms;
};

class UploadTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        dict::DataBuilder b;
        filer1_ = b.addFiler("Acme Lending", "123456789", {{"PCode", std::string("P100")}});
        filer2_ = b.addFiler("Birchwood Credit Union", "987654321", {{"PCode", std::string("P200")}});
        logs_ = {{11, filer1_, 6, "Form1098E", 2}, {12, filer2_, 6, "Form1098E", 3}, {13, filer1_, 8, "Form1099Int", 1}};
        addSession(b, 5, "F", "abc.zip", 3);
        int tin = 100000000;
        for (const FixtureLog& l : logs_) {
            b.add("UpLog", {{"UpLogID", l.upLogID}, {"SessionID", std::int64_t{5}}, {"FilerID", l.filerID},
                            {"FormType", std::int64_t{l.formType}}, {"FormCount", std::int64_t{l.forms}},
                            {"CFSFP", std::int64_t{0}}, {"ZipName", std::string("abc.zip")}});
            for (int k = 0; k < l.forms; ++k)
                b.addForm(l.table, l.filerID, {{"RcpTIN", std::to_string(++tin)}, {"RcpLName", "Name" + std::to_string(tin)},
                                               {"RcpAdd1", std::string("1 Main St")}, {"RcpCity", std::string("Austin")},
                                               {"RcpState", std::string("TX")}, {"RcpZip", std::string("73301")},
                                               {"FormStatus", std::int64_t{20}}, {"UpLogID", l.upLogID},
                                               {"PrintUpLogID", l.upLogID}, {"Box1Amt", std::string("100.00")}});
        }
        dict::GLO::DevMode = 0;
    }

    static void addSession(dict::DataBuilder& b, std::int64_t id, const std::string& task, const std::string& zip,
                           std::int64_t logCount) {
        b.add("UpSession", {{"SessionID", id}, {"Task", task}, {"Class", std::string("O")}, {"CFSFP", std::int64_t{0}},
                            {"IsCorrections", std::int64_t{0}}, {"LogCount", logCount}, {"DeliveryOption", std::int64_t{0}},
                            {"ZipName", zip}, {"ZipPath", std::string("/uploads/")}, {"UserName", std::string("Pat Doe")}});
    }

    std::string pdf(const std::string& name) const { return (dir_ / "pdf" / name).string(); }

    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    static std::string run(const std::string& command) {
        std::string out;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            char buf[4096];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
            ::pclose(p);
        }
        return out;
    }

    // The number of pages qpdf reads in the file (0 when it is not a PDF).
    static int pageCount(const std::string& file) {
        const std::string out = run("qpdf --show-npages '" + file + "' 2>/dev/null");
        return out.empty() ? 0 : std::stoi(out);
    }
    // The text of one page as pdftotext reads it.
    static std::string pageText(const std::string& file, int page) {
        return run("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + file + "' -");
    }

    std::int64_t filer1_ = 0, filer2_ = 0;
    std::vector<FixtureLog> logs_;
};

// A one-page PDF showing `text`, written byte by byte with a correct cross-reference table.
inline void writeOnePagePdf(const std::string& path, const std::string& text) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    const std::string stream = "BT /F1 18 Tf 72 700 Td (" + text + ") Tj ET";
    objects[3] = "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream";
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(path, std::ios::binary) << out;
}

}  // namespace kel::test
