// The validation rules of ProfileManager (see validation.h).
#include "platform/dict/validation.h"

#include <cctype>
#include <map>
#include <memory>

#include "platform/dict/dict_internal.h"

namespace kel::dict {

namespace {

std::string trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    std::size_t i = s.find_first_not_of(' ');
    return i == std::string::npos ? std::string() : s.substr(i);
}

struct Required {
    const char* table;
    const char* box;
};
constexpr Required kRequired[] = {
    {"Form1098", "Box1Amt"},     {"Form1098E", "Box1Amt"},   {"Form1099A", "Box2Amt"},
    {"Form1099C", "Box2Amt"},    {"Form1099S", "Box2Amt"},   {"Form1099Q", "Box1Amt"},
    {"Form1099Ltc", "Box1Amt"},  {"Form1099Msa", "Box1Amt"}, {"FormW2G", "Box1Amt"},
    {"Form1099G", "Box1Amt"},    {"Form1099K", "Box1Amt"},   {"Form3921", "Box3Amt"},
    {"Form3922", "Box3Amt"},     {"Form1042S", "Box2Amt"},   {"FormW2", "Box1Amt"},
};

bool knownState(const std::string& abbr) {
    StatementFile s;
    s.runOrThrow("SELECT 1 FROM Quorvel.States WHERE StateAbbr = ?", {Value(abbr)});
    return s.next() == kNoError;
}

}  // namespace

std::string_view requiredBox(std::string_view table) {
    std::string u = internal::upper(table);
    for (auto& r : kRequired)
        if (internal::upper(r.table) == u) return r.box;
    return {};
}

int ProfileManager::ValidateBuffer(std::string_view) {
    findings_.clear();
    Record& r = file().record();
    auto add = [&](std::string field, std::string message, std::string detail, int severity) {
        findings_.push_back({std::move(field), std::move(message), std::move(detail), severity});
    };
    auto text = [&](const char* f) { return r.has(f) ? trim(r.getText(f)) : std::string(); };

    if (r.has("RcpTIN")) {
        std::string tin = text("RcpTIN");
        std::string digits;
        bool other = false;
        for (char c : tin) {
            if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
            else if (c != '-') other = true;
        }
        if (tin.empty()) {
            add("RcpTIN", "Recipient TIN is blank", "", 2);
        } else if (other || digits.size() != 9) {
            add("RcpTIN", "Recipient TIN must have 9 digits", tin, 2);
        } else {
            bool oneDigit = digits.find_first_not_of(digits[0]) == std::string::npos;
            bool ein = r.has("RcpTinType") && r.getLong("RcpTinType") == 1;
            bool bad = oneDigit;
            if (ein) bad = bad || digits.compare(0, 2, "00") == 0;
            else
                bad = bad || digits.compare(0, 3, "000") == 0 || digits.compare(0, 3, "666") == 0 ||
                      digits.compare(3, 2, "00") == 0 || digits.compare(5, 4, "0000") == 0;
            if (bad) add("RcpTIN", "Recipient TIN is not a possible TIN", tin, 4);
        }
    }
    if (r.has("RcpLName") && text("RcpLName").empty() && text("RcpFName").empty() && text("RcpName2").empty())
        add("RcpLName", "Recipient name is missing", "", 2);
    if (r.has("RcpAdd1") && text("RcpAdd1").empty()) add("RcpAdd1", "Recipient address is missing", "", 2);
    std::string country = text("RcpCountryCode");
    bool us = country.empty() || internal::upper(country) == "US" || internal::upper(country) == "USA";
    if (r.has("RcpCity") && us && text("RcpCity").empty()) add("RcpCity", "Recipient city is missing", "", 1);
    if (r.has("RcpState") && us) {
        std::string st = internal::upper(text("RcpState"));
        if (!st.empty() && !knownState(st)) add("RcpState", "Unknown state code", st, 2);
    }
    for (auto& c : r.fields())
        if (c.kind == ColumnDef::Kind::Amount && !r.isNull(c.name) && r.getDecimal(c.name).isNegative())
            add(c.name, "Amount is negative", r.getDecimal(c.name).toString(), 2);
    std::string_view box = requiredBox(file().name());
    if (!box.empty() && r.has(box) && r.getDecimal(box).isZero())
        add(std::string(box), "Required box is empty", "", 1);

    int highest = 0;
    for (auto& f : findings_) highest = std::max(highest, f.severity);
    return highest;
}

ProfileManager& access(std::string_view table) {
    thread_local std::map<std::string, std::unique_ptr<ProfileManager>> managers;
    File& f = file(table);
    auto& slot = managers[internal::upper(f.name())];
    if (!slot || &slot->file() != &f) slot = std::make_unique<ProfileManager>(f);
    return *slot;
}

}  // namespace kel::dict
