/*
 * Shows a report's pages as PNGs and asks the interface after each one what to do next, and
 * prepares the page queue around that. The settings and an optional window previewer live in one
 * mutex-guarded store shared by the process. PrintPreview gives the window previewer the first
 * chance and falls back to its own question loop when that declines. AssgnPgOfPg and HandleCopies
 * both change what later gets shown or printed: the first rewrites page files, the second
 * lengthens the queue.
 */
#include "platform/preview/preview.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <numeric>
#include <mutex>
#include <set>
#include <string_view>

#include "platform/os/env.h"
#include "platform/os/os.h"
#include "platform/reportengine/page_player.h"
#include "platform/reportengine/wmf_writer.h"
#include "platform/runtime/workers.h"
#include "platform/ui/ui.h"

namespace kel::preview {
namespace {

struct Store {
    std::mutex mu;
    Settings settings;
    WindowPreviewer window;
};

// The store is built on the first call, which C++ makes safe between threads, so it can be used
// even while other globals are still being set up.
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

void setWindowPreviewer(WindowPreviewer previewer) {
    std::lock_guard<std::mutex> lock(store().mu);
    store().window = std::move(previewer);
}

int AssgnPgOfPg(kel::re::PageQueue& pages) {
    // Repeated names count here: three pages queued twice would be marked as six.
    int total = static_cast<int>(pages.files.size());
    // Each page file once (copies repeat them), in page order; the files are independent. The
    // first of each name is found by sorting page numbers, a few bytes a page however many.
    const std::vector<std::string>& all = pages.files;
    std::vector<std::uint32_t> byName(all.size());
    std::iota(byName.begin(), byName.end(), 0u);
    // The sort is stable, so equal names stay in page order and the head of each run is the
    // earliest page. For files b, a, b the order becomes 1, 0, 2 and `first` true, true, false.
    std::stable_sort(byName.begin(), byName.end(), [&](std::uint32_t a, std::uint32_t b) { return all[a] < all[b]; });
    std::vector<bool> first(all.size(), false);
    for (std::size_t k = 0; k < byName.size(); ++k)
        if (k == 0 || all[byName[k]] != all[byName[k - 1]]) first[byName[k]] = true;
    byName = {};
    std::vector<const std::string*> files;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (first[i] && !pages.withoutMark.contains(all[i])) files.push_back(&all[i]);
    // Each worker writes only its own int, so no lock is needed. A vector<bool> would not do,
    // since its elements share bytes.
    std::vector<int> changed(files.size(), 0);
    kel::forEachOnCores(files.size(), [&](std::size_t i) { changed[i] = kel::re::replacePageCountMark(*files[i], total); });
    if (pages.bandLog) pages.bandLog->replacePageCountMark(total);
    int sum = 0;
    for (int n : changed) sum += n;
    return sum;
}

void HandleCopies(kel::re::PageQueue& pages, int copies) {
    if (copies < 1) throw kel::Error("HandleCopies: " + std::to_string(copies) + " copies; 1 or more are needed");
    // The copy is needed because a vector may not insert a range of itself. Pages 1 2 with three
    // copies become 1 2 1 2 1 2.
    std::vector<std::string> set = pages.files;
    for (int i = 1; i < copies; ++i) pages.files.insert(pages.files.end(), set.begin(), set.end());
}

// Button order fixes the answer numbers PrintPreview tests. With an extra button, Next and
// Previous are 4 and 5; without one they are 3 and 4.
kel::ui::Message previewQuestion(std::size_t pageCount, const PreviewOptions& options) {
    kel::ui::Message m;
    m.id = "preview.action";
    m.caption = "Print Preview";
    m.icon = kel::ui::Icon::None;
    m.buttonTexts = "&Print|&Close";
    if (!options.extraButton.empty()) m.buttonTexts += "|" + options.extraButton;
    if (pageCount > 1) m.buttonTexts += "|&Next Page|Pre&vious Page";
    m.defaultButton = 2;
    return m;
}

int PrintPreview(kel::re::PageQueue& pages, int /*zoom*/, int startPage, kel::re::Report& report,
                 const PreviewOptions& options, bool& extraButtonUsed, std::vector<std::string>* pngs) {
    extraButtonUsed = false;
    if (pages.empty()) return 0;
    WindowPreviewer window;
    {
        // Copied out so that the lock is not held while the window is open; a previewer calling
        // settings() would otherwise deadlock.
        std::lock_guard<std::mutex> lock(store().mu);
        window = store().window;
    }
    // Tests whether there is an answer, not its value, so a 0 for Close ends here too.
    if (window)
        if (std::optional<int> answer = window(pages, startPage, report, options, extraButtonUsed)) return *answer;
    Settings s = settings();
    std::string folder = s.previewFolder.empty() ? kel::os::makeScratchFolder("kelrpt-preview-") : s.previewFolder;
    if (const int err = kel::os::env().makeFolders(folder); err != 0)
        throw kel::Error("preview folder " + folder + " cannot be created: " + std::strerror(err));

    // A page is drawn to PNG when it is shown, with the page after it, never all up front: a long
    // report opens as fast as a short one, and pages nobody looks at cost nothing.
    const std::size_t count = pages.files.size();
    std::vector<std::string> rendered(count);
    // An index past the end does nothing, so the loop can ask for shown + 1 on the last page. The
    // path is stored only after drawing succeeds.
    auto render = [&](std::size_t i) {
        if (i >= count || !rendered[i].empty()) return;
        char name[32];
        std::snprintf(name, sizeof name, "page%04zu.png", i + 1);
        std::string png = folder + "/" + name;
        kel::re::renderPng(pages.files[i], png, s.dpi);
        rendered[i] = std::move(png);
    };
    auto reportRendered = [&] {
        if (!pngs) return;
        pngs->clear();
        for (const auto& p : rendered)
            if (!p.empty()) pngs->push_back(p);
    };

    const std::string caption = report.caption().empty() ? std::string("Print Preview") : report.caption();
    kel::ui::Message m = previewQuestion(count, options);
    const unsigned next = options.extraButton.empty() ? 3 : 4;

    // Page 7 of 5 gives min(7, 5) - 1 = 4, the last page. The empty queue was turned away above,
    // so the subtraction cannot wrap.
    std::size_t shown = startPage > 0 ? std::min(static_cast<std::size_t>(startPage), count) - 1 : 0;
    for (;;) {
        render(shown);
        render(shown + 1);
        // Refreshed before each question, so the caller's list is complete whichever answer
        // returns.
        reportRendered();
        std::string text = std::to_string(count) + " page(s) of " + caption + " in " + folder + "|Page " +
                           std::to_string(shown + 1) + " of " + std::to_string(count) + ": " + rendered[shown];
        if (!kel::os::headless())
            for (std::size_t i = 0; i < count; ++i)
                text += "|" + std::to_string(i + 1) + ": " + (rendered[i].empty() ? "(not drawn yet)" : rendered[i]) +
                        "  (" + pages.files[i] + ")";
        m.text = text;
        const unsigned answer = kel::ui::current().message(m);
        if (answer == 1) return 1;
        if (answer == 3 && !options.extraButton.empty()) {
            extraButtonUsed = true;
            return 1;
        }
        if (count > 1 && answer == next) {
            if (shown + 1 < count) ++shown;
            continue;
        }
        if (count > 1 && answer == next + 1) {
            if (shown > 0) --shown;
            continue;
        }
        return 0;
    }
}

}  // namespace kel::preview
