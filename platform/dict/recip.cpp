/*
 * Builds a recipient's printed name and address block from separate fields. The sources are
 * callables, which Ref binds to record fields; InitRcp calls them, trims and joins their texts
 * into a list of lines marked by kind, shrinks that list in stages to the line limit and copies it
 * to the PrintLine members. The texts are read only while InitRcp runs, so options and sources
 * must be set before it, and it must run again when the record changes.
 */
#include "platform/dict/recip.h"

#include <vector>

#include "platform/dict/dict.h"
#include "platform/runtime/error.h"

namespace kel::dict {

namespace {

// An unset source or an all-blank text gives an empty string. Text ends at the first NUL, and only
// spaces are trimmed, not tabs.
std::string valueOf(const FieldRef& ref) {
    if (!ref) return {};
    std::string s = ref();
    std::size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    s.resize(s.find_last_not_of(' ') + 1);  // trimmed in place: no second string
    s.erase(0, b);
    return s;
}

// Joins the non-blank parts with the separator.
std::string join(std::initializer_list<std::string_view> parts, std::string_view sep) {
    std::string out;
    for (const std::string_view p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += sep;
        out += p;
    }
    return out;
}

// The kind decides what is given up when lines are too many: ExtraName first, then Country and
// Address.
struct Line {
    enum Kind { Name, ExtraName, Address, CityLine, Country } kind;
    std::string text;
};

}  // namespace

FieldRef Ref(const Record& record, std::string_view fieldName) {
    if (!record.has(fieldName))
        throw DictError("RecipClass: the record has no field \"" + std::string(fieldName) + "\"");
    // The record is captured by reference and read at each call: it must outlive the result, and a
    // later call sees its current values.
    return [&record, field = FieldAt(std::string(fieldName))] { return record.getText(field); };
}

// Sources, options and the line limit all return to their defaults, so set them after this call.
void RecipClass::Init() {
    *this = RecipClass{};
}

// Out-of-range values are clamped, so 0 becomes 1; the result is the limit in force, used by the
// next InitRcp.
std::uint8_t RecipClass::SetMaxPrintLines(int lines) {
    if (lines < 1) lines = 1;
    if (lines > kMaxLines) lines = kMaxLines;
    maxLines_ = static_cast<std::uint8_t>(lines);
    return maxLines_;
}

// InitRcp uses the result unchecked for 1 to kMaxLines, so raising kMaxLines needs a case here for
// each new line.
std::string* RecipClass::line(int n) {
    switch (n) {
        case 1: return &PrintLine1;
        case 2: return &PrintLine2;
        case 3: return &PrintLine3;
        case 4: return &PrintLine4;
        case 5: return &PrintLine5;
        case 6: return &PrintLine6;
        case 7: return &PrintLine7;
        default: return nullptr;
    }
}

const std::string& RecipClass::PrintLine(int n) const {
    const std::string* p = const_cast<RecipClass*>(this)->line(n);
    if (!p) throw kel::Error("RecipClass::PrintLine: line " + std::to_string(n) + " is not 1 to 7");
    return *p;
}

void RecipClass::InitRcp() {
    const std::string last = valueOf(RcpLName), first = valueOf(RcpFName);
    const std::string mid = valueOf(RcpMidInit), suffix = valueOf(RcpSuffix);
    std::string name;
    // Last name first gives "Smith, Ann B Jr". With either name missing, the natural order is
    // used, which avoids a stray comma.
    if (NameOrder == 1 && !first.empty() && !last.empty())
        name = join({last + ",", first, mid, suffix}, " ");
    else
        name = join({first, mid, last, suffix}, " ");

    std::vector<Line> lines;
    lines.reserve(kMaxLines + 3);
    // With PackLines 0 an empty line keeps its place. Optional lines (further names, second
    // address, country) bypass this and never leave a gap.
    auto add = [&](Line::Kind kind, std::string text) {
        if (!text.empty() || PackLines == 0) lines.push_back({kind, std::move(text)});
    };
    add(Line::Name, std::move(name));
    for (const FieldRef* ref : {&RcpName2, &RcpName3, &RcpName4}) {
        std::string extra = valueOf(*ref);
        if (!extra.empty()) lines.push_back({Line::ExtraName, std::move(extra)});
    }
    const std::string add1 = valueOf(RcpAdd1), add2 = valueOf(RcpAdd2);
    if (JoinAddress == 1) {
        add(Line::Address, join({add1, add2}, ", "));
    } else {
        add(Line::Address, add1);
        if (!add2.empty()) lines.push_back({Line::Address, add2});
    }
    const std::string state = valueOf(RcpState), zip = valueOf(RcpZip);
    // Joined before the city is added, so the comma follows the city only: "Austin, TX 78701", or
    // "TX 78701" without a city.
    const std::string stateZip = join({state, zip}, " ");
    const std::string city = valueOf(RcpCity);
    add(Line::CityLine, join({city, stateZip}, ", "));
    const std::string country = valueOf(RcpCountryCode);
    const std::string addressType = valueOf(RcpAddressType);
    // Address type F asks for the line even for "US", but a blank code still prints nothing. The
    // code itself stands in when no country name is found.
    if ((!country.empty() && country != "US") || addressType == "F") {
        std::string countryText;
        if (CountryName && !country.empty()) countryText = valueOf([&] { return CountryName(country); });
        if (countryText.empty()) countryText = country;
        if (!countryText.empty()) lines.push_back({Line::Country, countryText});
    }

    // Too many lines: give up the further name lines from the last, then join the address lines.
    for (int i = static_cast<int>(lines.size()) - 1; i >= 0 && lines.size() > maxLines_; --i)
        if (lines[static_cast<std::size_t>(i)].kind == Line::ExtraName) lines.erase(lines.begin() + i);
    if (lines.size() > maxLines_) {
        std::vector<Line> joined;
        for (Line& l : lines) {
            if (l.kind == Line::Address && !joined.empty() && joined.back().kind == Line::Address)
                joined.back().text = join({joined.back().text, l.text}, ", ");
            else
                joined.push_back(std::move(l));
        }
        lines = std::move(joined);
    }
    // Still too many: keep the name line and the city line, drop what stands between them.
    while (lines.size() > maxLines_ && maxLines_ >= 2 && lines.size() > 2) {
        std::size_t drop = lines.size();
        // Searches from the end and stops before index 0. With a limit of 2, name, address, city,
        // country loses the country, then the address.
        for (std::size_t i = lines.size(); i-- > 1;) {
            if (lines[i].kind == Line::Address || lines[i].kind == Line::Country) {
                drop = i;
                break;
            }
        }
        if (drop == lines.size()) break;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    // Cuts when the limit is 1, which the loop above skips: only the first line stays.
    if (lines.size() > maxLines_) lines.resize(maxLines_);

    // Every print line is cleared, so a shorter address keeps nothing from the previous recipient.
    for (int n = 1; n <= kMaxLines; ++n) {
        std::string* target = line(n);
        target->clear();
        if (static_cast<std::size_t>(n) <= lines.size()) {
            std::string& text = lines[static_cast<std::size_t>(n) - 1].text;
            if (text.size() > kLineWidth) text.resize(kLineWidth);
            *target = std::move(text);
        }
    }
}

}  // namespace kel::dict
