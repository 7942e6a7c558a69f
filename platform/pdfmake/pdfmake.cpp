// The PDM_ entry points: argument checks, handles, and the settings a document keeps.
#include <openssl/crypto.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/pdfmake/document.h"
#include "platform/runtime/text.h"
#include "platform/runtime/values.h"

namespace kel::pdfmake {
namespace {

// Turns calls on integer handles into work on Document, Page and Image objects. An entry point
// finds its object in the one Registry shared by the process, checks the arguments, then stores a
// setting or passes the work to loadPicture, writePages or writePdf. Loaded images get handles,
// PDM_PlaceImage records them on an open page, PDM_EndPage closes that page for drawing, and
// PDM_WriteDocumentExA produces the file. The setters finish their checks before they store, so a
// refused setting leaves the old one in force. Order matters: the direct output path must come
// before the first page, and security before the document's file exists.
Registry& reg() { return Registry::instance(); }

// The range tests are written so that a NaN opacity or width fails them, because comparisons with
// NaN are false. A null dashArray is accepted only together with a dashCount of 0.
bool validAnnotInfo(const AnnotInfo& info) {
    return info.opacity >= 0 && info.opacity <= 1 && info.borderWidth >= 0 &&
           info.borderType >= 0 && info.borderType <= 4 && info.dashCount >= 0 &&
           (info.dashCount == 0 || info.dashArray != nullptr);
}

bool isZeroOrOne(std::int32_t v) { return v == 0 || v == 1; }

// The value is compared as a 32-bit number, so 0xFFFF means 65535 and a caller passing -1 is
// refused.
bool validImageMethod(std::int32_t v) { return v == 0xFFFF || v == 1; }

// Used for page sizes and for placed image sizes alike. Zero, negative, infinite and NaN values
// fail; exactly 14400 passes.
bool validSize(double v) { return std::isfinite(v) && v > 0 && v <= 14400; }

}  // namespace

// Zero bytes are answered here because calloc(0) may return a non-null pointer. The memory comes
// zeroed and must go back through PDM_Free, since it belongs to the C heap and not to new.
void* PDM_Alloc(std::size_t bytes) { return bytes == 0 ? nullptr : std::calloc(1, bytes); }

void PDM_Free(void* memory) { std::free(memory); }

std::int32_t PDM_NewDocumentEx(std::int32_t* document, std::int32_t option) {
    if (!document || option != 0) return PDM_E_ARGUMENT;
    *document = reg().addDocument(std::make_shared<Document>());
    return PDM_OK;
}

std::int32_t PDM_ReleaseDocument(std::int32_t document) {
    // The lookup comes first so that releasing the same handle twice answers an error the second
    // time.
    if (!reg().document(document)) return PDM_E_HANDLE;
    reg().removeDocument(document);
    return PDM_OK;
}

std::int32_t PDM_SetAnnotsInfo(std::int32_t document, const AnnotInfo* info) {
    auto doc = reg().document(document);
    if (!doc) return PDM_E_HANDLE;
    if (!info || !validAnnotInfo(*info)) return PDM_E_ARGUMENT;
    doc->annotInfo = *info;
    doc->annotInfo.dashArray = nullptr;  // the caller's array need not outlive the call
    return PDM_OK;
}

// A value out of range and a value that is merely not offered get different answers: ascii 2 is
// PDM_E_ARGUMENT, ascii 1 is PDM_E_UNSUPPORTED. Only jpegQuality is stored, and only once the
// other values have passed.
std::int32_t PDM_SetCompression(std::int32_t document, std::int32_t text, std::int32_t ascii,
                                std::int32_t color, std::int32_t jpegQuality, std::int32_t indexed,
                                std::int32_t mono) {
    auto doc = reg().document(document);
    if (!doc) return PDM_E_HANDLE;
    if (!isZeroOrOne(text) || !isZeroOrOne(ascii) || jpegQuality < 0 || jpegQuality > 100)
        return PDM_E_ARGUMENT;
    if (ascii == 1) return PDM_E_UNSUPPORTED;
    if (!validImageMethod(color) || !validImageMethod(indexed) || !validImageMethod(mono))
        return PDM_E_UNSUPPORTED;
    doc->jpegQuality = jpegQuality;
    return PDM_OK;
}

std::int32_t PDM_EnableLinkAnalyzer(std::int32_t document, std::int32_t on) {
    if (!reg().document(document)) return PDM_E_HANDLE;
    if (on == 0) return PDM_OK;
    // Off is the only state there is, so switching off succeeds without storing anything.
    return on == 1 ? PDM_E_UNSUPPORTED : PDM_E_ARGUMENT;
}

std::int32_t PDM_SetEmbeddingOptions(std::int32_t document, std::int32_t allow, std::int32_t force,
                                     std::int32_t third) {
    if (!reg().document(document)) return PDM_E_HANDLE;
    if (!isZeroOrOne(allow) || !isZeroOrOne(force) || !isZeroOrOne(third)) return PDM_E_ARGUMENT;
    return PDM_OK;
}

std::int32_t PDM_ClearNoEmbeddList(std::int32_t document) {
    return reg().document(document) ? PDM_OK : PDM_E_HANDLE;
}

std::int32_t PDM_SetFontEmbeddA(std::int32_t document, const char* fontName, std::int32_t mode) {
    if (!reg().document(document)) return PDM_E_HANDLE;
    if (!fontName || !*fontName || (mode != 1 && mode != 2)) return PDM_E_ARGUMENT;
    return mode == 1 ? PDM_OK : PDM_E_UNSUPPORTED;
}

// Serves two calls that usually come in pairs: a count with images null, then the load. The count
// leaves its parsed image in doc->counted under its path, and the load takes it from there instead
// of calling loadPicture again.
std::int32_t PDM_AddImageExA(std::int32_t document, const char* fileName, std::int32_t* images,
                             std::int32_t count) {
    auto doc = reg().document(document);
    if (!doc) return PDM_E_HANDLE;
    if (!fileName || !*fileName) return PDM_E_ARGUMENT;
    // A count is answered by reading the file; the image it read serves the load of the same
    // file that follows, so a page image is read and parsed once.
    std::vector<std::shared_ptr<Image>> loaded;
    // Must be worked out before the two lines below clear what it reads. The path has to match
    // byte for byte; another spelling of the same file is read anew.
    const bool reuse = images && doc->counted && doc->countedPath == fileName;
    if (reuse) loaded.push_back(doc->counted);
    // The kept image serves one call at most. If it stayed, two loads would share one Image, and
    // the second would overwrite the handle the first had given out. A call that counts again or
    // names another file drops it too.
    doc->counted.reset();
    doc->countedPath.clear();
    if (!reuse) {
        std::int32_t answer = loadPicture(fileName, &loaded);
        if (answer != PDM_OK) return answer;
    }
    if (!images) {
        doc->countedPath = fileName;
        // loadPicture puts exactly one image in the list when it succeeds, so front() exists and
        // is the whole answer.
        doc->counted = loaded.front();
        return static_cast<std::int32_t>(loaded.size());
    }
    if (count < 1) return PDM_E_ARGUMENT;
    // Checked before the loop, so a short array gets no handles and the document gains no images.
    if (static_cast<std::int32_t>(loaded.size()) > count) return PDM_E_ARGUMENT;
    // Handles are drawn only here, so an image that was merely counted never uses one up. The
    // document shares ownership through its images map, under the same handle the caller receives.
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        loaded[i]->handle = reg().newHandle();
        images[i] = loaded[i]->handle;
        doc->images.emplace(loaded[i]->handle, loaded[i]);
    }
    return static_cast<std::int32_t>(loaded.size());
}

// Works like PDM_AddImageExA but keeps nothing between calls: a count with images null parses the
// bytes and drops the result, and the load that follows parses them again.
std::int32_t PDM_AddImageBytes(std::int32_t document, const unsigned char* data, std::size_t size,
                               std::int32_t* images, std::int32_t count) {
    auto doc = reg().document(document);
    if (!doc) return PDM_E_HANDLE;
    if (!data || size == 0) return PDM_E_ARGUMENT;
    std::vector<std::shared_ptr<Image>> loaded;
    // Copying the caller's bytes may need a lot of memory, and running out becomes an answer code
    // because no exception may cross this interface.
    try {
        const std::int32_t answer =
            loadPicture(std::vector<unsigned char>(data, data + size), "page image in memory", &loaded);
        if (answer != PDM_OK) return answer;
    } catch (const std::bad_alloc&) {
        return PDM_E_MEMORY;
    }
    if (!images) return static_cast<std::int32_t>(loaded.size());
    if (count < 1 || static_cast<std::int32_t>(loaded.size()) > count) return PDM_E_ARGUMENT;
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        loaded[i]->handle = reg().newHandle();
        images[i] = loaded[i]->handle;
        doc->images.emplace(loaded[i]->handle, loaded[i]);
    }
    return static_cast<std::int32_t>(loaded.size());
}

std::int32_t PDM_SetPageCountMark(std::int32_t document, std::int32_t on) {
    auto doc = reg().document(document);
    if (!doc) return PDM_E_HANDLE;
    if (!isZeroOrOne(on)) return PDM_E_ARGUMENT;
    doc->pageCountLater = on == 1;
    return PDM_OK;
}

std::int32_t PDM_SetDirectOutputA(std::int32_t document, const char* fileName) {
    auto doc = reg().document(document);
    if (!doc) return PDM_E_HANDLE;
    if (!fileName || !*fileName || strnlen(fileName, 4096) >= 4096) return PDM_E_ARGUMENT;
    // Pages already added, or a file already begun, rule out a change of target. pagesAdded is
    // raised by PDM_AddPage, so even a page that is still empty counts.
    if (doc->file || doc->pagesAdded > 0) return PDM_E_STATE;
    doc->directPath = fileName;
    return PDM_OK;
}

std::int32_t PDM_AddPage(std::int32_t document, double width, double height, std::int32_t* page) {
    auto doc = reg().document(document);
    if (!doc) return PDM_E_HANDLE;
    if (!page || !validSize(width) || !validSize(height)) return PDM_E_ARGUMENT;
    auto p = std::make_shared<Page>();
    p->handle = reg().newHandle();
    p->width = width;
    p->height = height;
    // The page is held by the document, in page order, and is also registered under its handle so
    // that later calls can find both the page and its document from that number alone.
    doc->pages.push_back(p);
    ++doc->pagesAdded;
    reg().addPage(p->handle, doc, p);
    *page = p->handle;
    return PDM_OK;
}

std::int32_t PDM_PlaceImage(std::int32_t page, std::int32_t image, double x, double y, double width,
                            double height) {
    // The registry answers the document and the page separately. No document means the handle is
    // unknown; a document without a page means the page has already left memory.
    auto [doc, p] = reg().page(page);
    if (!doc) return PDM_E_HANDLE;
    // The search covers this document's own images only, which is how an image loaded into another
    // document comes to be refused.
    std::shared_ptr<Image> found = doc->image(image);
    if (!found) return PDM_E_HANDLE;
    // The position may be negative or beyond the page, so an image can hang over the edge; only
    // its size is limited.
    if (!std::isfinite(x) || !std::isfinite(y) || !validSize(width) || !validSize(height))
        return PDM_E_ARGUMENT;
    if (!p || p->ended) return PDM_E_STATE;  // a page in the file has ended
    // The placement shares ownership of the image, so the picture lives at least as long as the
    // page that shows it.
    p->placements.push_back({found, x, y, width, height});
    return PDM_OK;
}

std::int32_t PDM_EndPage(std::int32_t page) {
    auto [doc, p] = reg().page(page);
    if (!doc) return PDM_E_HANDLE;
    if (!p || p->ended) return PDM_E_STATE;
    // Set before writePages runs, so that it finds this page closed. It stays set if writePages
    // fails, and a repeated call then answers PDM_E_STATE.
    p->ended = true;
    return writePages(*doc, false);
}

std::int32_t PDM_SetDocumentInfoA(std::int32_t document, std::int32_t kind, const char* text) {
    auto doc = reg().document(document);
    if (!doc) return PDM_E_HANDLE;
    if (!text || kind < 0 || kind > 5) return PDM_E_ARGUMENT;
    // The scan stops at 4096 bytes, so an unterminated text is not followed further. A text of
    // 4095 bytes passes and one of 4096 is refused.
    const std::size_t length = strnlen(text, 4096);
    if (length >= 4096) return PDM_E_ARGUMENT;
    // The position in this array is the kind number, so the order must stay as it is: kind 2 picks
    // the author.
    std::string* fields[] = {&doc->info.title, &doc->info.subject, &doc->info.author,
                             &doc->info.keywords, &doc->info.creator, &doc->info.producer};
    *fields[kind] = std::string(text, length);
    return PDM_OK;
}

std::int32_t PDM_SetViewerSettings(std::int32_t document, std::int32_t layout, std::int32_t mode,
                                   std::int32_t preferences) {
    auto doc = reg().document(document);
    if (!doc) return PDM_E_HANDLE;
    // The mask leaves the bits above the lowest eight, so 0x100 is refused and so is a negative
    // number.
    if (layout < 0 || layout > 6 || mode < 0 || mode > 6 || (preferences & ~0xFF)) return PDM_E_ARGUMENT;
    doc->info.layout = layout;
    doc->info.mode = mode;
    doc->info.preferences = preferences;
    return PDM_OK;
}

std::int32_t PDM_SetVersion(std::int32_t document, std::int32_t version) {
    auto doc = reg().document(document);
    if (!doc) return PDM_E_HANDLE;
    if (version < 0x13 || version > 0x17) return PDM_E_ARGUMENT;
    // The low digit becomes the minor version: 0x17 - 0x10 = 7 gives "1.7".
    const std::string asked = "1." + std::to_string(version - 0x10);
    // A file written straight into its target named its version in its first line.
    if (doc->file && !doc->directPath.empty() && asked != doc->version) return PDM_E_STATE;
    doc->version = asked;
    return PDM_OK;
}

std::int32_t PDM_SetSecurityA(std::int32_t document, std::int32_t level, std::int32_t keyLength,
                              std::int32_t permissions, const char* userPassword, const char* ownerPassword) {
    auto doc = reg().document(document);
    if (!doc) return PDM_E_HANDLE;
    // Once the file exists, its encryption can be neither set nor taken away, so this stands ahead
    // of the level 0 case.
    if (doc->file) return PDM_E_STATE;
    if (level == 0) {
        doc->security.reset();
        return PDM_OK;
    }
    if (level != 3 || keyLength != 256) return PDM_E_UNSUPPORTED;
    // A null password counts as an empty one, so the code below never meets a null pointer.
    const char* passwords[] = {userPassword ? userPassword : "", ownerPassword ? ownerPassword : ""};
    // The limit applies to the bytes as they were passed, before any conversion; CP1252 text can
    // grow when it becomes UTF-8, as the euro sign does from one byte to three.
    for (const char* p : passwords)
        if (strnlen(p, 256) > 255) return PDM_E_ARGUMENT;
    // A password is the text the user typed: the system's texts are UTF-8, and the file's format
    // keeps UTF-8. Bytes that are not UTF-8 come from a host speaking CP1252 and are converted.
    auto passwordText = [](const char* p) {
        bool notUtf8 = false;
        (void)kel::rt::utf8Valid(p, &notUtf8);
        return notUtf8 ? rt::cp1252ToUtf8(p) : std::string(p);
    };
    // The new object is complete before it replaces doc->security, so a failure here leaves the
    // earlier setting in place.
    try {
        doc->security = std::make_shared<const Aes256Security>(passwordText(passwords[0]), passwordText(passwords[1]),
                                                               static_cast<std::uint32_t>(permissions));
    } catch (const std::bad_alloc&) {
        return PDM_E_MEMORY;
    } catch (const std::exception&) {
        return PDM_E_WRITE;
    }
    return PDM_OK;
}

FileKey::FileKey(const FileKey& other) { *this = other; }
// Copies the flag along with the bytes, so a copy of an empty key is empty too. Self-assignment is
// skipped because memcpy must not be given overlapping ranges.
FileKey& FileKey::operator=(const FileKey& other) {
    if (this != &other) {
        std::memcpy(bytes_, other.bytes_, kSize);
        set_ = other.set_;
    }
    return *this;
}
FileKey::~FileKey() { wipe(); }
// The pointer must be non-null with kSize readable bytes; there is no length to check it against.
void FileKey::assign(const unsigned char* bytes) {
    std::memcpy(bytes_, bytes, kSize);
    set_ = true;
}
void FileKey::wipe() {
    // OPENSSL_cleanse is used because a plain memset on memory about to go away may be optimised
    // out.
    OPENSSL_cleanse(bytes_, kSize);
    set_ = false;
}

std::int32_t PDM_GetFileKey(std::int32_t document, FileKey* key) {
    if (!key) return PDM_E_ARGUMENT;
    // Wiped before the handle is looked up, so after a failure the caller holds an empty key and
    // not one from an earlier document.
    key->wipe();
    auto doc = reg().document(document);
    if (!doc) return PDM_E_HANDLE;
    if (!doc->security) return PDM_E_STATE;
    key->assign(doc->security->fileKey());
    return PDM_OK;
}

std::int32_t PDM_WriteDocumentExA(std::int32_t document, const char* fileName,
                                  std::int32_t nameBufferSize, std::int32_t flags,
                                  const char* /*viewer*/) {
    auto doc = reg().document(document);
    if (!doc) return PDM_E_HANDLE;
    if (!fileName || !*fileName || nameBufferSize < 1) return PDM_E_ARGUMENT;
    // The name must end inside its buffer: with nameBufferSize 10, nine bytes pass and ten without
    // a terminator are refused.
    std::size_t length = strnlen(fileName, static_cast<std::size_t>(nameBufferSize));
    if (length >= static_cast<std::size_t>(nameBufferSize)) return PDM_E_ARGUMENT;
    // Unknown bits are tested first, so flags 9 answers PDM_E_ARGUMENT and 8 alone answers
    // PDM_E_UNSUPPORTED.
    if (flags & ~8) return PDM_E_ARGUMENT;
    if (flags & 8) return PDM_E_UNSUPPORTED;
    return writePdf(*doc, std::string(fileName, length));
}

// The result is an errno value and not an answer code, so an unknown handle gives 0. An error
// recorded on the document wins over the one its current file reports.
int PDM_GetWriteError(std::int32_t document) {
    auto doc = reg().document(document);
    if (!doc) return 0;
    if (doc->writeError != 0) return doc->writeError;
    return doc->file ? doc->file->error() : 0;
}

}  // namespace kel::pdfmake
