// MergePDF on the PDF tools library: every listed document is read before the target is written,
// so the target may be one of the listed files. One pass over the list: each file is read once
// and the target written once, so a merge costs time in proportion to the pages it joins. The
// files are read without being held open (a list may hold more files than a process may open).
#include <string>
#include <vector>

#include "platform/glo/glo.h"
#include "platform/pdftool/pdftool.h"
#include "platform/runtime/text.h"

namespace kel::glo {
namespace {

// A document handle that is deleted on every way out.
class ToolDocument {
public:
    ToolDocument() { ok_ = kel::pdftool::PDT_Init(&handle_) == 0; }
    ~ToolDocument() {
        if (ok_) kel::pdftool::PDT_Delete(handle_);
    }
    ToolDocument(const ToolDocument&) = delete;
    ToolDocument& operator=(const ToolDocument&) = delete;
    bool ok() const { return ok_; }
    std::int32_t handle() const { return handle_; }

private:
    std::int32_t handle_ = 0;
    bool ok_ = false;
};

bool wide(const std::string& text, std::u16string& out) {
    out.clear();
    return kel::rt::utf8ToUtf16(text, out);
}

// Reads a listed file: with its file key when the entry holds one that fits, else as any file.
std::int32_t read(std::int32_t handle, const TypeMergeQ& file, const std::u16string& name) {
    using namespace kel::pdftool;
    if (!file.FILEKEY.empty() && PDT_ReadDocumentWithKeyW(handle, name.c_str(), PDT_READ_CLOSED, file.FILEKEY) == PDT_OK)
        return PDT_OK;
    return PDT_ReadDocumentW(handle, name.c_str(), PDT_READ_CLOSED);
}

}  // namespace

std::string MergePDF(const std::vector<TypeMergeQ>& files, const std::string& target) {
    using namespace kel::pdftool;
    if (files.empty() || target.empty()) return {};
    // The first file is the merged document: its pages come first and its document information
    // (title, subject, creator ...) is the target's; the pages of the others are added behind.
    ToolDocument merged;
    if (!merged.ok()) return {};
    std::u16string name;
    if (!wide(files.front().TEMPFILENAME, name) || read(merged.handle(), files.front(), name) != 0) return {};
    std::int32_t total = 0;
    if (PDT_GetPagesCount(merged.handle(), &total) != 0) return {};
    for (std::size_t i = 1; i < files.size(); ++i) {
        ToolDocument source;
        if (!source.ok() || !wide(files[i].TEMPFILENAME, name)) return {};
        if (read(source.handle(), files[i], name) != 0) return {};
        std::int32_t count = 0;
        if (PDT_GetPagesCount(source.handle(), &count) != 0) return {};
        if (count == 0) continue;
        PageRange all;
        all.startPage = 0;
        all.endPage = count - 1;
        all.insertBefore = -1;
        if (PDT_InsertPagesTo(source.handle(), merged.handle(), &all, 1, 0) != 0) return {};
        total += count;
    }
    if (total == 0 || !wide(target, name)) return {};
    // keepDocument 1: the handle stays ours, and ToolDocument deletes it.
    if (PDT_WriteDocumentW(merged.handle(), name.c_str(), 0, 1) != 0) return {};
    return target;
}

}  // namespace kel::glo
