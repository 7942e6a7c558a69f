#pragma once
// Encryption of a written PDF with the standard security handler, AES 256-bit (V 5, R 6, the
// AESV3 crypt filter): a random file key; /U /UE from the user password, /O /OE from the owner
// password, /Perms from the permission bits. Strings and streams are AES-256-CBC with a random
// IV before them and PKCS#7 padding. Internal to platform/pdfmake.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kel::pdfmake {

// A PDF hex string of bytes: <0A1B...>.
std::string hexString(std::string_view bytes);

// The /P value a reader is given for permission bits as the tools library's callers pass them
// (bits 1 and 2 off, the reserved bits and accessibility on; high-quality printing only with
// printing).
std::int32_t permissionValue(std::uint32_t permissions);

class Aes256Security {
public:
    // Passwords UTF-8 (the first 127 bytes count). Throws kel::Error when the crypto library fails.
    Aes256Security(std::string_view userPassword, std::string_view ownerPassword, std::uint32_t permissions);
    ~Aes256Security();
    Aes256Security(const Aes256Security&) = delete;
    Aes256Security& operator=(const Aes256Security&) = delete;

    // IV and ciphertext of data (one key for every object at R 6). Safe to call from any thread.
    std::string encrypt(std::string_view data) const;
    // The encryption dictionary.
    std::string dictionary() const;
    // The file key (32 bytes).
    const unsigned char* fileKey() const { return key_; }

private:
    struct Streams;  // the cipher set up with the key once, and random IVs drawn in batches
    unsigned char key_[32];
    std::unique_ptr<Streams> streams_;
    std::string o_, u_, oe_, ue_, perms_;
    std::int32_t p_ = 0;
};

}  // namespace kel::pdfmake
