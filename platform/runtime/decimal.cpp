/*
 * Does exact decimal arithmetic on a signed 128-bit integer scaled by a power of ten, its
 * magnitude held below 10^31. The work is done on magnitudes and the sign is put back at the end,
 * which makes rounding go half away from zero on both sides. Products, quotients and comparisons
 * use a 256-bit helper, because their intermediate values can outgrow 128 bits. Sums keep all
 * their places or throw, whereas the product and quotient operators give up places before they
 * report an overflow.
 */
#include "platform/runtime/decimal.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace kel::rt {
namespace {

using u128 = unsigned __int128;
using u64 = std::uint64_t;

// 10^38 is the largest power of ten an unsigned 128-bit integer holds, hence 39 entries.
constexpr std::array<u128, 39> makePowers() {
    std::array<u128, 39> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}
constexpr std::array<u128, 39> kPow10 = makePowers();
constexpr u128 kLimit = kPow10[Decimal::kMaxDigits];  // every magnitude stays below this
// The largest magnitude that stays below kLimit once scaled by 10^k.
constexpr std::array<u128, Decimal::kMaxPlaces + 1> kMaxToScale = [] {
    std::array<u128, Decimal::kMaxPlaces + 1> m{};
    // One less than kLimit because the limit itself is excluded: for k = 1 the entry is 10^30 - 1,
    // which scales to 10^31 - 10.
    for (std::size_t k = 0; k < m.size(); ++k) m[k] = (kLimit - 1) / kPow10[k];
    return m;
}();

// Negates in unsigned arithmetic, since negating the smallest signed value directly would
// overflow.
u128 magnitude(__int128 v) { return v < 0 ? u128(0) - u128(v) : u128(v); }
// The magnitude must be below 2^127 for the cast to keep its value; results bounded by kLimit are
// far below that.
__int128 signedOf(u128 mag, bool negative) {
    return negative ? -static_cast<__int128>(mag) : static_cast<__int128>(mag);
}

std::string digitsOf(u128 v) {
    // The loop below would leave zero as an empty string, and toString and digits rely on at least
    // one digit.
    if (v == 0) return "0";
    std::string s;
    while (v != 0) {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    }
    return s;
}

// 256-bit unsigned integer, little-endian 64-bit limbs: wide enough for the exact product of two
// 31-digit magnitudes and for a dividend scaled up for a quotient.
struct U256 {
    std::array<u64, 4> w{};

    static U256 of(u128 v) {
        U256 r;
        r.w[0] = static_cast<u64>(v);
        r.w[1] = static_cast<u64>(v >> 64);
        return r;
    }
    // Has to be asked before low(), which drops the upper two limbs without a sign.
    bool fits128() const { return w[2] == 0 && w[3] == 0; }
    u128 low() const { return (u128(w[1]) << 64) | w[0]; }
    bool bit(int i) const { return (w[static_cast<std::size_t>(i / 64)] >> (i % 64)) & 1U; }
    void setBit(int i) { w[static_cast<std::size_t>(i / 64)] |= u64(1) << (i % 64); }
    // Carries into the next limb only while the current one wraps round to 0.
    void increment() {
        for (auto& limb : w)
            if (++limb != 0) break;
    }
};

U256 multiply(u128 a, u128 b) {
    const u64 x[2] = {static_cast<u64>(a), static_cast<u64>(a >> 64)};
    const u64 y[2] = {static_cast<u64>(b), static_cast<u64>(b >> 64)};
    U256 r;
    for (int i = 0; i < 2; ++i) {
        u128 carry = 0;
        for (int j = 0; j < 2; ++j) {
            // Cannot overflow: the largest product of two 64-bit values plus two more 64-bit
            // values is exactly 2^128 - 1.
            u128 t = u128(x[i]) * y[j] + r.w[static_cast<std::size_t>(i + j)] + carry;
            r.w[static_cast<std::size_t>(i + j)] = static_cast<u64>(t);
            carry = t >> 64;
        }
        // Limb i + 2 has not been written by an earlier row, so the carry is assigned and not
        // added.
        r.w[static_cast<std::size_t>(i + 2)] = static_cast<u64>(carry);
    }
    return r;
}

int compare(const U256& a, const U256& b) {
    // Starts at the most significant limb; the first difference decides.
    for (int i = 3; i >= 0; --i) {
        auto k = static_cast<std::size_t>(i);
        if (a.w[k] != b.w[k]) return a.w[k] < b.w[k] ? -1 : 1;
    }
    return 0;
}

// n / d rounded half away from zero; d != 0 and below 2^127.
U256 divideRounded(const U256& n, u128 d) {
    U256 q;
    u128 r = 0;
    // Binary long division, one quotient bit per step. The remainder stays below d, and d is below
    // 2^127, so the shift never loses a bit.
    for (int i = 255; i >= 0; --i) {
        r = (r << 1) | u128(n.bit(i));
        if (r >= d) {
            r -= d;
            q.setBit(i);
        }
    }
    // Tests 2r >= d without the doubling, which could overflow. With d = 10 a remainder of 5
    // rounds up and 4 does not.
    if (r >= d - r) q.increment();
    return q;
}

void checkPlaces(int places) {
    if (places < 0 || places > Decimal::kMaxPlaces)
        throw DecimalError("decimal places " + std::to_string(places) + " outside 0.." +
                           std::to_string(Decimal::kMaxPlaces));
}

// Marked noreturn so that the operators may end with a call to it and no return value.
[[noreturn]] void overflow(const std::string& what) {
    throw DecimalOverflow("decimal overflow: " + what + " needs more than " +
                          std::to_string(Decimal::kMaxDigits) + " digits");
}

}  // namespace

Decimal Decimal::fromScaled(__int128 scaled, int places) {
    checkPlaces(places);
    // Values built elsewhere in the runtime enter here, so this check upholds the limit the
    // arithmetic below depends on.
    if (magnitude(scaled) >= kLimit) overflow("scaled value " + std::string(scaled < 0 ? "-" : "") + digitsOf(magnitude(scaled)));
    return Decimal(scaled, places, 0);
}

Decimal Decimal::parse(std::string_view text) {
    // Only builds the exception; each caller throws it, so the compiler sees where parsing ends.
    auto bad = [&](const char* why) -> DecimalError {
        return DecimalError("not a number: \"" + std::string(text) + "\" (" + why + ")");
    };
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    std::string_view t = text.substr(b, e - b);
    if (t.empty()) throw bad("empty");
    bool negative = false;
    std::size_t i = 0;
    if (t[0] == '-' || t[0] == '+') {
        negative = t[0] == '-';
        ++i;
    }
    u128 mag = 0;
    int places = 0, significant = 0, digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c == '.') {
            if (point) throw bad("second decimal point");
            point = true;
            continue;
        }
        if (c < '0' || c > '9') throw bad("unexpected character");
        ++digits;
        if (point) ++places;
        // Leading zeros are not significant, so any number of them is accepted. "007.50" has three
        // significant digits, two places and the scaled value 750.
        if (significant > 0 || c != '0') ++significant;
        // Stands before the multiplication, so mag never grows past 31 digits.
        if (significant > kMaxDigits) overflow("\"" + std::string(text) + "\"");
        mag = mag * 10 + u128(c - '0');
    }
    // Catches a lone sign or point. "5." and ".5" do have a digit and are accepted.
    if (digits == 0) throw bad("no digits");
    // Trailing zeros count as places too, so nineteen digits after the point are refused even when
    // the last is 0.
    if (places > kMaxPlaces) throw bad("more than 18 decimal places");
    return Decimal(signedOf(mag, negative), places, 0);
}

Decimal Decimal::fromReal(double value, int places) {
    checkPlaces(places);
    // Must come before the size check, which a NaN would pass because its comparisons are false.
    if (!std::isfinite(value)) throw DecimalError("not a number: a REAL that is not finite");
    // Also bounds the printed text: 31 digits, a point and 40 places fit the buffer below.
    if (std::fabs(value) >= 1e31) overflow("REAL " + std::to_string(value));
    // %.40f prints the binary value exactly far enough to decide a half at 18 places.
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.40f", std::fabs(value));
    std::string s(buf);
    std::size_t dot = s.find('.');
    // Joins the whole digits and the kept places into the scaled value, still cut off and not
    // rounded.
    std::string keep = s.substr(0, dot) + s.substr(dot + 1, static_cast<std::size_t>(places));
    // The first dropped digit alone decides a half away from zero: 0.125 at 2 places keeps "012",
    // sees 5 and ends as 0.13.
    bool up = s[dot + 1 + static_cast<std::size_t>(places)] >= '5';
    // Leading zeros must go so that the size counts significant digits. A text of zeros only
    // becomes empty, which gives 0.
    keep.erase(0, keep.find_first_not_of('0') == std::string::npos ? keep.size() : keep.find_first_not_of('0'));
    if (keep.size() > static_cast<std::size_t>(kMaxDigits)) overflow("REAL " + std::to_string(value) + " at " + std::to_string(places) + " places");
    u128 mag = 0;
    for (char c : keep) mag = mag * 10 + u128(c - '0');
    if (up) ++mag;
    // Goes through fromScaled because rounding up can carry 31 nines to 10^31, which is refused
    // there.
    return fromScaled(signedOf(mag, value < 0), places);
}

int Decimal::digits() const {
    int n = static_cast<int>(digitsOf(magnitude(scaled_)).size());
    // Counts at least one digit before the point: 0.05 has the scaled value 5 but answers 3.
    return n > places_ + 1 ? n : places_ + 1;
}

Decimal Decimal::round(int places) const {
    checkPlaces(places);
    if (places == places_) return *this;
    u128 mag = magnitude(scaled_);
    if (places > places_) {
        const auto k = static_cast<std::size_t>(places - places_);
        // Compared before multiplying, so the product below stays under kLimit and needs no check
        // of its own.
        if (mag > kMaxToScale[k]) overflow(toString() + " at " + std::to_string(places) + " places");
        return Decimal(signedOf(mag * kPow10[k], scaled_ < 0), places, 0);
    }
    const u128 d = kPow10[static_cast<std::size_t>(places_ - places)];  // at most 10^18
    u128 q = 0, r = 0;
    if (mag <= std::numeric_limits<u64>::max()) {
        // Most values fit 64 bits, whose division is a single instruction.
        const auto m = static_cast<u64>(mag), dd = static_cast<u64>(d);
        q = m / dd;
        r = m % dd;
    } else {
        q = mag / d;
        r = mag % d;
    }
    // Rounds the magnitude, so 1.25 at one place gives 1.3 and -1.25 gives -1.3. It cannot reach
    // kLimit, since d is at least 10 here.
    if (r >= d - r) ++q;
    return Decimal(signedOf(q, scaled_ < 0), places, 0);
}

bool Decimal::fits(int digits, int places) const {
    if (digits < 1 || digits > kMaxDigits || places < 0 || places > digits || places > kMaxPlaces) return false;
    try {
        // The value is rounded before it is measured: 99.994 fits DECIMAL(4,2), but 99.995 becomes
        // 100.00, five digits, and does not.
        return magnitude(round(places).scaled_) < kPow10[static_cast<std::size_t>(digits)];
    } catch (const DecimalOverflow&) {
        // Adding places can itself pass 31 digits; that counts as not fitting, not as an error.
        return false;
    }
}

Decimal Decimal::fit(int digits, int places) const {
    if (digits < 1 || digits > kMaxDigits || places < 0 || places > digits || places > kMaxPlaces)
        throw DecimalError("no such decimal type DECIMAL(" + std::to_string(digits) + "," +
                           std::to_string(places) + ")");
    // fits() and round() at once: rounded a single time.
    Decimal rounded;
    // Both ways of failing, in round() and against the digit limit, are gathered here so that they
    // end in one message naming the type and the unrounded value.
    bool ok = true;
    try {
        rounded = round(places);
        ok = magnitude(rounded.scaled_) < kPow10[static_cast<std::size_t>(digits)];
    } catch (const DecimalOverflow&) {
        ok = false;
    }
    if (!ok)
        throw DecimalOverflow("decimal overflow: " + toString() + " does not fit DECIMAL(" +
                              std::to_string(digits) + "," + std::to_string(places) + ")");
    return rounded;
}

void Decimal::checkDigits(int digits) const {
    // Measures the scaled value, so places count: 1.50 needs three digits. The range tests come
    // first because digits is used as a table index.
    if (digits < 1 || digits > kMaxDigits || magnitude(scaled_) >= kPow10[static_cast<std::size_t>(digits)])
        throw DecimalOverflow("decimal overflow: " + toString() + " does not fit " +
                              std::to_string(digits) + " digits");
}

std::string Decimal::toString() const {
    std::string d = digitsOf(magnitude(scaled_));
    auto p = static_cast<std::size_t>(places_);
    if (p > 0) {
        // Pads so that a digit stands before the point: 0.05 goes from "5" to "005" to "0.05".
        // Trailing zeros are kept, so 1.50 prints as "1.50".
        if (d.size() <= p) d.insert(0, p + 1 - d.size(), '0');
        d.insert(d.size() - p, 1, '.');
    }
    if (scaled_ < 0) d.insert(0, 1, '-');
    return d;
}

std::string Decimal::toString(int places) const { return round(places).toString(); }

int64_t Decimal::toInt64() const {
    // Rounds and does not truncate: 2.5 gives 3 and -2.5 gives -3.
    __int128 v = round(0).scaled_;
    // Compared in 128 bits, before the cast could cut the value.
    if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min())
        throw DecimalOverflow("decimal overflow: " + toString() + " does not fit a 64-bit integer");
    return static_cast<int64_t>(v);
}

double Decimal::toReal() const { return std::strtod(toString().c_str(), nullptr); }

Decimal Decimal::operator-() const { return Decimal(-scaled_, places_, 0); }
Decimal Decimal::abs() const { return Decimal(scaled_ < 0 ? -scaled_ : scaled_, places_, 0); }

namespace {

// Both values scaled to the larger places in int128; false when that alone leaves int128.
bool align(const Decimal& a, const Decimal& b, __int128& x, __int128& y, int& places) {
    places = a.places() > b.places() ? a.places() : b.places();
    auto fa = static_cast<__int128>(kPow10[static_cast<std::size_t>(places - a.places())]);
    auto fb = static_cast<__int128>(kPow10[static_cast<std::size_t>(places - b.places())]);
    // A 31-digit value times 10^18 can leave 128 bits, hence the checked products. For 1.5 and
    // 0.25 they give 150 and 25 at 2 places. On failure x and y are not to be used.
    return !__builtin_mul_overflow(a.scaled(), fa, &x) && !__builtin_mul_overflow(b.scaled(), fb, &y);
}

Decimal sum(const Decimal& a, const Decimal& b, bool subtract) {
    __int128 x = 0, y = 0, r = 0;
    int places = 0;
    bool ok = align(a, b, x, y, places);
    if (ok) ok = subtract ? !__builtin_sub_overflow(x, y, &r) : !__builtin_add_overflow(x, y, &r);
    // A sum never gives up places: 10^30 + 0.1 would need 32 digits and throws.
    if (!ok || magnitude(r) >= kLimit)
        overflow(a.toString() + (subtract ? " - " : " + ") + b.toString());
    return Decimal::fromScaled(r, places);
}

// |n| / |d| * 10^shift rounded, as a Decimal at `places`; nullopt-like false when over 31 digits.
bool quotient(const Decimal& a, const Decimal& b, int places, Decimal& out) {
    u128 n = magnitude(a.scaled()), d = magnitude(b.scaled());
    bool negative = (a.scaled() < 0) != (b.scaled() < 0);
    // With places in the operands, the scaled quotient is n / d times 10^shift: 1 / 3 at 2 places
    // has shift 2 and gives 100 / 3 = 33, so 0.33. The shift is at most 36, inside the power
    // table.
    int shift = places + b.places() - a.places();
    u128 q = 0;
    if (shift >= 0) {
        U256 wide = multiply(n, kPow10[static_cast<std::size_t>(shift)]);
        U256 qq = divideRounded(wide, d);
        if (!qq.fits128()) return false;
        q = qq.low();
    } else {
        // For a negative shift the divisor is scaled up; cutting the dividend down first would
        // round twice.
        U256 wide = multiply(d, kPow10[static_cast<std::size_t>(-shift)]);
        if (wide.fits128()) {
            u128 dd = wide.low();
            q = n / dd;
            u128 r = n % dd;
            if (r >= dd - r) ++q;
        }  // else the divisor exceeds any 31-digit dividend twice over: the quotient rounds to 0
    }
    if (q >= kLimit) return false;
    out = Decimal::fromScaled(signedOf(q, negative && q != 0), places);
    return true;
}

}  // namespace

Decimal operator+(const Decimal& a, const Decimal& b) { return sum(a, b, false); }
Decimal operator-(const Decimal& a, const Decimal& b) { return sum(a, b, true); }

Decimal operator*(const Decimal& a, const Decimal& b) {
    U256 p = multiply(magnitude(a.scaled()), magnitude(b.scaled()));
    bool negative = (a.scaled() < 0) != (b.scaled() < 0);
    int exact = a.places() + b.places();
    // The result keeps at least as many places as the operand with more of them; if it still does
    // not fit there, it is an overflow.
    int floor = a.places() > b.places() ? a.places() : b.places();
    // Drop only as many places as the 31 digits require, and round once.
    for (int drop = 0; exact - drop >= floor; ++drop) {
        // More places than a Decimal can hold are passed over: two operands of 10 places start at
        // drop 2, with 18 places.
        if (exact - drop > Decimal::kMaxPlaces) continue;
        // Divides the exact product afresh on each try. Rounding an already rounded value can go
        // wrong: 1.45 to 1.5 and then to 2, where the right answer is 1.
        U256 q = drop == 0 ? p : divideRounded(p, kPow10[static_cast<std::size_t>(drop)]);
        if (q.fits128() && q.low() < kLimit)
            return Decimal::fromScaled(signedOf(q.low(), negative && q.low() != 0), exact - drop);
    }
    overflow(a.toString() + " * " + b.toString());
}

Decimal Decimal::divide(const Decimal& a, const Decimal& b, int places) {
    checkPlaces(places);
    // Has to come before quotient(), whose division requires a divisor that is not zero.
    if (b.isZero()) throw DecimalError("decimal division by zero: " + a.toString() + " / 0");
    Decimal out;
    // The caller fixed the places, so none are given up here, unlike in operator/.
    if (!quotient(a, b, places, out)) overflow(a.toString() + " / " + b.toString());
    return out;
}

Decimal operator/(const Decimal& a, const Decimal& b) {
    if (b.isZero()) throw DecimalError("decimal division by zero: " + a.toString() + " / 0");
    int floor = a.places() > b.places() ? a.places() : b.places();
    // Starts with the larger of the default and the operands' own places; the loop below then
    // drops one place at a time until the quotient fits, dividing the original operands anew on
    // each try.
    int places = floor > Decimal::kQuotientPlaces ? floor : Decimal::kQuotientPlaces;
    Decimal out;
    for (; places >= floor; --places)
        if (quotient(a, b, places, out)) return out;
    overflow(a.toString() + " / " + b.toString());
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    // Different signs settle the order, so the magnitudes below belong to values of the same sign.
    if (a.sign() != b.sign()) return a.sign() <=> b.sign();
    int places = a.places() > b.places() ? a.places() : b.places();
    // Scaled in 256 bits, so a comparison cannot overflow where a sum of the same values might.
    U256 x = multiply(magnitude(a.scaled()), kPow10[static_cast<std::size_t>(places - a.places())]);
    U256 y = multiply(magnitude(b.scaled()), kPow10[static_cast<std::size_t>(places - b.places())]);
    int c = compare(x, y);
    // Between negative values the larger magnitude is the smaller value: -2 is below -1.
    if (a.sign() < 0) c = -c;
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

// Equal by value and not by representation: 1.5 equals 1.50 though their scaled values are 15 and
// 150.
bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == std::strong_ordering::equal; }

}  // namespace kel::rt
