// Certificates of the system's certificate store: the NSS certificate database that Linux desktop
// programs share (~/.pki/nssdb), or one named by the caller. A handle holds its own read-only NSS
// context and the certificate; the private key stays in the store's token and signs there.
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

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

struct StoreCertificate {
    NSSInitContext* context = nullptr;
    CERTCertificate* cert = nullptr;
    ~StoreCertificate() {
        if (cert) CERT_DestroyCertificate(cert);
        if (context) NSS_ShutdownContext(context);
    }
};

namespace {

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
    if (dir.empty()) {
        const char* home = std::getenv("HOME");
        if (!home || !*home) return {};
        dir = std::string(home) + "/.pki/nssdb";
    }
    if (dir.rfind("sql:", 0) != 0 && dir.rfind("dbm:", 0) != 0) dir = "sql:" + dir;
    return dir;
}

}  // namespace

std::int32_t PDT_OpenStoreCertificate(const char16_t* database, const char16_t* nickname, std::int32_t* handle) {
    if (!handle) return PDT_E_ARGUMENT;
    *handle = 0;
    const std::string name = utf16ToUtf8(nickname);
    if (name.empty() || name.size() > 255) return PDT_E_ARGUMENT;
    const std::string dir = storeDirectory(utf16ToUtf8(database));
    if (dir.empty() || dir.size() > 4096) return PDT_E_ARGUMENT;
    auto store = std::make_shared<StoreCertificate>();
    store->context = NSS_InitContext(dir.c_str(), "", "", "", nullptr,
                                     NSS_INIT_READONLY | NSS_INIT_NOROOTINIT | NSS_INIT_OPTIMIZESPACE);
    if (!store->context) return PDT_E_CERTFILE;
    store->cert = PK11_FindCertFromNickname(name.c_str(), nullptr);
    if (!store->cert) return PDT_E_CERTFILE;
    // Only a certificate whose private key the store holds can sign; a key behind a token
    // password (no one here to ask for it) counts as not held.
    SECKEYPrivateKey* key = PK11_FindKeyByAnyCert(store->cert, nullptr);
    if (!key) return PDT_E_CERTPASSWORD;
    SECKEY_DestroyPrivateKey(key);
    StoreTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    const std::int32_t id = Registry::instance().newItemHandle();
    t.certificates[id] = std::move(store);
    *handle = id;
    return PDT_OK;
}

std::int32_t PDT_CloseStoreCertificate(std::int32_t handle) {
    StoreTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.certificates.erase(handle) ? PDT_OK : PDT_E_HANDLE;
}

std::shared_ptr<StoreCertificate> storeCertificate(std::int32_t handle) {
    StoreTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.certificates.find(handle);
    return it == t.certificates.end() ? nullptr : it->second;
}

std::string storeCertificateName(const StoreCertificate& store) {
    char* cn = CERT_GetCommonName(&store.cert->subject);
    if (!cn) return {};
    std::string out(cn);
    PORT_Free(cn);
    return out;
}

std::string storeSign(const StoreCertificate& store, const std::string& data) {
    unsigned char digest[32];
    unsigned int digestLength = 0;
    if (HASH_HashBuf(HASH_AlgSHA256, digest, reinterpret_cast<const unsigned char*>(data.data()),
                     static_cast<PRUint32>(data.size())) != SECSuccess)
        return {};
    digestLength = sizeof digest;

    std::string out;
    NSSCMSMessage* message = NSS_CMSMessage_Create(nullptr);
    if (!message) return {};
    PLArenaPool* arena = PORT_NewArena(4096);
    bool ok = arena != nullptr;
    NSSCMSSignedData* signedData = ok ? NSS_CMSSignedData_Create(message) : nullptr;
    ok = ok && signedData != nullptr;
    ok = ok && NSS_CMSContentInfo_SetContent_SignedData(message, NSS_CMSMessage_GetContentInfo(message), signedData) ==
                   SECSuccess;
    // Detached: the signed content is the file itself, outside the signature.
    ok = ok && NSS_CMSContentInfo_SetContent_Data(message, NSS_CMSSignedData_GetContentInfo(signedData), nullptr,
                                                  PR_TRUE) == SECSuccess;
    NSSCMSSignerInfo* signer = ok ? NSS_CMSSignerInfo_Create(message, store.cert, SEC_OID_SHA256) : nullptr;
    ok = ok && signer != nullptr;
    ok = ok && NSS_CMSSignerInfo_IncludeCerts(signer, NSSCMSCM_CertChain, certUsageEmailSigner) == SECSuccess;
    ok = ok && NSS_CMSSignerInfo_AddSigningTime(signer, PR_Now()) == SECSuccess;
    ok = ok && NSS_CMSSignedData_AddSignerInfo(signedData, signer) == SECSuccess;
    SECItem digestItem{siBuffer, digest, digestLength};
    ok = ok && NSS_CMSSignedData_SetDigestValue(signedData, SEC_OID_SHA256, &digestItem) == SECSuccess;
    SECItem der{siBuffer, nullptr, 0};
    if (ok) {
        NSSCMSEncoderContext* encoder =
            NSS_CMSEncoder_Start(message, nullptr, nullptr, &der, arena, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        ok = encoder != nullptr && NSS_CMSEncoder_Finish(encoder) == SECSuccess;
    }
    if (ok && der.data && der.len > 0) out.assign(reinterpret_cast<const char*>(der.data), der.len);
    NSS_CMSMessage_Destroy(message);
    if (arena) PORT_FreeArena(arena, PR_FALSE);
    return out;
}

}  // namespace kel::pdftool
