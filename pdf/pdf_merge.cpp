#include "pdf/pdf_merge.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "pdf/file_name_parts.h"
#include "pdf/pdf_bookmarks.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_tools.h"
#include "platform/os/debuger.h"
#include "platform/os/os.h"
#include "platform/runtime/error.h"

namespace kel::pdf {

using kel::rt::LONG;

namespace {

LONG readEntry(PdfToolsClass& doc, const MergeEntry& e) {
    if (e.PDFPASSOMITTED) return doc.ReadDocument(0, 1, e.PDFFILENAME, "");
    return doc.ReadDocument(0, 0, e.PDFFILENAME, clipRight(e.PDFPASSWORD));
}

// A one-file merge: the file's bytes written atomically at the target.
bool copyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    try {
        kel::os::writeFileAtomically(to, bytes);
    } catch (const kel::Error&) {
        return false;
    }
    return true;
}

}  // namespace

PdfMergeClass::~PdfMergeClass() { wipe(); }

void PdfMergeClass::wipe() {
    for (auto& e : FNQ) std::fill(e.PDFPASSWORD.begin(), e.PDFPASSWORD.end(), '\0');
    FNQ.clear();
}

void PdfMergeClass::Free(kel::rt::BYTE addBookmarks) {
    wipe();
    DONEINIT = 1;
    ADDBOOKMARKS = addBookmarks;
}

LONG PdfMergeClass::AddFile(kel::rt::BYTE noPassword, kel::rt::BYTE noBookmark, std::string_view fileName,
                            std::string_view password, std::string_view bookmark) {
    kel::os::Debuger::redact(clipRight(password));  // never in a trace line or band log
    if (DONEINIT == 0) return -1;
    const std::string name = longPathName(clipRight(fileName));
    std::error_code ec;
    if (name.empty() || !std::filesystem::is_regular_file(name, ec)) return -1;
    MergeEntry e;
    e.PDFFILENAME = name;
    e.PDFPASSOMITTED = noPassword;
    if (!noPassword) e.PDFPASSWORD = std::string(password.substr(0, 128));
    if (!noBookmark) e.PDFBOOKMARK = bookmark;
    auto doc = std::make_unique<PdfToolsClass>();
    doc->Init(1, 0, "");
    const LONG answer = readEntry(*doc, e);
    if (answer == 0) {
        e.PDFPAGECOUNT = doc->GetPageCount();
        FNQ.push_back(std::move(e));
    }
    doc.reset();
    return answer;
}

LONG PdfMergeClass::Merge(std::string_view targetName) {
    if (DONEINIT == 0 || FNQ.empty()) return -1;
    const std::string target = longPathName(clipRight(targetName));
    if (target.empty()) return -1;
    if (FNQ.size() == 1) return copyFile(FNQ.front().PDFFILENAME, target) ? 0 : -1;

    auto bookmarks = std::make_unique<PdfBookmarksClass>();
    bookmarks->Init(2, 0, 0, 0, 0, 0);
    auto doc = std::make_unique<PdfToolsClass>();
    doc->Init(1, 0, "");
    if (readEntry(*doc, FNQ.front()) != 0) {
        const LONG code = doc->GetLastError();
        return code != 0 ? code : -1;
    }
    bool failed = false;
    for (std::size_t i = 1; i < FNQ.size(); ++i) {
        if (ADDBOOKMARKS && !FNQ[i].PDFBOOKMARK.empty()) {
            // One outline entry per file, at the first page of that file.
            bookmarks->AddBookmark(doc->GetPageCount() + 1, 1, FNQ[i].PDFBOOKMARK.view());
        }
        auto source = std::make_unique<PdfToolsClass>();
        source->Init(1, 0, "");
        if (readEntry(*source, FNQ[i]) != 0 || doc->InsertPagesTo(*source, -1, 1, -1) != 0) {
            failed = true;
            break;
        }
    }
    doc->Optimize(1, 1, 1);
    LONG answer = -1;
    if (!failed) {
        if (ADDBOOKMARKS && !FNQ.front().PDFBOOKMARK.empty()) {
            // Each file's own text at its own first page, the first file's at page 1.
            BookmarkEntry first;
            first.TITLE = FNQ.front().PDFBOOKMARK.clip();
            first.TREELEVEL = 1;
            first.DEST.PAGENUMBER = 1;
            first.DEST.DESTTYPE = 2;
            first.DEST.MASK = 0x3E;
            bookmarks->BOOKMARKSQ.insert(bookmarks->BOOKMARKSQ.begin(), first);
        }
        if (ADDBOOKMARKS && bookmarks->Records() > 0) bookmarks->Apply(*doc);
        answer = doc->WriteDocument(0, -1, 2, 1, target);
    }
    doc->Kill();
    return answer;
}

void PdfMergeClass::DeleteFiles(kel::rt::BYTE removeFiles) {
    if (DONEINIT == 0) return;
    if (removeFiles) {
        for (const auto& e : FNQ) {
            std::error_code ec;
            std::filesystem::remove(e.PDFFILENAME, ec);
        }
    }
    wipe();
    DONEINIT = 0;
}

}  // namespace kel::pdf
