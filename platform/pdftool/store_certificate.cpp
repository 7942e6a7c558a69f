// Certificates of the system's certificate store: the NSS certificate database that Linux desktop
// programs share (~/.pki/nssdb), or one named by the caller. A handle holds its own read-only NSS
// context and the certificate; the private key stays in the store's token and signs there.
#include <dlfcn.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>

#include <cert.h>
#include <cms.h>
#include <nss.h>
#include <keyhi.h>
#include <pk11pub.h>
#include <prtime.h>
#include <secerr.h>
#include <sechash.h>
#include <secoid.h>

#include "platform/pdftool/tool_document.h"

namespace kel::pdftool {
namespace {

// NSS, loaded when a certificate of the store is first opened: a run that signs with none (every
// report) maps neither it nor NSPR. Its S/MIME library brings the others; kept for the process.
struct Nss {
    // Each field takes its type from the NSS header through decltype, which is not evaluated, so
    // the declarations are checked by the compiler while the program itself needs no link to NSS.
    // A function used anywhere in this file needs a field here and a matching bind line in
    // loadNss.
    decltype(&::CERT_DestroyCertificate) CERT_DestroyCertificate;
    decltype(&::CERT_GetCommonName) CERT_GetCommonName;
    decltype(&::HASH_HashBuf) HASH_HashBuf;
    decltype(&::NSS_CMSContentInfo_SetContent_Data) NSS_CMSContentInfo_SetContent_Data;
    decltype(&::NSS_CMSContentInfo_SetContent_SignedData) NSS_CMSContentInfo_SetContent_SignedData;
    decltype(&::NSS_CMSEncoder_Finish) NSS_CMSEncoder_Finish;
    decltype(&::NSS_CMSEncoder_Start) NSS_CMSEncoder_Start;
    decltype(&::NSS_CMSMessage_Create) NSS_CMSMessage_Create;
    decltype(&::NSS_CMSMessage_Destroy) NSS_CMSMessage_Destroy;
    decltype(&::NSS_CMSMessage_GetContentInfo) NSS_CMSMessage_GetContentInfo;
    decltype(&::NSS_CMSSignedData_AddSignerInfo) NSS_CMSSignedData_AddSignerInfo;
    decltype(&::NSS_CMSSignedData_Create) NSS_CMSSignedData_Create;
    decltype(&::NSS_CMSSignedData_GetContentInfo) NSS_CMSSignedData_GetContentInfo;
    decltype(&::NSS_CMSSignedData_SetDigestValue) NSS_CMSSignedData_SetDigestValue;
    decltype(&::NSS_CMSSignerInfo_AddSigningTime) NSS_CMSSignerInfo_AddSigningTime;
    decltype(&::NSS_CMSSignerInfo_Create) NSS_CMSSignerInfo_Create;
    decltype(&::NSS_CMSSignerInfo_IncludeCerts) NSS_CMSSignerInfo_IncludeCerts;
    decltype(&::NSS_InitContext) NSS_InitContext;
    decltype(&::NSS_ShutdownContext) NSS_ShutdownContext;
    decltype(&::PK11_FindCertFromNickname) PK11_FindCertFromNickname;
    decltype(&::PK11_FindKeyByAnyCert) PK11_FindKeyByAnyCert;
    decltype(&::PORT_Free) PORT_Free;
    decltype(&::PORT_FreeArena) PORT_FreeArena;
    decltype(&::PORT_NewArena) PORT_NewArena;
    decltype(&::PR_Now) PR_Now;
    decltype(&::SECKEY_DestroyPrivateKey) SECKEY_DestroyPrivateKey;
};

constexpr const char* kSmime = "libsmime3.so";

Nss loadNss() {
    // RTLD_NOW resolves the library's symbols at once, so a broken installation fails here and not
    // in the middle of a signature. RTLD_LOCAL keeps NSS names out of the symbol lookup of
    // libraries loaded later.
    void* handle = ::dlopen(kSmime, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error("NSS cannot be loaded");
    Nss l{};
    auto bind = [&](auto& entry, const char* name) {
        // dlsym on a handle also searches the libraries it depends on. That is why PR_Now, which
        // belongs to NSPR, and the PK11 and CERT functions are found through the S/MIME library's
        // handle.
        void* f = ::dlsym(handle, name);
        if (f == nullptr) throw std::runtime_error("NSS has no entry point it needs");
        // decltype(entry) is a reference type, and the reference has to come off to get the
        // function pointer type to cast to. The cast accepts any address, so the compiler cannot
        // notice a name string that does not match its field.
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(f);
    };
    bind(l.CERT_DestroyCertificate, "CERT_DestroyCertificate");
    bind(l.CERT_GetCommonName, "CERT_GetCommonName");
    bind(l.HASH_HashBuf, "HASH_HashBuf");
    bind(l.NSS_CMSContentInfo_SetContent_Data, "NSS_CMSContentInfo_SetContent_Data");
    bind(l.NSS_CMSContentInfo_SetContent_SignedData, "NSS_CMSContentInfo_SetContent_SignedData");
    bind(l.NSS_CMSEncoder_Finish, "NSS_CMSEncoder_Finish");
    bind(l.NSS_CMSEncoder_Start, "NSS_CMSEncoder_Start");
    bind(l.NSS_CMSMessage_Create, "NSS_CMSMessage_Create");
    bind(l.NSS_CMSMessage_Destroy, "NSS_CMSMessage_Destroy");
    bind(l.NSS_CMSMessage_GetContentInfo, "NSS_CMSMessage_GetContentInfo");
    bind(l.NSS_CMSSignedData_AddSignerInfo, "NSS_CMSSignedData_AddSignerInfo");
    bind(l.NSS_CMSSignedData_Create, "NSS_CMSSignedData_Create");
    bind(l.NSS_CMSSignedData_GetContentInfo, "NSS_CMSSignedData_GetContentInfo");
    bind(l.NSS_CMSSignedData_SetDigestValue, "NSS_CMSSignedData_SetDigestValue");
    bind(l.NSS_CMSSignerInfo_AddSigningTime, "NSS_CMSSignerInfo_AddSigningTime");
    bind(l.NSS_CMSSignerInfo_Create, "NSS_CMSSignerInfo_Create");
    bind(l.NSS_CMSSignerInfo_IncludeCerts, "NSS_CMSSignerInfo_IncludeCerts");
    bind(l.NSS_InitContext, "NSS_InitContext");
    bind(l.NSS_ShutdownContext, "NSS_ShutdownContext");
    bind(l.PK11_FindCertFromNickname, "PK11_FindCertFromNickname");
    bind(l.PK11_FindKeyByAnyCert, "PK11_FindKeyByAnyCert");
    bind(l.PORT_Free, "PORT_Free");
    bind(l.PORT_FreeArena, "PORT_FreeArena");
    bind(l.PORT_NewArena, "PORT_NewArena");
    bind(l.PR_Now, "PR_Now");
    bind(l.SECKEY_DestroyPrivateKey, "SECKEY_DestroyPrivateKey");
    return l;
}

// Throws std::runtime_error when NSS cannot be loaded; a later call tries again. Only a
// StoreCertificate made after a load calls it without asking nssLoaded() first.
const Nss& nss() {
    // The initialisation of a local static is thread-safe: concurrent first callers wait for one
    // load. If loadNss throws, the static stays uninitialised, which is what lets a later call try
    // again.
    static const Nss loaded = loadNss();
    return loaded;
}

// Turns the exception of a failed load into an answer. After it has returned true, nss() just
// hands out the finished table and cannot throw, which the destructor of StoreCertificate relies
// on.
bool nssLoaded() {
    try {
        nss();
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

}  // namespace


// Owns both pointers and is handed around by shared_ptr. A copy of the struct itself would release
// the same certificate and context twice.
struct StoreCertificate {
    NSSInitContext* context = nullptr;
    CERTCertificate* cert = nullptr;
    // The certificate goes first, because it belongs to the context and NSS cannot shut down
    // cleanly while references to its objects are held. The null checks let an object that
    // PDT_OpenStoreCertificate abandons halfway release just what it has got.
    ~StoreCertificate() {
        if (cert) nss().CERT_DestroyCertificate(cert);
        if (context) nss().NSS_ShutdownContext(context);
    }
};

namespace {

// Open certificates by handle. The mutex guards the map, not the certificates: a caller that has
// taken a shared_ptr out uses it without the lock.
struct StoreTable {
    std::mutex mutex;
    std::map<std::int32_t, std::shared_ptr<StoreCertificate>> certificates;
};

StoreTable& table() {
    static StoreTable t;
    return t;
}

// The store's configuration directory as NSS names it: "sql:<folder>".
std::string storeDirectory(const std::string& given) {
    std::string dir = given;
    // An empty name selects the shared database below HOME. Without HOME the result is empty,
    // which PDT_OpenStoreCertificate answers with PDT_E_ARGUMENT.
    if (dir.empty()) {
        const char* home = std::getenv("HOME");
        if (!home || !*home) return {};
        dir = std::string(home) + "/.pki/nssdb";
    }
    // rfind with position 0 is a test for a prefix. "/home/u/certs" becomes "sql:/home/u/certs",
    // while a name that already carries "sql:" or "dbm:" passes unchanged, so a caller can choose
    // the older database format.
    if (dir.rfind("sql:", 0) != 0 && dir.rfind("dbm:", 0) != 0) dir = "sql:" + dir;
    return dir;
}

}  // namespace

// Checks the arguments, loads NSS, opens a context, finds the certificate and its key, and enters
// the result in the table last. The handle stays 0 on every error return after the null check.
std::int32_t PDT_OpenStoreCertificate(const char16_t* database, const char16_t* nickname, std::int32_t* handle) {
    if (!handle) return PDT_E_ARGUMENT;
    *handle = 0;
    const std::string name = utf16ToUtf8(nickname);
    // The limit counts UTF-8 bytes, not characters: a nickname of 200 letters "é" has 400 bytes
    // and is refused.
    if (name.empty() || name.size() > 255) return PDT_E_ARGUMENT;
    const std::string dir = storeDirectory(utf16ToUtf8(database));
    if (dir.empty() || dir.size() > 4096) return PDT_E_ARGUMENT;
    if (!nssLoaded()) return PDT_E_CERTFILE;  // no store can be opened without NSS
    // Made before the context is opened, so that each return below releases what was acquired up
    // to then through the destructor.
    auto store = std::make_shared<StoreCertificate>();
    // A context of its own leaves other users of NSS in the process undisturbed. The flags open
    // the database read-only and skip the search for the module of built-in root certificates.
    store->context = nss().NSS_InitContext(dir.c_str(), "", "", "", nullptr,
                                     NSS_INIT_READONLY | NSS_INIT_NOROOTINIT | NSS_INIT_OPTIMIZESPACE);
    if (!store->context) return PDT_E_CERTFILE;
    store->cert = nss().PK11_FindCertFromNickname(name.c_str(), nullptr);
    if (!store->cert) return PDT_E_CERTFILE;
    // Only a certificate whose private key the store holds can sign; a key behind a token
    // password (no one here to ask for it) counts as not held.
    SECKEYPrivateKey* key = nss().PK11_FindKeyByAnyCert(store->cert, nullptr);
    if (!key) return PDT_E_CERTPASSWORD;
    // The key was wanted just as proof that it can be reached. This frees the reference in memory;
    // the key in the token is untouched.
    nss().SECKEY_DestroyPrivateKey(key);
    StoreTable& t = table();
    // Locked this late so that opening a database does not hold up calls that use other handles.
    std::lock_guard<std::mutex> lock(t.mutex);
    const std::int32_t id = Registry::instance().newItemHandle();
    t.certificates[id] = std::move(store);
    *handle = id;
    return PDT_OK;
}

// erase answers the number of entries removed, so an unknown handle, or one closed before, gives
// PDT_E_HANDLE. The context is shut down here unless someone still holds the shared_ptr from
// storeCertificate.
std::int32_t PDT_CloseStoreCertificate(std::int32_t handle) {
    StoreTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.certificates.erase(handle) ? PDT_OK : PDT_E_HANDLE;
}

// The shared_ptr is copied under the lock, so the certificate stays usable for the caller even if
// its handle is closed meanwhile. An unknown handle gives null.
std::shared_ptr<StoreCertificate> storeCertificate(std::int32_t handle) {
    StoreTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.certificates.find(handle);
    return it == t.certificates.end() ? nullptr : it->second;
}

std::string storeCertificateName(const StoreCertificate& store) {
    // NSS allocates the string and the caller must give it back with PORT_Free, hence the copy. A
    // subject without a common name gives an empty result.
    char* cn = nss().CERT_GetCommonName(&store.cert->subject);
    if (!cn) return {};
    std::string out(cn);
    nss().PORT_Free(cn);
    return out;
}

// Hashes the data, builds a CMS message around that digest and has the encoder sign and serialise
// it. From the creation of the message on, failures run through to the single cleanup at the end.
std::string storeSign(const StoreCertificate& store, const std::string& data) {
    unsigned char digest[32];
    unsigned int digestLength = 0;
    if (nss().HASH_HashBuf(HASH_AlgSHA256, digest, reinterpret_cast<const unsigned char*>(data.data()),
                     static_cast<PRUint32>(data.size())) != SECSuccess)
        return {};
    digestLength = sizeof digest;

    std::string out;
    NSSCMSMessage* message = nss().NSS_CMSMessage_Create(nullptr);
    if (!message) return {};
    // Holds the encoder's output. It is separate from the message, which was created with null and
    // so has a memory pool of its own.
    PLArenaPool* arena = nss().PORT_NewArena(4096);
    // Each step below runs only if all before it succeeded, since && stops at the first false.
    // After a failure the remaining steps are skipped without touching null pointers.
    bool ok = arena != nullptr;
    NSSCMSSignedData* signedData = ok ? nss().NSS_CMSSignedData_Create(message) : nullptr;
    ok = ok && signedData != nullptr;
    // The structure is nested from the outside in: the message contains the signed data, and the
    // signed data contains the plain content.
    ok = ok && nss().NSS_CMSContentInfo_SetContent_SignedData(message, nss().NSS_CMSMessage_GetContentInfo(message), signedData) ==
                   SECSuccess;
    // Detached: the signed content is the file itself, outside the signature.
    ok = ok && nss().NSS_CMSContentInfo_SetContent_Data(message, nss().NSS_CMSSignedData_GetContentInfo(signedData), nullptr,
                                                  PR_TRUE) == SECSuccess;
    NSSCMSSignerInfo* signer = ok ? nss().NSS_CMSSignerInfo_Create(message, store.cert, SEC_OID_SHA256) : nullptr;
    ok = ok && signer != nullptr;
    // Puts the signer's certificate and its issuers into the signature, so that a verifier can
    // build the chain without access to this store.
    ok = ok && nss().NSS_CMSSignerInfo_IncludeCerts(signer, NSSCMSCM_CertChain, certUsageEmailSigner) == SECSuccess;
    ok = ok && nss().NSS_CMSSignerInfo_AddSigningTime(signer, nss().PR_Now()) == SECSuccess;
    ok = ok && nss().NSS_CMSSignedData_AddSignerInfo(signedData, signer) == SECSuccess;
    SECItem digestItem{siBuffer, digest, digestLength};
    // The message carries no content the encoder could hash, so the digest has to be supplied
    // before encoding starts.
    ok = ok && nss().NSS_CMSSignedData_SetDigestValue(signedData, SEC_OID_SHA256, &digestItem) == SECSuccess;
    SECItem der{siBuffer, nullptr, 0};
    if (ok) {
        NSSCMSEncoderContext* encoder =
            nss().NSS_CMSEncoder_Start(message, nullptr, nullptr, &der, arena, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // The private key is used while the message is being encoded, so a token that refuses to
        // sign shows up here as a failure.
        ok = encoder != nullptr && nss().NSS_CMSEncoder_Finish(encoder) == SECSuccess;
    }
    // der.data lies in the arena, so the bytes must be copied before the arena is freed below.
    if (ok && der.data && der.len > 0) out.assign(reinterpret_cast<const char*>(der.data), der.len);
    nss().NSS_CMSMessage_Destroy(message);
    if (arena) nss().PORT_FreeArena(arena, PR_FALSE);
    return out;
}

}  // namespace kel::pdftool
