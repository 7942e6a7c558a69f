// Signing: a detached CMS signature (adbe.pkcs7.detached) made with the key and certificate of a
// PKCS#12 file. The signature field goes into the document before the write with placeholders
// for /ByteRange and /Contents; after the write the byte ranges are filled in and the CMS, made
// over every byte of the file but the /Contents string, is written into the placeholder. The
// lengths never change, so offsets (xref, linearisation hints) stay valid.
#include <ctime>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include "platform/pdftool/tool_document.h"
#include "platform/runtime/text.h"

namespace kel::pdftool {

// One signing request, held in doc.signature. The signing calls fill it in, prepareSignature adds
// the field to the document and notes what it replaced, finishSignature signs the written bytes,
// and withdrawSignatureField puts the document back.
struct PendingSignature {
    std::shared_ptr<EVP_PKEY> key;
    std::shared_ptr<X509> cert;
    std::shared_ptr<STACK_OF(X509)> chain;
    std::shared_ptr<StoreCertificate> store;  // set: the system store signs instead of key and cert
    std::int32_t page = 0;
    Rect rect;
    std::string reason, location, contact, signer;  // UTF-8
    // Counted in raw bytes; the hex string in the file takes twice as many characters plus the
    // angle brackets.
    std::size_t contentsBytes = 0;                  // room for the DER signature
    // What the write's preparation changed, to put back afterwards.
    QPDFObjGen pageObj;
    // The values found before the change. They are null objects where the key was absent, which
    // tells withdrawSignatureField to remove the key instead of restoring it.
    QPDFObjectHandle oldAnnots, oldAcroForm;
};

namespace {

Registry& reg() { return Registry::instance(); }

// Three numbers of ten digits, 32 characters in all, so each offset or length has room up to
// 9999999999. finishSignature finds it again by its text, so both uses must share this constant.
constexpr const char* kRangePlaceholder = "9999999999 9999999999 9999999999";

// The default provider is loaded by name because OpenSSL stops loading it on its own once another
// provider has been loaded explicitly. Without it the ordinary algorithms would be missing.
void loadProviders() {
    // PKCS#12 files made by older tools use ciphers that OpenSSL 3 keeps in its legacy provider.
    // Loaded once for the life of the process; kept here so the providers stay reachable.
    static OSSL_PROVIDER* const standard = OSSL_PROVIDER_load(nullptr, "default");
    static OSSL_PROVIDER* const legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    (void)standard;
    (void)legacy;
}

// Returns the first common name of the subject in UTF-8, or an empty string if there is none or it
// can't be converted. OpenSSL allocates the converted text, so it is copied and then freed here.
std::string commonName(X509* cert) {
    X509_NAME* name = X509_get_subject_name(cert);
    int i = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (i < 0) return {};
    ASN1_STRING* s = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i));
    unsigned char* utf8 = nullptr;
    int n = ASN1_STRING_to_UTF8(&utf8, s);
    if (n < 0) return {};
    std::string out(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(n));
    OPENSSL_free(utf8);
    return out;
}

// The CMS signature over data, DER encoded; empty on failure.
std::string cmsSign(const PendingSignature& s, const std::string& data) {
    // A request from the system store has no key or cert, so it has to leave before the OpenSSL
    // path uses them.
    if (s.store) return storeSign(*s.store, data);
    // The BIO reads straight from data without copying, so data must outlive it.
    BIO* in = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
    if (!in) return {};
    // CMS_DETACHED leaves the signed data out of the result. CMS_BINARY stops OpenSSL from
    // converting line endings, which would change the digest of a binary file.
    CMS_ContentInfo* cms = CMS_sign(s.cert.get(), s.key.get(), s.chain.get(), in,
                                    CMS_DETACHED | CMS_BINARY);
    BIO_free(in);
    if (!cms) return {};
    unsigned char* der = nullptr;
    // With der null on entry, OpenSSL allocates the buffer itself and the caller has to free it.
    int n = i2d_CMS_ContentInfo(cms, &der);
    CMS_ContentInfo_free(cms);
    if (n <= 0) return {};
    std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
    OPENSSL_free(der);
    return out;
}

// The time is taken in UTC, which the closing Z states, so the result doesn't depend on the
// machine's time zone.
std::string pdfDate() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "D:%Y%m%d%H%M%SZ", &tm);
    return buf;
}

// Makes a string operand for a content stream. The text is converted to CP1252 to match the
// /WinAnsiEncoding of the appearance's font, and unparse adds the delimiters and escapes, so a
// parenthesis in a name can't end the string early.
std::string literal(const std::string& utf8) {
    return QPDFObjectHandle::newString(rt::utf8ToCp1252(utf8)).unparse();
}

// The visible signature's appearance: a framed box with the signer, the date and the reason.
QPDFObjectHandle appearance(QPDF& pdf, const PendingSignature& s, double w, double h) {
    // The frame is inset by half its line width so that the stroke stays inside the /BBox. For a
    // box of 200 by 50 the rectangle is 199.5 by 49.5 and the first baseline lies at 41. TL sets
    // the 8 units that each T* moves down; long lines aren't wrapped.
    std::string content = "q 0 0 0 RG 0.5 w 0.25 0.25 " + std::to_string(w - 0.5) + " " +
                          std::to_string(h - 0.5) + " re S Q\nBT /Helv 7 Tf 0 g 3 " +
                          std::to_string(h - 9) + " Td 8 TL\n";
    content += literal("Digitally signed by " + s.signer) + " Tj T*\n";
    char date[32];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", &tm);
    content += literal(std::string("Date: ") + date) + " Tj T*\n";
    if (!s.reason.empty()) content += literal("Reason: " + s.reason) + " Tj T*\n";
    if (!s.location.empty()) content += literal("Location: " + s.location) + " Tj T*\n";
    content += "ET\n";
    auto form = pdf.newStream(content);
    auto dict = form.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 " + std::to_string(w) + " " + std::to_string(h) + "]"));
    // The stream carries its own font resource, so /Helv resolves without help from the page or
    // the form.
    dict.replaceKey("/Resources",
                    QPDFObjectHandle::parse("<< /Font << /Helv << /Type /Font /Subtype /Type1 "
                                            "/BaseFont /Helvetica /Encoding /WinAnsiEncoding >> >> >>"));
    return form;
}

}  // namespace

namespace {

// What both kinds of signature check before the write: the page, the rectangle and the options.
std::int32_t checkSignatureRequest(std::int32_t document, std::int32_t page, const Rect* rect,
                                   const char16_t* imageFile, std::int32_t flags) {
    // No flag is defined, so anything but 0 is refused. The rectangle is checked here because the
    // callers dereference it right after this succeeds.
    if (!rect || flags != 0) return PDT_E_ARGUMENT;
    if (!utf16ToUtf8(imageFile).empty()) return PDT_E_UNSUPPORTED;
    std::int32_t pageCount = 0;
    if (PDT_GetPagesCount(document, &pageCount) != PDT_OK) return PDT_E_FORMAT;
    // Pages count from 0, so the last valid one is pageCount - 1.
    if (page < 0 || page >= pageCount) return PDT_E_ARGUMENT;
    return PDT_OK;
}

// Fills in the signature's place and texts and sizes its /Contents by a trial signature of the
// same signer, plus a margin for the variable length of ECDSA values and the signing time.
std::int32_t pendSignature(Document& doc, std::shared_ptr<PendingSignature> s, std::int32_t page, const Rect& rect,
                           const char16_t* reason, const char16_t* location, const char16_t* contactInfo) {
    s->page = page;
    s->rect = rect;
    s->reason = utf16ToUtf8(reason);
    s->location = utf16ToUtf8(location);
    s->contact = utf16ToUtf8(contactInfo);
    // The signature is detached, so its size doesn't depend on how much data is signed and a short
    // text is enough to measure it. It also shows now, rather than during the write, whether the
    // key can sign.
    std::string trial = cmsSign(*s, "trial");
    if (trial.empty()) {
        ERR_clear_error();
        return PDT_E_SIGN;
    }
    // A trial of 1800 bytes, for example, reserves 2056 bytes, which become 4112 hex digits in the
    // file.
    s->contentsBytes = trial.size() + 256;
    // Assigned only after the trial has succeeded, so a failed call leaves an earlier request in
    // place. A later successful one replaces it.
    doc.signature = std::move(s);
    return PDT_OK;
}

}  // namespace

// Prepares a signature by a certificate of the system store. Nothing is signed for the document
// yet; the request waits for the write.
std::int32_t PDT_SignDocumentW(std::int32_t document, std::int32_t certificate, std::int32_t page, const Rect* rect,
                               const char16_t* reason, const char16_t* location, const char16_t* contactInfo,
                               const char16_t* imageFile, std::int32_t flags) {
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    if (const std::int32_t bad = checkSignatureRequest(document, page, rect, imageFile, flags); bad != PDT_OK) return bad;
    auto s = std::make_shared<PendingSignature>();
    s->store = storeCertificate(certificate);
    if (!s->store) return PDT_E_CERTFILE;
    s->signer = storeCertificateName(*s->store);
    return pendSignature(*doc, std::move(s), page, *rect, reason, location, contactInfo);
}

// The same for a key and certificate read from a PKCS#12 file. The file is read completely here,
// so it isn't needed any more when the document is written.
std::int32_t PDT_SignDocumentUsingPFXW(std::int32_t document, const char16_t* pfxFile,
                                       const char16_t* pfxPassword, std::int32_t page, const Rect* rect,
                                       const char16_t* reason, const char16_t* location,
                                       const char16_t* contactInfo, const char16_t* imageFile,
                                       std::int32_t flags) {
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    std::string path = utf16ToUtf8(pfxFile);
    if (path.empty()) return PDT_E_ARGUMENT;
    if (const std::int32_t bad = checkSignatureRequest(document, page, rect, imageFile, flags); bad != PDT_OK) return bad;
    // Must come before the file is parsed and its MAC is checked, as both may need the legacy
    // algorithms.
    loadProviders();

    BIO* bio = BIO_new_file(path.c_str(), "rb");
    if (!bio) return PDT_E_CERTFILE;
    PKCS12* p12 = d2i_PKCS12_bio(bio, nullptr);
    BIO_free(bio);
    if (!p12) {
        ERR_clear_error();
        return PDT_E_CERTFILE;
    }
    std::string password = utf16ToUtf8(pfxPassword);
    // An empty password may have been made as "no password" or as "": both are tried.
    const char* pw = password.c_str();
    // The MAC is checked first so that a wrong password gets its own error code, apart from a
    // damaged file. The length -1 makes OpenSSL measure the string.
    if (!PKCS12_verify_mac(p12, pw, -1)) {
        // PKCS#12 derives different keys from a null and an empty password, so pw keeps the form
        // that matched for PKCS12_parse.
        if (password.empty() && PKCS12_verify_mac(p12, nullptr, 0)) pw = nullptr;
        else {
            PKCS12_free(p12);
            ERR_clear_error();
            return PDT_E_CERTPASSWORD;
        }
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* ca = nullptr;
    int parsed = PKCS12_parse(p12, pw, &key, &cert, &ca);
    PKCS12_free(p12);
    // pw points into this string, so it may be overwritten only after PKCS12_parse has used it.
    password.assign(password.size(), '\0');
    auto s = std::make_shared<PendingSignature>();
    // Ownership passes to s before the result is checked, so the error return below frees whatever
    // was parsed.
    s->key.reset(key, EVP_PKEY_free);
    s->cert.reset(cert, X509_free);
    // A file without further certificates gets an empty stack, so chain always holds one. The
    // deleter frees the certificates along with the stack.
    s->chain.reset(ca ? ca : sk_X509_new_null(), [](STACK_OF(X509)* st) { sk_X509_pop_free(st, X509_free); });
    // The last test makes sure that the key belongs to the certificate; otherwise the signatures
    // could not be verified with it.
    if (!parsed || !key || !cert || X509_check_private_key(cert, key) != 1) {
        ERR_clear_error();
        return PDT_E_CERTFILE;
    }
    s->signer = commonName(cert);
    return pendSignature(*doc, std::move(s), page, *rect, reason, location, contactInfo);
}

// Runs before the write and needs doc.signature to be set. It adds the signature dictionary, its
// widget on the page and the form entry, all of which withdrawSignatureField can detach again.
std::int32_t prepareSignature(Document& doc) {
    PendingSignature& s = *doc.signature;
    return guarded(PDT_E_SIGN, [&]() -> std::int32_t {
        QPDF& pdf = *doc.pdf;
        auto allPages = pdf.getAllPages();
        // The page was checked when the request was made, but pages may have been removed since.
        if (s.page >= static_cast<std::int32_t>(allPages.size())) return PDT_E_ARGUMENT;
        auto page = allPages[s.page];
        auto root = pdf.getRoot();
        // Noted before anything is replaced. The object number finds the page again even if its
        // index changes.
        s.pageObj = page.getObjGen();
        s.oldAnnots = page.getKey("/Annots");
        s.oldAcroForm = root.getKey("/AcroForm");

        auto sig = QPDFObjectHandle::newDictionary();
        sig.replaceKey("/Type", QPDFObjectHandle::newName("/Sig"));
        sig.replaceKey("/Filter", QPDFObjectHandle::newName("/Adobe.PPKLite"));
        sig.replaceKey("/SubFilter", QPDFObjectHandle::newName("/adbe.pkcs7.detached"));
        sig.replaceKey("/ByteRange", QPDFObjectHandle::parse(std::string("[0 ") + kRangePlaceholder + "]"));
        // The zero bytes have to reach the file as one run of hex zeros, because finishSignature
        // searches for exactly that text.
        sig.replaceKey("/Contents", QPDFObjectHandle::newString(std::string(s.contentsBytes, '\0')));
        sig.replaceKey("/M", QPDFObjectHandle::newString(pdfDate()));
        if (!s.signer.empty()) sig.replaceKey("/Name", QPDFObjectHandle::newUnicodeString(s.signer));
        if (!s.reason.empty()) sig.replaceKey("/Reason", QPDFObjectHandle::newUnicodeString(s.reason));
        if (!s.location.empty()) sig.replaceKey("/Location", QPDFObjectHandle::newUnicodeString(s.location));
        if (!s.contact.empty()) sig.replaceKey("/ContactInfo", QPDFObjectHandle::newUnicodeString(s.contact));
        sig = pdf.makeIndirectObject(sig);

        // A field name the form doesn't use yet.
        std::set<std::string> used;
        auto fields = s.oldAcroForm.isDictionary() ? s.oldAcroForm.getKey("/Fields") : QPDFObjectHandle();
        if (fields.isArray())
            for (auto& f : fields.getArrayAsVector())
                if (f.isDictionary() && f.getKey("/T").isString()) used.insert(f.getKey("/T").getUTF8Value());
        std::string fieldName;
        for (int i = 1; fieldName.empty(); ++i)
            if (!used.count("Signature" + std::to_string(i))) fieldName = "Signature" + std::to_string(i);

        Rect r = s.rect;
        // A rectangle without width or height asks for an invisible signature, which gets an
        // all-zero /Rect and no appearance.
        bool visible = r.left != r.right && r.top != r.bottom;
        auto widget = QPDFObjectHandle::newDictionary();
        widget.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
        widget.replaceKey("/Subtype", QPDFObjectHandle::newName("/Widget"));
        widget.replaceKey("/FT", QPDFObjectHandle::newName("/Sig"));
        widget.replaceKey("/T", QPDFObjectHandle::newUnicodeString(fieldName));
        widget.replaceKey("/V", sig);
        widget.replaceKey("/F", QPDFObjectHandle::newInteger(132));  // print, locked
        widget.replaceKey("/P", page);
        widget.replaceKey("/Rect", visible ? rectArray(r) : QPDFObjectHandle::parse("[0 0 0 0]"));
        if (visible) {
            // The corners may come in either order, so the size is taken as an absolute value.
            double w = std::abs(r.right - r.left), h = std::abs(r.top - r.bottom);
            auto ap = QPDFObjectHandle::newDictionary();
            ap.replaceKey("/N", appearance(pdf, s, w, h));
            widget.replaceKey("/AP", ap);
        }
        widget = pdf.makeIndirectObject(widget);

        // The entries are copied into a new array. Appending to the old one would also change
        // s.oldAnnots, and the widget could no longer be taken out.
        auto annots = QPDFObjectHandle::newArray();
        if (s.oldAnnots.isArray())
            for (auto& a : s.oldAnnots.getArrayAsVector()) annots.appendItem(a);
        annots.appendItem(widget);
        page.replaceKey("/Annots", annots);

        // The shallow copy keeps the form's other entries, such as its default resources, while
        // the original dictionary stays as it was for the way back. /Fields is rebuilt for the
        // same reason.
        auto form = s.oldAcroForm.isDictionary() ? s.oldAcroForm.shallowCopy() : QPDFObjectHandle::newDictionary();
        auto newFields = QPDFObjectHandle::newArray();
        if (fields.isArray())
            for (auto& f : fields.getArrayAsVector()) newFields.appendItem(f);
        newFields.appendItem(widget);
        form.replaceKey("/Fields", newFields);
        // 3 combines two flags: the document contains signatures, and it should be saved by
        // appending only.
        form.replaceKey("/SigFlags", QPDFObjectHandle::newInteger(3));
        root.replaceKey("/AcroForm", form);
        return PDT_OK;
    });
}

// Puts the old /Annots and /AcroForm back, so that a later write doesn't carry this field. The
// signature and widget objects are then no longer referenced from either place.
void withdrawSignatureField(Document& doc) {
    PendingSignature& s = *doc.signature;
    try {
        auto page = doc.pdf->getObject(s.pageObj);
        if (s.oldAnnots.isInitialized() && !s.oldAnnots.isNull()) page.replaceKey("/Annots", s.oldAnnots);
        else page.removeKey("/Annots");
        auto root = doc.pdf->getRoot();
        if (s.oldAcroForm.isInitialized() && !s.oldAcroForm.isNull()) root.replaceKey("/AcroForm", s.oldAcroForm);
        else root.removeKey("/AcroForm");
    } catch (const std::exception&) {
        // The document is left with an unsigned field; the answer of the write already says
        // whether the file was signed.
    }
}

// Completes the written file in memory. The byte range must be filled in before signing because it
// is part of the signed data. After a failure bytes may already hold the new range and is not a
// signed file.
std::int32_t finishSignature(Document& doc, std::string& bytes) {
    PendingSignature& s = *doc.signature;
    // For a contentsBytes of 2 this would be <0000>. The brackets are included because they too
    // lie outside the signed ranges.
    std::string hexZeros = "<" + std::string(s.contentsBytes * 2, '0') + ">";
    std::size_t a = bytes.find(hexZeros);
    // The placeholder must occur exactly once; with a second match it would be unclear which one
    // belongs to the signature.
    if (a == std::string::npos || bytes.find(hexZeros, a + 1) != std::string::npos) return PDT_E_SIGN;
    std::size_t b = a + hexZeros.size();
    std::size_t r = bytes.find(kRangePlaceholder);
    if (r == std::string::npos || bytes.find(kRangePlaceholder, r + 1) != std::string::npos) return PDT_E_SIGN;
    // The brackets around the placeholder mark the array. The opening one must be close by, as
    // only the leading 0 and some white space stand between them.
    std::size_t open = bytes.rfind('[', r), close = bytes.find(']', r);
    if (open == std::string::npos || close == std::string::npos || r - open > 8) return PDT_E_SIGN;
    // The array holds offset and length of the part before /Contents, then of the part after it.
    // With a = 1000, 4114 characters of placeholder and a file of 6000 bytes, b is 5114 and the
    // text is "0 1000 5114 886".
    std::string ranges = "0 " + std::to_string(a) + " " + std::to_string(b) + " " +
                         std::to_string(bytes.size() - b);
    std::size_t room = close - open - 1;
    if (ranges.size() > room) return PDT_E_SIGN;
    // Padding with spaces keeps the array's length, so a, b and the offsets in the xref stay
    // right.
    ranges.resize(room, ' ');
    bytes.replace(open + 1, room, ranges);

    std::string signedBytes = bytes.substr(0, a) + bytes.substr(b);
    std::string der = cmsSign(s, signedBytes);
    // The signature may be shorter than the trial plus its margin but never longer, since the
    // string can't grow. Unused digits stay zero after the DER data, whose own length field marks
    // its end.
    if (der.empty() || der.size() > s.contentsBytes) {
        ERR_clear_error();
        return PDT_E_SIGN;
    }
    static const char* digits = "0123456789ABCDEF";
    for (std::size_t i = 0; i < der.size(); ++i) {
        auto c = static_cast<unsigned char>(der[i]);
        // The 1 skips the opening bracket. A first byte of 0x3F puts 3 at a + 1 and F at a + 2.
        bytes[a + 1 + 2 * i] = digits[c >> 4];
        bytes[a + 2 + 2 * i] = digits[c & 15];
    }
    return PDT_OK;
}

}  // namespace kel::pdftool
