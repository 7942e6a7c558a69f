#pragma once
// The tools library's documents and their handle table, and helpers shared by its parts.
// Internal to platform/pdftool.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include "platform/pdftool/pdftool.h"

namespace kel::pdftool {

struct Security {
    std::int32_t level = 0;        // 0 none, 1 RC4, 2 AES-128, 3 AES-256
    std::string user, owner;       // as the encryption wants them (AES-256: UTF-8)
    bool complete = false;         // PDT_SetPermissions succeeded after PDT_EnableSecurityEx
    std::int32_t keyLength = 0;
    std::uint32_t permissions = 0;
};

// A signature waiting for the write: the key and certificates stay in memory only as long as the
// document; the password is not kept.
struct PendingSignature;

// A certificate of the system store (store_certificate.cpp) and what signing needs of it.
struct StoreCertificate;
std::shared_ptr<StoreCertificate> storeCertificate(std::int32_t handle);
std::string storeCertificateName(const StoreCertificate& store);
// The detached CMS signature over data, DER encoded; empty on failure.
std::string storeSign(const StoreCertificate& store, const std::string& data);

struct Document {
    std::int32_t handle = 0;
    std::shared_ptr<QPDF> pdf;
    // The file of a document read with PDT_READ_CLOSED, which opens it again for every read.
    std::shared_ptr<ClosedFileInputSource> closedSource;
    // Documents whose pages or objects were copied in: their objects are read lazily at write
    // time, so they live as long as this one.
    std::vector<std::shared_ptr<QPDF>> sources;
    std::vector<std::shared_ptr<std::string>> buffers;  // bytes of documents read from memory
    // A protected file waiting for PDT_CheckPassword / PDT_FinishReadDocument.
    std::string protectedPath;
    bool protectedWaiting = false;
    std::shared_ptr<QPDF> unlocked;  // opened by an accepted password
    int versionMinor = -1;           // 7 for 1.7; -1: as read
    Security security;
    bool securitySet = false;        // PDT_EnableSecurityEx called (any level)
    bool recompress = false;         // PDT_OptimizeStreamCompression
    AnnotInfo annotInfo;
    std::map<std::int32_t, QPDFObjGen> outlineItems;
    std::shared_ptr<PendingSignature> signature;
};

// While one lives, a document read with PDT_READ_CLOSED keeps its file open: a run of reads (the
// objects of the pages being copied) costs one open of the file instead of one per read.
class HeldOpen {
public:
    explicit HeldOpen(const Document& doc) : source_(doc.closedSource) {
        if (source_) source_->stayOpen(true);
    }
    ~HeldOpen() {
        if (source_) source_->stayOpen(false);
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

private:
    std::shared_ptr<ClosedFileInputSource> source_;
};

class Registry {
public:
    static Registry& instance();
    std::int32_t add(std::shared_ptr<Document> doc);
    std::shared_ptr<Document> find(std::int32_t handle);
    void remove(std::int32_t handle);
    std::int32_t newItemHandle();

private:
    std::mutex mutex_;
    std::int32_t nextDocument_ = 1;
    std::int32_t nextItem_ = 0x10000;
    std::unordered_map<std::int32_t, std::shared_ptr<Document>> documents_;
};

// ---- texts (on platform/runtime's text.h) ----
// UTF-16 (zero-terminated; null = empty) to UTF-8. Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(const char16_t* text);
std::string utf16ToUtf8(const char16_t* text, std::size_t length);
// CP1252 (null = empty) to UTF-8.
std::string ansiToUtf8(const char* text);
std::string ansiToUtf8(const char* text, std::size_t length);

// ---- objects ----
std::vector<QPDFObjectHandle> pages(QPDF& pdf);
QPDFObjectHandle rgb(std::int32_t colorref);
// The rectangle as a PDF /Rect array [left bottom right top], normalised.
QPDFObjectHandle rectArray(const Rect& r);
// The page's media box as llx, lly, urx, ury.
void mediaBox(QPDFObjectHandle page, double box[4]);
// An explicit destination [page /Type values...]; empty handle when mode or values are invalid.
QPDFObjectHandle destination(QPDFObjectHandle page, std::int32_t mode, std::int32_t mask,
                             double left, double top, double right, double bottom, double zoom);

// Runs f, turning a qpdf or other exception into `failure`.
template <class F>
std::int32_t guarded(std::int32_t failure, F&& f) {
    try {
        return f();
    } catch (const std::exception&) {
        return failure;
    }
}

// Writes bytes to path atomically. PDT_OK or PDT_E_WRITE.
std::int32_t writeFileAtomically(const std::string& path, const std::string& bytes);

// Makes the signature over the written bytes (signature.cpp). Prepare adds the signature field
// to the document before the write; finish fills /ByteRange and /Contents in the bytes written.
std::int32_t prepareSignature(Document& doc);
std::int32_t finishSignature(Document& doc, std::string& bytes);
void withdrawSignatureField(Document& doc);

// Applies the document's encryption settings to the writer (security.cpp); answers the minor
// version (1.N) the encryption needs (-1 none) and its extension level.
std::pair<int, int> applySecurity(const Document& doc, QPDFWriter& w);

}  // namespace kel::pdftool
