#include "platform/preview/preview.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/os/os.h"
#include "platform/reportengine/page_player.h"
#include "platform/reportengine/wmf_writer.h"
#include "platform/ui/ui.h"

namespace kel::preview {
namespace {

struct Store {
    std::mutex mu;
    Settings settings;
};

Store& store() {
    static Store s;
    return s;
}


}  // namespace

void setSettings(const Settings& s) {
    std::lock_guard<std::mutex> lock(store().mu);
    store().settings = s;
}

Settings settings() {
    std::lock_guard<std::mutex> lock(store().mu);
    return store().settings;
}

int Supported() { return 1; }

int AssgnPgOfPg(kel::re::PageQueue& pages) {
    int total = static_cast<int>(pages.files.size());
    int changed = 0;
    std::set<std::string> done;
    for (const auto& f : pages.files)
        if (!pages.withoutMark.contains(f) && done.insert(f).second) changed += kel::re::replacePageCountMark(f, total);
    if (pages.bandLog) pages.bandLog->replacePageCountMark(total);
    return changed;
}

void HandleCopies(kel::re::PageQueue& pages, int copies) {
    if (copies < 1) throw kel::Error("HandleCopies: " + std::to_string(copies) + " copies; 1 or more are needed");
    std::vector<std::string> set = pages.files;
    for (int i = 1; i < copies; ++i) pages.files.insert(pages.files.end(), set.begin(), set.end());
}

int PrintPreview(kel::re::PageQueue& pages, int /*zoom*/, int /*startPage*/, kel::re::Report& report,
                 const PreviewOptions& options, bool& extraButtonUsed, std::vector<std::string>* pngs) {
    extraButtonUsed = false;
    if (pages.empty()) return 0;
    Settings s = settings();
    std::string folder = s.previewFolder.empty() ? kel::os::makeScratchFolder("kelrpt-preview-") : s.previewFolder;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder))
        throw kel::Error("preview folder " + folder + " cannot be created: " + ec.message());

    std::vector<std::string> rendered;
    for (size_t i = 0; i < pages.files.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "page%04zu.png", i + 1);
        std::string png = folder + "/" + name;
        kel::re::renderPng(pages.files[i], png, s.dpi);
        rendered.push_back(png);
    }
    if (pngs) *pngs = rendered;

    std::string caption = report.caption().empty() ? std::string("Print Preview") : report.caption();
    std::string text = std::to_string(pages.files.size()) + " page(s) of " + caption + " in " + folder;
    if (!kel::os::headless()) {
        for (size_t i = 0; i < pages.files.size(); ++i)
            text += "|" + rendered[i] + "  (" + pages.files[i] + ")";
    } else {
        for (const auto& p : rendered) text += "|" + p;
    }
    kel::ui::Message m;
    m.id = "preview.action";
    m.caption = "Print Preview";
    m.text = text;
    m.icon = kel::ui::Icon::None;
    m.buttonTexts = "&Print|&Close";
    if (!options.extraButton.empty()) m.buttonTexts += "|" + options.extraButton;
    m.defaultButton = 2;
    unsigned answer = kel::ui::current().message(m);
    if (answer == 1) return 1;
    if (answer == 3 && !options.extraButton.empty()) {
        extraButtonUsed = true;
        return 1;
    }
    return 0;
}

}  // namespace kel::preview
