/*
 * Converts Decimal values to and from the packed nibble layout described in the header. Both
 * directions pass through checkType first, so the nibble loops can rely on a real type and a
 * buffer of exactly bcdSize bytes. Encoding rounds and range-checks with Decimal::fit before it
 * writes to the output; decoding checks the nibbles, rebuilds the scaled integer and then
 * range-checks it.
 */
#include "platform/runtime/bcd.h"

#include <string>

namespace kel::rt {
namespace {

void checkType(int digits, int places, std::size_t size, const char* what) {
    if (digits < 1 || digits > Decimal::kMaxDigits || places < 0 || places > digits ||
        places > Decimal::kMaxPlaces)
        throw BcdError(std::string(what) + ": no such decimal type DECIMAL(" + std::to_string(digits) +
                       "," + std::to_string(places) + ")");
    if (size != bcdSize(digits))
        throw BcdError(std::string(what) + ": DECIMAL(" + std::to_string(digits) + "," +
                       std::to_string(places) + ") takes " + std::to_string(bcdSize(digits)) +
                       " bytes, not " + std::to_string(size));
}

}  // namespace

void encodeBcd(const Decimal& value, int digits, int places, std::span<std::uint8_t> out) {
    checkType(digits, places, out.size(), "packed decimal encode");
    Decimal v = value.fit(digits, places);
    __int128 s = v.scaled();
    auto mag = static_cast<unsigned __int128>(s < 0 ? -s : s);
    std::size_t nibbles = out.size() * 2;
    // Sixteen bytes is bcdSize(31), the largest size checkType lets through.
    std::uint8_t buf[16] = {};
    // Runs from the last nibble back, least significant digit first; an even index is a high
    // nibble. DECIMAL(7,2) of 5 has the scaled value 500, so the 5 lands in nibble 5, the low half
    // of byte 2.
    for (std::size_t i = nibbles; i-- > 1;) {  // nibble 0 is the sign
        auto d = static_cast<std::uint8_t>(mag % 10);
        mag /= 10;
        buf[i / 2] |= (i % 2 == 0) ? static_cast<std::uint8_t>(d << 4) : d;
    }
    if (s < 0) buf[0] |= 0xF0;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = buf[i];
}

Decimal decodeBcd(std::span<const std::uint8_t> in, int digits, int places) {
    checkType(digits, places, in.size(), "packed decimal decode");
    auto hex = [](std::uint8_t b) {
        const char* h = "0123456789ABCDEF";
        return std::string{h[b >> 4], h[b & 15]};
    };
    std::uint8_t sign = in[0] >> 4;
    if (sign != 0x0 && sign != 0xF)
        throw BcdError("packed decimal: bad sign nibble in byte 1 (" + hex(in[0]) + ")");
    // At most 31 digits are read, so the sum stays below 10^31 and cannot overflow.
    unsigned __int128 mag = 0;
    for (std::size_t i = 1; i < in.size() * 2; ++i) {
        std::uint8_t d = (i % 2 == 0) ? in[i / 2] >> 4 : in[i / 2] & 0x0F;
        if (d > 9)
            throw BcdError("packed decimal: bad digit nibble in byte " + std::to_string(i / 2 + 1) +
                           " (" + hex(in[i / 2]) + ")");
        mag = mag * 10 + d;
    }
    __int128 scaled = sign == 0xF ? -static_cast<__int128>(mag) : static_cast<__int128>(mag);
    Decimal v = Decimal::fromScaled(scaled, places);
    // An even digit count leaves a spare leading nibble that may hold a digit: bytes 01 23 as
    // DECIMAL(2,0) read as 123 and are refused here.
    if (!v.fits(digits, places))
        throw BcdError("packed decimal: " + v.toString() + " has more digits than DECIMAL(" +
                       std::to_string(digits) + "," + std::to_string(places) + ")");
    return v;
}

}  // namespace kel::rt
