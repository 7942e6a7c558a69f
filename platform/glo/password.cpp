// Generated PDF owner passwords.
#include <openssl/rand.h>

#include <string>

#include "platform/glo/glo.h"
#include "platform/runtime/error.h"

namespace kel::glo {

std::string GenPassword(BYTE /*kind*/) {
    const std::size_t n = kPasswordChars.size();
    // Bytes at or above the largest multiple of n are drawn again, so every character is equally
    // likely.
    const unsigned limit = 256 - (256 % n);
    std::string out;
    unsigned char buf[64];
    while (out.size() < kPasswordLength) {
        if (RAND_bytes(buf, sizeof buf) != 1)
            throw kel::Error("GenPassword: the secure random source (RAND_bytes) failed");
        for (unsigned char b : buf) {
            if (b >= limit) continue;
            out += kPasswordChars[b % n];
            if (out.size() == kPasswordLength) break;
        }
    }
    return out;
}

}  // namespace kel::glo
