#pragma once
// Pictures: the runtime's display formats (@n-14, @n16.2B, @D17B, @T3, @s40, @P###-##-####P).
//
// A Picture is parsed once from its text and then formats values and reads its own output back.
// The leading '@' is optional and letter case does not matter: "@N9", "n9" and "N9" are one
// picture (the literal characters of a @P pattern keep their case).
//
// Numbers  @N[currency][sign][fill][size][grouping][places][sign][currency][B]
//   currency '$' before or after; sign '-' before the size (leading minus), '(' ... ')' around
//   (negatives in parentheses) or '-' after the places (trailing minus); no sign: a negative gets a
//   leading minus, before any currency ("N$12.2" of -5 is "-$5.00"). A sign takes no position
//   when the value is not negative. Currency and sign print in the order the picture gives them
//   ("N$(19.2)" of -5 is "$(5.00)"). fill '0' zeros, '_' blanks, '*' asterisks; any fill turns the default grouping
//   off; without a fill leading positions are blank. size: the whole width of the result.
//   grouping: default ',' every three digits; '.' periods, '-' hyphens, '_' blanks. places: ".d";
//   "`d" a comma as the decimal mark (the default grouping is then a period); "vd" an implied
//   point that does not print. 'B': all blanks when the value, rounded to the places, is zero.
//   The value is rounded half away from zero and right-justified in the size; when the grouped
//   text does not fit, it prints without group separators, and only when even that does not fit
//   it prints as '#' filling the size ("N4" of 2019 is "2019").
// Dates    @D[0]n[s][B], n 1..18; s replaces '/': '-', '.', '_' (blank), '\'' (comma). The value is
//   a day number (dates.h); day 0 prints as blanks (width() of them) in every date picture. A day
//   number that is no date (negative, past 31 December 9999) prints as '#' filling width().
// Times    @Tn[s][B], n 1..8; s replaces ':'. The value is a clock number; 0 prints as blanks.
//   T1 T2 T4 T5: hours 00..23; T3 T6 T7 T8: hours 1..12 with no leading zero or blank.
//   A number that is no clock number prints as '#' filling width().
// Texts    @Sn: the text cut or blank-padded to n characters.
// Patterns @P...P: '#' takes the next digit, '<' a digit or a blank for a leading zero, every
//   other character stands as it is ("@P###-##-####P" of 123456789 is "123-45-6789"). The number
//   fills the digit positions from the right with leading zeros; a negative number, or one with
//   more digits than positions, prints as '#' filling the pattern.
//
// What callers may rely on:
// - Picture::parse throws PictureError naming the picture and the 1-based position of the first
//   character it does not understand; it never guesses a default picture.
// - format never throws for a value of the right kind: a number that does not fit prints '#'.
//   format(std::string_view) of a text that is not a number (for number, date, time and pattern
//   pictures) throws PictureError naming the text; a blank text formats as 0 there, except that
//   a pattern prints a blank text as blanks (a missing TIN is not "000-00-0000").
// - deformat reads back what format wrote: separators, currency, sign forms, fills and blanks are
//   understood (a blank text is 0 for numbers, dates and times). Text it cannot read throws
//   PictureError naming the picture, the text and the position; it never answers a silent zero.
//   Two-digit years read as the year within 80 years before and 20 years after this year.
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/runtime/decimal.h"
#include "platform/runtime/error.h"
#include "platform/runtime/values.h"

namespace kel::rt {

class PictureError : public kel::Error {
public:
    using kel::Error::Error;
};

enum class PictureKind { Number, Date, Time, String, Pattern };

// What deformat read: a Decimal at the picture's places for number pictures, a day or clock
// number for date and time pictures, the text (trailing blanks removed) for @S, and for @P the
// digits, one per digit position (a blank '<' reads as 0; bare digits are zero-padded in front,
// so "123-45-6789" and "123456789" both read as "123456789"; a blank text reads as "").
struct PictureValue {
    PictureKind kind = PictureKind::Number;
    Decimal number;      // Number
    LONG dayOrClock = 0;  // Date, Time
    std::string text;    // String, Pattern
    // The value as plain text: "-1234.50", "79716", or the text itself.
    std::string toString() const;
};

class Picture {
public:
    // Throws PictureError for an unknown or garbled picture.
    static Picture parse(std::string_view text);

    PictureKind kind() const { return kind_; }
    // The picture's text as it was given.
    const std::string& text() const { return text_; }
    // The width of the formatted text: the size of a number, the characters of a text or pattern,
    // the longest text of a date or time picture ("September 30, 2019" for D4 and D18).
    int width() const;
    // The places of a number picture (0 for the others).
    int places() const { return places_; }
    bool blankWhenZero() const { return blankZero_; }

    std::string format(const Decimal& value) const;
    std::string format(int64_t value) const;
    // Any other integer type (LONG day numbers, BYTE status codes) formats as its int64_t value.
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, int64_t>)
    std::string format(T value) const {
        return format(static_cast<int64_t>(value));
    }
    std::string format(std::string_view value) const;
    std::string format(const char* value) const { return format(std::string_view(value)); }

    PictureValue deformat(std::string_view text) const;

private:
    Picture() = default;
    [[noreturn]] void fail(std::string_view what, std::size_t pos) const;
    // The steps of parse, one per part of the picture's text (picture.cpp).
    struct Reader;
    void parseNumber(Reader& r);
    bool parseNumberLead(Reader& r);
    void parseNumberMarks(Reader& r);
    void parseNumberTail(Reader& r, bool currency);
    // A date or time form: its name, its forms (1 to count), the digits naming one, and the
    // separator character a form may have replaced.
    void parseForm(Reader& r, const char* name, const char* const* forms, int count, std::size_t digits,
                   char separator);
    void parseString(Reader& r);
    void parsePattern(Reader& r);
    std::string formatNumber(const Decimal& value) const;
    std::string formatDate(int64_t day) const;
    std::string formatTime(int64_t clock) const;
    std::string formatPattern(const Decimal& value) const;
    Decimal readNumber(std::string_view text) const;
    LONG readDate(std::string_view text) const;
    LONG readTime(std::string_view text) const;
    std::string readPattern(std::string_view text) const;
    [[noreturn]] void unreadable(std::string_view text, std::size_t pos, std::string_view why) const;

    std::string text_;
    PictureKind kind_ = PictureKind::Number;
    // Numbers
    std::string prefix_;   // currency and sign characters before the number, in picture order
    std::string suffix_;   // after the number, in picture order
    char fill_ = 0;        // 0 (none), '0', '_', '*'
    char grouping_ = 0;    // 0 (none), ',', '.', '-', ' '
    char decimalMark_ = '.';  // '.', ',' or 0 for an implied point
    int size_ = 0;
    int places_ = 0;
    char signForm_ = 0;    // 0 (default leading minus), '-' leading, '(' parentheses, 't' trailing
    bool blankZero_ = false;
    // Dates and times
    int form_ = 0;
    char separator_ = 0;   // 0: the form's own ('/' or ':')
    // Patterns
    std::string pattern_;
};

std::string formatPicture(std::string_view picture, const Decimal& value);
std::string formatPicture(std::string_view picture, int64_t value);
template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, int64_t>)
std::string formatPicture(std::string_view picture, T value) {
    return formatPicture(picture, static_cast<int64_t>(value));
}
std::string formatPicture(std::string_view picture, std::string_view value);
inline std::string formatPicture(std::string_view picture, const char* value) {
    return formatPicture(picture, std::string_view(value));
}
PictureValue deformatPicture(std::string_view picture, std::string_view text);

}  // namespace kel::rt
