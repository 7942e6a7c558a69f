#include "reports/run/pdf_folder.h"

#include <filesystem>

#include "platform/dict/globals.h"

namespace kel::reports {
namespace {

namespace fs = std::filesystem;

// No absolute path, no ".." part.
bool StaysBelow(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    for (const fs::path& part : fs::path(name))
        if (part == "..") return false;
    return true;
}

// The folder the file would be written to, every link resolved, is `folder` or one below it.
bool ResolvesInside(const std::string& folder, const std::string& name) {
    std::error_code ec;
    const fs::path root(folder.empty() ? "." : folder);
    fs::path base = fs::weakly_canonical(root, ec);
    if (ec) return false;
    if (base.filename().empty()) base = base.parent_path();
    const fs::path target = fs::weakly_canonical(root / name, ec).parent_path();
    if (ec) return false;
    auto b = base.begin();
    for (auto t = target.begin(); b != base.end() && t != target.end(); ++b, ++t)
        if (*b != *t) return false;
    return b == base.end();
}

}  // namespace

std::optional<std::string> PdfFolderFile(const std::string& name) {
    const std::string& folder = dict::FilePath::DefaultPathPDF;
    if (!StaysBelow(name) || !ResolvesInside(folder, name)) return std::nullopt;
    return folder + name;
}

}  // namespace kel::reports
