/*
 * Turns a picture's text into a Picture once, then prints values through it and reads printed text
 * back. parse moves a Reader along text_ and fills the fields its kind needs; format and deformat
 * then switch on kind_ and only read those fields. The tables of date and time forms drive both
 * directions: printer and reader step through the same token string, so a new token needs a case
 * in each. A value that does not fit comes out as '#' characters, while a garbled picture or
 * unreadable text ends in a PictureError.
 */
#include "platform/runtime/picture.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>

#include "platform/runtime/dates.h"

namespace kel::rt {
namespace {

const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};

// The cast matters because std::tolower is undefined for a negative char, which a byte of UTF-8
// text can be.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Keeps only the last two decimal digits, so 7 gives "07" and 107 would give "07" as well.
std::string twoDigits(int v) {
    return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

// Date forms, one token per character: m month 01-12, n month 1-12, d day 01-31, e day 1-31,
// y two-digit year, Y four-digit year, M "MAR", L "March", / the separator, others literal.
const char* const kDateForms[19] = {nullptr,  "m/d/y",  "m/d/Y",  "M d, Y", "L d, Y", "d/m/y", "d/m/Y",
                                    "d M y",  "d M Y",  "y/m/d",  "Y/m/d",  "ymd",    "Ymd",   "m/y",
                                    "m/Y",    "y/m",    "Y/m",    "n/e/Y",  "L e, Y"};
// Indexed by form number like kDateForms, with slot 0 unused, so the two tables must change
// together. Each width is that of the form's longest text: "September 30, 2019" makes 18 for form
// 4.
const int kDateWidths[19] = {0, 8, 10, 12, 18, 8, 10, 9, 11, 8, 10, 6, 8, 5, 7, 5, 7, 10, 18};

// Time forms: H hour 00-23, h hour 1-12, M minutes, S seconds, : the separator, X AM/PM.
const char* const kTimeForms[9] = {nullptr, "H:M", "HM", "h:MX", "H:M:S", "HMS", "h:M:SX", "h:M X", "h:M:S X"};
// Runs parallel to kTimeForms. The 12-hour forms count a two-digit hour, as in "12:59PM" with 7
// characters for form 3, although "1:59PM" prints shorter.
const int kTimeWidths[9] = {0, 5, 4, 7, 8, 6, 10, 8, 11};

// Maps the spelling used in a picture to the character that is printed and expected back.
char separatorChar(char s) {
    switch (s) {
        case '_': return ' ';
        case '\'': return ',';
        default: return s;
    }
}

// Strips blanks only, not tabs. `begin` receives how many were cut in front, so a reader can add
// it to its own index and report a position in the caller's text.
std::string trimmed(std::string_view t, std::size_t& begin) {
    std::size_t b = 0, e = t.size();
    while (b < e && t[b] == ' ') ++b;
    while (e > b && t[e - 1] == ' ') --e;
    begin = b;
    return std::string(t.substr(b, e - b));
}

int currentYear() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// Room for the digits of any Decimal's magnitude (31 at most) or for a number picture's places
// and its units digit (19 at most).
constexpr std::size_t kDigitsRoom = 40;

// The decimal digits of |scaled|, most significant first, with zeros in front up to `atLeast`
// digits; answers how many were written to `out` (kDigitsRoom at most).
std::size_t magnitudeDigits(__int128 scaled, std::size_t atLeast, char* out) {
    using u128 = unsigned __int128;
    // The conversion to unsigned comes before the negation because the lowest __int128 has no
    // positive counterpart; negating it as a signed value would overflow.
    u128 mag = scaled < 0 ? -static_cast<u128>(scaled) : static_cast<u128>(scaled);
    char reversed[kDigitsRoom];
    std::size_t n = 0;
    // Peels digits off with 128-bit division only while the value needs more than 64 bits; the
    // remaining digits use the cheaper 64-bit division.
    while (mag > UINT64_MAX) {
        reversed[n++] = static_cast<char>('0' + static_cast<int>(mag % 10));
        mag /= 10;
    }
    auto low = static_cast<std::uint64_t>(mag);
    // Runs at least once, so a zero still yields the digit "0" and the count is never 0.
    do {
        reversed[n++] = static_cast<char>('0' + static_cast<int>(low % 10));
        low /= 10;
    } while (low != 0);
    while (n < atLeast) reversed[n++] = '0';
    for (std::size_t i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
    return n;
}

}  // namespace

std::string PictureValue::toString() const {
    switch (kind) {
        case PictureKind::Number: return number.toString();
        case PictureKind::Date:
        case PictureKind::Time: return std::to_string(dayOrClock);
        default: return text;
    }
}

// Takes a 0-based index and reports it 1-based, so callers pass Reader positions as they are.
void Picture::fail(std::string_view what, std::size_t pos) const {
    throw PictureError("picture \"" + text_ + "\": " + std::string(what) + " at position " + std::to_string(pos + 1));
}

void Picture::unreadable(std::string_view text, std::size_t pos, std::string_view why) const {
    throw PictureError("cannot read \"" + std::string(text) + "\" with picture \"" + text_ + "\": " +
                       std::string(why) + " at position " + std::to_string(pos + 1));
}

// The picture's text read left to right, letters in lower case.
struct Picture::Reader {
    // Refers to the picture's own text_, so the Reader must not outlive that Picture. The text
    // keeps its letter case here; only at() lowers it, which lets parsePattern copy its literals
    // unchanged.
    const std::string& s;
    std::size_t i = 0;

    // Past the end this answers '\0', which matches no picture character, so looking one character
    // ahead needs no bounds check.
    char at(std::size_t k) const { return k < s.size() ? lower(s[k]) : '\0'; }
    char next() const { return at(i); }
    bool take(char c) {
        if (next() != c) return false;
        ++i;
        return true;
    }
    // Up to maxDigits digits as a number; -1 when none stands here.
    int readInt(std::size_t maxDigits) {
        // The callers ask for five digits at most, so the sum cannot overflow an int. Digits
        // beyond the limit stay unread and are left to the next step.
        int v = 0;
        std::size_t n = 0;
        while (n < maxDigits && isDigit(at(i))) {
            v = v * 10 + (s[i] - '0');
            ++i;
            ++n;
        }
        return n == 0 ? -1 : v;
    }
};

Picture Picture::parse(std::string_view source) {
    Picture p;
    p.text_ = std::string(source);
    Reader r{p.text_};
    // The result is ignored because the '@' may be left out.
    r.take('@');
    if (r.i >= r.s.size()) p.fail("no picture type", r.i);
    // Steps past the type letter while reading it, which is why the unknown-type error below goes
    // back one position.
    const char type = r.at(r.i++);
    switch (type) {
        case 'n': p.parseNumber(r); break;
        case 'd':
            p.kind_ = PictureKind::Date;
            p.parseForm(r, "date", kDateForms, 18, 2, '/');
            break;
        case 't':
            p.kind_ = PictureKind::Time;
            p.parseForm(r, "time", kTimeForms, 8, 1, ':');
            break;
        case 's': p.parseString(r); break;
        // Returns at once because parsePattern checks the whole text itself and does not move r.i;
        // the leftover check below would reject every pattern.
        case 'p': p.parsePattern(r); return p;
        default: p.fail("unknown picture type", r.i - 1);
    }
    // Each part stops at the first character it does not know, so whatever remains here belongs to
    // no part of the picture.
    if (r.i != r.s.size()) p.fail("unexpected character", r.i);
    return p;
}

// @n: leading currency and sign, fill, size, grouping, decimal places, trailing sign and
// currency, blank when zero.
void Picture::parseNumber(Reader& r) {
    kind_ = PictureKind::Number;
    bool currency = parseNumberLead(r);
    const char c = r.next();
    // A '0' is a fill only when another digit follows: "N09" is size 9 filled with zeros, while in
    // "N0" the zero is read as the size and refused below.
    if (c == '_' || c == '*' || (c == '0' && isDigit(r.at(r.i + 1)))) {
        fill_ = c;
        ++r.i;
    }
    const std::size_t sizeAt = r.i;
    size_ = r.readInt(3);
    // Catches both a missing size (-1) and a size of 0.
    if (size_ < 1) fail("a number picture needs its size", sizeAt);
    parseNumberMarks(r);
    parseNumberTail(r, currency);
    if (r.take('b')) blankZero_ = true;
}

// The currency sign and the leading sign form before the size; answers whether '$' was there.
bool Picture::parseNumberLead(Reader& r) {
    bool currency = false;
    for (;;) {
        const char c = r.next();
        // Currency and sign are each taken once, in either order, and prefix_ records that order:
        // "N$(19.2)" leaves "$(" there. A repeated character ends the loop and then fails as a
        // missing size.
        if (c == '$' && !currency) {
            currency = true;
            prefix_ += '$';
        } else if ((c == '-' || c == '(') && signForm_ == 0) {
            signForm_ = c;
            prefix_ += c;
        } else {
            return currency;
        }
        ++r.i;
    }
}

// The grouping character and the decimal mark with its places, after the size.
void Picture::parseNumberMarks(Reader& r) {
    bool explicitGrouping = false;
    const std::size_t groupingAt = r.i;
    char c = r.next();
    // A '.' followed by a digit is the decimal mark, so "N16.2" has no explicit grouping but
    // "N16.`2" groups with periods. A '-' groups only right before a decimal mark; otherwise it is
    // left for the tail as a trailing minus, as in "N12-".
    if ((c == '.' && !isDigit(r.at(r.i + 1))) || c == '_' ||
        (c == '-' && (r.at(r.i + 1) == '.' || r.at(r.i + 1) == '`' || r.at(r.i + 1) == 'v'))) {
        grouping_ = c == '_' ? ' ' : c;
        explicitGrouping = true;
        ++r.i;
    }
    c = r.next();
    bool placesGiven = false;
    if (c == '.' || c == '`' || c == 'v') {
        placesGiven = true;
        // The '\0' stands for an implied point; formatNumber and readNumber both branch on it.
        decimalMark_ = c == '.' ? '.' : c == '`' ? ',' : '\0';
        ++r.i;
        const std::size_t placesAt = r.i;
        places_ = r.readInt(2);
        if (places_ < 0) fail("decimal places expected", placesAt);
        if (places_ > Decimal::kMaxPlaces) fail("more than 18 decimal places", placesAt);
    }
    // Must run after the decimal mark is known, since a comma mark turns the default separator
    // into a period. With a fill, only an explicit grouping character remains in force.
    if (!explicitGrouping && fill_ == 0) grouping_ = decimalMark_ == ',' ? '.' : ',';
    // Without given places decimalMark_ keeps its default '.', which is no clash for "N9.": no
    // places are printed, so no mark is either.
    if (placesGiven && grouping_ != 0 && grouping_ == decimalMark_)
        fail("grouping and decimal mark are the same character", groupingAt);
}

// The closing parenthesis, a trailing minus and a trailing currency sign.
void Picture::parseNumberTail(Reader& r, bool currency) {
    bool closed = false;
    for (;;) {
        const char c = r.next();
        // A ')' counts only if the lead had '(' and a trailing '-' only if no sign form is set
        // yet, so a picture cannot carry two sign forms.
        if (c == ')' && signForm_ == '(' && !closed) {
            closed = true;
            suffix_ += ')';
        } else if (c == '-' && signForm_ == 0) {
            signForm_ = 't';
            suffix_ += '-';
        } else if (c == '$' && !currency) {
            currency = true;
            suffix_ += '$';
        } else {
            break;
        }
        ++r.i;
    }
    if (signForm_ == '(' && !closed) fail("')' expected", r.i);
}

// @d and @t: the form's number (a date's may have a leading zero), a separator in place of the
// form's own where it has one, blank when zero.
void Picture::parseForm(Reader& r, const char* name, const char* const* forms, int count, std::size_t digits,
                        char separator) {
    // Skips the optional zero only when a digit follows, so "D04" and "D4" name the same form and
    // a lone "D0" still reaches the range check as 0.
    if (digits == 2 && r.next() == '0' && isDigit(r.at(r.i + 1))) ++r.i;
    const std::size_t formAt = r.i;
    form_ = r.readInt(digits);
    // Has to come before forms[form_] is used below, because form_ indexes the form and width
    // tables from here on.
    if (form_ < 1 || form_ > count)
        fail(std::string(name) + " form 1 to " + std::to_string(count) + " expected", formAt);
    const char c = r.next();
    if (c == '-' || c == '.' || c == '_' || c == '\'') {
        // Forms without the separator token, such as "Ymd" or "HMS", have nothing to replace, so a
        // separator is an error there and is not silently dropped.
        if (std::string_view(forms[form_]).find(separator) == std::string_view::npos)
            fail(std::string("this ") + name + " form takes no separator", r.i);
        separator_ = separatorChar(c);
        ++r.i;
    }
    if (r.take('b')) blankZero_ = true;
}

// @s: the size.
void Picture::parseString(Reader& r) {
    kind_ = PictureKind::String;
    const std::size_t sizeAt = r.i;
    size_ = r.readInt(5);
    if (size_ < 1) fail("a text picture needs its size", sizeAt);
}

// @p...p: the pattern between the type and the closing P.
void Picture::parsePattern(Reader& r) {
    kind_ = PictureKind::Pattern;
    const std::string& s = r.s;
    // The length test keeps the type letter of a bare "@P" from passing as its own closing P, and
    // keeps the subtraction in the next line from going below zero.
    if (s.size() < r.i + 1 || lower(s.back()) != 'p') fail("a pattern ends with P", s.size());
    pattern_ = s.substr(r.i, s.size() - 1 - r.i);
    if (pattern_.find_first_of("#<") == std::string::npos) fail("a pattern needs '#' or '<'", r.i);
}

int Picture::width() const {
    switch (kind_) {
        case PictureKind::Date: return kDateWidths[form_];
        case PictureKind::Time: return kTimeWidths[form_];
        case PictureKind::Pattern: return static_cast<int>(pattern_.size());
        default: return size_;
    }
}

// Number and Pattern values end in this overload, Date and Time values in the int64_t one, and
// texts in the string_view one. Each hands on the kinds it does not print, so the calls between
// them do not loop.
std::string Picture::format(const Decimal& value) const {
    switch (kind_) {
        case PictureKind::Number: return formatNumber(value);
        case PictureKind::Pattern: return formatPattern(value);
        case PictureKind::String: return format(std::string_view(value.toString()));
        default: {
            int64_t n = 0;
            try {
                n = value.toInt64();
            } catch (const DecimalOverflow&) {
                return std::string(static_cast<std::size_t>(width()), '#');
            }
            return format(n);
        }
    }
}

std::string Picture::format(int64_t value) const {
    switch (kind_) {
        case PictureKind::Date: return formatDate(value);
        case PictureKind::Time: return formatTime(value);
        case PictureKind::String: return format(std::string_view(std::to_string(value)));
        // Number and Pattern go through Decimal, so whole numbers share the rounding and fitting
        // rules of decimal values.
        default: return format(Decimal(value));
    }
}

std::string Picture::format(std::string_view value) const {
    if (kind_ == PictureKind::String) {
        // Characters, never bytes: a cut never falls inside a UTF-8 character.
        std::string out(utf8First(value, static_cast<std::size_t>(size_)));
        // The padding is counted in characters, so a result with accented letters holds more bytes
        // than size_.
        out.append(static_cast<std::size_t>(size_) - utf8Length(out), ' ');
        return out;
    }
    std::size_t b = 0;
    std::string t = trimmed(value, b);
    // For a date or time picture the 0 made from a blank text prints as blanks again, while a
    // number picture shows its zero.
    if (t.empty()) return kind_ == PictureKind::Pattern ? std::string(pattern_.size(), ' ') : format(Decimal(0));
    // Digits alone fall through to Decimal::parse. Other text goes to readPattern as the untrimmed
    // value, because a leading blank may stand for a '<' position: " 1/23" under "<#/##" lines up
    // only with that blank in place.
    if (kind_ == PictureKind::Pattern && t.find_first_not_of("0123456789") != std::string::npos) {
        // A text already in the pattern's form (a TIN typed with its hyphens) formats as its digits.
        return format(Decimal::parse(readPattern(value)));
    }
    Decimal d;
    try {
        d = Decimal::parse(t);
    } catch (const DecimalError&) {
        throw PictureError("picture \"" + text_ + "\": \"" + std::string(value) + "\" is not a number");
    }
    // Decimals are accepted when they are zero: "79716.00" is a day number, "79716.5" is refused.
    if ((kind_ == PictureKind::Date || kind_ == PictureKind::Time) && d.places() != 0 && d != d.round(0))
        throw PictureError("picture \"" + text_ + "\": \"" + std::string(value) + "\" is not a whole number");
    return format(d);
}

// Rounds, splits the digits into whole part and places, measures everything that will be printed,
// and only then writes. The measuring lambdas and the writing code must agree character for
// character, since the writes go through a bare pointer.
std::string Picture::formatNumber(const Decimal& value) const {
    const auto size = static_cast<std::size_t>(size_);
    Decimal v;
    try {
        v = value.round(places_);
    } catch (const DecimalOverflow&) {
        return std::string(size, '#');
    }
    if (blankZero_ && v.isZero()) return std::string(size, ' ');
    // Asked of the rounded value, so -0.001 at two places prints without a sign.
    const bool negative = v.isNegative();
    const auto places = static_cast<std::size_t>(places_);
    char digits[kDigitsRoom];
    // Asking for places + 1 digits guarantees a units digit: 0.05 at two places is scaled to 5,
    // becomes "005" and splits into "0" and "05". The split relies on round leaving v at exactly
    // places_ places.
    const std::size_t count = magnitudeDigits(v.scaled(), places + 1, digits);
    const std::string_view whole(digits, count - places), frac(digits + count - places, places);

    // Currency and sign characters around the number: '$' always, the others for a negative only.
    const bool leadingMinus = signForm_ == 0 && negative;
    const auto shown = [&](const std::string& chars) {
        std::size_t n = 0;
        for (char c : chars)
            if (c == '$' || negative) ++n;
        return n;
    };
    // The default minus is not part of prefix_, so it is counted separately; an explicit '-' form
    // is already in prefix_ and must not be counted twice.
    const std::size_t beforeSize = (leadingMinus ? 1 : 0) + shown(prefix_), afterSize = shown(suffix_);

    // The number itself: with an implied point its digits without leading zeros ("0" for none);
    // else the whole part, grouped when it fits so, then the point and the places.
    std::string_view implied;
    // With two implied places 12.34 prints as "1234" and 0.05 as "5"; readNumber puts the missing
    // zeros back.
    if (decimalMark_ == '\0') {
        const std::size_t first = std::string_view(digits, count).find_first_not_of('0');
        implied = first == std::string_view::npos ? std::string_view("0") : std::string_view(digits + first, count - first);
    }
    const auto bodySize = [&](char grouping) -> std::size_t {
        if (decimalMark_ == '\0') return implied.size();
        // One separator for every full three digits after the first: 7 whole digits give (7 - 1) /
        // 3 = 2, 3 digits give 0.
        const std::size_t groups = grouping != 0 ? (whole.size() - 1) / 3 : 0;
        return whole.size() + groups + (places > 0 ? 1 + places : 0);
    };
    char grouping = grouping_;
    // Separators are given up before the number is: 123456.78 under "N9.2" needs 10 characters
    // grouped but 9 without the comma, so it prints as "123456.78".
    if (beforeSize + bodySize(grouping) + afterSize > size) grouping = 0;
    const std::size_t used = beforeSize + bodySize(grouping) + afterSize;
    if (used > size) return std::string(size, '#');

    std::string out(size, ' ');
    char* at = out.data();
    const auto put = [&](std::string_view t) {
        t.copy(at, t.size());
        at += t.size();
    };
    const auto putShown = [&](const std::string& chars) {
        for (char c : chars)
            if (c == '$' || negative) *at++ = c;
    };
    const std::size_t pad = size - used;
    const bool filled = fill_ == '0' || fill_ == '*';
    // Blanks go before the sign, but zeros and asterisks go between sign and digits: -42 is
    // right-aligned as "-42" under "N-8" and printed as "-0000042" under "N-08".
    if (!filled) at += pad;
    if (leadingMinus) *at++ = '-';
    putShown(prefix_);
    if (filled) {
        std::fill(at, at + pad, fill_);
        at += pad;
    }
    if (decimalMark_ == '\0') {
        put(implied);
    } else {
        for (std::size_t k = 0; k < whole.size(); ++k) {
            // A separator goes where the digits still to come are a multiple of three: for 1234567
            // that is before the digits at k = 1 and k = 4. The k > 0 test avoids one in front of
            // "123".
            if (grouping != 0 && k > 0 && (whole.size() - k) % 3 == 0) *at++ = grouping;
            *at++ = whole[k];
        }
        if (places > 0) {
            *at++ = decimalMark_;
            put(frac);
        }
    }
    putShown(suffix_);
    return out;
}

std::string Picture::formatDate(int64_t day) const {
    const auto w = static_cast<std::size_t>(kDateWidths[form_]);
    if (day == 0) return std::string(w, ' ');
    // Tested on the 64-bit value before the cast to LONG, so a huge number cannot be narrowed into
    // one that looks like a date.
    if (day < kFirstDay || day > kLastDay) return std::string(w, '#');
    CivilDate date = civilDate(static_cast<LONG>(day));
    const char sep = separator_ ? separator_ : '/';
    std::string out;
    for (const char* f = kDateForms[form_]; *f; ++f) {
        switch (*f) {
            case 'm': out += twoDigits(date.month); break;
            case 'n': out += std::to_string(date.month); break;
            case 'd': out += twoDigits(date.day); break;
            case 'e': out += std::to_string(date.day); break;
            case 'y': out += twoDigits(date.year % 100); break;
            case 'Y': out += std::to_string(date.year); break;
            case 'L': out += kMonths[date.month - 1]; break;
            case 'M':
                // The short month is cut from the full name and put in capitals, "September"
                // giving "SEP"; readDate accepts it in either case.
                for (int k = 0; k < 3; ++k)
                    out += static_cast<char>(std::toupper(static_cast<unsigned char>(kMonths[date.month - 1][k])));
                break;
            case '/': out += sep; break;
            // Blanks and commas in the form come out as they are, unaffected by separator_.
            default: out += *f;
        }
    }
    return out;
}

std::string Picture::formatTime(int64_t clock) const {
    const auto w = static_cast<std::size_t>(kTimeWidths[form_]);
    if (clock == 0) return std::string(w, ' ');
    // As with dates, the range is checked before the value is narrowed to LONG.
    if (clock < 1 || clock > kLastClock) return std::string(w, '#');
    ClockTime t = clockTime(static_cast<LONG>(clock));
    const char sep = separator_ ? separator_ : ':';
    std::string out;
    for (const char* f = kTimeForms[form_]; *f; ++f) {
        switch (*f) {
            case 'H': out += twoDigits(t.hour); break;
            // Hours 0 and 12 both show as 12, and 13 shows as 1; the AM or PM token keeps them
            // apart.
            case 'h': out += std::to_string(t.hour % 12 == 0 ? 12 : t.hour % 12); break;
            case 'M': out += twoDigits(t.minute); break;
            case 'S': out += twoDigits(t.second); break;
            case 'X': out += t.hour < 12 ? "AM" : "PM"; break;
            case ':': out += sep; break;
            default: out += *f;
        }
    }
    return out;
}

std::string Picture::formatPattern(const Decimal& value) const {
    Decimal v;
    try {
        v = value.round(0);
    } catch (const DecimalOverflow&) {
        return std::string(pattern_.size(), '#');
    }
    // A pattern has no place for a sign. The test follows the rounding, so -0.4 counts as zero and
    // prints.
    if (v.isNegative()) return std::string(pattern_.size(), '#');
    std::size_t positions = 0;
    for (char c : pattern_)
        if (c == '#' || c == '<') ++positions;
    char digits[kDigitsRoom];
    const std::size_t count = magnitudeDigits(v.scaled(), 1, digits);
    if (count > positions) return std::string(pattern_.size(), '#');
    std::string out(pattern_);
    std::size_t k = 0;  // digit positions before the value's first digit take a zero
    // For 905 in "<#/##" there are 4 positions and 3 digits, so one zero goes in front. It falls
    // on the '<' and turns blank, giving " 9/05".
    const std::size_t zeros = positions - count;
    bool leading = true;
    for (char& c : out) {
        if (c != '#' && c != '<') continue;
        const char d = k < zeros ? '0' : digits[k - zeros];
        ++k;
        // Only a nonzero digit ends the leading run; after it a '<' prints its zeros like a '#'.
        if (d != '0') leading = false;
        c = (c == '<' && leading && d == '0') ? ' ' : d;
    }
    return out;
}

PictureValue Picture::deformat(std::string_view text) const {
    PictureValue v;
    v.kind = kind_;
    switch (kind_) {
        case PictureKind::Number: v.number = readNumber(text); break;
        case PictureKind::Date: v.dayOrClock = readDate(text); break;
        case PictureKind::Time: v.dayOrClock = readTime(text); break;
        case PictureKind::String:
            // Cuts to the size first and trims afterwards, so blanks that the cut exposes at the
            // end are removed too.
            v.text = std::string(clipText(utf8First(text, static_cast<std::size_t>(size_))));
            break;
        case PictureKind::Pattern: v.text = readPattern(text); break;
    }
    return v;
}

// Reads in three passes: signs and currency in front, the digits with their separators, then
// whatever may trail. The sign forms are accepted whichever one the picture uses, so "-5" and
// "(5)" both read as -5 under any number picture.
Decimal Picture::readNumber(std::string_view text) const {
    std::size_t i = 0, e = text.size();
    while (i < e && text[i] == ' ') ++i;
    while (e > i && text[e - 1] == ' ') --e;
    if (i == e) return Decimal::fromScaled(0, places_);
    bool minus = false, paren = false, closed = false, currency = false;
    for (; i < e; ++i) {
        char c = text[i];
        if (c == '$' && !currency) currency = true;
        else if (c == '-' && !minus && !paren) minus = true;
        else if (c == '(' && !minus && !paren) paren = true;
        else if (c == ' ' || (c == '*' && fill_ == '*')) continue;
        else break;
    }
    // The picture's own group separator, or a comma when its fill turned grouping off.
    char grouping = grouping_ ? grouping_ : (decimalMark_ == ',' ? '.' : ',');
    std::string whole, frac;
    bool inFrac = false;
    std::size_t bodyAt = i;
    for (; i < e; ++i) {
        char c = text[i];
        if (isDigit(c)) {
            (inFrac ? frac : whole) += c;
        } else if (decimalMark_ != '\0' && c == decimalMark_ && !inFrac && !(places_ == 0 && c == grouping)) {
            inFrac = true;
        } else if (!inFrac && c == grouping && !whole.empty() && isDigit(text[i - 1]) && i + 1 < e &&
                   isDigit(text[i + 1])) {
            continue;
        } else {
            break;
        }
    }
    // A single side is enough: ".5" becomes "0.5" and "5." becomes "5", but a lone mark or sign is
    // refused.
    if (whole.empty() && frac.empty()) unreadable(text, bodyAt, "digits expected");
    for (; i < e; ++i) {
        char c = text[i];
        if (c == ')' && paren && !closed) closed = true;
        else if (c == '-' && !minus && !paren) minus = true;
        else if (c == '$' && !currency) currency = true;
        else if (c == ' ') continue;
        else unreadable(text, i, "unexpected character");
    }
    if (paren && !closed) unreadable(text, e, "')' expected");
    std::string digits = whole.empty() ? "0" : whole;
    if (decimalMark_ == '\0') {
        // An implied point: the last places_ digits are the decimals.
        digits.insert(0, static_cast<std::size_t>(places_) + 1 > digits.size()
                             ? static_cast<std::size_t>(places_) + 1 - digits.size() : 0, '0');
        // With two implied places "5" was padded to "005" above and becomes "0.05" here; the
        // padding ensures a digit in front of the point.
        if (places_ > 0) digits.insert(digits.size() - static_cast<std::size_t>(places_), 1, '.');
    } else if (!frac.empty()) {
        digits += "." + frac;
    }
    try {
        // Surplus decimals in the text are rounded to the picture's places and not refused.
        Decimal d = Decimal::parse(digits).round(places_);
        return minus || paren ? -d : d;
    } catch (const DecimalError& err) {
        // Text that Decimal cannot hold is reported as a PictureError as well, pointing at where
        // the digits begin.
        unreadable(text, bodyAt, err.what());
    }
}

LONG Picture::readDate(std::string_view text) const {
    std::size_t b = 0;
    std::string t = trimmed(text, b);
    if (t.empty()) return 0;
    const char sep = separator_ ? separator_ : '/';
    // Day starts at 1 because the month and year forms never set it, so "09/2019" reads as the
    // first of September.
    int year = -1, month = -1, day = 1;
    bool shortYear = false;
    std::size_t i = 0;
    // Takes digits greedily up to the limit, so in "Ymd" the four-digit year stops where the month
    // begins.
    auto number = [&](std::size_t maxDigits, std::size_t minDigits) {
        std::size_t n = 0;
        int v = 0;
        while (n < maxDigits && i < t.size() && isDigit(t[i])) {
            v = v * 10 + (t[i++] - '0');
            ++n;
        }
        if (n < minDigits) unreadable(text, b + i, "digits expected");
        return v;
    };
    // Without separators (yymmdd, yyyymmdd) every field has its full two digits.
    const std::size_t least = form_ == 11 || form_ == 12 ? 2 : 1;
    for (const char* f = kDateForms[form_]; *f; ++f) {
        switch (*f) {
            case 'm':
            case 'n': month = number(2, least); break;
            case 'd':
            case 'e': day = number(2, least); break;
            case 'y':
                year = number(2, 2);
                shortYear = true;
                break;
            case 'Y': year = number(4, 4); break;
            case 'M':
            case 'L': {
                std::size_t start = i;
                while (i < t.size() && std::isalpha(static_cast<unsigned char>(t[i]))) ++i;
                std::string word;
                for (std::size_t k = start; k < i; ++k) word += lower(t[k]);
                month = -1;
                for (int m = 0; m < 12 && month < 0; ++m) {
                    std::string name;
                    for (const char* c = kMonths[m]; *c; ++c) name += lower(*c);
                    // Takes the full name or exactly three letters, for both month tokens: "Sep"
                    // and "September" are read, "Sept" is not.
                    if (word == name || (word.size() == 3 && name.compare(0, 3, word) == 0)) month = m + 1;
                }
                if (month < 0) unreadable(text, b + start, "month name expected");
                break;
            }
            case ' ':
                // At least one blank is required, but extra ones are skipped.
                if (i >= t.size() || t[i] != ' ') unreadable(text, b + i, "blank expected");
                while (i < t.size() && t[i] == ' ') ++i;
                break;
            default: {
                char want = *f == '/' ? sep : *f;
                if (i >= t.size() || t[i] != want) unreadable(text, b + i, std::string("'") + want + "' expected");
                ++i;
            }
        }
    }
    if (i != t.size()) unreadable(text, b + i, "unexpected character");
    if (shortYear) {
        int now = currentYear();
        // Starts from the current century, then shifts by one century if needed. If this year is
        // 2024, 44 becomes 2044, while 45 would be 2045, more than 20 years ahead, and becomes
        // 1945.
        year += now / 100 * 100;
        if (year > now + 20) year -= 100;
        else if (year <= now - 80) year += 100;
    }
    // The fields were read only as digits, so a date such as February 30 is caught here, before
    // dayNumber gets it.
    if (!isValidDate(year, month, day)) unreadable(text, b, "no such date");
    return dayNumber(year, month, day);
}

LONG Picture::readTime(std::string_view text) const {
    std::size_t b = 0;
    std::string t = trimmed(text, b);
    if (t.empty()) return 0;
    const char sep = separator_ ? separator_ : ':';
    // Seconds stay 0 for forms that do not print them, so such a form loses the seconds on a round
    // trip.
    int hour = 0, minute = 0, second = 0;
    bool twelve = false, pm = false;
    std::size_t i = 0;
    auto number = [&](std::size_t minDigits) {
        std::size_t n = 0;
        int v = 0;
        while (n < 2 && i < t.size() && isDigit(t[i])) {
            v = v * 10 + (t[i++] - '0');
            ++n;
        }
        if (n < minDigits) unreadable(text, b + i, "digits expected");
        return v;
    };
    for (const char* f = kTimeForms[form_]; *f; ++f) {
        switch (*f) {
            // Two digits are required because forms like "HMS" have no separator to mark where the
            // hour ends; the 12-hour token below accepts one.
            case 'H': hour = number(2); break;
            case 'h':
                hour = number(1);
                twelve = true;
                break;
            case 'M': minute = number(2); break;
            case 'S': second = number(2); break;
            case 'X': {
                while (i < t.size() && t[i] == ' ') ++i;
                std::string xm;
                while (i < t.size() && xm.size() < 2) xm += lower(t[i++]);
                // Steps back over the characters just taken, so the position names the start of
                // the marker.
                if (xm != "am" && xm != "pm") unreadable(text, b + i - xm.size(), "AM or PM expected");
                pm = xm == "pm";
                break;
            }
            case ' ':
                while (i < t.size() && t[i] == ' ') ++i;
                break;
            default:
                if (i >= t.size() || t[i] != sep) unreadable(text, b + i, std::string("'") + sep + "' expected");
                ++i;
        }
    }
    if (i != t.size()) unreadable(text, b + i, "unexpected character");
    if (twelve) {
        // Checked before the conversion, since the remainder below would turn an hour such as 15
        // into 3 unnoticed.
        if (hour < 1 || hour > 12) unreadable(text, b, "hour 1 to 12 expected");
        // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
        hour = hour % 12 + (pm ? 12 : 0);
    }
    if (!isValidTime(hour, minute, second)) unreadable(text, b, "no such time");
    return clockNumber(hour, minute, second);
}

std::string Picture::readPattern(std::string_view text) const {
    std::string_view t = clipText(text);
    if (t.find_first_not_of(' ') == std::string_view::npos) return "";
    // The digit positions decide whether bare digits are taken as a number: "###-##-####" has 9,
    // so "6789" comes back as "000006789" without being matched against the hyphens.
    std::size_t positions = 0;
    for (char c : pattern_)
        if (c == '#' || c == '<') ++positions;
    // The bare digits, as typed or stored before formatting, read as themselves.
    if (!t.empty() && t.size() <= positions && t.find_first_not_of("0123456789") == std::string_view::npos)
        return std::string(positions - t.size(), '0') + std::string(t);
    if (t.size() > pattern_.size()) unreadable(text, pattern_.size(), "longer than the pattern");
    std::string digits;
    for (std::size_t k = 0; k < pattern_.size(); ++k) {
        // Clipping may have removed blanks that belong to the pattern, so characters missing at
        // the end are read as blanks.
        char c = k < t.size() ? t[k] : ' ';
        char want = pattern_[k];
        if (want == '#' || want == '<') {
            // A blank at '<' is recorded as '0', so the result has one digit for each digit
            // position and formats back to the same text.
            if (isDigit(c)) digits += c;
            else if (want == '<' && c == ' ') digits += '0';
            else unreadable(text, k, "digit expected");
        } else if (c != want) {
            unreadable(text, k, std::string("'") + want + "' expected");
        }
    }
    return digits;
}

// These shortcuts parse the picture on every call; code that formats many values can keep one
// parsed Picture instead.
std::string formatPicture(std::string_view picture, const Decimal& value) { return Picture::parse(picture).format(value); }
std::string formatPicture(std::string_view picture, int64_t value) { return Picture::parse(picture).format(value); }
std::string formatPicture(std::string_view picture, std::string_view value) { return Picture::parse(picture).format(value); }
PictureValue deformatPicture(std::string_view picture, std::string_view text) { return Picture::parse(picture).deformat(text); }

}  // namespace kel::rt
