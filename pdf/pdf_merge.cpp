#include "pdf/pdf_merge.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pdf/file_name_parts.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_tools.h"
#include "platform/os/debuger.h"
#include "platform/os/env.h"
#include "platform/os/os.h"
#include "platform/pdftool/pdftool.h"
#include "platform/runtime/error.h"
#include "platform/runtime/text.h"

namespace kel::pdf {

namespace pt = kel::pdftool;
using kel::rt::LONG;

namespace {

LONG readEntry(PdfToolsClass& doc, const MergeEntry& e) {
    if (e.PDFPASSOMITTED) return doc.ReadDocument(0, 1, e.PDFFILENAME, "");
    return doc.ReadDocument(0, 0, e.PDFFILENAME, clipRight(e.PDFPASSWORD));
}

// A one-file merge: the file's bytes written atomically at the target.
bool copyFile(const std::string& from, const std::string& to) {
    std::string bytes;
    if (kel::os::readWhole(from, bytes) != 0) return false;
    try {
        kel::os::writeFileAtomically(to, bytes);
    } catch (const kel::Error&) {
        return false;
    }
    return true;
}

// A bookmark text as the tools library's merge takes it: UTF-8, the system's texts; one that is
// not is a single-byte text of the ANSI code page (as ToWide reads it).
std::string outlineTitle(std::string_view text) {
    return kel::rt::isUtf8(text) ? std::string(text) : kel::rt::cp1252ToUtf8(text);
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
    if (name.empty() || !kel::os::env().info(name).regular) return -1;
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

    // Two or more: joined by the tools library's one merge, each file read as AddFile read it,
    // with one outline entry per file that has a bookmark text when ADDBOOKMARKS is set (each
    // file's own text at its own first page), optimised and written once.
    std::vector<pt::MergeFile> files;
    files.reserve(FNQ.size());
    for (const MergeEntry& e : FNQ) {
        pt::MergeFile file;
        file.name = std::string(trimBlanks(e.PDFFILENAME));
        file.withPassword = e.PDFPASSOMITTED == 0;
        if (file.withPassword) file.password = std::string(clipRight(e.PDFPASSWORD));
        if (ADDBOOKMARKS) file.outlineTitle = outlineTitle(e.PDFBOOKMARK.clip());
        files.push_back(std::move(file));
    }
    std::size_t failedAt = 0;
    const LONG answer = pt::mergeFiles(files, target, {.optimize = true, .outline = ADDBOOKMARKS != 0}, &failedAt);
    for (auto& f : files) std::fill(f.password.begin(), f.password.end(), '\0');
    if (answer == pt::PDT_OK) return 0;
    // The first file unreadable: the tools library's code; any later failure: -1.
    return failedAt == 0 ? answer : -1;
}

void PdfMergeClass::DeleteFiles(kel::rt::BYTE removeFiles) {
    if (DONEINIT == 0) return;
    if (removeFiles) {
        for (const auto& e : FNQ) kel::os::env().remove(e.PDFFILENAME);
    }
    wipe();
    DONEINIT = 0;
}

}  // namespace kel::pdf
