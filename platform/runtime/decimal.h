#pragma once
// Decimal: the runtime's DECIMAL(n,p) number, exact fixed point on a 128-bit integer.
//
// A Decimal is a scaled integer plus a number of places: 1234.50 is scaled 123450 at places 2.
// It holds at most kMaxDigits (31) significant digits, as the runtime's DECIMAL does, and 0 to
// kMaxPlaces (18) places. Money is always a Decimal, never a binary floating-point number.
//
// What callers may rely on:
// - Arithmetic is exact. + and - answer the result at the larger of the two places. * answers
//   the exact product (places pa+pb); only when that has more than 31 digits or 18 places are
//   places dropped, as few as needed, rounding once half away from zero, but never below the
//   larger of pa and pb. / answers the quotient rounded
//   half away from zero at kQuotientPlaces (or fewer when the whole part needs the digits, but
//   never fewer than the operands' places); divide(a, b, places) rounds once, directly at the
//   places you ask for, and is what money code should use.
// - Rounding is always half away from zero: 2.345 -> 2.35, -2.345 -> -2.35.
// - A result that does not fit 31 digits throws DecimalOverflow; nothing ever wraps. Division by
//   zero throws DecimalError. Text that is not a number throws DecimalError naming the text.
// - fit(n, p) rounds to p places and throws DecimalOverflow when the value needs more than n
//   digits (more than n-p digits before the point): the check a DECIMAL(n,p) field makes on
//   assignment. Dec<N,P> below does it for you.
// - Comparisons compare values, not representations: 1.5 (places 1) == 1.50 (places 2).
#include <array>
#include <compare>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/runtime/error.h"

namespace kel::rt {

// Any failure of decimal arithmetic or of reading a number from text.
class DecimalError : public kel::Error {
public:
    using kel::Error::Error;
};

// A value does not fit the digits it must fit (a DECIMAL(n,p) field, or 31 digits at all).
class DecimalOverflow : public DecimalError {
public:
    using DecimalError::DecimalError;
};

template <int N, int P>
class Dec;

class Decimal {
public:
    static constexpr int kMaxDigits = 31;
    static constexpr int kMaxPlaces = 18;
    static constexpr int kQuotientPlaces = 9;

    // Zero at places 0.
    constexpr Decimal() = default;
    // Whole units of any integer type (BYTE .. ULONG, int64_t): Decimal(5) is 5 at places 0.
    // Implicit so that `d + 1` and `d == 0` read well; never overflows (20 digits at most).
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    constexpr Decimal(T whole) : scaled_(static_cast<__int128>(whole)) {}  // NOLINT(google-explicit-constructor)

    // A scaled integer: fromScaled(12345, 2) is 123.45. Throws DecimalOverflow beyond 31 digits
    // and DecimalError for places outside 0..kMaxPlaces.
    static Decimal fromScaled(__int128 scaled, int places);

    // Reads "-1234.5", "+7", "0.125", ".5", "12." with optional blanks around; the places are the
    // digits written after the point. No group separators, no exponent. Throws DecimalError
    // naming the text for anything else (including an empty text).
    static Decimal parse(std::string_view text);

    // The decimal nearest to the binary value of `value`, rounded half away from zero to
    // `places`. For REAL fields only; NaN or infinity throws DecimalError.
    static Decimal fromReal(double value, int places);

    __int128 scaled() const { return scaled_; }
    int places() const { return places_; }
    bool isZero() const { return scaled_ == 0; }
    bool isNegative() const { return scaled_ < 0; }
    int sign() const { return scaled_ < 0 ? -1 : (scaled_ > 0 ? 1 : 0); }

    // The number of digits the value needs at its places, at least places+1 ("0.05" needs 3).
    int digits() const;
    // True when the value, rounded to `places`, fits DECIMAL(digits, places).
    bool fits(int digits, int places) const;
    // The value rounded to `places` (half away from zero); throws DecimalOverflow when it does not
    // fit DECIMAL(digits, places).
    Decimal fit(int digits, int places) const;
    // Throws DecimalOverflow when the value at its own places does not fit `digits` digits.
    void checkDigits(int digits) const;

    // The value rounded half away from zero (or extended with zeros) to `places`.
    Decimal round(int places) const;
    // The value with as many places as it has, or with `places` (rounded half away from zero):
    // "-1234.50", "0.05", "7". Never a group separator, never an exponent.
    std::string toString() const;
    std::string toString(int places) const;
    // Rounded half away from zero to a whole number; throws DecimalOverflow beyond int64.
    int64_t toInt64() const;
    // Nearest double, for REAL fields and display arithmetic that is not money.
    double toReal() const;

    Decimal operator-() const;
    Decimal abs() const;

    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    friend Decimal operator/(const Decimal& a, const Decimal& b);
    Decimal& operator+=(const Decimal& b) { return *this = *this + b; }
    Decimal& operator-=(const Decimal& b) { return *this = *this - b; }
    Decimal& operator*=(const Decimal& b) { return *this = *this * b; }
    Decimal& operator/=(const Decimal& b) { return *this = *this / b; }

    // a / b rounded once, half away from zero, to `places`.
    static Decimal divide(const Decimal& a, const Decimal& b, int places);

    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);
    friend bool operator==(const Decimal& a, const Decimal& b);

private:
    template <int N, int P>
    friend class Dec;
    Decimal(__int128 scaled, int places, int /*unchecked*/) : scaled_(scaled), places_(places) {}
    __int128 scaled_ = 0;
    int places_ = 0;
};

// Declared at namespace scope (not only as hidden friends) so that Dec<N,P> and plain integers
// reach them through their conversions: `total + 1`, `box1 == 0`, `box1 + box2`.
Decimal operator+(const Decimal& a, const Decimal& b);
Decimal operator-(const Decimal& a, const Decimal& b);
Decimal operator*(const Decimal& a, const Decimal& b);
Decimal operator/(const Decimal& a, const Decimal& b);
std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);
bool operator==(const Decimal& a, const Decimal& b);

// A DECIMAL(N,P) field: always holds its value at P places, and every assignment rounds half away
// from zero to P places and throws DecimalOverflow when the value needs more than N digits. The
// field is never left half-assigned: on a throw it keeps its old value.
template <int N, int P>
class Dec {
    static_assert(N >= 1 && N <= Decimal::kMaxDigits, "DECIMAL digits are 1..31");
    static_assert(P >= 0 && P <= N && P <= Decimal::kMaxPlaces, "DECIMAL places are 0..digits");

public:
    static constexpr int kDigits = N;
    static constexpr int kPlaces = P;

    Dec() : value_(Decimal::fromScaled(0, P)) {}
    Dec(const Decimal& v) : value_(v.fit(N, P)) {}  // NOLINT(google-explicit-constructor)
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    Dec(T whole) : Dec(Decimal(whole)) {}  // NOLINT(google-explicit-constructor)

    Dec& operator=(const Decimal& v) {
        value_ = v.fit(N, P);
        return *this;
    }
    Dec& operator+=(const Decimal& v) {
        if (addInPlace(v.scaled_, v.places_)) return *this;
        return *this = value_ + v;
    }
    Dec& operator-=(const Decimal& v) {
        if (addInPlace(-v.scaled_, v.places_)) return *this;
        return *this = value_ - v;
    }
    Dec& operator*=(const Decimal& v) { return *this = value_ * v; }
    // Rounds once to P places.
    Dec& operator/=(const Decimal& v) { return *this = Decimal::divide(value_, v, P); }

    const Decimal& value() const { return value_; }
    operator const Decimal&() const { return value_; }  // NOLINT(google-explicit-constructor)
    std::string toString() const { return value_.toString(); }

private:
    // The common case of a running total: an addend at no more places than P whose sum plainly
    // fits N digits is added to the scaled value in place, which is what the general addition
    // followed by fit(N, P) answers for it. Anything else (an addend to round, an addend or a
    // sum beyond N digits) answers false and goes the general way, which rounds and throws.
    bool addInPlace(__int128 scaled, int places) {
        const int up = P - places;
        if (up < 0) return false;
        const __int128 magnitude = scaled < 0 ? -scaled : scaled;
        // Below 10^(N-up) the scaled addend stays below 10^N, far inside 128 bits.
        if (magnitude >= kPow10[static_cast<std::size_t>(N - up)]) return false;
        const __int128 sum = value_.scaled_ + scaled * kPow10[static_cast<std::size_t>(up)];
        if (sum <= -kPow10[N] || sum >= kPow10[N]) return false;
        value_.scaled_ = sum;
        return true;
    }
    static constexpr std::array<__int128, N + 1> kPow10 = [] {
        std::array<__int128, N + 1> p{};
        p[0] = 1;
        for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
        return p;
    }();
    Decimal value_;
};

}  // namespace kel::rt
