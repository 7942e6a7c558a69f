/*
 * Checks how pictures turn numbers, dates, times and texts into fixed layouts and back. Much of it
 * runs from one table of rows: the first test formats each row's value, the second reads the
 * printed text back, and the round-trip test reuses the number pictures with generated values.
 * Separate tests cover looser input that is still read, pictures and texts that must be refused
 * with a message naming them, and values handed over as text. The last test feeds generated
 * garbage and accepts either a PictureError or a value that survives printing and reading again.
 * The tests share only the constant table, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "platform/runtime/dates.h"
#include "platform/runtime/picture.h"

#include <string>

using kel::rt::Decimal;
using kel::rt::Picture;
using kel::rt::PictureError;
using kel::rt::PictureKind;

namespace {

// Spells a blank field by its length, so that a row shows the expected width as a number.
std::string blanks(std::size_t n) { return std::string(n, ' '); }

// One row per picture and value. `value` is a number for number pictures, a day or clock number
// for date and time pictures, a text for @S and @P. `back` is what reading `expected` back gives
// (nullptr: the value itself; "" : no read-back, the text is not readable, e.g. '#').
struct Row {
    const char* picture;
    // Kept as text for all kinds and converted in formatRow. A clock number is hundredths of a
    // second since midnight plus 1: 17:05:09 is 61509 seconds, so 6150900 + 1 = 6150901.
    const char* value;
    std::string expected;
    // Needed where printing loses something. "@T1" prints 6150901 as "17:05", and without the 9
    // seconds (900 hundredths) that reads back as 6150001.
    const char* back = nullptr;
};

// 31 March 2019 is day 79716; 17:05:09 is clock 6150901; 9:05:09 is 3270901; 00:00 is 1.
const Row kRows[] = {
    // Numbers: the examples of the picture rules.
    {"@n-14", "-1234567", "    -1,234,567"},
    {"@N09B", "123", "000000123"},
    {"@N09B", "0", blanks(9)},
    {"@n16.2B", "0", blanks(16)},
    {"N(18.2)", "-20", "           (20.00)"},
    {"@n_12.2", "1234.5", "     1234.50"},
    {"N$(19.2)", "0", "              $0.00"},
    {"N$(19.2)", "-5", "            $(5.00)"},
    {"N4", "2019", "2019"},
    {"N4B", "0", blanks(4)},
    {"@N03", "7", "007"},
    // Numbers the layouts use.
    {"@n3", "5", "  5"},
    {"@n3", "255", "255"},
    {"@n3", "1000", "###", ""},
    {"@n1B", "1", "1"},
    {"@n1B", "0", " "},
    {"n16.2B", "1234567.891", "    1,234,567.89", "1234567.89"},
    {"n16.2", "0", "            0.00"},
    {"N16.2", "-0.004", "            0.00", "0"},  // rounds to zero: no sign
    {"N18.2", "2.345", "              2.35", "2.35"},
    {"n18.2", "-2.345", "             -2.35", "-2.35"},
    {"n(16.2)", "-1234.56", "      (1,234.56)"},
    {"n(16.2)", "1234.56", "        1,234.56"},
    {"N(20.2)", "-999999999999999.99", "(999999999999999.99)"},  // grouped does not fit
    {"N(20.2)B", "0", blanks(20)},
    {"@n(18.2)B", "-0.5", "            (0.50)"},
    {"N(18.2)b", "0", blanks(18)},
    {"N$(19.2)", "1234567.89", "      $1,234,567.89"},
    {"N$(19.2)", "-1234567.89", "    $(1,234,567.89)"},
    {"@N(_23.2)B", "-1234567.5", "           (1234567.50)"},
    {"N(_23.2)", "0", "                   0.00"},
    {"@n_13.2", "-1234567.891", "  -1234567.89", "-1234567.89"},
    {"@n_13.2b", "0", blanks(13)},
    {"@n-14", "0", "             0"},
    {"@N-14", "123456789012", "  123456789012"},  // 15 grouped: prints without separators
    {"@n-7", "-42", "    -42"},
    {"@n-17.2", "-1234.5", "        -1,234.50"},
    {"@n_8B", "0", blanks(8)},
    {"@n_10b", "123456", "    123456"},
    {"@n_11b", "-5", "         -5"},
    {"@n9B", "123456789", "123456789"},
    {"@n9B", "1234567890", "#########", ""},
    {"@N2B", "5", " 5"},
    {"@N2B", "123", "##", ""},
    {"n(20)", "-12345", "            (12,345)"},
    {"n17b", "0", blanks(17)},
    {"N04B", "7", "0007"},
    {"N04B", "0", blanks(4)},
    {"N01", "7", "7"},  // "N0" and the count of digits of the number of files
    {"N02", "7", "07"},
    {"n05.2", "1.5", "01.50"},
    {"N5", "12", "   12"},
    {"N9", "-123456789", "#########", ""},
    {"n14", "-123456789", "  -123,456,789"},
    {"N-18.2", "-1000", "         -1,000.00"},
    // Numbers: every other rule.
    {"n10.2-", "-5", "     5.00-"},
    {"n10.2-", "5", "      5.00"},
    {"n10.2$", "5", "     5.00$"},
    {"N$12.2", "-5", "      -$5.00"},
    {"N-$12.2", "-5", "      -$5.00"},
    {"N$-12.2", "-5", "      $-5.00"},
    {"n*10.2", "5", "******5.00"},
    {"n$*10.2", "5", "$*****5.00"},
    {"n06", "-12", "-00012"},
    {"n12.`2", "1234567.5", "1.234.567,50"},
    {"n12`2", "1234567.5", "1.234.567,50"},
    {"n12_.2", "1234567.5", "1 234 567.50"},
    {"n12-.2", "1234567.5", "1-234-567.50"},
    {"n12.", "1234567", "   1.234.567"},
    {"n9v2", "12.34", "     1234"},
    {"n9v2", "0.05", "        5"},
    {"n9v2", "0", "        0"},
    {"n31", "-123456789012345678901234567890", "-123456789012345678901234567890"},  // past 64 bits
    {"n09v2", "-12.34", "-00001234"},
    {"n6.2", "1234.5", "######", ""},
    {"n7.2", "1234.5", "1234.50"},
    {"n8.2", "1234.5", "1,234.50"},
    // Dates: the forms for 31 March 2019.
    {"@D1", "79716", "03/31/19"},
    {"@D2", "79716", "03/31/2019"},
    {"@D3", "79716", "MAR 31, 2019"},
    {"@D4", "79716", "March 31, 2019"},
    {"@D5", "79716", "31/03/19"},
    {"@D6", "79716", "31/03/2019"},
    {"@D7", "79716", "31 MAR 19"},
    {"@D8", "79716", "31 MAR 2019"},
    {"@D9", "79716", "19/03/31"},
    {"@D10", "79716", "2019/03/31"},
    {"@D11", "79716", "190331"},
    {"@D12", "79716", "20190331"},
    {"@D13", "79716", "03/19", "79686"},  // no day: reads back as the 1st
    {"@D14", "79716", "03/2019", "79686"},
    {"@D15", "79716", "19/03", "79686"},
    {"@D16", "79716", "2019/03", "79686"},
    {"@D17", "79716", "3/31/2019"},
    {"@D18", "79716", "March 31, 2019"},
    {"@D2-", "79716", "03-31-2019"},
    {"d2-", "79716", "03-31-2019"},
    {"@D2.", "79716", "03.31.2019"},
    {"@D2_", "79716", "03 31 2019"},
    {"@D2'", "79716", "03,31,2019"},
    {"@D02", "79716", "03/31/2019"},
    {"@D17B", "76339", "12/31/2009"},
    {"@d17b", "4", "1/1/1801"},
    {"D17B", "0", blanks(10), "0"},
    {"@D2", "0", blanks(10), "0"},
    {"D2B", "0", blanks(10), "0"},
    {"d02b", "0", blanks(10), "0"},
    {"D1", "76339", "12/31/09"},
    {"d1b", "0", blanks(8), "0"},
    {"@D4", "79687", "March 02, 2019"},
    {"@D18", "79687", "March 2, 2019"},
    {"@D3", "76339", "DEC 31, 2009"},
    {"@D2", "-5", "##########", ""},
    // Times: the forms for 17:05:09 and 9:05:09.
    {"@T1", "6150901", "17:05", "6150001"},
    {"@T2", "6150901", "1705", "6150001"},
    {"@T3", "6150901", "5:05PM", "6150001"},
    {"@T4", "6150901", "17:05:09"},
    {"@T5", "6150901", "170509"},
    {"@T6", "6150901", "5:05:09PM"},
    {"@T7", "6150901", "5:05 PM", "6150001"},
    {"@T8", "6150901", "5:05:09 PM"},
    {"@T4-", "6150901", "17-05-09"},
    {"t4-", "6150901", "17-05-09"},
    {"@T4", "3270901", "09:05:09"},
    {"@T3", "3270901", "9:05AM", "3270001"},
    {"T3-", "3270901", "9-05AM", "3270001"},
    {"@T3-", "3270901", "9-05AM", "3270001"},
    {"T3", "1", "12:00AM"},
    {"@T1", "1", "00:00"},
    {"T7B", "4320001", "12:00 PM"},
    {"T7B", "0", blanks(8), "0"},
    {"T3B", "0", blanks(7), "0"},
    {"T4", "8640000", "23:59:59", "8639901"},
    {"@T1.", "6150901", "17.05", "6150001"},
    {"@T4_", "6150901", "17 05 09"},
    {"@T4'", "6150901", "17,05,09"},
    // Texts.
    {"@s40", "Acme Corp", "Acme Corp" + blanks(31), "Acme Corp"},
    {"@s2", "Texas", "Te", "Te"},
    {"s11", "123-45-6789", "123-45-6789"},
    {"@S4", "", blanks(4)},
    // Texts are cut and padded by characters, never inside a UTF-8 one.
    {"@s10", "Compa\xC3\xB1\xC3\xAD" "a Norte", "Compa\xC3\xB1\xC3\xAD" "a N", "Compa\xC3\xB1\xC3\xAD" "a N"},
    {"@s8", "Z\xC3\xBCrich", "Z\xC3\xBCrich  ", "Z\xC3\xBCrich"},
    {"@s2", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
    // Patterns.
    {"@P###-##-####P", "123456789", "123-45-6789"},
    {"@P###-##-####P", "12345678", "012-34-5678", "012345678"},
    {"@p##-#######p", "123456789", "12-3456789"},
    {"@P<#/##P", "512", " 5/12", "0512"},
    {"@P<<#-##P", "5", "  0-05", "00005"},
    {"@P(###) ###-####P", "8005551212", "(800) 555-1212"},
    {"@P###-##-####P", "1234567890", "###########", ""},
    {"@P###-##-####P", "", blanks(11)},
};

// Picks the format overload by the kind of the parsed picture, not by the look of the value:
// "2019" is a number for N4, while "123456789" is a text for a @P picture.
std::string formatRow(const Picture& p, const Row& r) {
    switch (p.kind()) {
        // Decimal holds the digits exactly. The n31 row has 30 of them, more than a 64-bit integer
        // can take.
        case PictureKind::Number: return p.format(Decimal::parse(r.value));
        case PictureKind::Date:
        case PictureKind::Time: return p.format(static_cast<int64_t>(std::stoll(r.value)));
        // String and Pattern pictures both take the value as it stands.
        default: return p.format(std::string_view(r.value));
    }
}

}  // namespace

TEST(Picture, FormatsEveryPictureInTheTable) {
    for (const Row& r : kRows) {
        SCOPED_TRACE(std::string(r.picture) + " of " + r.value);
        Picture p = Picture::parse(r.picture);
        EXPECT_EQ(formatRow(p, r), r.expected);
        // Width counts characters, not bytes: "Z\xC3\xBCrich  " is 9 bytes but 8 characters, which
        // fits @s8. The text may also be shorter than the width, as "5:05PM" is for @T3, whose
        // blank field in the table has 7 places.
        EXPECT_EQ(static_cast<std::size_t>(p.width()) >= kel::rt::utf8Length(r.expected), true);
        // Numbers and day numbers given as text format the same.
        EXPECT_EQ(kel::rt::formatPicture(r.picture, std::string_view(r.value)), r.expected);
    }
}

TEST(Picture, ReadsBackItsOwnOutput) {
    for (const Row& r : kRows) {
        // An empty back marks output that cannot be read, such as "###". A null back is different:
        // it means the original value is expected.
        if (r.back != nullptr && *r.back == '\0') continue;
        SCOPED_TRACE(std::string(r.picture) + " reading \"" + r.expected + "\"");
        Picture p = Picture::parse(r.picture);
        kel::rt::PictureValue v = p.deformat(r.expected);
        const char* want = r.back ? r.back : r.value;
        switch (p.kind()) {
            case PictureKind::Number:
                // The row's value is rounded to the picture's places before comparing, because
                // printing has rounded it as well: "1234567.891" under n16.2B comes back as
                // 1234567.89.
                EXPECT_EQ(v.number, Decimal::parse(want).round(p.places()));
                // Checked apart from the value, so that a result of the right size but with
                // another count of decimal places fails too.
                EXPECT_EQ(v.number.places(), p.places());
                break;
            case PictureKind::Date:
            case PictureKind::Time: EXPECT_EQ(v.dayOrClock, std::stol(want)); break;
            // The padding is gone after reading: "Acme Corp" filled up to 40 characters comes back
            // with its 9.
            case PictureKind::String: EXPECT_EQ(v.text, want); break;
            // A pattern gives back its digits without the literals, fill zeros included:
            // "12345678" prints as "012-34-5678" and reads as "012345678".
            case PictureKind::Pattern: EXPECT_EQ(v.text, want); break;
        }
    }
}

TEST(Picture, ReadsLenientForms) {
    struct Case { const char* picture; const char* text; const char* value; };
    // These texts differ from what the picture itself prints: a comma under N4, "$" inside the
    // parentheses instead of before them, a minus in front where the picture puts it behind.
    // Surplus decimals are rounded, 12.345 to 12.35, and an empty text is 0.
    const Case cases[] = {
        {"N4", "2,019", "2019"},          {"@n-14", "-1234567", "-1234567"}, {"N$(19.2)", "($5.00)", "-5"},
        {"n16.2B", "", "0"},              {"n(18.2)", " ( 20.00 ) ", "-20"},  {"n_12.2", "1,234.5", "1234.5"},
        {"n16.2", "12.345", "12.35"},     {"n10.2-", "-5", "-5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kel::rt::deformatPicture(c.picture, c.text).number, Decimal::parse(c.value))
            << c.picture << " " << c.text;
    EXPECT_EQ(kel::rt::deformatPicture("@D2", "3/31/2019").dayOrClock, 79716);
    // The month may be short or full and in any letter case, but not cut elsewhere: "Marc 31,
    // 2019" is among the refused texts further down.
    EXPECT_EQ(kel::rt::deformatPicture("@D4", "mar 31, 2019").dayOrClock, 79716);
    EXPECT_EQ(kel::rt::deformatPicture("@D18", "MARCH 31, 2019").dayOrClock, 79716);
    // 17:05 is 61500 seconds, so the clock number is 6150001. The blank before "pm" and the small
    // letters are accepted although @T3 prints neither.
    EXPECT_EQ(kel::rt::deformatPicture("@T3", "5:05 pm").dayOrClock, 6150001);
    EXPECT_EQ(kel::rt::deformatPicture("@n-14", "-1,234,567").toString(), "-1234567");
    // toString gives the bare day number, not the date as printed.
    EXPECT_EQ(kel::rt::deformatPicture("@D2", "03/31/2019").toString(), "79716");
    // Digits alone are enough for a pattern when their count matches its places, here nine.
    EXPECT_EQ(kel::rt::deformatPicture("@P###-##-####P", "123456789").text, "123456789");
}

TEST(Picture, RefusesUnknownPictures) {
    // The position counts from 1 and may lie one past the end when something is missing: "@n(12.2"
    // has 7 characters and fails at 8. A position of 0 marks a picture that must be accepted.
    struct Case { const char* picture; int position; };
    const Case cases[] = {
        {"", 1},        {"@", 2},        {"@x12", 2},      {"@n", 3},        {"@nabc", 3},
        {"@n12.2q", 7}, {"@n(12.2", 8},  {"@n12.", 0},     {"@D19", 3},      {"@D0", 3},
        {"@D", 3},      {"@T9", 3},      {"@T", 3},        {"@D3-", 4},      {"@T2-", 4},
        {"@s", 3},      {"@s10x", 5},    {"@P123P", 3},    {"@P###", 6},     {"@n12.2.2", 7},
        {"@n12..2", 5}, {"@D2-B-", 6},   {"@n12.99", 6},   {"@n--12", 4},
    };
    for (const auto& c : cases) {
        if (c.position == 0) {
            // "@n12." is valid because the dot alone selects the grouping character; the table
            // prints 1234567 under "n12." as "   1.234.567".
            EXPECT_NO_THROW(Picture::parse(c.picture)) << c.picture;
            continue;
        }
        try {
            Picture::parse(c.picture);
            // Not fatal, so the remaining pictures are still tried after one is wrongly accepted.
            ADD_FAILURE() << "accepted " << c.picture;
        } catch (const PictureError& e) {
            std::string msg = e.what();
            // The quotes are part of the search, so the message must show the whole picture, even
            // an empty one as "".
            EXPECT_NE(msg.find("\"" + std::string(c.picture) + "\""), std::string::npos) << msg;
            EXPECT_NE(msg.find("position " + std::to_string(c.position)), std::string::npos) << msg;
        }
    }
}

TEST(Picture, RefusesUnreadableText) {
    struct Case { const char* picture; const char* text; };
    // Some of these are close to valid: 02/29/2019 is no date because 2019 is not a leap year,
    // "03-31-2019" has the wrong separator for @D2, "2019033" is one digit short for @D12, "5:05"
    // lacks the AM or PM of @T3, and "12-345-6789" has nine digits but a hyphen in the wrong
    // place.
    const Case cases[] = {
        {"@n-14", "12a"},          {"@n-14", "1.2.3"},        {"@n-14", "abc"},
        {"@n(18.2)", "(5.00"},     {"@n9", "#########"},      {"@n-14", "--5"},
        {"@n16.2", "5.00)"},       {"@n16.2", "1,,234"},      {"@D2", "13/45/2019"},
        {"@D2", "02/29/2019"},     {"@D2", "abc"},            {"@D2", "03-31-2019"},
        {"@D4", "Marc 31, 2019"},  {"@D12", "2019033"},       {"@T3", "13:00PM"},
        {"@T4", "25:00:00"},       {"@T3", "5:05"},           {"@T4", "17:05:09x"},
        {"@P###-##-####P", "12-345-6789"}, {"@P###-##-####P", "123-45-67890"},
    };
    for (const auto& c : cases) {
        try {
            // The result is dropped, since only the exception matters here.
            kel::rt::deformatPicture(c.picture, c.text);
            ADD_FAILURE() << c.picture << " read \"" << c.text << "\"";
        } catch (const PictureError& e) {
            std::string msg = e.what();
            // The message has to name both the text and the picture, so that a reader can tell
            // which input failed under which layout.
            EXPECT_NE(msg.find(c.text), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.picture), std::string::npos) << msg;
        }
    }
}

TEST(Picture, FormatsNumbersGivenAsText) {
    EXPECT_EQ(kel::rt::formatPicture("@n-14", "-1234567"), "    -1,234,567");
    EXPECT_EQ(kel::rt::formatPicture("@n-14", int64_t{-1234567}), "    -1,234,567");
    EXPECT_EQ(kel::rt::formatPicture("@D2", 79716), "03/31/2019");
    // A text of blanks counts as zero, and the B in the picture then prints zero as blanks over
    // the full width of 16.
    EXPECT_EQ(kel::rt::formatPicture("@n16.2B", "  "), blanks(16));
    // A value that already carries the pattern's literals gets them only once: they are taken out
    // and set again. The "/" in "12/34" further down is not a literal of this pattern and is
    // refused.
    EXPECT_EQ(kel::rt::formatPicture("@P###-##-####P", "123-45-6789"), "123-45-6789");
    // A number under a text picture is written as plain digits, then padded on the right like any
    // text.
    EXPECT_EQ(kel::rt::formatPicture("@s5", int64_t{42}), "42   ");
    EXPECT_THROW(kel::rt::formatPicture("@n-14", "12x"), PictureError);
    // A day number must be whole; the fraction is refused, not rounded away.
    EXPECT_THROW(kel::rt::formatPicture("@D2", "79716.5"), PictureError);
    EXPECT_THROW(kel::rt::formatPicture("@P###-##-####P", "12/34"), PictureError);
}

TEST(Picture, RoundTripsManyValues) {
    // Every number picture of the table reads back what it prints, for values of every size.
    std::uint64_t seed = 12345;
    // A linear congruential generator with a fixed start, so a failing value turns up again on the
    // next run. The unsigned product wraps modulo 2^64, which is well defined.
    auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The lowest bits of such a generator repeat after very few steps, and next() % 2 uses
        // exactly the lowest bit of the result, so 11 bits are dropped first. The 53 bits left
        // still exceed the 10^15 needed below.
        return seed >> 11;
    };
    for (const Row& r : kRows) {
        Picture p = Picture::parse(r.picture);
        if (p.kind() != PictureKind::Number) continue;
        for (int k = 0; k < 200; ++k) {
            int digits = static_cast<int>(next() % 15) + 1;
            __int128 scaled = static_cast<__int128>(next() % 1000000000000000ULL);
            // Cuts the number to at most the chosen count of digits: for 3 it divides 12 times, so
            // 123456789012345 becomes 123. Without this nearly all values would be 14 or 15 digits
            // long, and narrow pictures would print little but '#'.
            for (int d = 15; d > digits; --d) scaled /= 10;
            if (next() % 2) scaled = -scaled;
            // Sets 0 to 3 decimal places: 1234 with 2 places is 12.34. Three places are more than
            // the two-place pictures print, which brings rounding into play.
            Decimal v = Decimal::fromScaled(scaled, static_cast<int>(next() % 4));
            std::string text = p.format(v);
            // Number pictures must fill their width exactly, also when the value does not fit and
            // the field is all '#'. Their text is plain ASCII here, so bytes equal characters.
            ASSERT_EQ(text.size(), static_cast<std::size_t>(p.width())) << r.picture << " " << v.toString();
            // A field of '#' holds no value to read back.
            if (text.find('#') != std::string::npos) continue;
            Decimal want = v.round(p.places());
            EXPECT_EQ(p.deformat(text).number, want) << r.picture << " \"" << text << "\"";
        }
    }
    // Every four-digit-year date form reads back every day of a few centuries.
    for (int form : {2, 3, 4, 6, 8, 10, 12, 17, 18}) {
        Picture p = Picture::parse("@D" + std::to_string(form));
        // Starts at 1/1/1801, which is day 4, and takes one day in 37. The step is longer than a
        // month, so the samples move through both months and days of the month, up to January
        // 2020.
        for (kel::rt::LONG day = 4; day < 80000; day += 37) {
            std::string text = p.format(static_cast<int64_t>(day));
            ASSERT_EQ(p.deformat(text).dayOrClock, day) << form << " \"" << text << "\"";
        }
    }
    for (int form : {4, 5, 6, 8}) {
        // These four forms print seconds. The others drop them and could not return the same clock
        // number.
        Picture p = Picture::parse("@T" + std::to_string(form));
        // Clock 1 is midnight. The step of 61 seconds moves minutes and seconds together and lands
        // on whole seconds, so no hundredths are lost in the printed text.
        for (kel::rt::LONG clock = 1; clock <= kel::rt::kLastClock; clock += 100 * 61) {
            std::string text = p.format(static_cast<int64_t>(clock));
            ASSERT_EQ(p.deformat(text).dayOrClock, clock) << form << " \"" << text << "\"";
        }
    }
}

TEST(Picture, GarbageNeverCrashesAndNeverReadsAsZero) {
    const char* pictures[] = {"@n-14", "@n16.2B", "N$(19.2)", "n12.`2", "n9v2", "@D2", "@D4",
                              "@D11", "@T3", "@T8", "@P###-##-####P"};
    // Made of characters that occur in printed pictures, '#' and the letters of AM and PM among
    // them, so that some texts come close to valid ones.
    const std::string alphabet = "0123456789 -.,/:$()*#ABCDEFGHIJKLMNOPQRSTUVWXYZapm";
    std::uint64_t seed = 99;
    for (const char* pic : pictures) {
        Picture p = Picture::parse(pic);
        for (int k = 0; k < 500; ++k) {
            std::string text;
            // The top 4 bits give 0 to 15, so the length is 1 to 16. The seed is advanced in the
            // same expression and never reset, so each picture goes on from where the last one
            // stopped.
            int len = static_cast<int>((seed = seed * 6364136223846793005ULL + 1) >> 60) + 1;
            for (int c = 0; c < len; ++c) {
                seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                text += alphabet[(seed >> 33) % alphabet.size()];
            }
            try {
                // A PictureError is a proper answer to garbage and ends this round. Any other
                // exception is not caught and fails the test.
                kel::rt::PictureValue v = p.deformat(text);
                // Whatever is accepted must print back to a text that reads the same value.
                kel::rt::PictureValue again = p.deformat(p.kind() == PictureKind::Number ? p.format(v.number)
                                                         : p.kind() == PictureKind::Pattern ? p.format(v.text)
                                                                                            : p.format(static_cast<int64_t>(v.dayOrClock)));
                // Comparing the toString forms lets one check serve numbers, day and clock
                // numbers, and pattern texts.
                EXPECT_EQ(again.toString(), v.toString()) << pic << " \"" << text << "\"";
                // Reached only when the text was accepted. Without a digit it must then be all
                // blanks, which may stand for zero or empty; "abc" or "$-" must have been refused,
                // not read as 0.
                if (text.find_first_of("0123456789") == std::string::npos) {
                    EXPECT_EQ(text.find_first_not_of(' '), std::string::npos) << pic << " read \"" << text << "\"";
                }
            } catch (const PictureError&) {
            }
        }
    }
}
