/*
 * Gives the PDF tests a folder of their own, page images to put in it and a way to run
 * command-line tools on the results. A Scratch object owns its folder and deletes it with all its
 * contents when it goes, so paths built from it are good only during its life.
 */
#pragma once
// Scratch folders, page images written with the report engine's writer, and the PDF tools run on
// the results.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/reportengine/wmf_writer.h"

namespace kel::pdftest {

class Scratch {
public:
    Scratch() {
        // mkdtemp overwrites the six X's in place, so it needs the string's own writable buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "kelpdf2-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~Scratch() {
        // The overload with an error code doesn't throw, so a failed removal can't escape from the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(path_)) out.push_back(e.path().filename().string());
        // Directory order is unspecified; sorting lets a test compare with a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::filesystem::path path_;
};

struct CommandRun {
    int status = -1;
    std::string output;
};

inline CommandRun run(const std::string& command) {
    CommandRun r;
    // The redirection binds to the last command of a chain, so callers put chains in parentheses.
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    const int rc = pclose(p);
    // Stays -1 when a signal ended the shell, so it can't be taken for an exit code.
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return r;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A page image with one line of text, as the report engine writes them (1000 units per inch).
inline std::string writePage(const std::string& path, const std::string& text, bool landscape = false) {
    // At 1000 units per inch, 8500 by 11000 is 8.5 by 11 inches, or 612 by 792 points.
    kel::re::WmfWriter w(landscape ? 11000 : 8500, landscape ? 8500 : 11000);
    w.text(1000, 1000, text, kel::re::WmfFont::fromPoints("Arial", 12));
    w.line(1000, 1500, 7000, 1500, 10);
    w.write(path);
    return path;
}

}  // namespace kel::pdftest
