// mergeFiles: the one way files are joined, for the merge list of the PDF output and the global
// procedures' MergePDF alike. One pass over the list: each file is read once and the target
// written once, so a merge costs time in proportion to the pages it joins.
#include <string>
#include <utility>
#include <vector>

#include "platform/pdftool/pdftool.h"
#include "platform/runtime/text.h"

namespace kel::pdftool {
namespace {

// A document handle that is deleted on every way out.
class Handle {
public:
    Handle() { ok_ = PDT_Init(&handle_) == PDT_OK; }
    ~Handle() {
        if (ok_) PDT_Delete(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool ok() const { return ok_; }
    std::int32_t get() const { return handle_; }

private:
    std::int32_t handle_ = 0;
    bool ok_ = false;
};

// Reads a listed file into the document: with its file key when it holds one that fits, else as
// any file, an encrypted one opened with its password when the entry gives one.
std::int32_t readFile(std::int32_t document, const MergeFile& file) {
    std::u16string name;
    if (file.name.empty() || !rt::utf8ToUtf16(file.name, name)) return PDT_E_ARGUMENT;
    if (!file.key.empty() && PDT_ReadDocumentWithKeyW(document, name.c_str(), PDT_READ_CLOSED, file.key) == PDT_OK)
        return PDT_OK;
    const std::int32_t read = PDT_ReadDocumentW(document, name.c_str(), PDT_READ_CLOSED);
    if (read != PDT_E_PROTECTED) return read;
    if (file.withPassword) {
        const std::int32_t checked =
            PDT_CheckPassword(document, file.password.data(), static_cast<std::int32_t>(file.password.size()));
        if (checked == PDT_E_PASSWORD) return checked;
    }
    // Without an accepted password this answers PDT_E_PROTECTED.
    return PDT_FinishReadDocument(document, 0);
}

struct OutlineEntry {
    const std::string* title;
    std::int32_t page;  // from 0
};

// The target's outline replaced by one top-level entry per file, each at its file's first page.
std::int32_t setOutline(std::int32_t document, const std::vector<OutlineEntry>& entries) {
    if (const std::int32_t answer = PDT_BMDeleteAllItems(document); answer != PDT_OK) return answer;
    for (const OutlineEntry& entry : entries) {
        std::u16string title;
        if (!rt::utf8ToUtf16(*entry.title, title)) return PDT_E_ARGUMENT;
        OutlineItem item;
        item.mask = 0x7E;  // a wide title of the given length, open flag, style, colour, destination
        item.titleW = title.c_str();
        item.lengthOfTitle = static_cast<std::int32_t>(title.size());
        item.dest.destType = 2;  // Fit
        item.dest.mask = 0x3E;
        item.dest.pageNumber = entry.page;
        std::int32_t added = 0;
        if (const std::int32_t answer = PDT_BMInsertItem(document, 0, PDT_BM_LAST_TOP, &added, &item); answer != PDT_OK)
            return answer;
    }
    return PDT_OK;
}

}  // namespace

std::int32_t mergeFiles(const std::vector<MergeFile>& files, const std::string& target, const MergeOptions& options,
                        std::size_t* failed) {
    const auto fail = [&](std::size_t at, std::int32_t code) {
        if (failed) *failed = at;
        return code;
    };
    if (files.empty()) return fail(0, PDT_E_ARGUMENT);
    std::u16string targetName;
    if (target.empty() || !rt::utf8ToUtf16(target, targetName)) return fail(files.size(), PDT_E_ARGUMENT);

    Handle merged;
    if (!merged.ok()) return fail(0, PDT_E_STATE);
    if (const std::int32_t answer = readFile(merged.get(), files.front()); answer != PDT_OK) return fail(0, answer);
    std::int32_t total = 0;
    if (const std::int32_t answer = PDT_GetPagesCount(merged.get(), &total); answer != PDT_OK) return fail(0, answer);
    std::vector<OutlineEntry> outline;
    if (total > 0 && !files.front().outlineTitle.empty()) outline.push_back({&files.front().outlineTitle, 0});

    for (std::size_t i = 1; i < files.size(); ++i) {
        Handle source;
        if (!source.ok()) return fail(i, PDT_E_STATE);
        if (const std::int32_t answer = readFile(source.get(), files[i]); answer != PDT_OK) return fail(i, answer);
        std::int32_t count = 0;
        if (const std::int32_t answer = PDT_GetPagesCount(source.get(), &count); answer != PDT_OK) return fail(i, answer);
        if (count == 0) continue;
        PageRange all;
        all.startPage = 0;
        all.endPage = count - 1;
        all.insertBefore = -1;
        if (const std::int32_t answer = PDT_InsertPagesTo(source.get(), merged.get(), &all, 1, 0); answer != PDT_OK)
            return fail(i, answer);
        if (!files[i].outlineTitle.empty()) outline.push_back({&files[i].outlineTitle, total});
        total += count;
    }
    if (total == 0) return fail(files.size(), PDT_E_STATE);

    if (options.optimize) {
        // An optimisation that cannot be made leaves the joined pages as they are: still a whole file.
        PDT_OptimizeFonts(merged.get(), 0);
        PDT_OptimizeRemoveNamedDests(merged.get());
        PDT_OptimizeStreamCompression(merged.get());
    }
    if (options.outline && !outline.empty()) {
        if (const std::int32_t answer = setOutline(merged.get(), outline); answer != PDT_OK)
            return fail(files.size(), answer);
    }
    // keepDocument 1: the handle stays ours, and Handle deletes it.
    if (const std::int32_t answer = PDT_WriteDocumentW(merged.get(), targetName.c_str(), 0, 1); answer != PDT_OK)
        return fail(files.size(), answer);
    return PDT_OK;
}

}  // namespace kel::pdftool
