/*
 * Builds the key material of a PDF encrypted at revision 6, then encrypts its strings and streams
 * with it. The constructor draws a random file key and wraps it twice, under a key hashed from the
 * user password and under one hashed from the owner password, so either password recovers the same
 * file key. The owner's hashes take the finished user entry as input, which fixes the order of the
 * steps. After construction the entries only feed the dictionary, while encrypt() goes on sharing
 * one cipher context and a pool of IVs under a mutex.
 */
#include "platform/pdfmake/pdf_security.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "platform/runtime/error.h"

namespace kel::pdfmake {
namespace {

using Bytes = std::string;

// Owns the context for one scope. The allocation can fail and leave ctx null, so users test ctx
// before the first call; freeing null does nothing.
struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

Bytes randomBytes(std::size_t n) {
    Bytes out(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
        throw kel::Error("PDF: no random bytes for the encryption");
    return out;
}

// One pass of a cipher over data: padding only when asked.
Bytes crypt(const EVP_CIPHER* cipher, const unsigned char* key, const unsigned char* iv, std::string_view data,
            bool padding) {
    // Without padding the data must be a multiple of 16 bytes, or the final call fails; the
    // 32-byte file key and the 16-byte permission block meet this and keep their length.
    CipherContext c;
    if (!c.ctx || EVP_EncryptInit_ex(c.ctx, cipher, nullptr, key, iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(c.ctx, padding ? 1 : 0) != 1)
        throw kel::Error("PDF: the encryption could not start");
    Bytes out(data.size() + 16, '\0');
    int n = 0, tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_EncryptUpdate(c.ctx, o, &n, reinterpret_cast<const unsigned char*>(data.data()),
                          static_cast<int>(data.size())) != 1 ||
        EVP_EncryptFinal_ex(c.ctx, o + n, &tail) != 1)
        throw kel::Error("PDF: the encryption failed");
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

// The hash of revision 6: SHA-256 of the input, then rounds of AES-128 and SHA-256/384/512 until
// at least 64 rounds are done and the last byte of the round's ciphertext says stop. The cipher
// and the digests are looked up once and their contexts kept for every round of the four hashes
// a file's keys take (a look-up per round cost more than the round's AES).
class Hash6 {
public:
    Hash6()
        : aes_(EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr)), sha256_(EVP_MD_fetch(nullptr, "SHA256", nullptr)),
          sha384_(EVP_MD_fetch(nullptr, "SHA384", nullptr)), sha512_(EVP_MD_fetch(nullptr, "SHA512", nullptr)),
          cipher_(EVP_CIPHER_CTX_new()), digest_(EVP_MD_CTX_new()) {
        // A constructor that throws never gets its destructor run, so whatever was obtained is
        // released here; the free functions accept null for the rest.
        if (!aes_ || !sha256_ || !sha384_ || !sha512_ || !cipher_ || !digest_) {
            release();
            throw kel::Error("PDF: the encryption could not start");
        }
    }
    ~Hash6() { release(); }
    Hash6(const Hash6&) = delete;
    Hash6& operator=(const Hash6&) = delete;

    Bytes operator()(std::string_view password, std::string_view salt, std::string_view userKey) {
        Bytes k = digest(sha256_, Bytes(password) + Bytes(salt) + Bytes(userKey));
        Bytes k1, e;
        for (int round = 0;; ++round) {
            const Bytes block = Bytes(password) + k + Bytes(userKey);
            k1.clear();
            for (int i = 0; i < 64; ++i) k1 += block;
            // The first 16 bytes of k are the AES key and the next 16 the IV; k is 32, 48 or 64
            // bytes long, so both are there after any of the digests.
            const auto* kb = reinterpret_cast<const unsigned char*>(k.data());
            e.resize(k1.size());
            int n = 0;
            if (EVP_EncryptInit_ex2(cipher_, aes_, kb, kb + 16, nullptr) != 1 || EVP_CIPHER_CTX_set_padding(cipher_, 0) != 1 ||
                EVP_EncryptUpdate(cipher_, reinterpret_cast<unsigned char*>(e.data()), &n,
                                  reinterpret_cast<const unsigned char*>(k1.data()), static_cast<int>(k1.size())) != 1 ||
                static_cast<std::size_t>(n) != k1.size())
                throw kel::Error("PDF: the encryption failed");
            // The first 16 bytes, read as one big-endian number, choose the next digest by the
            // remainder modulo 3. As 256 leaves 1 when divided by 3, the sum of the bytes has the
            // same remainder: bytes 1, 2 make 258, and both 258 and 3 leave 0.
            unsigned sum = 0;
            for (int i = 0; i < 16; ++i) sum += static_cast<unsigned char>(e[static_cast<std::size_t>(i)]);
            k = digest(sum % 3 == 0 ? sha256_ : sum % 3 == 1 ? sha384_ : sha512_, e);
            // round counts from 0, so 63 is the 64th round, which stops on a last byte up to 32;
            // the next accepts up to 33. Round 286 accepts 255, so the loop ends there at the
            // latest.
            if (round >= 63 && static_cast<unsigned char>(e.back()) <= round - 31) break;
        }
        return k.substr(0, 32);
    }

private:
    Bytes digest(EVP_MD* md, std::string_view data) {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (EVP_DigestInit_ex2(digest_, md, nullptr) != 1 || EVP_DigestUpdate(digest_, data.data(), data.size()) != 1 ||
            EVP_DigestFinal_ex(digest_, out, &n) != 1)
            throw kel::Error("PDF: the hash failed");
        return Bytes(reinterpret_cast<char*>(out), n);
    }
    void release() {
        EVP_CIPHER_CTX_free(cipher_);
        EVP_MD_CTX_free(digest_);
        EVP_CIPHER_free(aes_);
        EVP_MD_free(sha256_);
        EVP_MD_free(sha384_);
        EVP_MD_free(sha512_);
    }

    EVP_CIPHER* aes_;
    EVP_MD *sha256_, *sha384_, *sha512_;
    EVP_CIPHER_CTX* cipher_;
    EVP_MD_CTX* digest_;
};

// Counts bytes, not letters, so a multi-byte UTF-8 letter can be cut at the end; a shorter
// password is returned whole.
std::string_view first127(std::string_view password) { return password.substr(0, 127); }

}  // namespace

std::string hexString(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out = "<";
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out + ">";
}

// Bits are numbered from 1 as in the PDF standard, so bit b is 1 << (b - 1). Permissions of 0
// clear bits 3, 4, 5, 6, 9, 11 and 12 and give 0xFFFFF2C0, written as -3392.
std::int32_t permissionValue(std::uint32_t permissions) {
    std::uint32_t p = ~3u;
    // Extraction for accessibility is always granted at this revision (bit 10 stays on).
    for (int b : {3, 4, 5, 6, 9, 11, 12})
        if (!(permissions & (1u << (b - 1)))) p &= ~(1u << (b - 1));
    if (!(permissions & (1u << 2))) p &= ~(1u << 11);
    return static_cast<std::int32_t>(p);
}

// A stream costs one cipher pass: the key is expanded once, not per stream, and the random IVs
// come from one draw of the generator for every 256 streams.
struct Aes256Security::Streams {
    std::mutex mutex;
    CipherContext cipher;
    unsigned char ivs[16 * 256];
    // Starts as if every IV were spent, so the first encrypt() fills the pool.
    std::size_t used = sizeof ivs;
};

Aes256Security::Aes256Security(std::string_view userPassword, std::string_view ownerPassword,
                               std::uint32_t permissions)
    : p_(permissionValue(permissions)) {
    const Bytes key = randomBytes(32);
    std::memcpy(key_, key.data(), 32);
    const std::string_view user = first127(userPassword), owner = first127(ownerPassword);
    const unsigned char zero[16] = {};

    Hash6 hash6;
    // The first 8 bytes salt the hash that checks the password, the last 8 the hash that wraps the
    // file key. Both are kept behind the 32-byte hash, making u_ 48 bytes, because a reader needs
    // them to repeat the hashes.
    const Bytes userSalts = randomBytes(16);
    u_ = hash6(user, userSalts.substr(0, 8), "") + userSalts;
    const Bytes userKey = hash6(user, userSalts.substr(8, 8), "");
    ue_ = crypt(EVP_aes_256_cbc(), reinterpret_cast<const unsigned char*>(userKey.data()), zero, key, false);

    const Bytes ownerSalts = randomBytes(16);
    // All 48 bytes of u_ go into both owner hashes, so u_ must be final by now; changing it later
    // would make the owner password fail.
    o_ = hash6(owner, ownerSalts.substr(0, 8), u_) + ownerSalts;
    const Bytes ownerKey = hash6(owner, ownerSalts.substr(8, 8), u_);
    oe_ = crypt(EVP_aes_256_cbc(), reinterpret_cast<const unsigned char*>(ownerKey.data()), zero, key, false);

    Bytes perms(16, '\0');
    const auto p = static_cast<std::uint32_t>(p_);
    // Lowest byte first: -3392 becomes C0 F2 FF FF.
    for (int i = 0; i < 4; ++i) perms[static_cast<std::size_t>(i)] = static_cast<char>((p >> (8 * i)) & 0xFF);
    for (int i = 4; i < 8; ++i) perms[static_cast<std::size_t>(i)] = static_cast<char>(0xFF);
    // The T states that metadata is encrypted and has to agree with /EncryptMetadata true in
    // dictionary().
    perms.replace(8, 4, "Tadb");
    perms.replace(12, 4, randomBytes(4));
    perms_ = crypt(EVP_aes_256_ecb(), key_, nullptr, perms, false);

    streams_ = std::make_unique<Streams>();
    // Sets cipher and key but no IV; encrypt() supplies one for each call. Padding stays at the
    // library's default, which is on.
    if (!streams_->cipher.ctx || EVP_EncryptInit_ex(streams_->cipher.ctx, EVP_aes_256_cbc(), nullptr, key_, nullptr) != 1)
        throw kel::Error("PDF: the encryption could not start");
}

Aes256Security::~Aes256Security() {
    // A plain memset of memory about to go away may be optimised out; OPENSSL_cleanse is not.
    OPENSSL_cleanse(key_, sizeof key_);
    if (streams_) OPENSSL_cleanse(streams_->ivs, sizeof streams_->ivs);
}

std::string Aes256Security::encrypt(std::string_view data) const {
    Streams& s = *streams_;
    // Held to the end, since the cipher context carries the state of the running encryption as
    // well as the pool position.
    std::lock_guard lock(s.mutex);
    if (s.used == sizeof s.ivs) {
        if (RAND_bytes(s.ivs, static_cast<int>(sizeof s.ivs)) != 1)
            throw kel::Error("PDF: no random bytes for the encryption");
        s.used = 0;
    }
    const unsigned char* iv = s.ivs + s.used;
    // Advanced before the cipher runs, so a failed call still uses up its IV and no later call
    // gets it again.
    s.used += 16;
    // IV, then the data padded to whole blocks (PKCS#7: 1 to 16 bytes).
    Bytes out(16 + data.size() + 16, '\0');
    std::memcpy(out.data(), iv, 16);
    auto* o = reinterpret_cast<unsigned char*>(out.data()) + 16;
    int n = 0, tail = 0;
    if (EVP_EncryptInit_ex(s.cipher.ctx, nullptr, nullptr, nullptr, iv) != 1 ||
        EVP_EncryptUpdate(s.cipher.ctx, o, &n, reinterpret_cast<const unsigned char*>(data.data()),
                          static_cast<int>(data.size())) != 1 ||
        EVP_EncryptFinal_ex(s.cipher.ctx, o + n, &tail) != 1)
        throw kel::Error("PDF: the encryption failed");
    // Cuts the buffer to what was produced: empty data gives 32 bytes, the IV and one block of
    // padding; 20 bytes give 48.
    out.resize(16 + static_cast<std::size_t>(n + tail));
    return out;
}

std::string Aes256Security::dictionary() const {
    return "<< /Filter /Standard /V 5 /R 6 /Length 256 /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 "
           "/Length 32 >> >> /StmF /StdCF /StrF /StdCF /P " +
           std::to_string(p_) + " /O " + hexString(o_) + " /U " + hexString(u_) + " /OE " + hexString(oe_) + " /UE " + hexString(ue_) +
           " /Perms " + hexString(perms_) + " /EncryptMetadata true >>";
}

}  // namespace kel::pdfmake
