#pragma once
// Packed decimal: the byte layout of a DECIMAL(n,p) field in a record laid out in bytes.
//
// Layout (big-endian nibbles, bcdSize(n) = ceil((n+1)/2) bytes):
//   byte 0, high nibble : the sign, 0x0 for zero and positive values, 0xF for negative values
//   the other nibbles   : the digits of the scaled value, most significant first, each 0..9;
//                         the last p nibbles are the places. For an even n there is one more digit
//                         nibble than n; it is always 0.
// Example: DECIMAL(7,2) of -1234.56 is 4 bytes F0 12 34 56; of 5 it is 00 00 05 00.
//
// What callers may rely on:
// - encodeBcd rounds half away from zero to p places and throws DecimalOverflow when the value
//   does not fit DECIMAL(n,p); it writes exactly bcdSize(n) bytes and nothing when it throws.
// - decodeBcd answers the value at p places. It refuses (BcdError naming the byte) a digit nibble
//   above 9, a sign nibble other than 0x0 or 0xF, and a value with more than n digits; it never
//   answers zero for bytes it did not understand. A negative zero (F0 00 ...) reads as 0.
// - A size that is not bcdSize(n), or n outside 1..31, p outside 0..n, is a BcdError.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/runtime/decimal.h"

namespace kel::rt {

class BcdError : public DecimalError {
public:
    using DecimalError::DecimalError;
};

constexpr std::size_t bcdSize(int digits) { return static_cast<std::size_t>((digits + 2) / 2); }

void encodeBcd(const Decimal& value, int digits, int places, std::span<std::uint8_t> out);
Decimal decodeBcd(std::span<const std::uint8_t> in, int digits, int places);

}  // namespace kel::rt
