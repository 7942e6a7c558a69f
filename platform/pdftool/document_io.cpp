// Opening, reading, counting and writing documents.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/Buffer.hh>
#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/Pl_OStream.hh>

#include <ostream>

#include "platform/os/os.h"
#include "platform/pdftool/tool_document.h"

namespace kel::pdftool {
namespace {

Registry& reg() { return Registry::instance(); }

std::shared_ptr<QPDF> newPdf() {
    auto pdf = std::make_shared<QPDF>();
    pdf->setSuppressWarnings(true);
    // A damaged file is refused rather than repaired on a guess.
    pdf->setAttemptRecovery(false);
    return pdf;
}

enum class Open { Ok, Password, File, Format };

// closed: the file is opened again for each later read of its objects instead of being held
// open by the document, so a merge of thousands of files holds no more than one open at a time.
// hexKey: password is the file key in hex, not a password.
Open openFile(const std::string& path, const std::string& password, std::shared_ptr<QPDF>* out, bool closed = false,
              bool hexKey = false, std::shared_ptr<ClosedFileInputSource>* closedSource = nullptr) {
    auto pdf = newPdf();
    if (hexKey) pdf->setPasswordIsHexKey(true);
    try {
        if (closed) {
            auto source = std::make_shared<ClosedFileInputSource>(path.c_str());
            source->stayOpen(true);  // one open while the cross-reference table is read
            pdf->processInputSource(source, password.c_str());
            source->stayOpen(false);
            if (closedSource) *closedSource = source;
        } else {
            pdf->processFile(path.c_str(), password.c_str());
        }
    } catch (const QPDFExc& e) {
        if (e.getErrorCode() == qpdf_e_password) return Open::Password;
        if (e.getErrorCode() == qpdf_e_system) return Open::File;
        return Open::Format;
    } catch (const std::exception&) {
        return Open::File;
    }
    *out = pdf;
    return Open::Ok;
}

// Passwords come as CP1252; the formats want PDFDocEncoding (RC4, AES-128, very close to CP1252)
// or UTF-8 (AES-256). Both forms are tried.
std::vector<std::string> passwordForms(const std::string& ansi) {
    std::vector<std::string> forms{ansi};
    std::string utf8 = ansiToUtf8(ansi.c_str(), ansi.size());
    if (utf8 != ansi) forms.push_back(utf8);
    return forms;
}

// True when key is the file key of pdf, an AES-256 (V 5) file: /Perms, encrypted with the file
// key, holds the /P value in its first four bytes and "adb" at 9..11.
bool keyFits(QPDF& pdf, const FileKey& key) {
    QPDFObjectHandle encrypt = pdf.getTrailer().getKey("/Encrypt");
    if (!encrypt.isDictionary()) return false;
    QPDFObjectHandle v = encrypt.getKey("/V"), r = encrypt.getKey("/R"), p = encrypt.getKey("/P"),
                     perms = encrypt.getKey("/Perms");
    if (!v.isInteger() || v.getIntValue() != 5 || !r.isInteger() || r.getIntValue() != 6 || !p.isInteger() ||
        !perms.isString())
        return false;
    const std::string sealed = perms.getStringValue();
    if (sealed.size() != 16) return false;
    unsigned char plain[32] = {};
    int n = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const bool decrypted = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key.bytes(), nullptr) == 1 &&
                           EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
                           EVP_DecryptUpdate(ctx, plain, &n, reinterpret_cast<const unsigned char*>(sealed.data()), 16) == 1 &&
                           n == 16;
    EVP_CIPHER_CTX_free(ctx);
    const auto bits = static_cast<std::uint32_t>(p.getIntValue());
    bool fits = decrypted && plain[9] == 'a' && plain[10] == 'd' && plain[11] == 'b';
    for (int i = 0; i < 4 && fits; ++i) fits = plain[i] == ((bits >> (8 * i)) & 0xFF);
    OPENSSL_cleanse(plain, sizeof plain);
    return fits;
}

std::string hexOf(const FileKey& key) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * FileKey::kSize);
    for (std::size_t i = 0; i < FileKey::kSize; ++i) {
        hex += digits[key.bytes()[i] >> 4];
        hex += digits[key.bytes()[i] & 0xF];
    }
    return hex;
}

}  // namespace

std::int32_t PDT_Init(std::int32_t* document) {
    if (!document) return PDT_E_ARGUMENT;
    return guarded(PDT_E_STATE, [&] {
        auto doc = std::make_shared<Document>();
        doc->pdf = newPdf();
        doc->pdf->emptyPDF();
        *document = reg().add(doc);
        return PDT_OK;
    });
}

std::int32_t PDT_Delete(std::int32_t document) {
    if (!reg().find(document)) return PDT_E_HANDLE;
    reg().remove(document);
    return PDT_OK;
}

std::int32_t PDT_ReadDocumentW(std::int32_t document, const char16_t* fileName, std::int32_t flags) {
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    std::string path = utf16ToUtf8(fileName);
    if (path.empty() || (flags & ~PDT_READ_CLOSED) != 0) return PDT_E_ARGUMENT;
    doc->protectedWaiting = false;
    doc->unlocked.reset();
    std::shared_ptr<QPDF> pdf;
    std::shared_ptr<ClosedFileInputSource> source;
    switch (openFile(path, "", &pdf, (flags & PDT_READ_CLOSED) != 0, false, &source)) {
    case Open::Ok: break;
    case Open::Password:
        doc->protectedPath = path;
        doc->protectedWaiting = true;
        return PDT_E_PROTECTED;
    case Open::File: return PDT_E_FILE;
    case Open::Format: return PDT_E_FORMAT;
    }
    doc->pdf = pdf;
    doc->closedSource = source;
    doc->outlineItems.clear();
    doc->signature.reset();
    return PDT_OK;
}

std::int32_t PDT_ReadDocumentWithKeyW(std::int32_t document, const char16_t* fileName, std::int32_t flags,
                                      const FileKey& key) {
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    std::string path = utf16ToUtf8(fileName);
    if (path.empty() || (flags & ~PDT_READ_CLOSED) != 0 || key.empty()) return PDT_E_ARGUMENT;
    std::string hex = hexOf(key);
    std::shared_ptr<QPDF> pdf;
    std::shared_ptr<ClosedFileInputSource> source;
    const Open opened = openFile(path, hex, &pdf, (flags & PDT_READ_CLOSED) != 0, true, &source);
    OPENSSL_cleanse(hex.data(), hex.size());
    switch (opened) {
    case Open::Ok: break;
    case Open::Password: return PDT_E_PASSWORD;
    case Open::File: return PDT_E_FILE;
    case Open::Format: return PDT_E_FORMAT;
    }
    const std::int32_t answer = guarded(PDT_E_FORMAT, [&] { return keyFits(*pdf, key) ? PDT_OK : PDT_E_PASSWORD; });
    if (answer != PDT_OK) return answer;
    doc->protectedWaiting = false;
    doc->unlocked.reset();
    doc->pdf = pdf;
    doc->closedSource = source;
    doc->outlineItems.clear();
    doc->signature.reset();
    return PDT_OK;
}

std::int32_t PDT_CheckPassword(std::int32_t document, const char* password, std::int32_t length) {
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    if (!doc->protectedWaiting) return PDT_E_STATE;
    if (length < 0 || (length > 0 && !password)) return PDT_E_ARGUMENT;
    std::string ansi(password ? password : "", static_cast<std::size_t>(length));
    for (const auto& form : passwordForms(ansi)) {
        std::shared_ptr<QPDF> pdf;
        Open result = openFile(doc->protectedPath, form, &pdf);
        if (result == Open::Ok) {
            doc->unlocked = pdf;
            return pdf->ownerPasswordMatched() ? 2 : 1;
        }
        if (result == Open::File) return PDT_E_FILE;
        if (result == Open::Format) return PDT_E_FORMAT;
    }
    return PDT_E_PASSWORD;
}

std::int32_t PDT_FinishReadDocument(std::int32_t document, std::int32_t flags) {
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    if (flags != 0) return PDT_E_ARGUMENT;
    if (!doc->protectedWaiting) return PDT_E_STATE;
    if (!doc->unlocked) return PDT_E_PROTECTED;
    doc->pdf = doc->unlocked;
    doc->closedSource.reset();
    doc->unlocked.reset();
    doc->protectedWaiting = false;
    doc->outlineItems.clear();
    doc->signature.reset();
    return PDT_OK;
}

std::int32_t PDT_GetPagesCount(std::int32_t document, std::int32_t* count) {
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    if (!count) return PDT_E_ARGUMENT;
    return guarded(PDT_E_FORMAT, [&] {
        HeldOpen held(*doc);
        *count = static_cast<std::int32_t>(doc->pdf->getAllPages().size());
        return PDT_OK;
    });
}

namespace {

// The outline's /Count entries follow the items' open flags; recomputed before every write
// because items are inserted one by one.
int fixOutlineCounts(QPDFObjectHandle item, int depth) {
    if (depth > 64) return 0;
    int visible = 0;
    for (auto child = item.getKey("/First"); child.isDictionary(); child = child.getKey("/Next")) {
        int below = fixOutlineCounts(child, depth + 1);
        bool open = !child.getKey("/Count").isInteger() || child.getKey("/Count").getIntValue() >= 0;
        if (below == 0) child.removeKey("/Count");
        else child.replaceKey("/Count", QPDFObjectHandle::newInteger(open ? below : -below));
        visible += 1 + (open ? below : 0);
    }
    return visible;
}

std::int32_t write(Document& doc, const std::string& path, std::int32_t flags) {
    if (doc.securitySet && doc.security.level != 0 && !doc.security.complete) return PDT_E_SECURITY;
    if (doc.pdf->getAllPages().empty()) return PDT_E_STATE;
    auto outlines = doc.pdf->getRoot().getKey("/Outlines");
    if (outlines.isDictionary()) {
        int n = fixOutlineCounts(outlines, 0);
        outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(n));
    }
    if (doc.signature) {
        std::int32_t answer = prepareSignature(doc);
        if (answer != PDT_OK) return answer;
    }
    auto configure = [&](QPDFWriter& w) {
        if (doc.securitySet) {
            if (doc.security.level == 0) w.setPreserveEncryption(false);
        }
        auto [needed, extension] = applySecurity(doc, w);
        if (doc.recompress) {
            // Streams not yet compressed get Flate; streams already in Flate pass through as
            // they are (decompressing and compressing them again gains nothing).
            w.setCompressStreams(true);
            // Decoding streams would make the writer drop the encryption the file was read with;
            // a file that keeps it keeps its streams as they are.
            const bool keepsEncryption = !doc.securitySet && doc.pdf->isEncrypted();
            w.setDecodeLevel(keepsEncryption ? qpdf_dl_none : qpdf_dl_generalized);
            // A signature's /Contents is patched in place after the write, so it must not land in
            // a compressed object stream.
            // Object streams need PDF 1.5: a file asked for as an older version is written without them.
            const bool older = doc.versionMinor >= 0 && doc.versionMinor < 5;
            w.setObjectStreamMode(doc.signature || older ? qpdf_o_disable : qpdf_o_generate);
        }
        if (doc.signature) w.setObjectStreamMode(qpdf_o_disable);
        if (flags & 0x01) w.setLinearization(true);
        if (doc.versionMinor >= 0) {
            int minor = std::max(doc.versionMinor, needed);
            int ext = minor == needed ? extension : 0;
            w.forcePDFVersion("1." + std::to_string(minor), ext);
        }
    };
    if (!doc.signature) {
        // Written straight into the atomic writer's file: no copy of the whole document in memory.
        return guarded(PDT_E_WRITE, [&] {
            kel::os::writeFileAtomically(path, [&](std::ostream& out) {
                Pl_OStream sink("pdf file", out);
                QPDFWriter w(*doc.pdf);
                w.setOutputPipeline(&sink);
                configure(w);
                w.write();
            });
            return PDT_OK;
        });
    }
    // A signature is filled into the written bytes, so these are made in memory first.
    std::string bytes;
    std::int32_t answer = guarded(PDT_E_WRITE, [&] {
        QPDFWriter w(*doc.pdf);
        w.setOutputMemory();
        configure(w);
        w.write();
        auto buffer = w.getBufferSharedPointer();
        bytes.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
        return PDT_OK;
    });
    if (answer == PDT_OK) answer = finishSignature(doc, bytes);
    withdrawSignatureField(doc);
    if (answer != PDT_OK) return answer;
    return writeFileAtomically(path, bytes);
}

}  // namespace

std::int32_t PDT_WriteDocumentW(std::int32_t document, const char16_t* fileName, std::int32_t flags,
                                std::int32_t keepDocument) {
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    std::string path = utf16ToUtf8(fileName);
    std::int32_t answer;
    if (path.empty() || (flags & ~0x03)) answer = PDT_E_ARGUMENT;
    else answer = write(*doc, path, flags);
    if (keepDocument == 0) reg().remove(document);
    return answer;
}

}  // namespace kel::pdftool
