#pragma once
// PdfMergeClass: a list of PDF files joined, in list order, into one target file.
//
// What a caller may rely on:
// - AddFile reads the file (with its password unless told to read without one) and counts its
//   pages; a missing or unreadable file, or an encrypted one without the right password, is not
//   added (-1). So every listed file has been read once.
// - Merge answers 0 only when the target file was written completely: one listed file is copied
//   (a copy that fails answers -1), two or more are joined and written by the tools library. The
//   target is written atomically, so a failed merge leaves no target file behind (nor changes an
//   existing one). Merge doesn't change the list.
// - Nothing is shown and nothing is logged here: the answer tells. Passwords stay in the list
//   only as long as the list (Free, DeleteFiles and the destructor wipe them).
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/values.h"

namespace kel::pdf {

struct MergeEntry {
    std::string PDFFILENAME;
    kel::rt::LONG PDFPAGECOUNT = 0;
    kel::rt::LONG PDFPASSOMITTED = 0;
    std::string PDFPASSWORD;
    kel::rt::String<128> PDFBOOKMARK;
};

class PdfMergeClass {
public:
    PdfMergeClass() = default;
    ~PdfMergeClass();
    PdfMergeClass(const PdfMergeClass&) = delete;
    PdfMergeClass& operator=(const PdfMergeClass&) = delete;

    kel::rt::BYTE DONEINIT = 0;
    kel::rt::BYTE ADDBOOKMARKS = 0;
    std::vector<MergeEntry> FNQ;

    void Free(kel::rt::BYTE addBookmarks);
    kel::rt::LONG AddFile(kel::rt::BYTE noPassword, kel::rt::BYTE noBookmark, std::string_view fileName,
                          std::string_view password, std::string_view bookmark);
    // 0 = written; -1 or the tools library's code otherwise.
    kel::rt::LONG Merge(std::string_view targetName);
    void DeleteFiles(kel::rt::BYTE removeFiles);

private:
    void wipe();
};

}  // namespace kel::pdf
