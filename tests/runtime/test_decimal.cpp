/*
 * Exercises exact decimal arithmetic held in 31 digits, its rounding and overflow rules, and its
 * packed BCD form. Results are mostly compared as text, because text also shows the number of
 * places while == ignores it. Fields of fixed size, Dec<N, P>, are tested through running totals,
 * which must round to P places, refuse more than N digits and keep their old value on refusal. The
 * BCD tests encode into byte buffers, decode back and try malformed bytes.
 */
#include <gtest/gtest.h>

#include "platform/runtime/bcd.h"
#include "platform/runtime/decimal.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

using kel::rt::bcdSize;
using kel::rt::BcdError;
using kel::rt::Dec;
using kel::rt::Decimal;
using kel::rt::DecimalError;
using kel::rt::DecimalOverflow;

namespace {
Decimal D(const char* s) { return Decimal::parse(s); }
// Built in 128 bits because 10^30 and 10^31, used below, exceed 64 bits; n may go up to 38 before
// the signed type overflows.
__int128 pow10(int n) {
    __int128 v = 1;
    while (n-- > 0) v *= 10;
    return v;
}
}  // namespace

// Blanks around the number, a leading plus and a missing whole part are accepted, while thousands
// separators, exponents and a sign or point without digits are refused. fromScaled takes the value
// in units of the last place, so -5 with 2 places is -0.05 and keeps its sign although the whole
// part is zero.
TEST(Decimal, ParsesAndPrintsExactly) {
    EXPECT_EQ(D("-1234.5").toString(), "-1234.5");
    EXPECT_EQ(D(" 0.125 ").places(), 3);
    EXPECT_EQ(D(".5").toString(), "0.5");
    EXPECT_EQ(D("+7").toString(), "7");
    EXPECT_EQ(Decimal::fromScaled(-5, 2).toString(), "-0.05");
    EXPECT_EQ(Decimal(int64_t{-42}).toString(2), "-42.00");
    for (const char* bad : {"", "  ", "abc", "1.2.3", "--1", "1,234.56", "1e5", "-", "."})
        EXPECT_THROW(D(bad), DecimalError) << bad;
}

// Rounding looks at the original digits once: 2.3449 goes to 2.34, whereas rounding to 2.345 first
// would end at 2.35. Asking for more places than the value has pads with zeros, as 1.5 at 3 places
// gives 1.500, and a carry may add a whole digit, as 999.995 gives 1000.00.
TEST(Decimal, RoundsHalfAwayFromZero) {
    struct Case { const char* in; int places; const char* out; };
    const Case cases[] = {
        {"2.345", 2, "2.35"},  {"-2.345", 2, "-2.35"}, {"2.3449", 2, "2.34"}, {"-2.3449", 2, "-2.34"},
        {"0.005", 2, "0.01"},  {"-0.005", 2, "-0.01"}, {"0.004", 2, "0.00"},  {"2.5", 0, "3"},
        {"-2.5", 0, "-3"},     {"1.5", 3, "1.500"},    {"999.995", 2, "1000.00"},
        {"7.25", 2, "7.25"},   {"-7", 0, "-7"},
        // Scaled values on either side of 2^64 (18446744073709551616), and far beyond it.
        {"1844674407370955161.5", 0, "1844674407370955162"},
        {"-1844674407370955161.4", 0, "-1844674407370955161"},
        {"1844674407370955161.6", 0, "1844674407370955162"},
        {"-18446744073709551.6165", 2, "-18446744073709551.62"},
        {"1234567890123456789012.345", 2, "1234567890123456789012.35"},
        {"-1234567890123.456789012344999999", 17, "-1234567890123.45678901234500000"},
        {"9999999999999.999999999999999999", 0, "10000000000000"},
        {"0.000000000000000005", 17, "0.00000000000000001"},
        {"1", 18, "1.000000000000000000"},
        {"9999999999999", 18, "9999999999999.000000000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(D(c.in).round(c.places).toString(), c.out) << c.in;
    EXPECT_EQ(D("2.5").toInt64(), 3);
    EXPECT_EQ(D("-2.5").toInt64(), -3);
    // 0.125 is exact in binary and therefore a true tie, which rounds away from zero.
    EXPECT_EQ(Decimal::fromReal(0.125, 2).toString(), "0.13");
    // 2.675 is 2.67499999... in binary: the exact binary value decides, not its shortest text.
    EXPECT_EQ(Decimal::fromReal(-2.675, 2).toString(), "-2.67");
}

// A product has the places of both factors together, 2 + 3 = 5 for 1234.56 * 0.075, until the
// 31-digit limit interferes. The long product below has 21 whole digits and 18 places, so 10
// places remain and 8 are rounded off.
TEST(Decimal, ArithmeticIsExact) {
    EXPECT_EQ((D("0.1") + D("0.2")).toString(), "0.3");
    EXPECT_EQ((D("1.05") - D("2")).toString(), "-0.95");
    EXPECT_EQ(D("1234.56") * D("0.075"), D("92.592"));
    EXPECT_EQ((D("1234.56") * D("0.075")).places(), 5);
    EXPECT_EQ((D("-1.5") * D("1.5")).toString(), "-2.25");
    // The exact product has 39 digits; only the places that do not fit 31 digits are dropped,
    // rounding once.
    EXPECT_EQ((D("123456789012345.123456789") * D("1000000.000000001")).toString(),
              "123456789012345246913.5780123451");
    EXPECT_EQ(D("1.5"), D("1.50"));
    EXPECT_LT(D("-1"), D("0.001"));
    // Bringing 10^30 to the other value's 9 places would need 10^39, more than a signed 128-bit
    // integer holds, so the comparison cannot simply scale both sides.
    EXPECT_GT(Decimal::fromScaled(pow10(30), 0), Decimal::fromScaled(pow10(30) - 1, 9));
    EXPECT_EQ(D("10") + 1, D("11"));
}

TEST(Decimal, DividesWithRounding) {
    struct Case { const char* a; const char* b; int places; const char* out; };
    const Case cases[] = {
        {"1", "3", 2, "0.33"},   {"2", "3", 2, "0.67"},    {"-2", "3", 2, "-0.67"}, {"2", "-3", 2, "-0.67"},
        {"10", "4", 0, "3"},     {"-10", "4", 0, "-3"},    {"1", "8", 2, "0.13"},   {"1000.00", "0.07", 2, "14285.71"},
        {"0.01", "1000000000000000000000", 2, "0.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decimal::divide(D(c.a), D(c.b), c.places).toString(), c.out) << c.a << "/" << c.b;
    // The operator takes no places argument and gives up to 9, fewer when the whole digits need
    // the room.
    EXPECT_EQ((D("1") / D("3")).toString(), "0.333333333");
    Decimal big = D("9999999999999999999999.99") / D("0.01");  // 24 whole digits leave 7 places
    EXPECT_EQ(big, D("999999999999999999999999"));
    EXPECT_EQ(big.places(), 7);
    EXPECT_THROW(D("1") / D("0.00"), DecimalError);
    EXPECT_THROW(Decimal::divide(D("1"), D("0"), 2), DecimalError);
}

TEST(Decimal, OverflowIsReportedNeverWrapped) {
    // The largest magnitude a Decimal holds is 31 nines, and the limit counts the digits of the
    // scaled value, places included. That is why round(1) fails on it: the added zero would be a
    // 32nd digit.
    const Decimal max31 = Decimal::fromScaled(pow10(31) - 1, 0);
    EXPECT_THROW(max31 + 1, DecimalOverflow);
    EXPECT_THROW(-max31 - 1, DecimalOverflow);
    EXPECT_THROW(D("12345678901234567890") * D("12345678901234567890"), DecimalOverflow);
    EXPECT_THROW(D("99999999999999999999999999999999"), DecimalOverflow);  // 32 digits
    EXPECT_THROW(Decimal::fromScaled(pow10(31), 2), DecimalOverflow);
    // The quotient is ten times larger and has no places that could be given up for the extra
    // digit.
    EXPECT_THROW(max31 / D("0.1"), DecimalOverflow);
    EXPECT_THROW(max31.round(1), DecimalOverflow);
    EXPECT_THROW(D("99999999999999").round(18), DecimalOverflow);  // 32 digits at 18 places
    // fit(digits, places) rounds first and counts digits afterwards. The places are part of the
    // count, so (5, 2) leaves 3 whole digits.
    EXPECT_EQ(D("0.5").fit(1, 0).toString(), "1");
    EXPECT_THROW(D("9.5").fit(1, 0), DecimalOverflow);  // rounds to 10, two digits

    EXPECT_THROW(D("999.995").fit(5, 2), DecimalOverflow);
    EXPECT_EQ(D("999.994").fit(5, 2).toString(), "999.99");
    EXPECT_FALSE(D("100000").fits(7, 2));
    EXPECT_TRUE(D("-99999.99").fits(7, 2));
    EXPECT_THROW(D("12345").checkDigits(4), DecimalOverflow);
}

TEST(Decimal, TwentyOneDigitFieldAccumulatesAndRefusesOverflow) {
    Dec<21, 2> total;
    total += D("4999999999999999999.99");
    total += D("4999999999999999999.99");
    EXPECT_EQ(total.toString(), "9999999999999999999.98");
    total += D("0.01");
    EXPECT_EQ(total.toString(), "9999999999999999999.99");
    EXPECT_THROW(total += D("0.01"), DecimalOverflow);
    EXPECT_EQ(total.toString(), "9999999999999999999.99");  // unchanged by the failed assignment
    total = D("-9999999999999999999.99");
    EXPECT_THROW(total -= D("0.005"), DecimalOverflow);  // rounds to -...100.00
    // Storing rounds to the field's places: 12.345 becomes 12.35, and 12.35 / 3 = 4.1166...
    // becomes 4.12.
    Dec<7, 2> box = D("12.345");
    EXPECT_EQ(box.toString(), "12.35");
    box /= D("3");
    EXPECT_EQ(box.toString(), "4.12");
    EXPECT_TRUE(box == D("4.12"));
    EXPECT_TRUE(box > 4);
}

// A field's running total, one addition or subtraction at a time: "!" is an overflow, after
// which the field must still hold what it held.
struct FieldStep {
    const char* start;
    char op;
    const char* operand;
    const char* result;
};

// N counts the digits in total and P the places among them. For "!" the step must throw and leave
// the start value in the field; otherwise the sum must match as text and the places stay P.
template <int N, int P>
void runFieldSteps(const std::vector<FieldStep>& steps) {
    for (const FieldStep& s : steps) {
        SCOPED_TRACE(std::string(s.start) + " " + s.op + " " + s.operand);
        Dec<N, P> field = D(s.start);
        const Decimal operand = D(s.operand);
        const auto step = [&] {
            if (s.op == '+') field += operand;
            else field -= operand;
        };
        if (std::string_view(s.result) == "!") {
            EXPECT_THROW(step(), DecimalOverflow);
            // The field prints P places, so the start is formatted likewise: "0" has to be
            // compared as "0.00" when P is 2.
            EXPECT_EQ(field.toString(), D(s.start).toString(P));
        } else {
            step();
            EXPECT_EQ(field.toString(), s.result);
            EXPECT_EQ(field.value().places(), P);
        }
    }
}

TEST(Decimal, FieldAdditionsCarryRoundAndStopAtTheFieldsDigits) {
    // The limit applies to the rounded sum, not to the operand alone: 1 - 1000 is -999.00 and fits
    // although 1000 does not. 999.99 + 0.004 stays 999.99, while 0.005 carries it to 1000.00,
    // which needs a sixth digit.
    runFieldSteps<5, 2>({
        {"0", '+', "1", "1.00"},                 // a count added to an amount
        {"99.99", '+', "0.01", "100.00"},        // carries into a new digit
        {"999.98", '+', "0.01", "999.99"},       // the largest value
        {"999.99", '+', "0.01", "!"},            // one cent past it
        {"999.99", '+', "1", "!"},
        {"0", '+', "999", "999.00"},
        {"0", '+', "1000", "!"},
        {"1", '-', "1000", "-999.00"},           // an addend wider than the field, a sum that fits
        {"999.99", '+', "-1999.98", "-999.99"},
        {"-999.99", '-', "0.01", "!"},
        {"-999.99", '+', "0.01", "-999.98"},
        {"500", '+', "-999.99", "-499.99"},
        {"-0.01", '+', "0.01", "0.00"},
        {"0", '-', "-999.99", "999.99"},
        {"0", '+', "1.5", "1.50"},               // fewer places than the field's
        {"0", '+', "0.005", "0.01"},             // more places: rounded half away from zero
        {"0", '+', "-0.005", "-0.01"},
        {"0", '+', "0.004", "0.00"},
        {"999.99", '+', "0.004", "999.99"},
        {"999.99", '+', "0.005", "!"},           // rounds to 1000.00
        {"-999.99", '-', "0.005", "!"},
    });
    runFieldSteps<21, 2>({
        {"9999999999999999999.98", '+', "0.01", "9999999999999999999.99"},
        {"9999999999999999999.99", '+', "0.01", "!"},
        {"-9999999999999999999.99", '+', "-0.01", "!"},
        {"-9999999999999999999.99", '-', "-9999999999999999999.99", "0.00"},
        {"0", '+', "9999999999999999999", "9999999999999999999.00"},
        {"0", '+', "10000000000000000000", "!"},
        {"0", '+', "-9999999999999999999999999999999", "!"},  // 31 digits
        {"5", '+', "0.000000000000000001", "5.00"},
        {"4999999999999999999.99", '+', "4999999999999999999.99", "9999999999999999999.98"},
    });
    // 10^31 still fits in 128 bits, so going one past the maximum does not overflow the integer;
    // the digit limit itself has to be checked.
    runFieldSteps<31, 0>({
        {"9999999999999999999999999999998", '+', "1", "9999999999999999999999999999999"},
        {"9999999999999999999999999999999", '+', "1", "!"},
        {"-9999999999999999999999999999999", '-', "1", "!"},
        {"-9999999999999999999999999999999", '+', "9999999999999999999999999999999", "0"},
        {"7", '+', "0.5", "8"},
        {"-7", '-', "0.5", "-8"},
    });
    // Eighteen places leave 13 whole digits, so 9999999999999 is the largest whole number and
    // 10000000000000 is refused.
    runFieldSteps<31, 18>({
        {"1.5", '+', "2", "3.500000000000000000"},
        {"9999999999999", '+', "-1", "9999999999998.000000000000000000"},
        {"0", '+', "10000000000000", "!"},
        {"0", '+', "1000000000000000000000000", "!"},  // scaled to 18 places it would pass 128 bits
        {"-1", '-', "9999999999999999999999999999999", "!"},
    });
}

TEST(Bcd, EncodesTheSignNibbleThenPackedDigits) {
    std::array<std::uint8_t, 4> out{};
    // Seven digits and a sign nibble fill 4 bytes: 123456 hundredths is padded to 0123456, with F
    // in front for a negative value and 0 for a positive one.
    kel::rt::encodeBcd(D("-1234.56"), 7, 2, out);
    EXPECT_EQ(out, (std::array<std::uint8_t, 4>{0xF0, 0x12, 0x34, 0x56}));
    kel::rt::encodeBcd(D("5"), 7, 2, out);
    EXPECT_EQ(out, (std::array<std::uint8_t, 4>{0x00, 0x00, 0x05, 0x00}));
    EXPECT_THROW(kel::rt::encodeBcd(D("100000"), 7, 2, out), DecimalOverflow);
    EXPECT_EQ(out, (std::array<std::uint8_t, 4>{0x00, 0x00, 0x05, 0x00}));  // untouched
}

TEST(Bcd, RoundTripsAcrossSizes) {
    struct Case { int digits, places; const char* value; };
    const Case cases[] = {
        {5, 2, "-999.99"}, {5, 2, "0"},   {6, 2, "9999.99"}, {6, 2, "-0.01"},
        {21, 2, "-9999999999999999999.99"}, {21, 2, "1234567890123456789.01"},
        {31, 0, "9999999999999999999999999999999"}, {1, 0, "-7"}, {9, 9, "0.123456789"},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes(bcdSize(c.digits));
        kel::rt::encodeBcd(D(c.value), c.digits, c.places, bytes);
        Decimal back = kel::rt::decodeBcd(bytes, c.digits, c.places);
        EXPECT_EQ(back, D(c.value)) << c.value;
        EXPECT_EQ(back.places(), c.places);
    }
    // The size is digits / 2 + 1 in whole numbers: the sign takes one nibble, and with an even
    // count such as 6 a further nibble is left over.
    EXPECT_EQ(bcdSize(7), 4U);
    EXPECT_EQ(bcdSize(6), 4U);
    EXPECT_EQ(bcdSize(21), 11U);
}

TEST(Bcd, RefusesBadBytes) {
    using Bytes = std::vector<std::uint8_t>;
    EXPECT_THROW(kel::rt::decodeBcd(Bytes{0x00, 0x1A, 0x00, 0x00}, 7, 2), BcdError);  // digit A
    EXPECT_THROW(kel::rt::decodeBcd(Bytes{0xC0, 0x00, 0x00, 0x01}, 7, 2), BcdError);  // sign C
    // For 6 digits the nibble after the sign is padding and must be zero; here it holds 1.
    EXPECT_THROW(kel::rt::decodeBcd(Bytes{0x01, 0x00, 0x00, 0x00}, 6, 2), BcdError);  // 7th digit
    EXPECT_THROW(kel::rt::decodeBcd(Bytes{0x00, 0x00, 0x00}, 7, 2), BcdError);        // size
    EXPECT_EQ(kel::rt::decodeBcd(Bytes{0xF0, 0x00, 0x00, 0x00}, 7, 2), D("0"));
    std::vector<std::uint8_t> out(3);
    EXPECT_THROW(kel::rt::encodeBcd(D("1"), 7, 2, out), BcdError);
    try {
        // The message counts bytes from 1, so 0x3B with its bad digit B is byte 3.
        kel::rt::decodeBcd(Bytes{0x00, 0x12, 0x3B, 0x00}, 7, 2);
        ADD_FAILURE();
    } catch (const BcdError& e) {
        EXPECT_NE(std::string(e.what()).find("byte 3"), std::string::npos) << e.what();
    }
}
