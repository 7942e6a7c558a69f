#pragma once
// Test helpers for the PDF libraries: a scratch folder, running the command-line PDF tools, and
// PDF files made from real page images through the creation library.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pdfmake/pdfmake.h"
#include "platform/reportengine/wmf_writer.h"

namespace kel::testpdf {

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelpdf-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchDir() {
        if (std::getenv("KEL_KEEP_SCRATCH")) return;  // for looking at the files after a failure
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }
    // Names in the folder, to show that nothing else (temporary files) was left behind.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(path_)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::filesystem::path path_;
};

struct Run {
    int status = -1;
    std::string output;  // stdout and stderr
};

// Runs a shell command of the test's own making (paths are the scratch folder's).
inline Run run(const std::string& command) {
    Run r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    int rc = pclose(p);
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return r;
}

inline std::string shq(const std::string& s) { return "'" + s + "'"; }

// The text pdftotext extracts from page `page` (from 1) of pdf, with an optional password.
inline std::string pageText(const std::string& pdf, int page, const std::string& password = "") {
    std::string pw = password.empty() ? "" : " -upw " + shq(password);
    return run("pdftotext" + pw + " -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
               shq(pdf) + " -")
        .output;
}

// A letter page image (8500 x 11000 thousandths of an inch) with one line of text per entry.
inline void writePage(const std::string& path, const std::vector<std::string>& lines,
                      int width = 8500, int height = 11000) {
    re::WmfWriter w(width, height);
    int y = 1000;
    for (const auto& line : lines) {
        w.text(1000, y, line, re::WmfFont::fromPoints("Arial", 14));
        y += 400;
    }
    w.line(1000, y, 7500, y, 10);
    w.write(path);
}

// Loads a picture file into doc as the generation run does (a count, then the load): the image
// handle, or the failure answer (negative).
inline std::int32_t loadImage(std::int32_t doc, const std::string& file) {
    using namespace kel::pdfmake;
    std::int32_t count = PDM_AddImageExA(doc, file.c_str(), nullptr, 0);
    if (count < 0) return count;
    std::int32_t image = 0;
    std::int32_t got = PDM_AddImageExA(doc, file.c_str(), &image, 1);
    return got < 0 ? got : image;
}

// A PDF of one page per entry of texts, each page a letter page image showing its lines; made
// with the creation library exactly as the generation run drives it. Answers the write's answer.
inline std::int32_t makePdf(const ScratchDir& dir, const std::string& pdf,
                            const std::vector<std::vector<std::string>>& texts) {
    using namespace kel::pdfmake;
    std::int32_t doc = 0;
    if (PDM_NewDocumentEx(&doc, 0) != PDM_OK) return -1;
    int n = 0;
    for (const auto& lines : texts) {
        std::string wmf = dir / ("page" + std::to_string(++n) + "-" + std::filesystem::path(pdf).stem().string() + ".wmf");
        writePage(wmf, lines);
        std::int32_t count = PDM_AddImageExA(doc, wmf.c_str(), nullptr, 0);
        if (count != 1) return -2;
        auto* images = static_cast<std::int32_t*>(PDM_Alloc(sizeof(std::int32_t) * count));
        PDM_AddImageExA(doc, wmf.c_str(), images, count);
        std::int32_t page = 0;
        PDM_AddPage(doc, 612, 792, &page);
        PDM_PlaceImage(page, images[0], 0, 792, 612, 792);
        PDM_EndPage(page);
        PDM_Free(images);
        std::filesystem::remove(wmf);
    }
    std::int32_t answer = PDM_WriteDocumentExA(doc, pdf.c_str(), 4096, 0, "");
    PDM_ReleaseDocument(doc);
    return answer;
}

}  // namespace kel::testpdf
