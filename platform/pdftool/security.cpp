// Encryption with the standard security handler: RC4 40/128-bit, AES 128-bit and AES 256-bit.
#include <cstring>

#include "platform/pdftool/tool_document.h"

namespace kel::pdftool {
namespace {

// Permission bits count from 1, as in the PDF format, so bit(3) is 4 and bit(12) is 0x800.
constexpr std::uint32_t bit(int n) { return 1u << (n - 1); }

Registry& reg() { return Registry::instance(); }

}  // namespace

// Records the request only; the encryption itself is set up by applySecurity. Level 0 is accepted
// and means no encryption. For levels 1 to 3 nothing takes effect until PDT_SetPermissions has
// been called afterwards.
std::int32_t PDT_EnableSecurityEx(std::int32_t document, std::int32_t level, const char* userPassword,
                                  const char* ownerPassword) {
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    if (level < 0 || level > 3) return PDT_E_ARGUMENT;
    std::string user = userPassword ? userPassword : "";
    std::string owner = ownerPassword ? ownerPassword : "";
    // The format itself uses the first 32 bytes (RC4, AES-128) or 127 bytes (AES-256) of a
    // password, on writing and on reading alike, so a longer one still opens the file.
    if (level == 3) {
        // Only AES-256 takes its passwords as UTF-8; the older levels use the caller's bytes
        // unchanged.
        user = ansiToUtf8(user.c_str(), user.size());
        owner = ansiToUtf8(owner.c_str(), owner.size());
    }
    // Starting from a fresh Security clears complete, so permissions set before this call are lost
    // and must be set again.
    doc->security = Security{};
    doc->security.level = level;
    doc->security.user = std::move(user);
    doc->security.owner = std::move(owner);
    doc->securitySet = true;
    return PDT_OK;
}

std::int32_t PDT_SetPermissions(std::int32_t document, std::int32_t keyLength, std::int32_t permissions) {
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    Security& s = doc->security;
    if (!doc->securitySet || s.level == 0) return PDT_E_STATE;
    bool ok = (s.level == 1 && (keyLength == 0 || keyLength == 40 || keyLength == 128)) ||
              (s.level == 2 && keyLength == 128) || (s.level == 3 && keyLength == 256);
    if (!ok) return PDT_E_ARGUMENT;
    // Key length 0 passes the check for level 1 only, where it selects 40 bits.
    s.keyLength = keyLength == 0 ? 40 : keyLength;
    s.permissions = static_cast<std::uint32_t>(permissions);
    s.complete = true;
    return PDT_OK;
}

// Sets up the writer from the stored request. {-1, 0} tells the caller that the writer was left
// without encryption, which includes a request whose permissions were never set.
std::pair<int, int> applySecurity(const Document& doc, QPDFWriter& w) {
    const Security& s = doc.security;
    if (!doc.securitySet || s.level == 0 || !s.complete) return {-1, 0};
    std::uint32_t p = s.permissions;
    bool print = p & bit(3), modify = p & bit(4), extract = p & bit(5), annotate = p & bit(6);
    bool fill = p & bit(9), accessibility = p & bit(10), assemble = p & bit(11);
    bool highPrint = p & bit(12);
    // High quality counts only together with the print bit: 0x804 gives full printing, 4 gives
    // low, and 0x800 alone gives none.
    qpdf_r3_print_e printing = !print ? qpdf_r3p_none : highPrint ? qpdf_r3p_full : qpdf_r3p_low;
    const char* user = s.user.c_str();
    const char* owner = s.owner.c_str();
    // The 40-bit handler knows four permissions only, so form filling, accessibility, assembly and
    // print quality are dropped here.
    if (s.level == 1 && s.keyLength == 40) {
        w.setR2EncryptionParametersInsecure(user, owner, print, modify, extract, annotate);
        return {3, 0};
    }
    if (s.level == 1) {
        w.setR3EncryptionParametersInsecure(user, owner, accessibility, extract, assemble, annotate,
                                            fill, modify, printing);
        return {4, 0};
    }
    if (s.level == 2) {
        // The last two arguments encrypt the metadata too and choose AES instead of RC4.
        w.setR4EncryptionParametersInsecure(user, owner, accessibility, extract, assemble, annotate,
                                            fill, modify, printing, true, true);
        return {6, 0};
    }
    w.setR6EncryptionParameters(user, owner, accessibility, extract, assemble, annotate, fill, modify,
                                printing, true);
    return {7, 8};
}

}  // namespace kel::pdftool
