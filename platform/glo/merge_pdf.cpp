// MergePDF on the tools library's one merge (platform/pdftool's mergeFiles): every listed document
// is read before the target is written, so the target may be one of the listed files.
#include <string>
#include <vector>

#include "platform/glo/glo.h"
#include "platform/pdftool/pdftool.h"

namespace kel::glo {

std::string MergePDF(const std::vector<TypeMergeQ>& files, const std::string& target) {
    if (files.empty() || target.empty()) return {};
    std::vector<kel::pdftool::MergeFile> list;
    list.reserve(files.size());
    for (const TypeMergeQ& file : files) {
        kel::pdftool::MergeFile entry;
        entry.name = file.TEMPFILENAME;
        entry.key = file.FILEKEY;
        list.push_back(std::move(entry));
    }
    // No password, no outline, no optimisation: the files are joined as they were written.
    if (kel::pdftool::mergeFiles(list, target, {}) != kel::pdftool::PDT_OK) return {};
    return target;
}

}  // namespace kel::glo
